#pragma once
// Relay messages: a fixed 23-byte header ("KTRL", key, length, version, end-to-end, type, transport,
// flags, 8 reserved bytes) followed by a body that depends on the type. All integers big-endian.
// Carried over UDP, or over TCP as a byte stream of consecutive messages.
#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <string>

inline constexpr pj_status_t PJRELAY_ERRNO_START = 570000;
inline constexpr pj_status_t PJRELAY_EARG = PJRELAY_ERRNO_START + 1;
inline constexpr pj_status_t PJRELAY_EINMSG = PJRELAY_ERRNO_START + 2;
inline constexpr pj_status_t PJRELAY_EINMSGLEN = PJRELAY_ERRNO_START + 3;
inline constexpr pj_status_t PJRELAY_EINMSGTYPE = PJRELAY_ERRNO_START + 4;
inline constexpr pj_status_t PJRELAY_EINMSGUNEND = PJRELAY_ERRNO_START + 5;
inline constexpr pj_status_t PJRELAY_EINSESSIONARG = PJRELAY_ERRNO_START + 6;
inline constexpr pj_status_t PJRELAY_ESESSIONCREATE = PJRELAY_ERRNO_START + 7;
inline constexpr pj_status_t PJRELAY_ESESSIONCHANNELTYPE = PJRELAY_ERRNO_START + 8;
inline constexpr pj_status_t PJRELAY_ESESSIONNOTREADY = PJRELAY_ERRNO_START + 9;
inline constexpr pj_status_t PJRELAY_ESESSIONIVALIDOP = PJRELAY_ERRNO_START + 10;
inline constexpr pj_status_t PJRELAY_ESESSIONTIMEOUT = PJRELAY_ERRNO_START + 11;
inline constexpr pj_status_t PJRELAY_ESESSIONTIMER = PJRELAY_ERRNO_START + 12;
inline constexpr pj_status_t PJRELAY_ESESSIONALLOC = PJRELAY_ERRNO_START + 14;
inline constexpr pj_status_t PJRELAY_ESESSIONINVALIDPROTO = PJRELAY_ERRNO_START + 15;
inline constexpr pj_status_t PJRELAY_ESESSIONPEERDEAD = PJRELAY_ERRNO_START + 16;

inline constexpr unsigned RELAY_MSG_HDR_LEN = 23;
inline constexpr unsigned RELAY_MSG_MAX_LEN = 1500;
inline constexpr pj_uint8_t RELAY_MSG_WITHOUT_GSLB_VERSION = 2;
inline constexpr unsigned RELAY_MSG_MAX_ADDRS = 4;
inline constexpr unsigned RELAY_MSG_MAX_KEYS = 16;
inline constexpr unsigned RELAY_MSG_MAX_TRANSPORTS = 4;

enum pj_relay_msg_type {
    RELAY_ALLOC_REQUEST = 0,
    RELAY_ALLOC_RESPONSE = 1,
    RELAY_ALLOC_CONFIRM_REQUEST = 2,
    RELAY_ALLOC_CONFIRM_RESPONSE = 3,
    RELAY_DEALLOC_REQUEST = 4,
    RELAY_E2E_HEARTBEAT_REQUEST = 5,
    RELAY_E2E_HEARTBEAT_RESPONSE = 6,
    RELAY_PUBADDR_REQUEST = 7,
    RELAY_PUBADDR_RESPONSE = 8,
    RELAY_SERVER_FEC_REQUEST = 9,
    RELAY_SERVER_FEC_RESPONSE = 10,
    RELAY_DATA = 13,
    RELAY_DISCONNECT_REQUEST = 16,
    RELAY_CONNECT_REQUEST = 17,
    RELAY_MULTI_ALLOC_REQUEST = 18,
    RELAY_MSG_TYPE_MAX = 19,
};

enum pj_relay_msg_flag {
    RELAY_MSG_FLAG_0x01 = 0x01,
    RELAY_MSG_FLAG_0x02 = 0x02,
    RELAY_MSG_FLAG_CALLER = 0x04,
};

struct pj_relay_msg_hdr {
    char magic[4] = {};
    pj_uint32_t key = 0;
    pj_uint16_t length = 0;
    pj_uint8_t version = 0;
    pj_uint8_t e2e = 0;
    pj_uint8_t type = 0;
    pj_uint8_t transport = 0;
    pj_uint8_t flags = 0;
    pj_uint8_t reserved[8] = {};
};

struct pj_relay_addr {
    pj_uint32_t ip = 0;
    pj_uint16_t port = 0;
};

struct pj_relay_msg;

// A buffer descriptor: where bytes are, how many were produced (or remain), and the capacity.
struct pj_relay_msg_meta {
    pj_uint8_t* buf = nullptr;
    pj_size_t len = 0;
    pj_size_t cap = 0;
};

