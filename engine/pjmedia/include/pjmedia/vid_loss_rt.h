#pragma once
// Video receive loss counter: counts received RTP numbers of one video stream in two windows
// (media packets in the first, FEC packets in the second) and gives the loss of each report period.
#include "pjlib/types.h"

#include <array>
#include <mutex>

// Numbers more than this far ahead of the newest one are taken as strays and ignored, as RTP
// receivers do (a single stray must not count as thousands of lost packets). Two consecutive
// numbers out there mean the sender restarted its sequence: the window follows them.
inline constexpr pj_uint16_t PJSUA_VID_LOSS_MAX_DROPOUT = 3000;

struct pjsua_vid_loss_window {
    int started = 0;
    int idle = 1;
    pj_uint16_t received = 0;
    pj_uint16_t base = 0;
    pj_uint16_t highest = 0;
    std::array<pj_uint8_t, 32768> seen{};
    // Stray handling: the last ignored far-ahead number, and what a restart carried over.
    int has_stray = 0;
    pj_uint16_t stray = 0;
    int carried_expected = 0;
    int carried_received = 0;
};

struct pjsua_vid_loss_rt {
    pjsua_vid_loss_window win1, win2;
    std::recursive_mutex lock;   // "loss_rt_lock"
    pj_int32_t last_fraction = 0;
    pj_int32_t total_lost = 0;
    unsigned strays_ignored = 0;  // far-ahead numbers ignored
};

pj_status_t pjsua_vid_loss_rt_create(pjsua_vid_loss_rt* counter);
pj_status_t pjsua_vid_loss_rt_destroy(pjsua_vid_loss_rt* counter);
// Records a media packet (window 1) or an FEC packet (window 2).
pj_status_t pjsua_vid_loss_rt_add(pjsua_vid_loss_rt* counter, pj_uint16_t seq);
pj_status_t pjsua_vid_loss_rt_add2(pjsua_vid_loss_rt* counter, pj_uint16_t seq);
// Closes the period: the fraction lost (1/256 units) and, through lost, the lost count.
pj_uint8_t pjsua_vid_loss_rt_get(pjsua_vid_loss_rt* counter, pj_int32_t* lost);
