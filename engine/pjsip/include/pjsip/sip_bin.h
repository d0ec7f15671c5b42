#pragma once
// Binary SIP: a compact, lossy form of SIP messages exchanged with the service's edge proxy.
//
// A packet is the byte 2, a 16-bit big-endian length and a tree of attributes. Each attribute is one
// id byte and a value whose layout the id's value type fixes (fixed width, short or long string,
// short or long nested list of attributes). The process-wide handler table `sip_bin_parser_handler`
// binds every id to its writer, its reader and the texts the reader produces; it is filled by
// `sip_bin_init` (called when the SIP endpoint is created) and only read afterwards.
#include "pjlib/errno.h"
#include "pjlib/pool.h"
#include "pjlib/types.h"
#include "pjsip/sip_errno.h"
#include "pjsip/sip_msg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Attribute ids.
enum sip_bin_attr_id : std::uint8_t {
    SIP_BIN_MSG = 2,
    SIP_BIN_REQUEST_LINE = 8,
    SIP_BIN_RR = 9,
    SIP_BIN_ROUTE = 10,
    SIP_BIN_VIA_TCP = 11,
    SIP_BIN_FROM = 12,
    SIP_BIN_TO = 13,
    SIP_BIN_CALL_ID = 14,
    SIP_BIN_CSEQ = 15,
    SIP_BIN_CONTACT = 16,
    SIP_BIN_UA = 17,
    SIP_BIN_CONTENT_TYPE = 18,
    SIP_BIN_CONTENT_LEN = 19,
    SIP_BIN_RACK = 20,
    SIP_BIN_RSEQ = 21,
    SIP_BIN_AUTH_REALM_ID = 22,
    SIP_BIN_MIN_SE = 23,
    SIP_BIN_EXPIRES = 24,
    SIP_BIN_WWW_AUTHENTICATE = 25,
    SIP_BIN_PROXY_AUTHENTICATE = 26,
    SIP_BIN_FLOW_TIMER = 27,
    SIP_BIN_PATH = 28,
    SIP_BIN_PROXY_AUTHORIZATION = 29,
    SIP_BIN_AUTHORIZATION = 30,
    SIP_BIN_STATUS_LINE = 31,
    SIP_BIN_VERSION = 32,
    SIP_BIN_P_EXT_TOKEN = 33,
    SIP_BIN_P_KTRL_FLAG = 34,
    SIP_BIN_P_KTRL_FEATURE = 35,
    SIP_BIN_REASON_HDR = 36,
    SIP_BIN_P_REGISTRAR_ERROR = 37,
    SIP_BIN_METHOD = 38,
    SIP_BIN_VIA_UDP = 39,
    SIP_BIN_VIA_TLS = 40,
    SIP_BIN_AUTH_QOP = 41,
    SIP_BIN_AUTH_CNONCE = 42,
    SIP_BIN_AUTH_NC = 43,
    SIP_BIN_REQ_LIN_URI = 44,
    SIP_BIN_URI = 45,
    SIP_BIN_URI_USERINFO = 46,
    SIP_BIN_URI_DOMAIN = 47,
    SIP_BIN_URI_HOST = 48,
    SIP_BIN_URI_PORT = 49,
    SIP_BIN_URI_TRANSPORT_TCP = 50,
    SIP_BIN_VIA_BRANCH_COMMON = 51,
    SIP_BIN_VIA_RPORT = 52,
    SIP_BIN_VIA_BRANCH_PJ = 53,
    SIP_BIN_URI_OB = 54,
    SIP_BIN_URI_LR = 55,
    SIP_BIN_VIA_I = 56,
    SIP_BIN_VIA_RECEIVED = 57,
    SIP_BIN_TAG = 58,
    SIP_BIN_REG_ID = 59,
    SIP_BIN_INSTANCE = 60,
    SIP_BIN_CONTACT_EXPIRES = 61,
    SIP_BIN_SESS_EXPIRES = 62,
    SIP_BIN_REQUIRE = 63,
    SIP_BIN_WWW_AUTHENTICATE_COOKIE = 64,
    SIP_BIN_PROXY_AUTHENTICATE_COOKIE = 65,
    SIP_BIN_AUTH_REALM = 66,
    SIP_BIN_AUTH_NONCE = 67,
    SIP_BIN_AUTH_USER = 68,
    SIP_BIN_AUTH_URI = 69,
    SIP_BIN_AUTH_RESPONSE = 70,
    SIP_BIN_SUPPORTED = 71,
    SIP_BIN_VIA_BRANCH_KAM = 72,
    SIP_BIN_REASON_PROTO = 73,
    SIP_BIN_REASON_CAUSE = 74,
    SIP_BIN_REASON_TEXT = 75,
    SIP_BIN_TOKEN_REALM = 76,
    SIP_BIN_TOKEN_STRING = 77,
    SIP_BIN_BODY = 78,
    SIP_BIN_URI_SCHEME_SIP = 79,
    SIP_BIN_URI_SCHEME_SIPS = 80,
    SIP_BIN_URI_SCHEME_TEL = 81,
    SIP_BIN_URI_DOMAIN_ID = 82,
    SIP_BIN_CONTENT_TYPE_STR = 83,
    SIP_BIN_ALLOW = 84,
    SIP_BIN_CONTACT_PARAM = 85,
    SIP_BIN_TOKEN_REALM_ID = 86,
    SIP_BIN_STATUS_CODE = 87,
    SIP_BIN_REASON_PHRASE_TEXT = 88,
    SIP_BIN_REASON_PHRASE_ID = 89,
    SIP_BIN_CONTENT_ENCODING = 90,
    SIP_BIN_ACCEPT_HDR = 91,
    SIP_BIN_P_SDK_CAPABILITY = 92,
    SIP_BIN_P_SDK_NETTYPE = 93,
    SIP_BIN_OPAQUE_ATTR = 254,
    SIP_BIN_OPAQUE_ATTR_LONG = 255,
};

