// Video calls end to end: this process's engine and an olengine child through devserver's SIP edge, each
// sending the synthetic pattern (its picture number as a block code) at 352x288 and 20 pictures a second and
// decoding the other's. Decoded pictures are paired with their sources by the code: the luma PSNR and the share
// of the sent pictures that arrived whole are measured on both sides; the far end writes what it decoded into a
// YUV4MPEG2 file and prints its counters at the call's end. Both send through the paced sender, as calls do,
// except where noted. With 5 % of the received packets dropped on both sides, FEC rebuilds and NACK resends
// keep the pictures coming; without them fewer arrive whole.
#include "media_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kVideoCallSalt = "video salt";
using e2e::Quality;

class VideoCallE2E : public e2e::MediaCalls {
protected:
    VideoCallE2E() : MediaCalls(kVideoCallSalt, "ol-video") {}

    struct Setup {
        unsigned loss = 0;
        bool fec = false;
        bool nack = true;
        int far_loss = -1;  // the far end's receive loss (-1: as this side's)
        bool pacing = true;
    };

    void startBoth(const Setup& s)
    {
        startLocalEngine([&](EngineSdkEngineConfiguration& c) {
            std::ofstream(c.jsonConfigPath) << nlohmann::json{{"gslb_retry_ms", 0},
                                                              {"password_salt", kVideoCallSalt},
                                                              {"media_rx_drop_pct", s.loss},
                                                              {"video_fec", s.fec ? 1 : 0},
                                                              {"video_nack", s.nack ? 1 : 0},
                                                              {"video_pacing", s.pacing ? 1 : 0}}
                                                   .dump();
        });
        ASSERT_FALSE(HasFailure());
        std::filesystem::remove(path("remote.y4m"));
        startOther({"--video", "--video-source", "pattern", "--video-sink", path("remote.y4m"), "--loss",
                    std::to_string(s.far_loss < 0 ? int(s.loss) : s.far_loss), "--video-fec", s.fec ? "1" : "0",
                    "--video-nack", s.nack ? "1" : "0", "--video-pacing", s.pacing ? "1" : "0"});
    }

    std::int64_t call(int n) { return placeVideoCall(n); }
};

} // namespace

TEST_F(VideoCallE2E, PicturesBothWaysStopAndResumeAndTheCallReport)
{
    startBoth({});
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = call(1);
    ASSERT_FALSE(HasFailure());

    // 1. Six seconds of pictures both ways, paired with their sources.
    ASSERT_TRUE(oltest::waitUntil([&] { return collector.received >= 120; }, 30000)) << otherOut();
    ASSERT_TRUE(oltest::waitUntil([&] { return farPictures() >= 120; }, 30000))
        << farPictures() << " pictures in the far end's file\n"
        << otherOut();
    const pjsua_video_stats here = pjsua_video_get_stats();
    {
        std::lock_guard l(collector.m);
        EXPECT_GE(collector.q.mean(), 30.0);
        EXPECT_EQ(collector.q.unreadable, 0u);
        RecordProperty("psnr_here", std::to_string(collector.q.mean()));
    }
    EXPECT_EQ(here.oversize, 0u);
    EXPECT_LE(here.max_packet, 1000u);
    EXPECT_GT(here.pictures_encoded, 100u);

    // 2. Stopping this side's video stops the pictures at the far end; resuming brings them back. The stop has
    // taken effect once this side's video line has no direction: the far end stopped its own line before it
    // answered, so what it wrote by then is all it gets.
    EXPECT_EQ(EngineSdk_SetTxVideo(token, 1), 1);
    ASSERT_TRUE(oltest::waitUntil([&] { return mainVideoDir() == PJMEDIA_DIR_NONE; }, 20000))
        << "the video line still sends\n"
        << otherOut();
    const unsigned encoded = pjsua_video_get_stats().pictures_encoded;
    // The far end has (nearly, as a lossless call does) every picture encoded here before the stop. Not an
    // assertion: a picture or two may be missing.
    const unsigned stopped = farPictures();
    EXPECT_LE(stopped, encoded) << "the far end has pictures this side never encoded";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // shows that nothing arrives
    EXPECT_EQ(farPictures(), stopped) << "pictures still arrive after the video was stopped";
    EXPECT_EQ(pjsua_video_get_stats().pictures_encoded, encoded) << "pictures still encoded after the video was stopped";
    EXPECT_EQ(EngineSdk_SetTxVideo(token, 0), 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return farPictures() >= stopped + 40; }, 20000))
        << "no pictures after the video was resumed\n"
        << otherOut();

    // 3. The far end's counters and what it decoded.
    const auto far = hangUp(token);
    const Quality there = farQuality();
    EXPECT_GE(there.mean(), 30.0);
    EXPECT_EQ(there.unreadable, 0u);
    RecordProperty("psnr_there", std::to_string(there.mean()));
    ASSERT_TRUE(far.count("encoded")) << otherOut();
    EXPECT_LE(far.at("maxpacket"), 1000u);

    // 4. The call report carries the decoded rates.
    const auto& calls = rec.calls;
    auto end = std::find_if(calls.rbegin(), calls.rend(), [&](const EngineSdkCallInformation& i) {
        return i.callConfiguration.callLocalToken == token && i.callState == ES_CALL_STATE_ENDED;
    });
    ASSERT_NE(end, calls.rend());
    EXPECT_GT(end->callResultReport.avgRemoteVideoFps, 5.0);
    EXPECT_GT(end->callResultReport.avgRemoteVideoBitrate, 0);
}

