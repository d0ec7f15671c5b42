/*
 * Shows elapsed seconds by comparing the clock with a stored start time instead of counting ticks,
 * so a late tick adds no lasting error.
 */
#include "CallTalkTimer.h"

#include "uikit/UIKit.h"

CallTalkTimer::CallTalkTimer(QObject* owner, std::function<void(quint64 seconds)> display)
    : m_owner(owner), m_display(std::move(display))
{
}

CallTalkTimer::~CallTalkTimer()
{
    if (m_timer)
        m_timer->invalidate();
}

void CallTalkTimer::start(qint64 elapsedMs)
{
    stop();
    // With 65400 ms elapsed the start lies that far back: 65 shows at once, and 66 at the tick one
    // second later.
    m_startMs = UIClock::nowMs() - elapsedMs;
    m_display(quint64(elapsedMs / 1000));
    m_timer = NSTimer::scheduledTimerWithTimeInterval(1.0, m_owner, [this](NSTimer*) {
        // A clock set back before the start gives 0; a negative value would turn huge as unsigned.
        m_display(quint64(qMax<qint64>(0, UIClock::nowMs() - m_startMs) / 1000));
    }, true);
}

void CallTalkTimer::stop()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    // Deferred because m_display may call stop from within the timer's own tick.
    m_timer->deleteLater();
    m_timer = nullptr;
}

QString CallTalkTimer::text(quint64 seconds)
{
    // Minutes run on past the hour: 3725 seconds give "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
