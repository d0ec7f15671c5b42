// The family feed between two relatives through devserver: this test process (A) runs the registry on its
// own data root, an olcore child (B) a second core on another. Posts, pages, comments and praise go over
// HTTP; the new-post (900) and comment (1100) notices come from the service's sender over SIP.
#include "olcore_child.h"
#include "test_media.h"
#include "test_pictures.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLMainThread.h"
#include "Manager/Model/OLOriginalSipNotice.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/Model/OLBoardMessageList.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLWidgetManager.h"

#include <nlohmann/json.hpp>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <iterator>
#include <set>

namespace {

struct Local {
    oltest::SipDevServer server{"feed salt"};
    oltest::TempDir root{"ol-feed"};
    QObject owner;
    QStringList events; // names of the feed events, in the order they arrived
    QStringList announced; // texts of the comments the unread-count event named as just arrived
    bool eventsOnMain = true;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        OLShareManager* s = shares();
        if (!s)
            return;
        for (const OLEventHandler* e : {&s->eventShareUserUpdate(), &s->eventShareCommonUpdate(), &s->eventShareCommonNew(),
                                        &s->eventRealTimeCommentUpdate(), &s->eventUnReadCountChanged()})
            e->attachBlock(
                [this](const OLNotification& n) {
                    eventsOnMain = eventsOnMain && ol::isMainThread();
                    events << n.name();
                    if (n.name() == QLatin1String(OLEventShareUnReadCountChanged) && n.object())
                        if (const OLCommentPtr c = n.object()->result().value<OLCommentPtr>())
                            announced << c->content();
                },
                &owner);
    }
    static OLShareManager* shares() { return OLFactory::GetInstance()->shareManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

// The board check's clock, stepped by the test: each full interval passed runs the check once.
struct SteppedBoardClock : OLBoardClock {
    int interval = 0;
    qint64 elapsed = 0;
    std::function<void()> fire;
    void start(int ms, std::function<void()> f) override
    {
        interval = ms;
        elapsed = 0;
        fire = std::move(f);
    }
    void stop() override { fire = nullptr; }
    void step(qint64 ms)
    {
        for (elapsed += ms; fire && interval > 0 && elapsed >= interval; elapsed -= interval)
            fire();
    }
};

SteppedBoardClock* boardClock()
{
    static SteppedBoardClock* clock = [] {
        auto c = std::make_unique<SteppedBoardClock>();
        SteppedBoardClock* raw = c.get();
        OLFactory::GetInstance()->messageBoardManager()->setClock(std::move(c));
        return raw;
    }();
    return clock;
}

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

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kPicture = QByteArray::fromStdString(oltest::tinyPng());

QByteArray videoBytes() { return QByteArray::fromStdString(oltest::movieFile(96 * 1024, 7)); }

// A call's final answer (progress reports skipped) and every state it reported.
struct Answer {
    std::optional<OLAsyncResult> result;
    QList<int> states;
    OLAsyncCallback callback()
    {
        return OLAsyncCallback([this](const OLAsyncResult& r) {
            const QVariant v = r.result();
            if (v.metaType() == QMetaType::fromType<OLAddingShareResultPtr>()) {
                const int state = v.value<OLAddingShareResultPtr>()->state;
                states << state;
                if (state < 2)
                    return;
            } else if (v.metaType() == QMetaType::fromType<OLDownloadingVideoResult>()) {
                const int state = v.value<OLDownloadingVideoResult>().state;
                states << state;
                if (state < 2)
                    return;
            }
            result = r;
        });
    }
    bool wait(int ms = 30000) { return oltest::waitUntil([this] { return result.has_value(); }, ms); }
};

OLSharePtr ownPost(const OLAsyncResult& r)
{
    const QVariant v = r.result();
    return v.metaType() == QMetaType::fromType<OLAddingShareResultPtr>() ? v.value<OLAddingShareResultPtr>()->share
                                                                         : v.value<OLSharePtr>();
}

// The "feed post" lines of B's latest "feed show", by share id.
std::map<std::string, std::vector<std::string>> showOf(Remote& b)
{
    std::map<std::string, std::vector<std::string>> posts;
    std::istringstream lines(b.out());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("feed post ", 0) != 0)
            continue;
        std::istringstream words(line.substr(10));
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (!w.empty())
            posts[w[0]] = w;
    }
    return posts;
}