// Two switches of this side's video asked for at once: the second waits for the offer/answer exchange the first
// began and goes out when that ends, with the setting asked for (that exchange's own answer still carries the
// old one), so the last switch holds. Stopped and at once resumed, pictures reach the far end again; resumed
// while sending (an offer all the same) and at once stopped, the video line ends without a direction.
TEST_F(VideoCallE2E, TheLastOfTwoQuickVideoSwitchesHolds)
{
    startBoth({});
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = call(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(oltest::waitUntil([&] { return farPictures() >= 20; }, 30000)) << otherOut();

    EXPECT_EQ(EngineSdk_SetTxVideo(token, 1), 1);
    EXPECT_EQ(EngineSdk_SetTxVideo(token, 0), 1);
    const unsigned before = farPictures();
    EXPECT_TRUE(oltest::waitUntil([&] { return farPictures() >= before + 40; }, 20000))
        << "stopped and resumed: no pictures after the resume\n"
        << otherOut();
    EXPECT_EQ(mainVideoDir(), PJMEDIA_DIR_ENCODING_DECODING);

    EXPECT_EQ(EngineSdk_SetTxVideo(token, 0), 1);
    EXPECT_EQ(EngineSdk_SetTxVideo(token, 1), 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return mainVideoDir() == PJMEDIA_DIR_NONE; }, 20000))
        << "resumed and stopped: the video line still sends\n"
        << otherOut();
    hangUp(token);
}

