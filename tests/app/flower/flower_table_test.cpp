// The flowers history's rules as tables: when a flower can go back (the friend's and the day's limits, signed
// comparisons, missing limits read as 0), how rows are ordered (time or count, larger first, ties by friend,
// any other sort keeps the service's order) and the row's time text (today's hours and minutes, else the date).
#include "BabyShow/Flower/FlowerViewController.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

OLFlowerPtr flower(const char* friendId, qint64 total, qint64 at, qint64 sentToday = 0)
{
    auto f = std::make_shared<OLFlower>();
    f->setFriendId(QString::fromLatin1(friendId));
    f->setTotalCount(total);
    f->setLastUpdateAt(at);
    f->setTodaySendToFriendCount(sentToday);
    return f;
}

QStringList friends(const QList<OLFlowerPtr>& list)
{
    QStringList ids;
    for (const OLFlowerPtr& f : list)
        ids.append(f->friendId());
    return ids;
}

TEST(FlowerRules, SendBackNeedsBothLimitsUnreached)
{
    const struct {
        qint64 sentToFriend, dayTotal, oneUser, perDay;
        bool enabled;
    } cases[] = {
        {0, 0, 1, 10, true},
        {1, 1, 1, 10, false},  // this friend got today's flower
        {0, 9, 1, 10, true},
        {0, 10, 3, 10, false}, // the day's total reached
        {2, 5, 3, 10, true},
        {0, 0, 0, 10, false},  // a missing limit reads 0
        {0, 0, 3, 0, false},
        {-1, -1, 0, 0, true},  // signed: a negative counter is under a zero limit
        {0, 11, 3, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sentToFriend << "/" << c.oneUser << " " << c.dayTotal << "/" << c.perDay);
        const OLFlowerPtr f = flower("1", 1, 0, c.sentToFriend);
        EXPECT_EQ(FlowerViewController::canSendBack(*f, c.dayTotal, c.oneUser, c.perDay), c.enabled);
    }
}

TEST(FlowerRules, RowsOrderByTimeOrCountLargerFirstTiesByFriend)
{
    const QList<OLFlowerPtr> served = {flower("30", 2, 1000), flower("10", 5, 3000), flower("20", 5, 2000),
                                       flower("40", 1, 3000)};
    const struct {
        int sort;
        QStringList order;
    } cases[] = {
        {FlowerViewController::kByTime, {"10", "40", "20", "30"}},
        {FlowerViewController::kByCount, {"10", "20", "30", "40"}},
        {7, {"30", "10", "20", "40"}}, // the service's order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sort);
        EXPECT_EQ(friends(FlowerViewController::sortFlowerList(served, c.sort)), c.order);
    }
    EXPECT_TRUE(FlowerViewController::sortFlowerList({}, FlowerViewController::kByCount).isEmpty());
}

TEST(FlowerRules, TodayShowsHoursAndMinutesOtherDaysTheDate)
{
    const QDateTime now(QDate(2026, 12, 20), QTime(18, 30));
    const auto ms = [](QDate d, QTime t) { return QDateTime(d, t).toMSecsSinceEpoch(); };
    EXPECT_EQ(FlowerViewController::timeText(ms(QDate(2026, 12, 20), QTime(0, 5, 9)), now), QStringLiteral("00:05"));
    EXPECT_EQ(FlowerViewController::timeText(ms(QDate(2026, 12, 19), QTime(23, 59)), now), QStringLiteral("26-12-19"));
    EXPECT_EQ(FlowerViewController::timeText(ms(QDate(2025, 12, 20), QTime(18, 30)), now), QStringLiteral("25-12-20"));
}

} // namespace
