/*
 * Counts lost video packets over two independent sequence-number windows and reports them as one
 * figure. Adding a packet updates one window; the report sums the expected and received counts of
 * both, then starts a new period at each window's newest number. Create has to run first, as it
 * resets the windows without taking the lock that adds and reports share.
 */
#include "pjmedia/vid_loss_rt.h"

#include "pjmedia/errno.h"
#include "pjmedia/log.h"
#include "pjmedia/seq.h"

#define THIS_FILE "vid_loss_rt"

namespace {

void window_clear(pjsua_vid_loss_window& w)
{
    w.started = 0;
    w.idle = 1;
    w.received = w.base = w.highest = 0;
    w.seen.fill(0);
    w.has_stray = 0;
    w.stray = 0;
    w.carried_expected = w.carried_received = 0;
}

void window_first(pjsua_vid_loss_window& w, pj_uint16_t s)
{
    w.started = 1;
    w.idle = 0;
    w.highest = s;
    // One below s, so s itself counts as expected: 100 - 99 = 1. For s = 0 the base wraps to 65535
    // and the distance is still 1.
    w.base = pj_uint16_t(s - 1);
    w.received = 1;
    w.seen.fill(0);
    w.seen[1] = 1;  // offset of s from the base
}

void window_add(pjsua_vid_loss_rt* c, pjsua_vid_loss_window& w, pj_uint16_t s)
{
    if (!w.started) {
        window_first(w, s);
        return;
    }
    if (s != w.base && !pjm::seq_newer(s, w.base))
        return;  // belongs to an earlier period
    if (pjm::seq_newer(s, w.highest) && pj_uint16_t(s - w.highest) >= PJSUA_VID_LOSS_MAX_DROPOUT) {
        // A far jump is only remembered; its direct successor confirms a restart, unless an
        // accepted packet cleared the stray in between.
        if (!(w.has_stray && s == pj_uint16_t(w.stray + 1))) {
            w.has_stray = 1;
            w.stray = s;
            ++c->strays_ignored;
            PJ_LOG(4, (THIS_FILE, "Ignored RTP seq %u, %u ahead of the newest %u", unsigned(s),
                       unsigned(pj_uint16_t(s - w.highest)), unsigned(w.highest)));
            return;
        }
        // Two numbers in a row out there: the sender restarted its sequence. The period so far
        // is carried into the report and the window starts again at the first of the two.
        w.carried_expected += pj_uint16_t(w.highest - w.base);
        w.carried_received += w.received;
        // Overwrites base, highest and received, so the carry is taken first. The current packet
        // is then counted below at offset 2.
        window_first(w, w.stray);
    }
    w.has_stray = 0;
    pj_uint16_t offset = pj_uint16_t(s - w.base);
    if (offset < 32768) {
        // A duplicate must not raise received, or it would hide a loss.
        if (!(w.seen[offset] & 1)) {
            w.seen[offset] |= 1;
            ++w.received;
        }
    } else {
        ++w.received;
    }
    if (pjm::seq_newer(s, w.highest))
        w.highest = s;
    w.idle = 0;
}

int window_expected(const pjsua_vid_loss_window& w)
{
    // The 16-bit cast keeps the distance right across a wrap: highest 3 and base 65533 give 6.
    int expected = pj_uint16_t(w.highest - w.base);
    if (w.highest == w.base)
        expected = w.idle ? 0 : 1;
    return expected + w.carried_expected;
}

void window_next_period(pjsua_vid_loss_window& w)
{
    // Numbers up to here are already reported; window_add drops older latecomers.
    w.base = w.highest;
    w.received = 0;
    w.seen.fill(0);
    w.idle = 1;
    w.carried_expected = 0;
    w.carried_received = 0;
}

} // namespace

pj_status_t pjsua_vid_loss_rt_create(pjsua_vid_loss_rt* c)
{
    if (!c)
        return PJ_EINVAL;
    window_clear(c->win1);
    window_clear(c->win2);
    c->last_fraction = 0;
    c->total_lost = 0;
    c->strays_ignored = 0;
    return PJ_SUCCESS;
}

pj_status_t pjsua_vid_loss_rt_destroy(pjsua_vid_loss_rt* c)
{
    return c ? PJ_SUCCESS : PJ_EINVAL;
}

pj_status_t pjsua_vid_loss_rt_add(pjsua_vid_loss_rt* c, pj_uint16_t seq)
{
    if (!c)
        return PJ_EINVAL;
    std::lock_guard<std::recursive_mutex> g(c->lock);
    window_add(c, c->win1, seq);
    return PJ_SUCCESS;
}

pj_status_t pjsua_vid_loss_rt_add2(pjsua_vid_loss_rt* c, pj_uint16_t seq)
{
    if (!c)
        return PJ_EINVAL;
    std::lock_guard<std::recursive_mutex> g(c->lock);
    window_add(c, c->win2, seq);
    return PJ_SUCCESS;
}

pj_uint8_t pjsua_vid_loss_rt_get(pjsua_vid_loss_rt* c, pj_int32_t* lost_out)
{
    if (!c)
        return 0;
    std::lock_guard<std::recursive_mutex> g(c->lock);
    int e1 = window_expected(c->win1), e2 = window_expected(c->win2);
    int r = c->win1.received + c->win1.carried_received + c->win2.received + c->win2.carried_received;
    int lost = e1 + e2 - r;
    int fraction = 0;
    // Losing 5 of 100 gives 1280 / 100 = 12. A window expects numbers only once it has received a
    // packet, so lost stays below the total and the fraction ends at 255.
    if (lost >= 0 && e1 + e2 > 0)
        fraction = lost * 256 / (e1 + e2);
    c->last_fraction = fraction;
    c->total_lost += lost;
    if (lost_out)
        *lost_out = lost;
    window_next_period(c->win1);
    window_next_period(c->win2);
    return pj_uint8_t(fraction);
}
