// The feed's records and their keeper: the post, comment and praise records with their archives, the readers
// of the service's share, comment, praise and counts objects, the merges of fresh data into shown records, and
// the new-comment list.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLShareList.h"
#include "Utils/OLKeyedArchiver.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Malformed text makes the calling test fail with that text in the message, but EXPECT does not
// stop it: the caller goes on with an empty object. Text whose top level is an array also comes
// back as an empty object, so array input goes through QJsonDocument directly.
QJsonObject json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

OLShareList* list() { return OLShareList::getInstance(); }

// The object id defaults to "o" plus the share id, so post("A") carries "oA" and the two ids
// cannot be mixed up unnoticed. The test is isNull, not isEmpty: an explicit empty string would be
// kept as it is.
OLSharePtr post(const QString& shareId, int category = 2, const QString& objectId = QString())
{
    auto s = std::make_shared<OLShare>();
    s->setShareId(shareId);
    s->setCategory(category);
    s->setObjectId(objectId.isNull() ? QStringLiteral("o") + shareId : objectId);
    return s;
}

// The fromServer flag becomes isHttped, which is what separates fetched comments from local ones
// in the merge and last-id tests below.
OLCommentPtr comment(const QString& tid, qint64 createAt, bool fromServer)
{
    auto c = std::make_shared<OLComment>();
    c->setTid(tid);
    c->setCreateAt(createAt);
    c->setIsHttped(fromServer);
    return c;
}

QStringList tidsOf(const QList<OLCommentPtr>& comments)
{
    QStringList out;
    for (const auto& c : comments)
        out << c->tid();
    return out;
}

OLPraisePusherPtr pusher(const char* id)
{
    auto p = std::make_shared<OLPraisePusher>();
    p->setUserId(QString::fromLatin1(id));
    return p;
}

QStringList userIdsOf(const QList<OLPraisePusherPtr>& pushers)
{
    QStringList out;
    for (const auto& p : pushers)
        out << p->userId();
    return out;
}

// Two kinds of "nothing" are kept apart here. A key that is present brings its stored value back,
// even the INT32_MIN or INT64_MIN of a record nobody filled in; a key that is absent reads as
// zero, false, empty or null. The deleted mark is set on purpose before encoding, so a false
// afterwards shows that the archive leaves it out.
TEST(ShareRecord, ArchiveKeepsSentinelsAndDropsTheDeletedMark)
{
    auto fresh = std::make_shared<OLShare>();
    fresh->setDeleted(true);
    fresh->setDesc(true);
    fresh->commentList().append(comment(QStringLiteral("t1"), 5, true));
    auto back = OLArchiveReader::decodeRecord<OLShare>(OLArchiveWriter::encodeRecord(*fresh));
    EXPECT_EQ(back->length(), INT32_MIN);
    EXPECT_EQ(back->fileSize(), INT32_MIN);
    EXPECT_EQ(back->horizontalPixel(), INT32_MIN);
    EXPECT_EQ(back->verticalPixel(), INT32_MIN);
    EXPECT_EQ(back->createAt(), INT64_MIN);
    EXPECT_EQ(back->portrait(), fresh->portrait());
    EXPECT_FALSE(back->deleted());
    EXPECT_TRUE(back->desc());
    ASSERT_EQ(back->commentList().size(), 1);
    EXPECT_EQ(back->commentList()[0]->tid(), "t1");
    EXPECT_EQ(back->commentList()[0]->share(), nullptr); // bound again by whoever loads it

    // An older file without the newer keys reads as zero values, not as the fresh values.
    QCborMap old = OLArchiveWriter::encodeRecord(*fresh);
    // The fresh record has desc set, one comment and a createAt of INT64_MIN, so false, an empty
    // list and 0 after decoding can only come from the absent keys.
    for (const char* key : {"desc", "flower", "create_at", "comment_list", "portrait"})
        old.remove(QString::fromLatin1(key));
    auto older = OLArchiveReader::decodeRecord<OLShare>(old);
    EXPECT_FALSE(older->desc());
    EXPECT_EQ(older->flowerCount(), 0);
    EXPECT_EQ(older->createAt(), 0);
    EXPECT_TRUE(older->commentList().isEmpty());
    EXPECT_TRUE(older->portrait().isNull());
}

