// The media update: streams start once, restart only on a change that matters, otherwise move to the
// peer's new address; failures of one line are reported and leave the others.
#include "vid_fixture.h"

#include "pjmedia-sdp/sdp_neg.h"
#include "pjmedia/transport.h"
#include "pjsip-ua/sip_inv.h"

using namespace vidtest;
using pjsua_detail::Call;

namespace {

class MediaUpdate : public VidFixture {};

const std::string kLocal = "10.0.0.1";
const std::string kRemote = "10.0.0.2";

TEST_F(MediaUpdate, StartsStreamsThenOnlyMovesThemToANewAddress)
{
    // Each pair describes one media line: its type, then -1 for lines that are not video, 0 for
    // main video and, in the last test, 2 for a pseudo line.
    Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
    const std::string local = sdp_text(kLocal, {audio(4000), video(4002)});

    ASSERT_EQ(update(c, local, sdp_text(kRemote, {audio(5000), video(5002)})), PJ_SUCCESS);
    EXPECT_EQ(be.count("aud_channel_update"), 1u);
    EXPECT_EQ(be.count("vid_stream_create"), 1u);
    EXPECT_EQ(c.audio_idx, 0);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(c.media[i].state, PJSUA_CALL_MEDIA_ACTIVE) << i;
        EXPECT_EQ(c.media[i].dir, PJMEDIA_DIR_ENCODING_DECODING) << i;
        EXPECT_EQ(c.media[i].tp_st, PJSUA_MED_TP_RUNNING) << i;
    }
    // Kept to prove later that a move leaves the same stream object in place instead of replacing
    // it.
    pjmedia_vid_stream* first_video = c.media[1].vid_stream;

    // The same exchange again: nothing to do.
    be.clear();
    ASSERT_EQ(update(c, local, sdp_text(kRemote, {audio(5000), video(5002)})), PJ_SUCCESS);
    // The counts are unsigned, so a sum of zero means that neither call was made.
    EXPECT_EQ(be.count("aud_channel_update") + be.count("aud_channel_update_transport"), 0u);
    EXPECT_EQ(be.count("vid_stream_create") + be.count("vid_stream_update_transport"), 0u);
    EXPECT_TRUE(logged("Call 0: stream #0 (audio) unchanged."));
    EXPECT_TRUE(logged("Call 0: stream #1 (video) unchanged."));

    // Only the peer's ports changed: both streams move, none restarts.
    be.clear();
    // The ports go from 5000 and 5002 to 6000 and 6002 while codecs and directions stay as they
    // were, so a transport update is enough.
    ASSERT_EQ(update(c, local, sdp_text(kRemote, {audio(6000), video(6002)})), PJ_SUCCESS);
    EXPECT_EQ(be.count("aud_channel_update_transport"), 1u);
    EXPECT_EQ(be.count("vid_stream_update_transport"), 1u);
    EXPECT_EQ(be.count("aud_channel_update") + be.count("aud_stop_stream"), 0u);
    EXPECT_EQ(be.count("vid_stream_create") + be.count("vid_stream_destroy"), 0u);
    EXPECT_EQ(c.media[1].vid_stream, first_video);
    pjmedia_vid_stream_info si;
    ASSERT_TRUE(be.pjmedia_vid_stream_get_info(first_video, &si));
    // Asks the stream itself, since a counted call alone would not show that the new port arrived.
    EXPECT_EQ(si.rem_addr.port, 6002);
}

