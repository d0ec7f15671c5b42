// Flowers and gifts: the readers of the service's objects and replies with their absent values, the flower
// cache, the gift cache and its files, and the flower notice.
#include "Base/OLEventHandler.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLFlower.h"
#include "Manager/Model/OLGift.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLGiftManager.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLJsonParser.h"

#include "ol_test_wait.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using P = OLJsonParser;

// Text that does not parse to an object gives an empty object, which the readers see as all
// members absent.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
QJsonArray arr(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }

// The shared record of every person of a test, as the buddy manager keeps one per user.
struct Buddies {
    std::map<QString, OLBuddyPtr> known;
    // The returned function captures this, so the Buddies object must outlive each use of the
    // lookup.
    OLFlowerList::BuddyLookup lookup()
    {
        return [this](const QString& id) {
            // Indexing the map inserts a null pointer for a new id. Holding it by reference means
            // the person made below is stored in the map, and the next lookup of that id returns
            // the same object.
            OLBuddyPtr& b = known[id];
            if (!b) {
                b = std::make_shared<OLBuddy>();
                b->setFriendId(id);
            }
            return b;
        };
    }
};

TEST(Flowers, ListsKeepKnownKindsAndReadAbsentValues)
{
    Buddies buddies;
    // Only types 1 and 2 are kept: type 3, the missing type, the 7 and the null are all left out,
    // so six elements give two flowers.
    const QList<OLFlowerPtr> list = OLFlowerList::parseFlowerInArray(
        arr(R"([{"id":1,"type":1,"friendId":5},{"id":2,"type":2,"friendId":6},{"id":3,"type":3},{"id":4},7,null])"),
        buddies.lookup());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->flowerId(), "1");
    EXPECT_EQ(list[1]->type(), 2);
    // This compares pointers, not contents: the flower must refer to the very person the lookup
    // handed out, so a change to one is seen through the other.
    EXPECT_EQ(list[1]->buddy(), buddies.known[QStringLiteral("6")]) << "the shared record";

    // A single flower with a known type is kept even when nothing else is present. Its friend id
    // is then the absent number as text, not an empty string.
    const OLFlowerPtr sparse = OLFlowerList::parseFlowerInDictionary(obj(R"({"type":1})"), buddies.lookup());
    EXPECT_EQ(sparse->friendId(), QString::number(P::kAbsentInt64));
    EXPECT_EQ(sparse->lastUpdateAt(), P::kAbsentInt64);
    EXPECT_EQ(sparse->totalCount(), P::kAbsentInt64);
    EXPECT_FALSE(OLFlowerList::parseFlowerInDictionary(QJsonValue(3), buddies.lookup()));

    // The second counter stays although its id is malformed, because leading digits are enough;
    // the last element is text and is skipped.
    const QList<OLFlowerCountPtr> counts =
        OLFlowerList::parseFlowerCountInArray(arr(R"([{"userId":5,"total":9,"sendCountToUser":1,"sendCountTotal":2},{"userId":"6x"},"x"])"));
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0]->total(), 9);
    EXPECT_EQ(counts[1]->userId(), "6") << "a text id reads as the number it begins with";
    EXPECT_EQ(counts[1]->sendCountTotal(), P::kAbsentInt64);
}

