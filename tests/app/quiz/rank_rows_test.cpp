// The quiz's rows: names text of a record (cut by characters as shown, emoji whole), ranks with their fallback,
// an answer's time and result, the gender icon, a reused row left as it was by an absent record; and the detail
// page's rows when the service sends fewer answers than players.
#include "Group/QuesionDetailVController.h"
#include "Group/ui/QesRankPersonCell.h"
#include "Manager/Model/OLBuddy.h"
#include "ui_driving.h"

#include <QDateTime>
#include <QPointer>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The first part calls the static getThreeperson on its own; the second part reads the same text
// through a cell, where setRecordData adds the count of players after it.
TEST(QuizRows, NamesOfARecord)
{
    // Three emoji tied together by two zero-width joiners. Cutting by code point or by UTF-16 unit
    // would split this character into its parts.
    const QString family = QStringLiteral("👨‍👩‍👧");     // one character of five code points
    // One unit for the first character and two for each emoji, 1 + 3 * 2 = 7. The cut must count
    // the four characters and keep three of them, not three units.
    const QString flagged = QStringLiteral("阿😀😀😀");  // four characters, seven UTF-16 units
    // Names are shortened only when there are three or more users; then a name of four or more
    // characters keeps three and gains "...". A comma follows each name shown, the last one too.
    const struct {
        const char* name;
        QStringList users;
        QString names;
    } cases[] = {
        {"nobody", {}, QString()},
        {"two never cut", {"欧阳娜娜娜", "乙"}, QStringLiteral("欧阳娜娜娜,乙,")},
        {"three cut at three", {"甲", "欧阳娜娜", "丙"}, QStringLiteral("甲,欧阳娜...,丙,")},
        {"only the first three", {"甲", "乙", "丙", "丁", "戊"}, QStringLiteral("甲,乙,丙,")},
        {"emoji count as one", {flagged, family + family + family + family, "丙"},
         QStringLiteral("阿😀😀...,") + family + family + family + QStringLiteral("...,丙,")},
        {"three characters are not cut", {family + family + family, "乙", "丙"}, family + family + family + QStringLiteral(",乙,丙,")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QesRankPersonCell::getThreeperson(c.users), c.names);
    }
    QesRankPersonCell cell(QStringLiteral("CellRecord"));
    // The count covers the whole list: five users give three names but "等5人". The names' trailing
    // comma is what separates them from the count.
    cell.setRecordData(QStringLiteral("端午节通常吃什么？"), {"甲", "乙", "丙", "丁", "戊"});
    EXPECT_EQ(cell.lbName()->text(), QStringLiteral("问题:端午节通常吃什么？"));
    EXPECT_EQ(cell.lbScore()->attributedText().string(), QStringLiteral("甲,乙,丙,等5人,参加了本题"));
    cell.setRecordData(QStringLiteral("x"), {});
    EXPECT_EQ(cell.lbScore()->attributedText().string(), QStringLiteral("等0人,参加了本题"));
}

