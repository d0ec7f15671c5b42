// The composer's clip recorder on a window, with the capture stand-in writing its segments and the layer's fake
// clock driving the 0.05 s ticks: a hold under 2 s thrown away with its tip and file, a longer one merged into a
// square MP4 handed to the opener, ticks that come late still counting the time recorded, the 12 s stop while the
// finger stays down, a silent segment, a merge that fails keeping the screen and its segments, the delete button
// taking back the last of them, back deleting the screen's own files, the torch on the front camera, focus in the
// preview's own coordinates, and the recorder's file names and day-old sweep.
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Helper/OLPersistentHelper.h"
#include "VideoRecord/ProgressBar.h"
#include "VideoRecord/SBCaptureToolKit.h"
#include "VideoRecord/SBVideoRecorder.h"
#include "VideoRecord/VideoCaptureViewController.h"
#include "VideoRecord/ui/DeleteButton.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLMovieFile.h"
#include "uikit/UIClockLateness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

class VideoCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CTest runs the cases as parallel processes: each takes a data root of its own (a case counts the files
        // of the videos folder there).
        static QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        OLPersistentHelper::setDataRoot(own.path());
        UIClock::setFake(true);
        UIView::setAnimationsCompleteImmediately(true);
        OLCaptureSession::setFactory([this] { return std::make_unique<OLTestMovieCaptureSession>(options); });
        window = new UIWindow;
        root = new UIViewController;
        nav = new UINavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        delete screen.data();
        window->setRootViewController(nullptr);
        delete window;
        OLCaptureSession::setFactory({});
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& f : handed)
            QFile::remove(f);
    }

    void open()
    {
        screen = new VideoCaptureViewController;
        screen->setCallbackVideoCaptureFinished([this](const QString& path) { handed << path; });
        nav->pushViewController(screen, false);
        oltest::drainEvents();
    }
    OLTestMovieCaptureSession* camera() const
    {
        return static_cast<OLTestMovieCaptureSession*>(screen->recorder()->captureSession());
    }
    // Holds the record button for SECONDS of ticks and lifts; waits for the segment's file to be written.
    void hold(double seconds)
    {
        const int before = camera()->recordingsWritten();
        {
            uitest::Touch finger(screen->recordButton());
            oltest::drainEvents();
            ticks(seconds);
        }
        ASSERT_TRUE(oltest::waitUntil([&] { return camera()->recordingsWritten() == before + 1; }, 180000));
    }
    static void ticks(double seconds)
    {
        for (int i = 0; i < int(seconds * 20 + 0.5); ++i)
            UIClock::advance(50);
    }
    static QStringList videoFiles()
    {
        return QDir(SBCaptureToolKit::getVideoSaveFolderPathString()).entryList(QDir::Files);
    }
    // True once the clip is handed over; false at once when the screen says the merge failed.
    bool waitForHandOver()
    {
        // Movie writing and merge under load take long; a failure shows as the alert.
        oltest::waitUntil([&] { return !handed.isEmpty() || !uitest::alertMessages().isEmpty(); }, 180000);
        EXPECT_EQ(uitest::alertMessages(), QStringList());
        return !handed.isEmpty();
    }

    OLTestMovieCaptureSession::Options options;
    UIWindow* window = nullptr;
    UIViewController* root = nullptr;
    UINavigationController* nav = nullptr;
    QPointer<VideoCaptureViewController> screen;
    QStringList handed;
};

