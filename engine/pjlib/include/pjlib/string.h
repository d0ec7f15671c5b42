/*
 * Folds only A-Z, byte by byte, so results ignore the locale; also presents a view as a pj_str_t
 * without copying.
 */
#pragma once
// Text helpers of the engine: case-insensitive compares (ASCII) over counted strings.
#include "pjlib/types.h"

#include <string_view>

inline char pj_tolower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline int pj_stricmp(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char x = pj_tolower(a[i]), y = pj_tolower(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // The common prefix matched, so the shorter text sorts first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool pj_iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (pj_tolower(a[i]) != pj_tolower(b[i]))
            return false;
    return true;
}

inline pj_str_t pj_str_view(std::string_view v)
{
    pj_str_t r;
    // The result shares v's bytes, which must outlive it and may be read-only or lack a
    // terminating zero.
    r.ptr = const_cast<char*>(v.data());
    r.slen = static_cast<pj_ssize_t>(v.size());
    return r;
}
