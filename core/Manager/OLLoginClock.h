#pragma once
// The login manager's time sources: the local wall clock, the one-second server-clock timer and the
// one-shot timer (the two seconds of a logout, the time-out of a login). Production uses Qt timers on the main thread; tests inject a manual clock and
// fire the timers themselves.
#include <QtGlobal>

#include <functional>
#include <memory>

class OLLoginClock {
public:
    virtual ~OLLoginClock() = default;
    // Local time, milliseconds since 1970.
    virtual qint64 nowMs() const = 0;
    // Starts (or restarts) the repeating one-second tick; stopSecondTimer ends it.
    virtual void startSecondTimer(std::function<void()> tick) = 0;
    virtual void stopSecondTimer() = 0;
    // Starts the one-shot timer of ms milliseconds, replacing one already running (its name is the logout's, which it
    // served first; a login's time-out runs on it too).
    virtual void startLogoutTimer(int ms, std::function<void()> fire) = 0;
    virtual void stopLogoutTimer() = 0;

    // The Qt timers and the system clock.
    static std::unique_ptr<OLLoginClock> createSystemClock();
};
