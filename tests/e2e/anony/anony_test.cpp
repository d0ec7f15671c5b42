// The anonymous feed and the photo contests between two users through devserver: this test process (A) runs the registry on its own
// data root, an olcore child (B) a second core on another. Posts, lists, comments on floors, reports, blocks and
// deletion go over HTTP; the new-post (902) and comment (1100) notices come from the service's sender over SIP.
#include "olcore_child.h"
#include "test_media.h"
#include "test_pictures.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLOriginalSipNotice.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLMemberPointsManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/Model/OLFeedClock.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLShareManager.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kRealName = QStringLiteral("王小明");
const QString kAlias = QStringLiteral("匿名猫");

struct Local {
    oltest::SipDevServer server{"anony salt"};
    oltest::TempDir root{"ol-anony"};
    QObject owner;
    QStringList events;
    bool eventsOnMain = true;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        OLAnonyShareManger* m = anony();
        if (!m)
            return;
        for (const OLEventHandler* e : {&m->eventShareUserUpdate(), &m->eventShareCommonUpdate(), &m->eventShareCommonNew(),
                                        &m->eventRealTimeCommentUpdate(), &m->eventUnReadCountChanged()})
            e->attachBlock(
                [this](const OLNotification& n) {
                    eventsOnMain = eventsOnMain && ol::isMainThread();
                    events << n.name();
                },
                &owner);
    }
    static OLAnonyShareManger* anony() { return OLFactory::GetInstance()->anonyShareManger(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

struct Remote : oltest::OlcoreChild {
    explicit Remote(const std::string& name) : OlcoreChild(local().root.path() + "/" + name, local().server) {}
};

Remote& remoteB()
{
    static Remote* b = oltest::endedAtExit(new Remote("b"));
    return *b;
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QString::fromStdString(local().root.path()) + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A call's final answer (progress reports of posts and downloads kept apart).
struct Answer {
    std::optional<OLAsyncResult> result;
    QList<int> states;
    OLAsyncCallback callback()
    {
        return OLAsyncCallback([this](const OLAsyncResult& r) {
            const QVariant v = r.result();
            const bool post = v.metaType() == QMetaType::fromType<OLAddingShareResultPtr>();
            const bool download = v.metaType() == QMetaType::fromType<OLDownloadingVideoResult>();
            if (post || download) {
                states << (post ? v.value<OLAddingShareResultPtr>()->state : v.value<OLDownloadingVideoResult>().state);
                if (states.last() < 2 && r.successed())
                    return;
            }
            result = r;
        });
    }
    bool wait(int ms = 30000) { return oltest::waitUntil([this] { return result.has_value(); }, ms); }
    bool ok() const { return result && result->successed(); }
};

OLSharePtr postOf(const Answer& a)
{
    return a.result ? a.result->result().value<OLAddingShareResultPtr>()->share : nullptr;
}

// The anonymous feed's files under a folder (its channels, role 7, and its new-comment list) that hold the text.
QStringList filesHolding(const QString& folder, const QString& text, int* scanned)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        const QString name = QFileInfo(path).fileName();
        if (!name.contains(QLatin1String("_r7_")) && !name.startsWith(QLatin1String("anony")))
            continue;
        ++*scanned;
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
            found << path;
    }
    return found;
}

class AnonyFeedE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }

    // A's name and alias, set once.
    void nameA()
    {
        static bool done = false;
        if (done)
            return;
        OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
        Answer named, aliased;
        OLError error;
        ASSERT_TRUE(accounts->asyncModifyAccountDetail(OLAccountItemRealName, kRealName, named.callback(), &error)) << error.code();
        ASSERT_TRUE(named.wait() && named.ok());
        ASSERT_TRUE(accounts->asyncModifyAccountAlias(kAlias, aliased.callback(), &error)) << error.code();
        ASSERT_TRUE(aliased.wait() && aliased.ok());
        done = true;
    }
    Local& l = local();
};

