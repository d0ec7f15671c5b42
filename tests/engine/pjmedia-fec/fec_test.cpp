/*
 * Runs forward error correction end to end in memory: a producer wraps media packets in RED and
 * adds parity packets, and a receiver takes a chosen subset and rebuilds what is absent. Sent
 * collects the producer's output in sending order, so a test loses a packet by not passing its
 * index on. Delivered collects what the receiver hands up, both received and rebuilt. Tests also
 * read the receiver's windows, entry states and counters to check when a packet is dropped,
 * retired or asked for again.
 */
#include "pjmedia-fec/fec.h"

#include "media_fakes.h"
#include "pjlib/log.h"
#include "pjmedia/seq.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using mediatest::bytes;
using mediatest::rtp_packet;

// Keeps a copy of each packet in sending order. With groups of four in mode 1, indices 0 to 3 are
// media and index 4 is their parity packet.
struct Sent : pj_fec_send_target {
    int send(const pj_uint8_t* p, unsigned len) override
    {
        pkts.emplace_back(p, p + len);
        return 0;
    }
    std::vector<bytes> pkts;
    std::vector<bytes> fec() const
    {
        std::vector<bytes> r;
        // Byte 12 is the RED block header right after the 12-byte RTP header; its payload type,
        // 127 in these tests, marks a parity packet.
        for (auto& p : pkts)
            if (p[12] == 127)
                r.push_back(p);
        return r;
    }
};

struct Delivered : pj_fec_delivery_target {
    int deliver(const pj_uint8_t* p, unsigned len) override
    {
        pkts.emplace_back(p, p + len);
        return 0;
    }
    std::vector<bytes> pkts;
};

// The timestamp grows by 9000 per number, so a rebuilt timestamp can be told from that of its
// neighbours, and a test can make the original again from its number and length.
bytes media_packet(pj_uint16_t seq, unsigned len = 100) { return rtp_packet(seq, len, 97, 9000u * seq); }

// SetUp makes the receiver alone; each test that sends creates its own producer, as the last
// argument picks consecutive (1) or interleaved (2) groups.
class FecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pj_log_set_level(2);
        pj_fec_receiver_create(&rx, &delivered, nullptr);
    }
    void TearDown() override
    {
        pj_fec_receiver_destroy(&rx);
        if (tx)
            pj_fec_producer_destroy(&tx);
    }
    // Produces media packets seq..seq+n-1; returns the RED and FEC packets sent.
    void produce(pj_uint16_t seq, int n, bool flush_last = false)
    {
        for (int i = 0; i < n; ++i) {
            // Lengths differ by 7 bytes from packet to packet (80, 87, 94, 101), so parity has to
            // deal with unequal payloads and restore the lost length.
            bytes m = media_packet(pj_uint16_t(seq + i), 80 + unsigned(i) * 7);
            pj_fec_producer_produce(tx, m.data(), unsigned(m.size()) - 12, 12, 0, flush_last && i == n - 1);
        }
    }
    void receive(const bytes& p)
    {
        // Inserting only files the packet; recovery is what delivers and rebuilds, so it has to
        // follow each insertion.
        pj_fec_insert_packet(rx, p.data(), unsigned(p.size()), p.data(), 12, p.data() + 12, unsigned(p.size()) - 12);
        pj_fec_recover(rx, &delivered);
    }
    // Finds the first delivery with this number. After a rebuild and a late arrival there are two,
    // and the rebuilt one comes first.
    bool delivered_seq(pj_uint16_t seq, bytes* out = nullptr)
    {
        for (auto& p : delivered.pkts)
            if (pjm::get_be16(p.data() + 2) == seq) {
                if (out)
                    *out = p;
                return true;
            }
        return false;
    }

    Sent sent;
    Delivered delivered;
    pj_fec_producer* tx = nullptr;
    pj_fec_receiver* rx = nullptr;
};

