/*
 * Checks the GSLB message format in both directions: a header of four big-endian words (magic,
 * total length, type, sequence) followed by a JSON body. Good messages go through the encoder and
 * back through gslb_msg_decode, while bad ones are put together by hand so that they can hold
 * lengths, types and bodies of the test's choosing. The decoder's remainder is checked along with
 * its status, since a caller reading a stream relies on it to know which bytes are still unread.
 */
#include "pjlib/errno.h"
#include "pjgslb/gslb_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The buffer starts at the largest message size and shrinks to the encoded length. EXPECT is used
// because ASSERT cannot return from a function that has a result.
std::vector<std::uint8_t> encode(const gslb_msg& m)
{
    std::vector<std::uint8_t> buf(GSLB_MSG_BUF_LEN);
    size_t len = 0;
    EXPECT_EQ(gslb_msg_encode(&m, buf.data(), buf.size(), &len), PJ_SUCCESS);
    buf.resize(len);
    return buf;
}

// The total is written as given and not checked against the body, which lets the table state a
// length that disagrees with the bytes.
std::vector<std::uint8_t> raw(std::uint32_t magic, std::uint32_t total, std::uint32_t type, std::uint32_t seq,
                              const std::string& body)
{
    std::vector<std::uint8_t> b;
    // Shifts of 24, 16, 8 and 0 put the high byte first, so 0x12345678 goes out as 12 34 56 78.
    for (std::uint32_t w : {magic, total, type, seq})
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<std::uint8_t>(w >> s));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(GslbMsg, HeaderIsFourBigEndianWordsThenJson)
{
    gslb_msg m;
    ASSERT_EQ(gslb_msg_create(&m, GSLB_MSG_SERVER_INFO_REQUEST, 100), PJ_SUCCESS);
    m.server_info_req.server_type = 5;
    m.server_info_req.instance_id = "dev-1";
    auto b = encode(m);
    ASSERT_GE(b.size(), GSLB_MSG_HEADER_LEN);
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 4)), (std::vector<std::uint8_t>{0x4B, 0x47, 0x53, 0x4C}));
    std::uint32_t total = (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7];
    // The total includes the header: a body of 40 bytes gives 56.
    EXPECT_EQ(total, b.size());
    // The type word fills bytes 8 to 11, so type 1 shows in the last of them; little-endian order
    // would put it in byte 8.
    EXPECT_EQ(b[11], 1);
    std::uint32_t seq = (b[12] << 24) | (b[13] << 16) | (b[14] << 8) | b[15];
    EXPECT_EQ(seq, m.seq);
    std::string body(b.begin() + 16, b.end());
    EXPECT_TRUE(body.starts_with("{")) << body;
    EXPECT_NE(body.find("\"server_type\":5"), std::string::npos) << body;

    gslb_msg next;
    gslb_msg_create(&next, GSLB_MSG_SERVER_INFO_REQUEST, 100);
    // Consecutive creates take consecutive sequence numbers, so no other message may be created
    // between these two.
    EXPECT_EQ(next.seq, m.seq + 1);
}

