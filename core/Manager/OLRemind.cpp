#include "Manager/OLRemind.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"

#include <algorithm>

namespace {
// The first and last instants the walk accepts as a start (years 1 to 9999), so every date sum stays in range.
constexpr qint64 kEarliestMs = -62'135'596'800'000;
constexpr qint64 kLatestMs = 253'402'300'799'000;

// The occurrence `steps` periods after `start`, or invalid when that date does not exist in the calendar
// (a 31st in a short month, 29 February in a common year).
QDateTime occurrenceAt(int period, const QDateTime& start, qint64 steps)
{
    const QDate d = start.date();
    QDate date;
    switch (period) {
    case OLRemindDaily: date = d.addDays(steps); break;
    case OLRemindWeekly: date = d.addDays(steps * 7); break;
    case OLRemindMonthly: {
        const qint64 months = qint64(d.month() - 1) + steps;
        date = QDate(int(d.year() + months / 12), int(months % 12) + 1, d.day());
        break;
    }
    case OLRemindYearly: date = QDate(int(d.year() + steps), d.month(), d.day()); break;
    default: return steps == 0 ? start : QDateTime();
    }
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, start.time(), start.timeZone());
}

// How many periods lie between start and `near` (rounded down, never below zero).
qint64 periodsUntil(int period, const QDateTime& start, const QDateTime& near)
{
    const QDate a = start.date(), b = near.date();
    qint64 n = 0;
    switch (period) {
    case OLRemindDaily: n = a.daysTo(b); break;
    case OLRemindWeekly: n = a.daysTo(b) / 7; break;
    case OLRemindMonthly: n = qint64(b.year() - a.year()) * 12 + (b.month() - a.month()); break;
    case OLRemindYearly: n = b.year() - a.year(); break;
    default: return 0;
    }
    return std::max<qint64>(0, n);
}

bool repeats(int period)
{
    return period == OLRemindDaily || period == OLRemindWeekly || period == OLRemindMonthly || period == OLRemindYearly;
}
} // namespace

std::shared_ptr<OLRemind> OLRemind::fromJson(const QJsonObject& json)
{
    const auto str = [&](const char* key) { return OLJsonParser::stringValueInDictionary(json, QLatin1String(key)); };
    auto r = std::make_shared<OLRemind>();
    r->Id = str("id");
    r->userId = str("userId");
    r->person = str("friend");
    r->title = str("title");
    r->content = str("remark");
    r->remindTime = OLJsonParser::int64ValueInDictionary(json, QStringLiteral("startTime"));
    r->remindTypes = OLJsonParser::intValueInDictionary(json, QStringLiteral("alertEarly"));
    r->remindPeriod = OLJsonParser::intValueInDictionary(json, QStringLiteral("period"));
    r->createAt = OLJsonParser::int64ValueInDictionary(json, QStringLiteral("createAt"));
    return r;
}

void OLRemind::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("Id"), Id);
    coder.encodeString(QStringLiteral("userId"), userId);
    coder.encodeString(QStringLiteral("person"), person);
    coder.encodeString(QStringLiteral("title"), title);
    coder.encodeString(QStringLiteral("content"), content);
    coder.encodeInt64(QStringLiteral("remindTime"), remindTime);
    coder.encodeInt(QStringLiteral("remindTypes"), remindTypes);
    coder.encodeInt(QStringLiteral("remindPeriod"), remindPeriod);
    coder.encodeInt64(QStringLiteral("createAt"), createAt);
}

void OLRemind::initWithCoder(const OLArchiveReader& coder)
{
    Id = coder.decodeString(QStringLiteral("Id"));
    userId = coder.decodeString(QStringLiteral("userId"));
    person = coder.decodeString(QStringLiteral("person"));
    title = coder.decodeString(QStringLiteral("title"));
    content = coder.decodeString(QStringLiteral("content"));
    remindTime = coder.decodeInt64(QStringLiteral("remindTime"), OLRemindTimeUnset);
    remindTypes = coder.decodeInt(QStringLiteral("remindTypes"));
    remindPeriod = coder.decodeInt(QStringLiteral("remindPeriod"), OLRemindOnce);
    createAt = coder.decodeInt64(QStringLiteral("createAt"));
}

bool OLRemind::sameAs(const OLRemind& o) const
{
    return createAt == o.createAt && remindTime == o.remindTime && remindTypes == o.remindTypes && Id == o.Id
        && remindPeriod == o.remindPeriod && person == o.person && title == o.title;
}

namespace OLRemindWalk {

qint64 aheadInterval(int bit)
{
    switch (bit) {
    case OLRemindHourEarly: return 3'600'000;
    case OLRemindHalfDayEarly: return 43'200'000;
    case OLRemindDayEarly: return 86'400'000;
    case OLRemindWeekEarly: return 604'800'000;
    default: return 0;
    }
}

QDateTime nextOccurrence(int period, const QDateTime& occurrence)
{
    if (!repeats(period))
        return QDateTime();
    // Leap days wait up to eight years (2096 to 2104); a missing 31st at most two months.
    for (qint64 step = 1; step <= 8; ++step) {
        const QDateTime next = occurrenceAt(period, occurrence, step);
        if (next.isValid())
            return next;
    }
    return QDateTime();
}

std::vector<OLRemindFire> fireDates(const OLRemindList& list, qint64 nowMs, const QTimeZone& zone)
{
    std::vector<OLRemindFire> out;
    const qint64 horizon = nowMs + HorizonMs;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, zone);
    for (const OLRemindPtr& r : list) {
        if (!r || r->remindTypes <= 0 || r->remindTime < kEarliestMs || r->remindTime > kLatestMs)
            continue;
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(r->remindTime, zone);
        // Begin a little before now: the earliest alert offset is a week, the longest gap between two
        // occurrences eight years; stepping over the few past ones is cheap.
        const qint64 first = std::max<qint64>(0, periodsUntil(r->remindPeriod, start, now) - 9);
        const unsigned types = unsigned(r->remindTypes);
        for (unsigned bit = 1; bit != 0 && bit <= types; bit <<= 1) {
            if (!(types & bit))
                continue;
            const qint64 ahead = aheadInterval(int(bit));
            int scheduled = 0;
            // Every occurrence is counted from the start, so a local time moved by a daylight-saving gap on
            // one day does not move the ones after it.
            int missing = 0;
            for (qint64 step = repeats(r->remindPeriod) ? first : 0; scheduled < MaxPerSeries && missing <= 8; ++step) {
                const QDateTime occurrence = occurrenceAt(r->remindPeriod, start, step);
                if (!occurrence.isValid()) {
                    ++missing;
                    continue;
                }
                missing = 0;
                const qint64 fire = occurrence.toMSecsSinceEpoch() - ahead;
                if (fire >= horizon)
                    break;
                if (fire > nowMs) {
                    out.push_back({r, QDateTime::fromMSecsSinceEpoch(fire, zone)});
                    ++scheduled;
                }
            }
        }
    }
    return out;
}

OLLocalNotification notificationFor(const OLRemind& remind, const QDateTime& fireDate)
{
    OLLocalNotification n;
    n.fireDate = fireDate;
    n.alertBody = QStringLiteral("%1 %2").arg(remind.person, remind.title);
    n.alertAction = QStringLiteral("定时提醒");
    n.soundName = QStringLiteral("default");
    n.badge = 1;
    n.userInfo = {{QStringLiteral("id"), remind.Id}};
    return n;
}

} // namespace OLRemindWalk
