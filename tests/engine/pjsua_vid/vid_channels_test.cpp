// Video windows, a call's video stream set-up and stop, the operations on a call's video and the
// call report values.
#include "vid_fixture.h"

#include "pjktrl-util/ktrl_log.h"
#include "pjsip-ua/sip_inv.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace vidtest;
using pjsua_detail::Call;

namespace {

// Adds to the fixture a ready-made video call and a count of opened cameras. The tests drive the
// engine's functions and then compare its windows and calls with what the recording backend noted.
class VidChannels : public VidFixture {
protected:
    // A call with an audio line and a main video line, updated from one exchange.
    Call& video_call(int id, const std::string& local_dir = "sendrecv", unsigned port = 4000)
    {
        // The video line is media index 1 in the tests that use this. A caller with more than one
        // call passes another base port: audio takes port and video port + 2, so 4010 gives 4010
        // and 4012.
        Call& c = make_call(id, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
        // EXPECT rather than ASSERT, because a fatal assertion returns void and this function
        // returns a reference.
        EXPECT_EQ(update(c, sdp_text("10.0.0.1", {audio(port), video(port + 2, "main", local_dir)}),
                         sdp_text("10.0.0.2", {audio(5000), video(5002)})),
                  PJ_SUCCESS);
        return c;
    }
    // Counts the capture ports the backend was asked to create since its list was last emptied.
    // Requests with a scripted failure are not in that list.
    size_t capture_ports() const
    {
        size_t n = 0;
        for (const auto& p : be.port_params)
            n += p.role == PJMEDIA_VID_PORT_CAPTURE;
        return n;
    }
};

TEST_F(VidChannels, SeventeenthWindowIsRefused)
{
    pjmedia_format fmt;
    // One id for each slot of the table, so that the loop fills it completely and the next
    // creation has nowhere to go.
    pjsua_vid_win_id ids[PJSUA_MAX_VID_WINS];
    for (auto& id : ids) {
        ASSERT_EQ(pjsua_detail::create_vid_win(PJSUA_WND_TYPE_STREAM, &fmt, 0, PJMEDIA_VID_INVALID_DEV, false, 0, &id,
                                               false),
                  PJ_SUCCESS);
        // Takes the reference that dec_vid_win gives back below. A slot becomes free when its last
        // reference is released.
        pjsua_detail::inc_vid_win(id);
    }
    pjsua_vid_win_id extra = PJSUA_INVALID_ID;
    EXPECT_EQ(pjsua_detail::create_vid_win(PJSUA_WND_TYPE_STREAM, &fmt, 0, PJMEDIA_VID_INVALID_DEV, false, 0, &extra,
                                           false),
              PJ_ETOOMANY);
    // The -3 is the PJMEDIA_VID_INVALID_DEV passed as the capture device, since a stream window
    // has no camera.
    EXPECT_TRUE(logged("Creating video window(type=stream, cap_id=-3, rend_id=0) Fail: Too many window alloced"));

    // Released windows free their slots.
    for (auto id : ids)
        pjsua_detail::dec_vid_win(id);
    for (pjsua_vid_win_id i = 0; i < PJSUA_MAX_VID_WINS; ++i)
        EXPECT_EQ(pjsua_detail::vid_win_view(i).type, PJSUA_WND_TYPE_NONE) << i;
    EXPECT_EQ(pjsua_detail::create_vid_win(PJSUA_WND_TYPE_STREAM, &fmt, 0, PJMEDIA_VID_INVALID_DEV, false, 0, &extra,
                                           false),
              PJ_SUCCESS);
    // The reference is taken and released at once so that the window does not outlive the test.
    pjsua_detail::inc_vid_win(extra);
    pjsua_detail::dec_vid_win(extra);
}

TEST_F(VidChannels, TwoCallsOnOneCameraShareThePreviewUntilTheLastStops)
{
    Call& a = video_call(0);
    // Other ports than the first call, but the same default camera.
    Call& b = video_call(1, "sendrecv", 4010);
    const pjsua_vid_win_id wid = a.media[1].vid_cap_win;
    ASSERT_GE(wid, 0);
    EXPECT_EQ(b.media[1].vid_cap_win, wid);
    // Two calls have been set up and still one camera port was created: the second call took a
    // reference on the existing preview window, hence the count of 2 below.
    EXPECT_EQ(capture_ports(), 1u);
    pjsua_detail::VidWinView w = pjsua_detail::vid_win_view(wid);
    EXPECT_EQ(w.type, PJSUA_WND_TYPE_PREVIEW);
    EXPECT_EQ(w.ref_cnt, 2);
    // The port is remembered now, because the window's slot is emptied when the second call stops
    // and could no longer name it.
    pjmedia_vid_port* cap = w.vp_cap;

    pjsua_vid_stop_stream(&a.media[1]);
    EXPECT_EQ(a.media[1].vid_cap_win, PJSUA_INVALID_ID);
    w = pjsua_detail::vid_win_view(wid);
    EXPECT_EQ(w.ref_cnt, 1);
    // The first stop gives back a reference and nothing more. Stopping the port here would freeze
    // the picture of the call that goes on.
    EXPECT_EQ(be.stopped[cap], 0);
    EXPECT_TRUE(be.pjmedia_vid_port_is_running(cap));

    pjsua_vid_stop_stream(&b.media[1]);
    // At least one stop is asked for, so the check does not depend on how many times the release
    // path stops the port.
    EXPECT_GE(be.stopped[cap], 1);
    EXPECT_EQ(pjsua_detail::vid_win_view(wid).type, PJSUA_WND_TYPE_NONE);
}

TEST_F(VidChannels, StoppedStreamLeavesCallReportValuesAndItsRtpPosition)
{
    struct Case {
        pj_int64_t duration_ms;
        pj_uint32_t counter;
        pj_uint32_t rate;
    };
    // The expected rate is counter * 100 / whole seconds. 2500 ms count as 2 seconds, so 40 * 100
    // / 2 = 2000; 1000 ms give 7 * 100 / 1 = 700. 999 ms hold no whole second, and the rate must
    // then be 0 instead of a division by zero.
    const Case cases[] = {{2500, 40, 2000}, {1000, 7, 700}, {999, 40, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.duration_ms);
        Call& c = video_call(0);
        be.stat.duration_msec = k.duration_ms;
        be.stat.rtp_tx_last_seq = 1234;
        be.stat.rtp_tx_last_ts = 98765;
        // counter[0] is expected back unchanged, while counter[3] is turned into the rate.
        be.render.counter[0] = 11;
        be.render.counter[3] = k.counter;
        be.bi_delay = 120;
        be.bi_loss = 0.25f;
        be.bi_bitrate = 300;
        // The audio half of the report is handed in by this call, the video half is fetched from
        // the backend when the stream stops. Different numbers on the two sides show a swap.
        pjsua_export_set_bi_audio_info(80, 0.5f);
        // The backend's answers must be set before this point, since the stop is what collects
        // them.
        pjsua_vid_stop_stream(&c.media[1]);

        const pjmedia_vid_render_stat rs = pjsua_vid_get_render_stat();
        EXPECT_EQ(rs.counter[0], 11u);
        EXPECT_EQ(rs.counter[3], k.rate);
        int ad = 0, vd = 0, vb = 0;
        float al = 0, vl = 0;
        pjsua_vid_get_bi_info(&ad, &vd, &al, &vl, &vb);
        EXPECT_EQ(ad, 80);
        EXPECT_EQ(vd, 120);
        EXPECT_FLOAT_EQ(al, 0.5f);
        EXPECT_FLOAT_EQ(vl, 0.25f);
        EXPECT_EQ(vb, 300);
        // Each output is optional: a caller may pass null for the values it does not want.
        pjsua_vid_get_bi_info(nullptr, nullptr, nullptr, nullptr, nullptr);

        // The next stream on the line continues the sequence and timestamp.
        c.media_prov[1] = c.media[1];
        // Dropping the record of the first stream makes created[0] the stream of the second
        // exchange.
        be.created.clear();
        ASSERT_EQ(update(c, sdp_text("10.0.0.1", {audio(4000), video(4002)}),
                         sdp_text("10.0.0.2", {audio(5000), video(5002)})),
                  PJ_SUCCESS);
        ASSERT_EQ(be.created.size(), 1u);
        EXPECT_TRUE(be.created[0].rtp.set);
        EXPECT_EQ(be.created[0].rtp.seq, 1234);
        EXPECT_EQ(be.created[0].rtp.ts, 98765u);
        // Gives the next row a fresh fixture. The framework's own SetUp before the body and
        // TearDown after it complete the pairs.
        TearDown();
        SetUp();
    }
}

TEST_F(VidChannels, StreamOperations)
{
    // Four calls cover the kinds of line the table needs: 0 has audio alone, 1 has an inactive
    // video line, 2 sends and receives video, 3 only receives it.
    Call& audio_only = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}});
    ASSERT_EQ(update(audio_only, sdp_text("10.0.0.1", {audio(4000)}), sdp_text("10.0.0.2", {audio(5000)})), PJ_SUCCESS);
    Call& inactive = make_call(1, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
    ASSERT_EQ(update(inactive, sdp_text("10.0.0.1", {audio(4010), video(4012, "main", "inactive")}),
                     sdp_text("10.0.0.2", {audio(5010), video(5012)})),
              PJ_SUCCESS);
    video_call(2);
    video_call(3, "recvonly", 4020);

    // Names the video line explicitly. The rows with a null param leave the choice of the line to
    // the engine.
    pjsua_call_vid_strm_op_param at1;
    at1.med_idx = 1;
    struct Case {
        const char* name;
        pjsua_call_id call;
        // Held as an int so that the table can carry 42, which is cast to the enum at the call.
        int op;
        const pjsua_call_vid_strm_op_param* param;
        pj_status_t status;
        std::vector<pjmedia_dir> paused, resumed;
        size_t keyframes;
    };
    // The rows share the four calls and run in order. On the receive-only line the wanted encoding
    // direction has nothing in common with what the line allows, so the resume reaches the backend
    // with PJMEDIA_DIR_NONE and the operation still succeeds.
    const Case cases[] = {
        {"stop receiving without video", 0, PJSUA_CALL_VID_STRM_STOP_RECEIVE, nullptr, PJ_ENOTFOUND, {}, {}, 0},
        {"start receiving on a line without direction", 1, PJSUA_CALL_VID_STRM_START_RECEIVE, &at1, PJ_EINVAL, {}, {}, 0},
        {"unknown operation", 2, 42, nullptr, PJ_EINVALIDOP, {}, {}, 0},
        {"no operation", 2, PJSUA_CALL_VID_STRM_NO_OP, nullptr, PJ_EINVAL, {}, {}, 0},
        {"call id out of range", PJSUA_MAX_CALLS, PJSUA_CALL_VID_STRM_SEND_KEYFRAME, nullptr, PJ_EINVAL, {}, {}, 0},
        {"stop transmitting", 2, PJSUA_CALL_VID_STRM_STOP_TRANSMIT, nullptr, PJ_SUCCESS, {PJMEDIA_DIR_ENCODING}, {}, 0},
        {"start receiving", 2, PJSUA_CALL_VID_STRM_START_RECEIVE, nullptr, PJ_SUCCESS, {}, {PJMEDIA_DIR_DECODING}, 0},
        {"transmit on a receive-only line touches nothing", 3, PJSUA_CALL_VID_STRM_START_TRANSMIT, nullptr, PJ_SUCCESS,
         {}, {PJMEDIA_DIR_NONE}, 0},
        {"keyframe", 2, PJSUA_CALL_VID_STRM_SEND_KEYFRAME, nullptr, PJ_SUCCESS, {}, {}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The direction lists are apart from the operation names, and clear() does not touch them,
        // so they are emptied here one by one.
        be.paused.clear();
        be.resumed.clear();
        be.clear();
        EXPECT_EQ(pjsua_call_set_vid_strm(k.call, static_cast<pjsua_call_vid_strm_op>(k.op), k.param), k.status);
        EXPECT_EQ(be.paused, k.paused);
        EXPECT_EQ(be.resumed, k.resumed);
        EXPECT_EQ(be.count("vid_stream_send_keyframe"), k.keyframes);
    }
    // Media index 0 is a valid line of call 2, but an audio one, and is refused.
    pjsua_call_vid_strm_op_param audio_line;
    audio_line.med_idx = 0;
    EXPECT_EQ(pjsua_call_set_vid_strm(2, PJSUA_CALL_VID_STRM_START_TRANSMIT, &audio_line), PJ_EINVAL);
}

TEST_F(VidChannels, RequestsToThePeerAndLocalLimits)
{
    make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}});
    video_call(1);

    // Call 0 has no video line. The requests must come back with their failure values: 65535 for
    // the filter, and 2 for the pause command rather than the backend's cmd_result, which is 1.
    EXPECT_EQ(pjsua_call_set_remote_video_filter(0, 3), 65535);
    EXPECT_EQ(pjsua_call_vid_strm_pause(0, -1, 2), 2);
    EXPECT_EQ(pjsua_call_find_vid_stream(0, -1), nullptr);
    EXPECT_TRUE(logged("pjsua_call_set_local_video Failed. Active media of Call 0 not found"));
    EXPECT_EQ(pjsua_call_reset_remote_video(0), PJ_ENOTFOUND);

    EXPECT_EQ(pjsua_call_reset_remote_video(1), PJ_SUCCESS);
    EXPECT_EQ(pjsua_call_set_remote_video(1, 263, 15, 500), PJ_SUCCESS); // the id travels in 8 bits
    EXPECT_EQ(pjsua_call_reset_local_video(1), PJ_SUCCESS);
    EXPECT_EQ(pjsua_call_set_local_video(1, 7, 10, 200), PJ_SUCCESS);
    // Resets and settings for both sides appear in call order. A reset travels as 255, 255, 65535,
    // and the id 263 arrives as 7.
    EXPECT_EQ(be.bit_ctrl, (std::vector<std::tuple<int, int, int>>{
                               {255, 255, 65535}, {7, 15, 500}, {255, 255, 65535}, {7, 10, 200}}));
    EXPECT_TRUE(logged("Call 1 vid_stream 1: reset remote video"));
    // The log line shows the id as the application gave it, before it is cut to 8 bits.
    EXPECT_TRUE(logged("Call 1 vid_stream 1: set remote video: resolution=263, fps=15, kbps=500"));

    // Command 2 also pauses this side's encoder, 3 resumes it; others only travel.
    be.cmd_result = 1;
    EXPECT_EQ(pjsua_call_vid_strm_pause(1, -1, 2), 1);
    EXPECT_EQ(pjsua_call_vid_strm_pause(1, 1, 3), 1);
    EXPECT_EQ(pjsua_call_vid_strm_pause(1, -1, 5), 1);
    // Three commands were sent, but 2 gave the single pause and 3 the single resume; 5 left the
    // encoder alone.
    EXPECT_EQ(be.paused, (std::vector<pjmedia_dir>{PJMEDIA_DIR_ENCODING}));
    EXPECT_EQ(be.resumed, (std::vector<pjmedia_dir>{PJMEDIA_DIR_ENCODING}));
    EXPECT_EQ(be.count("vid_stream_send_pause_resume_cmd"), 3u);
}