class FeedE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }

    // A's posts, made once per process by postAll.
    static inline OLSharePtr s_text, s_link, s_pictures, s_video;
    static inline QByteArray s_videoBytes;
    // A and B become relatives and A posts a text, a link, three pictures and a video; each post ends in
    // state 2, heads the family list and A's own list as one object, and gets its ids by notice 900. Run once
    // per process, by whichever test comes first.
    void postAll()
    {
        if (s_video)
            return;
        Remote& b = remoteB();
        ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
        const QString a = Local::userId();
        const nlohmann::json linked = l.server.post("/test/relatives/link", {{"a", a.toStdString()}, {"b", b.userId()}});
        ASSERT_TRUE(linked.is_object() && linked.value("result", -1) == 0) << linked.dump() << l.server.errorLog();
        OLShareManager* m = Local::shares();
        // A's own list is open beside the family list, as the profile screen keeps it.
        m->getShareListUser(a);

        // Text, link, three pictures and a video; each post ends in state 2 and heads both lists as one object.
        const auto post = [&](auto start) {
            Answer ans;
            OLError error;
            EXPECT_TRUE(start(ans.callback(), &error)) << error.code();
            EXPECT_TRUE(ans.wait());
            EXPECT_TRUE(ans.result && ans.result->successed()) << (ans.result ? ans.result->error().code() : -1);
            const OLSharePtr s = ans.result ? ownPost(*ans.result) : nullptr;
            EXPECT_TRUE(s && !s->tid().isEmpty());
            EXPECT_EQ(m->getShareListCommon().value(0), s);
            EXPECT_EQ(m->getShareListUser(a).value(0), s);
            return std::make_pair(s, ans.states);
        };
        s_text = post([&](OLAsyncCallback cb, OLError* e) { return m->asyncAddShareText(QStringLiteral("今天天气很好"), false, cb, e); }).first;
        s_link = post([&](OLAsyncCallback cb, OLError* e) {
                     return m->asyncAddShareLink(QStringLiteral("http://example.com/a"), QStringLiteral("http://example.com/a.png"),
                                                 QStringLiteral("看看"), cb, e);
                 }).first;
        const QStringList pictures = {writeFile("p1.png", kPicture), writeFile("p2.png", kPicture), writeFile("p3.png", kPicture)};
        auto pics = post([&](OLAsyncCallback cb, OLError* e) {
            return m->asyncAddSharePictures(0, QStringLiteral("三张"), pictures, 720, 1280, false, false, cb, e);
        });
        s_pictures = pics.first;
        ASSERT_TRUE(s_pictures);
        EXPECT_EQ(pics.second.last(), 2);
        EXPECT_EQ(s_pictures->pictures().size(), 3);
        s_videoBytes = videoBytes();
        const QString video = writeFile("v.mp4", s_videoBytes);
        auto vid = post([&](OLAsyncCallback cb, OLError* e) {
            return m->asyncAddShareVideo(QStringLiteral("视频"), video, 3, 720, 1280, pictures[0], false, cb, e);
        });
        s_video = vid.first;
        ASSERT_TRUE(s_video);
        EXPECT_EQ(vid.second.last(), 2);
        EXPECT_TRUE(vid.second.contains(1)) << "upload progress reported";

        // Notice 900 gives every own post its ids, in the one object both lists hold.
        for (const OLSharePtr& s : {s_text, s_link, s_pictures, s_video})
            ASSERT_TRUE(s && oltest::waitUntil([&] { return !s->shareId().isEmpty() && !s->objectId().isEmpty(); }, 20000))
                << "900 for " << (s ? s->tid().toStdString() : "");
        EXPECT_EQ(m->getShareListCommon().size(), 4);
    }
    Local& l = local();
};

