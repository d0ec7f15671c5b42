// The message model, printer and parser working together: compact names, body compression at the
// text threshold, inflating on receipt, header operations, status phrases and redaction.
#include "pjsip/sip_errno.h"
#include "clone_paths.h"
#include "pjsip/sip_parser.h"
#include "pjlib/string.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Gives each test a fresh pool and the two directions that most of them chain: a text is parsed
// into a message, the message is printed, and the print is parsed again. The messages are
// allocated from the pool, so they last until the test ends and no test frees one itself.
struct Msg : ::testing::Test {
    pj::PoolPtr pool = pj::makePool("msg");
    pjsip_msg* parse(const std::string& text, pjsip_parser_err_list* err = nullptr)
    {
        // The parser gets the stored copy, not the caller's string, so a temporary such as
        // withBody(10) can be passed and its bytes are still there while the test looks at the
        // message.
        keep.push_back(text);
        return pjsip_parse_msg(pool.get(), keep.back().data(), keep.back().size(), err);
    }
    std::string print(const pjsip_msg* m)
    {
        std::string out(PJSIP_MAX_PKT_LEN + 1, '\0');
        pj_ssize_t n = pjsip_msg_print(m, out.data(), PJSIP_MAX_PKT_LEN);
        // A failed print has to be caught before the cast: -1 as a size_t is the largest value,
        // and substr would then return the whole zero-filled buffer as if it were a message.
        return n < 0 ? std::string("<fail>") : out.substr(0, static_cast<size_t>(n));
    }
    std::vector<std::string> keep;
};

// Ends after Content-Type, without a Content-Length or the blank line that closes the headers.
// Each user adds both, which lets a test put in further headers such as "e: deflate". Via has
// rport before branch on purpose of no test: the printer puts branch first, so a print is not
// expected to equal this text.
const std::string kMessage = "MESSAGE sip:bob@example.com SIP/2.0\r\n"
                             "Via: SIP/2.0/TCP 10.0.0.1:5060;rport;branch=z9hG4bKPj1234\r\n"
                             "Max-Forwards: 70\r\n"
                             "From: \"Alice\" <sip:alice@example.com>;tag=abc\r\n"
                             "To: <sip:bob@example.com>\r\n"
                             "Call-ID: 0123456789abcdef0123456789abcdef\r\n"
                             "CSeq: 12 MESSAGE\r\n"
                             "Authorization: Digest username=\"alice\", realm=\"example.com\", nonce=\"n1\", "
                             "uri=\"sip:example.com\", response=\"00112233445566778899aabbccddeeff\", qop=auth, "
                             "nc=0000000a, cnonce=\"c1\"\r\n"
                             "P-Ext-Token: r=\"example.com\", t=\"secret-token\"\r\n"
                             "Content-Type: text/plain\r\n";

// The declared length matches the body exactly: withBody(10) adds "Content-Length: 10", the blank
// line and ten 'x'.
std::string withBody(size_t n)
{
    std::string body(n, 'x');
    return kMessage + "Content-Length: " + std::to_string(n) + "\r\n\r\n" + body;
}

} // namespace

TEST_F(Msg, PrintsCompactNamesAndReadsBack)
{
    pjsip_msg* m = parse(withBody(10));
    ASSERT_NE(m, nullptr);
    std::string out = print(m);
    // The input had ";rport;branch=..."; the print has the branch first and the other parameters
    // after it.
    EXPECT_NE(out.find("\r\nv: SIP/2.0/TCP 10.0.0.1:5060;branch=z9hG4bKPj1234;rport\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nf: \"Alice\" <sip:alice@example.com>;tag=abc\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\ni: 0123456789abcdef0123456789abcdef\r\n"), std::string::npos) << out;
    // Content-Length comes last, right before the blank line, and ten bytes are under the
    // compression threshold, so the body follows as plain text.
    EXPECT_NE(out.find("\r\nc: text/plain\r\nl: 10\r\n\r\nxxxxxxxxxx"), std::string::npos) << out;
    // The nonce count keeps its eight hex digits; printed as a bare number it would shrink to "a".
    EXPECT_NE(out.find("nc=0000000a"), std::string::npos) << out;

    // The setting belongs to neither the message nor the fixture, so it is put back right after
    // the one print that needs it; left off, it would change the names that later tests look for.
    pjsip_cfg()->endpt.use_compact_form = false;
    std::string full = print(m);
    pjsip_cfg()->endpt.use_compact_form = true;
    EXPECT_NE(full.find("\r\nContent-Length: 10\r\n"), std::string::npos) << full;
    EXPECT_NE(full.find("\r\nCall-ID: "), std::string::npos) << full;

    // Print is compared with print, since the first parse already normalised names and parameter
    // order. From here on nothing may change any more.
    pjsip_msg* back = parse(out);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(print(back), out);
}

