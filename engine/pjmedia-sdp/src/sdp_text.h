#pragma once
// The SDP readers' names for the base library's scanner (pjlib/scanner.h): the description parser,
// the attribute readers and the negotiator split lines, tokens and numbers through these.
#include "pjlib/scanner.h"
#include "pjlib/types.h"

#include <limits>
#include <string_view>

namespace pjsdp {

inline bool isDigit(char c) { return pj::chars::digit(c); }
inline bool isBlank(char c) { return pj::chars::blank(c); }

inline std::string_view trim(std::string_view s) { return pj::trim(s); }

// Whole text as an unsigned decimal no larger than max; false for empty text, another character or
// overflow.
template <typename T>
bool parseUnsigned(std::string_view s, T* out, T max = std::numeric_limits<T>::max())
{
    return pj::parse_unsigned(s, out, max);
}

// Splits off the next blank-separated token (runs of blanks count as one separator).
inline std::string_view nextToken(std::string_view* rest)
{
    pj::Scanner sc(*rest);
    std::string_view tok = sc.token();
    *rest = sc.rest();
    return tok;
}

// The leading run of text up to the first blank (a format number before its parameters).
inline constexpr pj::CharClass kNonBlank = pj::chars::blank.inverted();
inline std::string_view firstWord(std::string_view s)
{
    pj::Scanner sc(s);
    return sc.span(kNonBlank);
}

// The next line of text (LF or CRLF ended; the end of text ends the last one).
inline std::string_view nextLine(std::string_view* rest)
{
    pj::Scanner sc(*rest);
    std::string_view line = sc.until('\n');
    sc.accept('\n');
    *rest = sc.rest();
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// RFC 4566 token characters (attribute names, bandwidth modifiers, media and address types).
inline constexpr pj::CharClass kTokenChars = pj::CharClass(pj::chars::alnum).add("!#$%&'*+-.^_`{|}~");
inline bool isTokenChar(char c) { return kTokenChars(c); }
inline bool isToken(std::string_view s) { return pj::all_of(s, kTokenChars); }

} // namespace pjsdp
