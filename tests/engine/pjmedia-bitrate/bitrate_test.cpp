/*
 * Drives the video bitrate controller, its bandwidth estimator and the receive-side estimate on a
 * hand-moved clock, without real media. The controller talks to two fakes: Stream records the
 * picture target and hands out capture, audio and status figures, while Calls answers the policy
 * queries. Tests adjust, tick or report, then check the controller's own fields and the encoder
 * parameter store it writes to. That store and some controller state belong to the process, so the
 * fixture resets both before its tests. The estimator tests overwrite the estimator's fields
 * directly to reach one rule at a time.
 */
#include "pjmedia-bitrate/bitrate.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjmedia/vid_enc_param.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Stands in for the media stream. The target fields hold just the latest call, so a test has to
// read them before its next adjustment. audio_info indexes the arrays directly, so i has to stay
// within 0..7.
struct Stream : pjmedia_vid_bitctrl_stream {
    int fps = 30;
    unsigned tw = 0, th = 0;
    std::vector<unsigned> kbps;
    int audio_fraction[8] = {};
    int audio_rtt[8] = {};
    int capture_fps() override { return fps; }
    void set_cap_target(unsigned w, unsigned h) override { tw = w, th = h; }
    void on_send_bitrate(unsigned k) override { kbps.push_back(k); }
    void audio_info(unsigned i, int* f, int* r) override { *f = audio_fraction[i], *r = audio_rtt[i]; }
    pjmedia_vid_bitctrl_status figures;
    void status_figures(pjmedia_vid_bitctrl_status* out) override { *out = figures; }
};

// Policy answers for the controller. The defaults describe a fixed network over a relay (nt_adsl,
// channel type 3) with resolution changes allowed and economic mode off; tests that need another
// case change single fields.
struct Calls {
    int strategy = 0, net = nt_adsl, tp = 3, economic = 0;
    bool adjust_res = true;
    // The lambdas capture this and read the fields at the time of the query. A test can therefore
    // change net or economic after creation and see it take effect, but the Calls object must stay
    // in place for as long as the controller may ask.
    pjmedia_vid_bitctrl_cb cb()
    {
        pjmedia_vid_bitctrl_cb c;
        c.on_query_strategy = [this] { return strategy; };
        c.on_query_net_type = [this] { return net; };
        c.on_query_transport_channel_type = [this] { return tp; };
        c.on_query_adjust_resolution = [this] { return adjust_res; };
        c.on_query_economic = [this] { return economic; };
        return c;
    }
};

// Owns the fakes and one controller. The controller is given the clock and stream and callbacks
// into calls, so TearDown destroys it while those members are still alive.
class Bitrate : public ::testing::Test {
protected:
    void SetUp() override
    {
        pj_log_set_level(1);
        pjm::enc_param_store_reset();
        pjmedia_vid_bitctrl_process_reset();
    }
    void TearDown() override
    {
        // Also runs for tests that never call create(), so the destroy function has to accept a
        // null controller.
        pjmedia_vid_bitctrl_destroy(ctrl);
        pj_log_set_level(5);
    }
    // The default 1280 x 720 is the capture size that the picture tests divide; l1 and l2 are
    // passed on as the two level arguments.
    void create(unsigned w = 1280, unsigned h = 720, int l1 = 2, int l2 = 2)
    {
        ASSERT_EQ(pjmedia_vid_bitctrl_create(clock, &stream, w, h, l1, l2, calls.cb(), &ctrl), PJ_SUCCESS);
    }
    // Reads back from the process-wide store. The status of the read is dropped, so an id that
    // cannot be read would most likely show up as 0.
    int param(int id)
    {
        int v = 0;
        get_video_encoder_param(id, &v);
        return v;
    }

    pjm::manual_clock clock;
    Stream stream;
    Calls calls;
    pjmedia_vid_bitctrl* ctrl = nullptr;
};

