#pragma once
// STUN messages (RFC 5389) with the TURN (RFC 5766) and ICE (RFC 8445) attributes, and TURN
// ChannelData framing. IPv4 only. A decoded message keeps every attribute it carried in order (unknown
// ones as raw bytes); address attributes are stored with the XOR already removed.
//
// Encoding computes MESSAGE-INTEGRITY (HMAC-SHA1 with the key) and FINGERPRINT (CRC-32 xor
// 0x5354554e) for the placeholders the message holds; decoding checks the framing, every attribute's
// length and place and a FINGERPRINT that is present, and records where MESSAGE-INTEGRITY sits so that
// pj_stun_msg_check_integrity can verify it with the key the receiver picks from USERNAME/REALM.
#include "pjlib/types.h"

#include <netinet/in.h>

#include <string>
#include <string_view>
#include <vector>

inline constexpr pj_uint32_t PJ_STUN_MAGIC = 0x2112A442;
inline constexpr pj_size_t PJ_STUN_HEADER_SIZE = 20;
inline constexpr pj_size_t PJ_STUN_MAX_PKT_LEN = 3000; // largest message this stack builds or reads
inline constexpr unsigned PJ_STUN_MAX_ATTR = 32;

// Methods and classes; the message type interleaves them (RFC 5389 6).
enum pj_stun_method_e : pj_uint16_t {
    PJ_STUN_BINDING_METHOD = 1,
    PJ_STUN_ALLOCATE_METHOD = 3,
    PJ_STUN_REFRESH_METHOD = 4,
    PJ_STUN_SEND_METHOD = 6,
    PJ_STUN_DATA_METHOD = 7,
    PJ_STUN_CREATE_PERM_METHOD = 8,
    PJ_STUN_CHANNEL_BIND_METHOD = 9,
};
enum pj_stun_msg_class_e : pj_uint16_t {
    PJ_STUN_REQUEST_CLASS = 0x0000,
    PJ_STUN_INDICATION_CLASS = 0x0010,
    PJ_STUN_SUCCESS_CLASS = 0x0100,
    PJ_STUN_ERROR_CLASS = 0x0110,
};
constexpr pj_uint16_t pj_stun_msg_type(pj_uint16_t method, pj_uint16_t cls)
{
    return static_cast<pj_uint16_t>((method & 0x000F) | ((method & 0x0070) << 1) | ((method & 0x0F80) << 2) | cls);
}
constexpr pj_uint16_t pj_stun_get_method(pj_uint16_t type)
{
    return static_cast<pj_uint16_t>((type & 0x000F) | ((type & 0x00E0) >> 1) | ((type & 0x3E00) >> 2));
}
constexpr pj_uint16_t pj_stun_get_class(pj_uint16_t type) { return type & 0x0110; }
constexpr bool pj_stun_is_request(pj_uint16_t t) { return pj_stun_get_class(t) == PJ_STUN_REQUEST_CLASS; }
constexpr bool pj_stun_is_indication(pj_uint16_t t) { return pj_stun_get_class(t) == PJ_STUN_INDICATION_CLASS; }
constexpr bool pj_stun_is_success_response(pj_uint16_t t) { return pj_stun_get_class(t) == PJ_STUN_SUCCESS_CLASS; }
constexpr bool pj_stun_is_error_response(pj_uint16_t t) { return pj_stun_get_class(t) == PJ_STUN_ERROR_CLASS; }
constexpr bool pj_stun_is_response(pj_uint16_t t) { return (t & 0x0100) != 0; }

