/*
 * Keeps the last 12 byte values in a ring and returns their weighted average. Create must run
 * before add or get_res, since it sets the weights, their sum and the ring position, and these
 * calls share that state under the calculator's own mutex.
 */
#include "pjmedia/loss_avg.h"

#include "pjmedia/errno.h"

pj_status_t pjmedia_loss_avg_calculator_create(pjmedia_loss_avg_calculator* c, const unsigned* weights)
{
    if (!c)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> g(c->lock);
    static const unsigned defaults[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10};
    const unsigned* w = weights ? weights : defaults;
    c->weight_sum = 0;
    for (int i = 0; i < 12; ++i) {
        c->weights[i] = w[i];
        c->weight_sum += w[i];
        c->values[i] = 0;
    }
    c->pos = 0;
    c->full = false;
    c->count = 0;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_loss_avg_calculator_add(pjmedia_loss_avg_calculator* c, pj_uint8_t value)
{
    if (!c)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> g(c->lock);
    c->values[c->pos] = value;
    c->pos = (c->pos + 1) % 12;
    if (c->count < 12)
        ++c->count;
    if (c->count >= 11)
        c->full = true;
    return PJ_SUCCESS;
}

double pjmedia_loss_avg_calculator_get_res(pjmedia_loss_avg_calculator* c)
{
    if (!c)
        return 255.0;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->weight_sum == 0)
        return 0.0;
    // The newest value takes the last weight, the one before it the weight before that, ...
    double sum = 0;
    for (unsigned i = 0; i < c->count; ++i) {
        // Adding 12 keeps the index from dropping below zero: pos 0 with i 0 gives slot 11, the
        // one written last.
        unsigned idx = (c->pos + 12 - 1 - i) % 12;
        sum += double(c->values[idx]) * c->weights[11 - i];
    }
    // Unfilled slots count as zero: with the default sum of 75, a single value of 90 gives 90 * 10
    // / 75 = 12.
    double r = sum / c->weight_sum;
    return r > 255.0 ? 255.0 : r;
}

pj_status_t pjmedia_loss_avg_calculator_destroy(pjmedia_loss_avg_calculator* c)
{
    return c ? PJ_SUCCESS : PJ_EINVAL;
}