// Without loss, nearly every picture the far end sent arrives whole here and the other way round. The count
// runs over the pictures from the first to the last one a side decoded (the pattern numbers them): a picture
// lost on the way leaves a hole there, while those the receiver had not played out when the call ended (its
// decoder falls behind on a loaded machine or under ThreadSanitizer, and the jitter buffer holds seconds) come
// after the last one. The pictures are sent unpaced: the paced sender lets one packet go every 10 ms, about
// the rate these pictures need, and when its thread runs late its queue falls seconds behind as well. The
// paced path has its own test above.
TEST_F(VideoCallE2E, PicturesArriveWholeWithoutLoss)
{
    startBoth({.pacing = false});
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = call(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(oltest::waitUntil([&] { return collector.received >= 160; }, 30000)) << otherOut();
    auto [here, far] = hangUpThere(token);
    ASSERT_TRUE(far.count("encoded")) << otherOut();
    const auto span = [](const Quality& q) {
        return q.psnr.empty() ? 1u : unsigned(q.psnr.rbegin()->first - q.psnr.begin()->first + 1);
    };
    unsigned span_here = 0;
    {
        std::lock_guard l(collector.m);
        span_here = span(collector.q);
    }
    unsigned span_there = span(farQuality());
    // A sender whose encoder skipped pictures (it drops a picture it cannot take in time) sent fewer than the span.
    span_here = std::max(1u, std::min(span_here, far.at("encoded")));
    span_there = std::max(1u, std::min(span_there, here.pictures_encoded));
    const double whole_here = double(std::min(here.pictures_complete, span_here)) / double(span_here);
    const double whole_there = double(std::min(far.at("complete"), span_there)) / double(span_there);
    RecordProperty("whole_here", std::to_string(whole_here));
    RecordProperty("whole_there", std::to_string(whole_there));
    EXPECT_GE(whole_here, 0.95) << here.pictures_complete << " whole of " << span_here << " from the first to the last decoded; "
                                << far.at("encoded") << " encoded there, decoded " << here.pictures_decoded
                                << ", with loss " << here.pictures_with_loss << ", packets " << here.packets_received
                                << " of " << far["packets"];
    EXPECT_GE(whole_there, 0.95) << far.at("complete") << " whole of " << span_there << " from the first to the last decoded; "
                                 << here.pictures_encoded << " encoded here, decoded " << far["decoded"] << ", with loss "
                                 << far["lost"] << ", packets " << far["received"] << " of " << here.packets_sent;
}

// 5 % of the received packets are dropped on both sides (packets sent at once, not paced). With FEC and NACKs at least 90 % of the pictures
// arrive whole at a mean of 28 dB, and the counters show rebuilt and resent packets; without either, fewer do.
TEST_F(VideoCallE2E, ReceiveLossWithAndWithoutFecAndNack)
{
    struct Run {
        bool protect;
        double whole = 0, psnr = 0;
        std::string detail{};
        unsigned rebuilt = 0, resent = 0, nacks = 0;
    } runs[] = {{true}, {false}};
    for (Run& run : runs) {
        SCOPED_TRACE(run.protect ? "FEC and NACK on" : "FEC and NACK off");
        other.reset();
        EngineSdk_EngineDestroy();
        {
            std::lock_guard l(collector.m);
            collector.q = Quality{};
        }
        collector.received = 0;
        // Sent at once: the paced sender keeps packets 10 ms apart (100 a second), fewer than the encoder's
        // 700 kbps and the parity packets need, and its queue would fall seconds behind.
        startBoth({5, run.protect, run.protect, -1, false});
        ASSERT_FALSE(HasFailure());
        const std::int64_t token = call(1);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(oltest::waitUntil([&] { return sent >= 220; }, 30000)) << otherOut();
        const pjsua_video_stats here = pjsua_video_get_stats();
        const auto far = hangUp(token);
        ASSERT_TRUE(far.count("encoded")) << otherOut();
        run.whole = double(here.pictures_complete) / double(std::max(1u, far.at("encoded")));
        {
            std::lock_guard l(collector.m);
            run.psnr = collector.q.mean();
        }
        run.detail = "decoded " + std::to_string(here.pictures_decoded) + " complete " +
                     std::to_string(here.pictures_complete) + " of " + std::to_string(far.at("encoded")) +
                     " encoded there, lost " + std::to_string(here.pictures_with_loss) + ", decode errors " +
                     std::to_string(here.decode_errors) + ", low scores " + std::to_string(here.low_score_drops) +
                     ", rebuilt " + std::to_string(here.fec_rebuilt) + ", nacks " + std::to_string(here.nacks_sent) +
                     ", resent there " + std::to_string(far.at("resent"));
        RecordProperty(run.protect ? "here_protected" : "here_unprotected",
                       "decoded " + std::to_string(here.pictures_decoded) + " complete " +
                           std::to_string(here.pictures_complete) + " received " + std::to_string(collector.received) +
                           " packets " + std::to_string(here.packets_received) + " errors " +
                           std::to_string(here.decode_errors) + " low " + std::to_string(here.low_score_drops));
        run.rebuilt = here.fec_rebuilt;
        run.nacks = here.nacks_sent;
        run.resent = far.at("resent");
        RecordProperty(run.protect ? "whole_protected" : "whole_unprotected", std::to_string(run.whole));
        RecordProperty(run.protect ? "psnr_protected" : "psnr_unprotected", std::to_string(run.psnr));
        sent = 0;
        pushed = 0;
    }
    EXPECT_GE(runs[0].whole, 0.90) << runs[0].detail;
    EXPECT_GE(runs[0].psnr, 28.0);
    EXPECT_GT(runs[0].rebuilt, 0u) << "FEC rebuilt nothing";
    EXPECT_GT(runs[0].nacks, 0u) << "no NACK was sent";
    EXPECT_GT(runs[0].resent, 0u) << "the far end resent nothing";
    EXPECT_EQ(runs[1].rebuilt, 0u);
    EXPECT_EQ(runs[1].resent, 0u);
    EXPECT_LT(runs[1].whole + 0.05, runs[0].whole)
        << "without FEC and NACK as many pictures arrived whole: " << runs[1].detail;
}

// The far end drops a third of what it receives and asks for nothing again: its receiver reports tell this side's
// bit-rate controller, and the target it sets for this side's encoder falls well below where it started.
TEST_F(VideoCallE2E, LossReportedByThePeerLowersTheEncoderTarget)
{
    Setup s;
    s.far_loss = 33;
    s.nack = false;  // resent packets would fill the gaps the reports count
    startBoth(s);
    ASSERT_FALSE(HasFailure());
    const std::int64_t token = call(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(oltest::waitUntil([&] { return pjsua_video_get_stats().target_kbps > 0; }, 10000));
    const unsigned start = pjsua_video_get_stats().target_kbps;
    EXPECT_TRUE(oltest::waitUntil([&] { return pjsua_video_get_stats().target_kbps * 10 < start * 7; }, 30000))
        << "target " << pjsua_video_get_stats().target_kbps << " kbps from " << start << " kbps after "
        << pjsua_video_get_stats().target_changes << " changes";
    RecordProperty("target_start_kbps", std::to_string(start));
    RecordProperty("target_end_kbps", std::to_string(pjsua_video_get_stats().target_kbps));
    hangUp(token);
}

// The data channel of a call (the pseudo line): bytes written on one side arrive whole and in order on the other,
// both ways, a text longer than one chunk in several chunks. A call without a data channel has nothing to read.
TEST_F(VideoCallE2E, DataChannelCarriesBytesBothWays)
{
    startLocalEngine([&](EngineSdkEngineConfiguration& c) {
        c.dataChannelSupported = 1;
        std::ofstream(c.jsonConfigPath) << nlohmann::json{{"gslb_retry_ms", 0}, {"password_salt", kVideoCallSalt}}.dump();
    });
    ASSERT_FALSE(HasFailure());
    startOther({"--data"});
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(EngineSdk_DataChannelReceive(12345, nullptr, 0), -1) << "no such call";

    const std::int64_t token = placeAndAnswer(true);
    ASSERT_FALSE(HasFailure());
    std::uint8_t buf[8192];
    EXPECT_EQ(EngineSdk_DataChannelReceive(token, buf, int(sizeof buf)), 0) << "nothing sent yet";

    // Here to there: 3000 bytes leave in chunks of 100 to 1000 bytes; the far end prints what it drains.
    std::string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += "chunk" + std::to_string(i) + ";";
    text += "end";
    ASSERT_EQ(EngineSdk_DataChannelSend(token, reinterpret_cast<const std::uint8_t*>(text.data()), int(text.size())), 1);
    auto arrivedThere = [&] {  // the far end's lines "data <token> <bytes>", joined
        std::string all;
        std::istringstream out(otherOut());
        for (std::string line; std::getline(out, line);)
            if (line.rfind("data ", 0) == 0 && line.find(' ', 5) != std::string::npos)
                all += line.substr(line.find(' ', 5) + 1);
        return all;
    };
    EXPECT_TRUE(oltest::waitUntil([&] { return arrivedThere().size() >= text.size(); }, 10000)) << otherOut();
    EXPECT_EQ(arrivedThere(), text);

    // There to here.
    command("data hello from there");
    std::string here;
    EXPECT_TRUE(oltest::waitUntil(
        [&] {
            const int n = EngineSdk_DataChannelReceive(token, buf, int(sizeof buf));
            if (n > 0)
                here.append(reinterpret_cast<const char*>(buf), std::size_t(n));
            return here.size() >= 16;
        },
        10000));
    EXPECT_EQ(here, "hello from there");

    EXPECT_EQ(EngineSdk_EndCall(token, nullptr), 1);
    ASSERT_TRUE(waitLocal(token, "7/1")) << otherOut();
    EXPECT_EQ(EngineSdk_DataChannelReceive(token, buf, int(sizeof buf)), -1) << "the call has ended";
}
