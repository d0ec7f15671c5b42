// The handler table's lifecycle, the dictionaries, the hex helpers, deflate and the status phrases.
#include "pjsip/sip_bin.h"
#include "clone_paths.h"
#include "sipbin_test_util.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <zlib.h>

using namespace sipbintest;

namespace {

// Adds one for each table entry whose value_type is not SIP_BIN_VT_EMPTY, the comparison counting
// as 0 or 1. The lifecycle test relies on it to tell a filled table from a cleared one without
// looking at single ids.
int filled_entries()
{
    int n = 0;
    for (const auto& e : sip_bin_parser_handler)
        n += e.value_type != SIP_BIN_VT_EMPTY;
    return n;
}

// A plain TEST without the fixture, because it has to see the start count go from 0 to 2 and back
// by its own calls. A start still held from elsewhere would make every later number wrong, so the
// first check is an ASSERT that ends the test at once.
TEST(CodecLifecycle, TwoStartsOneReleaseKeepTheTableUntilTheLast)
{
    ASSERT_EQ(sip_bin_init_count(), 0);
    EXPECT_EQ(filled_entries(), 0);
    ASSERT_EQ(sip_bin_init(), PJ_SUCCESS);
    ASSERT_EQ(sip_bin_init(), PJ_SUCCESS);
    // The count after two starts is kept so that it can be compared again after the first release.
    // It comes to 1 + 86 + 2 = 89, so the second start must neither add entries nor lose them.
    const int filled = filled_entries();
    // Ids 2, 8 to 93, 254 and 255.
    EXPECT_EQ(filled, 1 + (93 - 8 + 1) + 2);
    sip_bin_deinit();
    EXPECT_EQ(sip_bin_init_count(), 1);
    EXPECT_EQ(filled_entries(), filled);
    // With one start still held the pools must work too. The 600 bytes asked for are more than the
    // 512 given at creation, so the pool has to serve a request past that first size.
    pj_pool_t* pool = sip_bin_pool_create("tmp_auth_uri_encode", 512, 256);
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pj_pool_alloc(pool, 600), nullptr);
    pj_pool_release(pool);
    EXPECT_NE(sip_bin_parser_handler[SIP_BIN_TAG].text_transformer, nullptr);
    sip_bin_deinit();
    EXPECT_EQ(sip_bin_init_count(), 0);
    // After the last release there is no pool to be had: creation answers null rather than handing
    // out memory from a module that has been shut down. The loop below then checks that the
    // entries are emptied, pointers included, so no stale writer or name can be reached through
    // the table.
    EXPECT_EQ(sip_bin_pool_create("late", 512, 256), nullptr);
    for (const auto& e : sip_bin_parser_handler) {
        EXPECT_EQ(e.value_type, SIP_BIN_VT_EMPTY);
        EXPECT_EQ(e.encoder, nullptr);
        EXPECT_EQ(e.attr_name, nullptr);
    }
}

