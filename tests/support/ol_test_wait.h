#pragma once
// Waiting in Qt tests: waitUntil (wait.h) runs this thread's Qt event loop between looks at its condition
// once a test program includes this header. Tests wait on conditions, never on fixed sleeps.
#include "wait.h"

#include <QCoreApplication>
#include <QThread>

namespace oltest {

inline const bool kWaitRunsQtEvents = [] {
    waitStep() = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    };
    return true;
}();

// Runs the event loop for pending posted work (one or more passes).
inline void drainEvents(int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace oltest