TEST_F(FeedE2E, PostsCommentsPraiseAndDeletionBetweenRelatives)
{
    postAll();
    ASSERT_TRUE(s_video && s_pictures && s_text && s_link);
    Remote& b = remoteB();
    const QString a = Local::userId();
    OLShareManager* m = Local::shares();

    // B lists the four posts with their counts, comments and praise.
    b.command("feed refresh");
    ASSERT_FALSE(b.waitLine("feed list( \\d+){4}\n").empty()) << b.log();
    ASSERT_TRUE(b.waitOut("feed update"));
    const std::string picObject = s_pictures->objectId().toStdString();
    b.command("comment " + picObject + " 真好看");
    ASSERT_FALSE(b.waitLine("comment \\S+ 0\n").empty()) << b.log();
    b.command("praise " + a.toStdString() + " " + picObject);
    ASSERT_TRUE(b.waitOut("praise ok")) << b.log();

    // A hears the comment: one unread entry (saved), the event with the comment, the cached post holding it.
    ASSERT_TRUE(oltest::waitUntil([&] { return m->countUnreadRealTimeComment() == 1; }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return l.events.contains(QLatin1String(OLEventRealTimeCommentUpdate)); }));
    const auto entries = m->getRealTimeCommentList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->commentUserId.toStdString(), b.userId());
    EXPECT_EQ(entries[0]->shareId, s_pictures->shareId());
    EXPECT_FALSE(entries[0]->commentId.isEmpty());
    EXPECT_TRUE(QFile::exists(OLPersistentHelper::realTimeCommentListPath()));
    ASSERT_EQ(s_pictures->commentList().size(), 1);
    EXPECT_EQ(s_pictures->commentList()[0]->commentId(), entries[0]->commentId);
    // The unread-count post of the new entry names the comment (the home screen announces it in the background).
    EXPECT_EQ(l.announced.count(QStringLiteral("真好看")), 1) << l.announced.join(u'|').toStdString();

    // A's refresh lists B among the pushers of the picture post.
    Answer refreshed;
    ASSERT_TRUE(m->asyncGetShareListChannelRefresh(20, OLChannelPara::initWithFamily(0), refreshed.callback()));
    ASSERT_TRUE(refreshed.wait());
    ASSERT_TRUE(oltest::waitUntil([&] {
        const OLPraisePtr p = s_pictures->praise();
        return p && !p->pusherList().isEmpty() && p->pusherList()[0]->userId().toStdString() == b.userId();
    }, 20000));
    EXPECT_EQ(m->getShareListCommon().value(1), s_pictures) << "the refresh keeps the shown objects";

    // A answers B: B is the addressee (and hears it); A's own comment gets its id and no unread entry.
    Answer reply;
    ASSERT_TRUE(m->asyncAddComment(s_pictures->objectId(), b.number(), QString(), QString(), 2, QStringLiteral("谢谢"),
                                   reply.callback()));
    ASSERT_TRUE(reply.wait());
    ASSERT_TRUE(reply.result->successed());
    const OLCommentPtr mine = reply.result->result().value<OLCommentPtr>();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->toUserId(), b.number());
    ASSERT_FALSE(b.waitLine("notice 1100 \\d+ " + mine->tid().toStdString()).empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return !mine->commentId().isEmpty(); }, 20000));
    EXPECT_EQ(s_pictures->commentList().size(), 2);
    EXPECT_EQ(m->countUnreadRealTimeComment(), 1);

    // A deletes the text post: it leaves every list with its new-comment entries, the events come in order.
    l.events.clear();
    Answer deleted;
    ASSERT_TRUE(m->asyncDeleteShare(s_text->shareId(), deleted.callback()));
    ASSERT_TRUE(deleted.wait());
    ASSERT_TRUE(deleted.result->successed());
    ASSERT_TRUE(oltest::waitUntil([&] { return l.events.contains(QLatin1String(OLEventRealTimeCommentUpdate)); }));
    const QStringList order = l.events.filter(QRegularExpression(QStringLiteral("shareuserupdate|sharecommonupdate|realtimecommentupdate")));
    EXPECT_EQ(order, QStringList({QString::fromLatin1(OLEventShareUserUpdate), QString::fromLatin1(OLEventShareCommonUpdate),
                                  QString::fromLatin1(OLEventRealTimeCommentUpdate)}));
    EXPECT_FALSE(m->getShareListCommon().contains(s_text));
    EXPECT_FALSE(m->getShareListUser(a).contains(s_text));
    EXPECT_FALSE(m->getShareByShareId(s_text->shareId()));

    // B's next refresh drops it; a further page repeats nothing.
    b.command("feed refresh");
    ASSERT_TRUE(oltest::waitUntil([&] {
        const std::string out = b.out();
        return out.find("feed list", out.find("feed list") + 1) != std::string::npos;
    })) << b.log();
    b.command("feed more");
    ASSERT_FALSE(b.waitLine("feed page").empty()) << b.log();
    // The counts of the refresh follow its page: B shows the list again until they have come.
    std::map<std::string, std::vector<std::string>> shown;
    oltest::waitUntil([&] {
        b.command("feed show");
        b.waitOut("feed shown");
        shown = showOf(b);
        const auto pic = shown.find(s_pictures->shareId().toStdString());
        return pic != shown.end() && pic->second.size() > 4 && pic->second[4] == "2";
    }, 20000);
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown.count(s_text->shareId().toStdString()));
    ASSERT_TRUE(shown.count(s_pictures->shareId().toStdString()));
    EXPECT_EQ(shown.at(s_pictures->shareId().toStdString())[4], "2") << "two comments";

    // Commenting too fast is refused with its fixed text and no server code.
    std::optional<OLAsyncResult> refused;
    for (int i = 0; i < 8 && !refused; ++i) {
        Answer c;
        ASSERT_TRUE(m->asyncAddComment(s_link->objectId(), QString(), QString(), QString(), 2, QStringLiteral("又一条"), c.callback()));
        ASSERT_TRUE(c.wait());
        if (!c.result->successed())
            refused = c.result;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error().code(), OLShareError::AddComment);
    EXPECT_TRUE(refused->error().serverCode().isEmpty());
    EXPECT_EQ(refused->error().getDescription(), QStringLiteral("评论太快，请稍后重试!"));
}