TEST_F(Bitrate, EncoderParameterStore)
{
    EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_KBPS), 225);
    // Ids outside the accepted set have to be refused with -1 by both the setter and the getter.
    EXPECT_EQ(set_video_encoder_param(1003, 5), -1);
    EXPECT_EQ(set_video_encoder_param(1010, 5), -1);
    int v = 0;
    EXPECT_EQ(get_video_encoder_param(1004, &v), -1);
    int w = 0, h = 0, f = 0, k = 0;
    // Nothing has been adjusted since the reset, so there is no schema to take;
    // PictureSizeFollowsTheTarget shows the other result, 1.
    EXPECT_EQ(pjmedia_vid_enc_take_schema(&w, &h, &f, &k), 0);
    // Forced key-frame requests always go through; others at most once a second.
    pjmedia_vid_enc_request_keyframe(clock, true);
    pjmedia_vid_enc_request_keyframe(clock, true);
    EXPECT_EQ(pjmedia_vid_enc_keyframe_requests(), 2u);
    // Resetting the store also clears the request counter and the time of the last request.
    // Without it the unforced pair below would start from 2 and could be held back by the forced
    // requests, as the clock never moves here.
    pjm::enc_param_store_reset();
    pjmedia_vid_enc_request_keyframe(clock, false);
    pjmedia_vid_enc_request_keyframe(clock, false);
    EXPECT_EQ(pjmedia_vid_enc_keyframe_requests(), 1u);
    EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_KEYFRAME), 1);
}

TEST_F(Bitrate, CreationStartBitrate)
{
    struct Case {
        const char* name;
        int net, tp;
        unsigned kbps;
    };
    // Start 310000 (relay), 450000 (private path), 170000 (mobile): calculated bitrates 229000,
    // 355000 and 103000.
    const Case cases[] = {{"relay", nt_adsl, 3, 229}, {"private path", nt_adsl, 1, 355}, {"mobile", nt_4gmobile, 1, 103}};
    // The expected values come from kbps = ((bps / 1000) * 9 - 495) / 10 in whole numbers. For the
    // relay: 310 * 9 = 2790, less 495 is 2295, divided by 10 gives 229.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.net = c.net;
        calls.tp = c.tp;
        // A fresh controller is needed for each case because the start bitrate is chosen at
        // creation, from the network and channel type set just above. On the first pass ctrl is
        // null.
        pjmedia_vid_bitctrl_destroy(ctrl);
        ctrl = nullptr;
        create();
        EXPECT_EQ(ctrl->bc.kbps, c.kbps);
        EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_KBPS), int(c.kbps));
    }
}

TEST_F(Bitrate, FrameRateTable)
{
    create();
    struct Case {
        pj_uint32_t input;  // calculated: ((input / 1000) * 9 - 495) / 10 * 1000
        int economic;
        unsigned fps;
    };
    // The inputs sit on both sides of the table's steps. 143000 gives (1287 - 495) / 10 = 79 and
    // 144000 gives (1296 - 495) / 10 = 80, so one more thousand crosses the 80000 step, where
    // economic mode moves from 8 to 10 frames.
    const Case cases[] = {
        {100000, 0, 2}, {100000, 1, 4},   // 58000
        {122000, 0, 8}, {122000, 1, 8},   // 60000
        {143000, 0, 8},                   // 79000
        {144000, 0, 8}, {144000, 1, 10},  // 80000
        {300000, 0, 10},                  // 220000 -> 12? no: 220000 < 280000 gives 12
    };
    for (const Case& c : cases) {
        calls.economic = c.economic;
        adjust_bitrate_by_limit(ctrl, 5, c.input);
        // The 300000 row is checked against 12, not against the value in its row: 220000 lies
        // below the 280000 step.
        unsigned expect = c.input == 300000 ? 12 : c.fps;
        EXPECT_EQ(ctrl->bc.fps, expect) << c.input << " economic " << c.economic;
    }
}

