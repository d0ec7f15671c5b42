/*
 * Builds RTCP packets with the session functions, checks their bytes, and feeds them to
 * pjmedia_rtcp_parse to see what reaches a fake stream. Each Session pairs one RTCP session with a
 * fake_stream that records sent packets, timers and callbacks. In the command tests with two ends,
 * the peer hook hands each sent packet straight to the other session's parser, so a command is
 * delivered before the send call returns. Time comes from a manual clock, so a resend happens only
 * when a test moves the clock and runs the timers.
 */
#include "pjmedia/rtcp.h"

#include "media_fakes.h"
#include "pjmedia/errno.h"
#include "pjmedia/seq.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using mediatest::bytes;
using mediatest::fake_stream;

// One NACK entry: pid names a lost sequence number, and bit i of blp marks pid + 1 + i as lost
// too.
struct Fci {
    pj_uint16_t pid, blp;
    bool operator==(const Fci& o) const { return pid == o.pid && blp == o.blp; }
};

// Reads the entries that follow the 12 bytes of header, sender SSRC and media SSRC. The bound
// leaves out a cut-off last entry, and a length of 12 gives an empty list.
std::vector<Fci> fcis(const pj_uint8_t* p, unsigned len)
{
    std::vector<Fci> r;
    for (unsigned off = 12; off + 4 <= len; off += 4)
        r.push_back({pjm::get_be16(p + off), pjm::get_be16(p + off + 2)});
    return r;
}

// Init gets the addresses of the clock and of the stream member, so declare the clock before the
// Session and do not move a Session. Members are destroyed in reverse order, so ses goes while
// stream still exists.
struct Session {
    explicit Session(pjm::manual_clock& c, pj_uint32_t ssrc) : stream(c)
    {
        ses = std::make_unique<pjmedia_rtcp_session>();
        pjmedia_rtcp_session_setting s;
        s.ssrc = ssrc;
        pjmedia_rtcp_session_init(ses.get(), &c, &stream, s);
    }
    fake_stream stream;
    std::unique_ptr<pjmedia_rtcp_session> ses;
};