enum pj_stun_attr_type : pj_uint16_t {
    PJ_STUN_ATTR_MAPPED_ADDR = 0x0001,
    PJ_STUN_ATTR_USERNAME = 0x0006,
    PJ_STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
    PJ_STUN_ATTR_ERROR_CODE = 0x0009,
    PJ_STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
    PJ_STUN_ATTR_CHANNEL_NUMBER = 0x000C,
    PJ_STUN_ATTR_LIFETIME = 0x000D,
    PJ_STUN_ATTR_XOR_PEER_ADDR = 0x0012,
    PJ_STUN_ATTR_DATA = 0x0013,
    PJ_STUN_ATTR_REALM = 0x0014,
    PJ_STUN_ATTR_NONCE = 0x0015,
    PJ_STUN_ATTR_XOR_RELAYED_ADDR = 0x0016,
    PJ_STUN_ATTR_REQ_TRANSPORT = 0x0019,
    PJ_STUN_ATTR_XOR_MAPPED_ADDR = 0x0020,
    PJ_STUN_ATTR_PRIORITY = 0x0024,
    PJ_STUN_ATTR_USE_CANDIDATE = 0x0025,
    PJ_STUN_ATTR_SOFTWARE = 0x8022,
    PJ_STUN_ATTR_ALTERNATE_SERVER = 0x8023,
    PJ_STUN_ATTR_FINGERPRINT = 0x8028,
    PJ_STUN_ATTR_ICE_CONTROLLED = 0x8029,
    PJ_STUN_ATTR_ICE_CONTROLLING = 0x802A,
};

// STUN error codes used by this stack.
enum pj_stun_status : int {
    PJ_STUN_SC_BAD_REQUEST = 400,
    PJ_STUN_SC_UNAUTHORIZED = 401,
    PJ_STUN_SC_FORBIDDEN = 403,
    PJ_STUN_SC_UNKNOWN_ATTRIBUTE = 420,
    PJ_STUN_SC_ALLOCATION_MISMATCH = 437,
    PJ_STUN_SC_STALE_NONCE = 438,
    PJ_STUN_SC_WRONG_CREDENTIALS = 441,
    PJ_STUN_SC_UNSUPP_TRANSPORT_PROTO = 442,
    PJ_STUN_SC_ROLE_CONFLICT = 487,
    PJ_STUN_SC_SERVER_ERROR = 500,
};

// Value kind of an attribute, from its type.
enum class pj_stun_attr_kind { sockaddr, xor_sockaddr, uint32, uint64, string, bytes, errcode, empty, msgint, fingerprint, unknown_list };
pj_stun_attr_kind pj_stun_attr_kind_of(pj_uint16_t type);
const char* pj_stun_get_attr_name(pj_uint16_t type);
const char* pj_stun_get_method_name(pj_uint16_t method);

struct pj_stun_attr {
    pj_uint16_t type = 0;
    std::string value;           // strings and bytes (USERNAME, REALM, NONCE, SOFTWARE, DATA, unknown), reason phrase
    sockaddr_in addr{};          // address attributes, XOR removed
    pj_uint32_t u32 = 0;         // PRIORITY, LIFETIME, CHANNEL-NUMBER (number), REQUESTED-TRANSPORT (protocol), FINGERPRINT
    pj_uint64_t u64 = 0;         // ICE-CONTROLLED, ICE-CONTROLLING
    int err_code = 0;            // ERROR-CODE
    std::vector<pj_uint16_t> list; // UNKNOWN-ATTRIBUTES
};

struct pj_stun_msg {
    pj_uint16_t type = 0;
    pj_uint8_t tsx_id[12]{};
    std::vector<pj_stun_attr> attrs;
    // Set by decoding: where MESSAGE-INTEGRITY's header starts in the decoded bytes (0: none).
    pj_size_t msgint_offset = 0;

    const pj_stun_attr* find(pj_uint16_t attr_type) const;
    pj_stun_attr& add(pj_uint16_t attr_type);
    void add_string(pj_uint16_t attr_type, std::string_view v) { add(attr_type).value.assign(v); }
    void add_uint(pj_uint16_t attr_type, pj_uint32_t v) { add(attr_type).u32 = v; }
    void add_uint64(pj_uint16_t attr_type, pj_uint64_t v) { add(attr_type).u64 = v; }
    void add_sockaddr(pj_uint16_t attr_type, const sockaddr_in& a) { add(attr_type).addr = a; }
    void add_errcode(int code, std::string_view reason);
    // Placeholders filled when encoding; they must be the last attributes, FINGERPRINT after MESSAGE-INTEGRITY.
    void add_msgint() { add(PJ_STUN_ATTR_MESSAGE_INTEGRITY); }
    void add_fingerprint() { add(PJ_STUN_ATTR_FINGERPRINT); }
};

