#pragma once
// Waiting in tests: pump the Qt event loop until a condition holds or a deadline passes.
// Tests wait on conditions, never on fixed sleeps.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace oltest {

inline bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for pending posted work (one or more passes).
inline void drainEvents(int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace oltest
