/*
 * Checks the relay message codec: the header's bytes, round trips, the encoder's capacity limits,
 * the framing of a byte stream and the refusal of bad bodies. make() prepares a message, a test
 * fills in the body fields its type uses, and encode() yields bytes that the test inspects,
 * damages or decodes. Several tests patch the header by offset, with the length at bytes 8 and 9
 * and the type at byte 12, so a layout change affects them as well. The decoder reports unconsumed
 * input through pj_relay_msg_next, which the framing test feeds back in.
 */
#include "pjrelay/relay_msg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// cap is both the size of the buffer and the limit told to the encoder, so tests can probe exact
// capacities. On failure the result is empty and meta.len is not read; a caller that passes no
// status sees the failure as a wrong size.
std::vector<pj_uint8_t> encode(pj_relay_msg& msg, size_t cap = 1600, pj_status_t* status = nullptr)
{
    std::vector<pj_uint8_t> buf(cap);
    pj_relay_msg_meta meta;
    meta.buf = buf.data();
    meta.cap = cap;
    pj_status_t st = pj_relay_msg_encode(&msg, &meta);
    if (status)
        *status = st;
    buf.resize(st == PJ_SUCCESS ? meta.len : 0);
    return buf;
}

// Fills in the header only; body fields are the caller's job. The fixed arguments after e2e show
// up in HeaderLayout as 1 in byte 13 and 0x04 in byte 14, so changing them here breaks that test.
pj_relay_msg make(pj_uint8_t type, pj_uint32_t key = 0x11223344, pj_uint8_t e2e = 0)
{
    pj_relay_msg msg;
    pj_relay_msg_create(&msg, key, type, e2e, 1, true, false, false);
    return msg;
}

// Pins the bytes themselves, since a round trip would still pass if encoder and decoder shared the
// same mistake. Key and sequence number have differing bytes so that a swapped byte order shows.
TEST(RelayMsg, HeaderLayout)
{
    pj_relay_msg msg = make(RELAY_E2E_HEARTBEAT_REQUEST, 0xA1B2C3D4, 1);
    msg.seq = 0x0102;
    auto b = encode(msg);
    ASSERT_EQ(b.size(), 29u);  // 23 + u16 + u32
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KTRL");
    EXPECT_EQ(b[4], 0xA1);
    EXPECT_EQ(b[7], 0xD4);
    EXPECT_EQ(b[8], 0);
    // The length field counts the whole message, header included: 23 + 6 = 29.
    EXPECT_EQ(b[9], 29);
    EXPECT_EQ(b[10], 0);     // version
    EXPECT_EQ(b[11], 1);     // end-to-end
    EXPECT_EQ(b[12], RELAY_E2E_HEARTBEAT_REQUEST);
    EXPECT_EQ(b[13], 1);     // TCP
    EXPECT_EQ(b[14], 0x04);  // calling side
    // The body starts at offset 23, right after the header, with the sequence number's high byte
    // first.
    EXPECT_EQ(b[23], 0x01);
    EXPECT_EQ(b[24], 0x02);
}