TEST_F(VideoCaptureTest, AHoldUnderTwoSecondsShowsTheTipAndDeletesTheSegment)
{
    UIView::setAnimationsCompleteImmediately(false); // the tip fades in and out on the clock
    open();
    const QStringList before = videoFiles();
    hold(1.9);
    EXPECT_FALSE(screen->tipLabel()->isHidden());
    EXPECT_EQ(screen->tipLabel()->text(), QStringLiteral("请按住2秒以上"));
    EXPECT_NEAR(screen->tipLabel()->presentationAlpha(), 0.0, 0.01);
    UIClock::advance(1000);
    EXPECT_FALSE(screen->tipLabel()->isHidden());
    EXPECT_NEAR(screen->tipLabel()->presentationAlpha(), 1.0, 0.05);
    UIClock::advance(1100);
    EXPECT_TRUE(screen->tipLabel()->isHidden());
    EXPECT_EQ(screen->recorder()->getVideoCount(), 0);
    EXPECT_DOUBLE_EQ(screen->recorder()->getTotalVideoDuration(), 0);
    EXPECT_EQ(videoFiles(), before);
    EXPECT_EQ(screen->progressBar()->progressViewArray().size(), 1);
    EXPECT_EQ(screen->progressBar()->progressViewArray().value(0)->frame().width(), 0);
    EXPECT_FALSE(screen->isProcessingData());
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(nav->topViewController(), screen.data());
}

TEST_F(VideoCaptureTest, HoldsOfTwoSecondsOrMoreHandASquareMp4ToTheOpenerAndPop)
{
    struct Case {
        const char* name;
        double seconds;
        bool microphone;
    };
    const Case cases[] = {{"2.1 s with sound", 2.1, true}, {"a silent segment", 2.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.microphone = c.microphone;
        handed.clear();
        open();
        hold(c.seconds);
        EXPECT_TRUE(screen->isProcessingData());
        ASSERT_TRUE(screen->hud());
        EXPECT_FALSE(screen->hud()->isHidden());
        ASSERT_TRUE(waitForHandOver());
        ASSERT_EQ(handed.size(), 1);
        const QString path = handed.value(0);
        EXPECT_TRUE(path.endsWith(QLatin1String("merge.mp4"))) << path.toStdString();
        EXPECT_FALSE(path.startsWith(QLatin1String("file:")));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(SBCaptureToolKit::getVideoSaveFolderPathString()).absoluteFilePath());
        const OLMovieInfo info = OLReadMovieInfo(path);
        ASSERT_TRUE(info.valid()) << info.error.toStdString();
        EXPECT_EQ(info.width, 480);
        EXPECT_EQ(info.height, 480);
        EXPECT_NEAR(double(info.durationUs) / 1e6, c.seconds, 0.2);
        EXPECT_EQ(info.hasAudio, c.microphone);
        EXPECT_EQ(nav->topViewController(), root);
        // The screen's segments go with it; the handed clip stays.
        delete screen.data();
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(videoFiles(), QStringList{QFileInfo(path).fileName()});
        QFile::remove(path);
    }
}

// A busy main thread runs the ticks late: the count still follows the time the camera recorded, so the merged clip
// matches it and is handed over (counting the ticks that came made a 3 s movie count 2.3 s or 1.3 s, and the merge
// refused it, or the hold counted as too short).
TEST_F(VideoCaptureTest, TicksThatComeLateStillCountTheTimeTheCameraRecorded)
{
    for (const int lateMs : {15, 60}) {
        SCOPED_TRACE(lateMs);
        handed.clear();
        UIClockSetFakeLateness(lateMs);
        open();
        hold(3.0);
        // The segment starts when its start report comes, itself late.
        const double recorded = 3.0 - lateMs / 1000.0;
        EXPECT_NEAR(screen->recorder()->getTotalVideoDuration(), recorded, SBVideoRecorder::kTickSeconds + 1e-9);
        ASSERT_TRUE(waitForHandOver());
        const OLMovieInfo info = OLReadMovieInfo(handed.value(0));
        ASSERT_TRUE(info.valid()) << info.error.toStdString();
        EXPECT_NEAR(double(info.durationUs) / 1e6, recorded, 0.1);
        EXPECT_EQ(nav->topViewController(), root);
        delete screen.data();
        QFile::remove(handed.value(0));
        UIClockSetFakeLateness(0);
    }
}