TEST(Flowers, AnAnswerWritesOnlyTheMembersItCarriesIntoTheSharedPerson)
{
    Buddies buddies;
    // Asking the lookup first registers the person under id 5, so the readers below write into
    // this same object.
    const OLBuddyPtr known = buddies.lookup()(QStringLiteral("5"));
    known->setName(QStringLiteral("王芳"));
    known->setSignature(QStringLiteral("平安"));
    known->setAge(40);
    known->setGender(0);
    known->setPortrait(QStringLiteral("p-small"));

    struct Case {
        const char* name;
        const char* json;
        const char* wantName;
        int wantAge;
        int wantGender;
        // True when the portrait set above must survive the reading; only a friend with a picUrl
        // replaces it.
        bool portraitKept;
    } cases[] = {
        {"no friend object", R"({"type":1,"friendId":5})", "王芳", 40, 0, true},
        {"an empty friend", R"({"type":1,"friendId":5,"friend":{},"gender":null})", "王芳", 40, 0, true},
        {"age as text", R"({"type":1,"friendId":5,"friend":{"age":"41"}})", "王芳", 40, 0, true},
        {"every member", R"({"type":1,"friendId":5,"gender":1,"friend":{"realName":"王强","age":42,"picUrl":"x"}})", "王强", 42, 1, false},
    };
    // All cases write into the same person, so their order matters: the first three expect the
    // starting values, and the one that overwrites them has to come last. A new case that changes
    // a value would shift what later cases see.
    for (const Case& c : cases) {
        const OLFlowerPtr f = OLFlowerList::parseFlowerInDictionary(obj(c.json), buddies.lookup());
        ASSERT_EQ(f->buddy(), known) << c.name;
        EXPECT_EQ(known->name(), QString::fromUtf8(c.wantName)) << c.name;
        EXPECT_EQ(known->age(), c.wantAge) << c.name;
        EXPECT_EQ(known->gender(), c.wantGender) << c.name;
        EXPECT_EQ(known->portrait() == QLatin1String("p-small"), c.portraitKept) << c.name;
        // None of the objects carries a signature, so it has to survive every case, even the one
        // that replaces the other members.
        EXPECT_EQ(known->signature(), QStringLiteral("平安")) << c.name;
    }
}

TEST(Flowers, TheCacheKeepsOneCounterPerUserAndResets)
{
    OLFlowerList list;
    auto count = [](const char* user, qint64 total) {
        auto c = std::make_shared<OLFlowerCount>();
        c->setUserId(QString::fromLatin1(user));
        c->setTotal(total);
        return c;
    };
    list.addFlowerCount(count("5", 1));
    list.addFlowerCount(count("6", 2));
    // A second counter for user 5 replaces the first and goes to the end: 5, 6 becomes 6, 5, with
    // the total 3 last.
    list.addFlowerCount(count("5", 3));
    ASSERT_EQ(list.flowerCountList().size(), 2);
    EXPECT_EQ(list.flowerCountList().last()->total(), 3) << "the later counter, at the end";
    // An unknown user gives a null pointer, not a counter of 0.
    EXPECT_FALSE(list.getFlowerCountByUserId(QStringLiteral("7")));
    list.setTodaySendCount(4);
    list.setFlowerListReceived({std::make_shared<OLFlower>()});
    list.reset();
    EXPECT_TRUE(list.flowerCountList().isEmpty());
    EXPECT_TRUE(list.flowerListReceived().isEmpty());
    EXPECT_EQ(list.todaySendCount(), 0);
}

