// The anonymous feed's and the contests' readers of the service's records, their caches beside the channels
// (detail post, new-comment lists, the daily vote list on the feeds' clock) and the anonymous channels' files.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLFeedClock.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLKeyedArchiver.h"

#include <QDateTime>
#include <QTimeZone>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Passes short JSON records to the anonymous and contest readers and checks the posts, comments
// and praise they return, then checks what the feeds keep in memory and on disk. The feed lists
// and the channel registry are singletons, so the tests that store anything there for a user run
// on a fixture that gives them a folder and resets that state. Time comes from OLFeedClock, which
// lets a test cross midnight by changing a variable. Comment notices enter through the family
// manager, which passes them on to the feed named by their type.
QJsonObject json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    // A typing slip in a record would otherwise yield an empty object, and a check on absent
    // fields could then pass for the wrong reason.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// Elements that are not objects, such as null or 3, are kept, so the list readers' skipping of
// them can be tested.
QJsonArray array(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).array(); }

OLAnonyShareList* anony() { return OLAnonyShareList::getInstance(); }
OLBabyShareList* baby() { return OLBabyShareList::getInstance(); }

// A user folder of its own for each test, and the feeds' clock back to the system's afterwards.
class FeedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so nothing is written without
        // a valid folder.
        ASSERT_TRUE(dir.isValid());
        OLPersistentHelper::setDataRoot(dir.path());
        OLPersistentHelper::setCurrentUserId(QStringLiteral("42"));
        anony()->reset();
        baby()->reset();
        OLChannelBag::getInstance()->reset();
    }
    void TearDown() override
    {
        // A clock function set by a test may refer to that test's local variables, which no longer
        // exist here. It is dropped before anything else runs.
        OLFeedClock::setNow({});
        OLChannelBag::getInstance()->reset();
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
    }
    QTemporaryDir dir;
};

} // namespace

