// The recorder's capture session. The stand-in shows its pictures while running and records a test movie as long
// as the recording lasted on the fake clock; without camera access nothing runs. On this machine the session over
// Qt Multimedia reports the camera denied when there is no camera it may open. Camera controls: the point of
// interest under a touch for each way of showing the picture, the lens switch and the torch, and focus and
// exposure applied only as far as the camera offers them.
#include "capture/OLCaptureSession.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLMovieFile.h"
#include "uikit/UIClock.h"

#include "ol_test_wait.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { UIClock::setFake(true); }
    void TearDown() override
    {
        OLCaptureSession::setFactory({});
        UIClock::setFake(false);
    }
    QTemporaryDir dir;
};

TEST_F(CaptureTest, TheStandInRecordsAMovieAsLongAsTheRecording)
{
    OLTestMovieCaptureSession session;
    int pictures = 0;
    QObject::connect(&session, &OLCaptureSession::previewFrame, [&](const QImage& p) {
        ++pictures;
        EXPECT_FALSE(p.isNull());
    });
    QList<bool> changes;
    QObject::connect(&session, &OLCaptureSession::recordingChanged, [&](bool r) { changes << r; });
    QString finishedPath, finishedError = QStringLiteral("none");
    QObject::connect(&session, &OLCaptureSession::recordingFinished, [&](const QString& p, const QString& e) {
        finishedPath = p;
        finishedError = e;
    });

    const QString path = dir.filePath("movie.mov");
    EXPECT_FALSE(session.startRecording(path)); // not running yet
    session.startRunning();
    ASSERT_TRUE(session.startRecording(path));
    EXPECT_FALSE(session.startRecording(path)); // one recording at a time
    UIClock::advance(2500);
    EXPECT_GE(pictures, 30);
    EXPECT_EQ(changes, QList<bool>{true});
    session.stopRecording();
    ASSERT_TRUE(oltest::waitUntil([&] { return !finishedPath.isEmpty(); }, 120000)); // an encode, slow under load
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(finishedPath, path);
    EXPECT_TRUE(finishedError.isEmpty());
    const OLMovieInfo info = OLReadMovieInfo(path);
    ASSERT_TRUE(info.valid());
    EXPECT_NEAR(double(info.durationUs) / 1e6, 2.5, 0.1);
    EXPECT_TRUE(info.hasAudio);

    session.stopRunning();
    const int before = pictures;
    UIClock::advance(1000);
    EXPECT_EQ(pictures, before);
}

TEST_F(CaptureTest, EachSegmentIsAMovieOfItsOwnWithSoundOnlyFromAMicrophone)
{
    // Two segments of one session land in two files, each started and finished with its own path; a machine
    // without a microphone records pictures only.
    for (const bool microphone : {true, false}) {
        SCOPED_TRACE(microphone ? "microphone" : "no microphone");
        OLTestMovieCaptureSession::Options options;
        options.microphone = microphone;
        OLTestMovieCaptureSession session(options);
        EXPECT_EQ(session.hasMicrophone(), microphone);
        QStringList reports;
        QObject::connect(&session, &OLCaptureSession::recordingStarted,
                         [&](const QString& p) { reports << QStringLiteral("start ") + QFileInfo(p).fileName(); });
        QObject::connect(&session, &OLCaptureSession::recordingFinished, [&](const QString& p, const QString& e) {
            EXPECT_TRUE(e.isEmpty()) << e.toStdString();
            reports << QStringLiteral("finish ") + QFileInfo(p).fileName();
        });
        session.startRunning();
        const QStringList names{QStringLiteral("a.mov"), QStringLiteral("b.mov")};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(session.startRecording(dir.filePath(names[i])));
            UIClock::advance(1000 + 500 * i);
            session.stopRecording();
            ASSERT_TRUE(oltest::waitUntil([&] { return session.recordingsWritten() == i + 1; }, 120000));
        }
        EXPECT_EQ(reports, (QStringList{"start a.mov", "finish a.mov", "start b.mov", "finish b.mov"}));
        for (int i = 0; i < 2; ++i) {
            const OLMovieInfo info = OLReadMovieInfo(dir.filePath(names[i]));
            ASSERT_TRUE(info.valid()) << info.error.toStdString();
            EXPECT_NEAR(double(info.durationUs) / 1e6, 1.0 + 0.5 * i, 0.1);
            EXPECT_EQ(info.hasAudio, microphone);
        }
    }
}

