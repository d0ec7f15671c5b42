// The recorder's capture session. The stand-in shows its pictures while running and records a test movie as long
// as the recording lasted on the fake clock; without camera access nothing runs. On this machine the session over
// Qt Multimedia reports the camera denied when there is no camera it may open.
#include "capture/OLCaptureSession.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLMovieFile.h"
#include "uikit/UIClock.h"

#include "ol_test_wait.h"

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
    ASSERT_TRUE(oltest::waitUntil([&] { return !finishedPath.isEmpty(); }));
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

} // namespace