TEST_F(Bitrate, CaptureRateLimitsAndGop)
{
    create();
    stream.fps = 5;
    adjust_bitrate_by_limit(ctrl, 5, 200000);  // 135000: table 10
    // The capture rate bounds the table value, but with some headroom at the low end: capturing 5
    // frames still gives 7, while capturing 12 cuts 14 to exactly 12.
    EXPECT_EQ(ctrl->bc.fps, 7);
    stream.fps = 12;
    adjust_bitrate_by_limit(ctrl, 5, 500000);  // 400000: table 14
    EXPECT_EQ(ctrl->bc.fps, 12);
    stream.fps = 30;
    adjust_bitrate_by_limit(ctrl, 5, 144000);  // 80000: 8
    // The key-frame distance follows the frame rate that was just set, not the bitrate: 8 frames
    // give 11 and 2 frames give 3. The minimum distance is kept equal to it.
    EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_GOP), 11);
    EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_GOP_MIN), 11);
    adjust_bitrate_by_limit(ctrl, 5, 100000);  // 58000: 2
    EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_GOP), 3);
}

TEST_F(Bitrate, PictureSizeFollowsTheTarget)
{
    create(1280, 720);
    adjust_bitrate_by_limit(ctrl, 5, 222000);  // 150000, within 5 s of creation: valid maximum
    EXPECT_EQ(stream.tw, 1280u);
    // Exactly 5000 ms after creation the start period is already over, so the same input that kept
    // the full width above now shrinks the picture.
    clock.advance_ms(5000);
    // A ratio of 16 halves each side, and the ratio of 64 further down quarters it, so the sides
    // shrink more slowly than the ratio alone suggests.
    adjust_bitrate_by_limit(ctrl, 5, 222000);  // ratio 921600 / 57600 = 16
    EXPECT_EQ(stream.tw, 640u);
    EXPECT_EQ(stream.th, 360u);
    adjust_bitrate_by_limit(ctrl, 5, 133000);  // 70000: ratio 64
    EXPECT_EQ(stream.tw, 320u);
    EXPECT_EQ(stream.th, 180u);
    // With resolution changes refused, the low bitrate no longer matters and the target returns to
    // the capture size.
    calls.adjust_res = false;
    adjust_bitrate_by_limit(ctrl, 5, 133000);
    EXPECT_EQ(stream.tw, 1280u);
    calls.adjust_res = true;
    calls.economic = 1;
    // Without the cap this input would come to (1800 - 495) / 10 = 130 kbit/s. Economic mode
    // brings it down to the 80 read from the store below, and its 320 x 240 target does not keep
    // the 16:9 shape of the capture.
    adjust_bitrate_by_limit(ctrl, 5, 200000);  // economic, capped at 80000: 320 x 240
    EXPECT_EQ(stream.tw, 320u);
    EXPECT_EQ(stream.th, 240u);
    // The store holds the capture size, not the target size.
    int w = 0, h = 0, f = 0, k = 0;
    ASSERT_EQ(pjmedia_vid_enc_take_schema(&w, &h, &f, &k), 1);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(k, 80);
}

TEST_F(Bitrate, SchemaChanges)
{
    create(640, 480);
    // Zeros mean that the peer sets no limit of its own, which leaves the maximum at 1000000.
    pjmedia_vid_bitctrl_set_video_schema(ctrl, 0, 0, 0);
    EXPECT_EQ(ctrl->schema_max, 1000000u);
    pjmedia_vid_bitctrl_set_video_schema(ctrl, 6, 10, 500);
    // The kbit/s limit is turned back into a controller bitrate by undoing the nine tenths and the
    // fixed share: 500000 * 10 / 9 is 555555, cut to 555000, plus 55000 makes 610000. The
    // estimator is moved to this value at once.
    EXPECT_EQ(ctrl->schema_max, 610000u);
    EXPECT_EQ(pjmedia_vid_bandwidth_current(ctrl->bwe), 610000u);
    EXPECT_EQ(ctrl->bwe->state, 2);
    EXPECT_EQ(ctrl->want_w, 320u);
    EXPECT_EQ(ctrl->fps_cur_max, 10);
    // The largest field values ask for more than the controller allows, so its own limits win: the
    // 640 capture width, 20 frames and level_max.
    pjmedia_vid_bitctrl_set_video_schema(ctrl, 255, 255, 65535);
    EXPECT_EQ(ctrl->want_w, 640u);
    EXPECT_EQ(ctrl->fps_cur_max, 20);
    EXPECT_EQ(ctrl->schema_max, ctrl->level_max);
}