TEST_F(CaptureTest, WithoutCameraAccessNothingRuns)
{
    OLTestMovieCaptureSession::Options denied;
    denied.cameraAuthorized = false;
    OLCaptureSession::setFactory([denied] { return std::make_unique<OLTestMovieCaptureSession>(denied); });
    std::unique_ptr<OLCaptureSession> session = OLCaptureSession::create();
    EXPECT_FALSE(session->isCameraAuthorized());
    EXPECT_FALSE(session->setCameraPosition(OLCaptureDevicePositionBack));
    session->startRunning();
    EXPECT_FALSE(session->isRunning());
    EXPECT_FALSE(session->startRecording(dir.filePath("movie.mov")));

    // The machine's session agrees with the camera list: denied when no camera may be opened.
    OLCaptureSession::setFactory({});
    std::unique_ptr<OLCaptureSession> machine = OLCaptureSession::create();
    EXPECT_EQ(machine->isCameraAuthorized(), OLCaptureCameraAvailable());
    if (!machine->isCameraAuthorized()) {
        machine->startRunning();
        EXPECT_FALSE(machine->startRecording(dir.filePath("machine.mov")));
    }
}

TEST(CapturePointOfInterest, ThePointUnderATouchForEachWayOfShowingThePicture)
{
    const QSizeF picture(640, 480); // 4:3
    const QSizeF narrow(300, 400);  // narrower than the picture
    const QSizeF wide(400, 200);    // wider than the picture
    const QPointF centre(0.5, 0.5);
    struct Case {
        const char* name;
        QSizeF view;
        OLCaptureVideoGravity gravity;
        QPointF touch;
        QPointF expected;
    };
    using G = OLCaptureVideoGravity;
    const Case cases[] = {
        {"stretched", narrow, G::Resize, {150, 100}, {0.5, 0.25}},
        // Filling a narrow view cuts the picture's sides: 533.3 points wide, 116.7 cut on each side.
        {"fill narrow centre", narrow, G::ResizeAspectFill, {150, 200}, {0.5, 0.5}},
        {"fill narrow left edge", narrow, G::ResizeAspectFill, {0, 100}, {116.6667 / 533.3333, 0.25}},
        // Filling a wide view cuts top and bottom: 300 points high, 50 cut on each.
        {"fill wide", wide, G::ResizeAspectFill, {100, 100}, {0.25, 0.5}},
        {"fill wide top edge", wide, G::ResizeAspectFill, {200, 0}, {0.5, 50.0 / 300}},
        // Fitting leaves bars: in a narrow view 225 points of picture between bars of 87.5.
        {"fit narrow inside", narrow, G::ResizeAspect, {75, 100}, {0.25, 12.5 / 225}},
        {"fit narrow on the bar", narrow, G::ResizeAspect, {75, 50}, centre},
        {"fit wide inside", wide, G::ResizeAspect, {200, 50}, {0.5, 0.25}},
        {"fit wide on the bar", wide, G::ResizeAspect, {10, 50}, centre},
        {"no view", QSizeF(), G::ResizeAspectFill, {10, 10}, centre},
        {"outside the view", narrow, G::Resize, {-30, 500}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF p = OLCapturePointOfInterest(c.touch, c.view, picture, c.gravity);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-4);
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-4);
    }
    EXPECT_EQ(OLCapturePointOfInterest({10, 10}, narrow, QSizeF(), OLCaptureVideoGravity::Resize), centre);
}

