// The video message recorder on a window, with the capture stand-in recording the test movie and the layer's fake
// clock driving the countdown: recordings of 2, 7 and 12 s exported under 614,400 bytes with their durations, the
// countdown, the short-recording tip, the background, failures, the files left behind, and an incoming call.
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Manager/Model/OLCallInfo.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "VideoRecord/SBCaptureToolKit.h"
#include "VideoRecord/VideoRecordViewController.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLMovieFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The players of the review run on Qt Multimedia's FFmpeg back end here: the GStreamer one loads plugins at exit
// that abort the process inside libgomp on this machine, after the tests passed.
extern "C" void ol_test_before_application() { qputenv("QT_MEDIA_BACKEND", "ffmpeg"); }

namespace {

class VideoRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a signed-in user the recordings go to the temporary folder; CTest runs the cases of this program
        // as parallel processes, so each process takes a folder of its own (a case counts the files there).
        static QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        qputenv("TMPDIR", QFile::encodeName(own.path()));
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(true);
        OLCaptureSession::setFactory([this] {
            auto session = std::make_unique<OLTestMovieCaptureSession>(options);
            return session;
        });
        window = new UIWindow;
        root = new UIViewController;
        nav = new UINavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        recorder = new VideoRecordViewController;
        recorder->setRecordFinish([this](const QString& path) { finished << path; });
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        if (nav->presentedViewController())
            nav->dismissViewControllerAnimated(false);
        delete recorder.data();
        window->setRootViewController(nullptr);
        delete window;
        OLCaptureSession::setFactory({});
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& f : finished)
            QFile::remove(f);
    }

    void open()
    {
        nav->pushViewController(recorder, false);
        oltest::drainEvents();
    }
    // Advances the fake clock in the recorder's 0.1 s steps.
    static void run(double seconds)
    {
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
            UIClock::advance(100);
    }
    bool waitForState(VideoRecordViewController::State s)
    {
        return oltest::waitUntil([&] { return recorder->state() == s; }, 60000);
    }
    static QStringList exportFiles()
    {
        return QDir(VideoRecordViewController::exportFolder()).entryList(QDir::Files);
    }

    OLTestMovieCaptureSession::Options options;
    UIWindow* window = nullptr;
    UIViewController* root = nullptr;
    UINavigationController* nav = nullptr;
    QPointer<VideoRecordViewController> recorder;
    QStringList finished;
};

TEST_F(VideoRecordTest, RecordingsExportUnderTheBudgetWithTheirDurations)
{
    for (double seconds : {2.0, 7.0, 12.0}) {
        SCOPED_TRACE(seconds);
        recorder = new VideoRecordViewController;
        recorder->setRecordFinish([this](const QString& path) { finished << path; });
        open();
        EXPECT_EQ(recorder->titleLabel()->text(), QStringLiteral("00:12"));
        EXPECT_EQ(recorder->navigationItem()->rightBarButtonItem(), nullptr);
        uitest::tap(recorder->recordButton());
        oltest::drainEvents();
        ASSERT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
        if (seconds < 12) {
            run(seconds);
            uitest::tap(recorder->recordButton());
        } else {
            run(12.1); // stops by itself
            EXPECT_EQ(recorder->titleLabel()->text(), QStringLiteral("00:00"));
            EXPECT_EQ(recorder->progressFg()->frame().width(), UIScreen::mainScreen()->bounds().width());
        }
        EXPECT_TRUE(recorder->recordButton()->isHidden());
        ASSERT_TRUE(waitForState(VideoRecordViewController::State::Review));
        ASSERT_TRUE(recorder->mp4Valid());
        const QString mp4 = recorder->filePathMp4();
        EXPECT_TRUE(mp4.startsWith(VideoRecordViewController::exportFolder()));
        EXPECT_LE(QFileInfo(mp4).size(), 614400);
        const OLMovieInfo info = OLReadMovieInfo(mp4);
        ASSERT_TRUE(info.valid());
        EXPECT_NEAR(double(info.durationUs) / 1e6, seconds, 0.2);
        // Review: first picture and play button, "使用" installed, recording controls gone.
        EXPECT_FALSE(recorder->previewImage()->isHidden());
        EXPECT_FALSE(recorder->playButton()->isHidden());
        EXPECT_TRUE(recorder->previewView()->isHidden());
        EXPECT_TRUE(recorder->recordButton()->isHidden());
        ASSERT_NE(recorder->navigationItem()->rightBarButtonItem(), nullptr);

        recorder->onFinish();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.last(), mp4);
        EXPECT_EQ(nav->topViewController(), root); // popped itself
        delete recorder.data();
        EXPECT_TRUE(QFile::exists(mp4)); // the used file stays for the opener
        QFile::remove(mp4);
        finished.clear();
    }
}