TEST_F(VideoCaptureTest, HoldingPastTwelveSecondsStopsAtTwelveAndMergesWhileTheFingerIsDown)
{
    open();
    const int before = camera()->recordingsWritten();
    uitest::Touch finger(screen->recordButton());
    oltest::drainEvents();
    ticks(13);
    EXPECT_FALSE(camera()->isRecording());
    ASSERT_TRUE(oltest::waitUntil([&] { return camera()->recordingsWritten() == before + 1; }, 180000));
    EXPECT_NEAR(screen->recorder()->getTotalVideoDuration(), 12.0, 1e-9);
    EXPECT_TRUE(screen->isProcessingData());
    // The recorder refuses a segment past the limit.
    EXPECT_FALSE(screen->recorder()->startRecordingToOutputFileURL(SBCaptureToolKit::getVideoSaveFilePathString()));
    finger.lift();
    ASSERT_TRUE(waitForHandOver());
    const OLMovieInfo info = OLReadMovieInfo(handed.value(0));
    ASSERT_TRUE(info.valid());
    EXPECT_NEAR(double(info.durationUs) / 1e6, 12.0, 0.2);
}

TEST_F(VideoCaptureTest, AFailingMergeKeepsTheScreenAndItsSegmentsAndBackDeletesThem)
{
    options.brokenMovies = true; // segments that open as no movie
    open();
    hold(2.5);
    ASSERT_TRUE(oltest::waitUntil([&] { return !screen->isProcessingData(); }, 180000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("视频处理失败，请重新录制")});
    uitest::dismissAlerts();
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(nav->topViewController(), screen.data());
    EXPECT_TRUE(screen->hud()->isHidden());
    ASSERT_EQ(screen->recorder()->getVideoCount(), 1);
    EXPECT_TRUE(QFile::exists(screen->recorder()->videoFileDataArray().value(0).fileURL));

    uitest::tap(screen->backButton());
    EXPECT_EQ(nav->topViewController(), root);
    delete screen.data();
    EXPECT_TRUE(videoFiles().isEmpty()) << videoFiles().join(' ').toStdString();
}

