#pragma once
// Helpers shared by the codec's sources (not part of the interface).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pjlib/string.h"

#if __has_include("pjlib/log.h")
#include "pjlib/log.h"
#define SIP_BIN_LOG(level, args) PJ_LOG(level, args)
#else
namespace sipbin {
// Logging lands with the base library's log; until then lines are checked and dropped.
[[gnu::format(printf, 2, 3)]] inline void log_discard(const char*, const char*, ...) {}
} // namespace sipbin
#define SIP_BIN_LOG(level, args) ::sipbin::log_discard args
#endif

namespace sipbin {

// Case-insensitive comparison of texts (ASCII).
using ::pj_iequals;
inline bool iequals(std::string_view a, std::string_view b) { return pj_iequals(a, b); }

inline int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t get32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The STUN magic cookie of RFC 5389 that addresses and ports are XORed with.
inline constexpr std::uint32_t kMagicCookie = 0x2112A442;
inline constexpr std::uint16_t kPortMask = 0x2112;

} // namespace sipbin
