// The video manager between a stand-in camera, a recording renderer and decoded frames handed as the engine
// hands them: the first-frame and size events of both sides, the conversion of decoded frames (and the frames
// it refuses), the camera rotation codes, the capture's errors and the connected call's zoom mode.
#include "Base/OLEvents.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLVideoManager.h"
#include "Manager/SDKManager.h"
#include "ol_test_wait.h"
#include "video_standins.h"

#include <gtest/gtest.h>


namespace {

// A camera whose frames the test hands over; `allowed` false stands for a refused camera.
struct StandInCapture : OLVideoCapture {
    // The install factory builds a new capture on each call, so the tests reach the camera through
    // statics, not an instance. Statics outlive a test, which is why SetUp puts `allowed` and
    // `receiver` back.
    static inline OLVideoCaptureReceiver* receiver = nullptr;
    static inline bool allowed = true;
    static inline int starts = 0;
    bool startCapture(bool, OLVideoCaptureReceiver* r, OLError* error) override
    {
        ++starts;
        if (!allowed) {
            OLSetError(error, OLMakeError(OLErrorVideoCaptureDenied, QString(), QStringLiteral("denied")));
            return false;
        }
        receiver = r;
        return true;
    }
    void stopCapture(OLError*) override { receiver = nullptr; }
    bool switchCapture(bool, OLError*) override { return true; }
};

struct Event {
    QString name;
    bool remote;
    QSizeF size;
};

class VideoManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        present = std::make_shared<oltest::RecordingVideoPresent>();
        auto p = present;
        StandInCapture::allowed = true;
        StandInCapture::receiver = nullptr;
        // Each call for a camera makes a fresh StandInCapture, while the renderer factory hands
        // out the one recorder that the tests inspect through `present`.
        OLVideoDevices::install([] { return std::make_unique<StandInCapture>(); }, [p] { return p; });
        manager.initialize();
        oltest::drainEvents();  // events an earlier test posted
        // Attached only after the drain, so leftovers do not land in `events`. Both names append
        // to one list, which keeps the order between the two kinds of event.
        for (const char* name : {OLEventVideoFirstFrame, OLEventVideoSizeChanged})
            OLEventHandler(QString::fromLatin1(name)).attachBlock(
                [this](const OLNotification& n) {
                    const auto args = n.object()->result().value<OLVideoChangeArgsPtr>();
                    events.push_back({n.name(), args->isRemote(), args->videoSize()});
                },
                &owner);
        ASSERT_TRUE(manager.asyncStartPresent(OLPresentParam(), {}, nullptr));
    }
    void TearDown() override { OLVideoDevices::install({}, {}); }

    // A decoded I420 frame of one grey level.
    void decoded(int w, int h, std::uint8_t luma = 200, int rotation = 0)
    {
        // I420 takes one luma byte per pixel plus two quarter-size chroma planes: 320 x 240 gives
        // 76800 + 38400 = 115200 bytes. Chroma at 128 is neutral, so the luma fill alone sets the
        // grey.
        std::vector<std::uint8_t> pic(std::size_t(w) * h * 3 / 2, 128);
        std::fill(pic.begin(), pic.begin() + std::ptrdiff_t(w) * h, luma);
        _OLVideoDataInfo info;
        info.width = w;
        info.height = h;
        info.rotation = rotation;
        info.format = 2;
        // `info` only borrows the buffer, which dies when this method returns; nothing may read
        // the bytes through this pointer afterwards.
        info.data = pic.data();
        info.length = int(pic.size());
        manager.receiveEngineVideoData(info);
    }
    std::vector<std::string> eventTexts()
    {
        oltest::drainEvents();
        std::vector<std::string> out;
        // Keeps the name from its third dot-separated field on, then adds side and size, as in
        // `videofirstframe local 352x288`.
        for (const Event& e : events)
            out.push_back(e.name.section('.', 2).toStdString() + (e.remote ? " remote " : " local ") +
                          std::to_string(int(e.size.width())) + "x" + std::to_string(int(e.size.height())));
        return out;
    }

    QObject owner;
    OLVideoManager manager;
    std::shared_ptr<oltest::RecordingVideoPresent> present;
    std::vector<Event> events;
};

// Four frames yield three events: the repeated 640 x 480 fires nothing, and the return to 320 x
// 240 counts as a change although that size was seen before. All four frames still reach the
// renderer.
TEST_F(VideoManagerTest, RemoteFramesFireFirstFrameThenOnlyRealSizeChanges)
{
    decoded(320, 240);
    decoded(640, 480);
    decoded(640, 480);
    decoded(320, 240, 200, 1);
    EXPECT_EQ(eventTexts(), (std::vector<std::string>{"videofirstframe remote 320x240",
                                                      "videosizechanged remote 640x480",
                                                      "videosizechanged remote 320x240"}));
    ASSERT_EQ(present->remote.size(), 4u);
    const auto& [last, rotation] = present->remote.back();
    EXPECT_EQ(rotation, 1);
    ASSERT_EQ(last->width(), 320);
    ASSERT_EQ(last->height(), 240);
    // A grey picture stays grey in BGRA, opaque.
    const std::uint8_t* px = last->bytes() + (120 * 320 + 160) * 4;
    // In BGRA, byte 0 is blue and byte 2 is red; near equality means no tint, with 2 levels left
    // for rounding.
    EXPECT_NEAR(px[0], px[2], 2);
    EXPECT_GT(px[1], 180);
    EXPECT_EQ(px[3], 255);
}