TEST_F(CodecTest, TableEntriesCarryTheirTexts)
{
    // One expected table entry. A null prefix or suffix means the entry must hold a null pointer
    // there: EXPECT_STREQ takes null as equal to null but not to an empty string.
    struct Row {
        std::uint8_t id;
        std::uint8_t value_type;
        std::uint8_t fixed_len;
        const char* prefix;
        const char* suffix;
    };
    const Row rows[] = {
        {SIP_BIN_CALL_ID, SIP_BIN_VT_FIXED, 16, "i: ", nullptr},
        {SIP_BIN_AUTH_CNONCE, SIP_BIN_VT_FIXED, 16, "cnonce=", nullptr},
        {SIP_BIN_TAG, SIP_BIN_VT_FIXED, 8, "tag=", nullptr},
        {SIP_BIN_AUTH_RESPONSE, SIP_BIN_VT_FIXED, 16, "response=\"", "\""},
        {SIP_BIN_CONTENT_ENCODING, SIP_BIN_VT_FIXED, 1, "Content-Encoding: ", nullptr},
        {SIP_BIN_ACCEPT_HDR, SIP_BIN_VT_FIXED, 0, "Accept: text/plain, application/im-iscomposing+xml", nullptr},
        {SIP_BIN_MSG, SIP_BIN_VT_LONG_NESTED, 0, nullptr, nullptr},
        {SIP_BIN_CONTACT, SIP_BIN_VT_LONG_NESTED, 0, nullptr, nullptr},
        {SIP_BIN_P_EXT_TOKEN, SIP_BIN_VT_LONG_NESTED, 0, nullptr, nullptr},
        {SIP_BIN_URI, SIP_BIN_VT_NESTED, 0, nullptr, nullptr},
        {SIP_BIN_TOKEN_STRING, SIP_BIN_VT_LONG_STRING, 0, nullptr, nullptr},
        {SIP_BIN_BODY, SIP_BIN_VT_LONG_STRING, 0, nullptr, nullptr},
        {SIP_BIN_OPAQUE_ATTR, SIP_BIN_VT_STRING, 0, nullptr, nullptr},
        {SIP_BIN_OPAQUE_ATTR_LONG, SIP_BIN_VT_LONG_STRING, 0, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        // The id is widened to int so that a failure prints it as a number; as std::uint8_t it
        // would come out as a character.
        SCOPED_TRACE(int{r.id});
        const auto& e = sip_bin_parser_handler[r.id];
        EXPECT_EQ(e.attr_type, r.id);
        EXPECT_EQ(e.value_type, r.value_type);
        EXPECT_EQ(e.fixed_len, r.fixed_len);
        EXPECT_STREQ(e.text_prefix, r.prefix);
        EXPECT_STREQ(e.text_suffix, r.suffix);
        // This leans on the numeric order of the value types: both nested kinds must stay at or
        // above SIP_BIN_VT_NESTED and the fixed and string kinds below it. A new type put in the
        // wrong place breaks the split.
        const bool nested = r.value_type >= SIP_BIN_VT_NESTED;
        // Comparing two bools checks both directions at once: a nested entry must have no
        // text_transformer, and any other row must have one. The next line demands the reverse of
        // nested_begin_text_trans, so each row carries exactly one of the two.
        EXPECT_EQ(e.text_transformer == nullptr, nested);
        EXPECT_EQ(e.nested_begin_text_trans == nullptr, !nested);
    }
    // Read-only ids and the ones the message and URI writers write themselves have no writer.
    for (std::uint8_t id : {SIP_BIN_MSG, SIP_BIN_BODY, SIP_BIN_URI_SCHEME_SIP, SIP_BIN_WWW_AUTHENTICATE,
                            SIP_BIN_PATH, SIP_BIN_VERSION, SIP_BIN_URI_SCHEME_TEL})
        EXPECT_EQ(sip_bin_parser_handler[id].encoder, nullptr) << int{id};
    EXPECT_STREQ(sip_bin_parser_handler[SIP_BIN_P_REGISTRAR_ERROR].attr_name, "P-Registrar-Error: ");
}

TEST(SipBinHex, PacksAndUnpacks)
{
    std::uint8_t b[2];
    // Two digits make a byte, the high half first, and either letter case is taken: "0a1B" gives
    // 0x0A and 0x1B.
    EXPECT_EQ(hexstring2binarybuf("0a1B", 4, b, 2), PJ_SUCCESS);
    EXPECT_EQ(b[0], 0x0A);
    EXPECT_EQ(b[1], 0x1B);
    EXPECT_EQ(hexstring2binarybuf("0g", 2, b, 1), 70004);
    // An odd number of digits is refused with the same status as a bad digit, even though the
    // output has room.
    EXPECT_EQ(hexstring2binarybuf("0a1", 3, b, 2), 70004);
    char t[4];
    // The bytes are still those of the first conversion, so this also shows that the two refused
    // calls above left the buffer holding 0x0A and 0x1B.
    EXPECT_EQ(binarybuf2hexstring(b, 2, t, 4), PJ_SUCCESS);
    // Four characters fill the buffer completely, which leaves no room for a terminator; hence the
    // explicit length. The digits come out in lower case whatever the case they were read from.
    EXPECT_EQ(std::string(t, 4), "0a1b");
    EXPECT_EQ(binarybuf2hexstring(b, 2, t, 3), 70004);
}

// Digits run from the least significant to the most significant, without padding: 0x1a2 is written
// "2a1", and zero still gives one digit. The length comes back through the last argument, so the
// text has to be built from it.
TEST(SipBinHex, ReversedHex)
{
    char out[8];
    std::size_t n = 0;
    ASSERT_TRUE(sip_bin_reversed_hex_print(0, out, sizeof out, &n));
    EXPECT_EQ(std::string(out, n), "0");
    ASSERT_TRUE(sip_bin_reversed_hex_print(0x1a2, out, sizeof out, &n));
    EXPECT_EQ(std::string(out, n), "2a1");
    // Three digits do not fit in two characters, and the writer must report that instead of giving
    // a shortened number.
    EXPECT_FALSE(sip_bin_reversed_hex_print(0x1a2, out, 2, &n));
    std::uint32_t v = 0;
    // The first digit is the lowest: "2a" is 2 + 10 * 16 = 0xa2. Upper case digits are read as
    // well, as the next value shows.
    EXPECT_TRUE(sip_bin_reversed_hex_read("2a", &v));
    EXPECT_EQ(v, 0xa2u);
    EXPECT_TRUE(sip_bin_reversed_hex_read("2A1", &v));
    EXPECT_EQ(v, 0x1a2u);
    EXPECT_FALSE(sip_bin_reversed_hex_read("", &v));
    EXPECT_FALSE(sip_bin_reversed_hex_read("2x", &v));
    // Nine hex digits would need 36 bits, more than the 32-bit result holds, so the text is
    // refused instead of wrapping round.
    EXPECT_FALSE(sip_bin_reversed_hex_read("123456789", &v));
}

TEST_F(CodecTest, DictionaryLookups)
{
    // Lookups that answer with a bit use 0 for an unknown name, since no flag has that value and
    // it can be or-ed in without effect. Lookups of a method, content encoding, refresher or
    // domain id answer SIP_BIN_DICT_NOT_FOUND instead, because 0 can be a real id there, as it is
    // for "deflate".
    EXPECT_EQ(sip_bin_query_auth_qop_bit("auth-int"), 2u);
    EXPECT_EQ(sip_bin_query_auth_qop_bit(""), 0u);
    EXPECT_EQ(sip_bin_query_method_id("register"), 11u);
    EXPECT_EQ(sip_bin_query_method_id("PUBLISH"), SIP_BIN_DICT_NOT_FOUND);
    EXPECT_STREQ(sip_bin2text_query_method_str(12), "INFO");
    EXPECT_EQ(sip_bin2text_query_method_str(13), nullptr);
    EXPECT_EQ(sip_bin_query_content_type_id("Text/Plain"), 2u);
    EXPECT_EQ(sip_bin_query_content_encoding_id("deflate"), 0u);
    EXPECT_EQ(sip_bin_query_content_encoding_id("Deflate"), SIP_BIN_DICT_NOT_FOUND); // exact
    EXPECT_EQ(sip_bin_query_refresher_id("UAS"), 2u);
    EXPECT_EQ(sip_bin_query_refresher_id("other"), SIP_BIN_DICT_NOT_FOUND);
    EXPECT_EQ(sip_bin_query_reason_proto_id("q.850"), 1u);
    EXPECT_EQ(sip_bin_query_nettype_id("nt_4gmobile"), 7u);
    EXPECT_EQ(sip_bin_query_nettype_id("wifi"), 0u);
    EXPECT_EQ(sip_bin_query_ktrl_flag_bit("RESET_RT"), 0x20u);
    EXPECT_EQ(sip_bin_query_ktrl_flag_bit("randomcall"), 0x4000u);
    EXPECT_EQ(sip_bin_query_ktrl_flag_bit("nope"), 0u);
    EXPECT_EQ(sip_bin_query_sipOptionTag_bit("outbound"), 32u);
    // The first argument is the flag's index and the second the set of flags: index 14 stands for
    // 1 << 14 = 0x4000, which is set, so its name comes back. Bit 13 is clear in the same set and
    // gives null.
    EXPECT_STREQ(sip_bin2text_query_ktrl_flag_str(14, 0x4000), "randomcall");
    EXPECT_EQ(sip_bin2text_query_ktrl_flag_str(13, 0x4000), nullptr);
    EXPECT_EQ(sip_bin_query_sip_domain_id("SIP.family.example.com"), 1u);
    EXPECT_EQ(sip_bin_query_sip_domain_id("other.example.com"), SIP_BIN_DICT_NOT_FOUND);
    // An empty name must not match a domain slot that is unset, or a missing domain would be
    // encoded as a known one.
    EXPECT_EQ(sip_bin_query_sip_domain_id(""), SIP_BIN_DICT_NOT_FOUND);
    std::string d;
    EXPECT_TRUE(sip_bin2text_query_sip_domain_str(2, &d));
    EXPECT_EQ(d, "im.family.example.com");
    EXPECT_FALSE(sip_bin2text_query_sip_domain_str(3, &d)); // unset
    EXPECT_FALSE(sip_bin2text_query_sip_domain_str(6, &d));
    // Ties the name list to the bits: the name at index i must give the bit 1 << i. Reordering the
    // list or inserting in the middle changes the meaning of flags already in use.
    for (unsigned i = 0; i < SIP_BIN_KTRL_FLAG_COUNT; ++i)
        EXPECT_EQ(sip_bin_query_ktrl_flag_bit(sip_ktrl_flag_names[i]), 1u << i);
}

// Each thread reads the domain names from its own copy: a change of them holds for the next lookup of
// the thread that made it and of every other thread, by id and by name.
TEST_F(CodecTest, ChangedDomainsHoldForTheNextLookupOnEveryThread)
{
    // Turns a failed lookup into "-", so that an unset domain can be compared like a name and is
    // not mistaken for an empty string.
    const auto seen = [](unsigned id) {
        std::string name;
        return sip_bin2text_query_sip_domain_str(id, &name) ? name : std::string("-");
    };
    // The passes set slot 1, replace it and then clear it. The calling thread lives through all
    // three, so it has to notice each change after having already looked names up.
    for (const char* name : {"a.example.com", "b.example.com", ""}) {
        SCOPED_TRACE(name);
        sip_bin_set_sip_domains({"family.example.com", name, "", "", "", ""});
        EXPECT_EQ(seen(1), *name ? name : "-");
        // Only the second pass may find this name. The third shows that a replaced name is gone
        // from the lookup by name as well, not just from the one by id.
        EXPECT_EQ(sip_bin_query_sip_domain_id("b.example.com"), std::string(name) == "b.example.com" ? 1u : SIP_BIN_DICT_NOT_FOUND);
        std::string other;
        unsigned otherId = 0;
        // A new thread in every pass covers the first lookup a thread makes. It is joined before
        // the results are read, which also keeps the locals it captures by reference alive while
        // it runs.
        std::thread([&] {
            other = seen(1);
            otherId = sip_bin_query_sip_domain_id(name);
        }).join();
        EXPECT_EQ(other, *name ? name : "-");
        EXPECT_EQ(otherId, *name ? 1u : SIP_BIN_DICT_NOT_FOUND);
    }
}

TEST(SipBinDeflate, RoundTripsAndRespectsCaps)
{
    const std::string body(3000, 'x');
    std::string z;
    ASSERT_EQ(sip_bin_deflate(body, &z), 0);
    EXPECT_LT(z.size(), body.size());
    std::string back;
    ASSERT_EQ(sip_bin_inflate(z, &back), 0);
    EXPECT_EQ(back, body);
    // The stream is intact but holds 3000 bytes, so the cap of 100 has to make the call fail.
    EXPECT_NE(0, sip_bin_inflate(z, &back, 100)); // larger than the inflate area
    // Changes bits in the middle and also cuts two bytes off the end, so the four-byte check sum
    // is incomplete and the stream cannot pass even if the changed bits happened to decode. A
    // failed call must leave the output empty, not partly filled.
    std::string corrupt = z;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt.resize(corrupt.size() - 2);
    EXPECT_NE(0, sip_bin_inflate(corrupt, &back));
    EXPECT_TRUE(back.empty());
}

// The binary form's deflate writes its own block: every body must inflate back byte for byte through
// zlib, in each block form it can choose (codes fitted to the body, fixed codes, stored), at the edges
// of its size range (past 4 KiB zlib takes over), and never come out larger than zlib at level 9.
TEST(SipBinDeflate, OwnBlocksInflateThroughZlibAndAreNoLargerThanLevel9)
{
    // A fixed seed gives the same sequence of random numbers in each run, so a failing body can be
    // produced again.
    std::mt19937 rng(7);
    auto random_bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    };
    // Each byte is one of two values at random, so there is about one bit of content per byte.
    // Codes fitted to the body gain much here over the fixed ones, which spend eight bits on
    // either letter.
    auto two_letters = [&](std::size_t n) {
        std::string s(n, 'a');
        for (char& c : s)
            c = rng() % 2 ? 'a' : '\r';
        return s;
    };
    struct Case {
        std::string name;
        std::string body;
    };
    // The bodies of 4096 and 4097 bytes sit on either side of the size where zlib takes over, so
    // an error in that choice shows in one of them.
    std::vector<Case> cases = {
        {"one byte", "x"},
        {"no repeat", "abcdefghijklmnopqrstuvwxyz0123456789"},
        {"one letter, largest own block", std::string(4096, 'x')},
        {"one letter, first zlib size", std::string(4097, 'x')},
        {"incompressible (stored)", random_bytes(1000)},
        {"incompressible, near the deflate area's size", random_bytes(4000)},
        {"two letters", two_letters(3000)},
        {"long matches far back", random_bytes(300) + std::string(200, 'q') + random_bytes(3000).substr(0, 100)},
    };
    // The bodies of the benchmark set (SDP offers and answers, texts).
    const auto dir = std::filesystem::path(oltest::sourcePath("tests/engine/sipbin/data/sip-bench"));
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".sip")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        // The body starts after the blank line that ends the headers, four characters past the
        // match. A message with nothing after it adds no body case, only the whole text below.
        const std::size_t at = text.find("\r\n\r\n");
        if (at != std::string::npos && text.size() > at + 4)
            cases.push_back({e.path().filename().string() + " body", text.substr(at + 4)});
        cases.push_back({e.path().filename().string() + " whole", text});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string z;
        ASSERT_EQ(sip_bin_deflate(c.body, &z), Z_OK);
        // The 16 spare bytes let a stream that inflates to slightly too much succeed here and fail
        // in the comparison, where the difference can be seen. The length goes in as the room and
        // comes back as the bytes written.
        std::string back(c.body.size() + 16, '\0');
        uLongf n = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                             z.size()),
                  Z_OK);
        back.resize(n);
        EXPECT_EQ(back, c.body);
        // compressBound gives zlib's worst case for this size, so the reference compression cannot
        // fail for lack of room.
        std::string level9(compressBound(c.body.size()), '\0');
        uLongf ln = level9.size();
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(level9.data()), &ln,
                            reinterpret_cast<const Bytef*>(c.body.data()), c.body.size(), 9),
                  Z_OK);
        EXPECT_LE(z.size(), ln);
        // Exactly its size is room enough; a byte less is refused, not overrun.
        std::string tight;
        EXPECT_EQ(sip_bin_deflate(c.body, &tight, z.size()), Z_OK);
        EXPECT_EQ(tight, z);
        EXPECT_NE(sip_bin_deflate(c.body, &tight, z.size() - 1), Z_OK);
    }
}


