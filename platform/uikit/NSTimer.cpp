/*
 * A repeating timer is a chain of single UIClock callbacks: arm() books one, and fire() runs the
 * function and then books the next.
 */
#include "NSTimer.h"

#include <QPointer>

NSTimer::NSTimer(QObject* target, NSTimeInterval interval, std::function<void(NSTimer*)> fn, bool repeats)
    : QObject(target), m_interval(interval), m_fn(std::move(fn)), m_repeats(repeats)
{
}

NSTimer* NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval seconds, QObject* target,
                                                 std::function<void(NSTimer*)> fn, bool repeats)
{
    auto* t = new NSTimer(target, seconds, std::move(fn), repeats);
    t->arm();
    return t;
}

void NSTimer::arm()
{
    m_pending = UIClock::schedule(this, qMax<qint64>(1, qRound64(m_interval * 1000)), [this] {
        m_pending = 0;
        fire();
    });
}

void NSTimer::fire()
{
    if (!m_valid)
        return;
    // The function may delete the timer, for instance by deleting the target that is its QObject
    // parent.
    QPointer<NSTimer> self(this);
    if (m_fn)
        m_fn(this);
    if (!self)
        return;
    if (m_repeats && m_valid) {
        // Nonzero when fire() was called directly while a run was still booked; arming again would
        // start a second chain.
        if (m_pending == 0)
            arm();
    } else {
        m_valid = false;
    }
}

void NSTimer::invalidate()
{
    m_valid = false;
    if (m_pending)
        UIClock::cancel(m_pending);
    m_pending = 0;
}