TEST_F(FeedE2E, VideoCacheResumesAndSharesOneDownload)
{
    postAll();
    ASSERT_TRUE(s_video);
    OLShareManager* m = Local::shares();
    const QString url = s_video->videoUrl();
    ASSERT_FALSE(url.isEmpty());
    // The own video plays from the cache under its address.
    const QString cached = m->getShareVideoByUrl(url);
    ASSERT_FALSE(cached.isEmpty());
    EXPECT_EQ(readFile(cached), s_videoBytes);

    const std::string name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
    const auto gets = [&] { return l.server.get("/test/feed/downloads?name=" + name).value("count", -1); };
    QFile::remove(cached);
    EXPECT_TRUE(m->getShareVideoByUrl(url).isEmpty());

    // A download cut mid-file fails; the next one resumes and completes the same bytes.
    l.server.post("/test/feed/cut", {{"bytes", 20000}});
    Answer cut;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, cut.callback()));
    ASSERT_TRUE(cut.wait());
    EXPECT_FALSE(cut.result->successed());
    EXPECT_EQ(cut.result->result().value<OLDownloadingVideoResult>().state, 3);
    EXPECT_TRUE(m->getShareVideoByUrl(url).isEmpty());
    Answer resumed;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, resumed.callback()));
    ASSERT_TRUE(resumed.wait());
    ASSERT_TRUE(resumed.result->successed());
    EXPECT_EQ(resumed.result->result().value<OLDownloadingVideoResult>().filePath, cached);
    EXPECT_EQ(readFile(cached), s_videoBytes);

    // Two callers of one address: one GET, both told.
    QFile::remove(cached);
    const int before = gets();
    Answer first, second;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, first.callback()));
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, second.callback()));
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    EXPECT_TRUE(first.result->successed());
    EXPECT_TRUE(second.result->successed());
    EXPECT_EQ(gets(), before + 1);
    EXPECT_EQ(readFile(cached), s_videoBytes);

    // A resume after the file changed on the server (another ETag) starts afresh: the new file, whole.
    QFile::remove(cached);
    l.server.post("/test/feed/cut", {{"bytes", 20000}});
    Answer cutAgain;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, cutAgain.callback()));
    ASSERT_TRUE(cutAgain.wait());
    EXPECT_FALSE(cutAgain.result->successed());
    l.server.post("/test/feed/replace", {{"url", url.toStdString()}});
    Answer fresh;
    ASSERT_TRUE(m->asyncDownloadShareVideo(url, fresh.callback()));
    ASSERT_TRUE(fresh.wait());
    ASSERT_TRUE(fresh.result->successed());
    EXPECT_EQ(readFile(cached), s_videoBytes + QByteArray("changed"));
}