TEST(RtcpNack, BuildTable)
{
    struct Case {
        const char* name;
        std::vector<pj_uint16_t> list;
        std::vector<Fci> expect;
    };
    // Each blp follows from the distance to pid: 101 and 102 after 100 set bits 0 and 1, giving
    // 0x0003, while 116, at a distance of 16, opens a new entry. Across the wrap, 0 is 5 after
    // 65531 and sets bit 4 (0x0010), and 3 is 9 after 65530 and sets bit 8 (0x0100). Before the
    // wrap 65531 is not folded into the entry of 65530, although it is only 1 away.
    const Case cases[] = {
        {"bits below pid + 16", {100, 101, 102, 116}, {{100, 0x0003}, {116, 0}}},
        {"across the wrap", {65530, 65531, 0}, {{65530, 0}, {65531, 0x0010}}},
        {"pid near the top takes only numbers after the wrap", {65525, 65530, 3}, {{65525, 0}, {65530, 0x0100}}},
        {"single", {7}, {{7, 0}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pj_uint8_t buf[PJMEDIA_RTCP_NACK_BUF];
        unsigned len = 0;
        ASSERT_EQ(pjmedia_rtcp_build_rtcp_nack(nullptr, unsigned(c.list.size()), c.list.data(), 0xABCD, buf, &len),
                  PJ_SUCCESS);
        EXPECT_EQ(buf[0], 0x81);
        EXPECT_EQ(buf[1], 205);
        // The length field counts 32-bit words minus one: 12 + 4n bytes are 3 + n words, so it
        // holds 2 + n.
        EXPECT_EQ(pjm::get_be16(buf + 2), 2 + c.expect.size());
        EXPECT_EQ(pjm::get_be32(buf + 8), 0xABCDu);
        EXPECT_EQ(len, 12 + 4 * c.expect.size());
        EXPECT_EQ(fcis(buf, len), c.expect);
    }
}

TEST(RtcpNack, TooLongForTheBuffer)
{
    std::vector<pj_uint16_t> list;
    // Numbers 20 apart cannot share a blp, so each needs its own 4-byte entry: 12 + 300 * 4 = 1212
    // bytes, which must not fit.
    for (int i = 0; i < 300; ++i)
        list.push_back(pj_uint16_t(i * 20));
    pj_uint8_t buf[PJMEDIA_RTCP_NACK_BUF];
    unsigned len = 0;
    EXPECT_EQ(pjmedia_rtcp_build_rtcp_nack(nullptr, unsigned(list.size()), list.data(), 1, buf, &len), PJ_ENOMEM);
}

TEST(RtcpNack, ParseGivesTheNumbers)
{
    pjm::manual_clock clock;
    Session s(clock, 1);
    // This list packs into four entries: 65530, 65531 with 0, 100 with 101 and 102, and 116.
    // Parsing must unfold them into one callback with the numbers in their original order.
    const pj_uint16_t list[] = {65530, 65531, 0, 100, 101, 102, 116};
    pj_uint8_t buf[PJMEDIA_RTCP_NACK_BUF];
    unsigned len = 0;
    ASSERT_EQ(pjmedia_rtcp_build_rtcp_nack(s.ses.get(), 7, list, 9, buf, &len), PJ_SUCCESS);
    pjmedia_rtcp_parse(s.ses.get(), buf, len);
    ASSERT_EQ(s.stream.nacks.size(), 1u);
    EXPECT_EQ(s.stream.nacks[0], std::vector<pj_uint16_t>(std::begin(list), std::end(list)));
}

TEST(RtcpFir, BuildAndReceive)
{
    pjm::manual_clock clock;
    Session s(clock, 0x55);
    pj_uint8_t buf[20];
    unsigned len = 0;
    ASSERT_EQ(pjmedia_rtcp_build_fir(s.ses.get(), 0x77, buf, &len), PJ_SUCCESS);
    EXPECT_EQ(len, 20u);
    // 0x84 is version 2 with format 4 in the low five bits.
    EXPECT_EQ(buf[0], 0x84);
    EXPECT_EQ(buf[1], 206);
    EXPECT_EQ(pjm::get_be16(buf + 2), 4);
    EXPECT_EQ(pjm::get_be32(buf + 4), 0x55u);
    EXPECT_EQ(pjm::get_be32(buf + 12), 0x77u);
    EXPECT_EQ(buf[16], 0);
    // A second build for the same target raises the command number in byte 16 from 0 to 1, which
    // tells a new request from a repeated one.
    pjmedia_rtcp_build_fir(s.ses.get(), 0x77, buf, &len);
    EXPECT_EQ(buf[16], 1);
    pjmedia_rtcp_parse(s.ses.get(), buf, len);
    EXPECT_EQ(s.stream.firs, 1);
}

// Results land in a global because the callback is a plain function without a user pointer. A test
// must clear it first, or it sees entries from an earlier one.
std::vector<std::pair<int, int>> g_done;
void record_done(pjmedia_rtcp_session*, pj_uint16_t seq, int status) { g_done.push_back({seq, status}); }

TEST(RtcpRrmc, CommandAcknowledgedAndDuplicateNotRepeated)
{
    pjm::manual_clock clock;
    Session a(clock, 0xA), b(clock, 0xB);
    bool drop_first_ack = true;
    a.stream.peer = [&](const bytes& p) { pjmedia_rtcp_parse(b.ses.get(), p.data(), unsigned(p.size())); };
    // Losing just the first acknowledgement forces one resend, so b receives the same command
    // twice.
    b.stream.peer = [&](const bytes& p) {
        if (drop_first_ack) {
            drop_first_ack = false;
            return;
        }
        pjmedia_rtcp_parse(a.ses.get(), p.data(), unsigned(p.size()));
    };
    g_done.clear();
    // The last two bytes form one big-endian number: 0x01F4 is the 500 expected below.
    pj_uint8_t v[4] = {3, 15, 0x01, 0xF4};
    pj_uint16_t seq = send_rrmc_cmd(a.ses.get(), PJMEDIA_RTCP_RRMC_BIT_CTRL, v, record_done);
    EXPECT_EQ(seq, 0);
    ASSERT_EQ(b.stream.bit_ctrl.size(), 1u);
    EXPECT_EQ(b.stream.bit_ctrl[0], (std::vector<int>{3, 15, 500}));
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].second, PJMEDIA_RRMC_SENT);

    // With no round trip time measured, the first resend is due after 80 ms.
    clock.advance_ms(80);
    a.stream.run_timers(a.ses.get());  // resend count 1; acknowledged this time
    EXPECT_EQ(a.stream.sent.size(), 2u);
    EXPECT_EQ(pjm::get_be16(a.stream.sent[1].data() + 14), 1);
    EXPECT_EQ(b.stream.bit_ctrl.size(), 1u);  // not acted on twice
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(g_done[1].second, PJMEDIA_RRMC_ACKED);
    EXPECT_TRUE(a.stream.timers.empty());
}