TEST_F(VideoManagerTest, FramesTheBufferCannotHoldOrThatDoNotConvertAreNotShown)
{
    decoded(1920, 1080);  // above 1280 x 720
    decoded(322, 241);    // odd height: not a 4:2:0 picture
    // A 320 x 240 picture in this format needs 115200 bytes and only 100 are offered, so the frame
    // has to be refused by its length before conversion reads past the buffer.
    _OLVideoDataInfo shortData;
    std::vector<std::uint8_t> few(100);
    shortData.width = 320;
    shortData.height = 240;
    shortData.format = 2;
    shortData.data = few.data();
    shortData.length = int(few.size());
    manager.receiveEngineVideoData(shortData);
    // 720 x 1280 and 1280 x 720 both come to 921600 pixels, so the limit applies to the total, not
    // to width and height separately.
    decoded(720, 1280);   // the buffer's byte count in portrait: shown
    EXPECT_EQ(present->remote.size(), 1u);
    EXPECT_EQ(present->remote[0].first->width(), 720);
}

// Each side has its own first-frame flag: starting the capture re-arms the local one, stopping it
// the remote one. That is why the second 320 x 240 picture fires a first-frame event again
// although its size has not changed.
TEST_F(VideoManagerTest, CaptureStartAndStopClearTheirOwnSidesFlag)
{
    ASSERT_TRUE(manager.asyncStartCapture(true, {}, nullptr));
    ASSERT_NE(StandInCapture::receiver, nullptr);
    auto camera = std::make_shared<OLVideoFrame>(352, 288);
    StandInCapture::receiver->captureOutput(camera);
    decoded(320, 240);
    EXPECT_EQ(present->local.size(), 1u);
    EXPECT_EQ(manager.getLocalVideoSize(), QSizeF(352, 288));

    // Stopping forgets the remote side's first frame, not the local one.
    manager.asyncStopCapture(nullptr);
    EXPECT_EQ(manager.getLocalVideoSize(), QSizeF(0, 0));
    decoded(320, 240);
    ASSERT_TRUE(manager.asyncStartCapture(true, {}, nullptr));
    StandInCapture::receiver->captureOutput(camera);
    EXPECT_EQ(eventTexts(), (std::vector<std::string>{"videofirstframe local 352x288",
                                                      "videofirstframe remote 320x240",
                                                      "videofirstframe remote 320x240",
                                                      "videofirstframe local 352x288"}));
}

TEST_F(VideoManagerTest, StartWithoutCameraAccessReportsTheError)
{
    StandInCapture::allowed = false;
    OLError error;
    EXPECT_FALSE(manager.asyncStartCapture(true, {}, &error));
    EXPECT_EQ(error.code(), OLErrorVideoCaptureDenied);

    // With no capture factory installed, starting fails with the same code as a refused camera.
    OLVideoDevices::install({}, {});
    OLError none;
    EXPECT_FALSE(manager.asyncStartCapture(true, {}, &none));
    EXPECT_EQ(none.code(), OLErrorVideoCaptureDenied);
}

TEST_F(VideoManagerTest, ConnectedCallSwitchesTheLocalZoomOnOnlyWhenSuccessful)
{
    auto post = [](int status, bool ok) {
        auto info = std::make_shared<OLCallInfo>();
        info->setCallStatus(status);
        OLEventHandler(QString::fromLatin1(OLEventCallStatusChange))
            .invokeInMainThread(OLAsyncResult(QVariant::fromValue(info), ok));
    };
    // Each post meets just one of the two conditions: status 4 without success, then success with
    // status 3. Neither may touch the zoom.
    post(4, false);
    post(3, true);
    oltest::drainEvents();
    EXPECT_TRUE(present->zoomModes.empty());
    post(4, true);
    oltest::drainEvents();
    EXPECT_EQ(present->zoomModes, std::vector<bool>{true});
}

TEST(VideoManagerRotation, CameraRotationCodeByOrientationAndCamera)
{
    // The landscape codes swap between the cameras: left is 2 for the front and 0 for the back,
    // right the reverse. Unknown and flat orientations give the same 1 as portrait.
    struct Case {
        int orientation;
        int front, back;
    } cases[] = {
        {OLDeviceOrientationPortrait, 1, 1},        {OLDeviceOrientationPortraitUpsideDown, 3, 3},
        {OLDeviceOrientationLandscapeLeft, 2, 0},   {OLDeviceOrientationLandscapeRight, 0, 2},
        {OLDeviceOrientationUnknown, 1, 1},         {OLDeviceOrientationFaceUp, 1, 1},
        {OLDeviceOrientationFaceDown, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OLVideoManager::rotationCode(c.orientation, true), c.front) << c.orientation;
        EXPECT_EQ(OLVideoManager::rotationCode(c.orientation, false), c.back) << c.orientation;
    }
}

} // namespace