TEST_F(AnonyFeedE2E, PostCommentFloorsReportBlockAndDelete)
{
    nameA();
    Remote& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLAnonyShareManger* m = Local::anony();
    const QString a = Local::userId();

    // A posts with its alias and a topic; the 902 notice completes the ids of the one object the lists hold.
    m->getShareListUser(a);
    Answer posted;
    OLError error;
    ASSERT_TRUE(m->asyncAddShareText(QStringLiteral("今晚的秘密"), QStringLiteral("心情"), true, posted.callback(), &error));
    ASSERT_TRUE(posted.wait());
    ASSERT_TRUE(posted.ok()) << posted.result->error().code();
    const OLSharePtr post = postOf(posted);
    ASSERT_TRUE(post);
    EXPECT_EQ(m->getShareListCommon().value(0), post);
    ASSERT_TRUE(oltest::waitUntil([&] { return !post->shareId().isEmpty() && !post->objectId().isEmpty(); }, 20000));
    const std::string objectId = post->objectId().toStdString();

    // B's newest list shows the alias and the topic; B's files keep no real name of A.
    b.command("anony list 0");
    ASSERT_FALSE(b.waitLine("anony list [^\n]*" + objectId).empty()) << b.log();
    b.command("anony show 0");
    const auto shown = b.waitLine("anony record " + objectId + " [^\n]*");
    ASSERT_FALSE(shown.empty()) << b.log();
    const std::string record = shown[0];
    EXPECT_NE(record.find(" " + a.toStdString() + " " + kAlias.toStdString() + " 1 1 0 "), std::string::npos) << record;
    EXPECT_NE(record.find("心情 今晚的秘密"), std::string::npos) << record;
    ASSERT_TRUE(b.waitOut("event anony.common")) << "the counts follow the list";
    int scanned = 0;
    EXPECT_EQ(filesHolding(QString::fromStdString(local().root.path() + "/b/data"), kRealName, &scanned).join(QLatin1Char(' ')).toStdString(), "");
    EXPECT_GE(scanned, 1) << "B's newest list is on disk";

    // B comments: A gains one unread entry (and the unread-count event), B's comment is floor 1.
    l.events.clear();
    b.command("anony comment " + objectId + " 写得真好");
    ASSERT_FALSE(b.waitLine("anony comment \\S+ 1 0\n").empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return m->countUnreadRealTimeComment() == 1; }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return l.events.contains(QLatin1String(OLEventShareUnReadCountChanged)); }));
    ASSERT_EQ(post->commentList().size(), 1);
    EXPECT_EQ(post->commentList()[0]->rows(), QStringLiteral("1"));

    // A answers floor 1; B's copy of the post files A's comment by its tid.
    Answer answered;
    ASSERT_TRUE(m->asyncAddComment(post->objectId(), b.number(), QString(), QString(), 7, QStringLiteral("1"),
                                   QStringLiteral("谢谢"), false, false, answered.callback(), &error));
    ASSERT_TRUE(answered.wait());
    ASSERT_TRUE(answered.ok()) << answered.result->error().code();
    const OLCommentPtr mine = answered.result->result().value<OLCommentPtr>();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->rows(), QStringLiteral("2"));
    ASSERT_FALSE(b.waitLine("event anony.realtime \\d+ " + mine->tid().toStdString()).empty()) << b.log();
    b.command("anony show 0");
    ASSERT_FALSE(b.waitLine("anony floor " + objectId + " \\d+ " + mine->tid().toStdString() + " 2 7").empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return !mine->commentId().isEmpty(); }, 20000)) << "A's own 1100 gives the id";
    EXPECT_EQ(m->countUnreadRealTimeComment(), 1) << "A's own comment is no unread entry";

    // Reports past the threshold make A's comment type 9 in the next comment page.
    l.server.post("/test/moderation/threshold", {{"count", 1}});
    b.command("anony report comment " + a.toStdString() + " " + mine->commentId().toStdString());
    ASSERT_TRUE(b.waitOut("anony report ok")) << b.log();
    Answer page;
    ASSERT_TRUE(m->asyncGetCommentRefresh(500, post, page.callback(), &error));
    ASSERT_TRUE(page.wait() && page.ok());
    ASSERT_EQ(post->commentList().size(), 2);
    EXPECT_EQ(post->commentList()[1]->type(), 9);
    EXPECT_EQ(post->commentList()[0]->type(), 7);

    // B blocks A: A's posts leave B's next refresh.
    b.command("anony block " + a.toStdString());
    ASSERT_TRUE(b.waitOut("anony block ok")) << b.log();
    const auto lists = [&b] {
        const std::string out = b.out();
        size_t n = 0;
        for (size_t at = out.find("anony list"); at != std::string::npos; at = out.find("anony list", at + 1))
            ++n;
        return n;
    };
    const size_t listed = lists();
    b.command("anony list 0");
    ASSERT_TRUE(oltest::waitUntil([&] { return lists() > listed; }, 20000)) << b.log();
    const std::string out = b.out();
    const size_t last = out.rfind("anony list");
    EXPECT_EQ(out.substr(last, out.find('\n', last) - last).find(objectId), std::string::npos) << out.substr(last);

    // A deletes: the post and its new-comment entries go.
    Answer deleted;
    ASSERT_TRUE(m->asyncDeleteShare(post->shareId(), deleted.callback(), &error));
    ASSERT_TRUE(deleted.wait() && deleted.ok());
    EXPECT_FALSE(m->getShareListCommon().contains(post));
    EXPECT_EQ(m->countUnreadRealTimeComment(), 0);
    EXPECT_TRUE(m->getRealTimeCommentList().isEmpty());
}

