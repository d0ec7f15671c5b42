// The board cache: the paging anchor, refresh merges that keep the shown objects, searches over all boards,
// comment binding per owner, and the board's reading of a message object.
#include "Manager/Model/OLBoardMessageList.h"
#include "Manager/OLMessageBoardManager.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// The three ids differ by prefix: "1" gives share id "1", object id "o1" and tid "t1", so a lookup
// by the wrong kind of id finds nothing. Each call makes a new object, which lets the tests tell a
// kept message from an equal one by comparing pointers.
OLSharePtr message(const QString& id, qint64 createAt = 0)
{
    auto s = std::make_shared<OLShare>();
    s->setShareId(id);
    s->setObjectId(QStringLiteral("o") + id);
    s->setTid(QStringLiteral("t") + id);
    s->setCreateAt(createAt);
    return s;
}

// The cache is a singleton, so it is emptied before and after each test to keep boards from
// leaking into the next one.
struct BoardCache : ::testing::Test {
    OLBoardMessageList* cache = OLBoardMessageList::getInstance();
    void SetUp() override { cache->reset(); }
    void TearDown() override { cache->reset(); }
};

TEST_F(BoardCache, TheAnchorIsTheOldestMessageTheFirstAmongEqualTimes)
{
    struct Case {
        QList<qint64> times;
        int expected; // index of the anchor, -1 none
    };
    // In {300, 100, 100, 200} both 100s are the oldest and index 1 wins, so a later equal time
    // must not replace the one found. The smallest 64-bit value and negative times are compared
    // like any other number.
    const Case cases[] = {{{}, -1}, {{300, 100, 200}, 1}, {{300, 100, 100, 200}, 1}, {{5}, 0},
                          {{std::numeric_limits<qint64>::min(), 0}, 0}, {{7, -3, -3}, 1}};
    for (const Case& c : cases) {
        // Needed because the cases reuse the owner and the ids "0", "1" and so on: a refresh keeps
        // cached objects with known ids, so the pointer check below would meet a message of the
        // previous case.
        cache->reset();
        QList<OLSharePtr> page;
        for (int i = 0; i < c.times.size(); ++i)
            page << message(QString::number(i), c.times[i]);
        cache->addBoardMessageListUser(QStringLiteral("a"), page, true);
        const QList<OLSharePtr> anchor = cache->getLastCategoryBoardMessagesUser(QStringLiteral("a"));
        if (c.expected < 0) {
            EXPECT_TRUE(anchor.isEmpty());
        } else {
            ASSERT_EQ(anchor.size(), 1);
            EXPECT_EQ(anchor[0], page[c.expected]) << c.times.size();
        }
    }
    EXPECT_TRUE(cache->getLastCategoryBoardMessagesUser(QStringLiteral("nobody")).isEmpty());
}

TEST_F(BoardCache, RefreshKeepsCachedObjectsInThePageOrderAndMoreAppends)
{
    const QList<OLSharePtr> first = {message("1"), message("2"), message("3")};
    // The comment marks this very object, so its survival after the refresh can be seen.
    first[0]->commentList() << std::make_shared<OLComment>();
    cache->addBoardMessageListUser(QStringLiteral("a"), first, true);
    const QList<OLSharePtr> second = {message("3"), message("4"), message("1")};
    // The flag true means refresh. The page 3, 4, 1 sets the order: 3 and 1 are known and stay the
    // first page's objects, 4 is taken from the new page, and 2 is dropped because the page lacks
    // it.
    cache->addBoardMessageListUser(QStringLiteral("a"), second, true);
    const QList<OLSharePtr> now = *cache->getBoardMessageListUser(QStringLiteral("a"));
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[0], first[2]);
    EXPECT_EQ(now[1], second[1]);
    EXPECT_EQ(now[2], first[0]);
    EXPECT_EQ(now[2]->commentList().size(), 1) << "the kept object keeps its comments";
    // An empty refresh leaves an empty list; "more" on an owner without a list creates one.
    cache->addBoardMessageListUser(QStringLiteral("a"), {}, true);
    ASSERT_TRUE(cache->getBoardMessageListUser(QStringLiteral("a")));
    EXPECT_TRUE(cache->getBoardMessageListUser(QStringLiteral("a"))->isEmpty());
    cache->addBoardMessageListUser(QStringLiteral("b"), {message("9")}, false);
    EXPECT_EQ(cache->getBoardMessageListUser(QStringLiteral("b"))->size(), 1);
}