// Ids go into the query percent-encoded, so an id cannot add parameters of its own: "42&tid=9"
// becomes 42%26tid%3D9 and the real tid still follows as a separate parameter. The category shows
// as -1 because nothing set it on this record.
TEST(ShareRecord, WebAddressesEncodeTheirIds)
{
    OLShare s;
    s.setUserId(QStringLiteral("42&tid=9"));
    s.setTid(QStringLiteral("a b/c"));
    const QString url = s.createVideoPlayUrl();
    EXPECT_TRUE(url.endsWith(QStringLiteral("?category=-1&uid=42%26tid%3D9&tid=a%20b%2Fc"))) << url.toStdString();
    s.setObjectId(QStringLiteral("1?x%2"));
    // The percent sign is encoded as well: "1?x%2" turns into 1%3Fx%252, where %25 stands for the
    // sign and the 2 after it is the id's own last character.
    EXPECT_TRUE(s.createWebShareUrl().endsWith(QStringLiteral("?id=1%3Fx%252&Type=-1"))) << s.createWebShareUrl().toStdString();
}

// Each row pairs one JSON object with its own check, so a new rule needs only a new row. A ratio
// counts only when it splits into exactly two parts; with one or three parts the pixel fields stay
// at INT32_MIN.
TEST(ShareParser, FieldsOfOnePost)
{
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const OLShare&)> check;
    };
    const Case cases[] = {
        {"ratio of two numbers: height, then width", R"({"id":1,"ratio":"1280_720"})",
         [](const OLShare& s) {
             EXPECT_EQ(s.verticalPixel(), 1280);
             EXPECT_EQ(s.horizontalPixel(), 720);
         }},
        {"ratio of one part", R"({"id":1,"ratio":"1280"})", [](const OLShare& s) { EXPECT_EQ(s.verticalPixel(), INT32_MIN); }},
        {"ratio of three parts", R"({"id":1,"ratio":"1_2_3"})",
         [](const OLShare& s) { EXPECT_EQ(s.horizontalPixel(), INT32_MIN); }},
        {"no id", R"({"objectId":5})", [](const OLShare& s) { EXPECT_EQ(s.shareId(), QString::number(INT64_MIN)); }},
        {"forward of a hot-mom entry", R"({"id":1,"refId":"77","refCategory":2})",
         [](const OLShare& s) {
             // Inside a lambda ASSERT_TRUE leaves only the lambda. That is enough to keep the next
             // two lines from dereferencing a null forward, and the remaining rows still run.
             ASSERT_TRUE(s.forwardShare());
             EXPECT_EQ(s.forwardShare()->objectId(), "77");
             // The forwarded post's role is derived from refCategory: 2 gives 20, 1 gives 4, and
             // an absent category gives 0. It is refId that decides whether there is a forward at
             // all.
             EXPECT_EQ(s.forwardShare()->role(), 20);
         }},
        {"forward of a baby-show entry", R"({"id":1,"refId":"77","refCategory":1})",
         [](const OLShare& s) { EXPECT_EQ(s.forwardShare()->role(), 4); }},
        {"forward of another category", R"({"id":1,"refId":"77"})", [](const OLShare& s) { EXPECT_EQ(s.forwardShare()->role(), 0); }},
        {"no forward", R"({"id":1,"refCategory":2})", [](const OLShare& s) { EXPECT_FALSE(s.forwardShare()); }},
        {"info and codes", R"({"id":9,"objectId":19,"userId":42,"category":2,"type":3,"gender":1,"createAt":1400000000000,
                              "info":{"picUrl":["a","b"],"videoUrl":"v","content":"hi","linkUrl":"l"},"flowerCount":3})",
         [](const OLShare& s) {
             // The ids arrive as JSON numbers and are held as strings, so 9, 19 and 42 are
             // compared as text.
             EXPECT_EQ(s.shareId(), "9");
             EXPECT_EQ(s.objectId(), "19");
             EXPECT_EQ(s.userId(), "42");
             EXPECT_EQ(s.category(), 2);
             EXPECT_EQ(s.type(), 3);
             EXPECT_EQ(s.gender(), 1);
             EXPECT_EQ(s.createAt(), 1400000000000LL);
             EXPECT_EQ(s.pictures(), QStringList({"a", "b"}));
             EXPECT_EQ(s.videoUrl(), "v");
             EXPECT_EQ(s.content(), "hi");
             EXPECT_EQ(s.linkUrl(), "l");
             EXPECT_EQ(s.flowerCount(), 3);
             // Category 2 on the post itself leaves its role at 0; only the forwarded post gets a
             // role from a category.
             EXPECT_EQ(s.role(), 0);
         }},
        {"unknown codes", R"({"id":1,"category":5,"type":7})",
         [](const OLShare& s) {
             // Codes outside the known set fall back to -1, the same value a record has when no
             // category was ever set.
             EXPECT_EQ(s.category(), -1);
             EXPECT_EQ(s.type(), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OLSharePtr s = list()->parseShareInDictionary(json(c.json));
        // Unlike the assertions inside the lambdas, this one ends the whole test, so a null record
        // for one row also stops the rows after it.
        ASSERT_TRUE(s);
        c.check(*s);
    }
}

TEST(ShareParser, CommentsAndPraise)
{
    // createAt is accepted as a number or as text. The value 1400000000001 needs more than 32
    // bits, so a reader that narrowed it would fail here. When the key is absent a comment gets 0,
    // whereas a fresh post holds INT64_MIN.
    const auto number = list()->parseCommentInDictionary(json(R"({"id":3,"tid":"t","createAt":1400000000001,"toUser":42})"));
    const auto text = list()->parseCommentInDictionary(json(R"({"id":3,"createAt":"1400000000001"})"));
    const auto missing = list()->parseCommentInDictionary(json(R"({"id":3})"));
    EXPECT_EQ(number->createAt(), 1400000000001LL);
    EXPECT_EQ(text->createAt(), 1400000000001LL);
    EXPECT_EQ(missing->createAt(), 0);
    EXPECT_EQ(number->toUserId(), "42");
    EXPECT_TRUE(missing->toUserId().isNull());
    EXPECT_TRUE(number->isHttped());

    // A praise record without "praised" is not praised by the user; "pusers" that is no array gives no pushers.
    const auto noFlag = list()->parsePraiseInDictionary(json(R"({"objId":9,"total":2,"pusers":"x"})"));
    EXPECT_FALSE(noFlag->praised());
    EXPECT_TRUE(noFlag->pusherList().isEmpty());
    const auto praised = list()->parsePraiseInDictionary(json(R"({"objId":9,"praised":3,"pusers":[{"userId":7,"realName":"n"}]})"));
    // The service's value is 3, so the flag must not be read as "equal to 1".
    EXPECT_TRUE(praised->praised());
    ASSERT_EQ(praised->pusherList().size(), 1);
    EXPECT_EQ(praised->pusherList()[0]->userId(), "7");

    // A clone has a list of its own holding the same pushers.
    const OLPraisePtr clone = praised->clone();
    clone->pusherList().clear();
    EXPECT_EQ(praised->pusherList().size(), 1);

    // A later element with the same object id replaces the earlier one.
    const auto byObject = list()->parseCommentInArray(QJsonDocument::fromJson(
        R"([{"objectId":5,"commentList":[{"id":1},{"id":2}]},{"objectId":5,"commentList":[{"id":3}]},{"objectId":6}])").array());
    // Replacing and appending give different sizes here: the first element for object 5 holds
    // comments 1 and 2, the second holds only 3. Appending would leave three entries, replacing
    // leaves one.
    ASSERT_EQ(byObject.value(QStringLiteral("5")).size(), 1);
    EXPECT_EQ(byObject.value(QStringLiteral("5"))[0]->commentId(), "3");
    // An element without a commentList still gets its key, so a caller can tell "object known, no
    // comments" from "object not in the reply".
    EXPECT_TRUE(byObject.contains(QStringLiteral("6")));
}

// The reply is nested as section, category key, object id, number, and the parser turns it into
// one record per category and object. What a category key means depends on its section: 8 is taken
// under comments but dropped under mypraise, and 4 is taken under stats but dropped under
// comments.
TEST(ShareParser, CountsByCategoryKey)
{
    const auto counts = list()->parseCountsInDic(json(R"({
        "comments": {"8": {"100": 4}, "4": {"101": 9}, "2": {"102": 3}, "60": {"103": 1}},
        "mypraise": {"2": {"102": 1}, "8": {"104": 1}},
        "stats": {"2": {"102": 7}, "4": {"105": 2}},
        "visits": {"52": {"102": 11}, "49": {"106": 1}, "100": {"107": 5}}})"));
    QMap<QString, OLShareCountPtr> byKey;
    for (const auto& c : counts)
        byKey.insert(QStringLiteral("c%1_i%2").arg(c->category).arg(c->objectId), c);
    struct Expect {
        const char* key;
        // Each column is filled from a section of its own: comments, stats, visits and mypraise.
        // For c2_i102 all four sections have an entry, giving 3, 7, 11 and 1 in a single record;
        // the other rows get one section each and keep -1 elsewhere.
        int comments, praises, visits, praised;
    };
    const Expect expected[] = {
        {"c4_i100", 4, -1, -1, -1}, // comments under 8 count for category 4
        {"c2_i102", 3, 7, 11, 1},   // visits under 52 count for category 2
        {"c4_i105", -1, 2, -1, -1},
        {"c0_i107", -1, -1, 5, -1},
    };
    // The size check is what proves the dropping: objects 101, 103, 104 and 106 sit under keys
    // their section does not take, and any of them would make more than four entries. The message
    // prints the keys found.
    EXPECT_EQ(byKey.size(), std::size(expected)) << byKey.keys().join(QLatin1Char(' ')).toStdString();
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.key);
        const OLShareCountPtr c = byKey.value(QString::fromLatin1(e.key));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->commentCount, e.comments);
        EXPECT_EQ(c->praiseCount, e.praises);
        EXPECT_EQ(c->visitCount, e.visits);
        EXPECT_EQ(c->praised, e.praised);
    }
}

