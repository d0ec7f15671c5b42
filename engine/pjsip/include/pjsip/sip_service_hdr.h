#pragma once
// The service's private SIP headers: "P-KTRL-Flag" (a list of flag names), "P-KTRL-Feature" (the
// process-wide feature list), "P-SDK-Capability", "P-SDK-NetType", "P-Ext-Token" and
// "P-Registrar-Error". The binary forms of these headers are in sip_bin_writer.h.
#include "pjsip/sip_msg.h"

#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view PJSIP_KTRL_FLAG_HDR = "P-KTRL-Flag";
inline constexpr std::string_view PJSIP_KTRL_FEATURE_HDR = "P-KTRL-Feature";
inline constexpr std::string_view PJSIP_SDK_CAPABILITY_HDR = "P-SDK-Capability";
inline constexpr std::string_view PJSIP_SDK_NETTYPE_HDR = "P-SDK-NetType";
inline constexpr std::string_view PJSIP_EXT_TOKEN_HDR = "P-Ext-Token";
inline constexpr std::string_view PJSIP_REGISTRAR_ERROR_HDR = "P-Registrar-Error";

// The fixed value of "P-SDK-Capability".
inline constexpr std::string_view PJSIP_SDK_CAPABILITY_VALUE = "1100000000000000";

// 1 when the message has a "P-KTRL-Flag" header whose list holds `flag` (names compared without regard
// to case), else 0. A received value is read with the "Require" grammar on a copy; a value that does
// not parse is logged ("Error parsing P-KTRL-Flag header") and counts as no flag.
int pjsip_msg_has_ktrl_flag(const pjsip_msg* msg, std::string_view flag);

// Adds the flag names, in the order given, to the message's "P-KTRL-Flag" list header (created from
// `pool` when the message has none: one header per message). Null when the list would pass 32 names.
pjsip_generic_array_hdr* pjsip_msg_add_ktrl_flags(pj_pool_t* pool, pjsip_msg* msg, std::span<const char* const> flags);

// The process-wide "P-KTRL-Feature" list: a name is appended unless the same name (compared exactly)
// is present or the list holds 32 names already; true when it was appended.
bool pjsip_ktrl_feature_add(std::string_view name);
// A copy of the feature header in `pool`, or null while no feature was added.
pjsip_generic_array_hdr* pjsip_ktrl_feature_hdr_clone(pj_pool_t* pool);
// Forgets every feature (engine shutdown).
void pjsip_ktrl_feature_clear();

// The "P-SDK-NetType" value of a stored network type: its low byte names one of "nt_unknown" ...
// "nt_4gmobile"; any other code gives "nt_unknown".
std::string_view pjsip_sdk_nettype_name(unsigned stored_type);
// The code sent for an engine network type (0 unknown, 1 ADSL, 2 Wi-Fi, 3 FDDI, 4 GPRS, 5-7 3G, 8):
// Wi-Fi is reported as ADSL and each later type moves down by one; unknown types give 0.
unsigned pjsip_sdk_nettype_code(int engine_type);

// The "P-Ext-Token" value: r="realm", t="token".
std::string pjsip_ext_token_value(std::string_view realm, std::string_view token);

// True when a "P-Registrar-Error" value reports too many registered contacts (its first 28
// characters, compared exactly).
bool pjsip_registrar_error_too_many_contacts(std::string_view value);
