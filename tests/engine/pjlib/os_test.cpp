/*
 * Exercises the platform layer under the engine: threads, locks, clocks, random text, asynchronous
 * operation keys and memory pools. Each test drives one primitive through its legal sequence and
 * also makes the calls that must be refused, checking the exact status. Where a second thread
 * takes part, it is joined before the test reads its results or releases what it was probing.
 */
#include "pjlib/os.h"
#include "pjlib/rand.h"
#include "pjlib/ioqueue.h"
#include "pjlib/pool.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>

TEST(PjThread, CreatedThreadsAreRegisteredAndForeignThreadsRegisterThemselves)
{
    // Filled in by the worker and read after the join, which orders the plain string's write
    // before the read.
    struct Seen {
        std::atomic<bool> registered{false};
        std::string name;
    } seen;
    pj_thread_t* t = nullptr;
    auto proc = [](void* arg) -> int {
        auto* s = static_cast<Seen*>(arg);
        s->registered = pj_thread_is_registered() != 0;
        s->name = pj_thread_get_name(pj_thread_this());
        return 7;
    };
    // Created suspended, so proc can't run before the resume below. That one resume uses up the
    // suspension, and a second is an invalid operation.
    ASSERT_EQ(pj_thread_create(nullptr, "worker", proc, &seen, 0, PJ_THREAD_SUSPENDED, &t), PJ_SUCCESS);
    ASSERT_EQ(pj_thread_resume(t), PJ_SUCCESS);
    EXPECT_EQ(pj_thread_resume(t), PJ_EINVALIDOP);
    ASSERT_EQ(pj_thread_join(t), PJ_SUCCESS);
    EXPECT_TRUE(seen.registered);
    EXPECT_EQ(seen.name, "worker");
    // The return value of proc stays in the thread object after the join, so it has to be read
    // before the destroy.
    EXPECT_EQ(t->result, 7);
    EXPECT_EQ(pj_thread_destroy(t), PJ_SUCCESS);

    // A thread the engine did not start registers on its first call in.
    std::thread foreign([] {
        EXPECT_FALSE(pj_thread_is_registered());
        // Storage for the registration, supplied by the caller. Being thread_local, it lasts as
        // long as the thread that is registered in it.
        static thread_local pj_thread_desc desc;
        pj_thread_t* self = nullptr;
        ASSERT_EQ(pj_thread_register("voice", desc, &self), PJ_SUCCESS);
        EXPECT_TRUE(pj_thread_is_registered());
        EXPECT_EQ(pj_thread_this(), self);
        EXPECT_STREQ(pj_thread_get_name(self), "voice");
        pj_thread_t* again = nullptr;
        // Registering twice is no error: the second call succeeds and hands back the first handle.
        EXPECT_EQ(pj_thread_register("other", desc, &again), PJ_SUCCESS);
        EXPECT_EQ(again, self);
    });
    foreign.join();
}

TEST(PjMutex, SimpleAndRecursiveLocks)
{
    pj_mutex_t* simple = nullptr;
    pj_mutex_t* rec = nullptr;
    ASSERT_EQ(pj_mutex_create_simple(nullptr, "s", &simple), PJ_SUCCESS);
    ASSERT_EQ(pj_mutex_create_recursive(nullptr, "r", &rec), PJ_SUCCESS);
    // From here the holders own both mutexes, so an assertion that leaves the test early still
    // releases them.
    pj::MutexPtr holdS(simple), holdR(rec);

    ASSERT_EQ(pj_mutex_lock(rec), PJ_SUCCESS);
    ASSERT_EQ(pj_mutex_lock(rec), PJ_SUCCESS); // nests
    EXPECT_TRUE(pj_mutex_is_locked(rec));
    EXPECT_EQ(pj_mutex_unlock(rec), PJ_SUCCESS);
    EXPECT_TRUE(pj_mutex_is_locked(rec));
    EXPECT_EQ(pj_mutex_unlock(rec), PJ_SUCCESS);
    EXPECT_FALSE(pj_mutex_is_locked(rec));
    EXPECT_EQ(pj_mutex_unlock(rec), PJ_EINVALIDOP); // not held

    ASSERT_EQ(pj_mutex_lock(simple), PJ_SUCCESS);
    std::thread other([&] {
        EXPECT_EQ(pj_mutex_trylock(simple), PJ_EBUSY);
        EXPECT_EQ(pj_mutex_unlock(simple), PJ_EINVALIDOP); // another thread's lock
    });
    // Joined before the unlock below, so the lock is held during both of the other thread's
    // attempts.
    other.join();
    EXPECT_EQ(pj_mutex_unlock(simple), PJ_SUCCESS);
    EXPECT_EQ(pj_mutex_trylock(simple), PJ_SUCCESS);
    EXPECT_EQ(pj_mutex_unlock(simple), PJ_SUCCESS);
}

