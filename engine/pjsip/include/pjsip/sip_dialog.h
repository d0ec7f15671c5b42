#pragma once
// Dialogs (RFC 3261 section 12): the state shared by the requests of one call or subscription —
// Call-ID, local and remote tags and URIs, CSeq numbers, the remote target and the route set — and
// the modules ("usages") that run on top of a dialog, such as the INVITE session.
//
// A dialog is created as caller (pjsip_dlg_create_uac) or callee (pjsip_dlg_create_uas), lives in
// the user-agent layer's table (sip_ua_layer.h) while it exists, and is destroyed when its last
// session usage and its last transaction are gone. Every operation on a dialog runs under its
// recursive lock (pjsip_dlg_inc_lock / pjsip_dlg_dec_lock); releasing the lock is the moment a
// dialog without sessions and transactions is destroyed, so callers must not touch it afterwards.
//
// Besides the RFC's route set, a dialog keeps an account route set (the routes of the account that
// placed or took the call): relocating requests (pjsip_dlg_create_relocate_request) are routed
// through it when the signalling path has to move to another proxy. A received "P-KTRL-Flag" with
// "reset_rt" makes the dialog rebuild its route set even when it was frozen.
#include "pjsip/sip_auth.h"
#include "pjsip/sip_transaction.h"

#include "pjlib/os.h"

struct pjsip_user_agent;

enum pjsip_dialog_state {
    PJSIP_DIALOG_STATE_NULL,        // created, no response with a remote tag yet
    PJSIP_DIALOG_STATE_EARLY,       // a provisional response with a tag was sent or received
    PJSIP_DIALOG_STATE_ESTABLISHED, // a 2xx response was sent or received
    PJSIP_DIALOG_STATE_TERMINATED,  // pjsip_dlg_terminate was called
};
const char* pjsip_dlg_state_str(pjsip_dialog_state state);

// One side of the dialog.
struct pjsip_dlg_party {
    pjsip_fromto_hdr* info = nullptr; // From (local) or To (remote) as the dialog sends them
    std::string_view tag;
    pjsip_contact_hdr* contact = nullptr;
    pj_int32_t first_cseq = -1;
    pj_int32_t cseq = -1; // -1: no request seen or sent yet
};

struct pjsip_dialog {
    char obj_name[32] = {};
    pj_pool_t* pool = nullptr;
    pj_mutex_t* mutex = nullptr; // recursive; the dialog's transactions share it (their group lock)
    std::shared_ptr<pj_mutex_t> mutex_owner; // keeps mutex while the dialog or a transaction uses it
    pjsip_user_agent* ua = nullptr;
    pjsip_endpoint* endpt = nullptr;
    pjsip_dialog_state state = PJSIP_DIALOG_STATE_NULL;
    pjsip_role_e role = PJSIP_ROLE_UAC;
    bool secure = false;
    int sess_count = 0; // session usages holding the dialog
    int tsx_count = 0;  // transactions of the dialog still alive
    pjsip_uri* target = nullptr; // remote target (Request-URI of in-dialog requests)
    pjsip_dlg_party local;
    pjsip_dlg_party remote;
    pjsip_cid_hdr* call_id = nullptr;
    pjsip_route_hdr route_set;     // list sentinel
    bool route_set_frozen = false;
    pjsip_route_hdr acc_route_set; // list sentinel: the account's routes
    bool reset_rt = false;         // a 2xx carried "reset_rt"; the next INVITE response uses it
    bool remote_takes_deflate = false; // the remote party announced "Accept-Encoding: deflate"
    pjsip_rr_hdr first_rr;         // list sentinel: a callee's Record-Route list of the creating request, as
                                   // received; copied into every answer that establishes the dialog
    pjsip_auth_clt_sess auth_sess;
    unsigned usage_cnt = 0;
    pjsip_module* usage[PJSIP_MAX_MODULE] = {};
    void* mod_data[PJSIP_MAX_MODULE] = {};
    bool in_use = false; // a session or a transaction has held it (or it was terminated)
};