TEST(RtcpRrmc, ResendScheduleAndTimeout)
{
    struct Case {
        const char* name;
        pj_uint32_t rtt_us;
        unsigned first, next;
    };
    // The cases fit a first wait of twice the round trip time and a next wait of four times, both
    // held between 80 and 1000 ms. At 100 ms that gives 200 and 400; at 10 ms, 20 and 40 are
    // raised to 80; at 1 s, 2000 and 4000 are cut to 1000.
    const Case cases[] = {
        {"rtt 100 ms", 100000, 200, 400},
        {"rtt 10 ms", 10000, 80, 80},
        {"no rtt yet", 0, 80, 80},
        {"rtt 1 s", 1000000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pjm::manual_clock clock;
        Session a(clock, 1);
        if (c.rtt_us)
            a.ses->stat.rtt.update(c.rtt_us);
        g_done.clear();
        send_rrmc_cmd(a.ses.get(), PJMEDIA_RTCP_RRMC_VIDEO_FILTER, nullptr, record_done);
        ASSERT_EQ(a.stream.delays.size(), 1u);
        EXPECT_EQ(a.stream.delays[0], c.first);
        int guard = 0;
        // No peer is set, so no acknowledgement comes. Jumping the clock to the pending deadline
        // fires one resend after another until the command is given up; the guard ends the loop if
        // that never happens.
        while (!a.stream.timers.empty() && guard++ < 100) {
            clock.set_ms(a.stream.timers.begin()->second);
            a.stream.run_timers(a.ses.get());
        }
        ASSERT_GE(a.stream.delays.size(), 2u);
        EXPECT_EQ(a.stream.delays[1], c.next);
        ASSERT_EQ(g_done.back().second, PJMEDIA_RRMC_FAILED);
        EXPECT_LE(a.stream.sent.size(), 38u);
        EXPECT_FALSE(a.ses->rrmc[0].active);
    }
}

TEST(RtcpRrmc, CacheFullFailsTheOldest)
{
    pjm::manual_clock clock;
    Session a(clock, 1);
    g_done.clear();
    // Neither the clock nor the timers run here, so a failure can come only from the full cache:
    // the 33rd command pushes out the oldest, sequence 0.
    for (int i = 0; i < 33; ++i)
        send_rrmc_cmd(a.ses.get(), PJMEDIA_RTCP_RRMC_MEDIA_MODE, nullptr, record_done);
    int failed = 0;
    for (auto& d : g_done)
        if (d.second == PJMEDIA_RRMC_FAILED) {
            ++failed;
            EXPECT_EQ(d.first, 0);
        }
    EXPECT_EQ(failed, 1);
    pjmedia_rtcp_stop_rrmc(a.ses.get());
    EXPECT_TRUE(a.stream.timers.empty());
    EXPECT_EQ(pjmedia_rtcp_send_bit_ctrl(a.ses.get(), 1, 2, 3), PJMEDIA_RTCP_RRMC_INVALID);
}

TEST(RtcpRrmc, CommandsReachTheStream)
{
    pjm::manual_clock clock;
    Session a(clock, 1), b(clock, 2);
    a.stream.peer = [&](const bytes& p) { pjmedia_rtcp_parse(b.ses.get(), p.data(), unsigned(p.size())); };
    b.stream.peer = [&](const bytes& p) { pjmedia_rtcp_parse(a.ses.get(), p.data(), unsigned(p.size())); };
    // Each number is split into four codes and must come out as the same number at the other end.
    for (int cmd = 0; cmd < 12; ++cmd) {
        int c[4];
        pjmedia_rtcp_pause_resume_codes(cmd, &c[0], &c[1], &c[2], &c[3]);
        pjmedia_rtcp_send_pause_resume(a.ses.get(), c[0], c[1], c[2], c[3]);
    }
    std::vector<int> expect;
    for (int cmd = 0; cmd < 12; ++cmd)
        expect.push_back(cmd);
    EXPECT_EQ(b.stream.pause_cmds, expect);

    pjmedia_rtcp_send_media_mode_quality(a.ses.get(), 1);
    pjmedia_rtcp_send_media_mode_economic(a.ses.get(), 1);
    pjmedia_rtcp_send_media_mode_quality(a.ses.get(), 2);
    // Each pair is the mode, 0 for quality and 1 for economic, then the argument of the call.
    EXPECT_EQ(b.stream.modes, (std::vector<std::vector<int>>{{0, 1}, {1, 1}, {1, 2}}));

    pjmedia_rtcp_send_video_filter(a.ses.get(), 0xDEADBEEF);
    EXPECT_EQ(b.stream.filters, (std::vector<pj_uint32_t>{0xDEADBEEF}));
    ASSERT_EQ(a.stream.results.size(), 1u);
    EXPECT_EQ(a.stream.results[0][0], 1);
}

TEST(RtcpReports, RoundTripTimeAndLossReachTheController)
{
    pjm::manual_clock clock;
    Session a(clock, 0xA), b(clock, 0xB);
    a.ses->bit_ctrl_on_reports = true;
    for (int i = 0; i < 5; ++i)
        pjmedia_rtcp_tx_rtp(a.ses.get(), 1000, pj_uint32_t(i * 3000), pj_uint16_t(i));
    pj_uint8_t buf[100];
    unsigned len = 0;
    ASSERT_EQ(pjmedia_rtcp_build_report(a.ses.get(), buf, sizeof(buf), &len), PJ_SUCCESS);
    EXPECT_EQ(buf[1], 200);  // SR: RTP was sent
    // 8 bytes of header and SSRC, 20 of sender information and one report block of 24.
    EXPECT_EQ(len, 52u);
    pjmedia_rtcp_parse(b.ses.get(), buf, len);

    for (int s : {100, 101, 103})
        pjsua_vid_loss_rt_add(&b.ses->loss_rt, pj_uint16_t(s));
    clock.advance_ms(50);
    ASSERT_EQ(pjmedia_rtcp_build_report(b.ses.get(), buf, sizeof(buf), &len), PJ_SUCCESS);
    EXPECT_EQ(buf[1], 201);  // RR: nothing sent
    EXPECT_EQ(buf[12], 64);  // fraction lost from the loss counter
    EXPECT_EQ(buf[15], 1);   // cumulative lost = lost of the interval
    // b held the SR for 50 ms, and its report takes another 50 ms to arrive. a sees 100 ms since
    // its SR and subtracts the 50 ms that b reports, which leaves 50.
    clock.advance_ms(50);
    pjmedia_rtcp_parse(a.ses.get(), buf, len);
    ASSERT_EQ(a.stream.reports.size(), 1u);
    EXPECT_NEAR(double(a.stream.reports[0].rtt_ms), 50.0, 1.0);
    EXPECT_EQ(a.stream.reports[0].fraction_lost, 64);
    EXPECT_EQ(a.stream.reports[0].ssrc, 0xBu);
    // The divisor is 75 even for the first sample: 640 / 75 is about 8.53.
    EXPECT_NEAR(a.ses->loss_avg_result, 64.0 * 10 / 75, 0.01);

    // A report block without LSR still moves the loss average, but not the controller.
    pjmedia_rtcp_session c0;
    fake_stream cs(clock);
    pjmedia_rtcp_session_setting st;
    pjmedia_rtcp_session_init(&c0, &clock, &cs, st);
    // c0 has parsed no SR, so it has no LSR to report. Byte 12 is then overwritten to make the
    // loss fraction 128, which brings the average to 1920 / 75 = 25.6.
    pjmedia_rtcp_build_report(&c0, buf, sizeof(buf), &len);
    buf[12] = 128;
    pjmedia_rtcp_parse(a.ses.get(), buf, len);
    EXPECT_EQ(a.stream.reports.size(), 1u);
    EXPECT_NEAR(a.ses->loss_avg_result, (64.0 * 10 + 128.0 * 10) / 75, 0.01);
}

TEST(RtcpParse, MalformedPartsAreDroppedAndCounted)
{
    pjm::manual_clock clock;
    Session s(clock, 1);
    struct Case {
        const char* name;
        bytes pkt;
    };
    // A length field of 7 claims 32 bytes where 8 exist. The trailing byte follows a complete
    // 8-byte RR and is too short for another header.
    const Case cases[] = {
        {"length past the end", {0x81, 201, 0, 7, 0, 0, 0, 1}},
        {"version 1", {0x41, 201, 0, 1, 0, 0, 0, 1}},
        {"trailing bytes", {0x80, 201, 0, 1, 0, 0, 0, 1, 0x80}},
        {"RR with a count but no block", {0x81, 201, 0, 1, 0, 0, 0, 1}},
        {"NACK without media SSRC", {0x81, 205, 0, 1, 0, 0, 0, 1}},
        {"APP command cut short", {0x81, 204, 0, 3, 0, 0, 0, 1, 'C', 'M', 'R', 'R', 0, 1, 0, 0}},
    };
    // One session takes all the cases, so the counter must rise by exactly one per packet.
    unsigned n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pjmedia_rtcp_parse(s.ses.get(), c.pkt.data(), unsigned(c.pkt.size()));
        EXPECT_EQ(s.ses->rx_malformed, ++n);
    }
    EXPECT_TRUE(s.stream.nacks.empty());
    EXPECT_TRUE(s.stream.reports.empty());
}

