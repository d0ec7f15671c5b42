#pragma once
// The SIP message model: request and status lines, a list of header objects each carrying a table
// of operations, and an optional body. Objects and their texts live in a pool (the pool of the
// receive or transmit data that owns the message).
//
// Header operation table, in slot order: clone, shallow clone, text print, binary print. The binary
// print slot is filled by the binary SIP codec when it starts; the text stack never calls it. The
// tables are process-wide and are only changed at start-up, before messages are printed.
#include "pjlib/list.h"
#include "pjlib/pool.h"
#include "pjsip/sip_uri.h"

#include <atomic>
#include <string_view>

// ---- configuration -------------------------------------------------------------------------------
struct pjsip_cfg_t {
    struct {
        bool use_compact_form = true; // print compact header names (v, f, t, i, m, c, l, e, k, x)
    } endpt;
    std::atomic<bool> compress_body{true};  // deflate large bodies when printing
    std::atomic<bool> use_sip_bin{false};   // process-wide binary SIP switch
};
pjsip_cfg_t* pjsip_cfg();

// The engine's largest SIP packet, in either form; buffers get one byte more for a terminating zero.
constexpr pj_size_t PJSIP_MAX_PKT_LEN = 5000;
// Bodies of at least this many bytes are deflated by the text printer (when compress_body is on).
constexpr pj_size_t PJSIP_TEXT_DEFLATE_MIN = 129;
constexpr pj_size_t PJSIP_DEFLATE_OUT_MAX = 4096;  // room for a deflated body when sending
constexpr pj_size_t PJSIP_INFLATE_OUT_MAX = 8192;  // room for an inflated body when receiving
constexpr unsigned PJSIP_GENERIC_ARRAY_MAX_COUNT = 32;

// ---- methods -------------------------------------------------------------------------------------
enum pjsip_method_e {
    PJSIP_INVITE_METHOD,
    PJSIP_CANCEL_METHOD,
    PJSIP_ACK_METHOD,
    PJSIP_BYE_METHOD,
    PJSIP_REGISTER_METHOD,
    PJSIP_OPTIONS_METHOD,
    PJSIP_OTHER_METHOD
};

struct pjsip_method {
    pjsip_method_e id = PJSIP_OTHER_METHOD;
    std::string_view name; // methods are case-sensitive
};

extern const pjsip_method pjsip_invite_method;
extern const pjsip_method pjsip_cancel_method;
extern const pjsip_method pjsip_ack_method;
extern const pjsip_method pjsip_bye_method;
extern const pjsip_method pjsip_register_method;
extern const pjsip_method pjsip_options_method;

void pjsip_method_init_np(pjsip_method* m, std::string_view name); // name must outlive m
void pjsip_method_set(pjsip_method* m, pjsip_method_e id);
void pjsip_method_copy(pj_pool_t* pool, pjsip_method* dst, const pjsip_method* src);
int pjsip_method_cmp(const pjsip_method* a, const pjsip_method* b); // 0 when equal

// ---- status codes and phrases --------------------------------------------------------------------
enum pjsip_status_code {
    PJSIP_SC_TRYING = 100,
    PJSIP_SC_RINGING = 180,
    PJSIP_SC_OK = 200,
    PJSIP_SC_BAD_REQUEST = 400,
    PJSIP_SC_UNAUTHORIZED = 401,
    PJSIP_SC_NOT_FOUND = 404,
    PJSIP_SC_METHOD_NOT_ALLOWED = 405,
    PJSIP_SC_PROXY_AUTHENTICATION_REQUIRED = 407,
    PJSIP_SC_REQUEST_TIMEOUT = 408,
    PJSIP_SC_UNSUPPORTED_MEDIA_TYPE = 415,
    PJSIP_SC_UNSUPPORTED_URI_SCHEME = 416,
    PJSIP_SC_BAD_EXTENSION = 420,
    PJSIP_SC_CALL_TSX_DOES_NOT_EXIST = 481,
    PJSIP_SC_REQUEST_TERMINATED = 487,
    PJSIP_SC_INTERNAL_SERVER_ERROR = 500,
    PJSIP_SC_NOT_IMPLEMENTED = 501,
    PJSIP_SC_SERVICE_UNAVAILABLE = 503,
    PJSIP_SC_VERSION_NOT_SUPPORTED = 505,
    PJSIP_SC_TSX_TIMEOUT = PJSIP_SC_REQUEST_TIMEOUT,
    PJSIP_SC_TSX_TRANSPORT_ERROR = PJSIP_SC_SERVICE_UNAVAILABLE,
};

