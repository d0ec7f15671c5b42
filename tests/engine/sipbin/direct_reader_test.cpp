// The direct reading of binary packets against the reference reading through SIP text: the same
// message, or the same refusal, for the service's messages, for every reader vector inside a message,
// and for the shapes the direct reading leaves to the text (escapes, quotes, line ends, misplaced
// bodies, texts at the limit of the text area).
#include "pjsip/sip_bin_msg.h"
#include "clone_paths.h"
#include "pjsip/sip_parser.h"
#include "msg_compare.h"
#include "reader_vectors.h"
#include "sipbin_test_util.h"

#include <fstream>
#include <sstream>

using namespace sipbintest;

namespace {

class DirectReaderTest : public CodecTest {
protected:
    void SetUp() override
    {
        CodecTest::SetUp();
        pool_ = pj_pool_create(nullptr, "direct", 8000, 8000, nullptr);
        ref_pool_ = pj_pool_create(nullptr, "reference", 8000, 8000, nullptr);
    }
    void TearDown() override
    {
        pj_pool_release(ref_pool_);
        pj_pool_release(pool_);
        CodecTest::TearDown();
    }

    // Reads pkt both ways; the direct reading's message, or null where it left the packet to the text.
    // The reading the transport uses must agree with the reference reading either way.
    pjsip_msg* read_both(const std::vector<std::uint8_t>& pkt)
    {
        const char* p = reinterpret_cast<const char*>(pkt.data());
        pjsip_msg* ref = pjsip_parse_sip_bin_msg_through_text(ref_pool_, p, pkt.size(), nullptr);
        pjsip_msg* direct = sip_bin_read_msg_direct(pool_, p, pkt.size());
        if (direct != nullptr) {
            EXPECT_EQ(msg_difference(direct, ref), "") << "direct reading";
        }
        EXPECT_EQ(msg_difference(pjsip_parse_sip_bin_msg(pool_, p, pkt.size(), nullptr), ref), "") << "transport reading";
        return direct;
    }