TEST_F(Bitrate, ValidMaximumOnThePrivatePath)
{
    calls.tp = 1;
    create(640, 480, 2, 2);
    EXPECT_EQ(pjmedia_vid_bitctrl_valid_max(ctrl), 960000u);
    EXPECT_EQ(ctrl->bwe->max, 960000u);
    calls.economic = 1;
    // The query returns the economic limit without writing it into the estimator, so the estimator
    // can still use the wider range once economic mode ends.
    EXPECT_EQ(pjmedia_vid_bitctrl_valid_max(ctrl), 80000u);
    EXPECT_EQ(ctrl->bwe->max, 960000u);  // the estimator keeps the wider value
}

TEST_F(Bitrate, StrategyTwoIgnoresTheEstimator)
{
    calls.strategy = 2;
    create(640, 480);
    unsigned before = ctrl->bc.kbps;
    // A report with heavy loss and a forced lowering would both cut the bitrate under another
    // strategy; under strategy 2 neither may touch bc.kbps.
    pjmedia_vid_bitctrl_on_rx_report(ctrl, 1, 200, 100, 5, 100, 0);
    pjmedia_vid_bandwidth_force_low(ctrl);
    EXPECT_EQ(ctrl->bc.kbps, before);
    pjmedia_vid_bitctrl_set_video_schema(ctrl, 0, 0, 2000);  // 55000 + 2222000: applied without limits
    // 2277 * 9 = 20493, less 495 is 19998, divided by 10 gives 1999 kbit/s, just under the 2000
    // asked for because each division truncates.
    EXPECT_EQ(ctrl->bc.kbps, ((2277000u / 1000) * 9 - 495) / 10);
}