// A post's page reads its counts; the service holds that answer while the user praises the post. The counts,
// read before the praise and answered after it, leave the praise as its answer set it.
TEST_F(AnonyFeedE2E, CountsAPostsPageReadBeforeAPraiseLeaveThePraise)
{
    OLAnonyShareManger* m = Local::anony();
    Answer posted;
    OLError error;
    ASSERT_TRUE(m->asyncAddShareText(QStringLiteral("第一次自己睡"), QStringLiteral("心情"), false, posted.callback(), &error));
    ASSERT_TRUE(posted.wait() && posted.ok());
    const OLSharePtr post = postOf(posted);
    ASSERT_TRUE(post);
    ASSERT_TRUE(oltest::waitUntil([&] { return !post->shareId().isEmpty() && !post->objectId().isEmpty(); }, 20000));
    int updates = 0;
    QObject owner;
    m->eventShareCommonUpdate().attachBlock([&](const OLNotification&) { ++updates; }, &owner);

    const auto stall = [&](const std::string& query) { return l.server.get("/test/stall?key=sharecounts" + query); };
    stall("&ms=30000&user=" + Local::userId().toStdString()); // A's own read: B's core reads counts too
    Answer info;
    m->asyncGetShareInfo(post->shareId(), post->category(), true, info.callback(), &error);
    ASSERT_TRUE(info.wait() && info.ok());
    ASSERT_TRUE(oltest::waitUntil([&] { return !stall("").value("pending", true); }, 30000)) << "the counts were read";

    Answer praised;
    ASSERT_TRUE(m->asyncPraiseShare(post->userId(), post->objectId(), post->category(), praised.callback(), &error));
    ASSERT_TRUE(praised.wait() && praised.ok());
    // Other reads of the new post (its notice, the list's counts) may tell of updates too: the praise's own is one.
    ASSERT_TRUE(oltest::waitUntil([&] { return updates >= 1; }, 20000)) << "the praise's own update";
    ASSERT_TRUE(post->praise());
    EXPECT_TRUE(post->praise()->praised());
    EXPECT_EQ(post->praise()->total(), 1);

    const int seen = updates;
    stall("&release=1");
    ASSERT_TRUE(oltest::waitUntil([&] { return updates > seen; }, 30000)) << "the held counts arrived";
    EXPECT_TRUE(post->praise()->praised()) << "counts read before the praise do not take it back";
    EXPECT_EQ(post->praise()->total(), 1);
}

