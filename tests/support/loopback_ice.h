#pragma once
// An ICE media transport of tests on loopback (RTP and RTCP components, host candidates only) that notes the
// outcome of its gathering and of its checks, as the call layer's report would receive them.
#include "pjmedia-ice/transport_ice.h"

#include <gtest/gtest.h>

#include <atomic>

namespace oltest {

struct LoopbackIce {
    pjmedia_transport* tp = nullptr;
    std::atomic<int> init{-1}, nego{-1}; // the gathering's and the checks' status, -1 until reported
    // session_role: the role of the ICE session the transport makes itself when its gathering ends (UNKNOWN: none).
    LoopbackIce(pj_stun_config* loop, const char* name, pj_ice_sess_role session_role = PJ_ICE_SESS_ROLE_UNKNOWN)
    {
        pj_ice_strans_cfg cfg;
        cfg.stun_cfg = loop;
        cfg.bound_addr = pj_sockaddr_in_make("127.0.0.1", 0);
        cfg.session_role = session_role;
        pjmedia_ice_cb cb;
        cb.on_ice_complete = [this](pjmedia_transport*, pj_ice_strans_op op, pj_status_t st) {
            (op == PJ_ICE_STRANS_OP_INIT ? init : nego) = st;
        };
        EXPECT_EQ(pjmedia_ice_create(name, cfg, 2, cb, &tp), PJ_SUCCESS);
    }
    ~LoopbackIce() { pjmedia_transport_close(tp); }
    LoopbackIce(const LoopbackIce&) = delete;
    LoopbackIce& operator=(const LoopbackIce&) = delete;
};

} // namespace oltest
