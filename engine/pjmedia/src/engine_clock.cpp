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
    static steady_engine_clock clock;
    return clock;
}

} // namespace pjm