// Every type with a codec survives encode and decode.
TEST(RelayMsg, RoundTripEveryType)
{
    const pj_uint8_t payload[] = {0x80, 0x61, 0, 1, 2, 3};
    struct Case {
        const char* name;
        pj_uint8_t type;
        size_t body;
    };
    // body is the expected size after the header. An address takes 6 bytes (4 for the IP, 2 for
    // the port), a key takes 4, and data has a 4-byte length before its payload, so the data case
    // expects 4 + 6 = 10.
    const Case cases[] = {
        {"alloc request", RELAY_ALLOC_REQUEST, 1 + 1 + 2 * 6 + 1},
        {"alloc response", RELAY_ALLOC_RESPONSE, 1 + 1 + 3 * 4},
        {"confirm request", RELAY_ALLOC_CONFIRM_REQUEST, 4},
        {"confirm response", RELAY_ALLOC_CONFIRM_RESPONSE, 1},
        {"dealloc", RELAY_DEALLOC_REQUEST, 4},
        {"heartbeat request", RELAY_E2E_HEARTBEAT_REQUEST, 6},
        {"heartbeat response", RELAY_E2E_HEARTBEAT_RESPONSE, 2},
        {"pubaddr request", RELAY_PUBADDR_REQUEST, 2},
        {"pubaddr response", RELAY_PUBADDR_RESPONSE, 8},
        {"server fec request", RELAY_SERVER_FEC_REQUEST, 7},
        {"server fec response", RELAY_SERVER_FEC_RESPONSE, 6},
        {"data", RELAY_DATA, 4 + sizeof(payload)},
        {"disconnect", RELAY_DISCONNECT_REQUEST, 0},
        {"connect", RELAY_CONNECT_REQUEST, 0},
        {"multi alloc", RELAY_MULTI_ALLOC_REQUEST, 1 + 1 + 6 + 1 + 2},
    };
    // The same fields are set whatever the type, and the size check then proves that the codec
    // wrote only those belonging to its type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pj_relay_msg msg = make(c.type);
        msg.addr_count = 2;
        msg.addrs[0] = {0x0A000001, 4000};
        msg.addrs[1] = {0x0A000002, 4001};
        // The expected size for this type has room for one address, not two.
        if (c.type == RELAY_MULTI_ALLOC_REQUEST)
            msg.addr_count = 1;
        msg.result = 1;
        msg.key_count = 3;
        msg.keys[0] = 7;
        msg.keys[1] = 8;
        msg.keys[2] = 9;
        msg.component_key = 0xCAFEBABE;
        msg.seq = 4242;
        msg.pub_ip = 0xC0A80001;
        msg.pub_port = 5060;
        msg.fec_u32 = 1;
        msg.fec_u16 = 2;
        msg.fec_u8 = 3;
        msg.data = payload;
        msg.data_len = sizeof(payload);
        msg.tp_count = 2;
        msg.tp_kinds[0] = 1;
        msg.tp_kinds[1] = 0;
        auto b = encode(msg);
        ASSERT_EQ(b.size(), RELAY_MSG_HDR_LEN + c.body);
        pj_relay_msg out;
        pj_relay_msg_next next;
        ASSERT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), &next), PJ_SUCCESS);
        // Nothing may be left over when the input holds exactly one message.
        EXPECT_EQ(next.len, 0u);
        EXPECT_EQ(out.hdr.type, c.type);
        EXPECT_EQ(out.hdr.key, 0x11223344u);
        EXPECT_EQ(out.hdr.length, b.size());
        // Types that fall to the default are covered only by the size, status and header checks
        // above.
        switch (c.type) {
        case RELAY_ALLOC_REQUEST:
            EXPECT_EQ(out.addr_count, 2);
            EXPECT_EQ(out.addrs[1].port, 4001);
            break;
        case RELAY_ALLOC_RESPONSE:
            EXPECT_EQ(out.key_count, 3);
            EXPECT_EQ(out.keys[2], 9u);
            break;
        case RELAY_ALLOC_CONFIRM_REQUEST:
        case RELAY_DEALLOC_REQUEST: EXPECT_EQ(out.component_key, 0xCAFEBABEu); break;
        case RELAY_PUBADDR_RESPONSE:
            EXPECT_EQ(out.seq, 4242);
            EXPECT_EQ(out.pub_ip, 0xC0A80001u);
            EXPECT_EQ(out.pub_port, 5060);
            break;
        case RELAY_DATA:
            ASSERT_EQ(out.data_len, sizeof(payload));
            EXPECT_EQ(out.data[1], 0x61);
            break;
        case RELAY_MULTI_ALLOC_REQUEST:
            EXPECT_EQ(out.tp_count, 2);
            EXPECT_EQ(out.tp_kinds[0], 1);
            break;
        default: break;
        }
    }
}

// With this version set, the body grows by 2 transports * 2 keys * 4 bytes = 16 over the layout in
// the round trip. key_count is not set before encoding, so the four keys follow from tp_count.
TEST(RelayMsg, MultiAllocVersion2CarriesTwoKeysPerTransport)
{
    pj_relay_msg msg = make(RELAY_MULTI_ALLOC_REQUEST);
    msg.hdr.version = RELAY_MSG_WITHOUT_GSLB_VERSION;
    msg.addr_count = 1;
    msg.tp_count = 2;
    for (int i = 0; i < 4; ++i)
        msg.keys[i] = pj_uint32_t(100 + i);
    auto b = encode(msg);
    ASSERT_EQ(b.size(), RELAY_MSG_HDR_LEN + 1 + 1 + 6 + 1 + 2 + 16);
    pj_relay_msg out;
    // A null next is accepted when the caller has no use for the remainder.
    ASSERT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), nullptr), PJ_SUCCESS);
    EXPECT_EQ(out.key_count, 4);
    EXPECT_EQ(out.keys[3], 103u);
}