TEST_F(VideoRecordTest, CountdownAndTheShortRecordingTip)
{
    open();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    struct Step {
        double until;
        const char* title;
    };
    double at = 0;
    for (const Step& s : {Step{0.5, "00:12"}, Step{1.0, "00:11"}}) {
        run(s.until - at);
        at = s.until;
        EXPECT_EQ(recorder->titleLabel()->text(), QString::fromLatin1(s.title)) << s.until;
    }
    // A stop at 1.5 s: the tip, and the recording goes on.
    run(0.5);
    uitest::tap(recorder->recordButton());
    ASSERT_NE(recorder->shortTip(), nullptr);
    EXPECT_EQ(recorder->shortTip()->text(), QStringLiteral("录制视频时长最少2秒"));
    EXPECT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
    EXPECT_TRUE(recorder->recordButton()->isEnabled());
    run(2.0);
    EXPECT_EQ(recorder->shortTip(), nullptr); // gone after 2 s
    at = 3.5;
    for (const Step& s : {Step{11.5, "00:01"}, Step{11.9, "00:00"}}) {
        run(s.until - at);
        at = s.until;
        EXPECT_EQ(recorder->titleLabel()->text(), QString::fromLatin1(s.title)) << s.until;
    }
    EXPECT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
}

TEST_F(VideoRecordTest, TheBackgroundThrowsTheRecordingAway)
{
    open();
    const QStringList before = exportFiles();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    run(3);
    NSNotificationCenter::defaultCenter()->postNotificationName(OFNotifyEnterBackground);
    EXPECT_EQ(recorder->titleLabel()->text(), QStringLiteral("00:12"));
    EXPECT_EQ(recorder->progressFg()->frame().width(), 0);
    ASSERT_TRUE(waitForState(VideoRecordViewController::State::Preview));
    oltest::drainEvents();
    EXPECT_FALSE(recorder->mp4Valid());
    EXPECT_EQ(exportFiles(), before);
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    EXPECT_FALSE(recorder->recordButton()->isHidden());
}

TEST_F(VideoRecordTest, AFailedExportSaysSoAndReturnsToThePreview)
{
    options.brokenMovies = true;
    open();
    const QStringList before = exportFiles();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    run(3);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return !uitest::alertMessages().isEmpty(); }, 30000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("视频处理失败，请重新录制")});
    EXPECT_EQ(recorder->state(), VideoRecordViewController::State::Preview);
    EXPECT_FALSE(recorder->recordButton()->isHidden());
    EXPECT_FALSE(recorder->cameraButton()->isHidden());
    EXPECT_EQ(recorder->titleLabel()->text(), QStringLiteral("00:12"));
    EXPECT_EQ(exportFiles(), before);
    // Using without a valid export.
    uitest::dismissAlerts();
    recorder->onFinish();
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("您尚未录制视频")});
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(VideoRecordTest, UnusedExportsGoWithTheScreen)
{
    open();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    run(2.5);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(waitForState(VideoRecordViewController::State::Review));
    const QString mp4 = recorder->filePathMp4();
    const QString movie = recorder->filePath();
    ASSERT_TRUE(QFile::exists(mp4));
    nav->popViewControllerAnimated(false);
    delete recorder.data();
    EXPECT_FALSE(QFile::exists(mp4));
    EXPECT_FALSE(QFile::exists(movie));
}

TEST_F(VideoRecordTest, WithoutCameraTheRecorderSaysSo)
{
    options.cameraAuthorized = false;
    open();
    EXPECT_FALSE(recorder->isDeviceAuthorized());
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), QStringLiteral("AVCam!"));
    EXPECT_FALSE(recorder->recordButton()->isEnabled());
    uitest::tap(recorder->recordButton());
    EXPECT_EQ(recorder->state(), VideoRecordViewController::State::Preview);
}

TEST_F(VideoRecordTest, AnIncomingCallBringsTheCallScreenOverTheTopScreen)
{
    UIStoryboard::registerScene(QStringLiteral("Talk"), QStringLiteral("TalkViewController"),
                                [] { return new UIViewController; }); // gets the call as "incomingCall"
    UIStoryboard::setInitialScene(QStringLiteral("Talk"), QStringLiteral("TalkViewController"));
    open();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    run(1);
    auto info = std::make_shared<OLCallInfo>();
    info->setCallID(7);
    info->setCallStatus(1);
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(info), true));
    oltest::drainEvents();
    UIClock::advance(0);
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), root);
    UIViewController* call = nav->presentedViewController();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->property("incomingCall").value<OLCallInfoPtr>(), info);
    EXPECT_TRUE(recorder.isNull() || !recorder->session()->isRunning());
    // Other statuses leave a recorder alone.
    nav->dismissViewControllerAnimated(false);
}

} // namespace