TEST(Flowers, SendRepliesAndListReplies)
{
    // The id decides the outcome: 0 and above is a success, a negative or missing one a failure.
    // Only -1 and -2 have a message of their own; other failures carry an empty one.
    const struct {
        const char* json;
        bool ok;
        const char* message;
    } sends[] = {
        {R"({"id":-1,"friendReceivedCount":5})", false, "您今天发送的鲜花超过了数量限制！"},
        {R"({"id":-2,"friendReceivedCount":5})", false, "同一个人一天只能发送一朵花哦！"},
        {R"({"id":-3,"friendReceivedCount":5})", false, ""},
        {R"({"friendReceivedCount":5})", false, ""},
        {R"({"id":0,"friendReceivedCount":5})", true, ""},
        {R"({"id":12,"friendReceivedCount":5})", true, ""},
    };
    for (const auto& s : sends) {
        const OLAsyncResult r = OLFlowerManager::readSendReply(obj(s.json));
        EXPECT_EQ(r.successed(), s.ok) << s.json;
        // The friend's received count is handed on after a failure too, so a caller can refresh it
        // either way.
        EXPECT_EQ(r.result().toLongLong(), 5) << s.json;
        if (!s.ok) {
            EXPECT_EQ(r.error().code(), OLFlowerError::Send) << s.json;
            EXPECT_EQ(r.error().message(), QString::fromUtf8(s.message)) << s.json;
        }
    }
    // A missing or mistyped list gives no value, while an empty array gives an empty list. This
    // lets a caller tell a reply without flowers from one that says there are none.
    EXPECT_FALSE(OLFlowerManager::flowersOfReply(obj(R"({"todaySendCount":1})")));
    EXPECT_FALSE(OLFlowerManager::flowersOfReply(obj(R"({"flowers":{}})")));
    EXPECT_TRUE(OLFlowerManager::flowersOfReply(obj(R"({"flowers":[]})")));
    EXPECT_EQ(OLFlowerManager::todaySendCountOfReply(obj(R"({"todaySendCount":3})")), 3);
    EXPECT_FALSE(OLFlowerManager::todaySendCountOfReply(obj(R"({})")));
    // The count has to be a JSON number; the text 3 gives no value, unlike the ids, which are also
    // read from text.
    EXPECT_FALSE(OLFlowerManager::todaySendCountOfReply(obj(R"({"todaySendCount":"3"})")));
}

TEST(Flowers, OnlyANoticeWithAnObjectFiresTheEvent)
{
    OLFlowerManager flowers;
    QObject owner;
    int events = 0;
    flowers.eventFlowerReceived().attachBlock([&](const OLNotification&) { ++events; }, &owner);
    OLSipNotification n;
    // An extra that is plain text must not fire the event from either method.
    n.setExtra(QJsonValue(QStringLiteral("x")));
    flowers.processNotificationReceivedFlower(n);
    flowers.processNotificationReceivedFlowerCount(n);
    n.setExtra(QJsonObject{{QStringLiteral("flowerId"), 1}});
    flowers.processNotificationReceivedFlower(n);
    // Waiting for the count, instead of reading it at once, allows for a post that is delivered
    // later through the event loop.
    EXPECT_TRUE(oltest::waitUntil([&] { return events == 1; }));
    n.setExtra(QJsonObject{});
    // Even with an object, the count notice does not fire the event of a received flower.
    flowers.processNotificationReceivedFlowerCount(n);
    // The condition is never true, so the whole timeout passes. A stray post thus has time to
    // arrive before the count is checked; without the wait the check could pass too early.
    oltest::waitUntil([] { return false; }, 100);
    EXPECT_EQ(events, 1);
}

// A flower notice reaches the flower manager the notice manager was given.
TEST(Flowers, TheNoticeRoutingHandsFlowerNoticesToTheFlowerManager)
{
    OLFlowerManager flowers;
    // Only the flower manager is named here; the other members of the argument keep their
    // defaults.
    OLNoticeManager notices({.flowers = &flowers});
    notices.initialize();
    QObject owner;
    int events = 0;
    flowers.eventFlowerReceived().attachBlock([&](const OLNotification&) { ++events; }, &owner);
    OLSipNotification n;
    n.setType(OLSipNotificationType::ReceivedFlower);
    n.setExtra(QJsonObject{{QStringLiteral("flowerId"), 1}});
    // The notice's type picks the route, so the test goes through the dispatch and does not call
    // the flower manager itself.
    notices.distributeNotification(n);
    EXPECT_TRUE(oltest::waitUntil([&] { return events == 1; }));
}

