#pragma once
// Text scanning shared by the engine's readers (SIP messages and URIs, SDP lines and attribute
// values): character classes as 256-entry tables built at compile time, so a reader tests one byte
// with one load; hex digit values; the first line end of a text; and a cursor over a counted text
// that takes spans of a class, decimal numbers without overflow and blank-separated tokens.
// Everything here works on views into the caller's bytes and never copies.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pj {

// A set of bytes.
class CharClass {
public:
    constexpr CharClass() = default;
    constexpr explicit CharClass(std::string_view chars) { add(chars); }

    constexpr CharClass& add(std::string_view chars)
    {
        for (char c : chars)
            t_[static_cast<unsigned char>(c)] = true;
        return *this;
    }
    constexpr CharClass& add(const CharClass& o)
    {
        for (int i = 0; i < 256; ++i)
            t_[i] = t_[i] || o.t_[i];
        return *this;
    }
    constexpr CharClass& addRange(char lo, char hi)
    {
        for (int c = static_cast<unsigned char>(lo); c <= static_cast<unsigned char>(hi); ++c)
            t_[c] = true;
        return *this;
    }
    constexpr CharClass& remove(std::string_view chars)
    {
        for (char c : chars)
            t_[static_cast<unsigned char>(c)] = false;
        return *this;
    }
    // Every byte not in this set.
    constexpr CharClass inverted() const
    {
        CharClass r;
        for (int i = 0; i < 256; ++i)
            r.t_[i] = !t_[i];
        return r;
    }

    constexpr bool operator()(char c) const { return t_[static_cast<unsigned char>(c)]; }
    constexpr bool has(unsigned char c) const { return t_[c]; }

private:
    bool t_[256] = {};
};

constexpr CharClass operator|(CharClass a, const CharClass& b) { return a.add(b); }

// The classes every reader needs.
namespace chars {
inline constexpr CharClass digit = CharClass().addRange('0', '9');
inline constexpr CharClass alpha = CharClass().addRange('a', 'z').addRange('A', 'Z');
inline constexpr CharClass alnum = alpha | digit;
inline constexpr CharClass hexdigit = CharClass(digit).addRange('a', 'f').addRange('A', 'F');
inline constexpr CharClass blank = CharClass(" \t");
inline constexpr CharClass eol = CharClass("\r\n");
} // namespace chars

namespace detail {
struct HexTable {
    signed char v[256];
    constexpr HexTable() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = -1;
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            v['a' + i] = static_cast<signed char>(10 + i);
            v['A' + i] = static_cast<signed char>(10 + i);
        }
    }
};
inline constexpr HexTable kHex{};
} // namespace detail

// The value of a hex digit (either case), or -1.
constexpr int hex_value(char c) { return detail::kHex.v[static_cast<unsigned char>(c)]; }

// The first CR or LF in [p, end), or end. Header lines are short, so this looks at 16 bytes a
// step where the processor allows it.
inline const char* find_eol(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (m)
            return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// Whole text as an unsigned decimal no larger than max; false for empty text, any other character
// or overflow (never wraps).
template <typename T>
constexpr bool parse_unsigned(std::string_view s, T* out, T max)
{
    if (s.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!chars::digit(c))
            return false;
        auto d = static_cast<unsigned>(c - '0');
        if (v > (static_cast<std::uint64_t>(max) - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = static_cast<T>(v);
    return true;
}

// Text without the leading and trailing bytes of a class (blanks by default).
constexpr std::string_view trim(std::string_view s, const CharClass& cls = chars::blank)
{
    while (!s.empty() && cls(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && cls(s.back()))
        s.remove_suffix(1);
    return s;
}

// Whether every byte of a non-empty text is in the class.
constexpr bool all_of(std::string_view s, const CharClass& cls)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!cls(c))
            return false;
    return true;
}

// A cursor over [p, end). Spans and tokens are views into the scanned text. The loops run on a
// local copy of the position: a byte read could alias the cursor itself, and the compiler would
// otherwise store the position on every step.
struct Scanner {
    const char* p = nullptr;
    const char* end = nullptr;

    constexpr Scanner() = default;
    constexpr Scanner(const char* b, const char* e) : p(b), end(e) {}
    constexpr explicit Scanner(std::string_view s) : p(s.data()), end(s.data() + s.size()) {}

    constexpr bool eof() const { return p >= end; }
    constexpr char peek() const { return p < end ? *p : '\0'; }
    constexpr std::string_view rest() const { return {p, static_cast<std::size_t>(end - p)}; }
    constexpr bool accept(char c)
    {
        if (p >= end || *p != c)
            return false;
        ++p;
        return true;
    }
    // The run of bytes of the class at the cursor (possibly empty).
    constexpr std::string_view span(const CharClass& cls)
    {
        const char* s = p;
        const char* q = s;
        const char* e = end;
        while (q < e && cls(*q))
            ++q;
        p = q;
        return {s, static_cast<std::size_t>(q - s)};
    }
    constexpr void skip(const CharClass& cls) { span(cls); }
    // Everything up to the first byte c (not taken), or the rest.
    std::string_view until(char c)
    {
        const char* s = p;
        const void* f = p < end ? std::memchr(p, c, static_cast<std::size_t>(end - p)) : nullptr;
        p = f ? static_cast<const char*>(f) : end;
        return {s, static_cast<std::size_t>(p - s)};
    }
    // The next run of bytes outside sep after skipping sep (runs of separators count as one);
    // empty at the end.
    constexpr std::string_view token(const CharClass& sep = chars::blank)
    {
        skip(sep);
        const char* s = p;
        const char* q = s;
        const char* e = end;
        while (q < e && !sep(*q))
            ++q;
        p = q;
        return {s, static_cast<std::size_t>(q - s)};
    }
    // Unsigned decimal at the cursor, at most max. False (cursor where it was) when there is no
    // digit or the value would pass max.
    template <typename T>
    constexpr bool number(T* out, T max)
    {
        const char* q = p;
        const char* e = end;
        std::uint64_t v = 0;
        while (q < e && chars::digit(*q)) {
            auto d = static_cast<unsigned>(*q - '0');
            if (v > (static_cast<std::uint64_t>(max) - d) / 10)
                return false;
            v = v * 10 + d;
            ++q;
        }
        if (q == p)
            return false;
        p = q;
        *out = static_cast<T>(v);
        return true;
    }
};

} // namespace pj