TEST_F(AnonyFeedE2E, PicturesWithProgressAndARefusedVideoLeavesNoCopy)
{
    OLAnonyShareManger* m = Local::anony();
    const QByteArray png = QByteArray::fromStdString(oltest::tinyPng());
    const QStringList pictures = {writeFile("a1.png", png), writeFile("a2.png", png), writeFile("a3.png", png)};
    Answer posted;
    OLError error;
    ASSERT_TRUE(m->asyncAddSharePictures(QStringLiteral("三张"), QString(), pictures, 720, 1280, false, true, posted.callback(), &error));
    ASSERT_TRUE(posted.wait());
    ASSERT_TRUE(posted.ok()) << posted.result->error().code() << " " << l.server.errorLog();
    EXPECT_TRUE(posted.states.contains(1)) << "upload progress reported";
    EXPECT_EQ(posted.states.last(), 2);
    const OLSharePtr post = postOf(posted);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->pictures().size(), 3);
    EXPECT_EQ(m->getShareListCommon().value(0), post);

    // A picture part that is no picture is refused by the service (the parts are typed by their content).
    Answer refusedPicture;
    const QString fake = writeFile("fake.png", QByteArray("not a picture at all"));
    ASSERT_TRUE(m->asyncAddSharePictures(QString(), QString(), {fake}, 1, 1, false, false, refusedPicture.callback(), &error));
    ASSERT_TRUE(refusedPicture.wait());
    EXPECT_FALSE(refusedPicture.ok());
    EXPECT_EQ(refusedPicture.states.last(), 3);

    // The service refuses a video: its copy leaves the share video folder.
    const QDir videos(OLPersistentHelper::shareVideoPath());
    const QStringList before = videos.entryList(QDir::Files);
    l.server.post("/test/feed/refuse", {{"endpoint", "UploadVideo"}, {"code", "ERROR_00500"}});
    Answer video;
    ASSERT_TRUE(m->asyncAddShareVideo(QStringLiteral("视频"), QString(), writeFile("v.mp4", QByteArray::fromStdString(oltest::movieFile(4096, 'v'))), 3, 720, 1280,
                                      pictures[0], false, false, video.callback(), &error));
    ASSERT_TRUE(video.wait());
    EXPECT_FALSE(video.ok());
    EXPECT_EQ(video.result->error().serverCode(), QStringLiteral("ERROR_00500"));
    EXPECT_EQ(videos.entryList(QDir::Files), before);
}

TEST_F(AnonyFeedE2E, AVideoChangedOnTheServerIsDownloadedAfreshAfterACut)
{
    OLAnonyShareManger* m = Local::anony();
    const QByteArray bytes = QByteArray::fromStdString(oltest::movieFile(64 * 1024, 3));
    const QByteArray png = QByteArray::fromStdString(oltest::tinyPng());
    Answer posted;
    OLError error;
    ASSERT_TRUE(m->asyncAddShareVideo(QStringLiteral("变"), QString(), writeFile("changing.mp4", bytes), 3, 720, 1280,
                                      writeFile("changing.png", png), false, false, posted.callback(), &error));
    ASSERT_TRUE(posted.wait());
    ASSERT_TRUE(posted.ok()) << posted.result->error().code() << " " << l.server.errorLog();
    const QString url = postOf(posted)->videoUrl();
    ASSERT_FALSE(url.isEmpty());
    const QString cached = m->getShareVideoByUrl(url);
    ASSERT_FALSE(cached.isEmpty()) << "the own video plays from the cache";
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QFile::remove(cached);

    // A download cut mid-file keeps its part; the file then changes on the server from its first byte (a new
    // ETag), so the next download may not resume onto the old part: it fetches the new file whole.
    l.server.post("/test/feed/cut", {{"bytes", 20000}});
    Answer cut;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, cut.callback()));
    ASSERT_TRUE(cut.wait());
    EXPECT_FALSE(cut.ok());
    EXPECT_TRUE(m->getShareVideoByUrl(url).isEmpty());
    const QByteArray changed = QByteArray("another video ").repeated(5000);
    l.server.post("/test/feed/replace", {{"url", url.toStdString()}, {"content", changed.toStdString()}});
    Answer fresh;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, fresh.callback()));
    ASSERT_TRUE(fresh.wait());
    ASSERT_TRUE(fresh.ok()) << fresh.result->error().code();
    EXPECT_EQ(m->getShareVideoByUrl(url), cached);
    EXPECT_EQ(read(cached), changed);
}

