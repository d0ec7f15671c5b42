// The endpoint's event loop and its timer heap: a timer scheduled from another thread ahead of every other one
// wakes a worker waiting in pjsip_endpt_handle_events2, which runs it then instead of sleeping its whole wait
// (a media transport reports its readiness from its own thread through such a timer, and a call's answer waits
// for it).
#include "pjsip/sip_endpoint.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <atomic>
#include <thread>

namespace {

struct EndpointEvents : ::testing::Test {
    pjsip_endpoint* endpt = nullptr;
    void SetUp() override { ASSERT_EQ(pjsip_endpt_create(nullptr, "events-test", &endpt), PJ_SUCCESS); }
    void TearDown() override { pjsip_endpt_destroy(endpt); }
};

std::atomic<int> g_fired{0};
void onTimer(pj_timer_heap_t*, pj_timer_entry*) { ++g_fired; }

TEST_F(EndpointEvents, TimerScheduledFromAnotherThreadWakesTheWaitingWorker)
{
    struct Case {
        const char* name;
        long delayMs;        // the new timer's delay
        bool laterOneWaiting; // a timer due long after it is already in the heap
    };
    for (const Case& c : {Case{"due now, empty heap", 0, false}, Case{"due in 2 ms, empty heap", 2, false},
                          Case{"due now, ahead of a later timer", 0, true}}) {
        SCOPED_TRACE(c.name);
        g_fired = 0;
        pj_timer_entry later;
        pj_timer_entry_init(&later, 0, nullptr, &onTimer);
        if (c.laterOneWaiting) {
            const pj_time_val hour{3600, 0};
            ASSERT_EQ(pjsip_endpt_schedule_timer(endpt, &later, &hour), PJ_SUCCESS);
        }
        std::atomic<bool> waiting{false}, returned{false};
        std::thread worker([&] {
            // A worker's wait, much longer than any test runs: only the wake-up ends it early.
            const pj_time_val wait{60, 0};
            waiting = true;
            while (g_fired == 0)
                pjsip_endpt_handle_events2(endpt, &wait, nullptr);
            returned = true;
        });
        ASSERT_TRUE(oltest::waitUntil([&] { return waiting.load(); }));
        pj_timer_entry entry;
        pj_timer_entry_init(&entry, 0, nullptr, &onTimer);
        const pj_time_val delay = pj_time_val_from_msec(c.delayMs);
        ASSERT_EQ(pjsip_endpt_schedule_timer(endpt, &entry, &delay), PJ_SUCCESS);
        const bool ran = oltest::waitUntil([&] { return returned.load(); }, 20000);
        if (!ran) // lets the worker out before the case fails
            asio::post(*pjsip_endpt_get_ioqueue(endpt), [] {});
        worker.join();
        EXPECT_TRUE(ran);
        EXPECT_EQ(g_fired.load(), 1);
        pjsip_endpt_cancel_timer(endpt, &later);
    }
}

// A turn with no wait (a zero time-out, or none given) still handles what is ready: a poll, not a sleep of nothing.
TEST_F(EndpointEvents, ATurnWithoutAWaitHandlesWhatIsReady)
{
    const pj_time_val zero{0, 0};
    for (const pj_time_val* wait : {&zero, static_cast<const pj_time_val*>(nullptr)}) {
        SCOPED_TRACE(wait ? "zero time-out" : "no time-out");
        int ran = 0;
        asio::post(*pjsip_endpt_get_ioqueue(endpt), [&] { ++ran; });
        asio::post(*pjsip_endpt_get_ioqueue(endpt), [&] { ++ran; });
        unsigned count = 0;
        ASSERT_EQ(pjsip_endpt_handle_events2(endpt, wait, &count), PJ_SUCCESS);
        EXPECT_EQ(ran, 2);
        EXPECT_EQ(count, 2u);
    }
}

} // namespace
