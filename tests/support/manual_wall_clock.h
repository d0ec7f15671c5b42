#pragma once
// A wall clock that shows what the test holds in `now` (moved by the test only), read in `zone`.
#include "Base/OLWallClock.h"

#include <utility>

namespace oltest {

class ManualWallClock final : public OLWallClock
{
public:
    explicit ManualWallClock(const qint64& now, QTimeZone zone = QTimeZone::systemTimeZone())
        : m_now(now), m_zone(std::move(zone))
    {
    }
    qint64 nowMs() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }

private:
    const qint64& m_now;
    QTimeZone m_zone;
};

} // namespace oltest