TEST_F(AnonyFeedE2E, ForgedNoticesChangeNothing)
{
    OLAnonyShareManger* m = Local::anony();
    Remote& b = remoteB();
    ASSERT_FALSE(b.userId().empty());
    Answer posted;
    ASSERT_TRUE(m->asyncAddShareText(QStringLiteral("真的"), QString(), false, posted.callback()));
    ASSERT_TRUE(posted.wait() && posted.ok());
    const OLSharePtr post = postOf(posted);
    ASSERT_TRUE(oltest::waitUntil([&] { return !post->shareId().isEmpty(); }, 20000));
    const QString shareId = post->shareId();
    const int unread = m->countUnreadRealTimeComment();
    // Events of earlier work still queued on the main loop arrive before a marker posted now.
    m->setRealTimeCommentRead(QStringLiteral("no such comment"));
    ASSERT_TRUE(oltest::waitUntil([&] { return l.events.contains(QLatin1String(OLEventShareUnReadCountChanged)); }));
    l.events.clear();

    // B (not the service's sender) sends what would be a comment notice and a new-post notice.
    const auto forge = [&](int type, const QJsonObject& extra) {
        auto n = std::make_shared<OLOriginalSipNotice>();
        n->setType(QString::fromLatin1(OLSipContentTypePlain));
        n->setFromUserId(b.number());
        n->setBody(QString::fromUtf8(QJsonDocument(QJsonObject{{"noticeType", type}, {"senderId", b.number()},
                                                               {"createAt", 1}, {"extraInfo", extra}})
                                         .toJson(QJsonDocument::Compact)));
        OLFactory::GetInstance()->noticeManager()->processOriginalSipNotice(n);
    };
    forge(1100, QJsonObject{{"type", 7}, {"id", 999}, {"tid", "forged"}, {"userId", b.number().toLongLong()}, {"content", "x"},
                            {"objInfo", QJsonObject{{"id", shareId.toLongLong()}, {"objectId", shareId.toLongLong()}}}});
    forge(902, QJsonObject{{"userId", Local::userId().toLongLong()}, {"tid", post->tid()}, {"id", 1}, {"objectId", 2}});
    m->setRealTimeCommentRead(QStringLiteral("no such comment"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !l.events.isEmpty(); }));
    EXPECT_EQ(m->countUnreadRealTimeComment(), unread);
    EXPECT_TRUE(post->commentList().isEmpty());
    EXPECT_EQ(post->shareId(), shareId);
    // (The post's own 902 may still arrive meanwhile: it gives the same ids.)
    EXPECT_FALSE(l.events.contains(QLatin1String(OLEventAnonyRealTimeCommentUpdate)));
    EXPECT_FALSE(l.events.contains(QLatin1String(OLEventAnonyShareCommonNew)));
}

class ContestE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { OLFeedClock::setNow({}); }
    static OLBabyShareManger* contests() { return OLFactory::GetInstance()->babyShareManger(); }
    // Refreshes a channel and waits for its counts.
    void refresh(const OLChannelPara& para)
    {
        Answer listed;
        OLError error;
        ASSERT_TRUE(contests()->asyncGetShareListChannelRefresh(20, para, listed.callback(), &error)) << error.code();
        ASSERT_TRUE(listed.wait() && listed.ok()) << (listed.result ? listed.result->error().code() : -1);
    }
    Local& l = local();
};