// The rows sit on both sides of the threshold: 128 bytes stay plain, 129 are the first to be
// deflated. In either case the parsed message must report the original length, so a receiver does
// not notice the compression.
TEST_F(Msg, BodiesFrom129BytesAreDeflatedAndInflatedOnReceipt)
{
    struct Row {
        size_t body;
        bool deflated;
    } rows[] = {{128, false}, {129, true}, {1000, true}};
    for (const Row& r : rows) {
        pjsip_msg* m = parse(withBody(r.body));
        ASSERT_NE(m, nullptr) << r.body;
        std::string out = print(m);
        size_t e = out.find("\r\ne: deflate\r\nc: text/plain\r\n");
        EXPECT_EQ(e != std::string::npos, r.deflated) << r.body << "\n" << out;
        pjsip_msg* back = parse(out);
        ASSERT_NE(back, nullptr) << r.body;
        ASSERT_NE(back->body, nullptr);
        EXPECT_EQ(back->body->len, r.body);
        if (r.deflated) {
            // Content-Length must count the bytes sent, not the inflated ones. The marker "\r\nl:
            // " is 5 characters long, so l + 5 is the first digit, and stoul stops at the line
            // end. The other side is what really follows the blank line, whose 4 characters are
            // skipped.
            size_t l = out.find("\r\nl: ");
            size_t compressed = std::stoul(out.substr(l + 5));
            EXPECT_EQ(out.size() - (out.find("\r\n\r\n") + 4), compressed);
        }
    }
    // With compression off even 1000 bytes go out plain. The switch is shared like the compact
    // form one and must be on again for the tests that follow.
    pjsip_cfg()->compress_body = false;
    EXPECT_EQ(print(parse(withBody(1000))).find("e: deflate"), std::string::npos);
    pjsip_cfg()->compress_body = true;
}

// The printer's deflate against the parser's inflate (zlib) on bodies that reach the encoder's
// edges: the longest match, far matches, every byte value, incompressible bytes, and the sizes
// around where large bodies go to zlib instead.
TEST_F(Msg, DeflatedBodiesComeBackByteForByte)
{
    std::string sdp;
    // The payload number moves between 96 and 102 with the length so far, so the lines repeat
    // closely but not exactly, and the encoder has to mix matches with literals.
    while (sdp.size() < 700)
        sdp += "a=rtpmap:" + std::to_string(96 + sdp.size() % 7) + " opus/48000/2\r\na=fmtp:96 useinbandfec=1\r\n";
    std::string allBytes;
    // 7 is odd, so its multiples modulo 256 go through all 256 values before they repeat: 0, 7,
    // ... 252, then 3. The 4096 bytes are 16 such rounds.
    for (int i = 0; i < 4096; ++i)
        allBytes += static_cast<char>(i * 7 % 256);
    std::string noise;
    // A fixed seed makes the same noise in every run, so a failure can be repeated. The bytes come
    // from bits 23 to 30 because the low bits of such a generator repeat after few steps.
    unsigned x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 23);
    }
    // The second copy starts 2003 bytes after the first (2000 plus "gap"), and as noise has hardly
    // any nearer match, the encoder must reach that far back to save anything.
    const std::string farRepeat = noise.substr(0, 2000) + "gap" + noise.substr(0, 2000);
    // noise.substr(0, 3000) fits in fixed codes; all 4000 bytes of it do not and are stored instead.
    const std::string bodies[] = {sdp,      std::string(4096, 'a'), std::string(4097, 'b'), allBytes, allBytes + "!",
                                  noise.substr(0, 3000), noise,     farRepeat,              std::string(129, '\0')};
    for (const std::string& body : bodies) {
        pjsip_msg* m = parse(kMessage + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        ASSERT_NE(m, nullptr) << body.size();
        std::string out = print(m);
        // Holds for every body here, as the shortest has 129 bytes. Noise that does not shrink is
        // marked too, because stored blocks are still a deflate stream.
        ASSERT_NE(out.find("\r\ne: deflate\r\n"), std::string::npos) << body.size();
        pjsip_msg* back = parse(out);
        ASSERT_NE(back, nullptr) << body.size();
        ASSERT_NE(back->body, nullptr) << body.size();
        // The view is built from the pointer and the length; taken as a C string, a body with zero
        // bytes would end at the first one.
        EXPECT_EQ(std::string_view(static_cast<const char*>(back->body->data), back->body->len), body) << body.size();
    }
}