// Where the unconsumed bytes of a decoded buffer begin and how many there are.
struct pj_relay_msg_next {
    const pj_uint8_t* buf = nullptr;
    pj_size_t len = 0;
};

using pj_relay_msg_encode_fn = pj_status_t (*)(pj_relay_msg* msg, pj_relay_msg_meta* meta);
using pj_relay_msg_decode_fn = pj_status_t (*)(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);

struct pj_relay_msg_codec {
    pj_relay_msg_decode_fn decode = nullptr;
    pj_relay_msg_encode_fn encode = nullptr;
};

struct pj_relay_msg {
    pj_relay_msg_hdr hdr;
    const pj_relay_msg_codec* codec = nullptr;
    // alloc request and multi alloc request
    pj_uint8_t addr_count = 0;
    pj_relay_addr addrs[RELAY_MSG_MAX_ADDRS];
    pj_uint8_t tp_count = 0;
    pj_uint8_t tp_kinds[RELAY_MSG_MAX_TRANSPORTS] = {};
    // alloc response (keys) and multi alloc request of version 2 (relay keys, 2 per transport)
    pj_uint8_t result = 0;
    pj_uint8_t key_count = 0;
    pj_uint32_t keys[RELAY_MSG_MAX_KEYS] = {};
    // confirm request, dealloc request
    pj_uint32_t component_key = 0;
    // heartbeats and public address
    pj_uint16_t seq = 0;
    pj_uint32_t pub_ip = 0;
    pj_uint16_t pub_port = 0;
    // server FEC request and response
    pj_uint32_t fec_u32 = 0;
    pj_uint16_t fec_u16 = 0;
    pj_uint8_t fec_u8 = 0;
    // data: the payload is referenced, not copied
    pj_uint32_t data_len = 0;
    const pj_uint8_t* data = nullptr;
};

// Fills the header (magic, key, length 0, end-to-end, type, transport, ORed flags) and the codec.
pj_status_t pj_relay_msg_create(pj_relay_msg* msg, pj_uint32_t key, pj_uint8_t type, pj_uint8_t e2e,
                                pj_uint8_t transport, bool caller, bool flag1, bool flag2);
pj_status_t pj_relay_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
// Finds and decodes one message in data; next tells where the unconsumed bytes begin. 570005 asks
// for more bytes (the message is not complete yet).
pj_status_t pj_relay_msg_decode(pj_relay_msg* msg, const pj_uint8_t* data, pj_size_t len, pj_relay_msg_next* next);

// Body field writers and readers: 570003 when the room or the bytes are short.
pj_status_t pj_relay_msg_add_int8(pj_relay_msg_meta* meta, pj_uint8_t v);
pj_status_t pj_relay_msg_add_int16(pj_relay_msg_meta* meta, pj_uint16_t v);
pj_status_t pj_relay_msg_add_int32(pj_relay_msg_meta* meta, pj_uint32_t v);
struct pj_relay_msg_reader {
    const pj_uint8_t* p = nullptr;
    pj_size_t left = 0;
};
pj_status_t pj_relay_msg_get_int8(pj_relay_msg_reader* r, pj_uint8_t* v);
pj_status_t pj_relay_msg_get_int16(pj_relay_msg_reader* r, pj_uint16_t* v);
pj_status_t pj_relay_msg_get_int32(pj_relay_msg_reader* r, pj_uint32_t* v);

// One encoder and one decoder per type.
pj_status_t pj_relay_alloc_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_alloc_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_alloc_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_alloc_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_alloc_confirm_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_alloc_confirm_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_alloc_confirm_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_alloc_confirm_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_dealloc_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_dealloc_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_e2e_heartbeat_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_e2e_heartbeat_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_e2e_heartbeat_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_e2e_heartbeat_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_pubaddr_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_pubaddr_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_pubaddr_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_pubaddr_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_server_fec_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_server_fec_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_server_fec_res_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_server_fec_res_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_data_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_data_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_disconnect_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_disconnect_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_connect_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_connect_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);
pj_status_t pj_relay_multi_alloc_req_msg_encode(pj_relay_msg* msg, pj_relay_msg_meta* meta);
pj_status_t pj_relay_multi_alloc_req_msg_decode(pj_relay_msg* msg, const pj_uint8_t* body, pj_size_t len);

// Registers the library's status texts with the base library (pj_strerror). Returns 0.
pj_status_t pjrelay_init();
// The text of a relay code (570000 to 570298): "... (PJRELAY_...)", or "Unknown pjrelay error %d".
std::string pjrelay_strerror(pj_status_t status);

// Counters of the decoder: messages dropped as malformed, bytes skipped while looking for the magic.
struct pj_relay_msg_stats {
    unsigned malformed = 0;
    unsigned skipped_bytes = 0;
};
pj_relay_msg_stats pj_relay_msg_get_stats();
