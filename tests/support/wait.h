#pragma once
// Waiting in tests, on conditions and never on fixed sleeps. Plain C++: engine tests use it without Qt.
//
//   pumpUntil(cond, step): runs `step` (handle an endpoint's events, poll a user agent...) until cond holds.
//   waitUntil(cond): waits for a condition that other threads or the event loop make true.
// Both answer false when the time-out (milliseconds) passes first; a test asserts on that.
#include <chrono>
#include <functional>
#include <thread>

namespace oltest {

// Runs `step` until `cond` holds (true) or `timeoutMs` pass (false). `cond` is looked at before the
// first step, so a condition that already holds costs no step.
inline bool pumpUntil(const std::function<bool()>& cond, const std::function<void()>& step, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
    }
    return true;
}

// Sleeps a millisecond: the step of a wait that must run no event loop (a destructor waiting for a child).
inline void sleepStep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// What waitUntil does between two looks at its condition: sleepStep. A test program with a Qt event loop
// makes it run that loop as well (ol_test_wait.h), so replies posted to the test's thread arrive.
inline std::function<void()>& waitStep()
{
    static std::function<void()> step = sleepStep;
    return step;
}

inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 10000)
{
    return pumpUntil(cond, waitStep(), timeoutMs);
}

} // namespace oltest