TEST_F(ContestE2E, VotesOncePerUtcDayAndHotMomTotalsShow)
{
    Remote& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const nlohmann::json seeded = l.server.post("/test/contests/seed", {{"entries", nlohmann::json::array({
        {{"userId", b.userId()}, {"role", 4}, {"content", "宝宝"}, {"picUrl", "http://p/x_src.jpg"}, {"votes", 2}},
        {{"userId", b.userId()}, {"role", 20}, {"content", "辣妈"}, {"picUrl", "http://p/y_src.jpg"}, {"votes", 5}}})}});
    ASSERT_TRUE(seeded.is_object() && seeded["objectIds"].size() == 2) << seeded.dump();
    const QString baby = QString::number(seeded["objectIds"][0].get<long long>());
    const QString hot = QString::number(seeded["objectIds"][1].get<long long>());
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    OLFeedClock::setNow([&now] { return now; });

    // The entry sits in the newest and the hot list: two cached copies.
    const OLChannelPara newest = OLChannelPara::initWith(4, 0), hottest = OLChannelPara::initWith(4, 2);
    refresh(newest);
    refresh(hottest);
    const auto copyIn = [&](const OLChannelPara& para) -> OLSharePtr {
        for (const auto& s : contests()->getShareListChannel(para))
            if (s->objectId() == baby)
                return s;
        return nullptr;
    };
    const OLSharePtr first = copyIn(newest), second = copyIn(hottest);
    ASSERT_TRUE(first && second && first->praise() && second->praise());
    ASSERT_TRUE(oltest::waitUntil([&] { return first->praise()->total() == 2 && second->praise()->total() == 2; }));

    // A vote raises every copy once and answers the record.
    Answer voted;
    OLError error;
    ASSERT_TRUE(contests()->asyncPraiseShare(b.number(), baby, 4, voted.callback(), &error));
    ASSERT_TRUE(voted.wait());
    ASSERT_TRUE(voted.ok()) << voted.result->error().code();
    ASSERT_TRUE(voted.result->result().value<OLPraisePtr>());
    EXPECT_EQ(first->praise()->total(), 3);
    EXPECT_EQ(second->praise()->total(), 3);
    EXPECT_TRUE(first->praise()->praised());
    const auto votingIds = [&] {
        QStringList ids;
        for (const auto& s : contests()->getShareListVoting(newest))
            ids << s->objectId();
        return ids;
    };
    EXPECT_FALSE(votingIds().contains(baby));

    // A second vote the same day is refused with the contest's text and changes no total.
    Answer again;
    ASSERT_TRUE(contests()->asyncPraiseShare(b.number(), baby, 4, again.callback(), &error));
    ASSERT_TRUE(again.wait());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.result->error().message(), QStringLiteral("今天已经赞过，明天再来吧!"));
    EXPECT_EQ(first->praise()->total(), 3);
    EXPECT_FALSE(votingIds().contains(baby));

    // Past UTC midnight on both clocks the entry is back on the voting list and takes a vote again.
    const qint64 nextDay = (now / 86400000 + 1) * 86400000 + 1000;
    l.server.get("/test/clock?advance=" + std::to_string(nextDay - now));
    now = nextDay;
    refresh(newest);
    EXPECT_TRUE(votingIds().contains(baby));
    Answer tomorrow;
    ASSERT_TRUE(contests()->asyncPraiseShare(b.number(), baby, 4, tomorrow.callback(), &error));
    ASSERT_TRUE(tomorrow.wait());
    EXPECT_TRUE(tomorrow.ok()) << tomorrow.result->error().code();

    // Hot-mom totals arrive under their own category and show on the entry.
    const OLChannelPara hotNewest = OLChannelPara::initWith(20, 0);
    refresh(hotNewest);
    OLSharePtr hotEntry;
    for (const auto& s : contests()->getShareListChannel(hotNewest))
        if (s->objectId() == hot)
            hotEntry = s;
    ASSERT_TRUE(hotEntry && hotEntry->praise());
    EXPECT_EQ(hotEntry->category(), 20);
    EXPECT_EQ(hotEntry->praise()->total(), 5);

    // B comments on its entry from the other client; a vote for an ended season is refused.
    b.command("contest list 4 0");
    ASSERT_FALSE(b.waitLine("contest list [^\n]*").empty()) << b.log();
    b.command("contest comment 4 " + baby.toStdString() + " 好可爱");
    ASSERT_FALSE(b.waitLine("contest comment [0-9a-f]+").empty()) << b.log();
    l.server.post("/test/contests/end", {{"role", 20}});
    Answer ended;
    ASSERT_TRUE(contests()->asyncPraiseShare(b.number(), hot, 20, ended.callback(), &error));
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(ended.result->error().message(), QStringLiteral("宝宝秀投票已结束，请关注下期新活动！"));
}

