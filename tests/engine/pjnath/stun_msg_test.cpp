// STUN codec: the RFC 5769 test vectors, our own messages read back, and malformed input refused.
#include "pjnath/errno.h"
#include "pjnath/stun_msg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// RFC 5769 2.1 "Sample Request", byte for byte (password "VOgYmcXo6WrTqBz/QlBxDz").
const std::vector<pj_uint8_t> kSampleRequest = {
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87,
    0xdf, 0xae, 0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x63, 0x6c,
    0x69, 0x65, 0x6e, 0x74, 0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff, 0x80, 0x29, 0x00, 0x08, 0x93, 0x2f,
    0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36, 0x00, 0x06, 0x00, 0x09, 0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76,
    0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14, 0x9a, 0xea, 0xa7, 0x0c, 0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e,
    0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49, 0xc1, 0xb5, 0x71, 0xa2, 0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf};

// RFC 5769 2.2 "Sample IPv4 Response".
const std::vector<pj_uint8_t> kSampleResponse = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87,
    0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63, 0x74, 0x6f, 0x72, 0x20,
    0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43, 0x00, 0x08, 0x00, 0x14, 0x2b, 0x91,
    0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9, 0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7,
    0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96};

// With the short-term credentials of these vectors the password itself is the HMAC key, so it goes
// straight into the key parameter. Long-term credentials need pj_stun_create_key first, as the
// round-trip test below shows.
const char* kVectorPassword = "VOgYmcXo6WrTqBz/QlBxDz";

// Decoding and authentication are separate steps. Decode takes no key, and the integrity check
// then needs the raw packet next to the decoded message, because the digest covers the bytes as
// they were sent, padding included.
TEST(StunMsg, Rfc5769VectorsDecodeAndAuthenticate)
{
    pj_stun_msg req;
    ASSERT_EQ(pj_stun_msg_decode(kSampleRequest.data(), kSampleRequest.size(), PJ_STUN_IS_DATAGRAM, &req, nullptr),
              PJ_SUCCESS);
    EXPECT_EQ(req.type, pj_stun_msg_type(PJ_STUN_BINDING_METHOD, PJ_STUN_REQUEST_CLASS));
    // find() gives null for an absent attribute, so this ASSERT stops the test before the next
    // line dereferences the result.
    ASSERT_NE(req.find(PJ_STUN_ATTR_USERNAME), nullptr);
    // The attribute's length field says 9, and the three 0x20 bytes after it are padding. They
    // must not turn up in the value.
    EXPECT_EQ(req.find(PJ_STUN_ATTR_USERNAME)->value, "evtj:h6vY");
    EXPECT_EQ(req.find(PJ_STUN_ATTR_PRIORITY)->u32, 0x6e0001ffu);
    EXPECT_EQ(req.find(PJ_STUN_ATTR_ICE_CONTROLLED)->u64, 0x932ff9b151263b36ull);
    EXPECT_EQ(pj_stun_msg_check_integrity(kSampleRequest.data(), kSampleRequest.size(), req, kVectorPassword),
              PJ_SUCCESS);
    // A wrong key is reported by the integrity check alone; the same bytes decoded without error
    // above.
    EXPECT_EQ(pj_stun_msg_check_integrity(kSampleRequest.data(), kSampleRequest.size(), req, "wrong"),
              PJNATH_ESTUNUNAUTH);

    pj_stun_msg resp;
    ASSERT_EQ(pj_stun_msg_decode(kSampleResponse.data(), kSampleResponse.size(), PJ_STUN_IS_DATAGRAM, &resp, nullptr),
              PJ_SUCCESS);
    const pj_stun_attr* mapped = resp.find(PJ_STUN_ATTR_XOR_MAPPED_ADDR);
    ASSERT_NE(mapped, nullptr);
    // The address is XORed with the magic cookie on the wire. Port 0xa147 ^ 0x2112 = 0x8055 =
    // 32853, and e1 12 a6 43 ^ 21 12 a4 42 = c0 00 02 01, which is 192.0.2.1.
    EXPECT_EQ(pj_sockaddr_print(mapped->addr), "192.0.2.1:32853");
    EXPECT_EQ(pj_stun_msg_check_integrity(kSampleResponse.data(), kSampleResponse.size(), resp, kVectorPassword),
              PJ_SUCCESS);
}