TEST(AnonyRecords, EdgeCasesOfTheAnonymousPost)
{
    // One row holds a record and what must be read from it. A type the reader does not know is
    // expected as -1, while the category is 7 in each row.
    struct Case {
        const char* name;
        const char* record;
        int type;
        int category;
        QStringList pictures;
        QString content;
        QString videoUrl;
        int status;
        bool alias;
    };
    // Picture names are rewritten on reading: a_src.jpg becomes a_ppw_m.jpg. For type 2 the
    // pictures come from the comma-separated picAll, or from content when that is empty, and the
    // text comes from extraCon. For type 3 content holds the video address and wins over videoUrl.
    const Case cases[] = {
        {"unknown type keeps picture and text", R"({"id":1,"type":5,"pic":"a_src.jpg","content":"hi"})", -1, 7,
         {"a_ppw_m.jpg"}, "hi", QString(), 0, false},
        {"pictures from picAll", R"({"id":2,"type":2,"picAll":"a_src.jpg,b_src.jpg","extraCon":"words"})", 2, 7,
         {"a_ppw_m.jpg", "b_ppw_m.jpg"}, "words", QString(), 0, false},
        {"pictures from content when picAll is empty", R"({"id":3,"type":2,"picAll":"","content":"c_src.jpg","extraCon":"t"})",
         2, 7, {"c_ppw_m.jpg"}, "t", QString(), 0, false},
        {"video takes its address from content", R"({"id":4,"type":3,"content":"http://v/1.mp4","extraCon":"t","videoUrl":"x"})",
         3, 7, {}, "t", "http://v/1.mp4", 0, false},
        {"delType number 1 is taken down", R"({"id":5,"type":1,"delType":1})", 1, 7, {}, QString(), QString(), 4, false},
        {"delType text 1 is not", R"({"id":6,"type":1,"delType":"1"})", 1, 7, {}, QString(), QString(), 0, false},
        {"bAlias 256 is an alias post (any non-zero)", R"({"id":7,"type":1,"bAlias":256})", 1, 7, {}, QString(), QString(), 0, true},
        {"bAlias 0 is none", R"({"id":8,"type":1,"bAlias":0})", 1, 7, {}, QString(), QString(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OLSharePtr s = anony()->parseShareInDictionary(json(c.record));
        // A null post would be dereferenced by the checks below, so the test stops here instead.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->type(), c.type);
        EXPECT_EQ(s->category(), c.category);
        EXPECT_EQ(s->role(), 7);
        EXPECT_EQ(s->pictures(), c.pictures);
        EXPECT_EQ(s->content(), c.content);
        // A null string in the row means that the video address is not checked for this record.
        if (!c.videoUrl.isNull()) {
            EXPECT_EQ(s->videoUrl(), c.videoUrl);
        }
        EXPECT_EQ(s->status(), c.status);
        EXPECT_EQ(s->bUseAliasName(), c.alias);
        // The records carry no objectId of their own; an anonymous post uses its id for both.
        EXPECT_EQ(s->objectId(), s->shareId());
    }
}

TEST(AnonyRecords, PostsWithoutIdAreDroppedAndOtherIdsReadNull)
{
    // Two records without an id would read as one id and merge into one post: both are left out.
    const QList<OLSharePtr> page = anony()->parseShareInArray(
        array(R"([{"type":1,"content":"a"}, null, 3, {"id":9,"type":1}, {"type":1,"content":"b"}])"));
    // Of the five elements only the one with id 9 remains: two have no id, and null and 3 are not
    // objects.
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0]->shareId(), QStringLiteral("9"));
    EXPECT_TRUE(page[0]->userId().isNull()) << "an absent author reads null, not the smallest number";
    // An absent time reads as INT64_MIN for a post but as 0 for a comment, as the check further
    // down shows. Code that compares times has to allow for both.
    EXPECT_EQ(page[0]->createAt(), INT64_MIN);

    const OLCommentPtr c = anony()->parseCommentInDictionary(json(R"({"tid":"t","rows":"3","type":9})"));
    EXPECT_TRUE(c->commentId().isNull());
    EXPECT_TRUE(c->userId().isNull());
    EXPECT_EQ(c->createAt(), 0);
    EXPECT_EQ(c->rows(), QStringLiteral("3"));
    EXPECT_EQ(c->type(), 9);
    // Type 9 was read as sent, while 8 is not a known comment type and gives -1.
    EXPECT_EQ(anony()->parseCommentInDictionary(json(R"({"type":8})"))->type(), -1);
    // Groups are keyed by object id. The first group has none and is lost together with its
    // comment, 5 is no object, and in the last group the element 1 is skipped, which leaves the
    // comment y under key "4".
    const auto groups = anony()->parseCommentInArray(array(R"([{"commentList":[{"tid":"x"}]}, 5, {"objectId":4,"commentList":[1,{"tid":"y"}]}])"));
    EXPECT_EQ(groups.keys(), QStringList{QStringLiteral("4")});
    EXPECT_EQ(groups.value(QStringLiteral("4")).size(), 1);
}

