/*
 * Tests both sides of video packet retransmission on a manual clock and a fake transport that
 * keeps what is sent. On the receiving side, arriving sequence numbers reveal gaps, which go out
 * as RTCP NACKs and set the jitter buffer's wait time. On the sending side, sent packets are
 * stored, and an incoming NACK either resends them or asks the encoder for an intra frame. The
 * round-trip time in the RTCP session steers both, so tests set it and advance the clock before
 * feeding in packets.
 */
#include "pjmedia-arq/arq.h"

#include "media_fakes.h"
#include "pjlib/log.h"
#include "pjmedia/vid_enc_param.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using mediatest::bytes;
using mediatest::fake_stream;
using mediatest::fake_transport;
using mediatest::nack_numbers;
using mediatest::rtp_packet;

// Joins one rbwe object to its RTCP session, jitter buffer and transport. The clock is declared
// before the stream because the stream is constructed from it.
class ArqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Encoder parameters are read without naming a session, so a keyframe request left by one
        // test would be seen by the next.
        pjm::enc_param_store_reset();
        pj_log_set_level(2);
        rtcp = std::make_unique<pjmedia_rtcp_session>();
        pjmedia_rtcp_session_setting st;
        st.ssrc = 0x5151;
        pjmedia_rtcp_session_init(rtcp.get(), &clock, &stream, st);
        pjmedia_jbuf_create(clock, "jb", 2000, 40, 1000, &jb);
        tp = &transport;
        // Receives the address of tp, not its value, so tp has to be a member that lives as long
        // as rbwe.
        pjmedia_rbwe_create(clock, rtcp.get(), &tp, jb, &rbwe);
    }
    void TearDown() override
    {
        // Goes first because it was given the jitter buffer that is destroyed next.
        pjmedia_rbwe_destroy(rbwe);
        pjmedia_jbuf_destroy(jb);
    }
    // Clears the statistic first so that the one sample is the whole history. The statistic is
    // kept in microseconds, hence the factor of 1000.
    void set_rtt_ms(unsigned ms) { rtcp->stat.rtt = pjmedia_rtcp_math_stat{}, rtcp->stat.rtt.update(ms * 1000); }
    std::vector<pj_uint16_t> last_nack() { return transport.rtcp.empty() ? std::vector<pj_uint16_t>{} : nack_numbers(transport.rtcp.back()); }

    pjm::manual_clock clock;
    fake_stream stream{clock};
    std::unique_ptr<pjmedia_rtcp_session> rtcp;
    pjmedia_jbuf* jb = nullptr;
    fake_transport transport;
    pjmedia_transport* tp = nullptr;
    pjmedia_rbwe* rbwe = nullptr;
};

TEST_F(ArqTest, GapIsRequestedAtOnceAndLateArrivalClearsIt)
{
    pjmedia_rbwe_on_received(100, 0x77, rbwe);
    pjmedia_rbwe_on_received(104, 0x77, rbwe);
    ASSERT_EQ(transport.rtcp.size(), 1u);
    EXPECT_EQ(last_nack(), (std::vector<pj_uint16_t>{101, 102, 103}));
    // Bytes 8 to 11 of an RTCP feedback packet hold the SSRC of the media source, most significant
    // byte first.
    EXPECT_EQ(pj_uint32_t((transport.rtcp[0][8] << 24) | (transport.rtcp[0][9] << 16) | (transport.rtcp[0][10] << 8) |
                          transport.rtcp[0][11]),
              0x77u);
    EXPECT_EQ(rbwe->nack.requested().size(), 3u);
    pjmedia_rbwe_on_received(102, 0x77, rbwe);
    EXPECT_EQ(rbwe->nack.requested().count(102), 0u);
    EXPECT_EQ(rbwe->nack.requested().size(), 2u);
    EXPECT_TRUE(pjmedia_jbuf_is_waiting_retransmission(jb));
    EXPECT_EQ(jb->retrans_wait_ms, 100);  // no RTT yet
}

