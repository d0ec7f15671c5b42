// Share channels and their registry: channel keys, page merges, per-post updates, the channel file in the
// user's folder and the role-wide operations.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShareList.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds channels from small in-memory posts and checks them both directly and through the
// OLChannelBag singleton. The helpers derive the object id and tid from the share id, so post("A")
// answers to "oA" and "tA" in the lookups further down. Page merges and single updates are checked
// by pointer as well as by value, because callers and channels share the same post objects and an
// update must reach both. The tests on the fixture need the data root and the user id in place
// first, since a channel's file path depends on them.
OLSharePtr post(const QString& shareId, int category = 2)
{
    auto s = std::make_shared<OLShare>();
    s->setShareId(shareId);
    s->setCategory(category);
    s->setObjectId(QStringLiteral("o") + shareId);
    s->setTid(QStringLiteral("t") + shareId);
    return s;
}

// An omitted id stays a null string, which stands for a comment that is known by its tid but has
// not been given its id yet.
OLCommentPtr comment(const QString& tid, const QString& id = QString())
{
    auto c = std::make_shared<OLComment>();
    c->setTid(tid);
    c->setCommentId(id);
    return c;
}

QStringList idsOf(const QList<OLSharePtr>& shares)
{
    QStringList out;
    for (const auto& s : shares)
        out << s->shareId();
    return out;
}

// A data root and a logged-in user for the channel files.
class ChannelFiles : public ::testing::Test {
protected:
    // The registry is one object for the whole process, so a channel left by an earlier test would
    // be found again under the same key. Resetting it here gives each test an empty start.
    void SetUp() override
    {
        OLPersistentHelper::setDataRoot(m_root.path());
        OLPersistentHelper::setCurrentUserId(QStringLiteral("42"));
        OLChannelBag::getInstance()->reset();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the channels go while the user and the data root
        // still point at this test's folder, and only then are those cleared for the next test.
        OLChannelBag::getInstance()->reset();
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
    }
    QTemporaryDir m_root;
};