TEST(ShareMerge, ListsPushersAndCounts)
{
    // b and b2 are different objects with the same share id, so the comparisons below, which
    // compare pointers, show which of the two survives.
    const auto a = post("A"), b = post("B"), b2 = post("B"), c = post("C");
    // The second list decides which posts remain and in what order, while the first supplies the
    // object when the id is already known. So a disappears, b stands in for b2, and c is taken as
    // it came. Code that holds a pointer to b keeps a post that is still in the list.
    const auto merged = list()->mergeShareList({a, b}, {b2, c});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], b);
    EXPECT_EQ(merged[1], c);
    EXPECT_EQ(list()->mergeShareList({}, {b2, c}), QList<OLSharePtr>({b2, c}));

    // The result matches putting each unknown pusher in front, one after another: X, then Y X,
    // then Z Y X. X occurs in both lists but appears once.
    EXPECT_EQ(userIdsOf(OLShareList::combinePusherList({pusher("X")}, {pusher("Y"), pusher("X"), pusher("Z")})),
              QStringList({"Z", "Y", "X"}));

    // Counts: "not given" (-1) leaves every counter alone, the comment count included.
    const auto s = post("S", 2, QStringLiteral("9"));
    s->setCommentCount(4);
    s->setVisits(2);
    OLShareCount none;
    none.objectId = QStringLiteral("9");
    OLShareList::setShareCount(s, none);
    EXPECT_EQ(s->commentCount(), 4);
    EXPECT_EQ(s->visits(), 2);
    // A praise record with the object id is there after the call even though no counter was given,
    // so later code can read praise() on this post.
    ASSERT_TRUE(s->praise());
    EXPECT_EQ(s->praise()->objectId(), "9");
    OLShareCount some = none;
    some.commentCount = 6;
    some.praised = 1;
    OLShareList::setShareCount(s, some);
    EXPECT_EQ(s->commentCount(), 6);
    EXPECT_TRUE(s->praise()->praised());
}

