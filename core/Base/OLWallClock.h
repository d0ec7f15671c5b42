#pragma once
// OLWallClock: the local wall clock, milliseconds since 1970, and the time zone it is read in. Managers that
// stamp records with the local time or place dates on the local calendar read it through this interface: the
// system clock in production, a clock the test sets itself in tests (tests/support/manual_wall_clock.h).
#include <QDateTime>
#include <QTimeZone>

class OLWallClock
{
public:
    virtual ~OLWallClock() = default;
    virtual qint64 nowMs() const = 0;
    virtual QTimeZone timeZone() const { return QTimeZone::systemTimeZone(); }

    // The system clock; it lives for the process.
    static const OLWallClock& system()
    {
        struct System final : OLWallClock {
            qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
        };
        static const System clock;
        return clock;
    }
};