// The stack's reason-phrase table: 710 entries for codes 0..709; entry 0 and codes without a phrase
// of their own hold "Default status message".
constexpr int PJSIP_STATUS_TEXT_COUNT = 710;
// Codes below 100 or above 709 give entry 0.
const pj_str_t* pjsip_get_status_text(int status_code);
// First index 0..709 whose phrase equals phrase (case-insensitive), or -1.
int pjsip_status_text_to_code(std::string_view phrase);
// The same answer, trying the phrase of `code` first: a status line most often carries its own
// code's phrase.
int pjsip_status_text_to_code(std::string_view phrase, int code);
// The phrase at index 0..709, or null above.
const pj_str_t* pjsip_status_text_by_index(int index);

// ---- headers -------------------------------------------------------------------------------------
enum pjsip_hdr_e {
    PJSIP_H_ACCEPT,
    PJSIP_H_ALLOW,
    PJSIP_H_AUTHORIZATION,
    PJSIP_H_CALL_ID,
    PJSIP_H_CONTACT,
    PJSIP_H_CONTENT_LENGTH,
    PJSIP_H_CONTENT_TYPE,
    PJSIP_H_CSEQ,
    PJSIP_H_EXPIRES,
    PJSIP_H_FROM,
    PJSIP_H_MAX_FORWARDS,
    PJSIP_H_MIN_EXPIRES,
    PJSIP_H_PROXY_AUTHENTICATE,
    PJSIP_H_PROXY_AUTHORIZATION,
    PJSIP_H_PROXY_REQUIRE,
    PJSIP_H_RECORD_ROUTE,
    PJSIP_H_REQUIRE,
    PJSIP_H_RETRY_AFTER,
    PJSIP_H_ROUTE,
    PJSIP_H_SUPPORTED,
    PJSIP_H_TO,
    PJSIP_H_UNSUPPORTED,
    PJSIP_H_VIA,
    PJSIP_H_WWW_AUTHENTICATE,
    PJSIP_H_OTHER // generic headers and the session-timer headers (told apart by their table)
};

struct pjsip_hdr;
using pjsip_hdr_clone_fptr = void* (*)(pj_pool_t* pool, const void* hdr);
using pjsip_hdr_print_fptr = int (*)(void* hdr, char* buf, pj_size_t size);

struct pjsip_hdr_vptr {
    pjsip_hdr_clone_fptr clone;
    pjsip_hdr_clone_fptr shallow_clone;
    pjsip_hdr_print_fptr print_on;  // text: "Name: value" without the line end; -1 when it does not fit
    pjsip_hdr_print_fptr print_bin; // binary: bytes written, 0 when left out, -1 on failure; may be null
};

struct pjsip_hdr {
    pjsip_hdr* prev = nullptr;
    pjsip_hdr* next = nullptr;
    pjsip_hdr_e type = PJSIP_H_OTHER;
    std::string_view name;  // full name (generic headers: as written)
    std::string_view sname; // compact name, or the full name when there is none
    pjsip_hdr_vptr* vptr = nullptr;
};

// Generic headers: a string value, an integer value, or a list of up to 32 values.
struct pjsip_generic_string_hdr : pjsip_hdr {
    std::string_view hvalue;
};
struct pjsip_generic_int_hdr : pjsip_hdr {
    pj_int32_t ivalue = 0;
};
struct pjsip_generic_array_hdr : pjsip_hdr {
    unsigned count = 0;
    std::string_view values[PJSIP_GENERIC_ARRAY_MAX_COUNT];
};
using pjsip_accept_hdr = pjsip_generic_array_hdr;
using pjsip_allow_hdr = pjsip_generic_array_hdr;
using pjsip_require_hdr = pjsip_generic_array_hdr;
using pjsip_proxy_require_hdr = pjsip_generic_array_hdr;
using pjsip_supported_hdr = pjsip_generic_array_hdr;
using pjsip_unsupported_hdr = pjsip_generic_array_hdr;
using pjsip_max_fwd_hdr = pjsip_generic_int_hdr;
using pjsip_expires_hdr = pjsip_generic_int_hdr;
using pjsip_min_expires_hdr = pjsip_generic_int_hdr;