TEST(Gifts, ReadersFilterValuesAndKeepTheDefaultGift)
{
    // Type 7 and status 2 are not known values and fall back to the unknown constants, while the
    // category 9 is taken as it is.
    const OLGiftPtr g = OLGiftList::parseGiftInDictionary(obj(R"({"id":3,"title":"蛋糕","type":7,"status":2,"category":9})"));
    EXPECT_EQ(OLGiftList::parseGiftInDictionary(obj(R"({"id":4,"categoryDescription":"节日"})"))->categoryDescription(), QStringLiteral("节日"));
    EXPECT_EQ(g->giftId(), 3);
    EXPECT_EQ(g->type(), OLGift::kUnknownType);
    EXPECT_EQ(g->status(), OLGift::kUnknownStatus);
    EXPECT_EQ(g->category(), 9);
    // Each number is fed in as both type and status, since the two accept different sets. 3 is a
    // type but no status, -3 and 0 are statuses but no types, 1 is both and 4 is neither. An
    // unknown type reads as -1 and an unknown status as -10.
    const struct {
        int in;
        int type;
        int status;
    } filters[] = {{1, 1, 1}, {3, 3, -10}, {-3, -1, -3}, {0, -1, 0}, {4, -1, -10}};
    for (const auto& f : filters) {
        const OLGiftPtr r = OLGiftList::parseGiftInDictionary(QJsonObject{{QStringLiteral("type"), f.in}, {QStringLiteral("status"), f.in}});
        EXPECT_EQ(r->type(), f.type) << f.in;
        EXPECT_EQ(r->status(), f.status) << f.in;
    }

    // Category 3 and status 2 are both rejected and read as -1. The userId fills the receiver, and
    // the sender, which is missing, becomes the absent number as text.
    const OLUserGiftPtr u = OLGiftList::parseUserGiftInDictionary(obj(R"({"id":8,"category":3,"status":2,"userId":5})"));
    EXPECT_EQ(u->userGiftCategory(), -1);
    EXPECT_EQ(u->userGiftStatus(), -1);
    EXPECT_EQ(u->fromUserId(), QString::number(P::kAbsentInt64));
    EXPECT_EQ(u->toUserId(), "5");
    // A gift object exists even when the reply has none, with unknown type and status, so code
    // that reads through gift() needs no null check.
    ASSERT_TRUE(u->gift());
    EXPECT_EQ(u->gift()->type(), -1);
    EXPECT_EQ(u->gift()->status(), -10);
    const OLUserGiftPtr withGift = OLGiftList::parseUserGiftInDictionary(obj(R"({"id":9,"gift":{"id":4,"type":2}})"));
    EXPECT_EQ(withGift->gift()->giftId(), 4);
    // An inner array is no object and is skipped, so three elements give two gifts.
    EXPECT_EQ(OLGiftList::parseUserGiftInArray(arr(R"([{"id":1},[],{"id":2}])")).size(), 2);

    EXPECT_FALSE(OLGiftManager::listOfReply(obj(R"({})")));
    EXPECT_TRUE(OLGiftManager::listOfReply(obj(R"({"list":[]})")));
    // Only a number above 0 means something new: 0, -1 and a missing member all read as false.
    EXPECT_FALSE(OLGiftManager::hasNewOfReply(obj(R"({"hasNew":0})")));
    EXPECT_TRUE(OLGiftManager::hasNewOfReply(obj(R"({"hasNew":2})")));
    EXPECT_FALSE(OLGiftManager::hasNewOfReply(obj(R"({})")));
    EXPECT_FALSE(OLGiftManager::hasNewOfReply(obj(R"({"hasNew":-1})")));
}