TEST_F(Msg, CorruptDeflatedBodyDropsTheMessage)
{
    std::string body = "not deflate data at all";
    // The very first byte, 'n' (0x6E), cannot begin a valid body: as raw deflate it names the
    // reserved block type 3, as a zlib header it names method 14 instead of 8.
    std::string text = kMessage + "e: deflate\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    pjsip_parser_err_list err;
    EXPECT_EQ(parse(text, &err), nullptr);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].except_code, PJSIP_EINVAL_ERR_EXCEPTION);
}

TEST_F(Msg, MalformedHeaderDropsTheWholeMessageAndSaysWhere)
{
    pjsip_parser_err_list err;
    std::string text = "OPTIONS sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\nCSeq: x OPTIONS\r\n\r\n";
    EXPECT_EQ(parse(text, &err), nullptr);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].hname, "CSeq");
    EXPECT_EQ(err[0].line, 3);
    EXPECT_EQ(err[0].col, 7);
    EXPECT_STREQ(pjsip_except_name(err[0].except_code), "PJSIP_SYN_ERR_EXCEPTION");
}

TEST_F(Msg, StandaloneHeadersAndSchemes)
{
    // The blanks around the comma belong to neither value.
    auto* flags = static_cast<pjsip_generic_array_hdr*>(pjsip_parse_hdr(pool.get(), "Require", "reset_rt , Relocate"));
    ASSERT_NE(flags, nullptr);
    ASSERT_EQ(flags->count, 2u);
    EXPECT_EQ(flags->values[1], "Relocate");

    EXPECT_EQ(pjsip_parse_hdr(pool.get(), "Authorization", "PGP version=1"), nullptr);
    // The scheme matches in lower case as well. Cookie fields share the digest structure: r is
    // stored as the realm, and the unknown x is kept in other_param.
    auto* cookie = static_cast<pjsip_www_authenticate_hdr*>(
        pjsip_parse_hdr(pool.get(), "WWW-Authenticate", "cookie r=\"realm.example\", x=1"));
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(cookie->challenge.digest.realm, "realm.example");
    EXPECT_EQ(pjsip_param_count(&cookie->challenge.digest.other_param), 1u);

    // In credentials the t value is stored as the username, yet it must be printed as t again,
    // under the Cookie scheme.
    auto* cred = static_cast<pjsip_authorization_hdr*>(
        pjsip_parse_hdr(pool.get(), "Authorization", "Cookie r=\"realm.example\", t=\"tok\""));
    ASSERT_NE(cred, nullptr);
    EXPECT_EQ(cred->credential.digest.username, "tok");
    char buf[200];
    int n = pjsip_hdr_print_on(cred, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "Authorization: Cookie r=\"realm.example\", t=\"tok\"");

    // Header clones survive the pool of the original.
    pjsip_hdr* clone;
    {
        // This pool is released at the closing brace, before the clone is printed, so a clone that
        // still pointed into it would read freed memory.
        pj::PoolPtr other = pj::makePool("other");
        auto* via = pjsip_parse_hdr(other.get(), "Via", "SIP/2.0/UDP 1.2.3.4:5;branch=z9hG4bK7;x=y");
        ASSERT_NE(via, nullptr);
        clone = static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool.get(), via));
    }
    n = pjsip_hdr_print_on(clone, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "v: SIP/2.0/UDP 1.2.3.4:5;branch=z9hG4bK7;x=y");
    EXPECT_EQ(pjsip_hdr_print_on(clone, buf, 5), -1); // no room
}

TEST_F(Msg, PrintFailsWhenTheBufferIsTooSmall)
{
    pjsip_msg* m = parse(withBody(20));
    ASSERT_NE(m, nullptr);
    // The Authorization header alone is longer than 100 bytes, so the room runs out among the
    // headers, before the body is reached. The result is -1, not a shortened message.
    std::string out(100, '\0');
    EXPECT_EQ(pjsip_msg_print(m, out.data(), out.size()), -1);
}

