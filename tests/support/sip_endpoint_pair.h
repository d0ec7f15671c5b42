#pragma once
// Two SIP endpoints in one test on loopback, A (the caller) and B (the callee), for the layers above the
// transaction layer: each has a transaction layer, a user-agent layer, a UDP transport on a free port and
// timers that read a clock the test moves. A fixture derives from it next to ::testing::Test, registers
// its own modules after createPair() and calls destroyPair() last in TearDown().
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_transaction.h"
#include "pjsip/sip_ua_layer.h"
#include "wait.h"

#include <functional>

namespace oltest {

// Handles one endpoint's events, waiting up to waitMs for them (a pumpUntil step).
inline void pollEndpoint(pjsip_endpoint* e, long waitMs)
{
    pj_time_val t{0, waitMs};
    pjsip_endpt_handle_events(e, &t);
}

struct SipEndpointPair {
    pjsip_endpoint* a = nullptr;
    pjsip_endpoint* b = nullptr;
    int portA = 0, portB = 0; // the UDP transports' ports

    // Creates both sides; A's timers read *clockA and B's *clockB (milliseconds, may be one clock).
    // Answers the first failure; what was made is still destroyed by destroyPair().
    pj_status_t createPair(const char* name, const pj_int64_t* clockA, const pj_int64_t* clockB)
    {
        for (pjsip_endpoint** e : {&a, &b}) {
            if (pj_status_t st = pjsip_endpt_create(nullptr, name, e); st != PJ_SUCCESS)
                return st;
            const pj_int64_t* now = e == &a ? clockA : clockB;
            pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(*e), [now] { return pj_time_val_from_msec(*now); });
            if (pj_status_t st = pjsip_tsx_layer_init_module(*e); st != PJ_SUCCESS)
                return st;
            if (pj_status_t st = pjsip_ua_init_module(*e); st != PJ_SUCCESS)
                return st;
        }
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        for (pjsip_endpoint* e : {a, b}) {
            pjsip_transport* tp = nullptr;
            if (pj_status_t st = pjsip_udp_transport_start(e, any, &tp); st != PJ_SUCCESS)
                return st;
            (e == a ? portA : portB) = tp->local_addr.port;
        }
        return PJ_SUCCESS;
    }
    void destroyPair()
    {
        for (pjsip_endpoint* e : {a, b}) {
            if (!e)
                continue;
            pjsip_ua_destroy(e);
            pjsip_tsx_layer_destroy(e);
            pjsip_endpt_destroy(e);
        }
        a = b = nullptr;
    }
    // Handles both sides' events, waiting up to waitMs on each.
    void pollPair(long waitMs)
    {
        pollEndpoint(a, waitMs);
        pollEndpoint(b, waitMs);
    }
    // Handles both sides' events until cond holds (true) or 10 s pass (false).
    bool pumpUntil(const std::function<bool()>& cond, long waitMs = 2)
    {
        return oltest::pumpUntil(cond, [&] { pollPair(waitMs); });
    }
};

} // namespace oltest