// After a failed merge the kept segments can be taken back, the last first, each with a second tap.
TEST_F(VideoCaptureTest, TheDeleteButtonTakesBackTheLastKeptSegmentOnASecondTap)
{
    options.brokenMovies = true; // every merge fails and keeps its segments
    open();
    DeleteButton* del = screen->deleteButton();
    ASSERT_TRUE(del);
    const CGRect record = screen->recordButton()->frame();
    EXPECT_EQ(del->frame(), CGRect(record.left() - 30 - 50, record.center().y() - 25, 50, 50))
        << "left of the record button, on its middle";
    EXPECT_EQ(del->superview(), screen->view());
    EXPECT_FALSE(del->isEnabled()) << "nothing kept";
    auto looks = [&](const char* name) {
        return del->imageForState(UIControlStateNormal).pixmap().toImage() ==
               UIImage::imageNamed(QString::fromLatin1(name)).pixmap().toImage();
    };
    auto lastPiece = [&] { return screen->progressBar()->progressViewArray().last()->backgroundColor(); };
    auto failedHold = [&] {
        hold(2.5);
        ASSERT_TRUE(oltest::waitUntil([&] { return !screen->isProcessingData(); }, 180000));
        EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("视频处理失败，请重新录制")});
        uitest::dismissAlerts();
    };

    failedHold();
    ASSERT_EQ(screen->recorder()->getVideoCount(), 1);
    EXPECT_TRUE(del->isEnabled());
    EXPECT_TRUE(looks("record_delete_normal"));
    uitest::tap(del);
    EXPECT_TRUE(looks("record_deletesure_normal")) << "the first tap asks";
    EXPECT_EQ(lastPiece(), QColor(224, 66, 39));
    EXPECT_EQ(screen->recorder()->getVideoCount(), 1);

    // A new segment withdraws the question; the button rests while it records.
    {
        uitest::Touch finger(screen->recordButton());
        oltest::drainEvents();
        ticks(0.5);
        EXPECT_FALSE(del->isEnabled());
        EXPECT_EQ(screen->progressBar()->progressViewArray().value(0)->backgroundColor(), QColor(248, 148, 41));
    }
    ASSERT_TRUE(oltest::waitUntil([&] { return !screen->isProcessingData() && !uitest::alertMessages().isEmpty(); },
                                  180000));
    uitest::dismissAlerts();
    ASSERT_EQ(screen->recorder()->getVideoCount(), 2);
    const QList<SBVideoData> kept = screen->recorder()->videoFileDataArray();
    EXPECT_TRUE(looks("record_delete_normal"));

    uitest::tap(del);
    uitest::tap(del);
    ASSERT_EQ(screen->recorder()->getVideoCount(), 1);
    EXPECT_FALSE(QFile::exists(kept.value(1).fileURL));
    EXPECT_TRUE(QFile::exists(kept.value(0).fileURL));
    EXPECT_NEAR(screen->recorder()->getTotalVideoDuration(), kept.value(0).duration, 1e-9);
    EXPECT_EQ(screen->progressBar()->progressViewArray().size(), 1);
    EXPECT_TRUE(looks("record_delete_normal"));
    uitest::tap(del);
    uitest::tap(del);
    EXPECT_EQ(screen->recorder()->getVideoCount(), 0);
    EXPECT_TRUE(screen->progressBar()->progressViewArray().isEmpty());
    EXPECT_FALSE(del->isEnabled());
    EXPECT_TRUE(videoFiles().isEmpty()) << videoFiles().join(' ').toStdString();
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(VideoCaptureTest, ASegmentThatFailsToRecordSaysSoAndKeepsNothing)
{
    options.failingRecordings = true;
    open();
    hold(2.5);
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("视频处理失败，请重新录制")});
    EXPECT_FALSE(screen->isProcessingData());
    EXPECT_EQ(screen->recorder()->getVideoCount(), 0);
    EXPECT_TRUE(videoFiles().isEmpty()) << videoFiles().join(' ').toStdString();
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(nav->topViewController(), screen.data());
}