// One cell is reused for the rankings and the group, so each step starts from what the last call
// left. Reordering the calls changes what the later checks prove.
TEST(QuizRows, PlayersGroupsAndAnswers)
{
    QesRankPersonCell cell(QStringLiteral("Cell"));
    const QesRankPersonCell::Entry dad{QStringLiteral("爸爸"), QString(), 1};
    const QesRankPersonCell::Entry mum{QStringLiteral("妈妈"), QString(), 2};
    const qint32 absent = QesRankPersonCell::kAbsentRank;
    cell.setPersonData(dad, 30, 2, 0);
    EXPECT_EQ(cell.lbIndex()->text(), QStringLiteral("2"));
    EXPECT_FALSE(cell.imgMedal()->isHidden()) << "the first three places wear a medal";
    EXPECT_EQ(cell.lbScore()->attributedText().string(), QStringLiteral("30分"));
    EXPECT_FALSE(cell.imgGender()->isHidden());
    // With kAbsentRank the fourth argument becomes the index as it stands, 0 here and 7 below.
    // With a real rank, as for dad above, it plays no part.
    cell.setPersonData(mum, 5, absent, 0);
    EXPECT_EQ(cell.lbIndex()->text(), QStringLiteral("0")) << "the personal ranking's fallback";
    cell.setPersonData(mum, 5, absent, 7);
    EXPECT_EQ(cell.lbIndex()->text(), QStringLiteral("7")) << "the contribution ranking's row number";
    EXPECT_TRUE(cell.imgMedal()->isHidden());
    // An absent record or score leaves the row as it was.
    cell.setPersonData(std::nullopt, 99, 1, 0);
    // Had either absent call written any part of the row, the name or the index 1 would show here
    // instead of mum and 7.
    cell.setPersonData(dad, std::nullopt, 1, 0);
    EXPECT_EQ(cell.lbName()->text(), QStringLiteral("妈妈"));
    EXPECT_EQ(cell.lbIndex()->text(), QStringLiteral("7"));

    // This entry ends in the same value as dad's, whose icon is shown, so the hiding must come
    // from setGroupData and not from the entry.
    cell.setGroupData(QesRankPersonCell::Entry{QStringLiteral("张家亲友群"), QString(), 1}, 120, 4);
    EXPECT_EQ(cell.lbName()->text(), QStringLiteral("张家亲友群"));
    EXPECT_TRUE(cell.imgGender()->isHidden()) << "a group has no gender";
    EXPECT_EQ(cell.lbIndex()->text(), QStringLiteral("4"));

    // Built in local time, as the row is expected to show it. The extra 999 ms must be dropped:
    // rounding would give 09:05:08.
    const qint64 at = QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)).toMSecsSinceEpoch() + 999;
    QesRankPersonCell answer(QStringLiteral("CellDetail"));
    // The last argument is a row counted from 0 and shown plus one, so 0 reads "1" and 4 reads
    // "5". setPersonData shows its fallback without adding one.
    answer.setQuestionData(dad, at, true, 0);
    EXPECT_EQ(answer.lbContent()->text(), QStringLiteral("09:05:07 提交答案"));
    EXPECT_EQ(answer.lbScore()->text(), QStringLiteral("回答正确"));
    EXPECT_TRUE(answer.lbScore()->isHighlighted());
    EXPECT_EQ(answer.lbIndex()->text(), QStringLiteral("1"));
    answer.setQuestionData(mum, at, false, 4);
    EXPECT_EQ(answer.lbScore()->text(), QStringLiteral("回答错误"));
    EXPECT_FALSE(answer.lbScore()->isHighlighted());
    EXPECT_EQ(answer.lbIndex()->text(), QStringLiteral("5"));
}

TEST(QuizRows, DetailRowsBeyondTheAnswersShowEmpty)
{
    auto q = std::make_shared<OLQuestion>();
    QList<OLBuddyPtr> users;
    for (const char* name : {"爸爸", "妈妈", "妹妹"}) {
        auto b = std::make_shared<OLBuddy>();
        b->setName(QString::fromUtf8(name));
        users << b;
    }
    auto a = std::make_shared<OLQesAnswer>();
    a->setIsRight(true);
    a->setCreateAt(QDateTime(QDate(2026, 5, 1), QTime(20, 0, 1)).toMSecsSinceEpoch());
    q->setUsers(users);
    // Both rows with an answer share one object, since only the length of the list matters here:
    // two answers for three users.
    q->setUserAnswers({a, a}); // one answer short
    QPointer<QuesionDetailVController> page = new QuesionDetailVController;
    page->setQuestion(q);
    auto window = std::make_unique<UIWindow>();
    window->setFrame(CGRect(0, 0, 375, 667));
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    // Forces the layout now, so that the cells can be looked up below without waiting for the
    // event loop.
    window->layoutTreeIfNeeded();
    // The number of rows follows the users, not the shorter list of answers.
    ASSERT_EQ(page->tableView()->numberOfRowsInSection(0), 3);
    auto* second = qobject_cast<QesRankPersonCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    auto* third = qobject_cast<QesRankPersonCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
    // Stops the test before a missing cell, or one of another class, is dereferenced.
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->lbName()->text(), QStringLiteral("妈妈"));
    EXPECT_EQ(second->lbIndex()->text(), QStringLiteral("2"));
    EXPECT_TRUE(third->lbName()->text().isEmpty());
    EXPECT_TRUE(third->lbScore()->text().isEmpty());
    // The page leaves the window before either is destroyed, so the window does not keep a pointer
    // to a deleted page. The QPointer turns null if something else deletes the page first, and
    // deleting null does nothing.
    window->setRootViewController(nullptr);
    window.reset();
    delete page.data();
}

} // namespace