TEST_F(BoardCache, SearchesDeletionsAndCommentsStayWithTheirBoard)
{
    // Two boards hold messages with the same ids but different objects, so each result shows which
    // board it came from.
    const OLSharePtr a1 = message("1"), b1 = message("1");
    cache->addBoardMessageUser(QStringLiteral("a"), a1);
    cache->addBoardMessageUser(QStringLiteral("b"), b1);
    // A null message is ignored, so the board still holds one.
    cache->addBoardMessageUser(QStringLiteral("b"), nullptr);
    EXPECT_EQ(cache->getBoardMessageListUser(QStringLiteral("b"))->size(), 1);

    QString owner = QStringLiteral("untouched");
    // The owner is written only on a hit; a failed search leaves the caller's text as it was.
    EXPECT_FALSE(cache->getBoardMessageUserByBoardMessageTid(QStringLiteral("none"), &owner));
    EXPECT_EQ(owner, QStringLiteral("untouched"));
    // Both boards have "t1"; the search stops at the first match, which is in board "a".
    EXPECT_EQ(cache->getBoardMessageUserByBoardMessageTid(QStringLiteral("t1"), &owner), a1);
    EXPECT_EQ(owner, QStringLiteral("a"));

    // Binding names one owner's board only, even when another board has the object id.
    auto c = std::make_shared<OLComment>();
    c->setCommentId(QStringLiteral("c1"));
    // The map goes from object id to comments. "o1" matches the message on board "b", while "o9"
    // matches nothing there and is passed over, so the comment is bound once. Binding also sets
    // the comment's link back to its message.
    cache->addBoardMessageCommentsUser(QStringLiteral("b"), {{QStringLiteral("o1"), {c}}, {QStringLiteral("o9"), {c}}});
    EXPECT_TRUE(a1->commentList().isEmpty());
    ASSERT_EQ(b1->commentList().size(), 1);
    EXPECT_EQ(c->share(), b1);
    // Deletion takes no owner and finds the comment by its id alone.
    cache->deleteBoardMessageCommentUserByCommentId(QStringLiteral("c1"));
    EXPECT_TRUE(b1->commentList().isEmpty());


    // A deletion removes the message from the first board found only.
    cache->deleteBoardMessageUserByBoardMessageId(QStringLiteral("1"));
    EXPECT_TRUE(cache->getBoardMessageListUser(QStringLiteral("a"))->isEmpty());
    EXPECT_EQ(cache->getBoardMessageListUser(QStringLiteral("b"))->size(), 1);
    cache->reset();
    // After a reset the owner has no list at all, unlike after an empty refresh, which leaves an
    // empty one.
    EXPECT_FALSE(cache->getBoardMessageListUser(QStringLiteral("b")));
}

TEST(BoardParser, ReadsMessageObjects)
{
    struct Case {
        const char* json;
        QString shareId;
        int horizontal, vertical;
    };
    // Taken from a fresh OLShare, so the cases follow whatever its default is.
    const int unset = OLShare().horizontalPixel();
    // "720_1280" is read as vertical, then horizontal. Anything but two parts leaves both sizes at
    // their default. A missing id becomes the text of the smallest 64-bit number, and the message
    // is still returned.
    const Case cases[] = {
        {R"({"id":5,"ratio":"720_1280"})", "5", 1280, 720},
        {R"({"id":5,"ratio":"720"})", "5", unset, unset},
        {R"({"id":5,"ratio":"1_2_3"})", "5", unset, unset},
        {R"({"ratio":"x"})", QString::number(std::numeric_limits<qint64>::min()), unset, unset},
    };
    for (const Case& c : cases) {
        const OLSharePtr m = OLMessageBoardManager::parseBoardMessageInDictionary(QJsonDocument::fromJson(c.json).object());
        ASSERT_TRUE(m);
        // The JSON names no role; the parser itself sets 9 on every board message.
        EXPECT_EQ(m->role(), 9) << c.json;
        EXPECT_EQ(m->shareId(), c.shareId) << c.json;
        EXPECT_EQ(m->horizontalPixel(), c.horizontal) << c.json;
        EXPECT_EQ(m->verticalPixel(), c.vertical) << c.json;
    }
    const auto ids = OLMessageBoardManager::composeObjectIdsAndCategorysWithBoardMessageList(
        {message("1"), message("2"), message("1")});
    // Two of the three messages share the object id "o1" and collapse into one entry.
    EXPECT_EQ(ids.size(), 2);
}

} // namespace