TEST_F(VideoCaptureTest, WithoutARearCameraNothingRunsOrRecords)
{
    options.rearCamera = false;
    options.torch = true;
    open();
    EXPECT_FALSE(camera()->isRunning());
    EXPECT_FALSE(screen->switchButton()->isEnabled());
    EXPECT_FALSE(screen->flashButton()->isEnabled());
    {
        uitest::Touch finger(screen->recordButton());
        ticks(2.5);
    }
    EXPECT_FALSE(camera()->isRecording());
    EXPECT_EQ(camera()->recordingsWritten(), 0);
    EXPECT_EQ(screen->recorder()->getVideoCount(), 0);
    EXPECT_TRUE(screen->tipLabel()->isHidden());
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(VideoCaptureTest, TheFrontCameraDisablesTheTorchAndTheRearOneEnablesItWhenItHasOne)
{
    for (const bool torch : {true, false}) {
        SCOPED_TRACE(torch ? "rear torch" : "no torch");
        options.torch = torch;
        open();
        EXPECT_FALSE(screen->recorder()->isUsingFrontCamera());
        EXPECT_TRUE(screen->switchButton()->isEnabled());
        EXPECT_EQ(screen->flashButton()->isEnabled(), torch);
        if (torch) {
            uitest::tap(screen->flashButton());
            EXPECT_TRUE(camera()->isTorchLit());
        }
        uitest::tap(screen->switchButton());
        EXPECT_TRUE(screen->recorder()->isUsingFrontCamera());
        EXPECT_FALSE(screen->flashButton()->isEnabled());
        EXPECT_FALSE(screen->flashButton()->isSelected());
        EXPECT_FALSE(camera()->isTorchLit());
        EXPECT_FALSE(screen->recorder()->isTorchOn());
        uitest::tap(screen->switchButton());
        EXPECT_FALSE(screen->recorder()->isUsingFrontCamera());
        EXPECT_EQ(screen->flashButton()->isEnabled(), torch);
        nav->popViewControllerAnimated(false);
        delete screen.data();
    }
}

TEST_F(VideoCaptureTest, ATouchFocusesInThePreviewsOwnCoordinatesAndTheBandAboveDoesNot)
{
    open();
    AVCamPreviewView* preview = screen->preview();
    const QSizeF size = preview->bounds().size();
    uitest::tap(preview, QPoint(100, 50));
    ASSERT_EQ(camera()->focusSettings().size(), 1);
    const QPointF expected =
        OLCapturePointOfInterest(QPointF(100, 50), size, camera()->pictureSize(), OLCaptureVideoGravity::ResizeAspectFill);
    EXPECT_EQ(camera()->focus().focusPoint, expected);
    EXPECT_EQ(screen->focusRectView()->center(), CGPoint(100, 50));
    EXPECT_GT(screen->focusRectView()->alpha(), 0);

    // The band of 25 above the preview, clear of the buttons there.
    uitest::tap(screen->view(), QPoint(int(size.width() / 2), 15));
    EXPECT_EQ(camera()->focusSettings().size(), 1);
    EXPECT_FALSE(camera()->isRecording());
}

TEST_F(VideoCaptureTest, ACameraWithoutAFocusPointIsNotToldToFocus)
{
    options.focusPointOfInterest = false;
    open();
    uitest::tap(screen->preview(), QPoint(100, 50));
    EXPECT_TRUE(camera()->focusSettings().isEmpty());
    EXPECT_EQ(screen->focusRectView()->alpha(), 0);
}

TEST_F(VideoCaptureTest, TwoSegmentsInOneSecondKeepTwoFilesAndGoLastFirstOrAllAtOnce)
{
    // The recorder alone: the wall clock stands still, so only the names' counter tells the files apart.
    SBVideoRecorder recorder;
    auto* session = static_cast<OLTestMovieCaptureSession*>(recorder.captureSession());
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        const QString path = SBCaptureToolKit::getVideoSaveFilePathString();
        paths << path;
        ASSERT_TRUE(recorder.startRecordingToOutputFileURL(path));
        oltest::drainEvents();
        UIClock::advance(0);
        ticks(0.3);
        recorder.stopCurrentVideoRecording();
        ASSERT_TRUE(oltest::waitUntil([&] { return session->recordingsWritten() == i + 1; }, 180000));
    }
    EXPECT_NE(paths[0], paths[1]);
    ASSERT_EQ(recorder.getVideoCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(recorder.videoFileDataArray().value(i).fileURL, paths[i]);
        EXPECT_NEAR(recorder.videoFileDataArray().value(i).duration, 0.3, 1e-9);
        EXPECT_TRUE(OLReadMovieInfo(paths[i]).valid());
    }
    EXPECT_NEAR(recorder.getTotalVideoDuration(), 0.6, 1e-9);

    // The last one deleted, then all.
    recorder.deleteLastVideo();
    EXPECT_FALSE(QFile::exists(paths[1]));
    EXPECT_NEAR(recorder.getTotalVideoDuration(), 0.3, 1e-9);
    recorder.deleteAllVideo();
    EXPECT_FALSE(QFile::exists(paths[0]));
    EXPECT_EQ(recorder.getVideoCount(), 0);
    EXPECT_DOUBLE_EQ(recorder.getTotalVideoDuration(), 0);
}

TEST_F(VideoCaptureTest, DayOldFilesOfTheVideoFolderAreSwept)
{
    ASSERT_TRUE(SBCaptureToolKit::createVideoFolderIfNotExist());
    const QString old = SBCaptureToolKit::getVideoSaveFilePathString();
    const QString fresh = SBCaptureToolKit::getVideoMergeFilePathString();
    for (const QString& p : {old, fresh}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    f.close();
    SBCaptureToolKit::sweepVideoFolder();
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
    QFile::remove(fresh);
}

} // namespace