// Value types of an attribute.
enum sip_bin_value_type : std::uint8_t {
    SIP_BIN_VT_EMPTY = 0,       // unassigned id
    SIP_BIN_VT_FIXED = 1,       // a value of the width the id defines
    SIP_BIN_VT_STRING = 2,      // 1 length byte, then the bytes
    SIP_BIN_VT_LONG_STRING = 3, // 2-byte big-endian length, then the bytes
    SIP_BIN_VT_NESTED = 4,      // 1 length byte, then child attributes
    SIP_BIN_VT_LONG_NESTED = 5, // 2-byte big-endian length, then child attributes
};

// Sizes and limits.
inline constexpr std::size_t SIP_BIN_PKT_BUF_SIZE = PJSIP_MAX_PKT_LEN + 1; // room for the zero after a full packet
inline constexpr std::size_t SIP_BIN_MIN_OUT_BUF = 256;      // the writer refuses smaller buffers
inline constexpr std::size_t SIP_BIN_TEXT_AREA = 5000;       // the reader's text area; 4999 usable
inline constexpr std::size_t SIP_BIN_BODY_SCRATCH = 8192;    // the body's binary form is printed here first
inline constexpr std::size_t SIP_BIN_COMPRESS_MIN_BIN = 126; // body bytes from which the binary writer deflates
// The deepest chain the writer produces is message, Contact, contact entry, URI. The reader refuses
// anything nested deeper, so a hostile packet cannot drive it into deep recursion.
inline constexpr int SIP_BIN_MAX_NESTING = 4;
inline constexpr std::size_t SIP_BIN_MAX_LIST_VALUES = 16;   // values of a Require or P-KTRL-Flag bit set