TEST(StunMsg, EncodesTheVectorAgain)
{
    // The same attributes in the same order encode to the same bytes (padding aside: the vector pads
    // USERNAME with spaces, we pad with zeros, so the digests differ and only the framing is compared).
    pj_stun_msg req;
    ASSERT_EQ(pj_stun_msg_decode(kSampleResponse.data(), kSampleResponse.size(), PJ_STUN_IS_DATAGRAM, &req, nullptr),
              PJ_SUCCESS);
    pj_stun_msg again;
    again.type = req.type;
    // The transaction ID is copied because it is part of the header bytes compared at the end; a
    // fresh one would never match.
    std::memcpy(again.tsx_id, req.tsx_id, 12);
    again.add_string(PJ_STUN_ATTR_SOFTWARE, "test vector");
    again.add_sockaddr(PJ_STUN_ATTR_XOR_MAPPED_ADDR, req.find(PJ_STUN_ATTR_XOR_MAPPED_ADDR)->addr);
    // The order matters: MESSAGE-INTEGRITY covers what comes before it, and FINGERPRINT has to be
    // the last attribute.
    again.add_msgint();
    again.add_fingerprint();
    std::vector<pj_uint8_t> out(200);
    pj_size_t len = 0;
    ASSERT_EQ(pj_stun_msg_encode(again, out.data(), out.size(), kVectorPassword, &len), PJ_SUCCESS);
    // 20 header + 16 SOFTWARE (4 + 11 padded to 12) + 12 address + 24 MESSAGE-INTEGRITY + 8
    // FINGERPRINT = 80 bytes. Equal lengths also make the fixed offsets below valid.
    ASSERT_EQ(len, kSampleResponse.size());
    // SOFTWARE's padding byte is a space in the vector.
    out[35] = 0x20;
    // 48 = 20 + 16 + 12, so the comparison stops just before MESSAGE-INTEGRITY, whose digest
    // depends on the padding byte patched above.
    std::vector<pj_uint8_t> header(out.begin(), out.begin() + 48);
    EXPECT_EQ(header, std::vector<pj_uint8_t>(kSampleResponse.begin(), kSampleResponse.begin() + 48));
}

// Puts one attribute of each value kind into a single message: integers of both widths, address,
// string, error code and empty flag. The mix makes no sense as a real ChannelBind request, but the
// codec is expected to carry attributes without judging whether they suit the method.
TEST(StunMsg, OwnMessagesRoundTripWithIntegrityAndFingerprint)
{
    pj_stun_msg msg;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_CHANNEL_BIND_METHOD, PJ_STUN_REQUEST_CLASS), &msg);
    msg.add_uint(PJ_STUN_ATTR_CHANNEL_NUMBER, 0x4001);
    msg.add_sockaddr(PJ_STUN_ATTR_XOR_PEER_ADDR, pj_sockaddr_in_make("10.1.2.3", 5000));
    msg.add_uint(PJ_STUN_ATTR_REQ_TRANSPORT, 17);
    msg.add_string(PJ_STUN_ATTR_USERNAME, "user");
    // The explicit length 3 keeps the leading zero byte; built from a plain C string the value
    // would be empty. Three bytes also force one byte of padding, which must not come back on
    // decode.
    msg.add_string(PJ_STUN_ATTR_DATA, std::string("\0\1\2", 3));
    msg.add_errcode(438, "Stale Nonce");
    msg.add(PJ_STUN_ATTR_USE_CANDIDATE);
    msg.add_uint64(PJ_STUN_ATTR_ICE_CONTROLLING, 0x0102030405060708ull);
    msg.add_msgint();
    msg.add_fingerprint();
    // Long-term credentials hash user, realm and password with MD5, hence a key of 16 bytes
    // whatever the length of the inputs.
    const std::string key = pj_stun_create_key("realm", "user", "pass", true);
    EXPECT_EQ(key.size(), 16u);
    std::vector<pj_uint8_t> buf(512);
    pj_size_t len = 0;
    ASSERT_EQ(pj_stun_msg_encode(msg, buf.data(), buf.size(), key, &len), PJ_SUCCESS);
    EXPECT_EQ(len % 4, 0u);

    pj_stun_msg back;
    // Only the len bytes written are passed on; the rest of the 512-byte buffer is not part of the
    // message.
    ASSERT_EQ(pj_stun_msg_decode(buf.data(), len, PJ_STUN_IS_DATAGRAM, &back, nullptr), PJ_SUCCESS);
    EXPECT_EQ(std::memcmp(back.tsx_id, msg.tsx_id, 12), 0);
    EXPECT_EQ(back.find(PJ_STUN_ATTR_CHANNEL_NUMBER)->u32, 0x4001u);
    EXPECT_EQ(pj_sockaddr_print(back.find(PJ_STUN_ATTR_XOR_PEER_ADDR)->addr), "10.1.2.3:5000");
    EXPECT_EQ(back.find(PJ_STUN_ATTR_REQ_TRANSPORT)->u32, 17u);
    EXPECT_EQ(back.find(PJ_STUN_ATTR_DATA)->value, std::string("\0\1\2", 3));
    EXPECT_EQ(back.find(PJ_STUN_ATTR_ERROR_CODE)->err_code, 438);
    EXPECT_EQ(back.find(PJ_STUN_ATTR_ERROR_CODE)->value, "Stale Nonce");
    EXPECT_NE(back.find(PJ_STUN_ATTR_USE_CANDIDATE), nullptr);
    EXPECT_EQ(back.find(PJ_STUN_ATTR_ICE_CONTROLLING)->u64, 0x0102030405060708ull);
    EXPECT_EQ(pj_stun_msg_check_integrity(buf.data(), len, back, key), PJ_SUCCESS);

    // One changed byte in the body: the fingerprint no longer matches.
    buf[30] ^= 1;
    // Byte 30 is the high byte of the second attribute's length: 20 header + 8 for CHANNEL-NUMBER
    // + 2 for the type. The flip turns 8 into 264, yet the check must report the fingerprint and
    // not a bad attribute length.
    EXPECT_EQ(pj_stun_msg_check(buf.data(), len, PJ_STUN_IS_DATAGRAM), PJNATH_ESTUNFINGERPRINT);
}

