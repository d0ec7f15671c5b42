/*
 * Drives the timer heap with a clock that moves only when a test moves it, so due times are exact
 * and nothing sleeps. A test schedules entries, advances the clock and polls; the poll runs the
 * callbacks of due entries and reports how long until the next one. The callback finds its fixture
 * through the entry's user data and records the id, which shows the firing order.
 */
#include "pjlib/timer.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
struct ManualClock {
    pj_int64_t ms = 1000000;
    pj_time_val now() const { return {static_cast<long>(ms / 1000), static_cast<long>(ms % 1000)}; }
};

struct TimerHeap : ::testing::Test {
    pj_timer_heap_t* ht = nullptr;
    ManualClock clock;
    std::vector<int> fired;
    void SetUp() override
    {
        ASSERT_EQ(pj_timer_heap_create(nullptr, 16, &ht), PJ_SUCCESS);
        // Set before anything is scheduled, so due times and polls use the same clock. The lambda
        // refers to the fixture, which outlives the heap destroyed in TearDown.
        pj_timer_heap_set_clock(ht, [this] { return clock.now(); });
    }
    void TearDown() override { pj_timer_heap_destroy(ht); }
    static void onTimer(pj_timer_heap_t*, pj_timer_entry* e)
    {
        auto* self = static_cast<TimerHeap*>(e->user_data);
        self->fired.push_back(e->id);
    }
    // The heap works on the caller's entry itself, so e has to live until it has fired or been
    // cancelled.
    void schedule(pj_timer_entry& e, int id, long ms)
    {
        pj_timer_entry_init(&e, id, this, &onTimer);
        pj_time_val d{0, ms};
        pj_time_val_normalize(&d);
        ASSERT_EQ(pj_timer_heap_schedule(ht, &e, &d), PJ_SUCCESS);
    }
};
} // namespace

TEST_F(TimerHeap, FiresDueEntriesInOrderOnInjectedClock)
{
    pj_timer_entry a, b, c;
    schedule(a, 1, 1500);
    schedule(b, 2, 500);
    // Due at the same moment as b; equal times fire in the order they were scheduled, hence {2, 3}
    // below.
    schedule(c, 3, 500);
    EXPECT_TRUE(pj_timer_entry_running(&a));
    // An entry already in the heap is refused.
    EXPECT_EQ(pj_timer_heap_schedule(ht, &a, &a._timer_value), PJ_EINVALIDOP);

    pj_time_val next;
    EXPECT_EQ(pj_timer_heap_poll(ht, &next), 0u);
    EXPECT_EQ(PJ_TIME_VAL_MSEC(next), 500);

    clock.ms += 500;
    EXPECT_EQ(pj_timer_heap_poll(ht, &next), 2u);
    EXPECT_EQ(fired, (std::vector<int>{2, 3}));
    EXPECT_FALSE(pj_timer_entry_running(&b));
    // a was due after 1500 ms and 500 have passed.
    EXPECT_EQ(PJ_TIME_VAL_MSEC(next), 1000);

    EXPECT_EQ(pj_timer_heap_cancel(ht, &a), 1);
    EXPECT_EQ(pj_timer_heap_cancel(ht, &a), 0);
    clock.ms += 5000;
    EXPECT_EQ(pj_timer_heap_poll(ht, nullptr), 0u);
    EXPECT_EQ(pj_timer_heap_count(ht), 0u);
}

TEST_F(TimerHeap, CallbackMayRescheduleItself)
{
    pj_timer_entry e;
    pj_timer_entry_init(&e, 0, this, [](pj_timer_heap_t* h, pj_timer_entry* en) {
        // id counts the firings: the first two schedule the entry again, the third doesn't. This
        // works because the entry has left the heap by the time its callback runs.
        if (++en->id < 3) {
            pj_time_val d{1, 0};
            pj_timer_heap_schedule(h, en, &d);
        }
    });
    pj_time_val d{1, 0};
    ASSERT_EQ(pj_timer_heap_schedule(ht, &e, &d), PJ_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        clock.ms += 1000;
        pj_timer_heap_poll(ht, nullptr);
    }
    EXPECT_EQ(e.id, 3);
    EXPECT_FALSE(pj_timer_entry_running(&e));
    // Nothing is active to cancel, so the result is 0, yet the id is still set to the given value.
    EXPECT_EQ(pj_timer_heap_cancel_if_active(ht, &e, 9), 0);
    EXPECT_EQ(e.id, 9);
}