TEST_F(MediaUpdate, ChangesThatRestartAStream)
{
    // Every case starts from the same plain exchange; local and remote describe only the second
    // one. The last two numbers say how often each kind of stream must be stopped and started
    // again.
    struct Case {
        const char* name;
        bool force_restart;
        std::vector<Line> local, remote; // the second exchange
        size_t audio_restarts, video_restarts;
    };
    const Line pcma_l{"audio", 4000, "8", {"rtpmap:8 PCMA/8000", "sendrecv"}};
    const Line pcma_r{"audio", 5000, "8", {"rtpmap:8 PCMA/8000", "sendrecv"}};
    // In the first row the second exchange equals the first, so the flag alone causes the audio
    // restart and video stays untouched. The other rows change a single line each, and the
    // unchanged line must show 0 restarts. In the last row only the peer's format parameters
    // differ.
    const Case cases[] = {
        {"force restart restarts audio only", true, {audio(4000), video(4002)}, {audio(5000), video(5002)}, 1, 0},
        {"another audio codec", false, {pcma_l, video(4002)}, {pcma_r, video(5002)}, 1, 0},
        {"another video direction", false, {audio(4000), video(4002, "main", "recvonly")},
         {audio(5000), video(5002, "main", "sendonly")}, 0, 1},
        {"other video format parameters", false, {audio(4000), video(4002)},
         {audio(5000), video(5002, "main", "sendrecv", "packetization-mode=1")}, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
        ASSERT_EQ(update(c, sdp_text(kLocal, {audio(4000), video(4002)}), sdp_text(kRemote, {audio(5000), video(5002)})),
                  PJ_SUCCESS);
        // Set after the first exchange and assigned on every pass, so the true of the first row
        // cannot reach the second exchange of a later row. The calls made while setting up the
        // streams are then cleared from the record.
        pjsua_detail::media_update_settings().force_restart = k.force_restart;
        be.clear();
        ASSERT_EQ(update(c, sdp_text(kLocal, k.local), sdp_text(kRemote, k.remote)), PJ_SUCCESS);
        // A restart is a stop followed by a new start, so both counts must match: the PCMA row
        // expects one of each for audio and none for video.
        EXPECT_EQ(be.count("aud_stop_stream"), k.audio_restarts);
        EXPECT_EQ(be.count("aud_channel_update"), k.audio_restarts);
        EXPECT_EQ(be.count("vid_stream_destroy"), k.video_restarts);
        EXPECT_EQ(be.count("vid_stream_create"), k.video_restarts);
        // Each row gets a fresh fixture, and c must not be used past this point. The closing SetUp
        // also leaves a live fixture for the TearDown that gtest runs after the test body.
        TearDown();
        SetUp();
    }
}

TEST_F(MediaUpdate, ALineOnANewTransportDropsTheStoppedStream)
{
    // The smallest transport that can be instantiated here: sending succeeds and does nothing.
    // What matters is that its address differs from the transport the first exchange ran on.
    struct Quiet : pjmedia_transport {
        pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
        pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    } other;
    Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}});
    ASSERT_EQ(update(c, sdp_text(kLocal, {audio(4000)}), sdp_text(kRemote, {audio(5000)})), PJ_SUCCESS);
    // The next exchange runs on another transport and another codec: the old stream is stopped and
    // must not be reused through the provisional line's copy of its handle.
    c.media_prov[0].tp = &other;
    // The codec changes together with the transport, which forces the stop; a plain port change
    // would only move the stream.
    const Line pcma_l{"audio", 4000, "8", {"rtpmap:8 PCMA/8000", "sendrecv"}};
    const Line pcma_r{"audio", 5000, "8", {"rtpmap:8 PCMA/8000", "sendrecv"}};
    ASSERT_EQ(update(c, sdp_text(kLocal, {pcma_l}), sdp_text(kRemote, {pcma_r})), PJ_SUCCESS);
    EXPECT_EQ(be.count("aud_stop_stream"), 1u);
    pjmedia_stream_info si;
    // The information is read through the handle the line holds now. PCMA proves that it belongs
    // to the new stream and is not the stopped one carried over.
    ASSERT_TRUE(be.pjmedia_stream_get_info(c.media[0].aud_stream, &si));
    EXPECT_EQ(si.fmt.encoding_name, "PCMA");
    // The object other lives on this test's stack and is gone before the fixture's TearDown runs,
    // so both copies of its pointer are cleared first.
    c.media[0].tp = c.media_prov[0].tp = nullptr;
}