TEST(RelayMsg, EncoderLimits)
{
    pj_status_t st = 0;
    pj_relay_msg alloc = make(RELAY_ALLOC_REQUEST);
    // Five addresses are over the limit. The buffer has ample room, so the count is what gets
    // refused.
    alloc.addr_count = 5;
    encode(alloc, 1600, &st);
    EXPECT_EQ(st, PJRELAY_EINMSG);

    pj_relay_msg hb = make(RELAY_E2E_HEARTBEAT_REQUEST);
    // The two capacities fail differently. 22 is less than the 23-byte header; 27 holds the header
    // and the 2-byte sequence number, but not the 4 bytes after it.
    encode(hb, 22, &st);
    EXPECT_EQ(st, PJRELAY_EINMSG);
    encode(hb, 27, &st);
    EXPECT_EQ(st, PJRELAY_EINMSGLEN);

    const pj_uint8_t payload[10] = {};
    pj_relay_msg data = make(RELAY_DATA);
    data.data = payload;
    data.data_len = 10;
    // The message is 23 + 4 + 10 = 37 bytes, yet a capacity of 37 is refused and 38 accepted.
    // Whoever sizes a buffer for a data message must allow one byte more than its length.
    encode(data, 27 + 10, &st);
    EXPECT_EQ(st, PJRELAY_EINMSGLEN);
    encode(data, 27 + 11, &st);
    EXPECT_EQ(st, PJ_SUCCESS);

    // This message never went through pj_relay_msg_create and has no codec, which the encoder must
    // report instead of using the null pointer.
    pj_relay_msg none;
    none.codec = nullptr;
    pj_uint8_t buf[64];
    pj_relay_msg_meta meta;
    meta.buf = buf;
    meta.cap = sizeof(buf);
    EXPECT_EQ(pj_relay_msg_encode(&none, &meta), PJRELAY_EINMSGTYPE);
}

// A 25-byte message, 23 + 2, whose sequence number lets the framing tests tell which message was
// decoded.
std::vector<pj_uint8_t> heartbeat(pj_uint16_t seq)
{
    pj_relay_msg msg = make(RELAY_E2E_HEARTBEAT_RESPONSE);
    msg.seq = seq;
    return encode(msg);
}

TEST(RelayMsg, DecoderFraming)
{
    pj_relay_msg out;
    pj_relay_msg_next next;
    {
        SCOPED_TRACE("22 bytes starting with the magic wait for more");
        auto b = heartbeat(1);
        // One byte short of a full header. next covers the same 22 bytes, so the caller keeps them
        // and tries again once more input has arrived.
        ASSERT_EQ(pj_relay_msg_decode(&out, b.data(), 22, &next), PJRELAY_EINMSGUNEND);
        EXPECT_EQ(next.buf, b.data());
        EXPECT_EQ(next.len, 22u);
    }
    {
        SCOPED_TRACE("two messages: the second stays unconsumed");
        auto a = heartbeat(1), b = heartbeat(2);
        std::vector<pj_uint8_t> both(a);
        both.insert(both.end(), b.begin(), b.end());
        ASSERT_EQ(pj_relay_msg_decode(&out, both.data(), both.size(), &next), PJ_SUCCESS);
        EXPECT_EQ(out.seq, 1);
        ASSERT_EQ(next.len, b.size());
        // next is input and output at once; this works because its buf and len are passed by value
        // before the decoder overwrites it.
        ASSERT_EQ(pj_relay_msg_decode(&out, next.buf, next.len, &next), PJ_SUCCESS);
        EXPECT_EQ(out.seq, 2);
        EXPECT_EQ(next.len, 0u);
    }
    {
        SCOPED_TRACE("garbage before a message is skipped");
        auto b = heartbeat(9);
        // The garbage holds a broken start of the magic, so the search must carry on after the
        // partial match and find the real one at offset 5.
        std::vector<pj_uint8_t> g = {'x', 'K', 'T', 'R', 0};
        g.insert(g.end(), b.begin(), b.end());
        ASSERT_EQ(pj_relay_msg_decode(&out, g.data(), g.size(), &next), PJ_SUCCESS);
        EXPECT_EQ(out.seq, 9);
    }
    {
        SCOPED_TRACE("fewer than 4 bytes, and no magic at all");
        // Even a correct prefix of the magic gives PJRELAY_EINMSG when under 4 bytes, unlike the
        // 22-byte case above, which asks for more.
        const pj_uint8_t three[] = {'K', 'T', 'R'};
        EXPECT_EQ(pj_relay_msg_decode(&out, three, 3, &next), PJRELAY_EINMSG);
        std::vector<pj_uint8_t> junk(40, 0x55);
        EXPECT_EQ(pj_relay_msg_decode(&out, junk.data(), junk.size(), &next), PJRELAY_EINMSG);
    }
    {
        SCOPED_TRACE("a length shorter than the header is not a message start");
        auto b = heartbeat(3);
        // 5 is below the 23-byte header, so this start is passed over. No other follows, hence
        // PJRELAY_EINMSG and not a length error.
        b[9] = 5;
        EXPECT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), &next), PJRELAY_EINMSG);
    }
}