TEST(SipStatus, PhraseTableBothWays)
{
    EXPECT_EQ(pjsip_get_status_text(180)->view(), "Ringing");
    // Codes below the table, above it and in a gap within it all give the same default text.
    EXPECT_EQ(pjsip_get_status_text(99)->view(), "Default status message");
    EXPECT_EQ(pjsip_get_status_text(710)->view(), "Default status message");
    EXPECT_EQ(pjsip_get_status_text(299)->view(), "Default status message");
    EXPECT_EQ(pjsip_status_text_to_code("ringing"), 180);
    // 406 and 606 share this phrase, and the lower code wins.
    EXPECT_EQ(pjsip_status_text_to_code("Not Acceptable"), 406);
    EXPECT_EQ(pjsip_status_text_to_code("Fine"), -1);
    // The default text fills every gap, so it leads back to the first index that has it, 0.
    EXPECT_EQ(pjsip_status_text_to_code("default STATUS message"), 0);
    // Every text, in either case, names the first index that has it.
    for (int i = 0; i < PJSIP_STATUS_TEXT_COUNT; ++i) {
        std::string text(pjsip_status_text_by_index(i)->view());
        int first = 0;
        // A plain search from 0 serves as the reference. It stops at i at the latest, because the
        // text was taken from there.
        while (!pj_iequals(pjsip_status_text_by_index(first)->view(), text))
            ++first;
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(pjsip_status_text_to_code(text), first) << i;
        // Told the code first, the answer is the same: its own phrase, another code's, none in range.
        for (int hint : {i, (i + 1) % PJSIP_STATUS_TEXT_COUNT, -1, PJSIP_STATUS_TEXT_COUNT})
            EXPECT_EQ(pjsip_status_text_to_code(text, hint), first) << i << " told " << hint;
    }
    EXPECT_EQ(pjsip_status_text_to_code("Not Acceptable", 606), 406); // a phrase two codes share
    EXPECT_EQ(pjsip_status_text_to_code("Fine", 200), -1);
    EXPECT_EQ(pjsip_status_text_by_index(606)->view(), "Not Acceptable");
    // The lookup by index gives null here, where pjsip_get_status_text(710) falls back to the
    // default text.
    EXPECT_EQ(pjsip_status_text_by_index(710), nullptr);
    pjsip_errno_init();
    EXPECT_NE(pj_strerror(PJSIP_EMSGTOOLONG).find("PJSIP_EMSGTOOLONG"), std::string::npos);
    EXPECT_EQ(PJSIP_EMSGTOOLONG, 171023);
    EXPECT_NE(pj_strerror(PJSIP_ERRNO_FROM_SIP_STATUS(486)).find("Busy Here"), std::string::npos);
}

TEST(SipLog, CredentialValuesAreRedacted)
{
    // Covers the forms a line-by-line filter would miss: a value folded onto a second line that
    // starts with a blank, and a header name in lower case with a blank before the colon.
    std::string text = "REGISTER sip:x SIP/2.0\r\nAuthorization: Digest username=\"a\",\r\n response=\"abc\"\r\n"
                       "P-Ext-Token: r=\"x\", t=\"tok\"\r\nproxy-authorization : Digest x=1\r\nTo: <sip:x>\r\n\r\n";
    std::string r = pjsip_msg_redact_for_log(text);
    EXPECT_EQ(r.find("username"), std::string::npos) << r;
    EXPECT_EQ(r.find("response"), std::string::npos) << r;
    // The search is case-sensitive, so the "Tok" in the header name P-Ext-Token does not count as
    // a leak.
    EXPECT_EQ(r.find("tok"), std::string::npos) << r;
    EXPECT_EQ(r.find("x=1"), std::string::npos) << r;
    EXPECT_NE(r.find("Authorization: ***\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("To: <sip:x>"), std::string::npos) << r;
}

// Every message of the benchmark set parses, prints, and its print parses to the same print.
TEST(SipBenchSet, EveryMessageRoundTrips)
{
    std::ifstream manifest(oltest::sourcePath("bench/engine/data/MANIFEST.tsv"));
    std::string line;
    int n = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string file = line.substr(0, line.find('\t'));
        // Binary mode keeps the CRLF line ends and any compressed body bytes as they are on disk.
        std::ifstream f(oltest::sourcePath("bench/engine/data/") + file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), {});
        pj::PoolPtr pool = pj::makePool("bench");
        pjsip_parser_err_list err;
        pjsip_msg* m = pjsip_parse_msg(pool.get(), text.data(), text.size(), &err);
        ASSERT_NE(m, nullptr) << file << ": " << (err.empty() ? "" : err[0].reason + " line " + std::to_string(err[0].line));
        std::string out(PJSIP_MAX_PKT_LEN, '\0');
        pj_ssize_t len = pjsip_msg_print(m, out.data(), out.size());
        ASSERT_GT(len, 0) << file;
        out.resize(static_cast<size_t>(len));
        pjsip_msg* back = pjsip_parse_msg(pool.get(), out.data(), out.size(), &err);
        ASSERT_NE(back, nullptr) << file << "\n" << out;
        std::string again(PJSIP_MAX_PKT_LEN, '\0');
        again.resize(static_cast<size_t>(pjsip_msg_print(back, again.data(), again.size())));
        EXPECT_EQ(again, out) << file;
        ++n;
    }
    // Also catches a manifest that could not be opened: the loop would then run zero times and
    // nothing else would fail.
    EXPECT_EQ(n, 12);
}
