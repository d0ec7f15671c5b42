/*
 * Gives the feeds their time from one replaceable source, which the day and hour are both derived
 * from.
 */
#include "Manager/Model/OLFeedClock.h"

#include <QDateTime>

namespace {
std::function<qint64()>& feedClock()
{
    static std::function<qint64()> now;
    return now;
}
} // namespace

qint64 OLFeedClock::nowMs() { return feedClock() ? feedClock()() : QDateTime::currentMSecsSinceEpoch(); }

void OLFeedClock::setNow(std::function<qint64()> now) { feedClock() = std::move(now); }

qint64 OLFeedClock::utcDay()
{
    const qint64 ms = nowMs();
    // Division truncates towards zero, so times before 1970 are shifted first to round down: -1 ms
    // becomes -86400000 / 86400000, day -1 and not day 0.
    return (ms >= 0 ? ms : ms - 86399999) / 86400000;
}

int OLFeedClock::localHour() { return QDateTime::fromMSecsSinceEpoch(nowMs()).time().hour(); }
