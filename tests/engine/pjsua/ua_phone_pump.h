#pragma once
// Polls the user agent (no worker threads) and a test phone until a condition holds (10 s at most).
#include "pjsua/pjsua.h"
#include "sip_test_phone.h"

#include <chrono>
#include <functional>

namespace uatest {

inline bool pumpUntil(oltest::SipTestPhone& phone, const std::function<bool()>& cond)
{
    return oltest::pumpUntil(cond, [&] {
        pjsua_handle_events(2);
        phone.pump(2);
    });
}

} // namespace uatest