TEST(GslbMsg, EveryTypeRoundTrips)
{
    gslb_msg info;
    gslb_msg_create(&info, GSLB_MSG_SERVER_INFO_RESPONSE, 1);
    auto& r = info.server_info_rsp;
    r.edge_proxy = "127.0.0.1:5060";
    r.relay = "10.0.0.2:8080";
    r.turn = "10.0.0.3:3478";
    r.log_server = "127.0.0.1:8088";
    r.nat_strategy = 1;
    r.use_sip_bin = 1;
    r.upload_log = 1;
    gslb_msg out;
    // Starts at a wrong value so that the 0 expected below has to come from the decoder.
    size_t rest = 99;
    auto b = encode(info);
    ASSERT_EQ(gslb_msg_decode(&out, b.data(), b.size(), &rest), PJ_SUCCESS);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(out.type, GSLB_MSG_SERVER_INFO_RESPONSE);
    EXPECT_EQ(out.seq, info.seq);
    EXPECT_EQ(out.version, 1u);
    EXPECT_EQ(out.server_info_rsp.edge_proxy, "127.0.0.1:5060");
    EXPECT_EQ(out.server_info_rsp.relay, "10.0.0.2:8080");
    EXPECT_EQ(out.server_info_rsp.log_server, "127.0.0.1:8088");
    EXPECT_EQ(out.server_info_rsp.nat_strategy, 1);
    EXPECT_EQ(out.server_info_rsp.use_sip_bin, 1u);

    gslb_msg path_req;
    gslb_msg_create(&path_req, GSLB_MSG_RELAY_PATH_REQUEST, 100);
    // This address is above the largest signed 32-bit value, so it comes back intact only if it is
    // handled as unsigned.
    path_req.relay_path_req.caller_addr = 0xC0A80001;
    path_req.relay_path_req.callee_number = "13900000000";
    path_req.relay_path_req.caller_latitude = 39.9;
    b = encode(path_req);
    // out still holds the server info answer, so the version and path fields checked below have to
    // be written over old contents.
    ASSERT_EQ(gslb_msg_decode(&out, b.data(), b.size(), &rest), PJ_SUCCESS);
    EXPECT_EQ(out.version, 100u);
    EXPECT_EQ(out.relay_path_req.caller_addr, 0xC0A80001u);
    EXPECT_EQ(out.relay_path_req.callee_number, "13900000000");
    EXPECT_DOUBLE_EQ(out.relay_path_req.caller_latitude, 39.9);

    gslb_msg path_rsp;
    gslb_msg_create(&path_rsp, GSLB_MSG_RELAY_PATH_RESPONSE, 100);
    path_rsp.relay_path_rsp.strategy = 2;
    path_rsp.relay_path_rsp.path_cnt = 2;
    path_rsp.relay_path_rsp.paths[0][0] = 0x0A000001;
    path_rsp.relay_path_rsp.paths[1][0] = 0x0A000002;
    // The largest 32-bit address must pass; one more, 4294967296, is refused in the bad-input
    // table.
    path_rsp.relay_path_rsp.paths[1][1] = 0xFFFFFFFF;
    b = encode(path_rsp);
    ASSERT_EQ(gslb_msg_decode(&out, b.data(), b.size(), &rest), PJ_SUCCESS);
    EXPECT_EQ(out.relay_path_rsp.path_cnt, 2u);
    EXPECT_EQ(out.relay_path_rsp.paths[1][1], 0xFFFFFFFFu);
    // This entry was not set before encoding and must read back as 0.
    EXPECT_EQ(out.relay_path_rsp.paths[0][1], 0u);
}

TEST(GslbMsg, EveryPrefixIsIncompleteAndTrailingBytesAreLeft)
{
    gslb_msg m;
    gslb_msg_create(&m, GSLB_MSG_SERVER_INFO_REQUEST, 1);
    auto b = encode(m);
    for (size_t n = 0; n < b.size(); ++n) {
        gslb_msg out;
        size_t rest = 0;
        EXPECT_EQ(gslb_msg_decode(&out, b.data(), n, &rest), PJ_GSLB_EINCOMPLETE) << n;
        // An incomplete message consumes nothing: all n bytes stay, so the caller can append what
        // arrives next and decode again.
        EXPECT_EQ(rest, n);
    }
    // nothing read yet, not even a buffer
    gslb_msg none;
    size_t none_rest = 1;
    EXPECT_EQ(gslb_msg_decode(&none, nullptr, 0, &none_rest), PJ_GSLB_EINCOMPLETE);
    EXPECT_EQ(none_rest, 0u);
    auto two = b;
    // Five bytes of a second copy stand for the start of the next message in a stream; they must
    // be reported as left over and not disturb the first.
    two.insert(two.end(), b.begin(), b.begin() + 5);
    gslb_msg out;
    size_t rest = 0;
    ASSERT_EQ(gslb_msg_decode(&out, two.data(), two.size(), &rest), PJ_SUCCESS);
    EXPECT_EQ(rest, 5u);
}

struct BadCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    pj_status_t status;
};