TEST_F(ArqTest, GapsAcrossTheWrapAndLongGaps)
{
    struct Case {
        const char* name;
        pj_uint16_t newest, next;
        std::vector<pj_uint16_t> expect;
    };
    // From 100 to 141 the numbers 101 to 140 are missing, and only 124 to 140 are requested. 17
    // numbers are what one generic NACK entry can name: a packet number and a 16-bit mask for
    // those after it.
    const Case cases[] = {
        {"65533 then 2: not numerically below", 65533, 2, {}},
        {"65535 then 3", 65535, 3, {0, 1, 2}},
        {"gap of 40 keeps the 17 closest", 100, 141, {124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.rtcp.clear();
        // Init forgets the newest number and the wait of the previous row. Without it, the jump
        // between rows would itself look like a gap.
        rbwe->nack.Init(rtcp.get(), &tp, jb);
        clock.advance_ms(1000);
        pjmedia_rbwe_on_received(c.newest, 1, rbwe);
        pjmedia_rbwe_on_received(c.next, 1, rbwe);
        EXPECT_EQ(last_nack(), c.expect);
    }
}

TEST_F(ArqTest, WaitTimeFollowsTheRoundTrip)
{
    struct Case {
        unsigned rtt_ms;
        pj_int64_t wait;
    };
    // The last two rows fit one and a half round trips plus 5 ms: 150 + 5 = 155 and 450 + 5 = 455.
    // With a round trip of 0 the wait is 100 ms.
    for (const Case& c : {Case{0, 100}, Case{100, 155}, Case{300, 455}}) {
        SCOPED_TRACE(c.rtt_ms);
        set_rtt_ms(c.rtt_ms);
        rbwe->nack.Init(rtcp.get(), &tp, jb);
        clock.advance_ms(2000);
        // Zeroed so that a value left by the previous row can't pass for a fresh one.
        jb->retrans_wait_ms = 0;
        pjmedia_rbwe_on_received(10, 1, rbwe);
        pjmedia_rbwe_on_received(12, 1, rbwe);
        EXPECT_EQ(jb->retrans_wait_ms, c.wait);
    }
}

TEST_F(ArqTest, WithinTheWaitOnlyNewNumbersAreRequested)
{
    pjmedia_rbwe_on_received(10, 1, rbwe);
    pjmedia_rbwe_on_received(12, 1, rbwe);  // NACK 11
    clock.advance_ms(50);
    pjmedia_rbwe_on_received(14, 1, rbwe);  // within 100 ms: lost set {13} only
    EXPECT_EQ(last_nack(), (std::vector<pj_uint16_t>{13}));
    EXPECT_EQ(transport.rtcp.size(), 2u);
    clock.advance_ms(101);
    // The wait is over, yet 11 and 13 are not asked for again; the NACK names only the new gap
    // between 14 and 17.
    pjmedia_rbwe_on_received(17, 1, rbwe);
    EXPECT_EQ(last_nack(), (std::vector<pj_uint16_t>{15, 16}));
}

TEST_F(ArqTest, FecMissingIsRequestedOnce)
{
    pjmedia_rbwe_on_received(50, 1, rbwe);
    const pj_uint16_t missing[] = {40, 44};
    // Both numbers lie below the newest, 50, so they come from the caller's list and not from a
    // gap seen on arrival.
    pjmedia_rbwe_on_fec_missing(missing, 2, rbwe);
    EXPECT_EQ(last_nack(), (std::vector<pj_uint16_t>{40, 44}));
    pjmedia_rbwe_on_fec_missing(missing, 2, rbwe);  // same last number: nothing new
    EXPECT_EQ(transport.rtcp.size(), 1u);
}

TEST_F(ArqTest, HistoryResendsAndRefuses)
{
    set_rtt_ms(100);
    for (int s = 0; s < 10; ++s)
        ASSERT_EQ(pjmedia_rbwe_put_sent(rtp_packet(pj_uint16_t(s)).data(), 112, rbwe), 0);
    // 1488 bytes of payload and the 12-byte RTP header make 1500, which the history refuses.
    EXPECT_EQ(pjmedia_rbwe_put_sent(rtp_packet(99, 1500 - 12).data(), 1500, rbwe), -1);

    const pj_uint16_t list[] = {3, 5};
    pjmedia_rbwe_on_nack(0, list, 2, rbwe);
    ASSERT_EQ(transport.rtp.size(), 2u);
    EXPECT_EQ(transport.rtp[1], rtp_packet(5));
    EXPECT_EQ(rbwe->sent.intra_requests(), 0u);

    // Asked again within RTT + 5 ms: refused, and the sender asks for an intra frame.
    pjmedia_rbwe_on_nack(0, list, 2, rbwe);
    EXPECT_EQ(transport.rtp.size(), 2u);
    EXPECT_EQ(rbwe->sent.intra_requests(), 1u);
    int kf = 0;
    // The intra request reaches the encoder through the parameter store, so it is read back from
    // there.
    get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KEYFRAME, &kf);
    EXPECT_EQ(kf, 1);

    // A 1500-byte packet was never stored.
    const pj_uint16_t big[] = {99};
    // Moves past the one-second limit on intra requests, which would otherwise hide the second
    // one.
    clock.advance_ms(2000);
    pjmedia_rbwe_on_nack(0, big, 1, rbwe);
    EXPECT_EQ(rbwe->sent.intra_requests(), 2u);
}

TEST_F(ArqTest, TooManyOrTooSlowAsksForIntraAtMostOncePerSecond)
{
    for (int s = 0; s < 10; ++s)
        pjmedia_rbwe_put_sent(rtp_packet(pj_uint16_t(s)).data(), 112, rbwe);
    const pj_uint16_t six[] = {0, 1, 2, 3, 4, 5};
    // Six numbers in one NACK are too many: none is resent, and one intra frame is asked for
    // instead.
    pjmedia_rbwe_on_nack(0, six, 6, rbwe);
    EXPECT_TRUE(transport.rtp.empty());
    EXPECT_EQ(rbwe->sent.intra_requests(), 1u);
    clock.advance_ms(500);
    pjmedia_rbwe_on_nack(0, six, 6, rbwe);
    EXPECT_EQ(rbwe->sent.intra_requests(), 1u);
    // Now 1001 ms after the first request, so another is allowed. The round trip of 601 ms is what
    // triggers it, since a single number would not be too many.
    clock.advance_ms(501);
    set_rtt_ms(601);
    const pj_uint16_t one[] = {1};
    pjmedia_rbwe_on_nack(0, one, 1, rbwe);
    EXPECT_EQ(rbwe->sent.intra_requests(), 2u);
    EXPECT_TRUE(transport.rtp.empty());
}

TEST_F(ArqTest, SeventhSuccessfulRoundAsksForIntra)
{
    for (int s = 0; s < 20; ++s)
        pjmedia_rbwe_put_sent(rtp_packet(pj_uint16_t(s)).data(), 112, rbwe);
    for (int round = 1; round <= 7; ++round) {
        // A different number each round, because repeating one at the same clock time would be
        // refused as asked too soon.
        const pj_uint16_t one[] = {pj_uint16_t(round)};
        pjmedia_rbwe_on_nack(0, one, 1, rbwe);
        EXPECT_EQ(rbwe->sent.intra_requests(), round == 7 ? 1u : 0u) << round;
    }
    // The seventh round starts the count afresh, and its packet is still resent along with the
    // intra request.
    EXPECT_EQ(rbwe->sent.rounds(), 0u);
    EXPECT_EQ(transport.rtp.size(), 7u);
}

TEST(RtpPacketHistory, FindsAcrossTheRingAndWrap)
{
    pjm::manual_clock clock;
    RtpPacketHistory h(clock);
    h.EnableStorage(true, 300);
    // 400 packets go into 300 slots, so the first 100 are overwritten. Those left run from 65400 +
    // 100 = 65500 through the wrap to 65400 + 399 - 65536 = 263.
    for (unsigned i = 0; i < 400; ++i) {
        auto p = rtp_packet(pj_uint16_t(65400 + i), 20);
        ASSERT_EQ(h.PutRTPPacket(p.data(), unsigned(p.size()), 1472, 0, 2), 0);
    }
    pj_uint8_t buf[1500];
    for (pj_uint16_t s : {pj_uint16_t(65500), pj_uint16_t(0), pj_uint16_t(263)}) {
        // Holds the buffer's room on the way in and the packet's length on the way out, so it is
        // set again for each lookup.
        unsigned len = sizeof(buf);
        ASSERT_TRUE(h.GetRTPPacket(s, 0, buf, &len, nullptr, nullptr)) << s;
        EXPECT_EQ(bytes(buf, buf + len), rtp_packet(s, 20));
    }
    unsigned len = sizeof(buf);
    EXPECT_FALSE(h.GetRTPPacket(pj_uint16_t(65499), 0, buf, &len, nullptr, nullptr));  // overwritten
    h.EnableStorage(false, 0);
    EXPECT_FALSE(h.IsStoring());
}

} // namespace
