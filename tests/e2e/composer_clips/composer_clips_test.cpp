// The timeline posting screen between two relatives through devserver: this test process (A) runs the registry with
// the screens on an offscreen window, an olcore child (B) a relative's core. A records a clip on the timeline (the
// capture stand-in films the test movie on the stepped clock) and posts it from the posting screen: the upload's
// progress shows, send stays disabled while it runs (a second press posts nothing more), and B finds the post in
// the family feed and downloads the very bytes A recorded. A clip held in the composer's capture screen goes from
// the family feed's composer to B the same way. B posts a clip of its own; A opens it from its page and forwards
// it from the screen, passed on to WeChat moments, and B sees A's forward.
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Dynamic/DynamicTextViewController.h"
#include "Dynamic/DynamicViewController.h"
#include "Login/WXApiWrap.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLShareManager.h"
#include "Share/FamilyShare.h"
#include "Share/SharePlayViewController.h"
#include "Share/ShareTextViewController.h"
#include "VideoRecord/VideoCaptureViewController.h"
#include "VideoRecord/VideoRecordViewController.h"
#include "async_answer.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLTestMovie.h"
#include "outside/OutsideClients.h"
#include "screen_host.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The recorder's review plays on Qt Multimedia's FFmpeg back end (the GStreamer one aborts at exit here).
extern "C" void ol_test_before_application() { qputenv("QT_MEDIA_BACKEND", "ffmpeg"); }

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("composer clips salt", "ol-composer-clips") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ids of B's family-feed posts by AUTHOR of TYPE, from B's "feed show" lines printed after FROM.
QStringList postsBy(const std::string& out, std::size_t from, const QString& author, int type)
{
    QStringList ids;
    const QRegularExpression line(QStringLiteral("feed post (\\S+) \\S+ %1 %2 ").arg(author).arg(type));
    auto it = line.globalMatch(QString::fromStdString(out.substr(std::min(from, out.size()))));
    while (it.hasNext())
        ids << it.next().captured(1);
    return ids;
}

// The capture stand-in as every camera, on the layer's fake clock, for one test.
struct SteppedCamera {
    SteppedCamera()
    {
        UIClock::setFake(true);
        OLCaptureSession::setFactory([] { return std::make_unique<OLTestMovieCaptureSession>(); });
    }
    ~SteppedCamera()
    {
        OLCaptureSession::setFactory({});
        UIClock::setFake(false);
    }
    SteppedCamera(const SteppedCamera&) = delete;
    SteppedCamera& operator=(const SteppedCamera&) = delete;
};

// Waits for COND with the layer's fake clock stepped meanwhile.
bool stepUntil(const std::function<bool()>& cond, int timeoutMs)
{
    return oltest::waitUntil([&] {
        UIClock::advance(20);
        return cond();
    }, timeoutMs);
}

class ComposerClipsE2E : public ::testing::Test {
protected:
    // B's family feed refreshed and shown; the offset of its output before, for postsBy.
    static std::size_t showFeedOf(oltest::OlcoreChild& b)
    {
        const std::size_t from = b.out().size();
        b.command("feed refresh");
        EXPECT_FALSE(b.waitLine("feed list", 20000, from).empty()) << b.log();
        b.command("feed show");
        EXPECT_FALSE(b.waitLine("feed shown", 20000, from).empty()) << b.log();
        return from;
    }
    static bool linked(Local& l, oltest::OlcoreChild& b)
    {
        const nlohmann::json r =
            l.server.post("/test/relatives/link", {{"a", Local::userId().toStdString()}, {"b", b.userId()}});
        return r.is_object() && r.value("result", -1) == 0;
    }
    static QString writeMovie(Local& l, const QString& name, double seconds)
    {
        const QString path = QDir(QString::fromStdString(l.root.path())).filePath(name);
        OLTestMovieSpec spec;
        spec.seconds = seconds;
        spec.width = 320;
        spec.height = 240;
        QString error;
        EXPECT_TRUE(OLWriteTestMovie(path, spec, &error)) << error.toStdString();
        return path;
    }
};

} // namespace