TEST_F(MediaUpdate, AFailedLineIsReportedAndTheOthersGoOn)
{
    struct Case {
        const char* name;
        const char* failing_op;
        bool no_codec_param;
        int failed_kind; // on_call_sdp_neg_failed's second argument, -1: none
        bool audio_ok, video_ok;
    };
    // Each row breaks one line and expects the other to get its stream, with the update as a whole
    // still returning success. The unknown codec is the exception in reporting: the video line
    // gets no stream, but no failure callback is expected.
    const Case cases[] = {
        {"audio stream information", "stream_info_from_sdp", false, 0, false, true},
        {"audio channel", "aud_channel_update", false, 0, false, true},
        {"video stream information", "vid_stream_info_from_sdp", false, 1, true, false},
        {"video stream", "vid_stream_create", false, 1, true, false},
        {"video codec unknown", "", true, -1, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
        // A row without an operation name injects no failure and relies on no_codec_param instead.
        if (*k.failing_op)
            be.fail[k.failing_op] = PJ_EUNKNOWN;
        be.no_codec_param = k.no_codec_param;
        EXPECT_EQ(update(c, sdp_text(kLocal, {audio(4000), video(4002)}), sdp_text(kRemote, {audio(5000), video(5002)})),
                  PJ_SUCCESS);
        EXPECT_EQ(c.media[0].aud_stream != nullptr, k.audio_ok);
        EXPECT_EQ(c.media[1].vid_stream != nullptr, k.video_ok);
        // A failed_kind of 1 gives the list {{1, 1}}, so exactly one report is expected; -1 gives
        // an empty list, so any report at all fails the row.
        const std::vector<std::pair<int, int>> want =
            k.failed_kind < 0 ? std::vector<std::pair<int, int>>{} : std::vector<std::pair<int, int>>{{k.failed_kind, 1}};
        EXPECT_EQ(failures, want);
        TearDown();
        SetUp();
    }
}

TEST_F(MediaUpdate, NothingUpdatedIsNoActiveMedia)
{
    Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_APPLICATION, -1}});
    be.fail["stream_info_from_sdp"] = PJ_EUNKNOWN;
    Line app{"application", 4002, "0", {}};
    Line rapp{"application", 5002, "0", {}};
    EXPECT_EQ(update(c, sdp_text(kLocal, {audio(4000), app}), sdp_text(kRemote, {audio(5000), rapp})),
              PJMEDIA_SDPNEG_ENOMEDIA);
    EXPECT_TRUE(logged("Error updating media call00:1"));
}

// A plain TEST, not TEST_F, so the fixture's SetUp does not run and the call is built by hand. The
// update must refuse with PJ_EBUSY in that state.
TEST(MediaUpdateNotRunning, IsBusy)
{
    pjsua_detail::Call c;
    c.index = 3;
    pj::PoolPtr pool = pj::makePool("t");
    const std::string t = sdp_text(kLocal, {audio(4000)});
    pjmedia_sdp_session* s = nullptr;
    ASSERT_EQ(pjmedia_sdp_parse(pool.get(), t.data(), t.size(), &s), PJ_SUCCESS);
    // One parsed session stands for both sides, because only the refusal is of interest. It is
    // allocated from pool, which has to outlive this call.
    EXPECT_EQ(pjsua_detail::media_channel_update_call(&c, s, s), PJ_EBUSY);
}

TEST_F(MediaUpdate, DirectionsGiveLineStates)
{
    struct Case {
        const char* local_dir;
        bool local_hold;
        pjsua_call_media_status state;
        pjmedia_dir dir;
    };
    // The peer offers sendrecv or the helper's default in every row, so the local direction and
    // the hold flag decide the outcome. Receiving only, without a local hold, reads as the peer
    // holding; sending only, with the flag set, reads as a local hold.
    const Case cases[] = {
        {"sendrecv", false, PJSUA_CALL_MEDIA_ACTIVE, PJMEDIA_DIR_ENCODING_DECODING},
        {"recvonly", false, PJSUA_CALL_MEDIA_REMOTE_HOLD, PJMEDIA_DIR_DECODING},
        {"sendonly", true, PJSUA_CALL_MEDIA_LOCAL_HOLD, PJMEDIA_DIR_ENCODING},
        {"inactive", false, PJSUA_CALL_MEDIA_NONE, PJMEDIA_DIR_NONE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.local_dir);
        Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
        // Has to be set before the update, which works out the line states from it.
        c.local_hold = k.local_hold;
        ASSERT_EQ(update(c, sdp_text(kLocal, {audio(4000, k.local_dir), video(4002, "main", k.local_dir)}),
                         sdp_text(kRemote, {audio(5000), video(5002)})),
                  PJ_SUCCESS);
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(c.media[i].state, k.state) << i;
            EXPECT_EQ(c.media[i].dir, k.dir) << i;
        }
        // Sending video needs a capture window; a call on hold sends none.
        EXPECT_EQ(c.media[1].vid_cap_win >= 0, (k.dir & PJMEDIA_DIR_ENCODING) && !k.local_hold);
        // Rendering depends on the receive direction alone. In the sendonly row that bit is
        // missing, so there is no render window, and the hold rules out the capture window too,
        // although dir still says encoding.
        EXPECT_EQ(c.media[1].vid_rdr_win >= 0, (k.dir & PJMEDIA_DIR_DECODING) != 0);
        TearDown();
        SetUp();
    }
}

TEST_F(MediaUpdate, TheLastMainVideoLineFollowsTheAudio)
{
    Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}, {PJMEDIA_TYPE_VIDEO, 0}});
    ASSERT_EQ(update(c, sdp_text(kLocal, {audio(4000), video(4002), video(4004)}),
                     sdp_text(kRemote, {audio(5000), video(5002), video(5004)})),
              PJ_SUCCESS);
    ASSERT_EQ(be.sync.size(), 1u);
    EXPECT_EQ(be.sync[0].first, c.media[2].vid_stream);
    EXPECT_EQ(be.sync[0].second, c.media[0].aud_stream);
}