TEST_F(VidChannels, ChangeOfCamera)
{
    Call& c = video_call(0);
    const pjsua_vid_win_id old_wid = c.media[1].vid_cap_win;
    pjsua_call_vid_strm_op_param p;
    p.cap_dev = 1;

    // A camera that cannot be opened: the stream stays on the old preview.
    be.fail["vid_port_create_cap"] = PJ_EUNKNOWN;
    EXPECT_EQ(pjsua_call_set_vid_strm(0, PJSUA_CALL_VID_STRM_CHANGE_CAP_DEV, &p), PJ_EUNKNOWN);
    EXPECT_TRUE(logged("Call 0: error changing capture device to 1"));
    EXPECT_EQ(c.media[1].vid_cap_win, old_wid);
    // Still one reference: the failed attempt must neither lose the stream's hold on the old
    // window nor add a second one.
    EXPECT_EQ(pjsua_detail::vid_win_view(old_wid).ref_cnt, 1);
    // The stream's entry went back to the old tee with its encoding size.
    ASSERT_EQ(be.tee_enc_sizes.size(), 2u);
    EXPECT_EQ(be.tee_enc_sizes[1], be.tee_enc_sizes[0]);
    EXPECT_NE(be.tee_enc_sizes[1].w, 0u);

    // The same request is repeated without the failure, which also shows that the first attempt
    // left the call usable.
    be.fail.clear();
    ASSERT_EQ(pjsua_call_set_vid_strm(0, PJSUA_CALL_VID_STRM_CHANGE_CAP_DEV, &p), PJ_SUCCESS);
    EXPECT_EQ(c.media[1].vid_cap_dev, 1);
    const pjsua_vid_win_id new_wid = c.media[1].vid_cap_win;
    EXPECT_EQ(pjsua_detail::vid_win_view(new_wid).preview_cap_id, 1);
    EXPECT_EQ(pjsua_detail::vid_win_view(new_wid).ref_cnt, 1);
    // The new window may take the slot the old one has just left. The old id then names the new
    // window, so the check for an empty slot holds when the ids differ.
    if (new_wid != old_wid) {
        EXPECT_EQ(pjsua_detail::vid_win_view(old_wid).type, PJSUA_WND_TYPE_NONE);
    }
}