TEST_F(ComposerClipsE2E, AClipPostedWithItsProgressReachesARelativeByteForByte)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    ASSERT_TRUE(linked(l, b));
    // The camera films the test movie on the layer's stepped clock.
    const SteppedCamera camera;
    // The window after the login (a login status change puts the application's own screens in place).
    OLTestScreenHost shown;
    auto* home = new MainViewController;
    shown.window->setRootViewController(home);
    auto top = [&] { return uitest::topScreenOver(home); };

    // The timeline's "拍视频": two and a half seconds recorded between two taps, then "使用".
    shown.delegate.showDynamic();
    auto* timeline = qobject_cast<DynamicViewController*>(top());
    ASSERT_TRUE(timeline) << "the timeline over the home screen";
    uitest::tap(timeline->btnNewDynamic);
    auto* recorder = qobject_cast<VideoRecordViewController*>(top());
    ASSERT_TRUE(recorder);
    oltest::drainEvents();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    for (int i = 0; i < 25; ++i)
        UIClock::advance(100);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return recorder->state() == VideoRecordViewController::State::Review; }, 180000))
        << uitest::alertMessages().join(' ').toStdString();
    const QString clip = recorder->filePathMp4();
    const QByteArray recorded = bytesOf(clip);
    ASSERT_FALSE(recorded.isEmpty());
    UIBarButtonItem* use = recorder->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(use && use->customView());
    uitest::tap(qobject_cast<UIView*>(use->customView()));
    UIClock::advance(100);
    auto* screen = qobject_cast<DynamicTextViewController*>(top());
    ASSERT_TRUE(screen) << "the posting screen over the recorded clip";
    ASSERT_EQ(screen->videoFileName(), clip);
    UINavigationController* nav = screen->navigationController();
    ASSERT_TRUE(nav);
    shown.window->layoutTreeIfNeeded();
    uitest::type(screen->textView, QStringLiteral("院子里的秋千"));
    QPointer<DynamicTextViewController> guard(screen);
    uitest::tap(screen->btnSend);
    EXPECT_FALSE(screen->btnSend->isEnabled()) << "disabled while the post runs";
    uitest::tap(screen->btnSend);

    QStringList percents;
    ASSERT_TRUE(oltest::waitUntil([&] {
        if (guard && !guard->lbPercent->text().isEmpty() && !percents.contains(guard->lbPercent->text()))
            percents << guard->lbPercent->text();
        UIClock::advance(20);
        return nav->topViewController() == timeline;
    }, 60000)) << "the screen pops once the post is done: " << uitest::alertMessages().join(' ').toStdString();
    ASSERT_FALSE(percents.isEmpty()) << "the upload's progress is shown";
    for (const QString& text : percents)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^上传\\d{1,3}%$")).match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(percents.last(), QStringLiteral("上传100%"));

    const std::size_t from = showFeedOf(b);
    const QStringList posts = postsBy(b.out(), from, Local::userId(), 3);
    ASSERT_EQ(posts.size(), 1) << "one press, one post: " << b.log();
    const std::size_t before = b.out().size();
    b.command("feed video " + posts.first().toStdString());
    const std::vector<std::string> got = b.waitLine("feed video (\\S+)\n", 30000, before);
    ASSERT_FALSE(got.empty()) << b.log();
    EXPECT_NE(got[1], "error");
    EXPECT_EQ(bytesOf(QString::fromStdString(got[1])), recorded) << "B plays the very bytes A recorded";
}

// The family feed's composer: its video entry opens the capture screen, where a finger held on the record button
// for two and a half seconds records a clip; the merged square clip comes back to the composer, which posts it, and
// B finds it in family channel 0 and downloads the very bytes of the merged clip.
TEST_F(ComposerClipsE2E, AClipHeldInTheCaptureScreenGoesFromTheComposerToARelative)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    ASSERT_TRUE(linked(l, b));
    const QStringList before = postsBy(b.out(), showFeedOf(b), Local::userId(), 3);

    const SteppedCamera camera;
    OLTestScreenHost shown;
    UINavigationController* nav = shown.nav;
    FamilyShareViewController* feed = makeFamilyShare();
    nav->pushViewController(feed, false);
    shown.window->layoutTreeIfNeeded();
    uitest::tap(feed->btnPublishNewShare);
    auto* composer = shown.top<ShareTextViewController>();
    ASSERT_TRUE(composer) << "the publish button opens the composer";
    shown.window->layoutTreeIfNeeded();
    uitest::tap(composer->btnAddVideo);
    QPointer<VideoCaptureViewController> capture = shown.top<VideoCaptureViewController>();
    ASSERT_TRUE(capture) << "the video entry opens the capture screen";
    {
        uitest::Touch finger(capture->recordButton());
        oltest::drainEvents();
        for (int i = 0; i < 50; ++i)
            UIClock::advance(50);
    }
    // Movie writing and the merge take long under load; a failed merge shows its alert and ends the wait.
    stepUntil([&] { return nav->topViewController() == composer || !uitest::alertMessages().isEmpty(); }, 180000);
    ASSERT_EQ(nav->topViewController(), composer) << uitest::alertMessages().join(' ').toStdString();
    ASSERT_TRUE(stepUntil([&] { return composer->mediaType() == 3 && !composer->videoFileName().isEmpty(); }, 10000));
    const QString clip = composer->videoFileName();
    EXPECT_TRUE(clip.endsWith(QLatin1String("merge.mp4"))) << clip.toStdString();
    const QByteArray merged = bytesOf(clip);
    ASSERT_FALSE(merged.isEmpty());
    shown.window->layoutTreeIfNeeded();
    uitest::type(composer->textView, QStringLiteral("滑梯上的笑声"));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(stepUntil([&] { return nav->topViewController() == feed; }, 30000))
        << uitest::alertMessages().join(' ').toStdString();

    // The upload runs on after the composer has gone: B looks until the post is there.
    QStringList fresh;
    ASSERT_TRUE(stepUntil([&] {
        fresh.clear();
        for (const QString& id : postsBy(b.out(), showFeedOf(b), Local::userId(), 3))
            if (!before.contains(id))
                fresh << id;
        return !fresh.isEmpty();
    }, 120000)) << b.log();
    ASSERT_EQ(fresh.size(), 1) << b.log();
    const std::size_t mark = b.out().size();
    b.command("feed video " + fresh.first().toStdString());
    const std::vector<std::string> got = b.waitLine("feed video (\\S+)\n", 30000, mark);
    ASSERT_FALSE(got.empty()) << b.log();
    EXPECT_NE(got[1], "error");
    EXPECT_EQ(bytesOf(QString::fromStdString(got[1])), merged) << "B plays the very bytes of the merged clip";
}