TEST_F(MediaUpdate, SurplusLinesAreDroppedAndTheOfferAnsweredAgain)
{
    // The peer offered two main video lines; this call uses one.
    const std::string offer = sdp_text(kRemote, {audio(5000), video(5002), video(5004)});
    const std::string answer = sdp_text(kLocal, {audio(4000), video(4002), video(4004)});
    pjmedia_sdp_neg* neg = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_create_w_remote_offer(pool.get(), parse(answer), parse(offer), &neg), PJ_SUCCESS);
    // Negotiation must finish first, since the active sessions fetched below exist only as its
    // result. At this stage the answer still accepts both video lines.
    ASSERT_EQ(pjmedia_sdp_neg_negotiate(pool.get(), neg, 0), PJ_SUCCESS);
    pjsip_inv_session inv;
    inv.neg = neg;
    inv.pool = pool.get();
    Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}, {PJMEDIA_TYPE_VIDEO, 0}});
    c.opt.vid_cnt = 1;
    // Gives the update a way to the negotiator, which it needs to answer the offer again.
    c.inv = &inv;
    const pjmedia_sdp_session *local = nullptr, *remote = nullptr;
    pjmedia_sdp_neg_get_active_local(neg, &local);
    pjmedia_sdp_neg_get_active_remote(neg, &remote);

    EXPECT_EQ(pjsua_detail::media_channel_update_call(&c, local, remote), PJ_SUCCESS);
    EXPECT_NE(c.media[1].vid_stream, nullptr);
    EXPECT_EQ(c.media[2].vid_stream, nullptr);
    EXPECT_EQ(c.media[2].state, PJSUA_CALL_MEDIA_NONE);
    pjmedia_sdp_neg_get_active_local(neg, &local);
    // SDP matches the lines of offer and answer by position, so a refused line stays in the answer
    // with port 0: three lines remain, and only the last is disabled.
    ASSERT_EQ(local->media_count, 3u);
    EXPECT_NE(local->media[1]->desc.port, 0u);
    EXPECT_EQ(local->media[2]->desc.port, 0u);
    // The session inv is a local of this test; the call must not keep pointing at it when the
    // fixture is torn down.
    c.inv = nullptr;
}

TEST_F(MediaUpdate, PseudoLineGetsADataStreamOnce)
{
    // Being static, the list can be used by the callback below without a capture. It also keeps
    // its content if the test is repeated in one process, hence the clear.
    static std::vector<pjmedia_dat_stream*> ready;
    ready.clear();
    pjsua_detail::var().cfg.cb.on_dat_channel_ready = [](pjsua_call_id, pjmedia_dat_stream* s) { ready.push_back(s); };
    Call& c = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 2}});
    Line pseudo{"video", 4002, "102", {"sendrecv", "content:pseudo", "rtpmap:102 PSEUDO/90000"}};
    // Builds the peer's side from a copy of the pseudo line with only the port replaced, so the
    // exchanges below differ in nothing else.
    auto remote = [&](unsigned port) {
        Line p = pseudo;
        p.port = port;
        return sdp_text(kRemote, {audio(5000), p});
    };
    const std::string local = sdp_text(kLocal, {audio(4000), pseudo});

    ASSERT_EQ(update(c, local, remote(5002)), PJ_SUCCESS);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0], c.media[1].dat_stream);
    EXPECT_EQ(c.media[1].dat_stream->info.rem_addr.port, 5002);
    // The line is declared as video, yet it must be served by a data stream alone.
    EXPECT_EQ(be.count("vid_stream_create"), 0u);

    ASSERT_EQ(update(c, local, remote(5002)), PJ_SUCCESS);
    // The record is not cleared between exchanges, so these counts add up: still 1 after the
    // repeated exchange, then 2 once the port moves from 5002 to 6002.
    EXPECT_EQ(be.count("data_stream_update"), 1u);
    ASSERT_EQ(update(c, local, remote(6002)), PJ_SUCCESS);
    EXPECT_EQ(be.count("data_stream_update"), 2u);
    EXPECT_EQ(c.media[1].dat_stream->info.rem_addr.port, 6002);
    // The ready callback follows the updates and not the exchanges: three exchanges, two updates,
    // two calls.
    EXPECT_EQ(ready.size(), 2u);
}

} // namespace