struct pjsip_cid_hdr : pjsip_hdr {
    std::string_view id;
};
struct pjsip_clen_hdr : pjsip_hdr {
    int len = 0;
};
struct pjsip_cseq_hdr : pjsip_hdr {
    pj_int32_t cseq = 0;
    pjsip_method method;
};

struct pjsip_media_type {
    std::string_view type;
    std::string_view subtype;
    pjsip_param_list param;
};
struct pjsip_ctype_hdr : pjsip_hdr {
    pjsip_media_type media;
};

// From and To.
struct pjsip_fromto_hdr : pjsip_hdr {
    pjsip_uri* uri = nullptr; // name-addr or a bare URI
    std::string_view tag;
    pjsip_param_list other_param;
};
using pjsip_from_hdr = pjsip_fromto_hdr;
using pjsip_to_hdr = pjsip_fromto_hdr;

struct pjsip_contact_hdr : pjsip_hdr {
    int star = 0;
    pjsip_uri* uri = nullptr;
    int q1000 = -1;          // q times 1000, -1 when absent
    pj_int32_t expires = -1; // PJSIP_EXPIRES_NOT_SPECIFIED when absent
    pjsip_param_list other_param;
};
constexpr pj_int32_t PJSIP_EXPIRES_NOT_SPECIFIED = -1;

// Route and Record-Route.
struct pjsip_routing_hdr : pjsip_hdr {
    pjsip_name_addr name_addr;
    pjsip_param_list other_param;
};
using pjsip_route_hdr = pjsip_routing_hdr;
using pjsip_rr_hdr = pjsip_routing_hdr;

struct pjsip_host_port {
    std::string_view host;
    int port = 0; // 0: not given
};

struct pjsip_via_hdr : pjsip_hdr {
    std::string_view transport;
    pjsip_host_port sent_by;
    int ttl_param = -1;
    int rport_param = -1; // -1 absent, 0 present without a value
    std::string_view maddr_param;
    std::string_view recvd_param;
    std::string_view branch_param;
    pjsip_param_list other_param;
    std::string_view comment;
};

struct pjsip_retry_after_hdr : pjsip_hdr {
    pj_int32_t ivalue = 0;
    pjsip_param_list param;
    std::string_view comment;
};

// Credentials (Authorization, Proxy-Authorization). Values are stored without their quotes.
// The "Cookie" scheme keeps its realm in realm, its token in username and other parameters in
// other_param.
struct pjsip_digest_credential {
    std::string_view realm;
    pjsip_param_list other_param;
    std::string_view username;
    std::string_view nonce;
    std::string_view uri;
    std::string_view response;
    std::string_view algorithm;
    std::string_view cnonce;
    std::string_view opaque;
    std::string_view qop;
    std::string_view nc;
};
struct pjsip_authorization_hdr : pjsip_hdr {
    std::string_view scheme;
    struct {
        pjsip_digest_credential digest;
    } credential;
};
using pjsip_proxy_authorization_hdr = pjsip_authorization_hdr;

// Challenges (WWW-Authenticate, Proxy-Authenticate). "Cookie" keeps its realm and other_param.
struct pjsip_digest_challenge {
    std::string_view realm;
    pjsip_param_list other_param;
    std::string_view domain;
    std::string_view nonce;
    std::string_view opaque;
    int stale = 0;
    std::string_view algorithm;
    std::string_view qop;
};
struct pjsip_www_authenticate_hdr : pjsip_hdr {
    std::string_view scheme;
    struct {
        pjsip_digest_challenge digest;
    } challenge;
};
using pjsip_proxy_authenticate_hdr = pjsip_www_authenticate_hdr;

// Session timers.
struct pjsip_sess_expires_hdr : pjsip_hdr {
    unsigned sess_expires = 0;
    std::string_view refresher;
    pjsip_param_list other_param;
};
struct pjsip_min_se_hdr : pjsip_hdr {
    unsigned min_se = 0;
    pjsip_param_list other_param;
};