// ---- creation ------------------------------------------------------------------------------------
// A caller dialog: local_uri (From, a new tag), local_contact (Contact of requests; may be empty),
// remote_uri (To), target (Request-URI; empty: remote_uri). The dialog is registered with the
// user agent. Errors: PJSIP_EINVALIDURI (a URI does not parse), PJ_ENOMEM.
pj_status_t pjsip_dlg_create_uac(pjsip_user_agent* ua, std::string_view local_uri, std::string_view local_contact,
                                 std::string_view remote_uri, std::string_view target, pjsip_dialog** p_dlg);
// A callee dialog for a received dialog-creating request (INVITE): the request's From becomes the
// remote party, To the local one with a new tag, the Contact the remote target, the Record-Route
// list the route set. The server transaction of the request is created and has seen the request
// (pjsip_rdata_get_tsx). contact: the local Contact (empty: the request URI). Errors:
// PJSIP_EMISSINGHDR (no Contact), PJSIP_EINVALIDURI, PJ_EEXISTS (a dialog with that identity).
pj_status_t pjsip_dlg_create_uas(pjsip_user_agent* ua, pjsip_rx_data* rdata, std::string_view contact,
                                 pjsip_dialog** p_dlg);
// The same for an INVITE answered 100 Trying at once: its server transaction is made first and sends the
// 100 (the request's Via, From, To without a tag, Call-ID and CSeq) before the dialog is built, so the caller's
// retransmissions stop as early as they can. Once the 100 is out, a dialog that cannot be made answers 500 on
// the transaction itself and returns the error with pjsip_rdata_get_tsx set (the request needs no other
// answer); an error before it leaves that unset. A request other than an INVITE gets no 100.
pj_status_t pjsip_dlg_create_uas_trying(pjsip_user_agent* ua, pjsip_rx_data* rdata, std::string_view contact,
                                        pjsip_dialog** p_dlg);

// ---- lock and usages -----------------------------------------------------------------------------
void pjsip_dlg_inc_lock(pjsip_dialog* dlg);
pj_status_t pjsip_dlg_try_inc_lock(pjsip_dialog* dlg); // PJ_EBUSY when another thread holds it
// Releases the lock; destroys the dialog when no session and no transaction hold it any more.
void pjsip_dlg_dec_lock(pjsip_dialog* dlg);
// Whether the calling thread holds the dialog's lock.
pj_bool_t pjsip_dlg_is_locked(pjsip_dialog* dlg);

// Adds a module as a usage (it sees the dialog's requests and transaction events, in the order the
// usages were added) and stores mod_data for it.
pj_status_t pjsip_dlg_add_usage(pjsip_dialog* dlg, pjsip_module* mod, void* mod_data);
pj_bool_t pjsip_dlg_has_usage(pjsip_dialog* dlg, pjsip_module* mod);
pj_status_t pjsip_dlg_set_mod_data(pjsip_dialog* dlg, int mod_id, void* data);
void* pjsip_dlg_get_mod_data(pjsip_dialog* dlg, int mod_id);
// Session usages keep the dialog alive (the INVITE session holds one).
pj_status_t pjsip_dlg_inc_session(pjsip_dialog* dlg, pjsip_module* mod);
pj_status_t pjsip_dlg_dec_session(pjsip_dialog* dlg, pjsip_module* mod);
// Marks the dialog terminated: it leaves the user agent's table at once (requests for it get 481)
// and is freed when its transactions are gone.
pj_status_t pjsip_dlg_terminate(pjsip_dialog* dlg);

