// A video call between this test process's core and an olengine child through devserver's SIP edge. The core
// logs in as a guest, places a video call through the call manager and runs the video manager as a call screen
// does: the platform's synthetic camera (its frame number as a block code) and a renderer that records what it
// is handed. The far end sends the same pattern and writes what it decodes into a YUV4MPEG2 file. Both
// directions are checked by the block codes: the core's camera frames reach the peer's decoder in order and
// close to their source, and the peer's pictures reach the core's renderer as 352 x 288 BGRA frames, with the
// remote side's first-frame event on the main thread.
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "clone_paths.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLVideoManager.h"
#include "engine_recorder.h"
#include "media/OLVideoCaptureSources.h"
#include "olcore_child.h"
#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/y4m.h"
#include "video_standins.h"

#include <gtest/gtest.h>


namespace {

constexpr const char* kSalt = "core video salt";
constexpr unsigned kW = 352, kH = 288;

class CoreVideoE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isReady()) << server.errorLog();
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(oltest::loginLocalGuest(server, root.path() + "/local", root.path()));
        auto p = present;
        OLVideoDevices::install([] { return std::make_unique<OLPlatformVideoCapture>(QStringLiteral("synthetic")); },
                                [p] { return p; });
    }
    void TearDown() override
    {
        if (OLVideoManager* v = videos()) {
            v->asyncStopCapture(nullptr);
            v->asyncStopPresent();
        }
        OLVideoDevices::install({}, {});
        other.reset();
    }
    static OLVideoManager* videos() { return OLFactory::GetInstance()->videoManager(); }
    static OLCallManager* calls() { return OLFactory::GetInstance()->callManager(); }
    std::string path(const std::string& name) const { return root.path() + "/" + name; }

    // The far end: an olengine account that sends the pattern in video calls and writes what it decodes.
    void startOther()
    {
        remote = server.createAccount("pw-remote");
        ASSERT_FALSE(remote.empty());
        e2e::writeEngineConfig(path("remote.json"), kSalt);
        std::filesystem::create_directories(path("remote"));
        std::ofstream(path("remote.cmd")).flush();
        other = std::make_unique<oltest::ChildProcess>(
            oltest::olengineProgram(),
            std::vector<std::string>{"--gslb", "127.0.0.1:" + std::to_string(server.discoveryPort()), "--user", remote,
                                     "--config", path("remote.json"), "--log", path("remote/engine.txt"), "--commands",
                                     path("remote.cmd"), "--timeout", "120", "--video", "--video-source", "pattern",
                                     "--video-sink", path("remote.y4m")},
            path("remote.out"), path("remote.err"), std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "pw-remote"}});
        ASSERT_TRUE(waitOther("registered " + remote)) << otherOut();
    }
    bool waitOther(const std::string& text, int ms = 20000)
    {
        return oltest::waitUntil([&] { return oltest::readTextFile(path("remote.out")).find(text) != std::string::npos; },
                                 ms);
    }
    std::string otherOut() const
    {
        return oltest::readTextFile(path("remote.out")) + oltest::readTextFile(path("remote.err"));
    }
    // The block codes and luma PSNR of the pictures the far end decoded.
    std::vector<std::pair<int, double>> farPictures()
    {
        std::vector<std::pair<int, double>> out;
        pjmedia_y4m_reader r;
        if (!r.open(path("remote.y4m")))
            return out;
        std::vector<std::uint8_t> pic, src(std::size_t(kW) * kH * 3 / 2);
        while (r.next(pic)) {
            const int n = r.width() == kW && r.height() == kH ? pjmedia_vid_pattern_read(pic.data(), kW, kH) : -1;
            double psnr = 0;
            if (n >= 0) {
                pjmedia_vid_pattern_fill(unsigned(n), kW, kH, src.data());
                psnr = pjmedia_vid_luma_psnr(src.data(), pic.data(), kW, kH);
            }
            out.emplace_back(n, psnr);
        }
        return out;
    }

    oltest::SipDevServer server{kSalt};
    oltest::TempDir root{"ol-corevideo"};
    std::shared_ptr<oltest::RecordingVideoPresent> present = std::make_shared<oltest::RecordingVideoPresent>();
    std::string remote;
    std::unique_ptr<oltest::ChildProcess> other;
};

