#pragma once
// The clock of the anonymous and contest feeds: the UTC day of the daily vote list, the hour of the hourly list
// and the foreground refresh. Tests replace it; the default is the system clock.
#include <QtGlobal>
#include <functional>

namespace OLFeedClock {
// Milliseconds since 1970 (UTC).
qint64 nowMs();
// Replaces the clock; an empty function restores the system clock.
void setNow(std::function<qint64()> now);
// Whole days since 1970-01-01 00:00 UTC: the day changes at midnight UTC, not at local midnight.
qint64 utcDay();
// The local hour (0 to 23) of the clock's time.
int localHour();
} // namespace OLFeedClock
