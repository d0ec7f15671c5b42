#pragma once
// The layer's time source and delayed calls. Real mode uses Qt timers; fake mode (tests) keeps a queue that
// advance() runs in due order. Every delayed call names a guard object: a call whose guard has been destroyed
// by the time it is due is dropped, never made.
#include "UIGeometry.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>

class UIClock {
public:
    // Milliseconds on a monotonic scale (fake: starts at 0 and moves only by advance()).
    static qint64 nowMs();
    // Wall-clock time; in fake mode the time of setFake() moved by advance().
    static QDateTime currentDateTime();

    static void setFake(bool fake);
    static bool isFake();
    // Fake mode: moves time forward and runs every call that falls due, in order (also those scheduled meanwhile).
    static void advance(qint64 ms);
    static int pendingCount();

    // Runs FN once after DELAY_MS unless GUARD is destroyed or the call is cancelled. A null guard is allowed
    // only for calls that touch no object. Returns an id for cancel().
    static quint64 schedule(QObject* guard, qint64 delayMs, std::function<void()> fn);
    static void cancel(quint64 id);
    static void cancelAll(QObject* guard);
};

// NSObject(PerformSelector): performSelector:withObject:afterDelay: and its cancel, for any QObject target.
quint64 performSelectorAfterDelay(QObject* target, std::function<void()> fn, NSTimeInterval delaySeconds);
void cancelPreviousPerformRequestsWithTarget(QObject* target);