// A new request/indication with a transaction id from the CSPRNG.
void pj_stun_msg_create(pj_uint16_t type, pj_stun_msg* msg);
// A response to req: same method, the given class, same transaction id.
void pj_stun_msg_create_response(const pj_stun_msg& req, pj_uint16_t cls, pj_stun_msg* resp);
// Fills buf with random bytes from the CSPRNG (transaction ids, ICE credentials, tie-breakers).
void pj_stun_random_bytes(void* buf, pj_size_t len);

// Encodes into buf (at most cap bytes). key signs MESSAGE-INTEGRITY (required when the placeholder is
// present). PJ_ETOOSMALL when cap is too small, PJ_EINVAL for misplaced placeholders or bad values.
pj_status_t pj_stun_msg_encode(const pj_stun_msg& msg, pj_uint8_t* buf, pj_size_t cap, std::string_view key,
                               pj_size_t* p_len);

enum pj_stun_decode_options : unsigned {
    PJ_STUN_IS_DATAGRAM = 1, // the packet must be exactly one message
};
// Whether pdu starts with a STUN message (framing only, FINGERPRINT when present): PJ_SUCCESS or the reason.
pj_status_t pj_stun_msg_check(const pj_uint8_t* pdu, pj_size_t len, unsigned options);
// Decodes one message. p_parsed_len (optional) receives its length.
pj_status_t pj_stun_msg_decode(const pj_uint8_t* pdu, pj_size_t len, unsigned options, pj_stun_msg* msg,
                               pj_size_t* p_parsed_len);
// Verifies the decoded message's MESSAGE-INTEGRITY over pdu with key: PJ_SUCCESS, or PJNATH_ESTUNUNAUTH
// when it is missing or wrong.
pj_status_t pj_stun_msg_check_integrity(const pj_uint8_t* pdu, pj_size_t len, const pj_stun_msg& msg,
                                        std::string_view key);

// The MESSAGE-INTEGRITY key: the password (short-term credentials) or MD5(username:realm:password)
// (long-term credentials, RFC 5389 15.4).
std::string pj_stun_create_key(std::string_view realm, std::string_view username, std::string_view password,
                               bool long_term);

// TURN ChannelData (RFC 5766 11.4): channel numbers 0x4000-0x7FFF.
inline constexpr pj_size_t PJ_TURN_CHANNEL_HDR = 4;
bool pj_turn_is_channel_data(const pj_uint8_t* pdu, pj_size_t len);
// Reads one ChannelData message: its channel, payload and length on the wire (payload padded to 4
// when padded is set, as over TCP). PJ_ETOOSMALL when more bytes are needed, PJNATH_EINSTUNMSG when it is
// not ChannelData.
pj_status_t pj_turn_channel_data_decode(const pj_uint8_t* pdu, pj_size_t len, bool padded, pj_uint16_t* ch,
                                        const pj_uint8_t** data, pj_size_t* data_len, pj_size_t* total_len);
// Writes one ChannelData message padded to 4 bytes; PJ_ETOOBIG above cap.
pj_status_t pj_turn_channel_data_encode(pj_uint16_t ch, const void* data, pj_size_t len, pj_uint8_t* buf,
                                        pj_size_t cap, pj_size_t* p_len);
// Length of the next whole STUN or ChannelData message at the head of a TCP stream, 0 when it is not
// known yet, or PJNATH_EINSTUNMSG (as a negative value) when the head is neither.
pj_ssize_t pj_turn_stream_msg_len(const pj_uint8_t* pdu, pj_size_t len);

// "a.b.c.d:port".
std::string pj_sockaddr_print(const sockaddr_in& a);
sockaddr_in pj_sockaddr_in_make(std::string_view ip, pj_uint16_t port); // zero address when ip does not parse
bool pj_sockaddr_equal(const sockaddr_in& a, const sockaddr_in& b);
bool pj_sockaddr_has_addr(const sockaddr_in& a);
