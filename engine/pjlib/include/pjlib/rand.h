#pragma once
// Random numbers for the engine (not for keys): one generator per thread, seeded from the system's
// entropy unless pj_srand fixes a seed for the calling thread.
#include "pjlib/types.h"

void pj_srand(unsigned seed);
int pj_rand(); // 0 .. 0x7fffffff
// Fills str with len characters drawn from the 64-character alphabet 0-9, a-z, A-Z, "-", ".".
char* pj_create_random_string(char* str, pj_size_t len);