TEST(Gifts, ArchivesDecodeFromZeroAndKeepAGift)
{
    OLUserGift u;
    u.setUserGiftId(77);
    u.setTitle(QStringLiteral("生日"));
    // A new user gift already owns a gift, so it can be filled without setting one first.
    u.gift()->setGiftId(2);
    u.gift()->setCategoryDescription(QStringLiteral("节日"));
    OLArchiveWriter w;
    u.encodeWithCoder(w);
    OLUserGift back;
    back.initWithCoder(OLArchiveReader(w.map()));
    EXPECT_EQ(back.userGiftId(), 77);
    // The end of validity was never set, so this is the construction default carried through the
    // archive.
    EXPECT_EQ(back.validEnd(), LLONG_MAX);
    EXPECT_EQ(back.gift()->giftId(), 2);
    EXPECT_EQ(back.gift()->categoryDescription(), QStringLiteral("节日"));

    // Taking keys out of a complete archive imitates one that was written without them.
    QCborMap sparse = w.map();
    sparse.remove(QStringLiteral("valid_end"));
    sparse.remove(QStringLiteral("gift"));
    OLUserGift old;
    old.initWithCoder(OLArchiveReader(sparse));
    EXPECT_EQ(old.validEnd(), 0) << "a missing key reads as 0, not the construction default";
    ASSERT_TRUE(old.gift()) << "the screens draw the gift's picture";
    // With no archived gift, the object still holds a default one, recognisable by the id INT_MIN.
    EXPECT_EQ(old.gift()->giftId(), INT_MIN);
}

TEST(Gifts, MyGiftsDeleteAppendResetAndFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The data root and user id are set before the first save or load because the list's files are
    // placed by them. The temporary folder keeps the test's files away from real data and is
    // removed with dir.
    OLPersistentHelper::setDataRoot(dir.path());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("10086"));
    OLGiftList list;
    auto gift = [](qint64 id) {
        auto g = std::make_shared<OLUserGift>();
        g->setUserGiftId(id);
        return g;
    };
    // The list is captured by reference, so each call shows its state at that moment, in order.
    auto ids = [&list] {
        QList<qint64> out;
        for (const OLUserGiftPtr& g : list.myGiftList())
            out << g->userGiftId();
        return out;
    };
    // Setting the list keeps duplicates, unlike appending, which gives the delete below two gifts
    // with id 1 to choose from. It removes and returns the first, so 1, 2, 1 becomes 2, 1; an id
    // not held returns null.
    list.setMyGiftList({gift(1), gift(2), gift(1)});
    EXPECT_FALSE(list.deleteMyGift(9));
    EXPECT_EQ(list.deleteMyGift(1)->userGiftId(), 1);
    EXPECT_EQ(ids(), (QList<qint64>{2, 1})) << "only the first of two";
    // 2 is already held and the second 3 repeats the first within the same page, so only one gift
    // is added.
    list.appendMyGiftList({gift(2), gift(3), gift(3)});
    EXPECT_EQ(ids(), (QList<qint64>{2, 1, 3})) << "a later page adds only ids not held";

    list.setGiftList({std::make_shared<OLGift>()});
    // Both lists are saved before the reset, so the load that follows can only get the ids back
    // from the file.
    list.saveGiftList();
    list.saveMyGiftList();
    list.reset();
    EXPECT_TRUE(list.myGiftList().isEmpty());
    EXPECT_EQ(list.giftList().size(), 1) << "the catalogue stays";
    list.loadMyGiftList();
    EXPECT_EQ(ids(), (QList<qint64>{2, 1, 3}));

    // A damaged file is logged and skipped: the list in memory stays.
    QFile damaged(OLPersistentHelper::myGiftListPath());
    // Truncate discards the good contents, so no valid data is left behind the damaged bytes.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The escape ends at the g, which is no hex digit, so a byte of value 1 follows the four
    // letters and then the plain text.
    damaged.write("OLKA\x01garbage");
    // Closing flushes the bytes to disk; otherwise the load could still find an empty file.
    damaged.close();
    list.loadMyGiftList();
    EXPECT_EQ(ids(), (QList<qint64>{2, 1, 3}));
    QFile::remove(OLPersistentHelper::myGiftListPath());
    // With the file gone and the memory emptied, gifts appearing after the load could only come
    // from somewhere other than the file.
    list.setMyGiftList({});
    list.loadMyGiftList();
    EXPECT_TRUE(list.myGiftList().isEmpty()) << "no file: nothing changes";
    // The user id is static and outlives this test, so it is cleared for the tests that run
    // afterwards.
    OLPersistentHelper::setCurrentUserId(QString());
}

} // namespace