TEST(AnonyRecords, PraiseRatioAnnouncementAndForwards)
{
    // An absent "praised" is no praise; 2 is.
    EXPECT_FALSE(anony()->parsePraiseInDictionary(json(R"({"objId":1,"total":3})"))->praised());
    EXPECT_TRUE(anony()->parsePraiseInDictionary(json(R"({"objId":1,"praised":2})"))->praised());
    EXPECT_FALSE(anony()->parsePraiseInDictionary(json(R"({"objId":1,"praised":0})"))->praised());

    // The ratio needs exactly two parts, the vertical one first: 640_480 gives 640 and 480. With
    // one part or three, both values are INT32_MIN, so a half-read size does not occur.
    const struct {
        const char* ratio;
        int vertical, horizontal;
    } ratios[] = {{"640_480", 640, 480}, {"640", INT32_MIN, INT32_MIN}, {"1_2_3", INT32_MIN, INT32_MIN}};
    for (const auto& r : ratios) {
        SCOPED_TRACE(r.ratio);
        const OLSharePtr s = anony()->parseShareInDictionary(json(QStringLiteral(R"({"id":1,"ratio":"%1"})").arg(QLatin1String(r.ratio)).toUtf8()));
        EXPECT_EQ(s->verticalPixel(), r.vertical);
        EXPECT_EQ(s->horizontalPixel(), r.horizontal);
    }

    // The announcement is JSON text inside the record's content string, so it is parsed a second
    // time. Success moves the post to category 19; if the inner text does not parse, the post
    // stays in category 7 and has no announcement.
    const OLSharePtr notice = anony()->parseShareInDictionary(
        json(R"({"id":2,"type":19,"content":"{\"id\":\"n1\",\"title\":\"T\",\"pageIOS\":\"http://p\",\"needLogin\":1}"})"));
    ASSERT_TRUE(notice->announcement());
    EXPECT_EQ(notice->category(), 19);
    EXPECT_EQ(notice->announcement()->title(), QStringLiteral("T"));
    EXPECT_TRUE(notice->announcement()->needLogin());
    EXPECT_EQ(notice->announcement()->createAt(), INT64_MIN);
    const OLSharePtr broken = anony()->parseShareInDictionary(json(R"({"id":3,"type":19,"content":"not json"})"));
    EXPECT_FALSE(broken->announcement());
    EXPECT_EQ(broken->category(), 7);

    // A forward of type 40 without a picture has none, whatever its ratio; 41 carries the contest fields.
    const OLSharePtr f40 = anony()->parseShareInDictionary(json(R"({"id":4,"type":40,"extraCon":"{\"id\":\"8\",\"ratio\":\"3_4\"}"})"));
    ASSERT_TRUE(f40->forwardShare());
    EXPECT_TRUE(f40->forwardShare()->pictures().isEmpty());
    EXPECT_EQ(f40->forwardShare()->verticalPixel(), INT32_MIN);
    EXPECT_EQ(f40->forwardShare()->role(), 7);
    // The inner text of type 41 gives the forwarded post role 20, a praise total and a flower
    // count, whereas the forward of type 40 above has role 7.
    const OLSharePtr f41 = anony()->parseShareInDictionary(
        json(R"({"id":5,"type":41,"extraCon":"{\"id\":\"9\",\"pic\":\"x_src.jpg\",\"praise\":6,\"flower\":2,\"userid\":\"77\"}"})"));
    ASSERT_TRUE(f41->forwardShare() && f41->forwardShare()->praise());
    EXPECT_EQ(f41->forwardShare()->pictures(), QStringList{QStringLiteral("x_src.jpg")}) << "a forward's picture is kept as sent";
    EXPECT_EQ(f41->forwardShare()->praise()->total(), 6);
    EXPECT_EQ(f41->forwardShare()->flowerCount(), 2);
    EXPECT_EQ(f41->forwardShare()->role(), 20);
    // "[1" is cut off on purpose, so the inner parse fails while the outer record is still valid.
    const OLSharePtr bad = anony()->parseShareInDictionary(json(R"({"id":6,"type":40,"extraCon":"[1"})"));
    ASSERT_TRUE(bad->forwardShare()) << "a forward whose text does not parse still has its forwarded post";
    EXPECT_EQ(bad->forwardShare()->category(), 7);
}

TEST(AnonyRecords, AnnouncementArchiveStartsFromZero)
{
    // Only the id is written. The numbers missing from the archive must come back as 0, unlike the
    // JSON reader, which gives INT64_MIN for an absent creation time.
    OLArchiveWriter w;
    w.encodeString(QStringLiteral("id"), QStringLiteral("a"));
    OLAnnouncement a;
    a.initWithCoder(OLArchiveReader(w.map()));
    EXPECT_EQ(a.type(), 0);
    EXPECT_EQ(a.createAt(), 0);
    EXPECT_EQ(a.id(), QStringLiteral("a"));
}

TEST(ContestRecords, EntriesAndTheVoteTotalsOfTheAskedCategory)
{
    // The single picture of this category 4 entry is renamed from x_src.jpg to x_shr_m.jpg, while
    // the two pictures of the category 20 entry below keep their names. The vote count becomes a
    // praise record filed under object id 11, not under id 1.
    const OLSharePtr one = baby()->parseShareInDictionary(4, json(R"({"id":1,"objectId":11,"info":{"picUrl":["x_src.jpg"]},"voteCount":5})"));
    EXPECT_EQ(one->pictures(), QStringList{QStringLiteral("x_shr_m.jpg")});
    ASSERT_TRUE(one->praise());
    EXPECT_EQ(one->praise()->total(), 5);
    EXPECT_EQ(one->praise()->objectId(), QStringLiteral("11"));
    // The category asked for wins over the one in the record: 20 is passed in, the record says 4,
    // and the post gets 20.
    const OLSharePtr two = baby()->parseShareInDictionary(20, json(R"({"id":2,"objectId":12,"category":4,"info":{"picUrl":["a_src.jpg","b_src.jpg"]}})"));
    EXPECT_EQ(two->pictures(), (QStringList{QStringLiteral("a_src.jpg"), QStringLiteral("b_src.jpg")}));
    EXPECT_EQ(two->category(), 20);
    EXPECT_EQ(two->role(), 20);
    EXPECT_FALSE(baby()->parseShareInDictionary(4, json(R"({"objectId":3})"))) << "an entry without an id is dropped";

    // Totals are grouped by category and then by object id. Category 4 is present but empty, so
    // asking for it must not pick up the 5 votes listed under 20.
    const QJsonObject stats = json(R"({"4":{},"20":{"77":5}})");
    EXPECT_TRUE(baby()->parsePraiseInDic(stats, 4).isEmpty());
    const auto hot = baby()->parsePraiseInDic(stats, 20);
    ASSERT_EQ(hot.size(), 1) << "hot-mom totals are read under their own category";
    EXPECT_EQ(hot[0]->objectId(), QStringLiteral("77"));
    EXPECT_EQ(hot[0]->total(), 5);
}

TEST_F(FeedFolder, VoteListLastsOneUtcDay)
{
    // 23:59:59 UTC, then one second later: a new UTC day whatever the local date.
    const qint64 beforeMidnight = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59), QTimeZone::utc()).toMSecsSinceEpoch();
    qint64 now = beforeMidnight;
    // The clock reads the variable by reference, so adding to now later moves the feeds' time
    // without setting the function again.
    OLFeedClock::setNow([&now] { return now; });
    // Puts the list on the clock's current day before anything is added; a list dated to another
    // day would be emptied by the next refresh.
    baby()->ignoreRefresh();
    const OLChannelPara para = OLChannelPara::initWith(4, 0);
    auto entry = std::make_shared<OLShare>();
    entry->setShareId(QStringLiteral("1"));
    entry->setObjectId(QStringLiteral("9"));
    entry->setRole(4);
    entry->setCategory(4);
    OLChannelBag::getInstance()->getChannel(para)->addShareList({entry}, true);
    // The same entry goes into a second channel, to show that a vote hides it only in the channel
    // it was cast in.
    OLChannelBag::getInstance()->getChannel(OLChannelPara::initWith(4, 2))->addShareList({entry}, true);
    baby()->ignoreAdd(QStringLiteral("9"), para);
    // Written to disk now, because the reset below drops the list from memory and the later checks
    // depend on reading it back.
    baby()->ignoresSave();
    EXPECT_TRUE(baby()->getShareListVoting(para).isEmpty());
    EXPECT_EQ(baby()->getShareListVoting(OLChannelPara::initWith(4, 2)).size(), 1) << "another channel keeps it";

    // The file is the user's: another user starts empty; the same user reads it back.
    baby()->reset();
    // The entry is still in the channel, so an empty voting list here proves that the vote came
    // back from the file.
    baby()->ignoresLoad();
    EXPECT_TRUE(baby()->getShareListVoting(para).isEmpty());
    baby()->ignoreRefresh();
    EXPECT_TRUE(baby()->getShareListVoting(para).isEmpty()) << "the same UTC day keeps the list";
    OLPersistentHelper::setCurrentUserId(QStringLiteral("43"));
    // Changing the user id alone does not show what user 43 has on disk; the list is dropped and
    // loaded again under the new user.
    baby()->reset();
    baby()->ignoresLoad();
    EXPECT_TRUE(baby()->ignoreShareDic().isEmpty());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("42"));
    baby()->ignoresLoad();

    // One second takes the clock from 23:59:59 on 1 March to 00:00:00 UTC on 2 March.
    now += 1000;
    baby()->ignoreRefresh();
    EXPECT_EQ(baby()->getShareListVoting(para).size(), 1) << "past UTC midnight the entry is back";
    // The stored date is the number of whole UTC days since 1970, with 86400000 milliseconds to a
    // day. Here it goes from 20513 to 20514.
    EXPECT_EQ(baby()->ignoreDate(), now / 86400000);
}

TEST_F(FeedFolder, DetailCommentsAndTheNewCommentListsPerUser)
{
    auto fresh = std::make_shared<OLShare>();
    fresh->setShareId(QStringLiteral("5"));
    fresh->setObjectId(QStringLiteral("5"));
    fresh->setSpec(QStringLiteral("话题"));
    fresh->setBUseAliasName(true);
    anony()->setdetailShare(fresh);
    // The cache keeps a post of its own, not the one passed in, so the checks have to read it back
    // through detailShare().
    const OLSharePtr detail = anony()->detailShare();
    EXPECT_EQ(detail->spec(), QStringLiteral("话题"));
    EXPECT_TRUE(detail->bUseAliasName());
    auto c = std::make_shared<OLComment>();
    c->setTid(QStringLiteral("t1"));
    anony()->addShareCommentFreedomByObjectId(QStringLiteral("5"), c);
    auto again = std::make_shared<OLComment>();
    again->setTid(QStringLiteral("t1"));
    again->setCommentId(QStringLiteral("77"));
    // The second comment repeats tid t1 and brings the id. It is not listed again; its id goes to
    // the object added first, which is why c is checked and not again.
    anony()->addShareCommentFreedomByObjectId(QStringLiteral("5"), again);
    EXPECT_EQ(detail->commentCount(), 1);
    EXPECT_EQ(c->commentId(), QStringLiteral("77")) << "the comment already listed by tid takes the id";
    anony()->deleteShareCommentFreedomByCommentId(QStringLiteral("77"));
    EXPECT_EQ(detail->commentCount(), 0) << "deleting lowers the count";

    auto entry = std::make_shared<OLRealTimeComment>();
    entry->commentId = QStringLiteral("1");
    anony()->addRealTimeComment(entry);
    anony()->saveRealTimeCommentList();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Caches/42/anonyRealTimeCommentList.dat")));
    OLPersistentHelper::setCurrentUserId(QStringLiteral("43"));
    // Loading replaces what is in memory. User 43 has no file, so the count must fall to 0 and not
    // keep the entry of user 42.
    anony()->loadRealTimeCommentList();
    EXPECT_EQ(anony()->countUnreadRealTimeComment(), 0) << "another user sees none of the first one's entries";
    OLPersistentHelper::setCurrentUserId(QStringLiteral("42"));
    anony()->loadRealTimeCommentList();
    EXPECT_EQ(anony()->countUnreadRealTimeComment(), 1);
}

TEST_F(FeedFolder, AnonymousChannelFilesKeepNoOtherUsersNames)
{
    const OLChannelPara para = OLChannelPara::initWithAnony(0, -1);
    const OLChannelPtr channel = OLChannelBag::getInstance()->getChannel(para);
    // The record has a real name, a signature and an alias, so one saved file can show which of
    // them are written.
    channel->addShareList(anony()->parseShareInArray(array(R"([{"id":1,"fromUser":7,"realName":"张三","sign":"签名","aliasName":"小猫"}])")),
                          true);
    auto comment = std::make_shared<OLComment>();
    comment->setUserId(QStringLiteral("8"));
    comment->setName(QStringLiteral("李四"));
    // A comment carries a name as well, and it has to be left out of the file just like the
    // author's.
    channel->shareList()[0]->commentList().append(comment);
    channel->saveShareList();
    QFile f(channel->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The raw bytes are searched, so a name would be found in whatever field it was stored. The
    // alias check below also proves that text is stored as plain UTF-8; without it these three
    // checks could pass merely because the encoding differs.
    EXPECT_FALSE(bytes.contains(QStringLiteral("张三").toUtf8()));
    EXPECT_FALSE(bytes.contains(QStringLiteral("签名").toUtf8()));
    EXPECT_FALSE(bytes.contains(QStringLiteral("李四").toUtf8()));
    EXPECT_TRUE(bytes.contains(QStringLiteral("小猫").toUtf8())) << "the alias stays";
    EXPECT_EQ(channel->shareList()[0]->name(), QStringLiteral("张三")) << "memory keeps what the service sent";
    // With the registry empty, getChannel makes a new channel that fills itself from the file.
    OLChannelBag::getInstance()->reset();
    const OLSharePtr read = OLChannelBag::getInstance()->getChannel(para)->shareList().value(0);
    ASSERT_TRUE(read);
    // The author's id is still written, as the text "7" read from the number 7; it is the names
    // that are left out.
    EXPECT_EQ(read->userId(), QStringLiteral("7"));
}

// The family feed takes every comment notice and hands those of the anonymous feed (7) and the contests (8, 20)
// to the managers it was given; a comment of the signed-in user (the account the feeds were given) adds no
// new-comment entry, anybody else's adds one to its own feed only.
TEST_F(FeedFolder, CommentNoticesReachTheFeedTheyBelongTo)
{
    // Declared before the managers, which hold a pointer to it, so that it is destroyed after
    // them.
    OLAccountManager accounts;
    auto own = std::make_shared<OLAccount>();
    own->setUserId(QStringLiteral("42"));
    accounts.setAccount(own);
    const OLFeedUser user{.login = nullptr, .accounts = &accounts};
    OLAnonyShareManger anonymous(user);
    OLBabyShareManger contests(user);
    OLShareManager family(user, &anonymous, &contests);
    // The expected counts run on from row to row, so the order of the rows matters. The contests'
    // count goes 0, 1, 2 and then stays at 2, because the last two rows are comments by user 42
    // and add nothing.
    struct Case {
        const char* name;
        int type;
        qint64 author;
        int anonymous; // new-comment entries after it
        int contests;
    };
    const Case cases[] = {
        {"anonymous feed", 7, 5, 1, 0},          {"contest", 8, 5, 1, 1},          {"hot contest", 20, 6, 1, 2},
        {"own anonymous comment", 7, 42, 1, 2}, {"own contest comment", 8, 42, 1, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each notice its own comment id, tid and object id, so that none can be
        // taken for a repeat of an earlier one.
        ++n;
        OLSipNotification notice;
        notice.setType(OLSipNotificationType::AddComment);
        notice.setExtra(QJsonObject{{"type", c.type}, {"id", 900 + n}, {"tid", QStringLiteral("t%1").arg(n)},
                                    {"userId", c.author}, {"content", "x"},
                                    {"objInfo", QJsonObject{{"id", 5}, {"objectId", 50 + n}}}});
        family.processNotificationAddComment(notice);
        EXPECT_EQ(anonymous.countUnreadRealTimeComment(), c.anonymous);
        EXPECT_EQ(contests.countUnreadRealTimeComment(), c.contests);
        // The family feed only passes these notices on; an entry of its own would count the same
        // comment twice.
        EXPECT_EQ(family.countUnreadRealTimeComment(), 0);
    }
}

TEST(AnonyComments, OrderingReversesWithThePhonesOwnComments)
{
    // The last argument tells a comment from the service from one made on the phone. The phone's
    // own carries INT64_MIN as its time, which says nothing about its place in the list.
    const auto comment = [](const char* tid, qint64 at, bool fromServer) {
        auto c = std::make_shared<OLComment>();
        c->setTid(QLatin1String(tid));
        c->setCreateAt(at);
        c->setIsHttped(fromServer);
        return c;
    };
    QList<OLCommentPtr> list = {comment("a", 1, true), comment("b", 2, true), comment("local", INT64_MIN, false), comment("c", 3, true)};
    OLAnonyShareManger::adjustCommentsSort(list, false);
    EXPECT_EQ(list.size(), 4) << "already oldest first";
    // The whole list is turned round, not sorted by time. Sorting newest first would give c, b, a,
    // local, since INT64_MIN is the smallest time; turning a, b, local, c keeps the phone's
    // comment between b and c.
    OLAnonyShareManger::adjustCommentsSort(list, true);
    QStringList tids;
    for (const auto& c : list)
        tids << c->tid();
    EXPECT_EQ(tids, (QStringList{"c", "local", "b", "a"})) << "the phone's own comment turns with the list";
}