TEST(ShareMerge, FetchedCommentPageJoinsTheLocalTail)
{
    const auto s = post("S");
    s->commentList() = {comment("s1", 10, true), comment("l1", 30, false), comment("l2", 40, false)};
    const auto page = QList<OLCommentPtr>{comment("p1", 20, true), comment("p2", 30, true)};
    // The page goes behind the server comments already there. Local comments stay at the end only
    // if they are newer than the last fetched one: p2 has time 30, so l1 at 30 goes and l2 at 40
    // stays.
    OLShareList::appendAndMergeComment(s, page);
    EXPECT_EQ(tidsOf(s->commentList()), QStringList({"s1", "p1", "p2", "l2"}));
    // The comments already in the list and the ones from the page must all point back to the post
    // after the merge.
    for (const auto& c : s->commentList())
        EXPECT_EQ(c->share(), s);

    QList<OLCommentPtr> local;
    for (int i = 0; i < 150; ++i)
        local << comment(QString::number(i), i, false);
    auto server = comment("srv", 0, true);
    server->setRows(QStringLiteral("7"));
    local.prepend(server);
    // The search runs from the end and covers a limited stretch. With 150 local comments behind it
    // the server comment is not reached and the answer is 0; in the 50-entry slice it is found and
    // its rows text "7" comes back as a number.
    EXPECT_EQ(OLShareList::commentGetLastRightId(local), 0);
    EXPECT_EQ(OLShareList::commentGetLastRightId(local.mid(0, 50)), 7);
}