TEST_F(ComposerClipsE2E, ARelativesVideoShareForwardedFromItsPage)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log();
    ASSERT_TRUE(linked(l, b));

    // B posts a clip with its first picture.
    const QString clip = writeMovie(l, QStringLiteral("kite.mp4"), 1.0);
    const QString frame = QDir(QString::fromStdString(l.root.path())).filePath(QStringLiteral("kite.jpg"));
    QImage first(320, 240, QImage::Format_RGB32);
    first.fill(QColor(90, 140, 200));
    ASSERT_TRUE(first.save(frame));
    std::size_t mark = b.out().size();
    b.command("post video " + clip.toStdString() + " 1 320 240 " + frame.toStdString() + " 放风筝");
    ASSERT_FALSE(b.waitLine("post video \\S+ 2 0", 60000, mark).empty()) << b.log();

    // A finds it in its family feed and opens its page.
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    ASSERT_TRUE(shares);
    const oltest::Answer listed = oltest::call([&](const OLAsyncCallback& cb) {
        shares->asyncGetShareListChannelRefresh(20, OLChannelPara::initWithFamily(0), cb);
    });
    ASSERT_TRUE(listed.ok());
    OLSharePtr theirs;
    for (const OLSharePtr& s : listed.value<QList<OLSharePtr>>())
        if (s->userId() == b.number() && s->type() == 3)
            theirs = s;
    ASSERT_TRUE(theirs) << "B's clip in A's family feed";
    ASSERT_FALSE(theirs->videoUrl().isEmpty());

    mark = showFeedOf(b);
    const QStringList before = postsBy(b.out(), mark, Local::userId(), 3);

    OLTestScreenHost shown;
    UINavigationController* nav = shown.nav;
    auto* page = SharePlayViewController::controllerFromStoryboard();
    page->setShare(theirs);
    nav->pushViewController(page, false);
    shown.window->layoutTreeIfNeeded();
    UIButton* forward = uitest::buttonTitled(shown.window.get(), QStringLiteral("转发"));
    ASSERT_TRUE(forward);
    uitest::tap(forward);
    auto* screen = qobject_cast<DynamicTextViewController*>(nav->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->isNewMode());
    // Passed on to WeChat moments once posted; the screen closes when WeChat says it is sent.
    OutsideClientsLocal::reset();
    OutsideClientsRecord::clear();
    OutsideClientsLocal::weChat().installed = true;
    WXApi::registerApp(QStringLiteral("wx-test-app"), QStringLiteral("托维玛"));
    ASSERT_TRUE(WXApiWrap::getInstance()) << "the wrapper that turns WeChat's answer into the screen's notice";
    uitest::tap(screen->btnQQuan);
    uitest::tap(screen->btnSend);
    EXPECT_FALSE(screen->btnSend->isEnabled());
    const QString passedOn = QStringLiteral("wechat.sendReq scene=1 ") + theirs->videoUrl();
    EXPECT_TRUE(oltest::waitUntil([&] { return OutsideClientsRecord::asked().contains(passedOn); }, 30000))
        << OutsideClientsRecord::asked().join(' ').toStdString();
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }, 30000))
        << uitest::alertMessages().join(' ').toStdString();
    OutsideClientsLocal::reset();

    mark = showFeedOf(b);
    const QStringList after = postsBy(b.out(), mark, Local::userId(), 3);
    ASSERT_EQ(after.size(), before.size() + 1) << b.log();
    QString fresh;
    for (const QString& id : after)
        if (!before.contains(id))
            fresh = id;
    ASSERT_FALSE(fresh.isEmpty());
    mark = b.out().size();
    b.command("feed video " + fresh.toStdString());
    const std::vector<std::string> got = b.waitLine("feed video (\\S+)\n", 30000, mark);
    ASSERT_FALSE(got.empty()) << b.log();
    EXPECT_EQ(bytesOf(QString::fromStdString(got[1])), bytesOf(clip)) << "the forward carries B's own clip";
}
