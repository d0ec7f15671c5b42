#include "pjmedia/engine_clock.h"

#include <chrono>
#include <thread>

namespace pjm {

namespace {
class steady_engine_clock : public engine_clock {
public:
    pj_int64_t now_ns() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleep_ms(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
} // namespace

engine_clock& system_clock()
{
    // Never destroyed: threads that live to the process's end (a detached audio loop, a NAT traversal
    // loop of an engine kept to the end) read it while static objects are torn down, and a destroyed
    // clock would change its virtual table under them. It holds no state, so nothing is lost.
    static steady_engine_clock* const clock = new steady_engine_clock;
    return *clock;
}

} // namespace pjm
