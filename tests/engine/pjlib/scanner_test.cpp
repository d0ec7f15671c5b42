// The shared text scanner and byte-order helpers: the edges a reader relies on (line ends at every
// offset of the 16-byte steps, numbers at their limit, tokens over runs of separators).
#include "pjlib/byteorder.h"
#include "pjlib/scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(PjScanner, FindEolMatchesAByteLoopAtEveryOffset)
{
    // Lengths 0 to 39 take in ranges with no full 16-byte step, with one and with two, and tails
    // of different lengths after them.
    for (size_t len = 0; len < 40; ++len) {
        // The round with at equal to len places no line end, and the search must then return the
        // end of the range.
        for (size_t at = 0; at <= len; ++at) {
            for (char eol : {'\r', '\n'}) {
                std::string s(len, 'x');
                if (at < len)
                    s[at] = eol;
                const char* b = s.data();
                const char* got = pj::find_eol(b, b + len);
                EXPECT_EQ(got - b, static_cast<std::ptrdiff_t>(at)) << "len " << len << " at " << at;
            }
        }
    }
    // The first of several line ends, with bytes past the end of the range never looked at.
    const std::string s = "abcdefghijklmnopq\nr\rs";
    // The letters a to q fill indexes 0 to 16, so the first line end is at 17, just past one
    // 16-byte step.
    EXPECT_EQ(pj::find_eol(s.data(), s.data() + s.size()) - s.data(), 17);
    // The range now stops right before the line end, which must not be found.
    EXPECT_EQ(pj::find_eol(s.data(), s.data() + 17), s.data() + 17);
}

TEST(PjScanner, NumbersStopAtTheirLimitWithoutWrapping)
{
    // taken is how far the cursor moves. A refused number leaves it where it was, so the caller
    // can still read the same text another way.
    struct Case {
        const char* text;
        std::uint64_t max;
        bool ok;
        std::uint64_t value;
        size_t taken;
    } cases[] = {
        {"65535;", 65535, true, 65535, 5},
        {"65536", 65535, false, 0, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX, 20},
        {"18446744073709551616", UINT64_MAX, false, 0, 0},
        {"x1", 10, false, 0, 0},
        {"007", 10, true, 7, 3},
    };
    for (const Case& c : cases) {
        pj::Scanner sc{std::string_view(c.text)};
        std::uint64_t v = 0;
        EXPECT_EQ(sc.number(&v, c.max), c.ok) << c.text;
        EXPECT_EQ(sc.p - c.text, static_cast<std::ptrdiff_t>(c.taken)) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        std::uint64_t whole = 0;
        // parse_unsigned gets only the digits that were taken: "65535;" becomes "65535". For a
        // refused row the view is empty, and that must fail too.
        EXPECT_EQ(pj::parse_unsigned(std::string_view(c.text, c.taken ? c.taken : 0), &whole, c.max), c.ok) << c.text;
    }
    unsigned char small = 0;
    EXPECT_FALSE(pj::parse_unsigned(std::string_view("256"), &small, static_cast<unsigned char>(255)));
    // 12 is within the limit, but parse_unsigned wants the whole text to be digits and refuses the
    // trailing space.
    EXPECT_FALSE(pj::parse_unsigned(std::string_view("12 "), &small, static_cast<unsigned char>(255)));
}

TEST(PjScanner, TokensSpansAndClasses)
{
    pj::Scanner sc{std::string_view("  m=audio \t 5004  RTP/AVP ")};
    EXPECT_EQ(sc.token(), "m=audio");
    EXPECT_EQ(sc.token(), "5004");
    EXPECT_EQ(sc.token(), "RTP/AVP");
    // Only a space is left: the token is empty and the separator is consumed, so the scanner
    // stands at its end.
    EXPECT_EQ(sc.token(), "");
    EXPECT_TRUE(sc.eof());

    pj::Scanner kv{std::string_view("name=value;rest")};
    // until stops in front of the separator, which is why accept has to consume it before the
    // value is read.
    EXPECT_EQ(kv.until('='), "name");
    EXPECT_TRUE(kv.accept('='));
    EXPECT_EQ(kv.span(pj::chars::alpha), "value");
    // The character sought doesn't occur, so the whole rest is returned.
    EXPECT_EQ(kv.until('#'), ";rest");

    EXPECT_EQ(pj::trim(" \t a b \t"), "a b");
    EXPECT_TRUE(pj::all_of("0aF9", pj::chars::hexdigit));
    // Empty text doesn't count as all digits, so a caller needs no separate check for it.
    EXPECT_FALSE(pj::all_of("", pj::chars::hexdigit));
    EXPECT_FALSE(pj::chars::alnum('\0'));
    EXPECT_FALSE(pj::chars::alnum('\xC3')); // bytes above 127 are in no ASCII class
    EXPECT_EQ(pj::hex_value('0'), 0);
    EXPECT_EQ(pj::hex_value('f'), 15);
    EXPECT_EQ(pj::hex_value('F'), 15);
    EXPECT_EQ(pj::hex_value('g'), -1);
    // Where char is signed this is a negative value, so it must not be used directly as a table
    // index.
    EXPECT_EQ(pj::hex_value('\xff'), -1);
}

TEST(PjByteOrder, BigEndianRoundTrip)
{
    std::uint8_t b[6] = {};
    pj::put_be16(b, 0xA1B2);
    // Written at offset 2, right behind the 16-bit value. The most significant byte comes first
    // whatever the host's own order.
    pj::put_be32(b + 2, 0xC3D4E5F6);
    const std::uint8_t want[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[i], want[i]);
    EXPECT_EQ(pj::get_be16(b), 0xA1B2);
    EXPECT_EQ(pj::get_be32(b + 2), 0xC3D4E5F6u);
}
