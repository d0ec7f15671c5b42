// The table cases of the member points screens: an entry's age as the ladder and the calendar give it, in an
// explicit time zone whose day and month differ from UTC's near midnight; the code fields' filtering.
#include "BabyShow/MemberPoints/MemberPointsInputInviteCodeViewController.h"
#include "BabyShow/MemberPoints/MemberPointsViewCell.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

QDateTime at(const char* iso, const QTimeZone& zone)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return QDateTime(t.date(), t.time(), zone);
}

TEST(MemberPointsTime, AgesFollowTheLadderAndTheCalendarOfNowsTimeZone)
{
    const QTimeZone shanghai("Asia/Shanghai");
    ASSERT_TRUE(shanghai.isValid());
    const QDateTime now = at("2026-05-15T12:00:00", shanghai);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    constexpr qint64 s = 1000;
    const struct {
        qint64 ageMs;
        const char* text;
    } ladder[] = {
        {-3600 * s, "刚刚"},          {0, "刚刚"},
        {59 * s, "刚刚"},             {60 * s, "1分钟前"},
        {90 * s, "1分钟前"},          {3599 * s, "59分钟前"},
        {3600 * s, "1小时前"},        {86399 * s, "23小时前"},
        {86400 * s, "昨天"},          {30 * 3600 * s, "昨天"},
        {172799 * s, "昨天"},         {172800 * s, "2天前"},
        {604799 * s, "6天前"},        {604800 * s, "1周前"},
        {10 * 86400 * s, "1周前"},    {2419199 * s, "3周前"},
        {2419200 * s, "一个月前"},
    };
    for (const auto& c : ladder) {
        SCOPED_TRACE(c.ageMs);
        EXPECT_EQ(FormatTime(nowMs - c.ageMs, now), QString::fromUtf8(c.text));
    }
    // The entry's part of a second is dropped before the age is taken: 59.999 seconds read as a whole minute.
    EXPECT_EQ(FormatTime(nowMs - 60 * s + 1, now), QStringLiteral("1分钟前"));

    // Four weeks and more: by calendar months and years as Shanghai reads them.
    const struct {
        const char* now;
        const char* entry;
        const char* text;
    } calendar[] = {
        {"2026-05-15T12:00:00", "2026-04-01T12:00:00", "一个月前"},  // one month back
        {"2026-05-15T12:00:00", "2026-03-31T23:30:00", "2个月前"},   // two months back, same year
        {"2026-12-31T23:00:00", "2026-01-01T00:30:00", "11个月前"},
        {"2026-01-20T12:00:00", "2025-12-10T12:00:00", "一个月前"},  // across the new year, under two months
        {"2026-02-15T12:00:00", "2025-12-10T12:00:00", "1年前"},     // two months, another year
        {"2026-05-15T12:00:00", "2024-05-20T12:00:00", "2年前"},
        // 00:30 in Shanghai is the evening before in UTC: the months are Shanghai's.
        {"2026-03-01T00:30:00", "2026-01-01T00:30:00", "2个月前"},
        {"2026-01-01T00:30:00", "2025-11-01T00:30:00", "1年前"},
    };
    for (const auto& c : calendar) {
        SCOPED_TRACE(std::string(c.now) + " " + c.entry);
        EXPECT_EQ(FormatTime(at(c.entry, shanghai).toMSecsSinceEpoch(), at(c.now, shanghai)), QString::fromUtf8(c.text));
    }
}

TEST(InviteCodeFields, TakeOneLetterOrDigitAndAlwaysADeletion)
{
    const struct {
        const char* current;
        NSRange range;
        const char* replacement;
        bool accepted;
    } cases[] = {
        {"", {0, 0}, "a", true},      {"", {0, 0}, "Z", true},      {"", {0, 0}, "7", true},
        {"", {0, 0}, "-", false},     {"", {0, 0}, "汉", false},    {"", {0, 0}, " ", false},
        {"", {0, 0}, "é", false},     {"", {0, 0}, "ab", false},    {"a", {1, 0}, "b", false},
        {"a", {0, 1}, "", true},      {"a", {0, 1}, "b", true},     {"", {0, 0}, "", true},
        {"a", {0, 1}, "-", false},    {"a", {0, 5}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + "|" + c.replacement);
        EXPECT_EQ(MemberPointsInputInviteCodeViewController::acceptsCodeChange(QString::fromUtf8(c.current), c.range,
                                                                              QString::fromUtf8(c.replacement)),
                  c.accepted);
    }
}

} // namespace
