// The video message recorder on a window, with the capture stand-in recording the test movie and the layer's fake
// clock driving the countdown: recordings of 2, 7 and 12 s exported under 614,400 bytes with their durations, the
// countdown, the short-recording tip, the background, failures, the files left behind, an incoming call, and the
// camera controls (lens switch, torch button, focus under a touch) against the stand-in's cameras.
#include "ol_test_wait.h"
#include "ui_driving.h"
#include "clone_paths.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Manager/Model/OLCallInfo.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "VideoRecord/SBCaptureToolKit.h"
#include "VideoRecord/VideoRecordViewController.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "uikit/UIInterfaceOrientation.h"
#include "uikit/UISceneCheck.h"
#include "movie/OLMovieFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QPainter>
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
        UIInterfaceRotation::reset();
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
    // Records SECONDS with taps on the record button and waits for the export's review.
    bool recordToReview(double seconds)
    {
        uitest::tap(recorder->recordButton());
        oltest::drainEvents();
        run(seconds);
        uitest::tap(recorder->recordButton());
        return waitForState(VideoRecordViewController::State::Review);
    }
    bool waitForState(VideoRecordViewController::State s)
    {
        return oltest::waitUntil([&] { return recorder->state() == s; }, 180000); // movie writing and export under load
    }
    OLTestMovieCaptureSession* camera() const { return static_cast<OLTestMovieCaptureSession*>(recorder->session()); }
    void renew()
    {
        if (recorder && nav->topViewController() == recorder)
            nav->popViewControllerAnimated(false);
        delete recorder.data();
        recorder = new VideoRecordViewController;
        recorder->setRecordFinish([this](const QString& path) { finished << path; });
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

TEST_F(VideoRecordTest, FitsUnderTheNavigationBarOfEveryWindowWithItsRecordButtonAnswering)
{
    // In each window the recorder is laid out in the view it gets below the bar: the record button, the lens switch
    // and the torch lie inside the window, and the record button starts a recording.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    const CGSize before = UIScreen::mainScreen()->bounds().size();
    for (const CGSize size : {CGSize(320, 480), CGSize(375, 667), CGSize(414, 896)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        UIScreen::mainScreen()->setSize(size);
        UIWindow shown(CGRect(CGPointZero, size));
        auto* stack = new UINavigationController(new UIViewController);
        shown.setRootViewController(stack);
        shown.makeKeyAndVisible();
        QPointer<VideoRecordViewController> fitted = new VideoRecordViewController;
        stack->pushViewController(fitted, false);
        oltest::drainEvents();
        shown.layoutTreeIfNeeded();
        for (const UISceneFault& f : UICheckScene(&shown))
            ADD_FAILURE() << f.view.toStdString() << ": " << f.problem.toStdString();
        const QRect button(fitted->recordButton()->mapTo(&shown, QPoint(0, 0)), fitted->recordButton()->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(button)) << "the record button lies inside the window";
        uitest::tap(fitted->recordButton());
        oltest::drainEvents();
        EXPECT_EQ(fitted->state(), VideoRecordViewController::State::Recording);
        stack->popViewControllerAnimated(false);
        delete fitted.data();
        shown.setRootViewController(nullptr);
    }
    UIScreen::mainScreen()->setSize(before);
}

TEST_F(VideoRecordTest, RecordingsExportUnderTheBudgetWithTheirDurations)
{
    for (double seconds : {2.0, 7.0, 12.0}) {
        SCOPED_TRACE(seconds);
        recorder = new VideoRecordViewController;
        recorder->setRecordFinish([this](const QString& path) { finished << path; });
        QList<bool> ends; // the export's end, which waiting screens (the screenshots) follow
        QObject::connect(recorder, &VideoRecordViewController::exportEnded, recorder, [&ends](bool ok) { ends << ok; });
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
        EXPECT_EQ(ends, QList<bool>{true}) << "the export's end is told once, with the screen in review";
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

// A camera that films a picture (as the screenshots' does) gives a review whose first frame is that picture, not
// the numbered test pattern.
TEST_F(VideoRecordTest, ACameraFilmingAPictureGivesThatPictureAsTheReviewFrame)
{
    QImage scene(160, 120, QImage::Format_RGB32);
    scene.fill(QColor(220, 30, 30));
    {
        QPainter p(&scene);
        p.fillRect(80, 0, 80, 120, QColor(30, 30, 220));
    }
    options.scene = scene;
    open();
    ASSERT_TRUE(recordToReview(2.5));
    const OLMovieInfo info = OLReadMovieInfo(recorder->filePathMp4());
    ASSERT_TRUE(info.valid());
    const QImage first = info.firstFrame.convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(first.isNull());
    // The picture may come out turned by the recording's orientation: its two halves stay apart and uniform.
    const QColor a = first.pixelColor(first.width() / 8, first.height() / 8);
    const QColor b = first.pixelColor(first.width() * 7 / 8, first.height() * 7 / 8);
    const auto reddish = [](const QColor& c) { return c.red() > 150 && c.blue() < 100; };
    const auto bluish = [](const QColor& c) { return c.blue() > 150 && c.red() < 100; };
    EXPECT_TRUE((reddish(a) && bluish(b)) || (bluish(a) && reddish(b)))
        << a.name().toStdString() << " " << b.name().toStdString();
}

TEST_F(VideoRecordTest, AFailedExportSaysSoAndReturnsToThePreview)
{
    options.brokenMovies = true;
    open();
    QList<bool> ends;
    QObject::connect(recorder, &VideoRecordViewController::exportEnded, recorder, [&ends](bool ok) { ends << ok; });
    const QStringList before = exportFiles();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    run(3);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return !uitest::alertMessages().isEmpty(); }, 120000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("视频处理失败，请重新录制")});
    EXPECT_EQ(recorder->state(), VideoRecordViewController::State::Preview);
    EXPECT_EQ(ends, QList<bool>{false});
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
    ASSERT_TRUE(recordToReview(2.5));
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
    uitest::dismissAlerts(); // read, and closed before anything under it can be touched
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

TEST_F(VideoRecordTest, TheTorchButtonNeedsATorchAndTheRearCameraAndTheLensFlipPutsItOut)
{
    options.flash = true;
    for (bool torch : {false, true}) {
        SCOPED_TRACE(torch ? "torch" : "no torch");
        options.torch = torch;
        renew();
        open();
        // The front camera comes first: no torch there.
        EXPECT_TRUE(camera()->isUsingFrontCamera());
        EXPECT_FALSE(recorder->flashButton()->isEnabled());
        ASSERT_TRUE(recorder->cameraButton()->isEnabled());
        uitest::tap(recorder->cameraButton());
        EXPECT_FALSE(camera()->isUsingFrontCamera());
        EXPECT_EQ(recorder->flashButton()->isEnabled(), torch);
        EXPECT_EQ(camera()->flashModes(), QList<OLCaptureFlashMode>{OLCaptureFlashModeAuto}); // the new camera's
        uitest::tap(recorder->flashButton());
        EXPECT_EQ(camera()->isTorchLit(), torch);
        EXPECT_EQ(recorder->flashButton()->isSelected(), torch);
        if (!torch) {
            EXPECT_TRUE(camera()->torchChanges().isEmpty());
            continue;
        }
        // To the front camera: out first, the button off and disabled.
        uitest::tap(recorder->cameraButton());
        EXPECT_TRUE(camera()->isUsingFrontCamera());
        EXPECT_FALSE(camera()->isTorchLit());
        EXPECT_EQ(camera()->torchChanges(), (QList<bool>{true, false}));
        EXPECT_FALSE(recorder->flashButton()->isSelected());
        EXPECT_FALSE(recorder->flashButton()->isEnabled());
        uitest::tap(recorder->flashButton()); // disabled: nothing
        EXPECT_EQ(camera()->torchChanges().size(), 2);
        // Back on the rear camera the button is enabled again, the torch still out.
        uitest::tap(recorder->cameraButton());
        EXPECT_TRUE(recorder->flashButton()->isEnabled());
        EXPECT_FALSE(recorder->flashButton()->isSelected());
        EXPECT_FALSE(camera()->isTorchLit());
        // A lit torch goes out when the recorder leaves.
        uitest::tap(recorder->flashButton());
        ASSERT_TRUE(camera()->isTorchLit());
        OLTestMovieCaptureSession* session = camera();
        nav->popViewControllerAnimated(false); // the recorder itself goes on the next pass
        EXPECT_FALSE(session->isTorchLit());
        EXPECT_FALSE(session->isRunning());
    }
}

TEST_F(VideoRecordTest, TheLensSwitchDoesNothingWithoutBothCameras)
{
    struct Case {
        const char* name;
        bool front, rear;
        bool torchButton; // the rear camera's torch is there in every case
    };
    options.torch = true;
    for (const Case& c : {Case{"front only", true, false, false}, Case{"rear only", false, true, true}}) {
        SCOPED_TRACE(c.name);
        options.frontCamera = c.front;
        options.rearCamera = c.rear;
        renew();
        open();
        ASSERT_TRUE(recorder->isDeviceAuthorized());
        EXPECT_EQ(camera()->isUsingFrontCamera(), c.front);
        EXPECT_FALSE(recorder->cameraButton()->isEnabled());
        EXPECT_EQ(recorder->flashButton()->isEnabled(), c.torchButton);
        const QList<OLCaptureDevicePosition> used = camera()->camerasUsed();
        recorder->changeCamera();
        EXPECT_EQ(camera()->camerasUsed(), used);
        EXPECT_EQ(camera()->isUsingFrontCamera(), c.front);
        EXPECT_TRUE(recorder->recordButton()->isEnabled());
    }
}

TEST_F(VideoRecordTest, ATouchInThePreviewFocusesThereAndShowsTheFocusRectangle)
{
    open();
    UIView* preview = recorder->previewView();
    const QPoint touch(100, 150);
    uitest::tap(preview, touch);
    // One focus run and continuous exposure at the touched point, unshifted, watching the subject area.
    const QPointF poi = OLCapturePointOfInterest(touch, preview->bounds().size(), camera()->pictureSize(),
                                                 OLCaptureVideoGravity::ResizeAspectFill);
    EXPECT_EQ(camera()->focus(), (OLCaptureFocusSetting{OLCaptureFocusModeAutoFocus, poi,
                                                        OLCaptureExposureModeContinuousAutoExposure, poi, true}));
    UIImageView* rect = recorder->focusRectView();
    EXPECT_EQ(rect->alpha(), 1);
    EXPECT_EQ(rect->frame(), CGRect(55, 105, 90, 90));
    UIClock::advance(450); // blinking
    EXPECT_GT(rect->alpha(), 0);
    UIClock::advance(1000);
    EXPECT_EQ(rect->alpha(), 0);

    // A change of the subject area returns to continuous focus at the centre and stops watching.
    camera()->changeSubjectArea();
    EXPECT_EQ(camera()->focus(), (OLCaptureFocusSetting{OLCaptureFocusModeContinuousAutoFocus, {0.5, 0.5},
                                                        OLCaptureExposureModeContinuousAutoExposure, {0.5, 0.5},
                                                        false}));
    const int settings = camera()->focusSettings().size();
    camera()->changeSubjectArea();
    EXPECT_EQ(camera()->focusSettings().size(), settings);

    // Touches on the buttons do not focus.
    uitest::tap(recorder->recordButton(), QPoint(5, 5));
    oltest::drainEvents();
    EXPECT_EQ(camera()->focusSettings().size(), settings);
}

TEST_F(VideoRecordTest, TheLensStaysWhileRecordingAndTheTorchGoesOutForTheReview)
{
    options.torch = true;
    options.flash = true;
    open();
    uitest::tap(recorder->cameraButton());
    uitest::tap(recorder->flashButton());
    ASSERT_TRUE(camera()->isTorchLit());
    const QList<OLCaptureDevicePosition> used = camera()->camerasUsed();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    ASSERT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
    EXPECT_EQ(camera()->flashModes().last(), OLCaptureFlashModeOff); // the recording starts without flash
    EXPECT_FALSE(recorder->cameraButton()->isEnabled());
    recorder->changeCamera();
    EXPECT_EQ(camera()->camerasUsed(), used);
    EXPECT_TRUE(camera()->isRecording());
    EXPECT_TRUE(camera()->isTorchLit()); // light for the recording
    EXPECT_TRUE(recorder->flashButton()->isEnabled());
    run(2.5);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(waitForState(VideoRecordViewController::State::Review));
    EXPECT_FALSE(camera()->isTorchLit());
    EXPECT_TRUE(recorder->flashButton()->isHidden());
    recorder->changeCamera();
    EXPECT_EQ(camera()->camerasUsed(), used);
    const OLMovieInfo info = OLReadMovieInfo(recorder->filePathMp4());
    EXPECT_NEAR(double(info.durationUs) / 1e6, 2.5, 0.2);
}

TEST_F(VideoRecordTest, TheScreenTurnsWithTheDeviceExceptWhileRecordingAndRecordsInItsOrientation)
{
    open();
    // Turned before recording: the camera records in that orientation.
    ASSERT_TRUE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeLeft, window));
    EXPECT_EQ(camera()->videoOrientation(), OLCaptureVideoOrientationLandscapeLeft);
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    ASSERT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
    // While it records the screen stays as it is.
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationPortrait, window));
    EXPECT_EQ(UIInterfaceRotation::interfaceOrientation(), UIInterfaceOrientationLandscapeLeft);
    run(2.5);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(waitForState(VideoRecordViewController::State::Review));
    // The export shows the pictures turned upright: a quarter turn makes 640 x 480 stand 480 x 640.
    const OLMovieInfo info = OLReadMovieInfo(recorder->filePathMp4());
    ASSERT_TRUE(info.valid());
    EXPECT_EQ(info.rotation, 90);
    EXPECT_LT(info.width, info.height);
    EXPECT_TRUE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationPortrait, window));

    // A recording thrown away frees the screen too.
    renew();
    open();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    run(1);
    EXPECT_FALSE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeRight, window));
    NSNotificationCenter::defaultCenter()->postNotificationName(OFNotifyEnterBackground);
    ASSERT_TRUE(waitForState(VideoRecordViewController::State::Preview));
    EXPECT_TRUE(UIInterfaceRotation::deviceDidRotate(UIInterfaceOrientationLandscapeRight, window));
    EXPECT_EQ(camera()->videoOrientation(), OLCaptureVideoOrientationLandscapeRight);
}

} // namespace
