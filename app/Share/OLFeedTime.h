#pragma once
// The age texts of the feed rows. AGE is now minus the post time, both in whole seconds (a post time in the
// future gives a negative age). From four weeks on, the text counts calendar months between the post's month
// and now's (Gregorian, in the device's time zone): up to one "一个月前", two to eleven "%d个月前", twelve and
// more "%d年前" with months / 12. A record without a time (INT64_MIN) has no age text ("").
#include <QDateTime>
#include <QString>

class OLFeedTime {
public:
    // The shares', comments' and comment list's ladder: "刚刚", minutes, hours, "昨天", days, weeks, months, years.
    static QString relativeText(qint64 createAtMs, const QDateTime& now);
    // The new-comments list: minutes and hours, then days from the first day on, then the date.
    static QString realtimeText(qint64 createAtMs, const QDateTime& now);
    // Calendar months from the month of THEN to the month of NOW.
    static qint64 calendarMonthsBetween(const QDateTime& then, const QDateTime& now);
};