TEST_F(CoreVideoE2E, CameraFramesReachThePeersDecoderAndItsPicturesReachTheRenderer)
{
    startOther();
    ASSERT_FALSE(HasFailure());
    QObject owner;
    std::vector<int> statuses;
    std::vector<std::pair<bool, QSizeF>> firstFrames;
    bool onMain = true;
    calls()->eventCallStatusChange().attachBlock(
        [&](const OLNotification& n) {
            if (const auto info = n.object()->result().value<OLCallInfoPtr>())
                statuses.push_back(info->callStatus());
        },
        &owner);
    videos()->eventVideoFirstFrame().attachBlock(
        [&](const OLNotification& n) {
            onMain = onMain && ol::isMainThread();
            const auto args = n.object()->result().value<OLVideoChangeArgsPtr>();
            firstFrames.emplace_back(args->isRemote(), args->videoSize());
        },
        &owner);

    // The screen starts the renderer and the camera, then calls; frames go to the engine once connected.
    ASSERT_TRUE(videos()->asyncStartPresent(OLPresentParam(), {}, nullptr));
    OLError error;
    ASSERT_TRUE(videos()->asyncStartCapture(true, {}, &error)) << error.code();
    OLError callError;
    const qint64 id = calls()->asyncMakeCall(QString::fromStdString(remote), true, &callError);
    ASSERT_GE(id, 0) << callError.code();
    ASSERT_TRUE(waitOther(" state 1 ")) << otherOut();
    std::ofstream(path("remote.cmd"), std::ios::app) << "answer\n";
    ASSERT_TRUE(oltest::waitUntil([&] { return std::count(statuses.begin(), statuses.end(), 4) > 0; }, 20000))
        << otherOut();

    // Both directions carry pictures.
    ASSERT_TRUE(oltest::waitUntil([&] { return farPictures().size() >= 60; }, 30000))
        << farPictures().size() << " pictures decoded there\n"
        << otherOut();
    ASSERT_TRUE(oltest::waitUntil([&] { return present->remoteCount() >= 60; }, 30000)) << otherOut();
    calls()->asyncHangup();
    ASSERT_TRUE(oltest::waitUntil([&] { return std::count(statuses.begin(), statuses.end(), 5) > 0; }, 20000));
    videos()->asyncStopCapture(nullptr);

    // The core's camera frames, decoded there: every one readable, in order, close to its source.
    const auto far = farPictures();
    double sum = 0;
    int last = -1, unreadable = 0;
    for (const auto& [n, psnr] : far) {
        if (n < 0) {
            ++unreadable;
            continue;
        }
        EXPECT_GE(n, last) << "pictures out of order";
        last = n;
        sum += psnr;
    }
    EXPECT_EQ(unreadable, 0);
    EXPECT_GE(sum / double(far.size() - size_t(unreadable)), 30.0);
    RecordProperty("psnr_core_to_engine", std::to_string(sum / double(far.size())));

    // The far end's pictures on the core's renderer, converted to BGRA: readable and in order.
    {
        std::lock_guard l(present->m);
        int prev = -1, bad = 0;
        for (const auto& [frame, rotation] : present->remote) {
            const int n = frame->width() == int(kW) && frame->height() == int(kH)
                              ? pjmedia_vid_pattern_read(oltest::bgraLumaAsI420(*frame).data(), kW, kH)
                              : -1;
            if (n < 0) {
                ++bad;
                continue;
            }
            EXPECT_GE(n, prev);
            prev = n;
        }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(present->local.size(), 60u);
    }
    oltest::drainEvents();
    EXPECT_TRUE(onMain);
    const auto remoteFirst = std::find_if(firstFrames.begin(), firstFrames.end(), [](const auto& f) { return f.first; });
    ASSERT_NE(remoteFirst, firstFrames.end());
    EXPECT_EQ(remoteFirst->second, QSizeF(kW, kH));
}

} // namespace
