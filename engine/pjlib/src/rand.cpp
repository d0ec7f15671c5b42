#include "pjlib/rand.h"

#include <random>

namespace {
std::mt19937& engine()
{
    thread_local std::mt19937 e{std::random_device{}()};
    return e;
}
} // namespace

void pj_srand(unsigned seed) { engine().seed(seed); }

int pj_rand() { return static_cast<int>(engine()() & 0x7fffffffu); }

char* pj_create_random_string(char* str, pj_size_t len)
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
    for (pj_size_t i = 0; i < len; ++i)
        str[i] = alphabet[pj_rand() & 63];
    return str;
}