TEST(RtcpParse, SdesAndBye)
{
    pjm::manual_clock clock;
    Session a(clock, 1), b(clock, 2);
    pj_uint8_t buf[300];
    unsigned len = 0, len2 = 0;
    ASSERT_EQ(pjmedia_rtcp_build_rtcp_sdes(a.ses.get(), buf, sizeof(buf), &len, "alice@host"), PJ_SUCCESS);
    // The BYE goes right behind the SDES to form one compound packet, so the parser finds it only
    // if the SDES length is right.
    ASSERT_EQ(pjmedia_rtcp_build_rtcp_bye(a.ses.get(), buf + len, sizeof(buf) - len, &len2, "bye now"), PJ_SUCCESS);
    pjmedia_rtcp_parse(b.ses.get(), buf, len + len2);
    EXPECT_EQ(b.ses->peer_sdes.cname, "alice@host");
    EXPECT_EQ(b.ses->bye_reason, "bye now");
    EXPECT_EQ(b.ses->rx_malformed, 0u);
}

TEST(RtcpRx, ReceptionStatistics)
{
    pjm::manual_clock clock;
    Session s(clock, 1);
    // The five arrivals split into 3 counted packets, 1 duplicate (the second 11) and 1 reordered
    // (12 after 14). The jump from 11 to 14 is the one loss period.
    for (int seq : {10, 11, 11, 14, 12})
        pjmedia_rtcp_note_rx_rtp(s.ses.get(), pj_uint16_t(seq), pj_uint32_t(seq * 3000), 100);
    EXPECT_EQ(s.ses->stat.rx.pkt, 3u);
    EXPECT_EQ(s.ses->stat.rx.dup, 1u);
    EXPECT_EQ(s.ses->stat.rx.reorder, 1u);
    EXPECT_EQ(s.ses->stat.rx.loss_period.n, 1u);
}

} // namespace
