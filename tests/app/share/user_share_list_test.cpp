// One user's shares by day: the days the list groups its shares into (newest first, a new day whenever the day's
// label changes, across years too), and where a portrait text is shown from (a local file only for the own
// account and only inside the data root).
#include "Share/DayShareList.h"
#include "Share/NSString+OLShare.h"
#include "Share/UserShareListCell.h"
#include "Share/UserShareListViewController.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A share written at LOCAL time TEXT ("yyyy-MM-dd hh:mm").
OLSharePtr shareAt(const char* text)
{
    // The text serves as the share's content as well as its time, so a failed comparison prints
    // the written times directly.
    auto s = std::make_shared<OLShare>();
    s->setContent(QString::fromLatin1(text));
    s->setCreateAt(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm")).toMSecsSinceEpoch());
    return s;
}

// Turns each day into one list, its label first and then the contents of its shares in order. A
// single comparison thus covers the labels, which share falls in which day, and the order of both.
QList<QStringList> daysOf(const QList<DayShareList>& days)
{
    QList<QStringList> out;
    for (const DayShareList& d : days) {
        QStringList day{d.dayFormat};
        for (const OLSharePtr& s : d.shareList)
            day << s->content();
        out << day;
    }
    return out;
}

} // namespace

TEST(UserShareDays, SharesFallIntoDaysNewestFirstAcrossYears)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-06 10:00"), QStringLiteral("yyyy-MM-dd hh:mm"));
    // Gives the layout a fixed moment to count from. The labels 今天 and 昨天 in the table hold only
    // while 2026-03-06 10:00 is taken as now, whatever the real date is.
    const OLShareLayoutScope scope(nullptr, 320, now);
    // Shares are sorted newest first and a day begins when the label differs from the one just
    // before it. Labels such as 5三月 carry no year, so 2025-03-05 and 2024-03-05 merge when they
    // are neighbours. With 2024-12-24 between them the same label appears twice, as the first and
    // the third day.
    const struct {
        const char* name;
        QList<const char*> written; // in the order the channel holds them
        QList<QStringList> days;
    } cases[] = {
        {"three today and two yesterday, in any order",
         {"2026-03-05 08:00", "2026-03-06 09:00", "2026-03-06 07:00", "2026-03-05 21:00", "2026-03-06 08:00"},
         {{"今天", "2026-03-06 09:00", "2026-03-06 08:00", "2026-03-06 07:00"}, {"昨天", "2026-03-05 21:00", "2026-03-05 08:00"}}},
        {"just after midnight and a minute before it",
         {"2026-03-05 23:59", "2026-03-06 00:00"},
         {{"今天", "2026-03-06 00:00"}, {"昨天", "2026-03-05 23:59"}}},
        {"the same day and month of two years, one after the other",
         {"2025-03-05 10:00", "2024-03-05 18:00"},
         {{"5三月", "2025-03-05 10:00", "2024-03-05 18:00"}}},
        {"the same day and month of two years with another day between",
         {"2025-03-05 10:00", "2024-03-05 18:00", "2024-12-24 12:00"},
         {{"5三月", "2025-03-05 10:00"}, {"24十二月", "2024-12-24 12:00"}, {"5三月", "2024-03-05 18:00"}}},
        {"no share", {}, {}},
    };
    for (const auto& c : cases) {
        QList<OLSharePtr> shares;
        for (const char* w : c.written)
            shares << shareAt(w);
        EXPECT_EQ(daysOf(OLGroupSharesByDay(shares)), c.days) << c.name;
    }
    // A day's row is as high as its shares' rows together: 255 for three, 170 for two.
    EXPECT_EQ(UserShareListCell::heightOf(3), 255);
    // Both heights come to 85 for each share: 3 x 85 = 255 and 2 x 85 = 170.
    EXPECT_EQ(UserShareListCell::heightOf(2), 170);
}

TEST(UserSharePortrait, OnlyTheOwnPortraitMayBeAFileAndOnlyInsideTheDataRoot)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // The data root is a folder inside the temporary one, so a file can lie outside the root and
    // still be removed with the test.
    const QString root = top.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/user/portrait")));
    const QString inside = root + QStringLiteral("/user/portrait/me.png");
    const QString outside = top.filePath(QStringLiteral("secret.png"));
    // Both files really exist. A refusal of the outside one is therefore due to where it lies, not
    // to its absence.
    for (const QString& f : {inside, outside}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    // A link inside the root to a file outside it.
    const QString link = root + QStringLiteral("/user/portrait/link.png");
    // The link's own path lies under the root, so only following it to its target shows that it
    // leads outside.
    ASSERT_TRUE(QFile::link(outside, link));

    using Source = UserShareListViewController::PortraitSource;
    // A web address is accepted from other users too; a file needs the own account, an existing
    // file and a resolved place under the root. The climbing text begins with the root's path, yet
    // its two ".." steps lead from user to the root and on to the parent, where secret.png exists.
    // Comparing the unresolved text with the root would let it through. The last row exists and
    // belongs to the root, but is a folder.
    const struct {
        const char* name;
        QString text;
        bool own;
        Source::Kind kind;
    } cases[] = {
        {"no portrait", QString(), true, Source::Default},
        {"a web address of a relative", QStringLiteral("http://127.0.0.1/p/1.png"), false, Source::Web},
        {"a secure web address", QStringLiteral("https://127.0.0.1/p/1.png"), false, Source::Web},
        {"the own file under the root", inside, true, Source::File},
        {"another user's text naming a file under the root", inside, false, Source::Default},
        {"another user's text naming any file", outside, false, Source::Default},
        {"the own text naming a file outside the root", outside, true, Source::Default},
        {"the own text climbing out of the root", root + QStringLiteral("/user/../../secret.png"), true, Source::Default},
        {"the own text naming a link out of the root", link, true, Source::Default},
        {"the own text naming no file", root + QStringLiteral("/user/portrait/gone.png"), true, Source::Default},
        {"the root itself", root, true, Source::Default},
    };
    for (const auto& c : cases) {
        const Source s = UserShareListViewController::portraitSource(c.text, c.own, root);
        EXPECT_EQ(s.kind, c.kind) << c.name;
        // Only a web or file source has to say where to load from; the default one is checked by
        // its kind alone.
        if (c.kind != Source::Default) {
            EXPECT_FALSE(s.location.isEmpty()) << c.name;
        }
    }
}