TEST(PjClock, TimeValuesNormaliseAndClocksMoveForward)
{
    // 1500 ms carry one second over: 1 s + 1500 ms becomes 2 s + 500 ms. Subtracting 700 ms then
    // has to borrow, leaving 1800 ms.
    pj_time_val t{1, 1500};
    pj_time_val_normalize(&t);
    EXPECT_EQ(t.sec, 2);
    EXPECT_EQ(t.msec, 500);
    pj_time_val d{0, 700};
    PJ_TIME_VAL_SUB(t, d);
    EXPECT_EQ(PJ_TIME_VAL_MSEC(t), 1800);

    pj_timestamp a, b, f;
    pj_get_timestamp(&a);
    pj_get_timestamp(&b);
    pj_get_timestamp_freq(&f);
    EXPECT_GE(b.u64, a.u64);
    // A billion ticks a second, so the raw timestamps count nanoseconds.
    EXPECT_EQ(f.u64, 1000000000u);
    // The later stamp is passed as the start, and the result is 0 rather than a huge unsigned
    // number.
    EXPECT_EQ(pj_elapsed_usec(&b, &a), 0u); // never negative
}

TEST(PjRand, SeededSequenceAndAlphabet)
{
    pj_srand(42);
    int first = pj_rand();
    pj_srand(42);
    EXPECT_EQ(pj_rand(), first);
    char s[200];
    pj_create_random_string(s, sizeof s);
    for (char c : s)
        EXPECT_TRUE(std::strchr("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.", c)) << c;
}

TEST(PjOpKey, PendingUntilCompleted)
{
    pj_ioqueue_op_key_t key;
    pj_ioqueue_op_key_init(&key, sizeof key);
    // Static so that the callback below can write to it without a capture.
    static pj_ssize_t got = 0;
    key.on_complete = [](pj_ioqueue_op_key_t* k, pj_ssize_t n) {
        // The key is already idle when its callback runs.
        EXPECT_FALSE(pj_ioqueue_is_pending(nullptr, k));
        got = n;
    };
    EXPECT_EQ(pj_ioqueue_op_key_start(&key), PJ_SUCCESS);
    EXPECT_TRUE(pj_ioqueue_is_pending(nullptr, &key));
    EXPECT_EQ(pj_ioqueue_op_key_start(&key), PJ_EBUSY);
    pj_ioqueue_op_key_complete(&key, 120);
    EXPECT_EQ(got, 120);
    EXPECT_FALSE(pj_ioqueue_is_pending(nullptr, &key));
}

TEST(PjPool, GrowsAndRefusesWithoutIncrement)
{
    pj::PoolPtr pool = pj::makePool("p", 64, 64);
    void* a = pj_pool_alloc(pool.get(), 48);
    // The request exceeds the increment of 64, so the capacity must reach at least the first 64
    // plus these 1000 bytes.
    void* b = pj_pool_alloc(pool.get(), 1000); // bigger than a block: its own block
    ASSERT_TRUE(a && b);
    std::memset(b, 1, 1000);
    EXPECT_GE(pj_pool_get_capacity(pool.get()), 1064u);
    auto s = pj_strdup_sv(pool.get(), std::string_view("abc", 3));
    EXPECT_EQ(s, "abc");
    // The view carries no terminator of its own; the copy adds one just past its 3 characters.
    EXPECT_EQ(s.data()[3], '\0');

    // With an increment of 0 the pool can't grow: 64 bytes use it up exactly, and one more byte
    // yields null. A reset makes the same 64 available again, so earlier pointers into the pool
    // must not be used after it.
    pj::PoolPtr fixed(pj_pool_create(nullptr, "f", 64, 0, nullptr));
    EXPECT_NE(pj_pool_alloc(fixed.get(), 64), nullptr);
    EXPECT_EQ(pj_pool_alloc(fixed.get(), 1), nullptr);
    pj_pool_reset(fixed.get());
    EXPECT_NE(pj_pool_alloc(fixed.get(), 64), nullptr);
}