TEST_F(FeedE2E, BoardMessagesTheirIdsTheCheckAndComments)
{
    postAll(); // A and B are relatives
    Remote& b = remoteB();
    const QString a = Local::userId();
    OLMessageBoardManager* board = OLFactory::GetInstance()->messageBoardManager();
    ASSERT_TRUE(board);
    SteppedBoardClock* clock = boardClock();
    ASSERT_TRUE(clock->fire) << "the check timer runs since A's login";
    int fresh = 0;
    QStringList updates;
    QObject watcher;
    board->eventBoardMessageNew().attachBlock([&](const OLNotification&) { ++fresh; }, &watcher);
    board->eventBoardMessageUpdate().attachBlock(
        [&](const OLNotification& n) { updates << (n.object() ? n.object()->result().toString() : QString()); }, &watcher);

    // B leaves a text and a video on A's board; notice 901 gives each of B's own records its ids.
    b.command("board text " + a.toStdString() + " 留个言");
    const auto text = b.waitLine("board text (\\S+)\n");
    ASSERT_EQ(text.size(), 2u) << b.log();
    const QString video = writeFile("board.mp4", videoBytes());
    const QString frame = writeFile("board.png", kPicture);
    b.command("board video " + a.toStdString() + " " + video.toStdString() + " 3 720 1280 " + frame.toStdString() + " 视频留言");
    const auto vid = b.waitLine("board video (\\S+) 2\n");
    ASSERT_EQ(vid.size(), 2u) << b.log();
    const auto idsOf = [&](const std::string& tid) {
        b.command("board show " + a.toStdString());
        EXPECT_TRUE(b.waitOut("board shown"));
        std::smatch m;
        const std::string out = b.out();
        const std::regex line("board message (\\d+) (\\d+) " + tid);
        return std::regex_search(out, m, line) ? std::make_pair(m[1].str(), m[2].str()) : std::make_pair(std::string(), std::string());
    };
    std::pair<std::string, std::string> textIds, videoIds;
    ASSERT_TRUE(oltest::waitUntil([&] { return !(textIds = idsOf(text[1])).first.empty(); }, 20000)) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return !(videoIds = idsOf(vid[1])).first.empty(); }, 20000)) << b.log();
    EXPECT_NE(textIds.first, videoIds.first);

    // A's check: 119 s pass without one; at 120 s the check finds the new messages and the event fires.
    clock->step(119000);
    QCoreApplication::processEvents();
    const int before = fresh;
    clock->step(1000);
    ASSERT_TRUE(oltest::waitUntil([&] { return fresh > before; }, 20000));
    // A login runs a check at once (and restarts the timer on the injected clock).
    const int beforeLogin = fresh;
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged))
        .invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLLoginStatusChangedArgs{OLLoginStatus::LoggedIn, OLLoginStatus::LoggingIn, OLLoginStatus::LoggedOut}), true));
    ASSERT_TRUE(oltest::waitUntil([&] { return fresh > beforeLogin; }, 20000));
    ASSERT_TRUE(clock->fire);

    // A pages the board: both messages, newest first, under their ids; "more" anchors at the oldest.
    Answer page;
    ASSERT_TRUE(board->asyncGetBoardMessageListRefresh(a, 20, page.callback()));
    ASSERT_TRUE(page.wait());
    ASSERT_TRUE(page.result->successed());
    const QList<OLSharePtr> listed = board->getBoardMessageList(a);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0]->shareId().toStdString(), videoIds.first);
    EXPECT_EQ(listed[1]->shareId().toStdString(), textIds.first);
    EXPECT_EQ(listed[1]->role(), 9);
    EXPECT_EQ(listed[0]->type(), 3);
    EXPECT_TRUE(oltest::waitUntil([&] { return updates.contains(a); }));
    Answer more;
    ASSERT_TRUE(board->asyncGetBoardMessageListMore(a, 20, more.callback()));
    ASSERT_TRUE(more.wait());
    EXPECT_TRUE(more.result->successed());
    EXPECT_EQ(board->getBoardMessageList(a).size(), 2) << "nothing older than the oldest";
    // A plays B's video message: a cut download fails and leaves nothing playable, the next resumes to the
    // whole file; two callers of the address cause one GET.
    const QString boardVideoUrl = listed[0]->videoUrl();
    ASSERT_FALSE(boardVideoUrl.isEmpty());
    EXPECT_TRUE(board->getBoardMessageVideoByUrl(boardVideoUrl).isEmpty()) << "nothing before a download";
    l.server.post("/test/feed/cut", {{"bytes", 30000}});
    Answer cut;
    ASSERT_TRUE(board->asyncDownloadBoardMessageVideo(boardVideoUrl, cut.callback()));
    ASSERT_TRUE(cut.wait());
    EXPECT_FALSE(cut.result->successed());
    EXPECT_EQ(cut.result->result().value<OLDownloadingVideoResult>().state, 3);
    EXPECT_TRUE(board->getBoardMessageVideoByUrl(boardVideoUrl).isEmpty());
    Answer resumed;
    ASSERT_TRUE(board->asyncDownloadBoardMessageVideo(boardVideoUrl, resumed.callback()));
    ASSERT_TRUE(resumed.wait());
    ASSERT_TRUE(resumed.result->successed()) << resumed.result->error().code();
    const QString boardFile = board->getBoardMessageVideoByUrl(boardVideoUrl);
    EXPECT_EQ(resumed.result->result().value<OLDownloadingVideoResult>().filePath, boardFile);
    EXPECT_EQ(boardFile, OLMessageBoardManager::boardVideoPathOfUrl(boardVideoUrl));
    EXPECT_EQ(readFile(boardFile), videoBytes());
    const std::string boardName = boardVideoUrl.mid(boardVideoUrl.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
    const int boardGets = l.server.get("/test/feed/downloads?name=" + boardName).value("count", -1);
    QFile::remove(boardFile);
    Answer one, two;
    ASSERT_TRUE(board->asyncDownloadBoardMessageVideo(boardVideoUrl, one.callback()));
    ASSERT_TRUE(board->asyncDownloadBoardMessageVideo(boardVideoUrl, two.callback()));
    ASSERT_TRUE(one.wait() && two.wait());
    EXPECT_TRUE(one.result->successed() && two.result->successed());
    EXPECT_EQ(l.server.get("/test/feed/downloads?name=" + boardName).value("count", -1), boardGets + 1);
    EXPECT_EQ(readFile(boardFile), videoBytes());

    // The check after A has read the board finds nothing new.
    Answer check;
    ASSERT_TRUE(board->asyncCheckNewBoardMessage(check.callback()));
    ASSERT_TRUE(check.wait());
    EXPECT_FALSE(check.result->result().toBool());

    // A comments on B's text: A's own comment gets its id from notice 1100 (type 6), and B's cache holds it.
    Answer comment;
    ASSERT_TRUE(board->asyncAddBoardMessageComment(QString::fromStdString(textIds.second), QString(), QString(), QString(), 2,
                                                   QStringLiteral("收到"), comment.callback()));
    ASSERT_TRUE(comment.wait());
    ASSERT_TRUE(comment.result->successed()) << comment.result->error().code();
    const OLCommentPtr mine = comment.result->result().value<OLCommentPtr>();
    ASSERT_TRUE(mine);
    ASSERT_TRUE(oltest::waitUntil([&] { return !mine->commentId().isEmpty(); }, 20000));
    EXPECT_EQ(listed[1]->commentList().size(), 1);
    const std::string expected = mine->commentId().toStdString() + "/" + mine->tid().toStdString();
    ASSERT_TRUE(oltest::waitUntil([&] {
        b.command("board show " + a.toStdString());
        b.waitOut("board shown");
        return b.out().find("board message " + textIds.first + " " + textIds.second + " " + text[1] + " " + expected) != std::string::npos;
    }, 20000)) << b.log();
    // The comment is a board comment: the feed's new-comment list does not take it.
    EXPECT_TRUE(std::none_of(Local::shares()->getRealTimeCommentList().cbegin(), Local::shares()->getRealTimeCommentList().cend(),
                             [&](const OLRealTimeCommentPtr& e) { return e->commentId == mine->commentId(); }));
}