TEST_F(VidChannels, FirstDecodedFrameStampsCallsWithASession)
{
    // Static, because a lambda without captures can still write to it. It is set again on the next
    // line since a static is initialized once, even if the test is repeated in one process.
    static int first_frame_value = -1;
    first_frame_value = -1;
    pjsua_detail::var().cfg.cb.on_first_frame = [](int v) { first_frame_value = v; };
    pjsip_inv_session inv;
    inv.state = PJSIP_INV_STATE_CONFIRMED;
    Call& with = make_call(0, {{PJMEDIA_TYPE_AUDIO, -1}, {PJMEDIA_TYPE_VIDEO, 0}});
    // The session must be attached before the update, which looks at its state to decide whether
    // the stream starts at once.
    with.inv = &inv;
    ASSERT_EQ(update(with, sdp_text("10.0.0.1", {audio(4000), video(4002)}),
                     sdp_text("10.0.0.2", {audio(5000), video(5002)})),
              PJ_SUCCESS);
    EXPECT_EQ(be.count("vid_stream_start"), 1u); // a confirmed session starts the stream at once
    // Has no session, so the first frame must leave its time at zero.
    Call& without = make_call(1, {{PJMEDIA_TYPE_AUDIO, -1}});

    ASSERT_FALSE(be.port_params.empty());
    ASSERT_NE(be.port_params[0].on_first_frame, nullptr);
    // Plays the part of the renderer: the engine's callback is called directly with the user data
    // it gave when the port was created.
    be.port_params[0].on_first_frame(be.port_params[0].user_data);
    EXPECT_GT(PJ_TIME_VAL_MSEC(with.first_frame_time), 0);
    EXPECT_EQ(PJ_TIME_VAL_MSEC(without.first_frame_time), 0);
    EXPECT_EQ(first_frame_value, 0);
    EXPECT_TRUE(logged("==========on_first_frame_trigger===decoded first frame====="));
    // inv lives in this function and is gone before TearDown runs, so the call must not keep
    // pointing at it.
    with.inv = nullptr;
}

