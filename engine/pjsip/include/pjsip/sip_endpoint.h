#pragma once
// The SIP endpoint: owns the event loop (sockets), the timer heap, the transport manager and the
// chain of modules. Received messages pass the modules in priority order (lowest first) until one
// takes them; outgoing messages pass the modules' transmit hooks.
//
// Threads: pjsip_endpt_handle_events runs socket work and due timers on the calling thread; the
// stack's worker threads call it in a loop. Module callbacks run on those threads.
#include "pjsip/sip_transport.h"

#include "pjlib/timer.h"

#include <functional>

struct pjsip_transaction;
struct pjsip_event;
namespace asio {
class io_context;
}

enum pjsip_module_priority {
    PJSIP_MOD_PRIORITY_TRANSPORT_LAYER = 8,
    PJSIP_MOD_PRIORITY_TSX_LAYER = 16,
    PJSIP_MOD_PRIORITY_UA_PROXY_LAYER = 32,
    PJSIP_MOD_PRIORITY_DIALOG_USAGE = 48,
    PJSIP_MOD_PRIORITY_APPLICATION = 64
};

struct pjsip_module {
    pjsip_module* prev = nullptr;
    pjsip_module* next = nullptr;
    std::string_view name;
    int id = -1; // set when registered
    int priority = PJSIP_MOD_PRIORITY_APPLICATION;
    pj_status_t (*load)(pjsip_endpoint* endpt) = nullptr;
    pj_status_t (*start)() = nullptr;
    pj_status_t (*stop)() = nullptr;
    pj_status_t (*unload)() = nullptr;
    // Return true when the module took the message (the chain stops).
    pj_bool_t (*on_rx_request)(pjsip_rx_data* rdata) = nullptr;
    pj_bool_t (*on_rx_response)(pjsip_rx_data* rdata) = nullptr;
    pj_status_t (*on_tx_request)(pjsip_tx_data* tdata) = nullptr;
    pj_status_t (*on_tx_response)(pjsip_tx_data* tdata) = nullptr;
    void (*on_tsx_state)(pjsip_transaction* tsx, pjsip_event* event) = nullptr;
};

pj_status_t pjsip_endpt_create(pj_pool_factory* pf, const char* name, pjsip_endpoint** endpt);
void pjsip_endpt_destroy(pjsip_endpoint* endpt);
const char* pjsip_endpt_name(const pjsip_endpoint* endpt);
pj_status_t pjsip_endpt_register_module(pjsip_endpoint* endpt, pjsip_module* mod);
pj_status_t pjsip_endpt_unregister_module(pjsip_endpoint* endpt, pjsip_module* mod);
pjsip_module* pjsip_endpt_find_module_by_name(pjsip_endpoint* endpt, std::string_view name);

// Capabilities the endpoint announces in Allow, Accept and Supported: a module adds its tokens when
// it is registered (a token already there is not added twice); requests that announce them, such as
// REGISTER, copy the header. Other header types give PJ_EINVAL.
pj_status_t pjsip_endpt_add_capability(pjsip_endpoint* endpt, pjsip_module* mod, pjsip_hdr_e htype, unsigned count,
                                       const std::string_view tags[]);
// A new header in pool with the tokens added for htype, in the order they were added; null when none.
pjsip_hdr* pjsip_endpt_get_capability(pjsip_endpoint* endpt, pj_pool_t* pool, pjsip_hdr_e htype);
// The headers of an answer to OPTIONS (RFC 3261 11.2), added to msg: Allow (the methods the modules
// announced, INFO with INVITE, and OPTIONS), Accept and Supported (when modules announced any) and
// "Accept-Encoding: deflate". The endpoint answers an OPTIONS no module took with 200 and these headers;
// dialogs do the same inside a dialog.
void pjsip_endpt_add_options_answer_hdrs(pjsip_endpoint* endpt, pj_pool_t* pool, pjsip_msg* msg);
// Whether the message's sender announced that it takes deflated bodies ("Accept-Encoding" naming deflate).
bool pjsip_msg_takes_deflate(const pjsip_msg* msg);

// Runs pending socket work and due timers for at most max_timeout (null: 0, just poll once).
pj_status_t pjsip_endpt_handle_events(pjsip_endpoint* endpt, const pj_time_val* max_timeout);
// Same, and tells how many events were handled.
pj_status_t pjsip_endpt_handle_events2(pjsip_endpoint* endpt, const pj_time_val* max_timeout, unsigned* count);

