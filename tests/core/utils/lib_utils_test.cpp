/*
 * Tests the stateless converters and text helpers of OLLibUtils, along with the few that depend on
 * OLPersistentHelper. Most checks are tables of inputs and results chosen at the edges of the
 * accepted ranges. The data root and the current user id are process-wide, so the tests that set
 * them clear them again at the end. Functions that depend on the clock are given a fixed "now" or
 * "today" where the result would otherwise change from day to day.
 */
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLLibUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LibUtils, Converters)
{
    // One converter with its pairs of input and expected output; the shared int(int) signature
    // lets a single loop run them all.
    struct Case
    {
        const char* name;
        int (*convert)(int);
        std::vector<std::pair<int, int>> inOut;
    };
    // Most converters pass known values through and give -1 for the rest. GiftStatus falls back to
    // -10, as its known values include negatives such as -3. GreetingType has no error value: 0
    // and 2 both become 1. MemberPointType rounds some values down to a lower level, 6 to 4 and 8
    // to 7. Constellation and MaritalStatus turn a count from 1 into an index from 0, so 12
    // becomes 11.
    const Case cases[] = {
        {"MessageInfoType", &OLLibUtils::convertMessageInfoType, {{600, 600}, {655, 655}, {602, -1}, {0, -1}}},
        {"RelationType", &OLLibUtils::convertRelationType, {{0, 0}, {4, 4}, {5, -1}, {-1, -1}}},
        {"Gender", &OLLibUtils::convertGender, {{1, 1}, {0, 0}, {2, -1}, {-1, -1}}},
        {"GreetingType", &OLLibUtils::convertGreetingType, {{1, 2}, {3, 3}, {2, 1}, {0, 1}}},
        {"MemberPointType", &OLLibUtils::converMemberPointType, {{1, 1}, {3, 3}, {4, 4}, {6, 4}, {7, 7}, {8, 7}, {9, 9}, {10, -1}, {0, -1}}},
        {"QuestionType", &OLLibUtils::convertQuestionType, {{2, 2}, {3, 3}, {1, -1}}},
        {"GiftType", &OLLibUtils::convertGiftType, {{1, 1}, {3, 3}, {4, -1}}},
        {"GiftStatus", &OLLibUtils::convertGiftStatus, {{-3, -3}, {1, 1}, {-4, -10}, {2, -10}}},
        {"UserGiftCategory", &OLLibUtils::convertUserGiftCategory, {{1, 1}, {2, 2}, {3, -1}}},
        {"UserGiftStatus", &OLLibUtils::convertUserGiftStatus, {{0, 0}, {1, 1}, {2, -1}}},
        {"FlowerType", &OLLibUtils::convertFlowerType, {{1, 1}, {2, 2}, {0, -1}}},
        {"ShareCategory", &OLLibUtils::convertShareCategory, {{2, 2}, {20, 20}, {5, -1}}},
        {"ShareType", &OLLibUtils::convertShareType, {{1, 1}, {19, 19}, {41, 41}, {5, -1}}},
        {"CommentType", &OLLibUtils::convertCommentType, {{6, 6}, {9, 9}, {8, -1}}},
        {"Constellation", &OLLibUtils::convertConstellation, {{1, 0}, {12, 11}, {0, -1}, {13, -1}}},
        {"MaritalStatus", &OLLibUtils::convertMaritalStatus, {{1, 0}, {3, 2}, {4, -1}}},
    };
    for (const Case& c : cases)
        for (auto [in, out] : c.inOut)
            EXPECT_EQ(c.convert(in), out) << c.name << " of " << in;
    // Accepted types come back unchanged. The two lists meet at the gaps between them: 18 passes
    // but 19 does not, 33 passes but 34 does not.
    for (int t : {0, 4, 8, 14, 16, 18, 30, 33, 50, 53})
        EXPECT_EQ(OLLibUtils::convertMessageType(1, t), t) << t;
    for (int t : {5, 7, 15, 19, 29, 34, 49, 54, -1})
        EXPECT_EQ(OLLibUtils::convertMessageType(2, t), -1) << t;
}