TEST_F(FecTest, RedWrappingAndParityLayout)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 1);
    produce(1, 4);
    ASSERT_EQ(sent.pkts.size(), 5u);
    const bytes& red = sent.pkts[0];
    bytes m1 = media_packet(1, 80);
    EXPECT_EQ(red.size(), m1.size() + 1);
    EXPECT_EQ(red[1] & 0x7f, 100);
    // Wrapping adds this one byte and moves the original payload type into it, while the RTP
    // header now carries the RED type 100.
    EXPECT_EQ(red[12], 97);  // block header: F 0, own payload type
    EXPECT_TRUE(std::equal(m1.begin() + 12, m1.end(), red.begin() + 13));

    const bytes& f = sent.pkts[4];
    EXPECT_EQ(f[1], 100);                                         // RED type, marker 0
    EXPECT_EQ(pjm::get_be16(f.data() + 2), 0);                   // own counter
    EXPECT_EQ(pjm::get_be32(f.data() + 8), 0x42u + 1);           // media SSRC + 1
    EXPECT_EQ(f[12], 127);
    // Skips 12 bytes of RTP header and the RED byte. The FEC header that follows is 15 bytes long:
    // 10 fixed, then step, protection length and a two-byte mask.
    const pj_uint8_t* d = f.data() + 13;
    EXPECT_EQ(d[0] & 0xC0, 0);                                   // E 0, L 0
    EXPECT_EQ(pjm::get_be16(d + 2), 1);                          // SN base
    EXPECT_EQ(d[10], 1);                                         // step
    EXPECT_EQ(pjm::get_be16(d + 11), 80u + 3 * 7);               // largest payload
    // One mask bit per protected packet from the SN base on, highest bit first: four packets set
    // 1111 0000.
    EXPECT_EQ(d[13], 0xF0);
    EXPECT_EQ(d[14], 0x00);
    EXPECT_EQ(f.size(), 13u + 15 + 80 + 21);
    pj_uint16_t lenx = 0;
    pj_uint32_t tsx = 0;
    // The length and timestamp fields are the XOR over the group: 80 ^ 87 ^ 94 ^ 101 = 60 for the
    // length.
    for (int i = 0; i < 4; ++i) {
        lenx = pj_uint16_t(lenx ^ (80 + i * 7));
        tsx ^= 9000u * pj_uint32_t(1 + i);
    }
    EXPECT_EQ(pjm::get_be16(d + 8), lenx);
    EXPECT_EQ(pjm::get_be32(d + 4), tsx);
}

TEST_F(FecTest, SingleLossIsRebuiltAndLateArrivalDeliveredAgain)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 1);
    produce(1, 4);
    for (int i : {0, 1, 3, 4})  // media 1, 2, 4 and the FEC packet
        receive(sent.pkts[size_t(i)]);
    bytes rebuilt;
    ASSERT_TRUE(delivered_seq(3, &rebuilt));
    bytes original = media_packet(3, 80 + 14);
    // The lost length comes out of the parity: 60 ^ 80 ^ 87 ^ 101 = 94, which is 80 + 14. The
    // comparison starts at byte 12 because the rebuilt header carries the FEC packet's SSRC.
    ASSERT_EQ(rebuilt.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin() + 12, original.end(), rebuilt.begin() + 12));
    EXPECT_EQ(pjm::get_be32(rebuilt.data() + 8), 0x43u);  // the FEC packet's SSRC
    EXPECT_EQ(pjm::get_be32(rebuilt.data() + 4), 27000u);
    EXPECT_EQ(rx->rebuilt, 1u);
    size_t before = delivered.pkts.size();
    receive(sent.pkts[2]);
    EXPECT_EQ(delivered.pkts.size(), before + 1);
}