// Bodies are inflated by an own reader: whatever a peer sends, it must take exactly the streams zlib's
// uncompress takes, with the same bytes, and refuse the others.
namespace inflate_check {

// Reads two digits and skips one separator per step, so the bytes must be written as pairs with a
// single space between: "78 01" gives two bytes, and an empty text gives an empty stream.
std::string fromHex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// zlib's verdict and bytes for `z` with room for `cap` bytes.
int zlibInflate(const std::string& z, std::size_t cap, std::string* out)
{
    out->assign(cap, '\0');
    uLongf n = cap;
    const int rc =
        uncompress(reinterpret_cast<Bytef*>(out->data()), &n, reinterpret_cast<const Bytef*>(z.data()), z.size());
    // On failure the output is emptied, because uncompress may have written part of it. That
    // matches what the own reader leaves after a refusal, which lets agrees compare the bytes in
    // both cases.
    out->resize(rc == Z_OK ? n : 0);
    return rc;
}

// True when the own reader and zlib agree on `z`; the difference in the test's output otherwise.
::testing::AssertionResult agrees(const std::string& z, std::size_t cap = PJSIP_INFLATE_OUT_MAX)
{
    std::string ours, theirs;
    const bool ok = sip_bin_inflate(z, &ours, cap) == Z_OK;
    const bool zok = zlibInflate(z, cap, &theirs) == Z_OK;
    // The exact error codes are not compared, only whether the stream was taken. The bytes are
    // compared afterwards even when both refuse, so leftover output from the own reader counts as
    // a difference.
    if (ok != zok)
        return ::testing::AssertionFailure() << "taken " << ok << ", by zlib " << zok;
    if (ours != theirs)
        return ::testing::AssertionFailure()
               << "inflated to other bytes (" << ours.size() << " and " << theirs.size() << ")";
    return ::testing::AssertionSuccess();
}

// Returns what follows the first blank line of the message. The sample must exist and contain that
// blank line, as there is no check for it here.
std::string sdpBody()
{
    const auto f =
        std::filesystem::path(oltest::sourcePath("tests/engine/sipbin/data/sip-bench/own-2-invite-sdp-audio-video.sip"));
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    return text.substr(text.find("\r\n\r\n") + 4);
}

} // namespace inflate_check