TEST(LibUtils, PassportsHashesAndIds)
{
    // Eleven digits give 2 and other numbers give 3, including one with a leading plus sign. An
    // address needs text on both sides of the @ to give 1. "1380013800a" has the right length, but
    // its letter makes it 0.
    const std::pair<const char*, int> passports[] = {
        {"13800138000", 2}, {"10086", 3}, {"123456789012345678901234", 3}, {"a@b", 1}, {"@ab", 0},
        {"ab@", 0}, {"1380013800a", 0}, {"", 0}, {"+1", 3},
    };
    for (auto [text, kind] : passports)
        EXPECT_EQ(OLLibUtils::validPassport(QString::fromLatin1(text)), kind) << text;

    // The digest of a string is in upper case and that of a file in lower case, so the two cannot
    // be compared directly even for the same bytes.
    EXPECT_EQ(OLLibUtils::md5OfString(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_TRUE(OLLibUtils::md5OfString(QString()).isNull());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(OLLibUtils::md5OfFile(file), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(OLLibUtils::md5OfFile(dir.filePath(QStringLiteral("missing"))).isNull());
    // A folder exists but has no content to hash, so it gives null just like a missing file.
    EXPECT_TRUE(OLLibUtils::md5OfFile(dir.path()).isNull());
    EXPECT_TRUE(OLLibUtils::isFileExist(file));
    EXPECT_FALSE(OLLibUtils::isFileExist(dir.path()));
    EXPECT_TRUE(OLLibUtils::isDirectoryExist(dir.path()));
    EXPECT_FALSE(OLLibUtils::isDirectoryExist(file));

    const QString cuid = OLLibUtils::createCUID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(cuid)
                    .hasMatch())
        << cuid.toStdString();
    EXPECT_NE(cuid, OLLibUtils::createCUID());
    EXPECT_TRUE(OLLibUtils::userAgent().endsWith(QStringLiteral(" PHONE-IOS")));
}

TEST(LibUtils, InstanceIdIsCreatedOnceAndKept)
{
    QTemporaryDir dir;
    // The id is kept under the data root, so the root must be moved to the temporary folder before
    // the first call; otherwise the test would use the real one.
    OLPersistentHelper::setDataRoot(dir.path());
    const QString first = OLLibUtils::instanceId();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(OLLibUtils::instanceId(), first);
    OLPersistentHelper::setDataRoot(QString());
}

TEST(LibUtils, MessageDestinationsAndServiceAccounts)
{
    OLPersistentHelper::setCurrentUserId(QStringLiteral("777"));
    // Only "gp_" followed by an id names a group: "gp_12" gives role 2 and uid "12". Everything
    // else, including a bare "gp_", gives role 1 and the current user's id, which is why 777 is
    // set first.
    const struct
    {
        const char* dest;
        int role;
        const char* uid;
    } cases[] = {{"gp_12", 2, "12"}, {"gp_", 1, "777"}, {"gp", 1, "777"}, {"123", 1, "777"}, {"", 1, "777"}};
    for (const auto& c : cases) {
        // Fresh outputs for each row, so that a value left from the row before cannot make a check
        // pass.
        int role = 0;
        QString uid;
        EXPECT_TRUE(OLLibUtils::tryParseMessage(QString::fromLatin1(c.dest), &role, &uid));
        EXPECT_EQ(role, c.role) << c.dest;
        EXPECT_EQ(uid, QString::fromLatin1(c.uid)) << c.dest;
    }
    OLPersistentHelper::setCurrentUserId(QString());
    EXPECT_EQ(OLLibUtils::ToGroupUrl(QStringLiteral("5")), QStringLiteral("gp_5"));

    EXPECT_TRUE(OLLibUtils::isService(QStringLiteral("10000"), QStringLiteral("10000,10001")));
    EXPECT_TRUE(OLLibUtils::isService(QStringLiteral("10001"), QStringLiteral("10000,10001")));
    // Entries are compared whole: "1000" is only a prefix of "10000" and does not match.
    EXPECT_FALSE(OLLibUtils::isService(QStringLiteral("1000"), QStringLiteral("10000,10001")));
    // The list "," splits into empty entries, and an empty account must not match one of them.
    EXPECT_FALSE(OLLibUtils::isService(QString(), QStringLiteral(",")));
    EXPECT_FALSE(OLLibUtils::isService(QStringLiteral("10000"))); // no configuration loaded: nobody is
}

TEST(LibUtils, ChatTimeTexts)
{
    // Wednesday 2026-03-11 15:00 local.
    const QDateTime now(QDate(2026, 3, 11), QTime(15, 0));
    // Calendar days count, not hours: 23:59 the day before is "yesterday" though only about 15
    // hours back. Weeks start on Monday, so Sunday the 8th belongs to last week, and Monday the
    // 2nd is its first day. The 1st lies before that and gets a plain date. The wording for two
    // days ago wins over the weekday, as Monday the 9th shows. The year appears only when it
    // differs.
    const struct
    {
        QDateTime when;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 11), QTime(0, 5)), "00:05"},
        {QDateTime(QDate(2026, 3, 10), QTime(23, 59)), "昨天 23:59"},
        {QDateTime(QDate(2026, 3, 9), QTime(8, 0)), "前天 08:00"}, // Monday of this week
        {QDateTime(QDate(2026, 3, 8), QTime(8, 0)), "上周日 08:00"},
        {QDateTime(QDate(2026, 3, 2), QTime(8, 0)), "上周一 08:00"},
        {QDateTime(QDate(2026, 3, 1), QTime(8, 0)), "03月01日 08:00"},
        {QDateTime(QDate(2025, 12, 31), QTime(8, 0)), "2025年12月31日 08:00"},
        {QDateTime(QDate(2026, 3, 12), QTime(8, 0)), "03月12日 08:00"}, // a future day
    };
    for (const auto& c : cases)
        EXPECT_EQ(OLLibUtils::time2StringDescr(c.when.toMSecsSinceEpoch(), now), QString::fromUtf8(c.text)) << c.text;
    // Saturday: Monday..Thursday of the week are "本".
    const QDateTime saturday(QDate(2026, 3, 14), QTime(12, 0));
    // Tuesday is four days before this Saturday, too far for the "yesterday" wordings but within
    // the same week, so the weekday is named.
    EXPECT_EQ(OLLibUtils::time2StringDescr(QDateTime(QDate(2026, 3, 10), QTime(9, 30)).toMSecsSinceEpoch(), saturday),
              QStringLiteral("本周二 09:30"));
}

