// The quiz result's rules: its two lines and picture for each outcome and kind of question, the share link (an
// encoded query; no link without the service's page) and description, and how long the next question waits.
#include "Group/GroupShareListViewController.h"
#include "Group/QuesionResultViewController.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLShare.h"
#include "Group/QuesionTableViewController.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Builds a question whose items are lettered by position. The answer is a letter for the choice
// questions (type 2) and the phrase itself for type 3; the id and time are fixed so that the link
// test can look for them.
OLQuestionPtr question(int type, const QString& answer, const QStringList& items)
{
    auto q = std::make_shared<OLQuestion>();
    q->setType(type);
    q->setAnswer(answer);
    q->setId(QStringLiteral("9001"));
    // Too large for 32 bits and with odd milliseconds, so a narrowed or rounded time would show in
    // the link's qTime.
    q->setThisTime(1'700'000'000'123);
    QList<OLQuestionItemPtr> list;
    for (int i = 0; i < items.size(); ++i) {
        auto item = std::make_shared<OLQuestionItem>();
        // Index 0 gives "A" and 1 gives "B", so an answer of "B" means the second item.
        item->setOption(QString(QChar(u'A' + i)));
        item->setContent(items[i]);
        list << item;
    }
    q->setItems(list);
    return q;
}

// Outcome 0 is right and 1 is wrong; 2 and the unknown 7 both read as late. Only the right answer
// shows scores, so the other rows may pass no answer record at all.
TEST(QuizResult, LinesByOutcome)
{
    auto scored = std::make_shared<OLQesAnswer>();
    scored->setUserScore(10);
    scored->setGroupScore(12);
    const OLQuestionPtr choice = question(2, QStringLiteral("B"), {"月饼", "粽子", "汤圆"});
    const OLQuestionPtr phrase = question(3, QStringLiteral("家和万事兴"), {"家", "和"});
    // The options here are only A and B, so the label stands with nothing after it.
    const OLQuestionPtr noMatch = question(2, QStringLiteral("Z"), {"月饼", "粽子"});
    // "B" does match an item here, so the empty answer in its row comes from the unknown type and
    // not from a failed search.
    const OLQuestionPtr other = question(-1, QStringLiteral("B"), {"月饼", "粽子"});
    const struct {
        const char* name;
        // Plain pointers into the shared objects declared above, which must outlive the table.
        const OLQuestion* q;
        int result;
        const OLQesAnswer* info;
        const char* line1;
        const char* line2;
        const char* image;
    } cases[] = {
        {"right", choice.get(), 0, scored.get(), "恭喜你答对了，获得10积分", "你帮助本群获得12积分", "quesiton_right"},
        {"wrong choice", choice.get(), 1, scored.get(), "你答错了，没有获得积分", "正确答案:粽子", "quesiton_errro"},
        {"late phrase", phrase.get(), 2, nullptr, "你回答慢了，没有获得积分", "正确答案:家和万事兴", "quesiton_errro"},
        {"no item matches", noMatch.get(), 1, nullptr, "你答错了，没有获得积分", "正确答案:", "quesiton_errro"},
        {"unknown type", other.get(), 2, nullptr, "你回答慢了，没有获得积分", "正确答案:", "quesiton_errro"},
        {"unknown outcome", choice.get(), 7, nullptr, "你回答慢了，没有获得积分", "正确答案:粽子", "quesiton_errro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = QuesionResultViewController::resultLines(c.q, c.result, c.info);
        EXPECT_EQ(lines.result, QString::fromUtf8(c.line1));
        EXPECT_EQ(lines.info, QString::fromUtf8(c.line2));
        EXPECT_EQ(lines.image, QString::fromUtf8(c.image));
    }
}

TEST(QuizResult, ShareLinkIsAnEncodedQuery)
{
    const OLQuestionPtr q = question(2, QStringLiteral("B"), {"甲", "乙", "丙"});
    // Pasted in without encoding, this id would end at the & and add a parameter x of its own,
    // which is what the hasQueryItem check looks for.
    q->setId(QStringLiteral("90 01&x=1"));
    // The page's address already carries a query, so the new parameters must join it and leave
    // "from" readable.
    const QString link = QuesionResultViewController::shareLink(QStringLiteral("https://h5.example/qa?from=app"),
                                                                QStringLiteral("u+1"), QStringLiteral("g#2"), *q);
    const QUrl url(link);
    ASSERT_TRUE(url.isValid()) << link.toStdString();
    EXPECT_EQ(url.host(), QStringLiteral("h5.example"));
    EXPECT_TRUE(url.fragment().isEmpty()) << "a # in a value must not cut the link";
    const QUrlQuery query(url);
    // Full decoding is asked for because QUrlQuery by default may leave some characters
    // percent-encoded, and the comparison needs the original value.
    EXPECT_EQ(query.queryItemValue("from", QUrl::FullyDecoded), QStringLiteral("app"));
    EXPECT_EQ(query.queryItemValue("userId", QUrl::FullyDecoded), QStringLiteral("u+1"));
    EXPECT_EQ(query.queryItemValue("groupId", QUrl::FullyDecoded), QStringLiteral("g#2"));
    EXPECT_EQ(query.queryItemValue("qId", QUrl::FullyDecoded), QStringLiteral("90 01&x=1"));
    EXPECT_FALSE(query.hasQueryItem("x"));
    EXPECT_EQ(query.queryItemValue("qTime"), QStringLiteral("1700000000123"));
    // A missing value must not be printed into the link as text.
    EXPECT_FALSE(link.contains("(null)"));
    // Without the service's page there is nothing to share.
    EXPECT_TRUE(QuesionResultViewController::shareLink(QString(), QStringLiteral("u"), QStringLiteral("g"), *q).isNull());
    // The items' contents are joined in order with commas between them and none at the end, unlike
    // the names in a record row.
    EXPECT_EQ(QuesionResultViewController::shareDescription(*q), QStringLiteral("甲,乙,丙"));
}

// The length of the wait comes from the question's own two times, 5,010,000 - 5,000,000 = 10,000
// ms, and the elapsed part from the local clock, 104,000 - 100,000 = 4,000 ms, which leaves 6,000.
// The two clocks are never subtracted from each other, so they need not agree.
TEST(QuizResult, RemainingWait)
{
    OLQuestion q;
    q.setLocalCreateTime(100'000);
    q.setCurrent(5'000'000);
    q.setNext(5'010'000); // a wait of 10 s
    EXPECT_EQ(QuesionResultViewController::remainingWaitMs(q, 104'000), 6'000);
    EXPECT_EQ(QuesionResultViewController::remainingWaitMs(q, 110'000), 0);
    // 100 s have passed of a 10 s wait; the result stops at 0 instead of going down to -90,000.
    EXPECT_EQ(QuesionResultViewController::remainingWaitMs(q, 200'000), 0);
}

TEST(QuizQuestion, RowsAndHeights)
{
    const OLQuestionPtr choice = question(2, QStringLiteral("B"), {"月饼", "粽子", "汤圆", "饺子"});
    const OLQuestionPtr phrase = question(3, QStringLiteral("家和"), {"家", "和"});
    const OLQuestionPtr other = question(5, QStringLiteral("B"), {"月饼"});
    using Q = QuesionTableViewController;
    // A title row, a picture row and the four items make six.
    EXPECT_EQ(Q::rowCount(choice.get()), 6);
    EXPECT_EQ(Q::rowCount(phrase.get()), 3);
    EXPECT_EQ(Q::rowCount(other.get()), 1);
    EXPECT_EQ(Q::rowCount(nullptr), 0);
    // Without a picture the title takes the picture's room.
    EXPECT_EQ(Q::rowHeight(choice.get(), 0, false), 220);
    // The picture row still exists without a picture but has no height. The title's 220 equals the
    // 70 + 150 used with a picture, so the rows below start at the same place either way.
    EXPECT_EQ(Q::rowHeight(choice.get(), 1, false), 0);
    EXPECT_EQ(Q::rowHeight(choice.get(), 5, false), 60);
    // Changes the shared question in place, so the heights without a picture must be read before
    // this line.
    choice->setPic(QStringLiteral("http://127.0.0.1/q.png"));
    EXPECT_EQ(Q::rowHeight(choice.get(), 0, false), 70);
    EXPECT_EQ(Q::rowHeight(choice.get(), 1, false), 150);
    EXPECT_EQ(Q::rowHeight(phrase.get(), 2, false), 284);
    // The last argument shrinks the phrase's third row from 284 to 54.
    EXPECT_EQ(Q::rowHeight(phrase.get(), 2, true), 54);
    // This question has no picture either, yet its single row is 100 high and not 220, so the
    // picture rule does not reach unknown types.
    EXPECT_EQ(Q::rowHeight(other.get(), 0, false), 100);
}

// A group is listed only when myState is 1 and state is 1 or 8. The rows vary one value at a time
// from the usable pair (1, 1).
TEST(GroupShareList, UsableGroupsAndTheWayBack)
{
    const struct {
        int myState;
        int state;
        bool listed;
    } cases[] = {{1, 1, true}, {1, 8, true}, {1, 0, false}, {1, 2, false}, {1, 5, false}, {0, 1, false}, {2, 1, false}, {3, 1, false}};
    QList<OLGroupPtr> groups;
    QList<OLGroupPtr> expected;
    for (const auto& c : cases) {
        auto g = std::make_shared<OLGroup>();
        g->setMyState(qint8(c.myState));
        g->setState(c.state);
        groups << g;
        // Holds the same pointers in input order. Shared pointers compare by address, so the
        // filter must return the very same objects and keep their order.
        if (c.listed)
            expected << g;
    }
    // A null entry must be dropped, not dereferenced or passed on.
    groups << nullptr;
    EXPECT_EQ(GroupShareListViewController::filterMyGroup(groups), expected);

    auto share = std::make_shared<OLShare>();
    // The title depends first on the type held in the variant, then on the share's role. A new
    // share with no role set gets the plain title.
    EXPECT_EQ(GroupShareListViewController::backTitle(QVariant::fromValue(share)), QStringLiteral("返回"));
    share->setRole(4);
    EXPECT_EQ(GroupShareListViewController::backTitle(QVariant::fromValue(share)), QStringLiteral("返回宝宝秀"));
    share->setRole(7);
    EXPECT_EQ(GroupShareListViewController::backTitle(QVariant::fromValue(share)), QStringLiteral("返回匿名圈"));
    EXPECT_EQ(GroupShareListViewController::backTitle(QVariant::fromValue(std::make_shared<OLQuestion>())), QStringLiteral("继续抢答"));
    // A variant holding neither a share nor a question falls back to the plain title.
    EXPECT_EQ(GroupShareListViewController::backTitle(QVariant(3)), QStringLiteral("返回"));
}

} // namespace
