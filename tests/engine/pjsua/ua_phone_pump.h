#pragma once
// Polls the user agent (no worker threads) and a test phone until a condition holds (10 s at most).
#include "pjsua/pjsua.h"
#include "sip_test_phone.h"

#include <chrono>
#include <functional>

namespace uatest {

inline bool pumpUntil(oltest::SipTestPhone& phone, const std::function<bool()>& cond)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pjsua_handle_events(2);
        phone.pump(2);
    }
    return true;
}

} // namespace uatest
