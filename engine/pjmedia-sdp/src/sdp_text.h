#pragma once
// Small text helpers shared by the description parser, the attribute readers and the negotiator.
#include "pjlib/types.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace pjsdp {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Whole text as an unsigned decimal no larger than max; false for empty text, another character or
// overflow.
template <typename T>
bool parseUnsigned(std::string_view s, T* out, T max = std::numeric_limits<T>::max())
{
    if (s.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!isDigit(c))
            return false;
        unsigned d = static_cast<unsigned>(c - '0');
        if (v > (static_cast<std::uint64_t>(max) - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = static_cast<T>(v);
    return true;
}

// Splits off the next blank-separated token (runs of blanks count as one separator).
inline std::string_view nextToken(std::string_view* rest)
{
    std::string_view s = *rest;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    size_t n = 0;
    while (n < s.size() && !isBlank(s[n]))
        ++n;
    std::string_view tok = s.substr(0, n);
    s.remove_prefix(n);
    *rest = s;
    return tok;
}

// RFC 4566 token characters (attribute names, bandwidth modifiers, media and address types).
inline bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '{': case '|': case '}': case '~':
        return true;
    default:
        return false;
    }
}

inline bool isToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

} // namespace pjsdp