TEST_F(CaptureTest, TheLensSwitchNeedsBothCamerasAndNoRecording)
{
    struct Case {
        const char* name;
        bool front, rear;
        OLCaptureDevicePosition first;
        bool switches;
    };
    const Case cases[] = {
        {"both", true, true, OLCaptureDevicePositionFront, true},
        {"front only", true, false, OLCaptureDevicePositionFront, false},
        {"rear only", false, true, OLCaptureDevicePositionBack, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OLTestMovieCaptureSession::Options options;
        options.frontCamera = c.front;
        options.rearCamera = c.rear;
        OLTestMovieCaptureSession session(options);
        EXPECT_EQ(session.isFrontCameraSupported(), c.front);
        EXPECT_EQ(session.isCameraSupported(), c.rear);
        EXPECT_EQ(session.cameraPosition(), c.first);
        EXPECT_EQ(session.switchCamera(), c.switches);
        EXPECT_EQ(session.isUsingFrontCamera(), c.switches ? !c.front : c.front);
        EXPECT_EQ(session.camerasUsed().size(), c.switches ? 1 : 0);
    }

    // A running recording keeps its camera.
    OLTestMovieCaptureSession session;
    session.startRunning();
    ASSERT_TRUE(session.startRecording(dir.filePath("movie.mov")));
    EXPECT_FALSE(session.switchCamera());
    EXPECT_TRUE(session.isUsingFrontCamera());
    EXPECT_TRUE(session.camerasUsed().isEmpty());
    UIClock::advance(1000);
    session.stopRecording();
    ASSERT_TRUE(oltest::waitUntil([&] { return session.recordingsWritten() == 1; }, 120000));
    EXPECT_TRUE(session.switchCamera());
    EXPECT_EQ(session.cameraPosition(), OLCaptureDevicePositionBack);
}

TEST_F(CaptureTest, TheTorchLightsOnlyWhereTheRearCameraHasOneAndGoesOutBeforeASwitch)
{
    OLTestMovieCaptureSession::Options options;
    OLTestMovieCaptureSession without(options);
    without.openTorch(true);
    EXPECT_TRUE(without.isTorchOn()); // the wish is kept
    EXPECT_TRUE(without.torchChanges().isEmpty());

    options.torch = true;
    OLTestMovieCaptureSession session(options);
    ASSERT_TRUE(session.switchCamera()); // to the rear camera
    session.openTorch(true);
    EXPECT_TRUE(session.isTorchLit());
    ASSERT_TRUE(session.switchCamera()); // back to the front camera: out first
    EXPECT_FALSE(session.isTorchOn());
    EXPECT_FALSE(session.isTorchLit());
    EXPECT_EQ(session.torchChanges(), (QList<bool>{true, false}));
    EXPECT_EQ(session.camerasUsed(), (QList<OLCaptureDevicePosition>{OLCaptureDevicePositionBack,
                                                                     OLCaptureDevicePositionFront}));

    // The flash mode only reaches a camera with a flash.
    session.setFlashMode(OLCaptureFlashModeOff);
    EXPECT_TRUE(session.flashModes().isEmpty());
    options.flash = true;
    OLTestMovieCaptureSession flash(options);
    flash.setFlashMode(OLCaptureFlashModeAuto);
    EXPECT_EQ(flash.flashModes(), QList<OLCaptureFlashMode>{OLCaptureFlashModeAuto});
}

TEST_F(CaptureTest, FocusAndExposureGoOnlyAsFarAsTheCameraOffersThem)
{
    // A touch focuses once there and exposes continuously there, watching the subject area.
    OLTestMovieCaptureSession full;
    int changes = 0;
    QObject::connect(&full, &OLCaptureSession::subjectAreaDidChange, [&] { ++changes; });
    full.changeSubjectArea();
    EXPECT_EQ(changes, 0); // not watched yet
    full.focusInPoint(QPointF(150, 100), QSizeF(300, 400));
    const QPointF poi = OLCapturePointOfInterest(QPointF(150, 100), QSizeF(300, 400), QSizeF(640, 480),
                                                 OLCaptureVideoGravity::ResizeAspectFill);
    const OLCaptureFocusSetting touched{OLCaptureFocusModeAutoFocus, poi, OLCaptureExposureModeContinuousAutoExposure,
                                        poi, true};
    EXPECT_EQ(full.focus(), touched);
    full.changeSubjectArea();
    EXPECT_EQ(changes, 1);

    EXPECT_TRUE(full.isFocusPointSupported());

    // A camera without points of interest and with continuous modes only keeps what it cannot do, and says so.
    OLTestMovieCaptureSession::Options options;
    options.focusPointOfInterest = false;
    options.exposurePointOfInterest = false;
    options.focusModes = {OLCaptureFocusModeContinuousAutoFocus};
    options.exposureModes = {OLCaptureExposureModeContinuousAutoExposure};
    OLTestMovieCaptureSession limited(options);
    EXPECT_FALSE(limited.isFocusPointSupported());
    limited.focusWithMode(OLCaptureFocusModeAutoFocus, OLCaptureExposureModeLocked, QPointF(0.2, 0.3), true);
    EXPECT_EQ(limited.focus(), (OLCaptureFocusSetting{OLCaptureFocusModeContinuousAutoFocus, {0.5, 0.5},
                                                      OLCaptureExposureModeContinuousAutoExposure, {0.5, 0.5}, true}));

    // Without camera access nothing is applied.
    options.cameraAuthorized = false;
    OLTestMovieCaptureSession denied(options);
    denied.focusInPoint(QPointF(1, 1), QSizeF(300, 400));
    EXPECT_TRUE(denied.focusSettings().isEmpty());
}

} // namespace
