// Messages of the model printed in binary form and read back through SIP text: the read-back rules of
// the lossy headers, the header types without a binary form, bodies, and the benchmark message set.
#include "pjsip/sip_bin_msg.h"
#include "clone_paths.h"
#include "pjsip/sip_bin_reader.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "sipbin_test_util.h"

#include <fstream>
#include <list>
#include <sstream>

using namespace sipbintest;

namespace {

// Puts a CR before each LF without looking for one already there, so "\r\n" would become "\r\r\n".
// Bodies whose length must match Content-Length are therefore appended outside this call.
std::string crlf(std::string s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The base fixture is set up before the pool is created and torn down after its release, so
// messages in pool_ do not outlive the codec state the base class sets up.
class BinMsgTest : public CodecTest {
protected:
    void SetUp() override
    {
        CodecTest::SetUp();
        pool_ = pj_pool_create(nullptr, "binmsg", 8000, 8000, nullptr);
    }
    void TearDown() override
    {
        pj_pool_release(pool_);
        CodecTest::TearDown();
    }

    pjsip_msg* parse(const std::string& text)
    {
        // A list keeps its strings in place as more are added, so the buffer handed to the parser
        // stays at the same address until the fixture is destroyed. In a vector, growth could move
        // a short string's characters.
        texts_.push_back(text);
        pjsip_parser_err_list err;
        pjsip_msg* m = pjsip_parse_msg(pool_, texts_.back().data(), texts_.back().size(), &err);
        EXPECT_NE(m, nullptr) << (err.empty() ? "" : err[0].reason + " in " + err[0].hname);
        return m;
    }

    // The binary packet of msg, or "" when it cannot be printed.
    std::string packet(const pjsip_msg* msg)
    {
        // A failed print becomes an empty string, which lets tests check for failure by comparing
        // with "" or calling empty().
        char buf[SIP_BIN_PKT_BUF_SIZE];
        const pj_ssize_t n = pjsip_sip_bin_msg_print(msg, buf, sizeof buf);
        return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
    }

    // The SIP text a packet reads back as.
    static std::string read_back(const std::string& pkt)
    {
        std::string text;
        // A failed translation is recorded as a test failure but does not stop the test, so the
        // caller still gets whatever is in text.
        EXPECT_TRUE(sip_bin_packet_to_text(reinterpret_cast<const std::uint8_t*>(pkt.data()), pkt.size(), &text));
        return text;
    }

    pj_pool_t* pool_ = nullptr;
    std::list<std::string> texts_;
};

TEST_F(BinMsgTest, RequestReadsBackWithTheLossyRules)
{
    // The input is chosen so that nearly every header loses something. Max-Forwards goes from 69
    // to 70 and moves ahead of Via, upper-case hex in the branch and Call-ID turns lower case, and
    // ttl, the display name, the password, maddr, q, algorithm and opaque vanish. The To header
    // loses its port and parameters while Contact keeps port and transport. Allow, Supported and
    // Accept come back as fixed lists, whatever values went in.
    pjsip_msg* m = parse(crlf(
        "REGISTER sip:family.example.com SIP/2.0\n"
        "Via: SIP/2.0/TCP 10.0.0.1:5060;rport;branch=z9hG4bKPj0123456789abcdef0123456789ABCDEF;ttl=3\n"
        "Max-Forwards: 69\n"
        "From: \"Alice\" <sip:alice@family.example.com>;tag=0123456789abcdef0123456789abcdef\n"
        "To: <sip:alice:secret@family.example.com:5060;transport=tcp>;x=1\n"
        "Call-ID: 0123456789ABCDEF0123456789abcdef\n"
        "CSeq: 1 REGISTER\n"
        "Contact: <sip:alice@10.0.0.1:5060;transport=tcp;ob;maddr=10.0.0.3>;expires=3600;"
        "+sip.instance=\"<urn:uuid:1>\";reg-id=1;q=0.5\n"
        "Expires: 3600\n"
        "Allow: INVITE, ACK\n"
        "Supported: path\n"
        "Accept: application/sdp\n"
        "User-Agent: fc/1\n"
        "P-SDK-Capability: 1100000000000000\n"
        "P-SDK-NetType: nt_adsl\n"
        "Subject: hello\n"
        "Authorization: Digest username=\"alice\", realm=\"family.example.com\", nonce=\"abc\", "
        "uri=\"sip:family.example.com\", response=\"0123456789abcdef0123456789abcdef\", algorithm=MD5, "
        "cnonce=\"0a4f113b\", opaque=\"x\", qop=auth, nc=0000000a\n"
        "Content-Length: 0\n\n"));
    ASSERT_NE(m, nullptr);
    const char* flags[] = {"compression", "OnlinePushOff"};
    // These flags are added to the parsed message instead of its text, and print as one
    // comma-separated P-KTRL-Flag line ahead of the Content-Length.
    pjsip_msg_add_ktrl_flags(pool_, m, flags);
    const std::string pkt = packet(m);
    ASSERT_FALSE(pkt.empty());
    // The whole text is compared, so a change in header order, compact names or quoting fails
    // here, not just a lost value.
    EXPECT_EQ(read_back(pkt),
              crlf("REGISTER sip:family.example.com SIP/2.0\n"
                   "Max-Forwards: 70\n"
                   "v: SIP/2.0/TCP 10.0.0.1:5060;rport;branch=z9hG4bKPj0123456789abcdef0123456789abcdef\n"
                   "f: <sip:alice@family.example.com>;tag=0123456789abcdef0123456789abcdef\n"
                   "t: <sip:alice@family.example.com>\n"
                   "i: 0123456789abcdef0123456789abcdef\n"
                   "CSeq: 1 REGISTER\n"
                   "m: <sip:alice@10.0.0.1:5060;transport=tcp;ob>;expires=3600;+sip.instance=\"<urn:uuid:1>\";reg-id=1\n"
                   "Expires: 3600\n"
                   "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS\n"
                   "Supported: replaces, 100rel, timer, norefersub, path, outbound\n"
                   "Accept: text/plain, application/im-iscomposing+xml\n"
                   "User-Agent: fc/1\n"
                   "P-SDK-Capability: 1100000000000000\n"
                   "P-SDK-NetType: nt_adsl\n"
                   "Subject: hello\n"
                   "Authorization: Digest realm=\"family.example.com\",username=\"alice\",nonce=\"abc\","
                   "uri=\"sip:family.example.com\",response=\"0123456789abcdef0123456789abcdef\",cnonce=0a4f113b,"
                   "qop=auth,nc=0000000a\n"
                   "P-KTRL-Flag: compression,OnlinePushOff\n"
                   "l: 0\n\n"));
    pjsip_parser_err_list err;
    pjsip_msg* back = pjsip_parse_sip_bin_msg(pool_, pkt.data(), pkt.size(), &err);
    ASSERT_NE(back, nullptr);
    // Asked for in lower case although it was added as "OnlinePushOff": the lookup must ignore
    // case after the round trip as well.
    EXPECT_EQ(pjsip_msg_has_ktrl_flag(back, "onlinepushoff"), 1);
    auto* auth = static_cast<pjsip_authorization_hdr*>(pjsip_msg_find_hdr(back, PJSIP_H_AUTHORIZATION, nullptr));
    ASSERT_NE(auth, nullptr);
    // The count keeps its eight digits; dropping the leading zeros would give "a" and change the
    // text that the digest is computed over.
    EXPECT_EQ(auth->credential.digest.nc, "0000000a");
}

TEST_F(BinMsgTest, ResponseReadsBack)
{
    // Here the values survive and only some names shrink to compact form, in contrast to the
    // REGISTER above: the branch is not plain hex, the Call-ID has a host, and Require keeps its
    // single entry. The body is added after crlf() because "v=0\n" is 4 bytes, as Content-Length
    // says, and a CR would make it 5.
    pjsip_msg* m = parse(crlf("SIP/2.0 200 OK\n"
                              "Via: SIP/2.0/UDP 10.0.0.1:5060;received=10.0.0.9;branch=z9hG4bK2a.3.0;i=7\n"
                              "Record-Route: <sip:10.0.0.5;lr>\n"
                              "From: <sip:a@10.0.0.1>;tag=0011223344556677\n"
                              "To: <sip:b@10.0.0.2>;tag=8899aabbccddeeff\n"
                              "Call-ID: abc@10.0.0.1\n"
                              "CSeq: 2 INVITE\n"
                              "Session-Expires: 1800;refresher=uac\n"
                              "Min-SE: 90\n"
                              "Require: timer\n"
                              "RSeq: 5\n"
                              "Reason: SIP;cause=200;text=\"done\"\n"
                              "Content-Type: application/sdp\n"
                              "Content-Length: 4\n\n") +
                         "v=0\n");
    ASSERT_NE(m, nullptr);
    const std::string pkt = packet(m);
    EXPECT_EQ(read_back(pkt), crlf("SIP/2.0 200 OK\n"
                                   "v: SIP/2.0/UDP 10.0.0.1:5060;received=10.0.0.9;branch=z9hG4bK2a.3.0;i=7\n"
                                   "Record-Route: <sip:10.0.0.5;lr>\n"
                                   "f: <sip:a@10.0.0.1>;tag=0011223344556677\n"
                                   "t: <sip:b@10.0.0.2>;tag=8899aabbccddeeff\n"
                                   "i: abc@10.0.0.1\n"
                                   "CSeq: 2 INVITE\n"
                                   "Session-Expires: 1800;refresher=uac\n"
                                   "Min-SE: 90\n"
                                   "Require: timer\n"
                                   "RSeq: 5\n"
                                   "Reason: SIP;cause=200;text=\"done\"\n"
                                   "c: application/sdp\n"
                                   "l: 4\n\n"
                                   "v=0") +
                                  "\n");
    EXPECT_NE(pjsip_parse_sip_bin_msg(pool_, pkt.data(), pkt.size(), nullptr), nullptr);
}

TEST_F(BinMsgTest, HeaderTypesWithoutBinaryFormFailThePrint)
{
    // Some of these fail by header type and others by value: Via and Contact print in the REGISTER
    // test, but not with TLS or as "*". One such header must fail the whole print, since a packet
    // that silently left it out would carry a different message.
    for (const char* extra : {"Retry-After: 5\n", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\n",
                              "Unsupported: foo\n", "Via: SIP/2.0/TLS 10.0.0.2:5061;branch=z9hG4bK-0123456\n",
                              "Contact: *\n", "Route: <tel:+123>\n"}) {
        SCOPED_TRACE(extra);
        pjsip_msg* m = parse(crlf(std::string("OPTIONS sip:10.0.0.1 SIP/2.0\n") + extra +
                                  "Call-ID: 0123456789abcdef0123456789abcdef\nCSeq: 1 OPTIONS\n\n"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(packet(m), "");
    }
}

TEST_F(BinMsgTest, StoppedCodecEmptiesTheBinarySlots)
{
    pjsip_msg* m = parse(crlf("OPTIONS sip:10.0.0.1 SIP/2.0\nCSeq: 1 OPTIONS\n\n"));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(packet(m), "");
    EXPECT_NE(pjsip_cseq_hdr_vptr.print_bin, nullptr);
    // Empty even while the codec runs, which is why a message with Retry-After cannot be printed.
    EXPECT_EQ(pjsip_retry_after_hdr_vptr.print_bin, nullptr);
    sip_bin_deinit();
    EXPECT_EQ(pjsip_cseq_hdr_vptr.print_bin, nullptr);
    EXPECT_EQ(pjsip_text_body_print_bin.load(), nullptr);
    // The same message printed before the codec stopped, so only the emptied slots can account for
    // the failure.
    EXPECT_EQ(packet(m), "");
    // The operation tables are global and outlive this test, so the codec is started again to give
    // the base TearDown the state it had before.
    ASSERT_EQ(sip_bin_init(), PJ_SUCCESS);
}

TEST_F(BinMsgTest, LargeBodyIsDeflatedAndReadsBackInflated)
{
    std::string body;
    // Each line is 22 bytes while i has one digit: nine lines give 198, still under 200, so a
    // tenth is added and the body ends at 220 bytes. The repeated wording makes it compress well.
    for (int i = 0; body.size() < 200; ++i)
        body += "line " + std::to_string(i) + " of the message\n";
    // The body keeps its bare LF line ends and stays outside crlf(), otherwise it would be longer
    // than the Content-Length computed from body.size().
    pjsip_msg* m = parse(crlf("MESSAGE sip:b@10.0.0.2 SIP/2.0\nCSeq: 1 MESSAGE\n") + "Content-Type: text/plain\r\n" +
                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_NE(m, nullptr);
    const std::string pkt = packet(m);
    ASSERT_FALSE(pkt.empty());
    // The packet with its headers is smaller than the body alone, which rules out a body carried
    // uncompressed.
    EXPECT_LT(pkt.size(), body.size());
    EXPECT_NE(read_back(pkt).find("Content-Encoding: deflate\r\nc: text/plain\r\n"), std::string::npos);
    pjsip_msg* back = pjsip_parse_sip_bin_msg(pool_, pkt.data(), pkt.size(), nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->body, nullptr);
    // The parsed message holds the inflated bytes, so code that reads the body needs no knowledge
    // of the compression.
    EXPECT_EQ(std::string(static_cast<const char*>(back->body->data), back->body->len), body);

    // A corrupted deflated body drops the message.
    std::string bad = pkt;
    // XOR with a nonzero value is certain to change a byte, so both of these differ from the
    // original. They lie near the end of the packet, where the body is.
    bad[bad.size() - 5] ^= 0x5A;
    bad[bad.size() - 6] ^= 0x33;
    EXPECT_EQ(pjsip_parse_sip_bin_msg(pool_, bad.data(), bad.size(), nullptr), nullptr);
}

// --- The benchmark message set --------------------------------------------------------------------------

std::string load(const std::string& name)
{
    // Binary mode keeps the line ends as stored, which matters for files that mix them. A file
    // that cannot be opened yields "", and the caller's ASSERT_FALSE on empty text reports it.
    std::ifstream f(oltest::sourcePath("tests/engine/sipbin/data/sip-bench/") + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Cases that cannot be carried leave bytes at 0, which is not read because the test returns before
// the size checks.
struct BenchCase {
    const char* file;
    bool carried; // false: the binary form cannot carry it (the reason)
    const char* reason;
    std::size_t bytes = 0; // the packet's size: a larger one means a header or a body written less tightly
};

// GoogleTest finds this by overload and shows the file name for a failing case instead of a dump
// of the struct's bytes.
void PrintTo(const BenchCase& c, std::ostream* os) { *os << c.file; }

class BenchRoundTrip : public BinMsgTest, public ::testing::WithParamInterface<BenchCase> {};

TEST_P(BenchRoundTrip, ReadsBackToSipTheParserAccepts)
{
    const BenchCase& c = GetParam();
    const std::string text = load(c.file);
    ASSERT_FALSE(text.empty());
    // Stores the text itself rather than calling parse(), which would record a failure where a
    // refused original should only skip the case.
    texts_.push_back(text);
    pjsip_parser_err_list err;
    pjsip_msg* m = pjsip_parse_msg(pool_, texts_.back().data(), texts_.back().size(), &err);
    if (m == nullptr)
        GTEST_SKIP() << "the text parser refuses the original: " << err[0].reason;
    const std::string pkt = packet(m);
    // An uncarried file must give no packet at all. If it starts to print, the reason in the
    // failure message tells which limit no longer holds, and the case then needs its flag and size
    // updated.
    if (!c.carried) {
        EXPECT_EQ(pkt, "") << c.reason;
        return;
    }
    ASSERT_FALSE(pkt.empty());
    EXPECT_LT(pkt.size(), text.size());
    // An exact size, so a more compact encoding fails as well as a looser one: own-4 must give 209
    // bytes. A deliberate change to the encoding has to update the table.
    EXPECT_EQ(pkt.size(), c.bytes);
    pjsip_parser_err_list err2;
    pjsip_msg* back = pjsip_parse_sip_bin_msg(pool_, pkt.data(), pkt.size(), &err2);
    ASSERT_NE(back, nullptr) << read_back(pkt);
    // The facts a transaction and a dialog rely on survive.
    EXPECT_EQ(back->type, m->type);
    // Only the start-line member that matches the type is read, as a request has no status code
    // and a response no method there.
    if (m->type == PJSIP_REQUEST_MSG)
        EXPECT_EQ(back->line.req.method.name, m->line.req.method.name);
    else
        EXPECT_EQ(back->line.status.code, m->line.status.code);
    // The lookups return null for a missing header and the results are dereferenced directly, so
    // each carried file must contain Call-ID, CSeq, From, To and Via. With a null start the search
    // begins at the first header, so only the topmost Via is compared.
    auto cid = [](pjsip_msg* x) { return static_cast<pjsip_cid_hdr*>(pjsip_msg_find_hdr(x, PJSIP_H_CALL_ID, nullptr)); };
    auto cseq = [](pjsip_msg* x) { return static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(x, PJSIP_H_CSEQ, nullptr)); };
    auto from = [](pjsip_msg* x) { return static_cast<pjsip_from_hdr*>(pjsip_msg_find_hdr(x, PJSIP_H_FROM, nullptr)); };
    auto to = [](pjsip_msg* x) { return static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(x, PJSIP_H_TO, nullptr)); };
    auto via = [](pjsip_msg* x) { return static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(x, PJSIP_H_VIA, nullptr)); };
    EXPECT_EQ(cid(back)->id, cid(m)->id);
    EXPECT_EQ(cseq(back)->cseq, cseq(m)->cseq);
    EXPECT_EQ(from(back)->tag, from(m)->tag);
    EXPECT_EQ(to(back)->tag, to(m)->tag);
    EXPECT_EQ(via(back)->branch_param, via(m)->branch_param);
    EXPECT_EQ(via(back)->sent_by.host, via(m)->sent_by.host);
    if (m->body) {
        ASSERT_NE(back->body, nullptr);
        // Compared with the original body, whether or not it was deflated on the way.
        EXPECT_EQ(std::string_view(static_cast<const char*>(back->body->data), back->body->len),
                  std::string_view(static_cast<const char*>(m->body->data), m->body->len));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SipBench, BenchRoundTrip, ::testing::Values(
    BenchCase{"own-1-register-digest-auth.sip", true, "", 315},
    BenchCase{"own-2-invite-sdp-audio-video.sip", true, "", 474},
    BenchCase{"own-3-200ok-invite-sdp-answer.sip", true, "", 449},
    BenchCase{"own-4-message-text-plain.sip", true, "", 209},
    BenchCase{"own-5-bye-in-dialog.sip", true, "", 166},
    BenchCase{"pjsip-1-invite-all-headers-mixed-eol.sip", false, "Via over SCTP with a host name"},
    BenchCase{"pjsip-2-200ok-sdp.sip", false, "Via over SCTP with a host name"},
    BenchCase{"pjsip-3-rfc4475-wsinv-short-tortuous-invite.sip", false, "Via branch shorter than 12 characters"},
    BenchCase{"pjsip-4-rfc4475-intmeth-wide-range-of-chars.sip", false, "method outside the dictionary"},
    BenchCase{"pjsip-5-rfc4475-esc01-percent-escaping.sip", false, "Via with a host name"},
    BenchCase{"pjsip-6-rfc4475-escnull-escaped-nulls-in-uri.sip", false, "Via with a host name"},
    BenchCase{"pjsip-7-rfc4475-esc02-percent-not-escape.sip", false, "method outside the dictionary"}),
    [](const auto& info) {
        std::string n = info.param.file;
        // The inner find gives the first hyphen and the outer one the second, so
        // "own-1-register-digest-auth.sip" is cut to "own-1" and becomes "own_1" below. GoogleTest
        // accepts only letters, digits and underscores in these names and wants them unique, so
        // the first two parts of each file name must differ from those of the others.
        n = n.substr(0, n.find('-', n.find('-') + 1));
        for (char& ch : n)
            if (ch == '-')
                ch = '_';
        return n;
    });
// clang-format on

} // namespace