TEST_F(FecTest, LoneFecWaitsUntilAllButOneArrive)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 1);
    produce(10, 4);
    // The parity arrives before the media it covers and has to wait in its window. With 10 and 11
    // present two are still absent; 13 leaves only 12, which can then be rebuilt.
    receive(sent.pkts[4]);
    receive(sent.pkts[0]);
    EXPECT_EQ(rx->rebuilt, 0u);
    receive(sent.pkts[1]);
    EXPECT_EQ(rx->rebuilt, 0u);
    receive(sent.pkts[3]);
    EXPECT_EQ(rx->rebuilt, 1u);
    EXPECT_TRUE(delivered_seq(12));
}

TEST_F(FecTest, InterleavedGroupsProtectEveryFourth)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 2);
    produce(100, 16);
    auto fec = sent.fec();
    ASSERT_EQ(fec.size(), 4u);
    const pj_uint8_t* d = fec[0].data() + 13;
    EXPECT_EQ(pjm::get_be16(d + 2), 100);
    // With a step of 4 the mask counts every fourth number, so the same 0xF0 now stands for 100,
    // 104, 108 and 112.
    EXPECT_EQ(d[10], 4);
    EXPECT_EQ(d[13], 0xF0);
    receive(fec[0]);
    const pj_fec_fec_entry& e = rx->fec[rx->fwin.last];
    ASSERT_EQ(e.count, 4u);
    EXPECT_EQ(e.prot[0].seq, 100);
    EXPECT_EQ(e.prot[1].seq, 104);
    EXPECT_EQ(e.prot[2].seq, 108);
    EXPECT_EQ(e.prot[3].seq, 112);
    // One loss in each of the four groups: all four rebuilt.
    for (size_t i = 0; i < sent.pkts.size(); ++i) {
        pj_uint16_t s = pjm::get_be16(sent.pkts[i].data() + 2);
        bool is_fec = sent.pkts[i][12] == 127;
        // Counted from 100, the lost numbers leave remainders 0, 1, 2 and 3 modulo 4, so each
        // group loses exactly one packet. Four losses in a row of groups would be too many for a
        // single group.
        if (!is_fec && (s == 104 || s == 105 || s == 110 || s == 111))
            continue;
        receive(sent.pkts[i]);
    }
    EXPECT_EQ(rx->rebuilt, 4u);
    for (pj_uint16_t s : {104, 105, 110, 111})
        EXPECT_TRUE(delivered_seq(s)) << s;
}

TEST_F(FecTest, TwoLossesGoToRetransmission)
{
    pjm::manual_clock clock;
    mediatest::fake_stream stream(clock);
    auto rtcp = std::make_unique<pjmedia_rtcp_session>();
    pjmedia_rtcp_session_init(rtcp.get(), &clock, &stream, pjmedia_rtcp_session_setting{});
    mediatest::fake_transport transport;
    pjmedia_transport* tp = &transport;
    pjmedia_rbwe* rbwe = nullptr;
    pjmedia_rbwe_create(clock, rtcp.get(), &tp, nullptr, &rbwe);
    rx->rbwe = rbwe;
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 1);
    produce(20, 4);
    // The second group moves the newest number on: 21 is two behind 23, but 22 has to wait until
    // 24 arrives.
    produce(24, 4);
    // Lose 21 and 22: the gap NACK goes out at once (23 arrives), and the FEC path names both.
    for (size_t i : {0u, 3u, 4u, 5u, 6u, 7u, 8u, 9u})
        receive(sent.pkts[i]);
    EXPECT_EQ(rx->rebuilt, 0u);
    ASSERT_GE(transport.rtcp.size(), 3u);
    EXPECT_EQ(mediatest::nack_numbers(transport.rtcp[0]), (std::vector<pj_uint16_t>{21, 22}));  // gap
    // FEC names 21 once it is 2 behind the newest, then 22.
    EXPECT_EQ(mediatest::nack_numbers(transport.rtcp[1]), (std::vector<pj_uint16_t>{21}));
    EXPECT_EQ(mediatest::nack_numbers(transport.rtcp[2]), (std::vector<pj_uint16_t>{22}));
    // The receiver lives until TearDown, so it must let go of the estimator before that is
    // destroyed here.
    rx->rbwe = nullptr;
    pjmedia_rbwe_destroy(rbwe);
}

