#pragma once
// The engine clock as the media components see it: nanoseconds of a monotonic clock, and a sleep.
// Every media component takes its clock from its creator, so tests drive time by hand.
#include "pjlib/types.h"

#include <atomic>

namespace pjm {

class engine_clock {
public:
    virtual ~engine_clock() = default;
    virtual pj_int64_t now_ns() const = 0;
    // Blocks the calling thread (a manual clock only advances).
    virtual void sleep_ms(unsigned ms) = 0;

    pj_int64_t now_ms() const { return now_ns() / 1000000; }
    pj_int64_t now_us() const { return now_ns() / 1000; }
};

// The process's monotonic clock.
engine_clock& system_clock();

// A clock that moves only when told; sleeping advances it. Safe to read from several threads.
class manual_clock : public engine_clock {
public:
    explicit manual_clock(pj_int64_t start_ms = 1000) : ns_(start_ms * 1000000) {}
    pj_int64_t now_ns() const override { return ns_.load(); }
    void sleep_ms(unsigned ms) override { advance_ms(ms); }
    void advance_ms(pj_int64_t ms) { ns_ += ms * 1000000; }
    void advance_ns(pj_int64_t ns) { ns_ += ns; }
    void set_ms(pj_int64_t ms) { ns_ = ms * 1000000; }

private:
    std::atomic<pj_int64_t> ns_;
};

} // namespace pjm
