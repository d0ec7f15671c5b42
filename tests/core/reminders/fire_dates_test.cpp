// Fire dates of reminders on the local calendar of a time zone with daylight saving (Europe/Berlin: clocks go
// forward on 31 March 2024 and back on 27 October 2024), with an injected now.
#include "Manager/OLRemind.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const QTimeZone kZone("Europe/Berlin");

// Builds a wall-clock time in kZone. The hour defaults to 09:00, so the tables give only the date
// unless the time of day matters.
QDateTime local(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kZone);
}

// Converts to kZone before formatting, so equal instants give the same text whatever zone the date
// carries. An invalid date, the answer when there is no next occurrence, becomes "none".
QString text(const QDateTime& t)
{
    return t.isValid() ? t.toTimeZone(kZone).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("none");
}

TEST(ReminderFireDates, NextOccurrenceTable)
{
    // A month or year that lacks the day is skipped, not shortened to its last day: 31 January
    // 2024 goes to 31 March, and 29 February 2096 goes to 2104 because 2100 is not a leap year.
    // Daily and weekly steps keep 09:00 local time across a clock change, so the step from 30 to
    // 31 March 2024 lasts 23 hours.
    struct Case {
        const char* name;
        int period;
        QDateTime from;
        const char* next;
    } cases[] = {
        {"monthly in a leap February", OLRemindMonthly, local(2024, 2, 10), "2024-03-10 09:00"},
        {"yearly from a leap year's March", OLRemindYearly, local(2024, 3, 1), "2025-03-01 09:00"},
        {"yearly into a leap year", OLRemindYearly, local(2023, 3, 1), "2024-03-01 09:00"},
        {"monthly 31 January skips February", OLRemindMonthly, local(2024, 1, 31), "2024-03-31 09:00"},
        {"monthly 31 March skips April", OLRemindMonthly, local(2024, 3, 31), "2024-05-31 09:00"},
        {"monthly 29 January of a common year", OLRemindMonthly, local(2023, 1, 29), "2023-03-29 09:00"},
        {"monthly 29 January of a leap year", OLRemindMonthly, local(2024, 1, 29), "2024-02-29 09:00"},
        {"monthly across the year end", OLRemindMonthly, local(2024, 12, 31), "2025-01-31 09:00"},
        {"yearly 29 February", OLRemindYearly, local(2016, 2, 29), "2020-02-29 09:00"},
        {"yearly 29 February over a century", OLRemindYearly, local(2096, 2, 29), "2104-02-29 09:00"},
        {"daily into summer time", OLRemindDaily, local(2024, 3, 30), "2024-03-31 09:00"},
        {"weekly out of summer time", OLRemindWeekly, local(2024, 10, 26), "2024-11-02 09:00"},
        {"once", OLRemindOnce, local(2024, 3, 30), "none"},
        {"unknown period", 3, local(2024, 3, 30), "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(OLRemindWalk::nextOccurrence(c.period, c.from)), QString::fromLatin1(c.next)) << c.name;
}

// The start is in milliseconds since the epoch, and types is a set of alert bits that can be
// combined, as in 1 | 8. Each call returns a new object, so table rows share no state.
OLRemindPtr remind(qint64 start, int types, int period)
{
    auto r = std::make_shared<OLRemind>();
    r->Id = QStringLiteral("r1");
    r->person = QStringLiteral("妈妈");
    r->title = QStringLiteral("生日");
    r->remindTime = start;
    r->remindTypes = types;
    r->remindPeriod = period;
    return r;
}

TEST(ReminderFireDates, SeriesTable)
{
    // Noon on 28 March puts that day's 09:00 in the past, so the daily rows begin on 29 March.
    const QDateTime now = local(2024, 3, 28, 12, 0);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The recurring rows end after six fire times or at the 400 day horizon, whichever comes
    // first. The yearly row an hour early keeps 2 April 2025, 370 days ahead, and has no third
    // entry; 29 February 2016 next falls in 2028 after now and gives nothing.
    struct Case {
        const char* name;
        qint64 start;
        int types, period;
        // Order matters in the comparison. The row with bits 1 | 8 expects the alert at the time
        // itself before the one a day early, although the early one fires first: there the list
        // follows the bits, not the clock.
        std::vector<const char*> fires;
    } cases[] = {
        {"no alert bits", local(2024, 3, 30).toMSecsSinceEpoch(), 0, OLRemindOnce, {}},
        {"negative alert bits", local(2024, 3, 30).toMSecsSinceEpoch(), -1, OLRemindDaily, {}},
        {"unset start", OLRemindTimeUnset, 1, OLRemindDaily, {}},
        {"start outside the calendar", std::numeric_limits<qint64>::max(), 1, OLRemindDaily, {}},
        {"start past 400 days", now.addDays(401).toMSecsSinceEpoch(), 1, OLRemindDaily, {}},
        {"once at the time and a day early", local(2024, 3, 30).toMSecsSinceEpoch(), 1 | 8, OLRemindOnce,
         {"2024-03-30 09:00", "2024-03-29 09:00"}},
        {"daily from a year ago: six, same local time across the change", local(2023, 3, 28).toMSecsSinceEpoch(), 1,
         OLRemindDaily,
         {"2024-03-29 09:00", "2024-03-30 09:00", "2024-03-31 09:00", "2024-04-01 09:00", "2024-04-02 09:00",
          "2024-04-03 09:00"}},
        {"daily from 1900 starts near now", local(1900, 1, 1).toMSecsSinceEpoch(), 1, OLRemindDaily,
         {"2024-03-29 09:00", "2024-03-30 09:00", "2024-03-31 09:00", "2024-04-01 09:00", "2024-04-02 09:00",
          "2024-04-03 09:00"}},
        // Alert offsets are fixed spans: a week before 5 April 09:00 summer time is 29 March 08:00 winter time.
        {"weekly a week early skips passed fire times", local(2024, 3, 1).toMSecsSinceEpoch(), 16, OLRemindWeekly,
         {"2024-03-29 08:00", "2024-04-05 09:00", "2024-04-12 09:00", "2024-04-19 09:00", "2024-04-26 09:00",
          "2024-05-03 09:00"}},
        {"monthly on the 31st", local(2024, 1, 31).toMSecsSinceEpoch(), 1, OLRemindMonthly,
         {"2024-03-31 09:00", "2024-05-31 09:00", "2024-07-31 09:00", "2024-08-31 09:00", "2024-10-31 09:00",
          "2024-12-31 09:00"}},
        {"yearly on 29 February stops at the horizon", local(2016, 2, 29).toMSecsSinceEpoch(), 1, OLRemindYearly, {}},
        {"yearly an hour early", local(2023, 4, 2).toMSecsSinceEpoch(), 2, OLRemindYearly, {"2024-04-02 08:00", "2025-04-02 08:00"}},
    };
    for (const Case& c : cases) {
        // The list holds one reminder, so the fire times of one row cannot use up the places of
        // another.
        const auto fires = OLRemindWalk::fireDates({remind(c.start, c.types, c.period)}, nowMs, kZone);
        // Both sides are plain strings, so a failed comparison prints readable dates.
        std::vector<std::string> got, want(c.fires.begin(), c.fires.end());
        for (const auto& f : fires)
            got.push_back(text(f.fireDate).toStdString());
        EXPECT_EQ(got, want) << c.name;
    }
}

// The body is the person and the title joined by one space. The id in userInfo ties the
// notification to its reminder.
TEST(ReminderFireDates, NotificationCarriesPersonTitleAndId)
{
    const auto r = remind(local(2024, 3, 30).toMSecsSinceEpoch(), 1, OLRemindOnce);
    const auto n = OLRemindWalk::notificationFor(*r, local(2024, 3, 30));
    EXPECT_EQ(n.alertBody, QStringLiteral("妈妈 生日"));
    EXPECT_EQ(n.alertAction, QStringLiteral("定时提醒"));
    EXPECT_EQ(n.badge, 1);
    EXPECT_EQ(n.userInfo.value(QStringLiteral("id")).toString(), QStringLiteral("r1"));
}

// Each row changes at most one field of a fresh copy, so a failure points at that field. The
// remark in content does not count as a difference, while a start that moves from 5 to 6, a single
// millisecond, does.
TEST(ReminderFireDates, ListsDifferWhenWhatIsShownDiffers)
{
    OLRemind a;
    a.Id = QStringLiteral("1");
    a.title = QStringLiteral("t");
    a.remindTime = 5;
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to a plain function pointer.
        void (*change)(OLRemind&);
        bool same;
    } cases[] = {
        {"unchanged", [](OLRemind&) {}, true},
        {"remark only", [](OLRemind& r) { r.content = QStringLiteral("x"); }, true},
        {"title", [](OLRemind& r) { r.title = QStringLiteral("u"); }, false},
        {"person", [](OLRemind& r) { r.person = QStringLiteral("p"); }, false},
        {"period", [](OLRemind& r) { r.remindPeriod = OLRemindDaily; }, false},
        {"start", [](OLRemind& r) { r.remindTime = 6; }, false},
    };
    for (const Case& c : cases) {
        OLRemind b = a;
        c.change(b);
        EXPECT_EQ(a.sameAs(b), c.same) << c.name;
    }
}

} // namespace