// Streams made by hand: every rule of the format the reader checks, each way.
TEST(SipBinInflate, TakesAndRefusesTheStreamsZlibDoes)
{
    struct Case {
        const char* name;
        const char* hex;
        bool taken;
    };
    const Case cases[] = {
        {"one one-bit distance code", "78 01 15 e1 49 92 24 49 92 04 41 bc 95 e8 ff 8f 20 20 40 5c 08 04 02 4a", true},
        {"no distance code, literals only", "78 01 05 e0 49 92 24 49 92 04 41 bc 15 ff ff 09 04 02 01 25 00 c3", true},
        {"a match with no distance code", "78 01 15 e0 49 92 24 49 92 04 41 bc 95 e8 ff 8f 20 20 c0 41 08 04 02 4a",
         false},
        {"over-subscribed literal code", "78 01 05 e1 49 92 24 49 92 04 41 bc 15 f1 ff 8f 40 44 00 00 00 01", false},
        {"incomplete literal code", "78 01 05 e1 49 92 24 49 92 04 41 bc 95 fe ff 09 42 44 00 62 00 62", false},
        {"no end-of-block code", "78 01 05 e1 49 92 24 49 92 04 41 bc 15 f1 ff 9f 40 04 00 62 00 62", false},
        {"repeat before any length", "78 01 05 e0 49 92 24 49 92 04 41 2c 02 00 62 00 62", false},
        {"zero run past the lengths", "78 01 05 e0 49 92 24 49 92 04 41 fc ff ff ff 17 00 62 00 62", false},
        {"incomplete code-length code", "78 01 05 e0 49 92 24 49 12 04 41 9c 15 ef 7f 09 04 01 00 62 00 62", false},
        {"fixed code 286", "78 01 4b 1c 03 00 00 62 00 62", false},
        {"fixed distance code 30", "78 01 4b 04 3e 00 03 ce 01 85", false},
        {"distance before the start", "78 01 4b 04 42 00 03 ce 01 85", false},
        {"distance to the first byte", "78 01 4b 04 02 00 03 ce 01 85", true},
        {"block type 3", "78 01 07 00 00 00 01", false},
        {"stored length without its complement", "78 01 01 03 00 fc fe 61 62 63 02 4d 01 27", false},
        {"stored block, then a fixed one", "78 01 00 03 00 fc ff 61 62 63 4b 01 00 03 d8 01 8b", true},
        {"header check bits wrong", "78 db cb 48 cd c9 c9 57 c8 40 90 00 3a 2e 06 7d", false},
        {"window over 32 KiB", "88 1c cb 48 cd c9 c9 57 c8 40 90 00 3a 2e 06 7d", false},
        {"preset dictionary", "78 f9 06 2c 02 15 cb 00 11 0a 60 12 00 19 91 04 49", false},
        {"Adler-32 wrong", "78 da cb 48 cd c9 c9 57 c8 40 90 00 3a 2e 06 7c", false},
        {"Adler-32 cut short", "78 da cb 48 cd c9 c9 57 c8 40 90 00 3a 2e 06", false},
        {"bytes after the stream", "78 da cb 48 cd c9 c9 57 c8 40 90 00 3a 2e 06 7d 78 79 7a", true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string z = inflate_check::fromHex(c.hex);
        std::string back;
        // The verdict is checked twice on purpose: against the table, which records what each
        // stream was built to show, and against zlib. Agreement alone would still pass if a
        // mistyped stream were refused by both for some other reason.
        EXPECT_EQ(sip_bin_inflate(z, &back) == Z_OK, c.taken);
        EXPECT_TRUE(inflate_check::agrees(z));
    }
}

// Streams zlib writes at every level, window and strategy, in one block or cut by a full flush (an
// empty stored block between), over bodies that bring out stored, fixed and fitted codes and codes
// longer than the reader's tables, and a long run of the largest byte for the check's sums; then the
// output area just large enough and one byte short.
TEST(SipBinInflate, ReadsWhatZlibWritesAndKeepsToTheArea)
{
    std::mt19937 rng(11);
    std::string skewed; // Fibonacci frequencies: Huffman codes up to 15 bits, past the reader's tables
    // The step sets b to the sum and then a to the old b, so a runs 1, 1, 2, 3, 5 up to 987 for
    // the letters A to P, 2583 bytes in all. The order of the two assignments matters, as the
    // second uses the new b.
    for (std::size_t k = 0, a = 1, b = 1; k < 16; ++k, b = a + b, a = b - a)
        skewed += std::string(a, static_cast<char>('A' + k));
    // Mixing the letters breaks up the runs of equal bytes, which would otherwise be coded as a
    // few matches and leave the letter frequencies without effect on the code lengths.
    std::shuffle(skewed.begin(), skewed.end(), rng);
    std::string noise(3000, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    // Bytes of 0xff past 5552 of them: the most the check's sums can grow before they are reduced.
    const std::string bodies[] = {inflate_check::sdpBody(), skewed, noise, std::string(5000, 'x'), "x",
                                  std::string(8000, '\xff')};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const std::string& body : bodies) {
        for (int level = 0; level <= 9; ++level) {
            // Windows of 9, 12 and 15 bits, that is 512 bytes, 4 KiB and 32 KiB, so the header
            // differs as well as the reach of the matches.
            for (int window = 9; window <= 15; window += 3) {
                for (const int strategy : strategies) {
                    for (const bool flush : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << body.size() << " bytes, level " << level << ", window "
                                                          << window << ", strategy " << strategy
                                                          << ", flush " << flush);
                        // Zeroing the structure matters: null allocator fields tell deflateInit2
                        // to use zlib's own, and it reads them before setting anything else.
                        z_stream zs{};
                        ASSERT_EQ(deflateInit2(&zs, level, Z_DEFLATED, window, 8, strategy), Z_OK);
                        // Room well beyond the usual bound, since some settings and the flush make
                        // the output larger. Each deflate call below must finish in one go, which
                        // it can do only while output space is left.
                        std::string z(2 * compressBound(body.size()) + 64, '\0');
                        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
                        zs.next_out = reinterpret_cast<Bytef*>(z.data());
                        zs.avail_out = static_cast<uInt>(z.size());
                        // With a flush the first half goes in alone. For the one-byte body that
                        // half is 0 bytes, so the flush then comes before any input.
                        zs.avail_in = static_cast<uInt>(flush ? body.size() / 2 : body.size());
                        if (flush) {
                            ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
                        }
                        // The rest of the input: for 2583 bytes with a flush, 1291 went in before
                        // and 1292 follow. next_in needs no reset, as deflate has moved it on.
                        zs.avail_in = static_cast<uInt>(body.size() - (flush ? body.size() / 2 : 0));
                        ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
                        z.resize(zs.total_out);
                        deflateEnd(&zs);
                        std::string back;
                        ASSERT_EQ(sip_bin_inflate(z, &back), Z_OK);
                        EXPECT_EQ(back, body);
                    }
                }
            }
        }
        std::string z;
        ASSERT_EQ(sip_bin_deflate(body, &z), Z_OK);
        std::string back;
        // A cap equal to the body's size must be enough, and one byte less must fail, so the
        // reader may neither ask for spare room nor write past the area.
        EXPECT_EQ(sip_bin_inflate(z, &back, body.size()), Z_OK);
        EXPECT_NE(sip_bin_inflate(z, &back, body.size() - 1), Z_OK);
        if (body.size() > 1) { // zlib's uncompress takes an area of 0 as one of 1
            EXPECT_TRUE(inflate_check::agrees(z, body.size() - 1));
        }
    }
}