// Operation tables of the header types (the binary codec appends its print to each).
extern pjsip_hdr_vptr pjsip_generic_string_hdr_vptr;
extern pjsip_hdr_vptr pjsip_generic_int_hdr_vptr;
extern pjsip_hdr_vptr pjsip_generic_array_hdr_vptr;
extern pjsip_hdr_vptr pjsip_cid_hdr_vptr;
extern pjsip_hdr_vptr pjsip_clen_hdr_vptr;
extern pjsip_hdr_vptr pjsip_cseq_hdr_vptr;
extern pjsip_hdr_vptr pjsip_contact_hdr_vptr;
extern pjsip_hdr_vptr pjsip_ctype_hdr_vptr;
extern pjsip_hdr_vptr pjsip_fromto_hdr_vptr;   // From and To
extern pjsip_hdr_vptr pjsip_routing_hdr_vptr;  // Route and Record-Route
extern pjsip_hdr_vptr pjsip_via_hdr_vptr;
extern pjsip_hdr_vptr pjsip_authorization_hdr_vptr; // Authorization, Proxy-Authorization, P-Ext-Token
extern pjsip_hdr_vptr pjsip_www_authenticate_hdr_vptr;
extern pjsip_hdr_vptr pjsip_retry_after_hdr_vptr;
extern pjsip_hdr_vptr pjsip_sess_expires_hdr_vptr;
extern pjsip_hdr_vptr pjsip_min_se_hdr_vptr;

// Constructors (pool-allocated, linked to nothing).
pjsip_generic_string_hdr* pjsip_generic_string_hdr_create(pj_pool_t* pool, std::string_view name,
                                                          std::string_view value);
pjsip_generic_int_hdr* pjsip_generic_int_hdr_create(pj_pool_t* pool, std::string_view name, pj_int32_t value);
pjsip_generic_array_hdr* pjsip_generic_array_hdr_create(pj_pool_t* pool, std::string_view name);
pjsip_accept_hdr* pjsip_accept_hdr_create(pj_pool_t* pool);
pjsip_allow_hdr* pjsip_allow_hdr_create(pj_pool_t* pool);
pjsip_require_hdr* pjsip_require_hdr_create(pj_pool_t* pool);
pjsip_supported_hdr* pjsip_supported_hdr_create(pj_pool_t* pool);
pjsip_unsupported_hdr* pjsip_unsupported_hdr_create(pj_pool_t* pool);
pjsip_max_fwd_hdr* pjsip_max_fwd_hdr_create(pj_pool_t* pool, int value);
pjsip_expires_hdr* pjsip_expires_hdr_create(pj_pool_t* pool, pj_int32_t value);
pjsip_min_expires_hdr* pjsip_min_expires_hdr_create(pj_pool_t* pool, pj_int32_t value);
pjsip_cid_hdr* pjsip_cid_hdr_create(pj_pool_t* pool);
pjsip_clen_hdr* pjsip_clen_hdr_create(pj_pool_t* pool);
pjsip_cseq_hdr* pjsip_cseq_hdr_create(pj_pool_t* pool);
pjsip_ctype_hdr* pjsip_ctype_hdr_create(pj_pool_t* pool);
pjsip_from_hdr* pjsip_from_hdr_create(pj_pool_t* pool);
pjsip_to_hdr* pjsip_to_hdr_create(pj_pool_t* pool);
pjsip_contact_hdr* pjsip_contact_hdr_create(pj_pool_t* pool);
pjsip_route_hdr* pjsip_route_hdr_create(pj_pool_t* pool);
pjsip_rr_hdr* pjsip_rr_hdr_create(pj_pool_t* pool);
pjsip_via_hdr* pjsip_via_hdr_create(pj_pool_t* pool);
pjsip_authorization_hdr* pjsip_authorization_hdr_create(pj_pool_t* pool);
pjsip_proxy_authorization_hdr* pjsip_proxy_authorization_hdr_create(pj_pool_t* pool);
pjsip_www_authenticate_hdr* pjsip_www_authenticate_hdr_create(pj_pool_t* pool);
pjsip_proxy_authenticate_hdr* pjsip_proxy_authenticate_hdr_create(pj_pool_t* pool);
pjsip_retry_after_hdr* pjsip_retry_after_hdr_create(pj_pool_t* pool, pj_int32_t value);
pjsip_sess_expires_hdr* pjsip_sess_expires_hdr_create(pj_pool_t* pool);
pjsip_min_se_hdr* pjsip_min_se_hdr_create(pj_pool_t* pool);

inline void* pjsip_hdr_clone(pj_pool_t* pool, const void* hdr)
{
    return static_cast<const pjsip_hdr*>(hdr)->vptr->clone(pool, hdr);
}
inline void* pjsip_hdr_shallow_clone(pj_pool_t* pool, const void* hdr)
{
    return static_cast<const pjsip_hdr*>(hdr)->vptr->shallow_clone(pool, hdr);
}
inline int pjsip_hdr_print_on(void* hdr, char* buf, pj_size_t size)
{
    return static_cast<pjsip_hdr*>(hdr)->vptr->print_on(hdr, buf, size);
}
// The name a header prints under (compact when the stack prints compact names and one exists).
std::string_view pjsip_hdr_print_name(const pjsip_hdr* hdr);

