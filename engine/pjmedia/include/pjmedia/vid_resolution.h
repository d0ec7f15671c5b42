#pragma once
// Resolution ids 1 to 32 for fixed picture sizes; any other id, and id 11, give 640 x 480.
#include "pjlib/types.h"

void pjmedia_resolution_id_to_size(int id, unsigned* width, unsigned* height);