TEST_F(Bitrate, AudioLevelFromTheRing)
{
    // One controller serves all cases, so the level has to be worked out anew from the ring at
    // each report. The network type changes between cases too, and is read through the callback.
    create(640, 480);
    struct Case {
        const char* name;
        int net;
        std::vector<std::pair<int, int>> ring;  // fraction, rtt
        int level;
    };
    const Case cases[] = {
        {"three heavy losses", nt_adsl, {{90, 0}, {81, 0}, {255, 0}}, 2},
        {"four slow round trips", nt_adsl, {{0, 1500}, {0, 1500}, {0, 1500}, {0, 1500}}, 1},
        {"mobile, two very slow", nt_3gmobile, {{0, 3000}, {0, 3000}}, 2},
        {"fixed, two very slow", nt_adsl, {{0, 3000}, {0, 3000}, {30, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.net = c.net;
        // Clears all eight slots first, since a case fills just its first few and entries of the
        // previous case would otherwise count again.
        for (int i = 0; i < 8; ++i)
            stream.audio_fraction[i] = stream.audio_rtt[i] = 0;
        for (size_t i = 0; i < c.ring.size(); ++i) {
            stream.audio_fraction[i] = c.ring[i].first;
            stream.audio_rtt[i] = c.ring[i].second;
        }
        pjmedia_vid_bitctrl_on_rx_report(ctrl, 1, 0, 50, 1, 100, 0);
        EXPECT_EQ(pjmedia_vid_bitctrl_process().audio_level.load(), c.level);
    }
}

TEST_F(Bitrate, MissingReportsLowerOnMobile)
{
    calls.net = nt_3gmobile;
    create(640, 480);
    // The time since the last report has no meaning before the first one, so a tick must not lower
    // anything yet.
    pjmedia_vid_bitctrl_on_tick(ctrl);  // no report yet: nothing
    EXPECT_EQ(ctrl->missing_reductions, 0u);
    pjmedia_vid_bitctrl_on_rx_report(ctrl, 1, 0, 50, 1, 100, 0);
    pj_uint32_t b = pjmedia_vid_bandwidth_current(ctrl->bwe);
    // The limit is strict: 5000 ms after the report nothing happens, and at 5001 ms the estimator
    // drops to nine tenths of its bitrate and goes to state 0.
    clock.advance_ms(5000);
    pjmedia_vid_bitctrl_on_tick(ctrl);
    EXPECT_EQ(ctrl->missing_reductions, 0u);
    clock.advance_ms(1);
    pjmedia_vid_bitctrl_on_tick(ctrl);
    EXPECT_EQ(ctrl->missing_reductions, 1u);
    EXPECT_EQ(pjmedia_vid_bandwidth_current(ctrl->bwe), b * 9 / 10);
    EXPECT_EQ(ctrl->bwe->state, 0);
}

// The status line goes to the engine's event log only while the switch is on; each line also moves the
// running mean of the receive bitrate that the call report reads.
TEST_F(Bitrate, StatusLineInTheEventLog)
{
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("bitctrl_status_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ktrl::EventLog::Options o;
    o.dir = dir.string();
    // A fixed wall clock keeps the log's own time stamps the same in each run; the controller's
    // times come from the manual clock instead.
    o.clock = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000LL)); };
    ASSERT_EQ(ktrl::event_log().open(o), PJ_SUCCESS);
    // Flushes before reading, so that lines still held by the log are in the file when it is
    // opened.
    auto read_log = [&] {
        ktrl::event_log().flush();
        std::ifstream in(ktrl::event_log().current_path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };

    // Each figure gets a value that can be recognised in the line below, such as 125 tenths
    // printed as d12.50 and 123456 microseconds printed as rt123.46ms.
    pjmedia_vid_bitctrl_status& f = stream.figures;
    f.capture_fps = 30, f.send_fps = 14, f.decoder_fps_x10 = 125, f.render_fps = 13;
    f.send_kbps = 300, f.tbuf_kbps = 310, f.jbuf_kbps = 280, f.decoder_figure2 = 7, f.decoder_figure3 = 9;
    f.tbuf_queued = 4, f.jbuf_size = 12, f.peer_fraction_lost = 26, f.rtt_us = 123456, f.peer_jitter_ms = 7.5;
    f.own_fraction_lost = 3, f.own_jitter_ms = 2.25;

    create();  // switch off: nothing written, the mean stays
    EXPECT_EQ(read_log(), "");
    EXPECT_EQ(ctrl->rx_rate_count, 0);
    // The switch is tried on a second controller because creation itself makes an adjustment, and
    // only a creation with the switch on can show that this writes a line.
    pjmedia_vid_bitctrl_destroy(ctrl);

    pjmedia_vid_bitctrl_set_log_enable(true);
    create();  // the creation's adjustment writes the first line
    EXPECT_EQ(ctrl->rx_rate_count, 1);
    f.jbuf_kbps = 320;
    // Stays inside the first 5 s after creation, so the picture height in the expected line is
    // still the full 720.
    clock.advance_ms(2500);
    // Start 310000 -> calculated 229000, frame rate 12, height 720 within the first 5 s.
    pjmedia_vid_bitctrl_update(ctrl);
    std::string log = read_log();
    EXPECT_NE(log.find(" bitrate_control_module e #1 2500,fps: c30 b12.00 e14 - d12.50 r13 | kbps: b229 e300 n310 - "
                       "n320 d7 | reso: c0 b720 e0 - d9 r0 | net: t4 - j12 | rtcp: ls26 rt123.46ms ji7.50ms - ls3 "
                       "ji2.25ms"),
              std::string::npos)
        << log;
    EXPECT_EQ(ctrl->rx_rate_count, 2);
    float bitrate = 0;
    pjmedia_vid_bitctrl_get_bi_info(ctrl, nullptr, nullptr, &bitrate);
    // Mean of the two logged receive rates: (280 + 320) / 2 = 300.
    EXPECT_EQ(bitrate, 300.0f);

    // A bitrate-only change (reason 1) writes a line too; an unchanged one does not.
    auto count_lines = [](const std::string& text) {
        size_t n = 0;
        // The tag " #1 " stands once in each status line, so counting it counts lines.
        for (size_t at = text.find(" #1 "); at != std::string::npos; at = text.find(" #1 ", at + 1))
            ++n;
        return n;
    };
    size_t lines = count_lines(log);
    // The first call changes the rate to (3600 - 495) / 10 = 310, the b310 looked for below; the
    // second gives the same result and must stay silent.
    adjust_bitrate_by_limit(ctrl, 1, 400000);
    adjust_bitrate_by_limit(ctrl, 1, 400000);
    log = read_log();
    EXPECT_EQ(count_lines(log), lines + 1);
    EXPECT_NE(log.find("kbps: b310 "), std::string::npos) << log;

    // The switch takes no controller and so applies to the whole process; it is turned off so that
    // later tests do not log. The log is closed before its directory is removed.
    pjmedia_vid_bitctrl_set_log_enable(false);
    ktrl::event_log().close();
    fs::remove_all(dir);
}

// ---- estimator ----

class Bwe : public Bitrate {
protected:
    void SetUp() override
    {
        Bitrate::SetUp();
        create(640, 480);
        bwe = ctrl->bwe;
        // Drops whatever creation may have recorded, so that each test decides alone what the
        // estimator sees as its past.
        bwe->hist.clear();
    }
    // Adds n identical entries stamped with the current time. A steady past with one round trip
    // and one loss value means that a change in the result comes from the update under test.
    void history(int n, unsigned rtt, pj_uint8_t fraction, pj_uint32_t bitrate)
    {
        for (int i = 0; i < n; ++i) {
            bwe_history_entry e;
            e.rtt = rtt;
            e.fraction = fraction;
            e.bitrate = bitrate;
            e.time_ms = clock.now_ms();
            e.action = 3;
            bwe->hist.push_back(e);
        }
    }
    // The estimator may rewrite the loss fraction it is given, so the changed copy is kept in
    // last_fraction for the test. The return value tells whether the bitrate changed, and out
    // receives the new one.
    int update(unsigned rtt, pj_uint8_t fraction, int packets = 0, pj_uint32_t* out = nullptr)
    {
        pj_uint32_t bps = 0;
        int r = pjmedia_vid_bandwidth_update(bwe, packets, rtt, 1, &fraction, &bps);
        last_fraction = fraction;
        if (out)
            *out = bps;
        return r;
    }
    pjmedia_vid_bandwidth* bwe = nullptr;
    pj_uint8_t last_fraction = 0;
};

TEST_F(Bwe, LossIsAccumulatedOverFifteenPackets)
{
    // Two reports of 5 packets stay below the 15 needed, so nothing is decided. The third
    // completes them: (64 * 5 + 0 + 0) / 15 = 21, which replaces the reported fraction of 0.
    EXPECT_EQ(update(50, 64, 5), 0);
    EXPECT_EQ(update(50, 0, 5), 0);
    update(50, 0, 5);
    EXPECT_EQ(last_fraction, 21);
    EXPECT_EQ(bwe->last_fraction, 21);
}

TEST_F(Bwe, DecreaseAmounts)
{
    struct Case {
        const char* name;
        pj_uint8_t fraction;
        pj_uint32_t expect;
    };
    const Case cases[] = {
        {"RTT decrease with fraction 5: below the knee at most 15000", 5, 285000},
        {"RTT decrease without loss: 5000", 0, 295000},
        {"fraction 9 is stored as 0 but counts for the amount", 9, 285000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bwe->hist.clear();
        history(4, 300, 0, 300000);
        bwe->bitrate = 300000;
        bwe->knee = 400000;
        bwe->state = 1;
        bwe->hold = false;
        // Decreases made by the previous case would otherwise still be on record and could alter
        // the next one.
        for (auto& r : bwe->dec_ring)
            r = 0;
        pj_uint32_t out = 0;
        EXPECT_EQ(update(300, c.fraction, 0, &out), 1);
        EXPECT_EQ(out, c.expect);
        EXPECT_EQ(bwe->state, 0);
        // Fractions below 10 go into the history as 0, yet the amount is taken from the raw value:
        // 9 costs 15000 where 0 costs 5000.
        EXPECT_EQ(bwe->hist.back().fraction, c.fraction < 10 ? 0 : c.fraction);
    }
}

TEST_F(Bwe, IncreaseSteps)
{
    calls.tp = 1;  // the private path: no 450000 cap
    struct Case {
        const char* name;
        pj_uint32_t bitrate, highest, knee;
        int result;
        pj_uint32_t expect;
    };
    const Case cases[] = {
        {"below the highest and the knee: +25000", 100000, 200000, 400000, 1, 125000},
        {"not below the highest, below the knee above 400000: x1.15", 500000, 0, 600000, 1, 575000},
        {"at the knee above 400000: no increase", 500000, 0, 400000, 0, 0},
        {"below 400000 and the knee: x1.25", 200000, 0, 400000, 1, 250000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bwe->hist.clear();
        history(4, 50, 0, c.bitrate);
        bwe->bitrate = c.bitrate;
        bwe->highest = c.highest;
        bwe->knee = c.knee;
        bwe->state = 1;
        bwe->hold = false;
        bwe->increases = 0;
        // Puts the last change 30 s back, so that the waiting time between changes does not block
        // the increase.
        bwe->last_change_ms = clock.now_ms() - 30000;
        // The ring agrees with the round trip passed to update(), so the delay shows no rise that
        // would stop an increase.
        for (unsigned& r : bwe->rtt_ring)
            r = 50;
        bwe->rtt_added = 5;
        pj_uint32_t out = 0;
        EXPECT_EQ(update(50, 0, 0, &out), c.result);
        if (c.result) {
            EXPECT_EQ(out, c.expect);
        }
    }
}

TEST_F(Bwe, NetworkCaps)
{
    struct Case {
        const char* name;
        int net, tp;
        unsigned rtt;
        pj_uint32_t expect;
        int state;
    };
    // 400000 below the knee steps up by 15 % (459999 after truncation), then the network caps apply.
    const Case cases[] = {
        {"fixed over a relay", nt_adsl, 3, 50, 450000, 1},
        {"fixed over the private path", nt_adsl, 1, 50, 459999, 1},  // 400000 x 1.15 in double, truncated
        {"mobile", nt_4gmobile, 1, 50, 300000, 1},
        {"mobile with a 3500 ms round trip", nt_4gmobile, 1, 3500, 150000, 2},
    };
    // The caps act after the step: 400000 rises to 459999, and a relay then cuts it to 450000
    // while the private path leaves it. On mobile the result may even fall below the start value,
    // to 300000, or to 150000 with state 2 for the slow round trip.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.net = c.net;
        calls.tp = c.tp;
        bwe->hist.clear();
        history(4, c.rtt, 0, 400000);
        bwe->bitrate = 400000;
        bwe->max = 1000000;
        bwe->highest = 0;
        bwe->knee = 1000000;
        bwe->state = 1;
        bwe->hold = false;
        bwe->last_change_ms = clock.now_ms() - 30000;
        for (unsigned& r : bwe->rtt_ring)
            r = c.rtt;
        bwe->rtt_added = 5;
        pj_uint32_t out = 0;
        pj_uint8_t f = 0;
        pjmedia_vid_bandwidth_update(bwe, 0, c.rtt, 1, &f, &out);
        EXPECT_EQ(out, c.expect);
        EXPECT_EQ(bwe->state, c.state);
    }
}

TEST_F(Bwe, HoldBackOffsDoubleTheWait)
{
    std::vector<pj_int64_t> periods;
    for (int i = 0; i < 7; ++i) {
        bwe->hist.clear();
        history(16, 50, 0, 300000);
        bwe->hist.back().fraction = 20;  // newest entry: loss above 10
        bwe->hold = true;
        // Alternates between 300000 and 290000, near enough for each back-off to count as a repeat
        // of the previous one. The wait then doubles from 60000 to 960000, and the next doubling,
        // 1920000, is cut to 1800000.
        bwe->bitrate = 300000 - 10000 * pj_uint32_t(i % 2);
        update(50, 20);
        periods.push_back(bwe->hold_period);
        EXPECT_FALSE(bwe->hold);
    }
    EXPECT_EQ(periods, (std::vector<pj_int64_t>{60000, 120000, 240000, 480000, 960000, 1800000, 1800000}));
    // A back-off far from the previous one starts again at 60000.
    bwe->hist.clear();
    history(16, 50, 0, 100000);
    bwe->hold = true;
    bwe->bitrate = 100000;
    update(50, 20);
    EXPECT_EQ(bwe->hold_period, 60000);
}

TEST_F(Bwe, ThresholdsStayInTheirRanges)
{
    for (int i = 0; i < 200; ++i) {
        // Round trips alternate every 2 rounds and losses repeat every 3, so every pairing of low
        // and high occurs within 6 rounds and pulls both thresholds in either direction.
        update(unsigned(i % 2 ? 3000 : 10), pj_uint8_t(i % 3 ? 255 : 0));
        ASSERT_GE(bwe->loss_thr, 5u);
        ASSERT_LE(bwe->loss_thr, 50u);
        ASSERT_GE(bwe->rtt_thr, 190u);
        ASSERT_LE(bwe->rtt_thr, 2000u);
        clock.advance_ms(1000);
    }
}

TEST_F(Bwe, LoweringAfterAPendingSend)
{
    bwe->bitrate = 400000;
    pjmedia_vid_bandwidth_force_low(ctrl);
    // The first call brings a high bitrate straight down to 150000; a bitrate already there loses
    // a fifth: 150000 * 0.8 = 120000.
    EXPECT_EQ(bwe->bitrate, 150000u);
    EXPECT_EQ(bwe->state, 2);
    EXPECT_EQ(param(PJMEDIA_VID_ENC_PARAM_KBPS), 58);
    pjmedia_vid_bandwidth_force_low(ctrl);
    EXPECT_EQ(bwe->bitrate, 120000u);
}

TEST(Remb, EstimateReachesTheStream)
{
    pjm::manual_clock clock;
    struct S : pjmedia_vid_bitctrl_stream {
        unsigned rx = 321;
        unsigned jbuf_rx_kbps() override { return rx; }
    } stream;
    pjmedia_vid_remb* remb = nullptr;
    std::unique_ptr<pjmedia_vid_remote_estimator> estimator;
    ASSERT_EQ(pjmedia_vid_remb_create(clock, &stream, &remb, &estimator), PJ_SUCCESS);
    ASSERT_TRUE(estimator && estimator->on_estimate);
    EXPECT_TRUE(estimator->controls.empty());

    // Through the remote-estimator record's callback: stored, no stream callback yet.
    estimator->on_estimate(7, 500000);
    EXPECT_EQ(remb->estimates[7], std::make_pair(clock.now_ms(), pj_uint32_t(500000)));
    std::vector<unsigned> got;
    remb->on_rx_bitrate = [&](unsigned k) { got.push_back(k); };
    clock.advance_ms(40);
    estimator->on_estimate(7, 600000);
    EXPECT_EQ(remb->estimates[7], std::make_pair(clock.now_ms(), pj_uint32_t(600000)));
    // A receive bitrate of 0 (nothing measured yet) is not reported.
    stream.rx = 0;
    pjmedia_vid_remb_estimate(remb, clock, &stream, 8, 700000);
    // What is passed on is the stream's measured receive rate, 321, not the estimate of 600000
    // that triggered it. The estimate for 8 is still stored although the rate was 0, hence the two
    // entries.
    EXPECT_EQ(got, std::vector<unsigned>{321});
    EXPECT_EQ(remb->estimates.size(), 2u);
    pjmedia_vid_remb_destroy(remb);

    ASSERT_EQ(pjmedia_vid_remb_create(clock, &stream, &remb, nullptr), PJ_SUCCESS);  // record optional
    pjmedia_vid_remb_destroy(remb);
}

} // namespace
