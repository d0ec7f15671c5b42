#pragma once
// Helpers shared by the codec's sources (not part of the interface).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pjlib/byteorder.h"
#include "pjlib/log.h"
#include "pjlib/scanner.h"
#include "pjlib/string.h"

#define SIP_BIN_LOG(level, args) PJ_LOG(level, args)

namespace sipbin {

// Case-insensitive comparison of texts (ASCII).
using ::pj_iequals;
inline bool iequals(std::string_view a, std::string_view b) { return pj_iequals(a, b); }

// The STUN magic cookie of RFC 5389 that addresses and ports are XORed with.
inline constexpr std::uint32_t kMagicCookie = 0x2112A442;
inline constexpr std::uint16_t kPortMask = 0x2112;

} // namespace sipbin
