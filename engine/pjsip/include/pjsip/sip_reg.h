#pragma once
// The registration client (RFC 3261 section 10): REGISTER with bindings, refresh before the
// bindings expire, unregistration, digest answers to 401/407 through the authentication client,
// and the larger interval a 423 asks for (Min-Expires).
//
// Service behaviour on top of RFC 3261:
// - every REGISTER with bindings carries, after the Expires header, the process-wide
//   "P-KTRL-Feature" header (when a feature was added), "P-KTRL-Flag: compression, OnlinePushOff",
//   "P-SDK-Capability" and "P-SDK-NetType" (from the client's network-type source); an
//   unregistration carries none of them;
// - a client holds at most one REGISTER transaction; a second send within 30000 ms fails with
//   PJSIP_EBUSY, a later one drops the pending transaction (whose result is then ignored);
// - only the result of the transaction sent last reaches the callback.
//
// Threads and locks: every operation takes the client's lock; the lock is released while a
// request is handed to the transaction layer (also by the refresh timer and a re-sent challenge
// answer) and before the callback runs. The callback runs on the thread that ended the transaction
// (a worker thread) after it released the transaction's lock, or on the refresh timer's thread when
// the refresh cannot be sent; it may take the caller's own locks and call any pjsip_regc_ operation.
#include "pjsip/sip_auth.h"
#include "pjsip/sip_transaction.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

constexpr unsigned PJSIP_REGC_MAX_CONTACT = 10;
constexpr pj_uint32_t PJSIP_REGC_EXPIRATION_NOT_SPECIFIED = 0xFFFFFFFFu;
// A pending transaction older than this is dropped by the next send; also the REGISTER's time-out.
constexpr long PJSIP_REGC_TSX_TIMEOUT_MS = 30000;
// The refresh goes out this many seconds before the bindings expire.
constexpr long PJSIP_REGC_DELAY_BEFORE_REFRESH = 5;

struct pjsip_regc;

// Reads the engine's current network type (its low byte is a "P-SDK-NetType" code).
using pjsip_regc_net_type_src = pj_uint32_t (*)();

struct pjsip_regc_cbparam {
    pjsip_regc* regc = nullptr;
    void* token = nullptr;
    pj_status_t status = PJ_SUCCESS;  // 0 when a final response arrived (see code), else why not
    int code = 0;                     // SIP status (408 time-out, 503 transport error)
    std::string_view reason;
    pjsip_rx_data* rdata = nullptr;   // the response, or null
    pjsip_event_id_e tsx_cause = PJSIP_EVENT_UNKNOWN; // what ended the transaction (TIMER, TRANSPORT_ERROR, RX_MSG)
    pj_int32_t expiration = 0;        // seconds the bindings last (0 after an unregistration)
    unsigned contact_cnt = 0;
    pjsip_contact_hdr* contact[PJSIP_REGC_MAX_CONTACT] = {};
};
using pjsip_regc_cb = void (*)(pjsip_regc_cbparam* param);

struct pjsip_regc_info {
    std::string server_uri;
    std::string client_uri;
    bool is_busy = false;
    bool auto_reg = false;
    pj_uint32_t interval = 0; // requested expiration, seconds
    long next_reg = 0;        // seconds to the refresh, 0 when none is scheduled
};

// Creates a client. net_type_src may be null ("nt_unknown" is sent).
pj_status_t pjsip_regc_create(pjsip_endpoint* endpt, void* token, pjsip_regc_cb cb, pjsip_regc** p_regc,
                              pjsip_regc_net_type_src net_type_src);
// Destroys the client; a client busy in a callback or a send is destroyed when that returns.
pj_status_t pjsip_regc_destroy(pjsip_regc* regc);
pj_status_t pjsip_regc_get_info(pjsip_regc* regc, pjsip_regc_info* info);

// Registrar URI, address of record (From and To), the contacts to bind and the expiration asked for.
pj_status_t pjsip_regc_init(pjsip_regc* regc, std::string_view srv_url, std::string_view from_url,
                            std::string_view to_url, const std::vector<std::string>& contacts, pj_uint32_t expires);
pj_status_t pjsip_regc_set_credentials(pjsip_regc* regc, const std::vector<pjsip_cred_info>& cred);
// Route headers (texts such as "<sip:proxy;lr>") put on every REGISTER, in order.
pj_status_t pjsip_regc_set_route_set(pjsip_regc* regc, const std::vector<std::string>& routes);
// Extra headers ("Name", "value") put on every REGISTER.
pj_status_t pjsip_regc_add_headers(pjsip_regc* regc, const std::vector<std::pair<std::string, std::string>>& hdrs);
// The sent-by address written into the top Via of every REGISTER; empty host: the transport's.
pj_status_t pjsip_regc_set_via_sent_by(pjsip_regc* regc, std::string_view host, int port);
// New contacts: the next REGISTER binds them and removes the old ones (expires=0).
pj_status_t pjsip_regc_update_contact(pjsip_regc* regc, const std::vector<std::string>& contacts);
pj_status_t pjsip_regc_update_expires(pjsip_regc* regc, pj_uint32_t expires);

// A REGISTER with bindings; autoreg refreshes it before it expires.
pj_status_t pjsip_regc_register(pjsip_regc* regc, pj_bool_t autoreg, pjsip_tx_data** p_tdata);
// A REGISTER removing the client's bindings (expires=0); stops the refresh.
pj_status_t pjsip_regc_unregister(pjsip_regc* regc, pjsip_tx_data** p_tdata);
// Sends a request built above: 0, PJSIP_EBUSY (another transaction pending for less than 30000 ms;
// tdata is released), or the send status.
pj_status_t pjsip_regc_send(pjsip_regc* regc, pjsip_tx_data* tdata);