TEST(StunMsg, MalformedInputIsRefused)
{
    // A Binding request header whose length field says `len`, followed by `attrs`. The packet is made at its
    // full size and filled in place: no vector grows by insertion, which GCC 12 at -O3 misreads as a copy past
    // the end of the 20-byte header (-Warray-bounds).
    auto packet = [](pj_uint16_t len, const std::vector<pj_uint8_t>& attrs) {
        // The length goes out in network byte order and is taken as given, so a case can make it
        // disagree with the bytes that follow.
        const pj_uint8_t head[20] = {0x00, 0x01, static_cast<pj_uint8_t>(len >> 8), static_cast<pj_uint8_t>(len),
                                     0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        std::vector<pj_uint8_t> v(sizeof head + attrs.size());
        std::copy(std::begin(head), std::end(head), v.begin());
        std::copy(attrs.begin(), attrs.end(), v.begin() + sizeof head);
        return v;
    };
    // Claims len bytes of attributes but carries none, so header(8) promises 28 bytes in a 20-byte
    // datagram.
    auto header = [&](pj_uint16_t len) { return packet(len, {}); };
    // Sets the length field to match the attributes, so a refusal has to come from the attributes
    // themselves and not from the header check.
    auto with = [&](const std::vector<pj_uint8_t>& attrs) {
        return packet(static_cast<pj_uint16_t>(attrs.size()), attrs);
    };
    struct Case {
        const char* name;
        std::vector<pj_uint8_t> pkt;
        pj_status_t status;
    };
    // Forty empty SOFTWARE attributes of 4 bytes, 160 in total. Each is well formed alone, which
    // leaves their number as the reason to refuse.
    std::vector<pj_uint8_t> many;
    for (int i = 0; i < 40; ++i)
        many.insert(many.end(), {0x80, 0x22, 0x00, 0x00});
    // The status matters as much as the refusal. An unknown address family and a well-formed IPv6
    // address, for example, give different errors, and "attribute longer than the message" claims
    // 16 bytes where 4 remain.
    const std::vector<Case> cases = {
        {"short header", {0x00, 0x01, 0x00}, PJNATH_EINSTUNMSGLEN},
        {"top bits set", {0xC0, 0x01, 0, 0, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, PJNATH_EINSTUNMSGTYPE},
        {"bad cookie", {0x00, 0x01, 0, 0, 0x21, 0x12, 0xa4, 0x43, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, PJNATH_EINSTUNMSG},
        {"length not a multiple of 4", header(2), PJNATH_EINSTUNMSGLEN},
        {"length past the datagram", header(8), PJNATH_EINSTUNMSGLEN},
        {"attribute longer than the message", with({0x80, 0x22, 0x00, 0x10, 'a', 'b', 'c', 'd'}), PJNATH_ESTUNINATTRLEN},
        {"address of the wrong length", with({0x00, 0x20, 0x00, 0x04, 0, 1, 0, 0}), PJNATH_ESTUNINATTRLEN},
        {"address family 3", with({0x00, 0x20, 0x00, 0x08, 0, 3, 0, 0, 0, 0, 0, 0}), PJNATH_EINVAF},
        {"IPv6 address", with({0x00, 0x20, 0x00, 0x14, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         PJNATH_ESTUNIPV6NOTSUPP},
        {"attribute after MESSAGE-INTEGRITY",
         with({0x00, 0x08, 0x00, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x22, 0, 0}),
         PJNATH_ESTUNMSGINTPOS},
        {"ERROR-CODE too short", with({0x00, 0x09, 0x00, 0x02, 0, 0, 0, 0}), PJNATH_ESTUNINATTRLEN},
        {"USE-CANDIDATE with a value", with({0x00, 0x25, 0x00, 0x04, 0, 0, 0, 0}), PJNATH_ESTUNINATTRLEN},
        {"too many attributes", with(many), PJNATH_ESTUNTOOMANYATTR},
    };
    // EXPECT instead of ASSERT lets the remaining cases run after a failure, and the name tells
    // which one failed.
    for (const auto& c : cases) {
        pj_stun_msg msg;
        EXPECT_EQ(pj_stun_msg_decode(c.pkt.data(), c.pkt.size(), PJ_STUN_IS_DATAGRAM, &msg, nullptr), c.status)
            << c.name;
    }
}

// ChannelData has a 4-byte header, channel number then data length, and is padded to a multiple of
// 4 on a stream. The flag given to the decoder says whether that padding must be present.
TEST(StunMsg, ChannelDataFramesAndStreamLengths)
{
    std::vector<pj_uint8_t> buf(16);
    pj_size_t len = 0;
    ASSERT_EQ(pj_turn_channel_data_encode(0x4001, "abcde", 5, buf.data(), buf.size(), &len), PJ_SUCCESS);
    EXPECT_EQ(len, 12u); // 4 + 5 padded to 8
    pj_uint16_t ch = 0;
    const pj_uint8_t* data = nullptr;
    pj_size_t dlen = 0, total = 0;
    // dlen is the payload without padding, while total includes it, so a stream reader advances by
    // total to reach the next frame.
    ASSERT_EQ(pj_turn_channel_data_decode(buf.data(), len, true, &ch, &data, &dlen, &total), PJ_SUCCESS);
    EXPECT_EQ(ch, 0x4001);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), dlen), "abcde");
    EXPECT_EQ(total, 12u);
    // Unpadded over UDP; cut short over a stream.
    EXPECT_EQ(pj_turn_channel_data_decode(buf.data(), 9, false, &ch, &data, &dlen, &total), PJ_SUCCESS);
    // Nine bytes hold the header and all five data bytes, but the stream frame takes 12, so the
    // reader has to wait for the padding too.
    EXPECT_EQ(pj_turn_channel_data_decode(buf.data(), 9, true, &ch, &data, &dlen, &total), PJ_ETOOSMALL);
    // 4 + 20 bytes do not fit in 16. The refusal must come before anything is written, because the
    // checks below still read the first frame from buf.
    EXPECT_EQ(pj_turn_channel_data_encode(0x4001, buf.data(), 20, buf.data(), buf.size(), &len), PJ_ETOOBIG);

    // Zero means too few bytes to tell the length yet. Four are enough for ChannelData, even
    // before the payload has arrived.
    EXPECT_EQ(pj_turn_stream_msg_len(buf.data(), 3), 0);
    EXPECT_EQ(pj_turn_stream_msg_len(buf.data(), 4), 12);
    // The same call measures STUN messages: 20 header bytes + 0x58 (88) from the length field =
    // 108.
    EXPECT_EQ(pj_turn_stream_msg_len(kSampleRequest.data(), kSampleRequest.size()),
              static_cast<pj_ssize_t>(kSampleRequest.size()));
    // The top two bits tell the kinds apart: 00 for STUN, 01 for ChannelData. 11 is neither, and
    // the negative result keeps that distinct from the zero that asks for more bytes.
    const pj_uint8_t junk[4] = {0xC0, 0, 0, 0};
    EXPECT_LT(pj_turn_stream_msg_len(junk, 4), 0);
}

} // namespace