pj_timer_heap_t* pjsip_endpt_get_timer_heap(pjsip_endpoint* endpt);
// The endpoint's event loop (asio, run by whoever handles the endpoint's events): media sessions that
// live beside the SIP stack, such as the relay sessions, put their sockets on it.
asio::io_context* pjsip_endpt_get_ioqueue(pjsip_endpoint* endpt);
pj_status_t pjsip_endpt_schedule_timer(pjsip_endpoint* endpt, pj_timer_entry* entry, const pj_time_val* delay);
void pjsip_endpt_cancel_timer(pjsip_endpoint* endpt, pj_timer_entry* entry);
pjsip_tpmgr* pjsip_endpt_get_tpmgr(pjsip_endpoint* endpt);
pj_pool_t* pjsip_endpt_create_pool(pjsip_endpoint* endpt, const char* name, pj_size_t initial, pj_size_t increment);
void pjsip_endpt_release_pool(pjsip_endpoint* endpt, pj_pool_t* pool);

// Destroys the transport manager with all its transports; a later recover creates a new one.
pj_status_t pjsip_endpt_destroy_transport(pjsip_endpoint* endpt);
pj_status_t pjsip_endpt_recover_transport(pjsip_endpoint* endpt);

// ---- next-hop resolution -------------------------------------------------------------------------
// Where a request goes: transport, host (a name or an IPv4 literal) and port.
struct pjsip_host_info {
    pjsip_transport_type_e type = PJSIP_TRANSPORT_UDP;
    std::string host;
    int port = 5060;
};
// The answer: 0 and the address; PJSIP_ERESOLVE when the name has no IPv4 address; PJ_ECANCELLED
// when the resolver was destroyed meanwhile.
using pjsip_resolver_callback = std::function<void(pj_status_t status, const pj_sockaddr_in& addr)>;
// Resolves target: an IPv4 literal is answered at once on the calling thread; a name is looked up
// asynchronously (the system's A records, RFC 3263 without NAPTR and SRV) and answered on a thread
// running pjsip_endpt_handle_events. The lookup itself never blocks those threads.
void pjsip_endpt_resolve(pjsip_endpoint* endpt, const pjsip_host_info& target, pjsip_resolver_callback cb);
// Destroys the endpoint's resolver: lookups in progress end with PJ_ECANCELLED; a later lookup
// creates a new one.
pj_status_t pjsip_endpt_destroy_resolver(pjsip_endpoint* endpt);

// ---- messages ------------------------------------------------------------------------------------
pj_status_t pjsip_endpt_create_tdata(pjsip_endpoint* endpt, pjsip_tx_data** tdata);
// A request with Via (filled when sent), Max-Forwards 70, From (with a new tag when it has none),
// To, Contact (optional), Call-ID (new when empty), CSeq (a random number when negative) and an
// optional text body of type "type/subtype".
pj_status_t pjsip_endpt_create_request(pjsip_endpoint* endpt, const pjsip_method* method, std::string_view target,
                                       std::string_view from, std::string_view to, std::string_view contact,
                                       std::string_view call_id, int cseq, std::string_view content_type,
                                       std::string_view body, pjsip_tx_data** tdata);
// A response to rdata (RFC 3261 8.2.6): Vias, From, To (with a tag for codes above 100 when the
// request has none), Call-ID, CSeq; Record-Route copied for dialog-creating requests' 1xx/2xx.
pj_status_t pjsip_endpt_create_response(pjsip_endpoint* endpt, const pjsip_rx_data* rdata, int st_code,
                                        std::string_view st_text, pjsip_tx_data** tdata);
// Where a response to rdata goes: its transport for reliable ones, else the received address and
// rport of the top Via, else the Via's sent-by.
struct pjsip_response_addr {
    pjsip_transport* transport = nullptr;
    pj_sockaddr_in addr;
};
pj_status_t pjsip_get_response_addr(const pjsip_rx_data* rdata, pjsip_response_addr* res_addr);
pj_status_t pjsip_endpt_send_response(pjsip_endpoint* endpt, const pjsip_response_addr* res_addr,
                                      pjsip_tx_data* tdata, void* token, pjsip_tp_send_callback cb);
pj_status_t pjsip_endpt_send_response2(pjsip_endpoint* endpt, const pjsip_rx_data* rdata, pjsip_tx_data* tdata,
                                       void* token, pjsip_tp_send_callback cb);
pj_status_t pjsip_endpt_respond_stateless(pjsip_endpoint* endpt, const pjsip_rx_data* rdata, int st_code,
                                          std::string_view st_text);
// Sends a request without a transaction: the next hop from the first Route or the Request-URI
// (";transport=tcp" selects TCP; a name is resolved first and the send completes later, failures
// then reach cb), the top Via filled with the transport's address, "rport" and a new branch when it
// has none.
pj_status_t pjsip_endpt_send_request_stateless(pjsip_endpoint* endpt, pjsip_tx_data* tdata, void* token,
                                               pjsip_tp_send_callback cb);
// A new unique text of 32 characters (Call-IDs, tags, branches after "z9hG4bKPj"); lower-case hex
// while the binary switch is on.
std::string pjsip_generate_unique(pj_size_t len = 32);
constexpr std::string_view PJSIP_RFC3261_BRANCH_ID = "z9hG4bK";