TEST_F(FeedE2E, RefusedVideoUploadsLeaveNoCopies)
{
    postAll(); // A and B are relatives
    Remote& b = remoteB();
    const QString video = writeFile("refused.mp4", videoBytes());
    const QString frame = writeFile("refused.png", kPicture);
    const auto entries = [](const QString& folder) { return QDir(folder).entryList(QDir::Files); };
    struct Case {
        const char* name;
        QString folder;
        std::function<bool(OLAsyncCallback, OLError*)> start;
    };
    const Case cases[] = {
        {"feed video", OLPersistentHelper::shareVideoPath(),
         [&](OLAsyncCallback cb, OLError* e) {
             return Local::shares()->asyncAddShareVideo(QStringLiteral("拒绝"), video, 3, 720, 1280, frame, false, cb, e);
         }},
        {"board video", OLPersistentHelper::boardMessagePath(),
         [&](OLAsyncCallback cb, OLError* e) {
             return OLFactory::GetInstance()->messageBoardManager()->asyncAddBoardMessageVideo(
                 QString::fromStdString(b.userId()), QStringLiteral("拒绝"), video, 3, 720, 1280, frame, cb, e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = entries(c.folder);
        l.server.post("/test/feed/refuse", {{"endpoint", "UploadVideo"}, {"code", "ERROR_00099"}});
        Answer refused;
        OLError error;
        ASSERT_TRUE(c.start(refused.callback(), &error)) << error.code();
        ASSERT_TRUE(refused.wait());
        EXPECT_FALSE(refused.result->successed());
        EXPECT_EQ(refused.states.last(), 3);
        EXPECT_EQ(entries(c.folder), before) << "the copy of the refused upload is gone";
    }
}

TEST_F(FeedE2E, HeadBannersPerFeedFromTheService)
{
    OLWidgetManager* widgets = OLFactory::GetInstance()->widgetManager();
    ASSERT_TRUE(widgets);
    // The configuration event at start fetched the service's banners: one per feed and one of no feed.
    ASSERT_TRUE(oltest::waitUntil([&] { return widgets->headADList().size() == 4; }, 20000));
    const struct {
        int role;
        const char* pic;
        const char* action;
    } feeds[] = {{0, "/fixtures/banner/2.png", R"({"action":"showFamilySharePage:"})"},
                 {7, "/fixtures/banner/1.png", "/web/activity\",\"title\":\"本周话题\"}"},
                 {4, "/fixtures/banner/3.png", R"({"action":"showChildrenPresentation:"})"},
                 {-1, "/fixtures/banner/9.png", R"({"action":"showDiscover:","version":2})"}};
    for (const auto& f : feeds) {
        const QList<OLHeadADPtr> ads = widgets->getHeadADList(f.role);
        ASSERT_EQ(ads.size(), 1) << f.role;
        EXPECT_TRUE(ads[0]->pic().endsWith(QLatin1String(f.pic))) << ads[0]->pic().toStdString();
        // The command as the service wrote it; the web page's address names the server's own TLS port.
        const QString action = QString::fromUtf8(f.action);
        if (action.startsWith(u'{'))
            EXPECT_EQ(ads[0]->action(), action);
        else
            EXPECT_TRUE(ads[0]->action().startsWith(QLatin1String(R"({"action":"https://127.0.0.1:)")) && ads[0]->action().endsWith(action))
                << ads[0]->action().toStdString();
    }
    OLWidgetManager fromFile;
    ASSERT_TRUE(fromFile.loadHeadAD());
    EXPECT_EQ(fromFile.headADList().size(), 4);

    int updates = 0;
    QList<OLHeadADPtr> announced{std::make_shared<OLHeadAD>()};
    QObject watcher;
    widgets->eventHeadADUpdate().attachBlock(
        [&](const OLNotification& n) {
            ++updates;
            announced = n.object() ? n.object()->result().value<QList<OLHeadADPtr>>() : QList<OLHeadADPtr>();
        },
        &watcher);

    // A refusal answers 172000000 with the service's code and text and leaves list, file and event alone.
    const QList<OLHeadADPtr> before = widgets->headADList();
    l.server.post("/test/feed/refuse", {{"endpoint", "share_getheadpic"}, {"code", "ERROR_00099"}});
    Answer refused;
    ASSERT_TRUE(widgets->asyncHeadADList(0, refused.callback()));
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.result->successed());
    EXPECT_EQ(refused.result->error().code(), OLWidgetManager::kListCode);
    EXPECT_EQ(refused.result->error().serverCode(), QStringLiteral("ERROR_00099"));
    EXPECT_EQ(widgets->headADList(), before);

    // An empty answer empties the list and the file and is announced.
    l.server.post("/test/banners", {{"headpic", nlohmann::json::array()}});
    Answer empty;
    ASSERT_TRUE(widgets->asyncHeadADList(0, empty.callback()));
    ASSERT_TRUE(empty.wait());
    ASSERT_TRUE(empty.result->successed());
    EXPECT_TRUE(widgets->headADList().isEmpty());
    ASSERT_TRUE(oltest::waitUntil([&] { return updates > 0; }));
    EXPECT_EQ(updates, 1) << "the refusal announced nothing";
    EXPECT_TRUE(announced.isEmpty());
    ASSERT_TRUE(fromFile.loadHeadAD());
    EXPECT_TRUE(fromFile.headADList().isEmpty());

    // The fixtures again, for the tests that follow.
    l.server.post("/test/banners", nlohmann::json::object());
    Answer again;
    ASSERT_TRUE(widgets->asyncHeadADList(0, again.callback()));
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(widgets->headADList().size(), 4);
}

TEST_F(FeedE2E, ForgedNoticesChangeNothingAndTheNextUserSeesNothing)
{
    postAll();
    ASSERT_TRUE(s_pictures && s_link);
    OLShareManager* m = Local::shares();
    Remote& b = remoteB();
    const int unread = m->countUnreadRealTimeComment();
    const qsizetype comments = s_pictures->commentList().size();
    const QString shareId = s_pictures->shareId();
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
    forge(1100, QJsonObject{{"type", 2}, {"id", 999}, {"tid", "forged"}, {"userId", b.number().toLongLong()},
                            {"content", "x"}, {"objInfo", QJsonObject{{"id", shareId.toLongLong()}, {"objectId", s_pictures->objectId().toLongLong()}}}});
    forge(900, QJsonObject{{"userId", Local::userId().toLongLong()}, {"tid", s_link->tid()}, {"id", 1}, {"objectId", 2}});
    // A forged board notice names the tid of a cached board message when there is one.
    OLMessageBoardManager* board = OLFactory::GetInstance()->messageBoardManager();
    const QString ownBoard = Local::userId();
    const QList<OLSharePtr> boardList = board->getBoardMessageList(ownBoard);
    const OLSharePtr boardMessage = boardList.value(0);
    const QString boardId = boardMessage ? boardMessage->shareId() : QString();
    forge(901, QJsonObject{{"tid", boardMessage ? boardMessage->tid() : QStringLiteral("forged")}, {"id", 1}, {"objectId", 2}});
    // Events are posted on the main loop in order: once a later marker event arrives, none of the forged
    // notices has fired anything.
    m->setRealTimeCommentRead(QStringLiteral("no such comment"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !l.events.isEmpty(); }));
    EXPECT_EQ(m->countUnreadRealTimeComment(), unread);
    EXPECT_EQ(s_pictures->commentList().size(), comments);
    EXPECT_NE(s_link->shareId(), "1");
    if (boardMessage) {
        EXPECT_EQ(boardMessage->shareId(), boardId);
    }
    EXPECT_EQ(l.events, QStringList{QString::fromLatin1(OLEventShareUnReadCountChanged)});

    // A logs out; C signs in as another guest on A's data root and finds none of A's feed.
    OLFactory::GetInstance()->loginManager()->asyncLogout(nullptr);
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedOut; }, 20000));
    // The registry resets its managers on the status event, which the main loop delivers after the change.
    ASSERT_TRUE(oltest::waitUntil([&] { return OLChannelBag::getInstance()->shareDicChannel().isEmpty() && !boardClock()->fire; }));
    EXPECT_TRUE(m->getRealTimeCommentList().isEmpty());
    // The banners leave memory until the next configuration event fetches them.
    for (int role : {0, 7, 4, -1})
        EXPECT_TRUE(OLFactory::GetInstance()->widgetManager()->getHeadADList(role).isEmpty()) << role;
    // The boards leave memory and the check timer stops with the user.
    EXPECT_TRUE(board->getBoardMessageList(ownBoard).isEmpty());
    EXPECT_FALSE(boardClock()->fire);
    QFile::remove(OLPersistentHelper::keychainPath() + QStringLiteral("/instanceId"));
    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    ASSERT_TRUE(OLFactory::GetInstance()->loginManager()->asyncLogin(guest, nullptr));
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000));
    const QString c = Local::userId();
    EXPECT_NE(c, s_pictures->userId());
    EXPECT_TRUE(m->getRealTimeCommentList().isEmpty());
    EXPECT_EQ(m->countUnreadRealTimeComment(), 0);
    // The login refresh of C's (empty) family list answers; none of A's posts is listed.
    Answer refreshed;
    ASSERT_TRUE(m->asyncGetShareListChannelRefresh(20, OLChannelPara::initWithFamily(0), refreshed.callback()));
    ASSERT_TRUE(refreshed.wait());
    EXPECT_TRUE(refreshed.result->successed());
    EXPECT_TRUE(m->getShareListCommon().isEmpty());
    EXPECT_FALSE(m->getShareByShareId(shareId));
    EXPECT_TRUE(OLShareList::getInstance()->detailShare()->shareId().isEmpty());
}

} // namespace