// ---- routes --------------------------------------------------------------------------------------
// Replaces the route set by copies of the list's Route headers (null: empty) and freezes it.
pj_status_t pjsip_dlg_set_route_set(pjsip_dialog* dlg, const pjsip_route_hdr* route_set);
// The account route set: with a list, empties it and appends a copy of each Route header; null
// leaves it as it is. Returns 0.
pj_status_t pjsip_dlg_set_acc_route_set(pjsip_dialog* dlg, const pjsip_route_hdr* route_set);
// The dialog's update of its route set from a received message (responses and dialog-creating
// requests), with the "P-KTRL-Flag: reset_rt" rules. Called by the dialog itself; exposed for tests.
void pjsip_dlg_update_route_set(pjsip_dialog* dlg, const pjsip_msg* msg);
// Whether the method is one of those that create or refresh a dialog's state (INVITE, SUBSCRIBE,
// REFER, NOTIFY, UPDATE).
bool pjsip_dlg_is_dialog_method(const pjsip_method* m);

// ---- requests and responses ----------------------------------------------------------------------
// An in-dialog request: Request-URI the remote target, From/To/Call-ID of the dialog, CSeq (cseq -1:
// local CSeq + 1; ACK and CANCEL keep the number given), Contact for requests that need one, the
// route set as Route headers, and pre-authorization from the dialog's cached challenges (not for
// ACK and CANCEL).
pj_status_t pjsip_dlg_create_request(pjsip_dialog* dlg, const pjsip_method* method, int cseq, pjsip_tx_data** p_tdata);
// The same, with the account route set as Route headers instead of the dialog's route set.
pj_status_t pjsip_dlg_create_relocate_request(pjsip_dialog* dlg, const pjsip_method* method, int cseq,
                                              pjsip_tx_data** p_tdata);
// Sends an in-dialog request: ACK statelessly, anything else through a new client transaction
// whose events reach the dialog's usages. The local CSeq follows the request's. With mod_data_id
// >= 0 the transaction's mod_data[mod_data_id] is set to mod_data. The tdata reference is taken.
pj_status_t pjsip_dlg_send_request(pjsip_dialog* dlg, pjsip_tx_data* tdata, int mod_data_id, void* mod_data,
                                   pjsip_transaction** p_tsx = nullptr);
// A response to a request of the dialog: the endpoint's response with the dialog's local tag in
// To, and Contact for 1xx-2xx answers to dialog-creating requests.
pj_status_t pjsip_dlg_create_response(pjsip_dialog* dlg, pjsip_rx_data* rdata, int st_code, std::string_view st_text,
                                      pjsip_tx_data** p_tdata);
// Changes the status of a response created before (a 180 becomes a 200...).
pj_status_t pjsip_dlg_modify_response(pjsip_dialog* dlg, pjsip_tx_data* tdata, int st_code, std::string_view st_text);
// Sends a response through the server transaction; a 1xx (with tag) or 2xx to the dialog-creating
// INVITE moves the dialog to EARLY or ESTABLISHED.
pj_status_t pjsip_dlg_send_response(pjsip_dialog* dlg, pjsip_transaction* tsx, pjsip_tx_data* tdata);
// Creates and sends a response to a request of the dialog (through tsx when given, else the
// request's server transaction).
pj_status_t pjsip_dlg_respond(pjsip_dialog* dlg, pjsip_rx_data* rdata, int st_code, std::string_view st_text);

// A CANCEL for the INVITE in req_tdata (RFC 3261 9.1): same Request-URI, top Via, From, To, Call-ID,
// CSeq number and Route headers.
pj_status_t pjsip_endpt_create_cancel(pjsip_endpoint* endpt, const pjsip_tx_data* req_tdata, pjsip_tx_data** p_tdata);

// ---- lookups -------------------------------------------------------------------------------------
// The dialog and the server transaction a received message was dispatched with (null otherwise).
pjsip_dialog* pjsip_rdata_get_dlg(pjsip_rx_data* rdata);
pjsip_transaction* pjsip_rdata_get_tsx(pjsip_rx_data* rdata);
pjsip_dialog* pjsip_tsx_get_dlg(pjsip_transaction* tsx);