// The list owns one detail object, and setdetailShare copies new content into it instead of
// swapping the pointer, so a holder of the pointer sees the new post. Lookups by share id or
// object id reach that same object, and once it is refilled the old id finds nothing.
TEST(ShareDetail, OneObjectRefilledInPlace)
{
    const OLSharePtr kept = list()->detailShare();
    auto first = list()->parseShareInDictionary(json(R"({"id":5,"objectId":15})"));
    first->commentList() = {comment("t", 1, true)};
    list()->setdetailShare(first);
    EXPECT_EQ(list()->detailShare(), kept);
    EXPECT_EQ(kept->shareId(), "5");
    EXPECT_EQ(list()->freeGetShareByShareId(QStringLiteral("5")), kept);
    list()->addShareCommentFreedomByObjectId(QStringLiteral("15"), comment("t", 2, false));
    EXPECT_EQ(kept->commentList().size(), 1); // same tid: not twice
    list()->addShareCommentFreedomByObjectId(QStringLiteral("15"), comment("u", 2, false));
    EXPECT_EQ(kept->commentCount(), 2);
    list()->setdetailShare(list()->parseShareInDictionary(json(R"({"id":6,"objectId":16})")));
    EXPECT_EQ(kept->shareId(), "6");
    EXPECT_EQ(list()->freeGetShareByShareId(QStringLiteral("5")), nullptr);
    list()->reset();
    // kept still owns the old object, so a new one cannot be given the same address and the
    // pointer comparison is reliable.
    EXPECT_NE(list()->detailShare(), kept);
}