TEST_F(FecTest, WindowRules)
{
    {
        SCOPED_TRACE("jump of 500 dropped once, a second farther jump restarts the window");
        receive(rtp_packet(10, 20, 100));
        receive(rtp_packet(11, 20, 100));
        // 511 is 500 ahead of 11 and is dropped without moving the window. 1011 is another far
        // jump, taken as a new start of the numbering, so the window then holds that one packet.
        receive(rtp_packet(511, 20, 100));
        EXPECT_EQ(rx->dropped, 1u);
        EXPECT_EQ(rx->media[rx->mwin.last].seq, 11);
        receive(rtp_packet(1011, 20, 100));
        EXPECT_EQ(rx->media[rx->mwin.last].seq, 1011);
        EXPECT_EQ(rx->mwin.first, rx->mwin.last);
    }
    {
        SCOPED_TRACE("duplicate dropped");
        unsigned d = rx->dropped;
        receive(rtp_packet(1011, 20, 100));
        EXPECT_EQ(rx->dropped, d + 1);
    }
}

TEST_F(FecTest, HundredAndOnePacketsRetireTheFirst)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 1);
    produce(0, 4);
    receive(sent.pkts[4]);  // FEC over 0..3
    for (int i = 0; i < 4; ++i)
        receive(sent.pkts[size_t(i)]);
    EXPECT_EQ(rx->fec[rx->fwin.last].state, PJ_FEC_RETIRED);  // complete, then done
    // Starts over with an empty receiver, and the sent list is cleared too, so that index 4 is
    // again the parity packet of the new group.
    pj_fec_receiver_destroy(&rx);
    pj_fec_receiver_create(&rx, &delivered, nullptr);
    sent.pkts.clear();
    produce(1000, 4);
    receive(sent.pkts[4]);
    receive(sent.pkts[0]);  // 1000 linked, FEC waiting for 1001..1003
    const int fi = rx->fwin.last;
    EXPECT_EQ(rx->fec[fi].state, PJ_FEC_WAITING);
    // 1000 to 1099 are exactly 100 numbers, counting the absent 1001 to 1003, which take up places
    // as well.
    for (int s = 1004; s <= 1099; ++s)
        receive(rtp_packet(pj_uint16_t(s), 20, 100));
    EXPECT_EQ(rx->fec[fi].state, PJ_FEC_WAITING);  // window 1000..1099 is full
    receive(rtp_packet(1100, 20, 100));            // the 101st number retires 1000 and its FEC entry
    EXPECT_EQ(rx->fec[fi].state, PJ_FEC_RETIRED);
    EXPECT_EQ(rx->media[rx->mwin.first].seq, 1001);
}

TEST_F(FecTest, WrapOrdersBothWindows)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 1);
    produce(65530, 8);  // groups 65530..65533 and 65534..1
    for (size_t i = 0; i < sent.pkts.size(); ++i) {
        pj_uint16_t s = pjm::get_be16(sent.pkts[i].data() + 2);
        if (sent.pkts[i][12] != 127 && (s == 65531 || s == 65535))
            continue;
        receive(sent.pkts[i]);
    }
    EXPECT_EQ(rx->media[rx->mwin.first].seq, 65530);
    EXPECT_EQ(rx->media[rx->mwin.last].seq, 1);
    // Number 0 sits six places after 65530 although 65535 never came, so an absent number keeps
    // its slot.
    EXPECT_EQ(rx->media[(rx->mwin.first + 6) % PJ_FEC_MEDIA_WINDOW].seq, 0);
    // The first group lies before the wrap: rebuilt. The second spans it: numbers are compared
    // plainly against first..last for the rebuild, so it is not.
    EXPECT_TRUE(delivered_seq(65531));
    EXPECT_FALSE(delivered_seq(65535));
    EXPECT_EQ(rx->rebuilt, 1u);
}