TEST(RelayMsg, LengthLimit)
{
    // 27 is the 23-byte header plus the 4-byte data length, which brings the message to exactly
    // 1500 bytes, the longest the decoder accepts.
    std::vector<pj_uint8_t> payload(1500 - 27, 0xAB);
    pj_relay_msg data = make(RELAY_DATA);
    data.data = payload.data();
    data.data_len = pj_uint32_t(payload.size());
    auto b = encode(data);
    ASSERT_EQ(b.size(), 1500u);
    pj_relay_msg out;
    pj_relay_msg_next next;
    EXPECT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), &next), PJ_SUCCESS);

    // 1501 is 0x05DD, one more than the bytes present. An oversized message that is still
    // incomplete does not give PJRELAY_EINMSGUNEND, so a caller is not told to wait for the rest
    // of it.
    b[8] = 1501 >> 8;
    b[9] = 1501 & 0xff;
    EXPECT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), &next), PJRELAY_EINMSG);  // skipped, nothing else
    b.push_back(0);  // with all 1501 bytes present it is read and refused for its length
    EXPECT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), &next), PJRELAY_EINMSGLEN);
}

// Packets are put together by hand because the encoder would refuse several of these bodies or
// never produce them.
TEST(RelayMsg, BodyChecks)
{
    pj_relay_msg out;
    pj_relay_msg_next next;
    struct Case {
        const char* name;
        pj_uint8_t type;
        std::vector<pj_uint8_t> body;
        pj_status_t expect;
    };
    // Running out of bytes gives PJRELAY_EINMSGLEN; leftover bytes or an excessive count give
    // PJRELAY_EINMSG. Counts are checked before their entries are read: {1, 17} carries no keys at
    // all and still fails for the count. A result of 0 ends an alloc response, so no key count
    // follows.
    const Case cases[] = {
        {"data length beyond the bytes", RELAY_DATA, {0, 0, 0, 9, 1, 2}, PJRELAY_EINMSGLEN},
        {"data with bytes after the payload", RELAY_DATA, {0, 0, 0, 1, 1, 2}, PJRELAY_EINMSG},
        {"disconnect with a body", RELAY_DISCONNECT_REQUEST, {0}, PJRELAY_EINMSG},
        {"connect with a body", RELAY_CONNECT_REQUEST, {0, 0}, PJRELAY_EINMSG},
        {"alloc request count 5", RELAY_ALLOC_REQUEST, {0, 5}, PJRELAY_EINMSG},
        {"alloc response 17 keys", RELAY_ALLOC_RESPONSE, {1, 17}, PJRELAY_EINMSG},
        {"alloc response error needs no keys", RELAY_ALLOC_RESPONSE, {0}, PJ_SUCCESS},
        {"truncated pubaddr response", RELAY_PUBADDR_RESPONSE, {0, 1, 2}, PJRELAY_EINMSGLEN},
        {"type without codec", 11, {}, PJRELAY_EINMSGTYPE},
        {"type out of range", 40, {}, PJRELAY_EINMSGTYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The literal stops after 15 bytes, with the type at offset 12; the resize fills the
        // header up to its full length with zeros.
        std::vector<pj_uint8_t> b = {'K', 'T', 'R', 'L', 0, 0, 0, 1, 0, 0, 0, 0, c.type, 0, 0};
        b.resize(RELAY_MSG_HDR_LEN, 0);
        b.insert(b.end(), c.body.begin(), c.body.end());
        // Set last, once the body is in place. The low byte is enough, as the longest case is 23 +
        // 6 = 29 bytes.
        b[9] = pj_uint8_t(b.size());
        EXPECT_EQ(pj_relay_msg_decode(&out, b.data(), b.size(), &next), c.expect);
    }
}

// Codes are written as numbers so that renumbering a constant fails here. 570013 has no text of
// its own and must get the fallback, and the general pj_strerror must know the relay texts too.
TEST(RelayMsg, ErrorTexts)
{
    EXPECT_EQ(pjrelay_init(), PJ_SUCCESS);
    EXPECT_EQ(pjrelay_strerror(570005), "Relay message not end (PJRELAY_EINMSGUNEND)");
    EXPECT_EQ(pjrelay_strerror(570016), "Relay session peer is dead (PJRELAY_ESESSIONPEERDEAD)");
    EXPECT_EQ(pjrelay_strerror(570013), "Unknown pjrelay error 570013");
    EXPECT_EQ(pj_strerror(570003), "Error length at relay message (PJRELAY_EINMSGLEN)");
}

} // namespace