TEST(LibUtils, DatesAgesAndStarSigns)
{
    const QDateTime now(QDate(2026, 3, 11), QTime(15, 42, 7));
    EXPECT_EQ(OLLibUtils::getTodayDate(now), QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    EXPECT_EQ(OLLibUtils::dateFromServer(OLLibUtils::dateToInt64(now)), now);
    EXPECT_EQ(OLLibUtils::timeIntervalSince1970ToNow() % 1000, 0);

    const QDate today(2026, 3, 11);
    // The birthday itself already counts: 26 on 11 March, but still 25 when the birthday is the
    // next day.
    EXPECT_EQ(OLLibUtils::getAgeFromDate(2000, 3, 11, today), 26);
    EXPECT_EQ(OLLibUtils::getAgeFromDate(2000, 3, 12, today), 25);
    // A birth date in the future or an invalid one gives 0, not a negative age.
    EXPECT_EQ(OLLibUtils::getAgeFromDate(QDate(2027, 1, 1), today), 0);
    EXPECT_EQ(OLLibUtils::getAgeFromDate(QDate(), today), 0);

    // The dates sit on both sides of the sign changes. Index 0 begins on 20 January, and index 11
    // runs across the new year, from 22 December to 19 January.
    const struct
    {
        int month, day, sign;
    } signs[] = {{1, 19, 11}, {1, 20, 0}, {2, 18, 0}, {2, 19, 1}, {3, 21, 2}, {6, 22, 5}, {8, 23, 7},
                 {10, 24, 9}, {12, 21, 10}, {12, 22, 11}, {12, 31, 11}};
    for (const auto& s : signs)
        EXPECT_EQ(OLLibUtils::convertDateToConstel(QDate(2001, s.month, s.day)), s.sign) << s.month << "-" << s.day;
    EXPECT_EQ(OLLibUtils::getConstellationString(0), QStringLiteral("水瓶座"));
    EXPECT_EQ(OLLibUtils::getConstellationString(11), QStringLiteral("摩蝎座"));
    // Valid indexes are 0 to 11; one step outside at either end gives an empty text.
    EXPECT_EQ(OLLibUtils::getConstellationString(12), QStringLiteral(""));
    EXPECT_EQ(OLLibUtils::getConstellationString(-1), QStringLiteral(""));
}

} // namespace
