#pragma once
// Server-discovery (GSLB) messages: a header of four big-endian 32-bit words (magic, total length
// including the header, message type, sequence) followed by a JSON object of TOTAL - 16 bytes.
#include "pjlib/types.h"

#include <cstdint>
#include <string>

constexpr pj_status_t PJ_GSLB_ERRNO_START = 620000;
constexpr pj_status_t PJ_GSLB_EINVAL = PJ_GSLB_ERRNO_START + 1;       // invalid argument
constexpr pj_status_t PJ_GSLB_ETOOSMALL = PJ_GSLB_ERRNO_START + 2;    // encode buffer too small
constexpr pj_status_t PJ_GSLB_EMAGIC = PJ_GSLB_ERRNO_START + 3;       // not a discovery message
constexpr pj_status_t PJ_GSLB_EBADMSG = PJ_GSLB_ERRNO_START + 4;      // malformed length or body
constexpr pj_status_t PJ_GSLB_EINCOMPLETE = PJ_GSLB_ERRNO_START + 5;  // more bytes needed
constexpr pj_status_t PJ_GSLB_ETYPE = PJ_GSLB_ERRNO_START + 6;        // unknown or unexpected type
constexpr pj_status_t PJ_GSLB_ETIMEOUT = PJ_GSLB_ERRNO_START + 7;     // no answer in time
constexpr pj_status_t PJ_GSLB_ECONNECT = PJ_GSLB_ERRNO_START + 8;     // the service cannot be reached
constexpr pj_status_t PJ_GSLB_ECLOSED = PJ_GSLB_ERRNO_START + 9;      // connection closed before the answer
constexpr pj_status_t PJ_GSLB_ERESULT = PJ_GSLB_ERRNO_START + 10;     // the answer reports a failure
constexpr pj_status_t PJ_GSLB_ERRNO_END = PJ_GSLB_ERRNO_START + 11;

std::string gslb_strerror(pj_status_t status);
// Registers the range's texts with pj_strerror (once per process).
void gslb_errno_register();

constexpr std::uint32_t GSLB_MSG_MAGIC = 0x4B47534CU;  // "KGSL"
constexpr std::size_t GSLB_MSG_HEADER_LEN = 16;
constexpr std::size_t GSLB_MSG_BUF_LEN = 1000;        // the encoder's buffer
constexpr std::size_t GSLB_MSG_MAX_LEN = 65536;       // longest message the decoder accepts
constexpr std::size_t GSLB_MAX_TEXT = 255;            // longest text field
constexpr unsigned GSLB_MAX_RELAY_PATHS = 4;
constexpr unsigned GSLB_MAX_RELAY_PATH_LEN = 4;

enum gslb_msg_type : std::uint32_t {
    GSLB_MSG_SERVER_INFO_REQUEST = 1,
    GSLB_MSG_SERVER_INFO_RESPONSE = 2,
    GSLB_MSG_RELAY_PATH_REQUEST = 5,
    GSLB_MSG_RELAY_PATH_RESPONSE = 6,
};

struct gslb_server_info_request {
    int server_type = 0;     // 4 production, 5 test, 6 development
    int net_type = 0;        // engine network type
    std::string number;      // account number, when known
    std::string instance_id;
    std::string user_agent;
};

// Addresses are "host:port" texts; an empty text means "not given".
struct gslb_server_info_response {
    int result = 0;          // 0 success
    std::string edge_proxy;
    std::string stun;
    std::string turn;
    std::string relay;
    std::string pubaddr_relay;
    std::string log_server;
    int nat_strategy = -1;   // 1 relay, 0 ICE, other: leave the account's switches
    unsigned use_sip_bin = 0;
    int upload_log = 0;
};

struct gslb_relay_path_request {
    std::uint32_t caller_addr = 0, callee_addr = 0;  // private IPv4 addresses, host order
    std::string caller_number, callee_number;
    int caller_net_type = 0, callee_net_type = 0;
    double caller_longitude = 0, caller_latitude = 0, callee_longitude = 0, callee_latitude = 0;
};

struct gslb_relay_path_response {
    int result = 0;
    int strategy = 0;
    unsigned path_cnt = 0;
    std::uint32_t paths[GSLB_MAX_RELAY_PATHS][GSLB_MAX_RELAY_PATH_LEN] = {};  // 0 = unused
};

struct gslb_msg {
    std::uint32_t type = 0;
    std::uint32_t version = 0;  // carried in the body as "version"
    std::uint32_t seq = 0;
    gslb_server_info_request server_info_req;
    gslb_server_info_response server_info_rsp;
    gslb_relay_path_request relay_path_req;
    gslb_relay_path_response relay_path_rsp;
};

// Resets MSG to an empty message of TYPE and VERSION with the next process-wide sequence number.
pj_status_t gslb_msg_create(gslb_msg* msg, std::uint32_t type, std::uint32_t version);
// Writes MSG into BUF; *LEN receives the bytes written. PJ_GSLB_ETOOSMALL when it does not fit.
pj_status_t gslb_msg_encode(const gslb_msg* msg, std::uint8_t* buf, std::size_t buf_len, std::size_t* len);
// Reads one message from the start of DATA. *UNCONSUMED receives the bytes after it (on success) or LEN.
// PJ_GSLB_EINCOMPLETE when more bytes are needed; PJ_GSLB_EMAGIC, PJ_GSLB_EBADMSG, PJ_GSLB_ETYPE for
// bytes that can never become a message.
pj_status_t gslb_msg_decode(gslb_msg* msg, const std::uint8_t* data, std::size_t len, std::size_t* unconsumed);