TEST_F(ContestE2E, ThreeFlowersCostThirtyPointsAndRaiseEveryCopyBeforeTheAnswer)
{
    Remote& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const nlohmann::json seeded = l.server.post("/test/contests/seed", {{"entries", nlohmann::json::array({
        {{"userId", b.userId()}, {"role", 4}, {"content", "花"}, {"picUrl", "http://p/f_src.jpg"}, {"flowers", 4}}})}});
    ASSERT_TRUE(seeded.is_object() && seeded["objectIds"].size() == 1) << seeded.dump();
    const QString entry = QString::number(seeded["objectIds"][0].get<long long>());
    const OLChannelPara newest = OLChannelPara::initWith(4, 0), hottest = OLChannelPara::initWith(4, 2);
    refresh(newest);
    refresh(hottest);
    const auto copyIn = [&](const OLChannelPara& para) -> OLSharePtr {
        for (const auto& s : contests()->getShareListChannel(para))
            if (s->objectId() == entry)
                return s;
        return nullptr;
    };
    const OLSharePtr first = copyIn(newest), second = copyIn(hottest);
    ASSERT_TRUE(first && second && first != second);
    ASSERT_EQ(first->flowerCount(), 4);

    OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
    ASSERT_TRUE(points);
    l.server.get("/test/points?user=" + Local::userId().toStdString() + "&add=100");
    Answer page;
    points->asyncGetMemberPointsList(Local::userId(), 20, page.callback());
    ASSERT_TRUE(page.wait() && page.ok());
    const qint64 before = points->totalScore();
    ASSERT_GE(before, 100);

    // A count below one would pay the user: refused before anything is sent.
    OLError error;
    EXPECT_FALSE(contests()->asyncSendFlower(first, 0, OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 80000000);
    EXPECT_EQ(error.message(), QStringLiteral("参数无效！"));

    // At the answer every copy already shows the flowers and the total the spend; the history was fetched again.
    int firstAtAnswer = -1, secondAtAnswer = -1;
    qint64 totalAtAnswer = -1;
    bool answered = false, ok = false;
    ASSERT_TRUE(contests()->asyncSendFlower(first, 3, OLAsyncCallback([&](const OLAsyncResult& r) {
        firstAtAnswer = first->flowerCount();
        secondAtAnswer = second->flowerCount();
        totalAtAnswer = points->totalScore();
        ok = r.successed();
        answered = true;
    }), &error)) << error.code();
    ASSERT_TRUE(oltest::waitUntil([&] { return answered; }, 30000));
    ASSERT_TRUE(ok);
    EXPECT_EQ(firstAtAnswer, 7);
    EXPECT_EQ(secondAtAnswer, 7);
    EXPECT_EQ(totalAtAnswer, before - 30);

    // The other client sees the entry's new total from the service (in its hot list, which it has not loaded
    // before: a refresh keeps the records a channel already holds).
    const std::size_t mark = b.out().size();
    b.command("contest list 4 2");
    ASSERT_FALSE(b.waitLine("contest list [^\n]*", 20000, mark).empty()) << b.log();
    b.command("contest show 4 2");
    EXPECT_FALSE(b.waitLine("contest record [0-9]+ " + entry.toStdString() + " [0-9]+ [0-9]+ [01] 7").empty()) << b.log();

    // Flowers the service refuses (more than the points pay for) change no copy and no total.
    const qint64 after = points->totalScore();
    Answer refused;
    ASSERT_TRUE(contests()->asyncSendFlower(first, int(after / 10) + 1, refused.callback(), &error));
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(first->flowerCount(), 7);
    EXPECT_EQ(second->flowerCount(), 7);
    EXPECT_EQ(points->totalScore(), after);
}

TEST_F(ContestE2E, ShareInfoCommentPagesAndAVoteTakenBack)
{
    Remote& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const nlohmann::json seeded = l.server.post("/test/contests/seed", {{"entries", nlohmann::json::array({
        {{"userId", b.userId()}, {"role", 20}, {"content", "评"}, {"picUrl", "http://p/c_src.jpg"}, {"votes", 1}}})}});
    ASSERT_TRUE(seeded.is_object() && seeded["objectIds"].size() == 1) << seeded.dump();
    const QString entry = QString::number(seeded["objectIds"][0].get<long long>());
    const OLChannelPara newest = OLChannelPara::initWith(20, 0);
    refresh(newest);
    OLSharePtr copy;
    for (const auto& s : contests()->getShareListChannel(newest))
        if (s->objectId() == entry)
            copy = s;
    ASSERT_TRUE(copy);

    // The other client writes two comments, oldest first.
    b.command("contest list 20 0");
    ASSERT_FALSE(b.waitLine("contest list [^\n]*").empty()) << b.log();
    for (const char* text : {"第一条", "第二条"}) {
        const std::size_t mark = b.out().size();
        b.command("contest comment 20 " + entry.toStdString() + " " + text);
        ASSERT_FALSE(b.waitLine("contest comment [0-9a-f]+", 20000, mark).empty()) << b.log();
    }

    // A refresh of the entry, newest comments first, answers the cached copy with its comments and votes.
    copy->setDesc(true);
    Answer info;
    contests()->asyncGetShareInfo(copy, info.callback());
    ASSERT_TRUE(info.wait() && info.ok());
    EXPECT_EQ(info.result->result().value<OLSharePtr>(), copy);
    ASSERT_EQ(copy->commentList().size(), 2);
    EXPECT_EQ(copy->commentList().first()->content(), QStringLiteral("第二条"));
    ASSERT_TRUE(copy->praise());
    EXPECT_EQ(copy->praise()->total(), 1);

    // In the other order the page comes oldest first; "more" past the end adds nothing.
    copy->setDesc(false);
    Answer page, more;
    OLError error;
    ASSERT_TRUE(contests()->asyncGetCommentRefresh(500, copy, page.callback(), &error)) << error.code();
    ASSERT_TRUE(page.wait() && page.ok());
    ASSERT_EQ(copy->commentList().size(), 2);
    EXPECT_EQ(copy->commentList().first()->content(), QStringLiteral("第一条"));
    ASSERT_TRUE(contests()->asyncGetCommentMore(500, copy, more.callback(), &error)) << error.code();
    ASSERT_TRUE(more.wait() && more.ok());
    EXPECT_EQ(copy->commentList().size(), 2);

    // A vote taken back the same day: one vote less, not voted; a second take-back is refused and changes nothing.
    Answer voted, taken, again;
    ASSERT_TRUE(contests()->asyncPraiseShare(b.number(), entry, 20, voted.callback(), &error));
    ASSERT_TRUE(voted.wait() && voted.ok());
    EXPECT_EQ(copy->praise()->total(), 2);
    ASSERT_TRUE(contests()->asyncCancelPraiseShare(entry, 20, taken.callback(), &error));
    ASSERT_TRUE(taken.wait());
    ASSERT_TRUE(taken.ok()) << taken.result->error().code();
    EXPECT_EQ(copy->praise()->total(), 1);
    EXPECT_FALSE(copy->praise()->praised());
    ASSERT_TRUE(contests()->asyncCancelPraiseShare(entry, 20, again.callback(), &error));
    ASSERT_TRUE(again.wait());
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(copy->praise()->total(), 1);

    // A's own comment gets its id from its notice; deleting it takes it off the copy and lowers the count.
    Answer added, deleted;
    ASSERT_TRUE(contests()->asyncAddComment(copy, nullptr, QStringLiteral("我的"), false, false, added.callback(), &error));
    ASSERT_TRUE(added.wait() && added.ok());
    const OLCommentPtr mine = added.result->result().value<OLCommentPtr>();
    ASSERT_TRUE(mine);
    QString mineId;
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const auto& c : copy->commentList())
            if (c->tid() == mine->tid() && !c->commentId().isEmpty())
                mineId = c->commentId();
        return !mineId.isEmpty();
    }, 30000));
    const int count = copy->commentCount();
    ASSERT_TRUE(contests()->asyncDeleteComment(mineId, 20, deleted.callback(), &error)) << error.code();
    ASSERT_TRUE(deleted.wait());
    ASSERT_TRUE(deleted.ok()) << deleted.result->error().code();
    EXPECT_EQ(copy->commentCount(), count - 1);
    for (const auto& c : copy->commentList())
        EXPECT_NE(c->commentId(), mineId);
}

} // namespace
