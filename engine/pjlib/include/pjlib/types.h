#pragma once
// Basic types of the engine's base library. Names follow the pj_* convention the SIP and media
// layers are written against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using pj_status_t = int;
using pj_bool_t = int;
using pj_int32_t = std::int32_t;
using pj_uint32_t = std::uint32_t;
using pj_int16_t = std::int16_t;
using pj_uint16_t = std::uint16_t;
using pj_uint8_t = std::uint8_t;
using pj_int64_t = std::int64_t;
using pj_uint64_t = std::uint64_t;
using pj_size_t = std::size_t;
using pj_ssize_t = std::ptrdiff_t;

constexpr pj_status_t PJ_SUCCESS = 0;
constexpr pj_bool_t PJ_TRUE = 1;
constexpr pj_bool_t PJ_FALSE = 0;

// A counted, non-owning string, as the C interfaces of the stack pass text.
struct pj_str_t {
    char* ptr = nullptr;
    pj_ssize_t slen = 0;

    std::string_view view() const { return ptr ? std::string_view(ptr, static_cast<size_t>(slen)) : std::string_view(); }
};

inline pj_str_t pj_str(char* s)
{
    pj_str_t r;
    r.ptr = s;
    r.slen = s ? static_cast<pj_ssize_t>(std::char_traits<char>::length(s)) : 0;
    return r;
}
