// The base64 decoder of key texts (size bound, padding, skipped and refused characters) and the encoder
// of SDES keys.
#include "pjlib/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: a text, the flags it is decoded with, and what must come back. The text is
// held as a std::string, so its size is passed on rather than searched for.
struct DecodeCase {
    const char* name;
    std::string text;
    unsigned flags;
    std::string bytes;  // what comes out
    int result;
    // Index in text of the refused character. It is 0 when nothing was refused as well, so only
    // result tells that apart from a refusal at index 0, as in LinesRefuseTab.
    size_t bad_char;
};

std::string decode(const std::string& text, unsigned flags, size_t out_size, int* result, size_t* bad)
{
    // The extra byte keeps data() a real pointer when out_size is 0, since a null output is a
    // request for the bound. The 0xEE fill makes a byte that was counted but not written show up
    // in the comparison.
    std::vector<unsigned char> out(out_size + 1, 0xEE);
    size_t n = Base64DecodeEx(text.data(), text.size(), out.data(), out_size, flags, bad, result);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

TEST(Base64Decode, Table)
{
    // In ThreePadsKeepThreeBytesAndStop, Y has the value 24, and 24 << 2 is 0x60, the backquote;
    // the pads supply zero bits for the other two bytes. That row needs an explicit length because
    // its bytes include zeros.
    const DecodeCase cases[] = {
        {"FourSymbolsAreThreeBytes", "YWJj", 0, "abc", BASE64_OK, 0},
        {"OnePadIsTwoBytes", "YWI=", 0, "ab", BASE64_OK, 0},
        {"TwoPadsAreOneByte", "YQ==", 0, "a", BASE64_OK, 0},
        {"PaddingStopsTheText", "YQ==YWJj", 0, "a", BASE64_OK, 0},
        {"ThreePadsKeepThreeBytesAndStop", "Y===YWJj", 0, std::string("`\0\0", 3), BASE64_OK, 0},
        {"LeftoverSymbolsAreDropped", "YWJjZA", 0, "abc", BASE64_OK, 0},
        {"EmptyText", "", 0, "", BASE64_OK, 0},
        {"OtherCharactersAreSkipped", "YW*J\nj", 0, "abc", BASE64_OK, 0},
        {"StrictSkipsWhiteSpace", "YW J\tj\r\n", BASE64_FLAG_STRICT, "abc", BASE64_OK, 0},
        {"StrictRefusesOthers", "YW*Jj", BASE64_FLAG_STRICT, "", BASE64_BAD_CHARACTER, 2},
        {"LinesSkipLineBreaks", "YWJj\r\nZGVm", BASE64_FLAG_LINES, "abcdef", BASE64_OK, 0},
        {"LinesRefuseSpace", "YWJj ZGVm", BASE64_FLAG_LINES, "", BASE64_BAD_CHARACTER, 4},
        {"LinesRefuseTab", "\tYWJj", BASE64_FLAG_LINES, "", BASE64_BAD_CHARACTER, 0},
        {"LinesSkipOthersUnlessStrict", "YW*Jj", BASE64_FLAG_LINES, "abc", BASE64_OK, 0},
        {"LinesAndStrictRefuseOthers", "YW*Jj", BASE64_FLAG_LINES | BASE64_FLAG_STRICT, "", BASE64_BAD_CHARACTER, 2},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither start value is an expected one, so the decoder has to write both outputs, on
        // success too.
        int result = -1;
        size_t bad = 99;
        // Three bytes for each started group of four characters: 6 characters give 3 * (9 / 4) = 6
        // bytes of room.
        std::string got = decode(c.text, c.flags, 3 * ((c.text.size() + 3) / 4), &result, &bad);
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(bad, c.bad_char);
    }
}

TEST(Base64Decode, BoundAndTooSmallOutput)
{
    // without an output the bound of the whole text, every character counted
    EXPECT_EQ(Base64Decode("YWJj", 4, nullptr, 0), 3u);
    // The partial group counts as a full one in the bound, although decoding this text yields only
    // 3 bytes.
    EXPECT_EQ(Base64Decode("YWJjZA", 6, nullptr, 0), 6u);
    // 44 characters are 11 groups, so the bound is 33, while the 42 symbols before the padding
    // carry only 31 whole bytes.
    const std::string key44(42, 'A');
    EXPECT_EQ(Base64Decode((key44 + "==").data(), 44, nullptr, 0), 33u);
    // an output below the bound decodes nothing
    int result = -1;
    EXPECT_EQ(decode("YWJj", 0, 2, &result, nullptr), "");
    EXPECT_EQ(result, BASE64_OUTPUT_TOO_SMALL);
    unsigned char small[2] = {};
    EXPECT_EQ(Base64Decode("YWJj", 4, small, sizeof small), 0u);
}

TEST(Base64Encode, RoundTripsEveryLengthAndByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Lengths 0 to 4 and 29 to 31 cover each remainder of a division by 3, and so each amount of
    // padding; 256 brings in every byte value.
    for (size_t len : {0u, 1u, 2u, 3u, 4u, 29u, 30u, 31u, 256u}) {
        const std::string data = all.substr(0, len);
        const std::string text = pj_base64_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EXPECT_EQ(text.size(), 4 * ((len + 2) / 3));
        int result = -1;
        // Strict decoding makes a character outside the alphabet fail here instead of being
        // skipped, and the output is sized by the decoder's own bound.
        EXPECT_EQ(decode(text, BASE64_FLAG_STRICT, Base64Decode(text.data(), text.size(), nullptr, 0), &result, nullptr),
                  data)
            << len;
    }
    EXPECT_EQ(pj_base64_encode(reinterpret_cast<const unsigned char*>("abc"), 3), "YWJj");
}

} // namespace