// Keep-alive packets.
inline constexpr std::array<std::uint8_t, 3> SIP_BIN_PING = {0x02, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 3> SIP_BIN_PONG = {0x02, 0x00, 0x01};

// --- Handler table ---------------------------------------------------------------------------------

// A value handed to an attribute writer: a text, a number, or an object the attribute's writer knows
// (a URI, a Via, a credential... see sip_bin_writer.h).
struct sip_bin_value {
    std::string_view text;
    std::uint32_t number = 0;
    const void* object = nullptr;
};

using sip_bin_encoder_t = bool (*)(std::uint8_t id, const sip_bin_value& value, std::uint8_t* pos, std::size_t space,
                                   std::size_t* out_len);
using sip_bin_text_trans_t = bool (*)(const std::uint8_t* attr, std::size_t avail, std::size_t* consumed, char* text,
                                      std::size_t text_space, std::size_t* text_len);
using sip_bin_id2text_t = const char* (*)(unsigned id);
// Texts of a nested attribute: `id` is the attribute being translated.
using sip_bin_nested_text_t = bool (*)(std::uint8_t id, char* text, std::size_t space, std::size_t* text_len);

struct sip_bin_parser_handler_t {
    const char* attr_name = nullptr;
    std::uint8_t value_type = SIP_BIN_VT_EMPTY;
    std::uint8_t attr_type = 0;
    std::uint8_t fixed_len = 0;
    sip_bin_encoder_t encoder = nullptr;
    sip_bin_text_trans_t text_transformer = nullptr;
    const char* text_prefix = nullptr;
    const char* text_suffix = nullptr;
    sip_bin_id2text_t id2text = nullptr;
    sip_bin_nested_text_t nested_begin_text_trans = nullptr;
    sip_bin_nested_text_t nested_end_text_trans = nullptr;
    sip_bin_nested_text_t nested_separator_text_trans = nullptr;
};

// The process-wide table, indexed by attribute id. Filled by the first start, emptied by the last release.
extern std::array<sip_bin_parser_handler_t, 256> sip_bin_parser_handler;

// Starts the codec (reference counted, under the base library's critical section). The first start
// fills the table and keeps `pf` for scratch pools (null: the default factory).
pj_status_t sip_bin_init(pj_pool_factory* pf = nullptr);
// Releases one start; the last one clears every entry and forgets the pool factory.
void sip_bin_deinit();
// A scratch pool from the stored factory; the caller releases it. Null while the codec is stopped.
pj_pool_t* sip_bin_pool_create(const char* name, std::size_t initial_size, std::size_t increment);
// Starts outstanding (for tests and diagnostics).
int sip_bin_init_count();

// --- Settings ----------------------------------------------------------------------------------------
// The binary SIP switch and the compression switch are pjsip_cfg()->use_sip_bin and compress_body.

// The six SIP domain names of the service (dictionary ids 0 to 5). A deployment setting, the same on
// both ends; an empty name is never matched and reads back as invalid.
inline constexpr std::size_t SIP_BIN_DOMAIN_COUNT = 6;
void sip_bin_set_sip_domains(const std::array<std::string, SIP_BIN_DOMAIN_COUNT>& domains);
std::array<std::string, SIP_BIN_DOMAIN_COUNT> sip_bin_sip_domains();

// --- Dictionaries ------------------------------------------------------------------------------------
// By text: case-insensitive (exact for content encodings). Not found: 255 for refresher, content
// encoding, reason protocol, content type, method and SIP domain; 0 for the bit dictionaries and the
// network type. By id: the text, or null past the end of the dictionary.

inline constexpr unsigned SIP_BIN_DICT_NOT_FOUND = 255;

unsigned sip_bin_query_refresher_id(std::string_view s);
const char* sip_bin2text_query_refresher_str(unsigned id);
unsigned sip_bin_query_content_encoding_id(std::string_view s);
const char* sip_bin2text_query_content_encoding_str(unsigned id);
unsigned sip_bin_query_reason_proto_id(std::string_view s);
const char* sip_bin2text_query_reason_proto_str(unsigned id);
unsigned sip_bin_query_content_type_id(std::string_view s);
const char* sip_bin2text_query_content_type_str(unsigned id);
unsigned sip_bin_query_method_id(std::string_view s);
const char* sip_bin2text_query_method_str(unsigned id);
unsigned sip_bin_query_sip_domain_id(std::string_view s);
// Copies the domain's text into `out`; false for an id past the end or an unset name.
bool sip_bin2text_query_sip_domain_str(unsigned id, std::string* out);
unsigned sip_bin_query_nettype_id(std::string_view s);
const char* sip_bin2text_query_nettype_str(unsigned id);

// Bit dictionaries: the bit of a name (0 when unknown), and the name at a position when `bits` holds
// that position's bit (null otherwise).
unsigned sip_bin_query_auth_qop_bit(std::string_view s);
const char* sip_bin2text_query_auth_qop_str(unsigned pos, unsigned bits);
unsigned sip_bin_query_ktrl_flag_bit(std::string_view s);
const char* sip_bin2text_query_ktrl_flag_str(unsigned pos, unsigned bits);
unsigned sip_bin_query_sipOptionTag_bit(std::string_view s);
const char* sip_bin2text_query_sipOptionTag_str(unsigned pos, unsigned bits);
inline constexpr unsigned SIP_BIN_QOP_COUNT = 2;
inline constexpr unsigned SIP_BIN_KTRL_FLAG_COUNT = 15;
inline constexpr unsigned SIP_BIN_OPTION_TAG_COUNT = 6;
inline constexpr unsigned SIP_BIN_NETTYPE_COUNT = 8;

// The flags of the "P-KTRL-Flag" header, in bit order (bit = 1 << index).
extern const std::array<const char*, SIP_BIN_KTRL_FLAG_COUNT> sip_ktrl_flag_names;
// The network type names of "P-SDK-NetType", by code.
extern const std::array<const char*, SIP_BIN_NETTYPE_COUNT> sip_sdk_nettype_names;

// --- Shared helpers ----------------------------------------------------------------------------------

// Writes 2n lower-case hex digits; `text_len` must be exactly 2n.
pj_status_t binarybuf2hexstring(const std::uint8_t* bytes, std::size_t n, char* text, std::size_t text_len);
// Reads exactly 2n hex digits of either case; anything else gives PJ_EINVAL (70004).
pj_status_t hexstring2binarybuf(const char* text, std::size_t text_len, std::uint8_t* bytes, std::size_t n);
// Writes `value` least significant hex digit first ("0" for zero); false when `space` runs out first.
bool sip_bin_reversed_hex_print(std::uint32_t value, char* out, std::size_t space, std::size_t* len);
// Reads reversed hex digits back; false for an empty text, a non-hex character or more than 8 digits.
bool sip_bin_reversed_hex_read(std::string_view text, std::uint32_t* value);

// Deflate in the zlib format, as small as zlib at level 9 makes it, into at most `cap` bytes (and never
// more than PJSIP_DEFLATE_OUT_MAX, the deflate area); the zlib status (Z_OK is 0).
int sip_bin_deflate(std::string_view data, std::string* out, std::size_t cap = PJSIP_DEFLATE_OUT_MAX);
// Inflate of a zlib stream, taken or refused as zlib's uncompress would, into at most `cap` bytes; the
// zlib status (Z_OK is 0).
int sip_bin_inflate(std::string_view data, std::string* out, std::size_t cap = PJSIP_INFLATE_OUT_MAX);
