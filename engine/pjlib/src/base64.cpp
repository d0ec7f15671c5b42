/*
 * Converts between Base64 text and bytes, for callers that supply the output buffer when decoding
 * and take a string when encoding. The decoder sorts each character through the symbol table, lets
 * the flags decide whether a foreign character is skipped or ends the call, and turns each full
 * group of four symbols into up to three bytes. The encoder runs the other way and pads its last
 * group.
 */
#include "pjlib/base64.h"

namespace {

// The 6-bit value of an alphabet character, -1 for "=", -2 for any other character.
constexpr int symbol_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return -1;
    return -2;
}

// Whether a character outside the alphabet is refused under the flags.
bool refused(unsigned char c, unsigned flags)
{
    // BASE64_FLAG_LINES takes precedence. With it, line breaks pass and other blanks are refused
    // even without the strict flag, which then only decides about the remaining characters. Strict
    // alone lets blanks and line breaks through.
    const bool strict = (flags & BASE64_FLAG_STRICT) != 0;
    const bool line_breaks = c == '\n' || c == '\r';
    const bool other_space = c == '\b' || c == '\t' || c == '\v' || c == ' ';
    if (flags & BASE64_FLAG_LINES) {
        if (line_breaks)
            return false;
        if (other_space)
            return true;
        return strict;
    }
    if (strict)
        return !(line_breaks || other_space);
    return false;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::size_t Base64DecodeEx(const char* text, std::size_t len, unsigned char* out, std::size_t out_size,
                           unsigned flags, std::size_t* bad_char, int* result)
{
    if (result)
        *result = BASE64_OK;
    if (bad_char)
        *bad_char = 0;
    // The bound counts every input character, skipped ones too, so it may exceed what is written:
    // 5 characters give 3 * (8 / 4) = 6. A null out is the way to ask for this size.
    const std::size_t bound = 3 * ((len + 3) / 4);
    if (!out)
        return bound;
    if (out_size < bound) {
        if (result)
            *result = BASE64_OUTPUT_TOO_SMALL;
        return 0;
    }
    if (!text || len == 0)
        return 0;

    std::size_t written = 0;
    unsigned symbols[4] = {};
    unsigned count = 0;
    unsigned padding = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int v = symbol_value(c);
        if (v == -2) {
            if (refused(c, flags)) {
                if (result)
                    *result = BASE64_BAD_CHARACTER;
                if (bad_char)
                    *bad_char = i;
                return 0;
            }
            continue;
        }
        // Padding enters the group as zero bits and is counted, so that the bytes it stands for
        // can be left off below.
        if (v == -1) {
            ++padding;
            v = 0;
        } else {
            padding = 0;
        }
        symbols[count++] = static_cast<unsigned>(v);
        if (count < 4)
            continue;
        count = 0;
        // "TWE=" gives 19, 22, 4, 0, hence the bytes 77, 97, 0; with one "=" only the first two,
        // "Ma", are kept.
        const unsigned char bytes[3] = {static_cast<unsigned char>(symbols[0] << 2 | symbols[1] >> 4),
                                        static_cast<unsigned char>(symbols[1] << 4 | symbols[2] >> 2),
                                        static_cast<unsigned char>(symbols[2] << 6 | symbols[3])};
        // three or four "=" cannot end a proper group: the group is taken whole and the text ends there
        const unsigned take = padding == 1 ? 2 : padding == 2 ? 1 : 3;
        for (unsigned k = 0; k < take; ++k)
            out[written++] = bytes[k];
        if (padding > 0)
            break;
    }
    // Symbols of a last group with fewer than four are dropped without an error.
    return written;
}

std::size_t Base64Decode(const char* text, std::size_t len, unsigned char* out, std::size_t out_size)
{
    return Base64DecodeEx(text, len, out, out_size, 0, nullptr, nullptr);
}

std::string pj_base64_encode(const unsigned char* data, std::size_t len)
{
    std::string out;
    out.reserve(4 * ((len + 2) / 3));
    for (std::size_t i = 0; i < len; i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < len ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < len ? data[i + 2] : 0;
        // A lone byte 77 gives the indices 19 and 16, then two pads: "TQ==".
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 << 4 | b1 >> 4) & 63];
        out += i + 1 < len ? kAlphabet[(b1 << 2 | b2 >> 6) & 63] : '=';
        out += i + 2 < len ? kAlphabet[b2 & 63] : '=';
    }
    return out;
}
