#pragma once
// Weighted loss average: smooths the fraction lost of the last twelve receiver reports (RTCP scale,
// 0 to 255), newer reports weighing more; used for the FEC level choice.
#include "pjlib/types.h"

#include <mutex>

struct pjmedia_loss_avg_calculator {
    pj_uint8_t values[12] = {};
    unsigned pos = 0;
    bool full = false;
    unsigned weights[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10};
    unsigned weight_sum = 75;
    unsigned count = 0;  // values written, up to 12
    std::mutex lock;     // "lac_mutex"
};

// weights: twelve weights, oldest first, or null for the default table (1 ... 10, 10, 10).
pj_status_t pjmedia_loss_avg_calculator_create(pjmedia_loss_avg_calculator* calc, const unsigned* weights);
pj_status_t pjmedia_loss_avg_calculator_add(pjmedia_loss_avg_calculator* calc, pj_uint8_t value);
double pjmedia_loss_avg_calculator_get_res(pjmedia_loss_avg_calculator* calc);
pj_status_t pjmedia_loss_avg_calculator_destroy(pjmedia_loss_avg_calculator* calc);