    pj_pool_t* pool_ = nullptr;
    pj_pool_t* ref_pool_ = nullptr;
};

// INVITE sip:b@10.0.0.1 SIP/2.0
const std::vector<std::uint8_t> kInvite = hex("08 0D 26 01 2C 09 4F 2E 01 62 30 2B 12 A4 43");

std::vector<std::uint8_t> string_attr(std::uint8_t id, const std::string& s)
{
    return cat({id, static_cast<std::uint8_t>(s.size())}, bytes_of(s));
}

std::vector<std::uint8_t> short_nested(std::uint8_t id, const std::vector<std::uint8_t>& children)
{
    return cat({id, static_cast<std::uint8_t>(children.size())}, children);
}

std::vector<std::uint8_t> long_nested(std::uint8_t id, const std::vector<std::uint8_t>& children)
{
    return cat({id, static_cast<std::uint8_t>(children.size() >> 8), static_cast<std::uint8_t>(children.size())},
               children);
}

// <sip:USER@10.0.0.1>
std::vector<std::uint8_t> uri_with_user(const std::string& user)
{
    return short_nested(SIP_BIN_URI, cat(cat(hex("4F"), string_attr(SIP_BIN_URI_USERINFO, user)), hex("30 2B 12 A4 43")));
}

std::vector<std::uint8_t> body_part(const std::string& data, bool deflate)
{
    std::string carried = data;
    if (deflate) {
        EXPECT_EQ(sip_bin_deflate(data, &carried), 0);
    }
    std::vector<std::uint8_t> out = deflate ? hex("5A 00") : std::vector<std::uint8_t>{};
    out = cat(out, hex("12 02 13"));
    out = cat(out, {static_cast<std::uint8_t>(carried.size() >> 8), static_cast<std::uint8_t>(carried.size()), 0x4E,
                    static_cast<std::uint8_t>(carried.size() >> 8), static_cast<std::uint8_t>(carried.size())});
    return cat(out, bytes_of(carried));
}

struct DirectCase {
    const char* name;
    std::vector<std::uint8_t> children; // after the INVITE request line
    bool direct;                        // the direct reading takes it (false: it leaves it to the text)
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

class DirectCases : public DirectReaderTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectCases, AgreeWithTheTextReading)
{
    const DirectCase& c = GetParam();
    EXPECT_EQ(read_both(packet(cat(kInvite, c.children))) != nullptr, c.direct);
}

const std::string kText = "hello hello hello hello, the photos of the weekend are in the album; hello hello hello "
                          "hello, the photos of the weekend are in the album";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, DirectCases, ::testing::Values(
    DirectCase{"PlainUserTakenDirectly", short_nested(SIP_BIN_FROM, cat(uri_with_user("alice"), hex("3A 0011223344556677"))), true},
    // The parser decodes the escape: the From header is read through its line.
    DirectCase{"EscapedUserReadThroughItsLine", short_nested(SIP_BIN_FROM, uri_with_user("a%41b")), true},
    DirectCase{"UserThatEndsTheUriRefusedAlike", short_nested(SIP_BIN_TO, uri_with_user("a>b")), false},
    DirectCase{"BranchWithAParameterInIt",
               short_nested(SIP_BIN_VIA_UDP, cat(hex("30 2B 12 A4 43"), string_attr(SIP_BIN_VIA_BRANCH_COMMON, "-x;y=1"))), true},
    DirectCase{"ViaHostNotFirstRefusedAlike", short_nested(SIP_BIN_VIA_TCP, hex("31 32 D6 30 2B 12 A4 43")), false},
    DirectCase{"OpaqueTagTakenDirectly",
               short_nested(SIP_BIN_TO, cat(uri_with_user("bob"), string_attr(SIP_BIN_OPAQUE_ATTR, "tag=a6c85cf"))), true},
    DirectCase{"OpaqueParameterReadThroughItsLine",
               short_nested(SIP_BIN_TO, cat(uri_with_user("bob"), string_attr(SIP_BIN_OPAQUE_ATTR, "x=1"))), true},
    DirectCase{"InstanceWithAQuoteRefusedAlike",
               long_nested(SIP_BIN_CONTACT, short_nested(SIP_BIN_CONTACT_PARAM,
                                                         cat(uri_with_user("a"), string_attr(SIP_BIN_INSTANCE, "u\"v")))), false},
    DirectCase{"ContactWithTwoEntries",
               long_nested(SIP_BIN_CONTACT, cat(short_nested(SIP_BIN_CONTACT_PARAM, cat(uri_with_user("a"), hex("3D 00 00 0E 10 3B 02"))),
                                                short_nested(SIP_BIN_CONTACT_PARAM, uri_with_user("b")))), true},
    DirectCase{"NegativeContactExpiresRefusedAlike",
               long_nested(SIP_BIN_CONTACT, short_nested(SIP_BIN_CONTACT_PARAM, cat(uri_with_user("a"), hex("3D FF FF FF FF")))), false},
    DirectCase{"OpaqueHeader", string_attr(SIP_BIN_OPAQUE_ATTR, "X-Family: 7"), true},
    // A text starting with a blank continues the line before it in the text.
    DirectCase{"OpaqueFoldLeftToTheText", cat(string_attr(SIP_BIN_OPAQUE_ATTR, "X-Family: 7"), string_attr(SIP_BIN_OPAQUE_ATTR, " 8")), false},
    DirectCase{"OpaqueWithALineEndLeftToTheText", string_attr(SIP_BIN_OPAQUE_ATTR, "X-A: 1\r\nX-B: 2"), false},
    DirectCase{"UnknownScheme", string_attr(SIP_BIN_OPAQUE_ATTR, "Authorization: Basic YWxhZGRpbg=="), true},
    // A Call-ID carried as its compact line is read as the Call-ID parser reads it.
    DirectCase{"OpaqueCallIdWithAHost", string_attr(SIP_BIN_OPAQUE_ATTR, "i: 5b9d2e7f0c3a4e1b@192.0.2.10"), true},
    DirectCase{"OpaqueCallIdWithBlanksAround", string_attr(SIP_BIN_OPAQUE_ATTR, "i:  <a>~b\t "), true},
    DirectCase{"OpaqueCallIdInFull", string_attr(SIP_BIN_OPAQUE_ATTR, "Call-ID: a84b4c76e66710@192.0.2.10"), true},
    DirectCase{"OpaqueCallIdWithoutItsHostRefusedAlike", string_attr(SIP_BIN_OPAQUE_ATTR, "i: a84b@"), false},
    DirectCase{"OpaqueCallIdOfTwoWordsRefusedAlike", string_attr(SIP_BIN_OPAQUE_ATTR, "i: a b"), false},
    DirectCase{"OpaqueCallIdWithTwoHostsRefusedAlike", string_attr(SIP_BIN_OPAQUE_ATTR, "i: a@b@c"), false},
    // Digest credentials: every parameter the binary form carries, and the shapes left to the text.
    DirectCase{"AuthorizationWithEveryParameter",
               short_nested(SIP_BIN_AUTHORIZATION,
                            cat(cat(cat(string_attr(SIP_BIN_AUTH_REALM, "family.example.com"), string_attr(SIP_BIN_AUTH_USER, "alice")),
                                    cat(string_attr(SIP_BIN_AUTH_NONCE, "5f3c8a1e9b2d4c6f"), short_nested(SIP_BIN_AUTH_URI, hex("4F 2E 01 62 30 2B 12 A4 43")))),
                                cat(hex("46 00112233445566778899AABBCCDDEEFF 2A FFEEDDCCBBAA99887766554433221100"), hex("29 01 2B 01 02")))), true},
    DirectCase{"AuthorizationWithARealmOfTheDictionary", short_nested(SIP_BIN_AUTHORIZATION, cat(hex("16 00"), string_attr(SIP_BIN_AUTH_USER, "bob"))), true},
    DirectCase{"AuthorizationWithAnUnsetRealmRefusedAlike", short_nested(SIP_BIN_AUTHORIZATION, hex("16 05")), false},
    DirectCase{"AuthorizationRepeatingAParameter",
               short_nested(SIP_BIN_AUTHORIZATION, cat(string_attr(SIP_BIN_AUTH_USER, "alice"), string_attr(SIP_BIN_AUTH_USER, "bob"))), true},
    DirectCase{"AuthorizationWithAQuoteInTheUserRefusedAlike",
               short_nested(SIP_BIN_AUTHORIZATION, string_attr(SIP_BIN_AUTH_USER, "a\"b")), false},
    DirectCase{"AuthorizationWithParametersAsText",
               short_nested(SIP_BIN_AUTHORIZATION, cat(cat(string_attr(SIP_BIN_OPAQUE_ATTR, "cnonce=0a4f113b"), string_attr(SIP_BIN_OPAQUE_ATTR, "QOP=auth")),
                                                       string_attr(SIP_BIN_OPAQUE_ATTR, "x-extra=1"))), true},
    DirectCase{"AuthorizationWithAQuotedParameterAsText", short_nested(SIP_BIN_AUTHORIZATION, string_attr(SIP_BIN_OPAQUE_ATTR, "opaque=\"x y\"")), true},
    DirectCase{"AuthorizationWithTwoParametersInOneTextRefusedAlike", short_nested(SIP_BIN_AUTHORIZATION, string_attr(SIP_BIN_OPAQUE_ATTR, "nc=1 nc=2")), false},
    DirectCase{"AuthorizationWithTwoQopsRefusedAlike", short_nested(SIP_BIN_AUTHORIZATION, hex("29 03")), false},
    DirectCase{"AuthorizationWithAUserInTheUri",
               short_nested(SIP_BIN_AUTHORIZATION, short_nested(SIP_BIN_AUTH_URI, cat(cat(hex("4F"), string_attr(SIP_BIN_URI_USERINFO, "a%41")), hex("30 2B 12 A4 43")))), true},
    DirectCase{"UserAgent", string_attr(SIP_BIN_UA, "family-client/0.1"), true},
    DirectCase{"UserAgentWithBlanksAround", string_attr(SIP_BIN_UA, " family client\t"), true},
    DirectCase{"UserAgentWithALineEndLeftToTheText", string_attr(SIP_BIN_UA, "a\r\nX-B: 2"), false},
    DirectCase{"ContentEncodingOfAnUnknownIdRefusedAlike", hex("5A 7F 13 00 00"), false},
    DirectCase{"VersionLeavesAnEmptyLine", hex("20 01 13 00 00"), false},
    DirectCase{"CseqOfAnotherMethodRefusedAlike", hex("0F 00 00 00 01 0B"), false},
    DirectCase{"NegativeExpiresRefusedAlike", hex("18 FF FF FF FF"), false},
    DirectCase{"TwoContentLengthsRefusedAlike", hex("13 00 00 13 00 01"), false},
    DirectCase{"SameContentLengthTwice", hex("13 00 00 13 00 00"), true},
    DirectCase{"ServiceHeadersThroughTheirLines", hex("22 00 11 5C 00 03 5D 07 11 00"), true},
    DirectCase{"PlainBody", body_part("v=0\r\n", false), true},
    DirectCase{"DeflatedBody", body_part(kText, true), true},
    DirectCase{"CorruptDeflatedBodyRefusedAlike", [] {
                   auto b = body_part(kText, true);
                   b[b.size() - 9] ^= 0x5A;
                   b[b.size() - 10] ^= 0x33;
                   return b;
               }(), false},
    DirectCase{"ContentEncodingWithoutBodyStays", hex("5A 00 13 00 00"), true},
    DirectCase{"BodyLongerThanItsLength", hex("12 02 13 00 01 4E 00 02 61 62"), true},
    DirectCase{"BodyShorterThanItsLengthRefusedAlike", hex("12 02 13 00 05 4E 00 02 61 62"), false},
    DirectCase{"BodyWithoutContentType", hex("4E 00 02 61 62"), true},
    DirectCase{"BodyNotLastLeftToTheText", hex("12 02 4E 00 02 61 62 13 00 02"), false},
    DirectCase{"RequireOfUnnamedBitsRefusedAlike", hex("3F 00 C0"), false},
    DirectCase{"FixedListsAndTimers", hex("54 47 5B 3F 00 05 3E 07 08 01 17 00 5A"), true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every reader vector, as a packet of its own and inside a request: the two readings agree.
TEST_F(DirectReaderTest, ReaderVectorsReadAlikeBothWays)
{
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(c.name);
        read_both(c.packet);
        if (c.packet.size() > 3)
            read_both(packet(cat(kInvite, std::vector<std::uint8_t>(c.packet.begin() + 3, c.packet.end()))));
    }
}

// Each Allow reads back as 90 characters and a line end. The direct reading bounds the text the packet
// would translate to and leaves the packets near the text area's limit to the text reading, which
// refuses those over it.
TEST_F(DirectReaderTest, TextsNearTheAreaLimitReadAlike)
{
    bool refused = false;
    for (int n = 48; n <= 56; ++n) {
        SCOPED_TRACE(n);
        const auto pkt = packet(cat(kInvite, std::vector<std::uint8_t>(static_cast<std::size_t>(n), SIP_BIN_ALLOW)));
        read_both(pkt);
        refused = refused || pjsip_parse_sip_bin_msg_through_text(ref_pool_, reinterpret_cast<const char*>(pkt.data()),
                                                                  pkt.size(), nullptr) == nullptr;
    }
    EXPECT_TRUE(refused);
    const auto small = packet(cat(kInvite, std::vector<std::uint8_t>(40, SIP_BIN_ALLOW)));
    EXPECT_NE(read_both(small), nullptr);
}

std::string load(const std::string& name)
{
    std::ifstream f(oltest::sourcePath("tests/engine/sipbin/data/sip-bench/") + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The service's own messages, printed in binary form, are read directly into the message the text
// reading gives.
TEST_F(DirectReaderTest, ServiceMessagesAreReadDirectly)
{
    for (const char* file : {"own-1-register-digest-auth.sip", "own-2-invite-sdp-audio-video.sip",
                             "own-3-200ok-invite-sdp-answer.sip", "own-4-message-text-plain.sip",
                             "own-5-bye-in-dialog.sip"}) {
        SCOPED_TRACE(file);
        const std::string text = load(file);
        ASSERT_FALSE(text.empty());
        pjsip_msg* m = pjsip_parse_msg(pool_, text.data(), text.size(), nullptr);
        ASSERT_NE(m, nullptr);
        char buf[SIP_BIN_PKT_BUF_SIZE];
        const pj_ssize_t n = pjsip_sip_bin_msg_print(m, buf, sizeof buf);
        ASSERT_GT(n, 0);
        EXPECT_NE(read_both(std::vector<std::uint8_t>(buf, buf + n)), nullptr);
    }
}

} // namespace
