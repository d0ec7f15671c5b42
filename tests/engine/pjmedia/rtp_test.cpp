/*
 * Encodes RTP headers into a buffer and decodes them again, then checks how bad packets are
 * rejected and how sequence numbers are tracked. The encoder writes only the header and returns
 * its length; the caller puts the payload behind it. The sequence test is a chain in which each
 * update depends on the state left by the one before.
 */
#include "pjmedia/rtp.h"

#include "pjmedia/errno.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Rtp, HeaderExtensionRoundTrip)
{
    pjmedia_rtp_session tx, rx;
    pjmedia_rtp_session_init(&tx, 97, 0x1234);
    pjmedia_rtp_session_init(&rx, 97, 0);
    pj_uint8_t buf[200] = {};
    // Without extension fields set: a plain 12-byte header.
    EXPECT_EQ(pjmedia_rtp_encode_rtp(&tx, 97, 0, 0, 3000, buf, sizeof(buf)), 12u);

    pjmedia_rtp_set_ext_frame_class(&tx, 0x2);  // class 1
    pjmedia_rtp_set_ext_angle(&tx, 3);
    pjmedia_rtp_set_ext_size(&tx, 640, 360);
    const pj_uint8_t side[6] = {1, 2, 3, 4, 5, 6};
    pjmedia_rtp_set_ext_side_data(&tx, side, 6);
    unsigned hl = pjmedia_rtp_encode_rtp(&tx, 97, 1, 5, 3000, buf, sizeof(buf));
    // Together with the 4-byte extension header this makes 32 bytes.
    ASSERT_EQ(hl, 12u + 4u + 4u * 4u);  // 2 + ceil(6/4) words
    EXPECT_EQ(buf[15], 4);              // length word
    EXPECT_EQ(buf[16], 6);
    EXPECT_EQ(buf[17], 1 | (3 << 2));
    for (int i = 0; i < 5; ++i)
        buf[hl + i] = pj_uint8_t(0x40 + i);

    pjmedia_rtp_hdr h;
    unsigned hdr_len = 0, plen = 0;
    const pj_uint8_t* payload = nullptr;
    pjmedia_rtp_ext_info ext;
    ASSERT_EQ(pjmedia_rtp_decode_rtp(&rx, buf, hl + 5, &h, &hdr_len, &payload, &plen, &ext), PJ_SUCCESS);
    EXPECT_EQ(h.seq, 1);
    // Two encodes of 3000 each: the step is added before the timestamp is written, so the second
    // packet already includes its own.
    EXPECT_EQ(h.ts, 6000u);
    EXPECT_EQ(h.m, 1);
    EXPECT_EQ(hdr_len, hl);
    EXPECT_EQ(plen, 5u);
    EXPECT_EQ(payload[0], 0x40);
    EXPECT_TRUE(ext.has_size);
    EXPECT_EQ(ext.frame_class, 1u);
    EXPECT_EQ(ext.angle, 3u);
    EXPECT_EQ(ext.width, 640);
    EXPECT_EQ(ext.height, 360);
    ASSERT_NE(ext.side, nullptr);
    EXPECT_EQ(ext.side[5], 6);
}

TEST(Rtp, TruncatedPacketsAreDroppedAndCounted)
{
    pjmedia_rtp_session rx;
    pjmedia_rtp_session_init(&rx, 97, 0);
    struct Case {
        const char* name;
        std::vector<pj_uint8_t> pkt;
        pj_status_t expect;
    };
    // The last three fail on sizes stated inside the packet: two CSRCs need 8 bytes but 4 follow,
    // the extension claims 9 words with none present, and a padding count of 40 exceeds the 2
    // bytes after the header.
    const Case cases[] = {
        {"shorter than the header", {0x80, 97, 0, 1}, PJMEDIA_RTP_EINLEN},
        {"version 1", {0x40, 97, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, PJMEDIA_RTP_EINVER},
        {"CSRC past the end", {0x82, 97, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, PJMEDIA_RTP_EINLEN},
        {"extension past the end", {0x90, 97, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, PJMEDIA_RTP_EINLEN},
        {"padding past the end", {0xA0, 97, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 40}, PJMEDIA_RTP_EINLEN},
    };
    unsigned n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All outputs are null, so a rejected packet must be counted without them.
        EXPECT_EQ(pjmedia_rtp_decode_rtp(&rx, c.pkt.data(), unsigned(c.pkt.size()), nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
                  c.expect);
        EXPECT_EQ(rx.decode_errors, ++n);
    }
}

TEST(Rtp, SequenceAccounting)
{
    pjmedia_rtp_seq_session s;
    pjmedia_rtp_seq_init(&s, 65534);
    pjmedia_rtp_status st;
    pjmedia_rtp_seq_update(&s, 65535, &st);
    EXPECT_EQ(st.diff, 1);
    pjmedia_rtp_seq_update(&s, 2, &st);  // wrapped, two lost
    EXPECT_EQ(st.diff, 3);
    EXPECT_EQ(s.cycles, 65536u);
    // A fresh status for each step keeps a flag set by an earlier update from satisfying a later
    // check.
    pjmedia_rtp_status dup;
    pjmedia_rtp_seq_update(&s, 2, &dup);
    EXPECT_TRUE(dup.dup);
    pjmedia_rtp_status late;
    pjmedia_rtp_seq_update(&s, 1, &late);
    EXPECT_TRUE(late.outorder);
    pjmedia_rtp_status far;
    // A jump of 19998 is refused at first. Only when the very next number, 20001, follows does the
    // session restart there, so these two updates must stay adjacent.
    pjmedia_rtp_seq_update(&s, 20000, &far);
    EXPECT_TRUE(far.bad);
    pjmedia_rtp_status restart;
    pjmedia_rtp_seq_update(&s, 20001, &restart);
    EXPECT_TRUE(restart.restart);
}

} // namespace
