/*
 * Turns a post time in milliseconds into the age text of a feed row. Both ladders share withinADay
 * for the first 24 hours and then part: relativeText goes on to weeks and calendar months,
 * realtimeText to a date.
 */
#include "Share/OLFeedTime.h"

#include <climits>

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 604800;
constexpr qint64 kFourWeeks = 2419200;

qint64 ageSeconds(qint64 createAtMs, const QDateTime& now) { return now.toSecsSinceEpoch() - createAtMs / 1000; }

// Minutes and hours, shared by both ladders; a null text past a day.
QString withinADay(qint64 age)
{
    // A negative age, from a post time ahead of the clock, also ends here.
    if (age < kMinute)
        return QStringLiteral("刚刚");
    if (age < kHour)
        return QStringLiteral("%1分钟前").arg(age / kMinute);
    if (age < kDay)
        return QStringLiteral("%1小时前").arg(age / kHour);
    return {};
}

} // namespace

qint64 OLFeedTime::calendarMonthsBetween(const QDateTime& then, const QDateTime& now)
{
    const QDate a = then.toLocalTime().date();
    const QDate b = now.toLocalTime().date();
    return (qint64(b.year()) - a.year()) * 12 + (b.month() - a.month());
}

QString OLFeedTime::relativeText(qint64 createAtMs, const QDateTime& now)
{
    if (createAtMs == INT64_MIN)
        return QLatin1String("");
    const qint64 age = ageSeconds(createAtMs, now);
    // Null means "older than a day"; the steps below rely on the age being at least kDay.
    if (QString text = withinADay(age); !text.isNull())
        return text;
    // Counts elapsed time, not dates: 24 up to 48 hours.
    if (age < 2 * kDay)
        return QStringLiteral("昨天");
    if (age < kWeek)
        return QStringLiteral("%1天前").arg(age / kDay);
    if (age < kFourWeeks)
        return QStringLiteral("%1周前").arg(age / kWeek);
    const qint64 months = calendarMonthsBetween(QDateTime::fromSecsSinceEpoch(createAtMs / 1000), now);
    // Covers 0 too: 1 January to 29 January is four weeks within one month. 31 January to 1 March
    // is only 29 or 30 days but counts as 2.
    if (months <= 1)
        return QStringLiteral("一个月前");
    if (months < 12)
        return QStringLiteral("%1个月前").arg(months);
    return QStringLiteral("%1年前").arg(months / 12);
}

QString OLFeedTime::realtimeText(qint64 createAtMs, const QDateTime& now)
{
    if (createAtMs == INT64_MIN)
        return QLatin1String("");
    const qint64 age = ageSeconds(createAtMs, now);
    if (QString text = withinADay(age); !text.isNull())
        return text;
    if (age < kWeek)
        return QStringLiteral("%1天前").arg(age / kDay);
    const QDateTime then = QDateTime::fromSecsSinceEpoch(createAtMs / 1000).toLocalTime();
    const QDate d = then.date();
    // Gives "03-05 9:07" within this year; an earlier year gives "2023-3-5", unpadded and without
    // a time.
    if (d.year() == now.toLocalTime().date().year())
        return QString::asprintf("%02d-%02d %d:%02d", d.month(), d.day(), then.time().hour(), then.time().minute());
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}