// ---- bodies --------------------------------------------------------------------------------------
struct pjsip_msg_body;
using pjsip_body_print_fptr = int (*)(pjsip_msg_body* body, char* buf, pj_size_t size);
using pjsip_body_clone_fptr = void* (*)(pj_pool_t* pool, const void* data, unsigned len);

// Slot order: text print, binary print, clone.
struct pjsip_msg_body {
    pjsip_media_type content_type;
    void* data = nullptr;
    unsigned len = 0;
    pjsip_body_print_fptr print_body = nullptr;
    pjsip_body_print_fptr print_bin = nullptr;
    pjsip_body_clone_fptr clone_data = nullptr;
};

// The binary print given to bodies created from text; filled by the binary codec when it starts.
extern std::atomic<pjsip_body_print_fptr> pjsip_text_body_print_bin;

// A body holding a copy of text with the given content type (text print, binary print, clone).
pjsip_msg_body* pjsip_msg_body_create(pj_pool_t* pool, std::string_view type, std::string_view subtype,
                                      std::string_view text);
pjsip_msg_body* pjsip_msg_body_clone(pj_pool_t* pool, const pjsip_msg_body* body);
// Text print of a plain body: copies the data; -1 when the buffer is smaller than the data.
int pjsip_print_text_body(pjsip_msg_body* body, char* buf, pj_size_t size);
void* pjsip_clone_text_data(pj_pool_t* pool, const void* data, unsigned len);
int pjsip_media_type_print(char* buf, pj_size_t size, const pjsip_media_type* mt);
int pjsip_media_type_cmp(const pjsip_media_type* a, const pjsip_media_type* b, bool compare_params);

// ---- messages ------------------------------------------------------------------------------------
enum pjsip_msg_type_e { PJSIP_REQUEST_MSG, PJSIP_RESPONSE_MSG };

struct pjsip_request_line {
    pjsip_method method;
    pjsip_uri* uri = nullptr;
};
struct pjsip_status_line {
    int code = 0;
    std::string_view reason;
};

struct pjsip_msg {
    pjsip_msg_type_e type = PJSIP_REQUEST_MSG;
    struct {
        pjsip_request_line req;
        pjsip_status_line status;
    } line;
    pjsip_hdr hdr; // sentinel of the header list
    pjsip_msg_body* body = nullptr;
};

pjsip_msg* pjsip_msg_create(pj_pool_t* pool, pjsip_msg_type_e type);
pjsip_msg* pjsip_msg_clone(pj_pool_t* pool, const pjsip_msg* msg);
inline void pjsip_msg_add_hdr(pjsip_msg* msg, pjsip_hdr* hdr) { pj_list_push_back(&msg->hdr, hdr); }
inline void pjsip_msg_insert_first_hdr(pjsip_msg* msg, pjsip_hdr* hdr) { pj_list_push_front(&msg->hdr, hdr); }
// The first header of type after start (null: from the beginning), or null.
void* pjsip_msg_find_hdr(const pjsip_msg* msg, pjsip_hdr_e type, const void* start);
// By name (full or compact, case-insensitive).
void* pjsip_msg_find_hdr_by_name(const pjsip_msg* msg, std::string_view name, const void* start);
void* pjsip_msg_find_hdr_by_names(const pjsip_msg* msg, std::string_view name, std::string_view sname,
                                  const void* start);
void* pjsip_msg_find_remove_hdr(pjsip_msg* msg, pjsip_hdr_e type, void* start);

// Prints the message as SIP text: start line, headers, then Content-Type and Content-Length from
// the body (bodies of 129 bytes or more deflated while compression is on and `may_deflate` holds,
// marked "e: deflate"), the empty line and the body. Returns the length, or -1 when it does not fit or
// cannot be printed. `may_deflate`: the receiver takes compressed bodies.
pj_ssize_t pjsip_msg_print(const pjsip_msg* msg, char* buf, pj_size_t size, bool may_deflate = true);

// Values of headers that carry credentials are never logged: a copy of a printed message with the
// values of Authorization, Proxy-Authorization and P-Ext-Token replaced by "***".
std::string pjsip_msg_redact_for_log(std::string_view text);