TEST_F(FecTest, LevelByLossAndFlush)
{
    pj_fec_producer_create(&tx, &sent, nullptr, 100, 127, 2);
    for (double loss : {0.0, 1.5, 64.0, 128.0}) {
        // Set again in each round, since a level of 0 left over from the previous loss value would
        // otherwise pass the check by itself.
        tx->next = pj_fec_setting{2, 4, 4};
        pj_fec_producer_set_level_by_loss(tx, loss);
        EXPECT_EQ(tx->next.mode, 0) << loss;
        EXPECT_EQ(tx->next.group_size, 7);
    }
    tx->next = pj_fec_setting{2, 4, 4};
    // 128 still switches protection off; just above it the setting is left as it was.
    pj_fec_producer_set_level_by_loss(tx, 129.0);
    EXPECT_EQ(tx->next.mode, 2);

    // Five packets spread over four interleaved groups, with 200 and 204 in the same one, so no
    // group is full and nothing is sent until the flush closes all four.
    produce(200, 5);
    EXPECT_TRUE(sent.fec().empty());
    produce(205, 1, true);  // flush: the pending groups get their parity first
    EXPECT_EQ(sent.fec().size(), 4u);
}

TEST_F(FecTest, MalformedPacketsAreCounted)
{
    struct Case {
        const char* name;
        bytes pkt;
    };
    // Ten payload bytes less the RED byte leave 9, fewer than the 15 of the FEC header.
    bytes truncated = rtp_packet(5, 10, 100);
    truncated[12] = 127;
    bytes prot_too_long = rtp_packet(6, 40, 100);
    prot_too_long[12] = 127;
    prot_too_long[13 + 11] = 0x00;
    prot_too_long[13 + 12] = 200;  // says 200 bytes, has 24
    const Case cases[] = {{"FEC data shorter than its header", truncated}, {"protection past the end", prot_too_long}};
    unsigned n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receive(c.pkt);
        EXPECT_EQ(rx->malformed, ++n);
    }
    bytes no_block = rtp_packet(7, 0, 100);
    // Called directly with a payload length of 0, so not even the RED byte is there to read.
    pj_fec_insert_packet(rx, no_block.data(), 12, no_block.data(), 12, no_block.data() + 12, 0);
    EXPECT_EQ(rx->malformed, n + 1);
    bytes huge = rtp_packet(8, 40, 100);
    // A length of 1051 also runs past the end of this packet, yet it counts as dropped and not as
    // malformed, so the size limit has to be tested before the length is compared with the data.
    huge[12] = 127;
    huge[13 + 11] = 0x04;
    huge[13 + 12] = 0x1B;  // 1051
    receive(huge);
    EXPECT_EQ(rx->malformed, n + 1);
    EXPECT_GE(rx->dropped, 1u);
}

TEST(FecMasks, SingleParityCoversAll)
{
    pj_uint8_t m[12] = {};
    ASSERT_EQ(pjmedia_fec_generate_packet_masks(4, 1, 0, false, m), 0);
    EXPECT_EQ(m[0], 0xF0);
    // Twenty packets take 8 + 8 + 4 bits, hence two full bytes and a half one.
    ASSERT_EQ(pjmedia_fec_generate_packet_masks(20, 1, 0, false, m), 0);
    EXPECT_EQ(m[0], 0xFF);
    EXPECT_EQ(m[1], 0xFF);
    EXPECT_EQ(m[2], 0xF0);
    // Refuses 49 media packets, and below that more parity packets (5) than media packets (4).
    EXPECT_EQ(pjmedia_fec_generate_packet_masks(49, 1, 0, false, m), -1);
    EXPECT_EQ(pjmedia_fec_generate_packet_masks(4, 5, 0, false, m), -1);
}

} // namespace