// GoogleTest finds this overload by argument type and prints the row's name in place of a dump of
// its members.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class GslbBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(GslbBadInput, IsRefusedWithItsCode)
{
    gslb_msg out;
    size_t rest = 0;
    const auto& c = GetParam();
    EXPECT_EQ(gslb_msg_decode(&out, c.bytes.data(), c.bytes.size(), &rest), c.status);
    // Refused input is reported as wholly unread, trailing bytes included.
    EXPECT_EQ(rest, c.bytes.size());
}

// The header is valid, with the total worked out from the body ("{nope" gives 16 + 5 = 21), so
// that only the body can be the reason for refusal.
std::vector<std::uint8_t> with_body(const std::string& body, std::uint32_t type = 2)
{
    return raw(GSLB_MSG_MAGIC, static_cast<std::uint32_t>(16 + body.size()), type, 1, body);
}

// One wrong byte is enough for EMAGIC, although a correct prefix of that length would be
// incomplete. The total of 70000 comes with no body at all, so it must be refused from the header
// alone instead of being waited for. In the rows built with raw, 18 is the 16 header bytes plus
// the two of "{}", which leaves the magic or the type as the only fault. The last two rows use
// type 6 because relay_paths belongs to the relay path response.
INSTANTIATE_TEST_SUITE_P(
    Table, GslbBadInput,
    ::testing::Values(
        BadCase{"wrong_magic_first_byte", {0x00}, PJ_GSLB_EMAGIC},
        BadCase{"wrong_magic", raw(0x12345678, 18, 2, 1, "{}"), PJ_GSLB_EMAGIC},
        BadCase{"total_shorter_than_header", raw(GSLB_MSG_MAGIC, 8, 2, 1, ""), PJ_GSLB_EBADMSG},
        BadCase{"total_too_long", raw(GSLB_MSG_MAGIC, 70000, 2, 1, ""), PJ_GSLB_EBADMSG},
        BadCase{"unknown_type", raw(GSLB_MSG_MAGIC, 18, 9, 1, "{}"), PJ_GSLB_ETYPE},
        BadCase{"body_not_json", with_body("{nope"), PJ_GSLB_EBADMSG},
        BadCase{"body_not_object", with_body("[1,2]"), PJ_GSLB_EBADMSG},
        BadCase{"trailing_garbage_in_body", with_body("{} x"), PJ_GSLB_EBADMSG},
        BadCase{"string_field_as_number", with_body("{\"edge_proxy\":5}"), PJ_GSLB_EBADMSG},
        BadCase{"text_too_long", with_body("{\"edge_proxy\":\"" + std::string(300, 'a') + "\"}"), PJ_GSLB_EBADMSG},
        BadCase{"negative_use_sip_bin", with_body("{\"use_sip_bin\":-1}"), PJ_GSLB_EBADMSG},
        BadCase{"five_relay_paths", with_body("{\"relay_paths\":[[1],[2],[3],[4],[5]]}", 6), PJ_GSLB_EBADMSG},
        BadCase{"relay_addr_out_of_range", with_body("{\"relay_paths\":[[4294967296]]}", 6), PJ_GSLB_EBADMSG}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GslbMsg, EncoderRefusesSmallBuffersAndUnknownTypes)
{
    gslb_msg m;
    gslb_msg_create(&m, GSLB_MSG_SERVER_INFO_REQUEST, 1);
    // Twenty bytes hold the header but leave only four for the JSON body.
    std::uint8_t buf[20];
    size_t len = 0;
    EXPECT_EQ(gslb_msg_encode(&m, buf, sizeof buf, &len), PJ_GSLB_ETOOSMALL);
    EXPECT_EQ(gslb_msg_create(&m, 3, 1), PJ_GSLB_EINVAL);
    EXPECT_EQ(gslb_strerror(PJ_GSLB_EINCOMPLETE).find("Incomplete"), 0u);
    // The literal pins the number, so inserting or reordering codes fails here.
    EXPECT_EQ(PJ_GSLB_EINCOMPLETE, 620005);
    // After registration the general pj_strerror must give the same text as the module's own
    // function.
    gslb_errno_register();
    EXPECT_EQ(pj_strerror(PJ_GSLB_EMAGIC), gslb_strerror(PJ_GSLB_EMAGIC));
}

} // namespace
