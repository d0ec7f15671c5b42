// The binary writer: the bytes of each header kind, the body part with its thresholds, and packets read back.
#include "pjsip/sip_bin_reader.h"
#include "pjsip/sip_bin_writer.h"
#include "sipbin_test_util.h"

#include <functional>

using namespace sipbintest;

namespace {

using Print = std::function<pj_ssize_t(std::uint8_t*, std::size_t)>;

// The bytes a header writer produces, "FAIL" when it fails, "" when it leaves the header out.
std::string print(const Print& f, std::size_t space = 1024)
{
    std::vector<std::uint8_t> buf(space);
    // A negative result means the header cannot be carried; zero means it is deliberately left
    // out, which to_hex turns into an empty string.
    const pj_ssize_t n = f(buf.data(), buf.size());
    if (n < 0)
        return "FAIL";
    return to_hex(buf.data(), static_cast<std::size_t>(n));
}

// Spells the text part of an expected packet in the same format as to_hex.
std::string hexs(const std::string& s) { return to_hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// Port 0 means that no port is written.
sip_bin_uri_view uri(std::string_view user, std::string_view host, std::uint16_t port = 0)
{
    sip_bin_uri_view u;
    u.scheme = "sip";
    u.user = user;
    u.host = host;
    u.port = port;
    return u;
}

// Presets port 5060 and leaves rport unset; rows change what they need.
sip_bin_via_view via(std::string_view transport, std::string_view host, std::string_view branch)
{
    sip_bin_via_view v;
    v.transport = transport;
    v.host = host;
    v.port = 5060;
    v.branch = branch;
    return v;
}

struct WriteCase {
    const char* name;
    Print print;
    // Must match the to_hex format exactly, uppercase digits with single blanks, or be "FAIL" or
    // empty as print() returns them.
    std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriterTest : public CodecTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriterTest, WritesExactBytes) { EXPECT_EQ(print(GetParam().print), GetParam().bytes); }

// The prefix z9hG4bK is the same in every branch here and is not sent; the forms below encode only
// what follows it.
const std::string kPjBranch = "z9hG4bKPj00112233445566778899aabbccddeeff";
const std::string kHex32 = "0123456789abcdef0123456789abcdef";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, WriterTest, ::testing::Values(
    WriteCase{"AddressAndPort", [](auto p, auto s) {
        // Three ids separated by dots pack into two 32-bit numbers and a byte. Their hex digits
        // are read lowest first, so 2a is stored as A2.
        auto v = via("tcp", "10.0.0.1", "z9hG4bK2a.3.0");
        return sip_bin_print_via(v, p, s); },
        "0B 12 30 2B 12 A4 43 31 32 D6 48 00 00 00 A2 00 00 00 03 00"},
    WriteCase{"ViaPjBranchSeventeenBytes", [](auto p, auto s) {
        auto v = via("UDP", "10.0.0.1", kPjBranch);
        // An rport of 0 is written as 21 12 and reads back as a bare rport. UDP shows only in the
        // attribute id, 27 where TCP has 0B.
        v.rport = 0;
        return sip_bin_print_via(v, p, s); },
        "27 1C 30 2B 12 A4 43 31 32 D6 34 21 12 35 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"},
    WriteCase{"ViaWithoutRportLeavesItOut", [](auto p, auto s) {
        // rport is never set here, so no 34 attribute appears. That differs from setting it to 0.
        auto v = via("tcp", "10.0.0.1", "z9hG4bK-abcdefg");
        v.received = "10.0.0.2";
        v.has_i = true;
        v.i = "x";
        return sip_bin_print_via(v, p, s); },
        "0B 1A 30 2B 12 A4 43 31 32 D6 39 2B 12 A4 40 33 08 " + hexs("-abcdefg") + " 38 01 78"},
    WriteCase{"ViaWithoutPortLeavesItOut", [](auto p, auto s) {
        auto v = via("tcp", "10.0.0.1", "z9hG4bK-abcdefg");
        v.port = 0;
        return sip_bin_print_via(v, p, s); },
        "0B 0F 30 2B 12 A4 43 33 08 " + hexs("-abcdefg")},
    WriteCase{"ViaPjBranchNotHexFallsBack", [](auto p, auto s) {
        // The length fits the packed form, but zz is not hex, so the 34 characters after the
        // prefix are sent as text under id 33.
        return sip_bin_print_via(via("tcp", "10.0.0.1", "z9hG4bKPjzz112233445566778899aabbccddeeff"), p, s); },
        "0B 2C 30 2B 12 A4 43 31 32 D6 33 22 " + hexs("Pjzz112233445566778899aabbccddeeff")},
    WriteCase{"ViaPjBranchWrongLengthFails", [](auto p, auto s) {
        // Starts with Pj but has the wrong length: this one does not fall back to text, it fails.
        return sip_bin_print_via(via("tcp", "10.0.0.1", "z9hG4bKPj0011"), p, s); }, "FAIL"},
    WriteCase{"ViaKamBranchOneDotFallsBack", [](auto p, auto s) {
        // A single dot does not make the three-id form, so these 15 characters go out as text.
        return sip_bin_print_via(via("tcp", "10.0.0.1", "z9hG4bK77ef4c2312983.1"), p, s); },
        "0B 19 30 2B 12 A4 43 31 32 D6 33 0F " + hexs("77ef4c2312983.1")},
    WriteCase{"ViaKamBranchFourIdsFails", [](auto p, auto s) {
        // One id too many for the packed form, and no fallback to text either.
        return sip_bin_print_via(via("tcp", "10.0.0.1", "z9hG4bK1.2.3.4"), p, s); }, "FAIL"},
    WriteCase{"ViaShortBranchFails", [](auto p, auto s) {
        // Also a single dot, but only three characters after the prefix, which is refused where
        // fifteen are accepted.
        return sip_bin_print_via(via("tcp", "10.0.0.1", "z9hG4bK1.2"), p, s); }, "FAIL"},
    WriteCase{"ViaTlsFails", [](auto p, auto s) {
        return sip_bin_print_via(via("TLS", "10.0.0.1", kPjBranch), p, s); }, "FAIL"},
    WriteCase{"ViaHostNameFails", [](auto p, auto s) {
        // A Via takes only a numeric address, although a URI can carry a host name as text.
        return sip_bin_print_via(via("tcp", "pc33.example.com", kPjBranch), p, s); }, "FAIL"},
    WriteCase{"FromDropsPortAndTransport", [](auto p, auto s) {
        // The 5060 and tcp set here do not appear in the bytes. The host is found in the domain
        // list and becomes 52 00, and the 16-digit tag packs into 8 bytes.
        sip_bin_fromto_view f{uri("bob", "family.example.com", 5060), "0011223344556677"};
        f.uri.transport = "tcp";
        return sip_bin_print_fromto(SIP_BIN_FROM, f, p, s); },
        "0C 13 2D 08 4F 2E 03 62 6F 62 52 00 3A 00 11 22 33 44 55 66 77"},
    WriteCase{"ToTagOfThirtyTwoDigitsOpaque", [](auto p, auto s) {
        // Only the 16-digit tag above is packed; this one goes as opaque text, tag= and 32 digits
        // making 36 bytes, hence 24.
        sip_bin_fromto_view t{uri("", "10.0.0.1"), kHex32};
        return sip_bin_print_fromto(SIP_BIN_TO, t, p, s); },
        "0D 2E 2D 06 4F 30 2B 12 A4 43 FE 24 " + hexs("tag=" + kHex32)},
    WriteCase{"UriHostNameTcpLrOb", [](auto p, auto s) {
        // Scheme and transport are matched without regard to case. SIPS gets the same 4F as sip,
        // and port 5061 is 0x13C5, stored as 32 D7.
        auto u = uri("", "edge.example.net", 5061);
        u.scheme = "SIPS";
        u.transport = "TCP";
        u.lr = true;
        u.ob = true;
        return sip_bin_print_routing(SIP_BIN_ROUTE, u, p, s); },
        "0A 1B 2D 19 4F 2F 10 " + hexs("edge.example.net") + " 31 32 D7 32 37 36"},
    WriteCase{"RouteTelUriFails", [](auto p, auto s) {
        auto u = uri("123", "");
        u.scheme = "tel";
        return sip_bin_print_routing(SIP_BIN_RR, u, p, s); }, "FAIL"},
    WriteCase{"ContactFourLevels", [](auto p, auto s) {
        // The lengths count everything nested inside: the URI holds 16 bytes (10), the entry
        // around it 32 (20), and the outer 16-bit length 34 (22).
        sip_bin_contact_view c;
        c.uri = uri("alice", "10.0.0.1", 5060);
        c.expires_set = true;
        c.expires = 3600;
        // The quotes are dropped, leaving five characters; the reader puts them back.
        c.instance = "\"<urn>\"";
        c.has_reg_id = true;
        // 257 is 0x101, and only its low byte, 01, is written.
        c.reg_id = 257;
        return sip_bin_print_contact(c, p, s); },
        "10 00 22 55 20 2D 10 4F 2E 05 " + hexs("alice") + " 30 2B 12 A4 43 31 32 D6 3D 00 00 0E 10 3C 05 " +
        hexs("<urn>") + " 3B 01"},
    WriteCase{"ContactNegativeExpiresFails", [](auto p, auto s) {
        // The writer refuses a negative lifetime instead of sending it.
        sip_bin_contact_view c;
        c.uri = uri("", "10.0.0.1");
        c.expires_set = true;
        c.expires = -5;
        return sip_bin_print_contact(c, p, s); }, "FAIL"},
    WriteCase{"CallIdPackedSeventeenBytes", [](auto p, auto s) { return sip_bin_print_call_id(kHex32, p, s); },
        "0E 01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF"},
    WriteCase{"CallIdWithHostOpaque", [](auto p, auto s) { return sip_bin_print_call_id("abc@host", p, s); },
        "FE 0B " + hexs("i: abc@host")},
    WriteCase{"CSeq", [](auto p, auto s) { return sip_bin_print_cseq(2, "REGISTER", p, s); }, "0F 00 00 00 02 0B"},
    WriteCase{"CSeqUnknownMethodFails", [](auto p, auto s) { return sip_bin_print_cseq(2, "PUBLISH", p, s); },
        "FAIL"},
    WriteCase{"ContentLengthSixteenBits", [](auto p, auto s) { return sip_bin_print_content_length(0x10005, p, s); },
        "13 00 05"},
    WriteCase{"ContentTypeFromDictionary", [](auto p, auto s) {
        // A known type shrinks to a one-byte dictionary id; any other goes out as text under 53,
        // as in the next case.
        return sip_bin_print_content_type("text", "plain", p, s); }, "12 02"},
    WriteCase{"ContentTypeAsText", [](auto p, auto s) {
        return sip_bin_print_content_type("image", "png", p, s); }, "53 09 " + hexs("image/png")},
    WriteCase{"MaxForwardsLeftOut", [](auto p, auto s) { return sip_bin_print_int_hdr("Max-Forwards", 70, p, s); },
        ""},
    WriteCase{"Expires", [](auto p, auto s) { return sip_bin_print_int_hdr("Expires", 3600, p, s); },
        "18 00 00 0E 10"},
    WriteCase{"ExpiresNegativeFails", [](auto p, auto s) { return sip_bin_print_int_hdr("Expires", -1, p, s); },
        "FAIL"},
    WriteCase{"OtherIntegerHeaderFails", [](auto p, auto s) {
        // Unlike string headers, an integer header without its own id has no opaque fallback.
        return sip_bin_print_int_hdr("Retry-After", 5, p, s); }, "FAIL"},
    WriteCase{"UserAgent", [](auto p, auto s) {
        return sip_bin_print_string_hdr("User-Agent", "User-Agent", "ua/1", p, s); }, "11 04 " + hexs("ua/1")},
    WriteCase{"UserAgentTooLongFails", [](auto p, auto s) {
        // The length is a single byte, so 256 characters are one too many.
        static const std::string v(256, 'u');
        return sip_bin_print_string_hdr("User-Agent", "User-Agent", v, p, s); }, "FAIL"},
    WriteCase{"RAck", [](auto p, auto s) {
        // The text is parsed into two 32-bit numbers and a one-byte method id, 01 for INVITE. If
        // it cannot be parsed, the header fails and is not sent as text.
        return sip_bin_print_string_hdr("RAck", "RAck", "1 2 INVITE", p, s); },
        "14 00 00 00 01 00 00 00 02 01"},
    WriteCase{"RAckUnreadableFails", [](auto p, auto s) {
        return sip_bin_print_string_hdr("RAck", "RAck", "one 2 INVITE", p, s); }, "FAIL"},
    WriteCase{"RSeq", [](auto p, auto s) {
        return sip_bin_print_string_hdr("RSeq", "RSeq", "7", p, s); }, "15 00 00 00 07"},
    WriteCase{"Reason", [](auto p, auto s) {
        // Cause 16 is stored as 00 10 and the text loses its quotes. A part that is absent, like
        // the cause in the next case, is simply left out.
        return sip_bin_print_string_hdr("Reason", "Reason", "Q.850;cause=16;text=\"busy\"", p, s); },
        "24 0B 49 01 4A 00 10 4B 04 " + hexs("busy")},
    WriteCase{"ReasonWithoutCause", [](auto p, auto s) {
        return sip_bin_print_string_hdr("Reason", "Reason", "SIP;text=\"gone\"", p, s); },
        "24 08 49 00 4B 04 " + hexs("gone")},
    WriteCase{"ReasonUnknownProtocolFails", [](auto p, auto s) {
        return sip_bin_print_string_hdr("Reason", "Reason", "X;cause=1", p, s); }, "FAIL"},
    WriteCase{"Capability", [](auto p, auto s) {
        // The leftmost character is the lowest bit, so 11 followed by zeros gives 00 03.
        return sip_bin_print_string_hdr("P-SDK-Capability", "P-SDK-Capability", "1100000000000000", p, s); },
        "5C 00 03"},
    WriteCase{"NetType", [](auto p, auto s) {
        return sip_bin_print_string_hdr("P-SDK-NetType", "P-SDK-NetType", "nt_3gmobile", p, s); }, "5D 06"},
    WriteCase{"NetTypeUnknownIsZero", [](auto p, auto s) {
        // An unknown type does not fail; it becomes 0, the code for nt_unknown.
        return sip_bin_print_string_hdr("P-SDK-NetType", "P-SDK-NetType", "wifi", p, s); }, "5D 00"},
    WriteCase{"OtherStringHeaderOpaque", [](auto p, auto s) {
        // Opaque headers are sent as name and value in one text, using the second name passed,
        // here the short form s.
        return sip_bin_print_string_hdr("Subject", "s", "hi", p, s); }, "FE 05 " + hexs("s: hi")},
    WriteCase{"OpaqueOf300BytesIsLong", [](auto p, auto s) {
        // The name, colon and blank take 7 bytes, so the text is exactly 300, or 01 2C. That is
        // too long for the one-byte length of FE, so id FF with two length bytes is used.
        static const std::string v(300 - 7, 'v');
        return sip_bin_print_string_hdr("X-Foo", "X-Foo", v, p, s); }, "FF 01 2C " + hexs("X-Foo: " + std::string(293, 'v'))},
    WriteCase{"AllowPresenceOnly", [](auto p, auto s) {
        // The values are not sent at all, so even the unknown FOO does no harm; the reader answers
        // with its fixed list.
        const std::string_view v[] = {"INVITE", "FOO"};
        return sip_bin_print_list_hdr("Allow", v, p, s); }, "54"},
    WriteCase{"SupportedAndAccept", [](auto p, auto s) {
        // Writes two headers one after the other: the second starts where the first ended and gets
        // only the space that remains.
        const pj_ssize_t a = sip_bin_print_list_hdr("Supported", {}, p, s);
        return a + sip_bin_print_list_hdr("Accept", {}, p + a, s - static_cast<std::size_t>(a)); }, "47 5B"},
    WriteCase{"RequireBits", [](auto p, auto s) {
        // timer is 4 and 100rel is 1, which gives 5 whatever the order of the list.
        const std::string_view v[] = {"timer", "100rel"};
        return sip_bin_print_list_hdr("Require", v, p, s); }, "3F 00 05"},
    WriteCase{"RequireUnknownTagFails", [](auto p, auto s) {
        // Here an unknown tag fails the header, because dropping it would change what the message
        // requires.
        const std::string_view v[] = {"timer", "gruu"};
        return sip_bin_print_list_hdr("Require", v, p, s); }, "FAIL"},
    WriteCase{"KtrlFlags", [](auto p, auto s) {
        // reset_rt is 20 and relocate is 08, together 28; case is ignored.
        const std::string_view v[] = {"Reset_RT", "relocate"};
        return sip_bin_print_list_hdr("P-KTRL-Flag", v, p, s); }, "22 00 28"},
    WriteCase{"KtrlFlagUnknownFails", [](auto p, auto s) {
        const std::string_view v[] = {"teleport"};
        return sip_bin_print_list_hdr("P-KTRL-Flag", v, p, s); }, "FAIL"},
    WriteCase{"KtrlFeatureJoined", [](auto p, auto s) {
        const std::string_view v[] = {"a", "b"};
        return sip_bin_print_list_hdr("P-KTRL-Feature", v, p, s); }, "23 04 " + hexs("a, b")},
    WriteCase{"ContentEncodingHeader", [](auto p, auto s) {
        const std::string_view v[] = {"gzip"};
        return sip_bin_print_list_hdr("Content-Encoding", v, p, s); }, "5A 01"},
    WriteCase{"ContentEncodingTwoValuesFails", [](auto p, auto s) {
        // The attribute holds a single encoding id, so a list of two cannot be expressed.
        const std::string_view v[] = {"gzip", "deflate"};
        return sip_bin_print_list_hdr("Content-Encoding", v, p, s); }, "FAIL"},
    WriteCase{"OtherListHeaderFails", [](auto p, auto s) {
        const std::string_view v[] = {"x"};
        return sip_bin_print_list_hdr("Unsupported", v, p, s); }, "FAIL"},
    WriteCase{"SessionExpires", [](auto p, auto s) { return sip_bin_print_session_expires(1800, "uas", p, s); },
        "3E 07 08 02"},
    WriteCase{"SessionExpiresUnknownRefresher", [](auto p, auto s) {
        // An unknown refresher does not fail: it is written as FF, while 90 seconds are 00 5A.
        return sip_bin_print_session_expires(90, "proxy", p, s); }, "3E 00 5A FF"},
    WriteCase{"MinSe", [](auto p, auto s) { return sip_bin_print_min_se(90, p, s); }, "17 00 5A"},
    WriteCase{"ExtTokenDomainRealm", [](auto p, auto s) {
        return sip_bin_print_ext_token("family.example.com", "tk", p, s); }, "21 00 07 56 00 4D 00 02 74 6B"},
    WriteCase{"ExtTokenTextRealm", [](auto p, auto s) {
        // A realm outside the domain list is sent as text under 4C, where a listed one needs only
        // 56 and its index.
        return sip_bin_print_ext_token("r.example", "tk", p, s); },
        "21 00 10 4C 09 " + hexs("r.example") + " 4D 00 02 74 6B"},
    WriteCase{"DigestCredential", [](auto p, auto s) {
        // An eight-digit cnonce has no packed form here and goes as opaque text, while nc is read
        // as hex and stored in 16 bits, 00 0A.
        static const sip_bin_uri_view u = uri("", "family.example.com");
        sip_bin_credential_view c;
        c.realm = "family.example.com";
        c.username = "a";
        c.nonce = "n";
        c.uri_text = "sip:family.example.com";
        c.uri = &u;
        c.response = "00112233445566778899aabbccddeeff";
        c.cnonce = "0a4f113b";
        c.qop = "auth";
        c.nc = "0000000a";
        return sip_bin_print_authorization(false, c, p, s); },
        "1E 34 16 00 44 01 61 43 01 6E 45 03 4F 52 00 46 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
        "FE 0F " + hexs("cnonce=0a4f113b") + " 29 01 2B 00 0A"},
    WriteCase{"DigestUriNotParsedFails", [](auto p, auto s) {
        // The URI text alone is not enough: without a parsed URI in c.uri the credentials fail.
        sip_bin_credential_view c;
        c.username = "a";
        c.uri_text = "urn:x";
        return sip_bin_print_authorization(true, c, p, s); }, "FAIL"},
    WriteCase{"DigestSeveralQopFails", [](auto p, auto s) {
        sip_bin_credential_view c;
        c.qop = "auth,auth-int";
        return sip_bin_print_authorization(true, c, p, s); }, "FAIL"},
    WriteCase{"HeaderWithoutRoomFails", [](auto p, auto) {
        // The buffer is larger, but the writer is told 16 bytes. A packed Call-ID needs 17, and
        // the given space must be respected.
        return sip_bin_print_call_id(kHex32, p, 16); }, "FAIL"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- Whole packets ----------------------------------------------------------------------------------------

struct Packet {
    // Filled with EE so that a zero found after the packet must have been written by the writer.
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(SIP_BIN_PKT_BUF_SIZE, 0xEE);
    // Stays -1 until finish() succeeds, and hex() and text() treat it as a failure.
    pj_ssize_t len = -1;
    std::string hex() const { return len < 0 ? "FAIL" : to_hex(buf.data(), static_cast<std::size_t>(len)); }
    std::string text() const
    {
        std::string t;
        if (len < 0 || !sip_bin_packet_to_text(buf.data(), static_cast<std::size_t>(len), &t))
            return "UNREADABLE";
        return t;
    }
};

// Shows the call order: start line, then body() or no_body(), then finish(). The results in
// between can be ignored because a failure sticks and finish() then returns -1.
Packet message(const std::string& method, std::string_view ctype, std::string_view body)
{
    Packet p;
    sip_bin_packet_writer w(p.buf.data(), p.buf.size());
    w.request_line(method, uri("bob", "10.0.0.1"));
    if (body.empty())
        w.no_body();
    else
        w.body(ctype, body);
    p.len = w.finish();
    return p;
}

TEST_F(CodecTest, RegisterWithoutBodyEndsWithContentLengthZero)
{
    const Packet p = message("REGISTER", "", "");
    // The lengths nest: 0B bytes of URI, 0F of request line, and 14 for the message, which adds
    // the three bytes of Content-Length.
    EXPECT_EQ(p.hex(), "02 00 14 08 0F 26 0B 2C 0B 4F 2E 03 62 6F 62 30 2B 12 A4 43 13 00 00");
    EXPECT_EQ(p.buf[static_cast<std::size_t>(p.len)], 0); // the zero after the packet
    EXPECT_EQ(p.text(), "REGISTER sip:bob@10.0.0.1 SIP/2.0\r\nMax-Forwards: 70\r\nl: 0\r\n\r\n");
}

TEST_F(CodecTest, BodyOf125BytesTravelsPlain)
{
    const std::string body(125, 'a');
    const Packet p = message("MESSAGE", "text/plain", body);
    const std::string tail = "12 02 13 00 7D 4E 00 7D " + hexs(body);
    // Compares only the end of the packet. After a failed write hex() is just "FAIL", and substr
    // throws, which still fails the test.
    EXPECT_EQ(p.hex().substr(p.hex().size() - tail.size()), tail);
    EXPECT_EQ(p.text(), "MESSAGE sip:bob@10.0.0.1 SIP/2.0\r\nMax-Forwards: 70\r\nc: text/plain\r\nl: 125\r\n\r\n" + body);
}

TEST_F(CodecTest, BodyOf126BytesIsDeflated)
{
    const std::string body(126, 'a');
    const Packet p = message("MESSAGE", "text/plain", body);
    std::string z;
    ASSERT_EQ(sip_bin_deflate(body, &z), 0);
    // Writes the size as two bytes with a zero high byte, which holds because 126 equal letters
    // compress to far less than 256 bytes.
    const std::string zlen = to_hex(std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(z.size())}.data(), 2);
    // The encoding comes before the content type, and both length fields count the compressed
    // bytes.
    const std::string tail = "5A 00 12 02 13 " + zlen + " 4E " + zlen + " " + hexs(z);
    EXPECT_EQ(p.hex().substr(p.hex().size() - tail.size()), tail);
    // The reader passes the body on still compressed and does not inflate it.
    EXPECT_EQ(p.text(), "MESSAGE sip:bob@10.0.0.1 SIP/2.0\r\nMax-Forwards: 70\r\nContent-Encoding: deflate\r\n"
                        "c: text/plain\r\nl: " + std::to_string(z.size()) + "\r\n\r\n" + z);
}

TEST_F(CodecTest, CompressionSwitchOffSendsLargeBodiesPlain)
{
    // Not restored here; CodecTest::SetUp turns it on again for the next test.
    pjsip_cfg()->compress_body = false;
    const std::string body(300, 'a');
    EXPECT_EQ(message("MESSAGE", "text/plain", body).text(),
              "MESSAGE sip:bob@10.0.0.1 SIP/2.0\r\nMax-Forwards: 70\r\nc: text/plain\r\nl: 300\r\n\r\n" + body);
}

TEST_F(CodecTest, BodyWithoutContentTypeIsTheBodyAttributeAlone)
{
    const Packet p = message("MESSAGE", "", "hi");
    // Fourteen characters are the last five bytes in hex: id, two length bytes and the body.
    EXPECT_EQ(p.hex().substr(p.hex().size() - 14), "4E 00 02 68 69");
}

TEST_F(CodecTest, ResponsePhrases)
{
    auto response = [](int code, std::string_view reason) {
        Packet p;
        sip_bin_packet_writer w(p.buf.data(), p.buf.size());
        w.status_line(code, reason);
        w.no_body();
        p.len = w.finish();
        return p;
    };
    // OK is a known phrase and travels as the number 200 under 59; the unknown Fine is sent as
    // text under 58.
    EXPECT_EQ(response(200, "OK").hex(), "02 00 0B 1F 06 57 00 C8 59 00 C8 13 00 00");
    EXPECT_EQ(response(200, "Fine").hex(), "02 00 0E 1F 09 57 00 C8 58 04 46 69 6E 65 13 00 00");
    EXPECT_EQ(response(606, "Not Acceptable").text(), "SIP/2.0 606 Not Acceptable\r\nl: 0\r\n\r\n");
    // The phrase is recognised without regard to case, so the sender's spelling is lost and
    // Ringing comes back.
    EXPECT_EQ(response(180, "ringing").text(), "SIP/2.0 180 Ringing\r\nl: 0\r\n\r\n");
}

TEST_F(CodecTest, PacketWriterFailures)
{
    // The request line itself needs fewer than 20 bytes, so it is the size of the buffer that is
    // refused, not a lack of room.
    std::vector<std::uint8_t> small(255);
    sip_bin_packet_writer w1(small.data(), small.size());
    EXPECT_FALSE(w1.request_line("INVITE", uri("", "10.0.0.1")));
    EXPECT_EQ(w1.finish(), -1);

    Packet p;
    // Each new writer starts again at the beginning of the same buffer and does not inherit the
    // failure of the one before.
    sip_bin_packet_writer w2(p.buf.data(), p.buf.size());
    EXPECT_FALSE(w2.request_line("PUBLISH", uri("", "10.0.0.1")));
    EXPECT_EQ(w2.finish(), -1);

    sip_bin_packet_writer w3(p.buf.data(), p.buf.size());
    ASSERT_TRUE(w3.request_line("MESSAGE", uri("", "10.0.0.1")));
    EXPECT_FALSE(w3.header_written(-1)); // a header that cannot be carried fails the whole message
    EXPECT_FALSE(w3.no_body());
    EXPECT_EQ(w3.finish(), -1);

    sip_bin_packet_writer w4(p.buf.data(), p.buf.size());
    ASSERT_TRUE(w4.request_line("MESSAGE", uri("", "10.0.0.1")));
    EXPECT_FALSE(w4.body("text/plain", "")); // no empty body attribute
}

TEST_F(CodecTest, FullBufferLeavesRoomForTheTrailingZero)
{
    // Fills a packet to exactly 5000 bytes plus `extra` with opaque headers and Content-Length 0.
    auto fill = [](Packet& p, std::size_t extra) {
        sip_bin_packet_writer w(p.buf.data(), p.buf.size());
        if (!w.request_line("MESSAGE", uri("", "10.0.0.1")))
            return false;
        // Each X-A header takes 207 bytes. Stopping at 253 or less leaves at least 47 for the last
        // header and keeps its text below 256, so it still has a one-byte length.
        while (w.space() > 253) {
            if (!w.header_written(sip_bin_print_opaque_hdr("X-A", std::string(200, 'a'), w.pos(), w.space())))
                return false;
        }
        // The last one takes all but the 3 bytes of Content-Length: id, length byte, "X-B: " and the value.
        const std::size_t rest = w.space() - 3 - 2 - 5 + extra;
        if (!w.header_written(sip_bin_print_opaque_hdr("X-B", std::string(rest, 'b'), w.pos(), w.space())) ||
            !w.no_body())
            return false;
        p.len = w.finish();
        return p.len >= 0;
    };
    Packet p;
    ASSERT_TRUE(fill(p, 0));
    EXPECT_EQ(p.len, static_cast<pj_ssize_t>(PJSIP_MAX_PKT_LEN));
    EXPECT_EQ(p.buf[PJSIP_MAX_PKT_LEN], 0);
    // The length field leaves out its own three bytes: 4997 is 0x1385, stored as 13 85.
    EXPECT_EQ(p.buf[1], (PJSIP_MAX_PKT_LEN - 3) >> 8);
    EXPECT_EQ(p.buf[2], (PJSIP_MAX_PKT_LEN - 3) & 0xFF);
    Packet q;
    // The extra byte leaves only two of the three that Content-Length needs.
    EXPECT_FALSE(fill(q, 1)); // a 5001-byte packet does not fit
}

} // namespace
