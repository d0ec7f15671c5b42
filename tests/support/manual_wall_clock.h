#pragma once
// A wall clock that shows what the test holds in `now` (moved by the test only).
#include "Base/OLWallClock.h"

namespace oltest {

class ManualWallClock final : public OLWallClock
{
public:
    explicit ManualWallClock(const qint64& now) : m_now(now) {}
    qint64 nowMs() const override { return m_now; }

private:
    const qint64& m_now;
};

} // namespace oltest