TEST_F(VidChannels, StreamCallbacksReachTheEngine)
{
    static std::vector<std::tuple<int, unsigned, int>> events;
    static int bi_calls = 0;
    events.clear();
    bi_calls = 0;
    pjsua_callback& cb = pjsua_detail::var().cfg.cb;
    // Packs the call id and the slot of the callback into one number: call 4 through slot 1 gives
    // 401, through slot 3 gives 403.
    cb.on_vid_stream_event1 = [](pjsua_call_id c, unsigned m, int v) { events.emplace_back(c * 100 + 1, m, v); };
    cb.on_vid_stream_event3 = [](pjsua_call_id c, unsigned m, int v) { events.emplace_back(c * 100 + 3, m, v); };
    // Adds up the capture rate instead of counting calls, so the 15 below proves both that the
    // callback ran once and that the report came through.
    cb.on_vid_bi_info = [](pjsua_call_id, const pjmedia_vid_bi_info* i) { bi_calls += i->fps_capture; };
    video_call(4);
    // A copy of what the engine handed to the stream. The test then acts as the stream and calls
    // these functions itself.
    const pjmedia_vid_stream_cb s = be.last_cb;
    ASSERT_NE(s.user_data, nullptr);

    // Stream levels 0..4 go to the engine as codes 2, 4, 3, 5, 6; anything else is dropped.
    for (int level = 0; level <= 5; ++level)
        s.on_network_indication(s.user_data, level);
    // Pairs of engine code and original level. The loop ran six times and five pairs are expected,
    // because level 5 is dropped.
    EXPECT_EQ(failures, (std::vector<std::pair<int, int>>{{2, 0}, {4, 1}, {3, 2}, {5, 3}, {6, 4}}));

    s.on_stream_event(s.user_data, 1, 7);
    s.on_stream_event(s.user_data, 2, 8); // slot 2 not installed
    s.on_stream_event(s.user_data, 3, 9);
    EXPECT_EQ(events, (std::vector<std::tuple<int, unsigned, int>>{{401, 1, 7}, {403, 1, 9}}));

    // The capture values are set and the rest is expected as zeros in the log line, where c marks
    // capture: c15 and c352x288.
    pjmedia_vid_bi_info info;
    info.fps_capture = 15;
    info.w_capture = 352;
    info.h_capture = 288;
    s.on_bi_info(s.user_data, &info);
    EXPECT_EQ(bi_calls, 15);
    EXPECT_TRUE(logged("[bitrate_control] [video] fps: c15 s0 e0 - d0 r0 | kbps: s0 e0 n0 - n0 d0 | rtcp: ls0 rtt0 ji0 - "
                       "ls0 ji0 | net: t0 d0 | reso: c352x288 s0x0 e0x0 - d0x0 r0x0"));

    EXPECT_EQ(s.on_query_bi_period(), 10000);
    EXPECT_EQ(s.on_query_net_type(), pjsua_ktrl_get_net_type());
}