TEST(ChannelKey, Names)
{
    // The expected text puts the role after r, the user after u, the category after c and one more
    // number after g. In these cases a user part appears with category 1 and is left out for
    // categories 0 and 3; a missing user is written as "(null)".
    struct Case {
        OLChannelPara para;
        const char* key;
    };
    // The period is not part of the key: with 7 set, the expected text is still that of the plain
    // family channel, key_r0_c0_g-1.
    OLChannelPara periodic = OLChannelPara::initWithFamily(0);
    periodic.setPeriod(7);
    // The default-constructed value ends in g0 while the family one ends in g-1, so the two do not
    // share a key. The last case shows that only the low 32 bits of the role count: 0x100000002
    // becomes r2.
    const Case cases[] = {
        {OLChannelPara::initWithFamily(0), "key_r0_c0_g-1"},
        {OLChannelPara::initWith(0, 1, QStringLiteral("42")), "key_r0_u42_c1_g-1"},
        {OLChannelPara::initWith(4, 1, QStringLiteral("42")), "key_r4_u42_c1_g-1"},
        {OLChannelPara::initWithFamily(1), "key_r0_u(null)_c1_g-1"},
        {OLChannelPara::initWithAnony(0, 1), "key_r7_c0_g1"},
        {OLChannelPara(), "key_r0_c0_g0"},
        {periodic, "key_r0_c0_g-1"},
        {OLChannelPara::initWith(0x100000002LL, 3), "key_r2_c3_g-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.para.keyName(), QString::fromLatin1(c.key));
}

TEST_F(ChannelFiles, RefreshMergeKeepsShownObjectsAndAppendSkipsRepeats)
{
    OLChannel channel(OLChannelPara::initWithFamily(0));
    const auto page = QList<OLSharePtr>{post("A"), post("B"), post("C")};
    channel.addShareList(page, true);
    EXPECT_EQ(channel.shareList(), page); // an empty channel takes the page itself

    // Pointers to the first objects are kept so that the checks after the refresh can tell an
    // update in place from a replacement.
    const OLSharePtr a = page[0], c = page[2];
    a->commentList().append(comment("x"));
    auto praise = std::make_shared<OLPraise>();
    praise->setTotal(3);
    a->setPraise(praise);
    auto freshA = post("A");
    freshA->setAlias(QStringLiteral("新"));
    freshA->setStatus(4);
    freshA->setRank(7); // a contest entry's review and place are the service's, and change between refreshes
    // Only the user count is set on the fresh record. The merge has to work field by field: the
    // listed total of 3 survives while the user count becomes 9.
    auto freshPraise = std::make_shared<OLPraise>();
    freshPraise->setUserCount(9);
    freshA->setPraise(freshPraise);
    // Same share id as the listed C but category 4 instead of 2. A post is matched by id and
    // category together, so this one must be listed beside C and not merged into it.
    const auto otherCategory = post("C", 4);
    // The refresh decides which posts stay and in what order. B is not on the new page and drops
    // out, which leaves A, C and the category 4 post.
    channel.addShareList({freshA, post("C"), otherCategory}, true);
    ASSERT_EQ(channel.shareList().size(), 3);
    EXPECT_EQ(channel.shareList()[0], a);
    EXPECT_EQ(a->alias(), "新");
    EXPECT_EQ(a->status(), 4);
    EXPECT_EQ(a->rank(), 7);
    // The fresh A came without comments, yet the comment already on show must stay.
    EXPECT_EQ(a->commentList().size(), 1);
    EXPECT_EQ(a->praise()->total(), 3);
    EXPECT_EQ(a->praise()->userCount(), 9);
    EXPECT_EQ(channel.shareList()[1], c);
    EXPECT_EQ(channel.shareList()[2], otherCategory);

    // A further page that repeats posts already listed adds only the new ones.
    channel.addShareList({post("C"), post("D"), post("D")}, false);
    // C stands twice because one has category 2 and the other category 4. D was sent twice in the
    // same page, so repeats inside a page are skipped as well as repeats of listed posts.
    EXPECT_EQ(idsOf(channel.shareList()), QStringList({"A", "C", "C", "D"}));
    // D alone is expected, although A and the first C also have category 2: the category 4 post
    // stands between them and D.
    EXPECT_EQ(channel.getLastCategoryShares(), QList<OLSharePtr>{channel.shareList().last()});
}

TEST_F(ChannelFiles, CommentsPraiseCountsAndFlowers)
{
    OLChannel channel(OLChannelPara::initWithFamily(0));
    channel.addShareList({post("A"), post("B")}, true);
    const OLSharePtr a = channel.shareList()[0], b = channel.shareList()[1];

    // The same comment arrives twice, first without an id and then with id 99. The shared tid
    // marks them as one, so the list and the count both stay at 1.
    channel.addShareCommentByObjectId(QStringLiteral("oA"), comment("t1"));
    channel.addShareCommentByObjectId(QStringLiteral("oA"), comment("t1", QStringLiteral("99")));
    EXPECT_EQ(a->commentList().size(), 1);
    EXPECT_EQ(a->commentCount(), 1);
    EXPECT_EQ(a->commentList()[0]->commentId(), "99"); // the absent id is filled, nothing else
    EXPECT_EQ(a->commentList()[0]->share(), a);
    // With the descending flag set, a new comment goes to the front of the list instead of the
    // end.
    a->setDesc(true);
    channel.addShareCommentByObjectId(QStringLiteral("oA"), comment("t2", QStringLiteral("100")));
    EXPECT_EQ(a->commentList()[0]->tid(), "t2");
    channel.addShareCommentByObjectId(QStringLiteral("nope"), comment("t3"));
    // B gets a count but no listed comments. Deleting comment 99 may lower only the post that
    // holds it: A goes from 2 to 1 and B stays at 5.
    b->setCommentCount(5);
    channel.deleteShareCommentByCommentId(QStringLiteral("99"));
    EXPECT_EQ(a->commentCount(), 1);
    EXPECT_EQ(b->commentCount(), 5);

    // The record finds its post by category and object id together. B has no praise record yet, so
    // the update also has to create one, with a total of 0.
    auto count = std::make_shared<OLShareCount>();
    count->category = 2;
    count->objectId = QStringLiteral("oB");
    count->visitCount = 8;
    channel.addShareCount({count});
    EXPECT_EQ(b->commentCount(), 5); // -1 leaves the comment count alone
    EXPECT_EQ(b->visits(), 8);
    ASSERT_TRUE(b->praise());
    EXPECT_EQ(b->praise()->total(), 0);

    const auto pusher = [](const char* id) {
        auto p = std::make_shared<OLPraisePusher>();
        p->setUserId(QString::fromLatin1(id));
        return p;
    };
    // B is in both lists and must not be repeated. C and then D are each put at the front of A, B,
    // which gives D, C, A, B.
    b->praise()->pusherList() = {pusher("A"), pusher("B")};
    auto accepted = std::make_shared<OLPraise>();
    accepted->setObjectId(QStringLiteral("oB"));
    accepted->setTotal(3);
    accepted->pusherList() = {pusher("B"), pusher("C"), pusher("D")};
    channel.increaseSharePraiseByAccountWithPraise(accepted);
    QStringList ids;
    for (const auto& p : b->praise()->pusherList())
        ids << p->userId();
    EXPECT_EQ(ids, QStringList({"D", "C", "A", "B"}));
    EXPECT_TRUE(b->praise()->praised());

    // Taking praise back swaps in a new record instead of editing the old one, so whoever still
    // holds the old record keeps its four entries.
    const OLPraisePtr before = b->praise();
    // A total of 0 tests the lower bound: one less would be -1, but the result has to stay at 0.
    b->praise()->setTotal(0);
    channel.decreaseSharePraiseByAccountByObjectId(QStringLiteral("oB"));
    EXPECT_NE(b->praise(), before);
    EXPECT_EQ(b->praise()->total(), 0);
    EXPECT_FALSE(b->praise()->praised());
    EXPECT_EQ(before->pusherList().size(), 4);

    EXPECT_EQ(channel.increaseShareFlower(QStringLiteral("oA"), 2), 2);
    // -1 tells the caller that no post in the channel has this object id.
    EXPECT_EQ(channel.increaseShareFlower(QStringLiteral("nope"), 2), -1);
}

// Taking a praise back removes the signed-in user's entry, the user being who the composition root names.
TEST_F(ChannelFiles, TakingPraiseBackRemovesTheNamedUsersEntry)
{
    OLChannel channel(OLChannelPara::initWithFamily(0));
    const OLSharePtr s = post("1");
    auto praise = std::make_shared<OLPraise>();
    praise->setObjectId(s->objectId());
    praise->setTotal(2);
    praise->setPraised(true);
    for (const char* id : {"7", "42"}) {
        auto p = std::make_shared<OLPraisePusher>();
        p->setUserId(QString::fromLatin1(id));
        praise->pusherList().append(p);
    }
    s->setPraise(praise);
    channel.addShare(s);
    // The function is stored in the shared registry, so it is cleared right after the call. That
    // happens before the ASSERT below, which could leave the test early and let user 42 leak into
    // later tests.
    OLChannelBag::getInstance()->setOwnUserId([] { return QStringLiteral("42"); });
    channel.decreaseSharePraiseByAccountByObjectId(s->objectId());
    OLChannelBag::getInstance()->setOwnUserId({});
    ASSERT_EQ(s->praise()->pusherList().size(), 1);
    EXPECT_EQ(s->praise()->pusherList()[0]->userId(), "7");
    EXPECT_EQ(s->praise()->total(), 1);
}

TEST_F(ChannelFiles, FileKeepsTwentyPostsInTheUsersFolder)
{
    OLChannel channel(OLChannelPara::initWithFamily(0));
    QList<OLSharePtr> page;
    // More posts than the file keeps, so that the limit shows: 35 stay in memory after saving and
    // 20 come back from disk.
    for (int i = 0; i < 35; ++i)
        page << post(QString::number(i));
    // Index 3 lies within the first twenty, so this comment is written too. Its link to the post
    // is weak and has to be set again on loading, pointing at the newly read post.
    page[3]->commentList() = {comment("c")};
    channel.addShareList(page, true);
    channel.saveShareList();
    EXPECT_EQ(channel.shareList().size(), 35);
    EXPECT_EQ(QFileInfo(channel.filePath()).dir().path(), OLPersistentHelper::userPath());
    EXPECT_FALSE(QFile::exists(OLPersistentHelper::shareListChannelPath(channel.key())));

    OLChannel again(OLChannelPara::initWithFamily(0));
    again.loadShareList();
    ASSERT_EQ(again.shareList().size(), 20);
    EXPECT_EQ(again.shareList()[3]->commentList()[0]->share(), again.shareList()[3]);

    // A key whose user id is not all digits names its file by the key's digest.
    OLChannel odd(OLChannelPara::initWith(0, 1, QStringLiteral("../x")));
    // The key contains "../x", which would act as a path if it were used as a file name. The
    // digest carries none of those characters.
    EXPECT_EQ(QFileInfo(odd.filePath()).fileName(),
              QStringLiteral("chan_%1.dat").arg(OLLibUtils::md5OfString(odd.key())));
    odd.addShare(post("1"));
    odd.saveShareList();
    EXPECT_TRUE(QFile::exists(odd.filePath()));

    // Without a user nothing is read or written.
    OLPersistentHelper::setCurrentUserId(QString());
    OLChannel nobody(OLChannelPara::initWithFamily(0));
    nobody.loadShareList();
    EXPECT_TRUE(nobody.shareList().isEmpty());
    EXPECT_TRUE(nobody.filePath().isNull());
}

TEST_F(ChannelFiles, RegistryRoleWideOperations)
{
    OLChannelBag* bag = OLChannelBag::getInstance();
    const OLChannelPtr common = bag->getChannel(OLChannelPara::initWithFamily(0));
    // Both parameter sets give key_r0_c0_g-1, and the registry hands out one object per key.
    EXPECT_EQ(bag->getChannel(OLChannelPara::initWith(0, 0)), common);
    const OLChannelPtr mine = bag->getChannel(OLChannelPara::initWith(0, 1, QStringLiteral("42")));
    const OLChannelPtr theirs = bag->getChannel(OLChannelPara::initWith(0, 1, QStringLiteral("43")));
    const OLChannelPtr hot = bag->getChannel(OLChannelPara::initWith(0, 2));
    const OLChannelPtr baby = bag->getChannel(OLChannelPara::initWithBaby(0));

    const OLSharePtr fresh = post("N");
    bag->addShareForAll(0, fresh);
    // The new post reaches the category 0 and 1 channels of role 0, including the one of user 43,
    // who is not signed in. value(0) gives a null pointer for an empty list, so a missing post
    // fails the check without a crash.
    for (const auto& c : {common, mine, theirs})
        EXPECT_EQ(c->shareList().value(0), fresh);
    EXPECT_TRUE(hot->shareList().isEmpty());
    EXPECT_TRUE(baby->shareList().isEmpty());
    hot->addShare(fresh);
    EXPECT_EQ(bag->getNewSharesByShareTid(0, QStringLiteral("tN")).size(), 3); // channels 0 and 1 only
    // The result has one entry per channel that lists the post, even though all four entries are
    // the same object.
    EXPECT_EQ(bag->getSharesByObjectId(0, QStringLiteral("oN")).size(), 4);
    EXPECT_TRUE(bag->getSharesByObjectId(4, QStringLiteral("oN")).isEmpty());

    // Flowers: every copy ends at one more than the first copy's count.
    const OLSharePtr other = post("N");
    // A separate object with the same ids replaces the shared one in this channel. An update by
    // object id now has to reach two copies.
    mine->shareList()[0] = other;
    fresh->setFlowerCount(3);
    other->setFlowerCount(5);
    EXPECT_TRUE(bag->increaseShareFlower(0, QStringLiteral("oN"), 1));
    // The counts start at 3 and 5, so both end at 4 or both at 6, depending on which copy is met
    // first. The check therefore compares them and names no number.
    EXPECT_EQ(fresh->flowerCount(), other->flowerCount());
    EXPECT_FALSE(bag->increaseShareFlower(0, QStringLiteral("none"), 1));

    // A notice's comment without a post changes nothing; with one it reaches the head channels.
    bag->updateRealTimeCommentTid(0, QStringLiteral("t"), comment("t"));
    EXPECT_TRUE(fresh->commentList().isEmpty());
    auto c = comment("t");
    const OLSharePtr host = post("N"); // the comment holds its post weakly
    c->setShare(host);
    bag->updateRealTimeCommentTid(0, QStringLiteral("t"), c);
    // The same object sits in more than one channel, yet it must receive the comment once.
    EXPECT_EQ(fresh->commentList().size(), 1);
    EXPECT_EQ(other->commentList().size(), 1);

    bag->deleteShareByShareId(0, QStringLiteral("N"));
    for (const auto& ch : {common, mine, theirs, hot})
        EXPECT_TRUE(ch->shareList().isEmpty());
    // A new channel object reads the file itself, so a post deleted in memory but left on disk
    // would show up here.
    OLChannel reread(OLChannelPara::initWithFamily(0));
    reread.loadShareList();
    EXPECT_TRUE(reread.shareList().isEmpty());

    // Logged out: the registry forgets every channel.
    bag->loadChannelUIData();
    EXPECT_TRUE(bag->getAnonyCommonList());
    bag->reset();
    EXPECT_TRUE(bag->shareDicChannel().isEmpty());
    EXPECT_FALSE(bag->getAnonyCommonList());
}

} // namespace