TEST(RealTimeComments, ReadMarksDeletionAndTheUsersFile)
{
    QTemporaryDir root;
    OLPersistentHelper::setDataRoot(root.path());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("42"));
    OLShareList* l = list();
    // The list is a singleton shared by the tests in this process, so entries left by an earlier
    // one have to go before counting starts.
    l->reset();
    const auto entry = [](const char* commentId, const char* shareId) {
        auto e = std::make_shared<OLRealTimeComment>();
        e->commentId = QString::fromLatin1(commentId);
        e->shareId = QString::fromLatin1(shareId);
        return e;
    };
    EXPECT_EQ(l->countUnreadRealTimeComment(), 0);
    l->addRealTimeComment(entry("c1", "s1"));
    l->addRealTimeComment(entry("c1", "s1"));
    l->addRealTimeComment(nullptr);
    // Entries with an equal comment id are both kept, and the null entry is ignored: three calls,
    // two unread.
    EXPECT_EQ(l->countUnreadRealTimeComment(), 2);
    // One call marks one entry, the first unread one with that id. With c1 in the list twice, the
    // unread count goes from 2 to 1 and reaches 0 only after the second call.
    l->setRealTimeCommentRead(QStringLiteral("c1"));
    EXPECT_EQ(l->countUnreadRealTimeComment(), 1);
    EXPECT_TRUE(l->realTimeCommentList()[0]->commentIsRead);
    l->setRealTimeCommentRead(QStringLiteral("c1"));
    EXPECT_EQ(l->countUnreadRealTimeComment(), 0);
    l->addRealTimeComment(entry("c2", "s2"));
    l->addRealTimeComment(entry("c3", "s1"));
    // Deletion takes every entry of the post, read or not: both c1 entries and c3 go, c2 stays.
    l->deleteRealTimeCommentByShareId(QStringLiteral("s1"));
    ASSERT_EQ(l->realTimeCommentList().size(), 1);
    l->addRealTimeComment(entry("c4", "s4"));
    l->setRealTimeCommentRead(QStringLiteral("c4"));
    l->saveRealTimeCommentList();

    // Loading replaces the list in memory. The same two entries are still there from before the
    // save, so appending would give four.
    l->loadRealTimeCommentList();
    ASSERT_EQ(l->realTimeCommentList().size(), 2);
    EXPECT_EQ(l->realTimeCommentList()[0]->commentId, "c2");
    EXPECT_FALSE(l->realTimeCommentList()[0]->commentIsRead);
    EXPECT_TRUE(l->realTimeCommentList()[1]->commentIsRead);

    // Another user on the same device starts from nothing.
    OLPersistentHelper::setCurrentUserId(QStringLiteral("43"));
    l->loadRealTimeCommentList();
    EXPECT_TRUE(l->realTimeCommentList().isEmpty());
    // User id and data root are process-wide settings; they are put back before the temporary
    // directory is removed at the end of the scope.
    OLPersistentHelper::setCurrentUserId(QString());
    OLPersistentHelper::setDataRoot(QString());
}

} // namespace

namespace {
// A screen's cache that counts how many of its kind are alive.
struct CountedCache : OLLayoutCache {
    // The inline static gives one counter for the whole program without a separate definition.
    // Every instance adds one when built and takes one away when destroyed, so a value above 0
    // after the records are gone means a cache outlived its owner.
    static inline int alive = 0;
    CountedCache() { ++alive; }
    ~CountedCache() override { --alive; }
};
} // namespace

TEST(LayoutCacheSlot, OwnedByItsRecordAndNeverCopied)
{
    {
        auto share = post(QStringLiteral("1"));
        auto praise = std::make_shared<OLPraise>();
        auto remark = comment("t", 1, true);
        share->layoutCache().reset(std::make_unique<CountedCache>());
        praise->layoutCache().reset(std::make_unique<CountedCache>());
        remark->layoutCache().reset(std::make_unique<CountedCache>());
        EXPECT_EQ(CountedCache::alive, 3);

        // A copy (a clone, a record refilled from a fresh one) starts empty and leaves the original its cache.
        OLShare copy = *share;
        EXPECT_EQ(copy.layoutCache().get(), nullptr);
        EXPECT_EQ(praise->clone()->layoutCache().get(), nullptr);
        EXPECT_NE(share->layoutCache().get(), nullptr);
        *share = copy;
        // Assigning from a record with an empty slot also releases the target's own cache, which
        // takes the live count from 3 to 2. A layout computed for the old content therefore does
        // not survive a refill.
        EXPECT_EQ(share->layoutCache().get(), nullptr);
        EXPECT_EQ(CountedCache::alive, 2);
    }
    EXPECT_EQ(CountedCache::alive, 0); // released with the records, through the virtual destructor
}