TEST_F(VidChannels, EventLogLinesOfTheSetUp)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("pjsua_vid_evlog_" + std::to_string(::getpid()));
    // Leftovers of an earlier process with the same id would otherwise mix with the lines searched
    // below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ktrl::EventLog::Options opt;
    opt.dir = dir.string();
    ASSERT_EQ(ktrl::event_log().open(opt), PJ_SUCCESS);

    video_call(0);
    // Set after the first call, so call 0 gives the lines of a good set-up and call 1 those of a
    // failed one. The helper still expects PJ_SUCCESS for call 1: a video line that fails does not
    // fail the whole exchange.
    be.fail["vid_stream_create"] = PJ_EUNKNOWN;
    video_call(1, "sendrecv", 4010);
    // The lines must be on disk and the file closed before it is read back.
    ktrl::event_log().flush();
    ktrl::event_log().close();
    std::ifstream in(dir / "event.log", std::ios::binary);
    std::stringstream ev;
    ev << in.rdbuf();
    const std::string events = ev.str();
    // Removed before the checks, so that a failing check leaves no files behind. The text is
    // already held in events.
    fs::remove_all(dir);

    // The first call finds the table empty: its render window takes slot 0 and its capture preview
    // slot 1.
    EXPECT_NE(events.find(" e $MediaRenStart$0$1 wid: 0"), std::string::npos) << events;
    EXPECT_NE(events.find("$MediaCapStart$0$1 wid: 1"), std::string::npos) << events;
    // 70001 is the number of PJ_EUNKNOWN. The failing step is logged first, and the update that
    // contained it logs its own line after it.
    EXPECT_NE(events.find(" t video_channel_update pjmedia_vid_stream_create failed|call_id(1), media(1), ret(70001)"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find(" t video_channel_update Failed|call_id(1), media(1), ret(70001)"), std::string::npos) << events;
}

TEST_F(VidChannels, ShowingAWindow)
{
    Call& c = video_call(0);
    const pjsua_vid_win_id rend = c.media[1].vid_rdr_win;
    ASSERT_GE(rend, 0);
    pjmedia_vid_port* vp = pjsua_detail::vid_win_view(rend).vp_rend;
    // Stopped first, so that a running port afterwards is the work of pjsua_vid_win_set_show and
    // not left from the set-up.
    be.pjmedia_vid_port_stop_fast(vp);
    EXPECT_EQ(pjsua_vid_win_set_show(rend, true), PJ_SUCCESS);
    EXPECT_TRUE(be.pjmedia_vid_port_is_running(vp));
    // One past the last slot, so the id itself is out of range.
    EXPECT_EQ(pjsua_vid_win_set_show(PJSUA_MAX_VID_WINS, true), PJ_EINVAL);
    // Inside the range but empty: one call uses the low slots, and an id without a window is
    // refused with the same status.
    pjsua_vid_win_id free_slot = PJSUA_MAX_VID_WINS - 1;
    EXPECT_EQ(pjsua_vid_win_set_show(free_slot, true), PJ_EINVAL);
}

} // namespace