// Every single-bit change and every cut of a deflated SDP body, in its own block form and in zlib's,
// taken or refused as zlib does.
TEST(SipBinInflate, EveryBitFlipAndCutOfABodyGetsZlibsVerdict)
{
    const std::string body = inflate_check::sdpBody();
    std::string own;
    ASSERT_EQ(sip_bin_deflate(body, &own), Z_OK);
    std::string level9(compressBound(body.size()), '\0');
    uLongf n = level9.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(level9.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                        body.size(), 9),
              Z_OK);
    // Cuts the buffer to the bytes really written. Without it the flips and cuts below would
    // mostly hit unused zeros behind the stream.
    level9.resize(n);
    for (const std::string& z : {own, level9}) {
        // Walks the stream bit by bit from the lowest bit of each byte: bit 13 is byte 1 with the
        // mask 1 << 5. Each change is made on a fresh copy, so exactly one bit differs.
        for (std::size_t bit = 0; bit < z.size() * 8; ++bit) {
            std::string m = z;
            m[bit / 8] = static_cast<char>(m[bit / 8] ^ (1 << (bit % 8)));
            // A flip is not expected to be refused as such: padding bits before the check sum, for
            // instance, carry no data. The test therefore asks for zlib's verdict and bytes,
            // whichever they are.
            EXPECT_TRUE(inflate_check::agrees(m)) << "bit " << bit;
        }
        // Lengths run from 0 to one less than the full size, so the empty stream is covered and
        // the intact one is left out.
        for (std::size_t len = 0; len < z.size(); ++len)
            EXPECT_TRUE(inflate_check::agrees(z.substr(0, len))) << "cut at " << len;
    }
}

} // namespace
