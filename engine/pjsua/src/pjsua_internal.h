#pragma once
// State shared by the user agent's own files.
#include "pjsua/pjsua.h"

#include "pjlib/os.h"
#include "pjsip/sip_reg.h"

#include <atomic>
#include <functional>
#include <mutex>

struct port_scanner;

namespace pjsua_detail {

struct Account {
    bool valid = false;
    pjsua_acc_id index = PJSUA_INVALID_ID;
    pjsua_acc_config cfg;
    std::string user;                 // user part of the account's URI
    pjsip_regc* regc = nullptr;
    std::string contact;
    // The local address toward probe_target (the registrar or outbound proxy host), probed when the
    // REGISTER is set up and reused by the Contact of each call: an incoming call does not wait for a probe.
    mutable std::string probe_target;
    mutable std::string probed_host;
    int reg_last_code = 0;
    pj_status_t reg_last_err = PJ_SUCCESS;
    std::string reg_last_text;
    int expires = 0;
    pj_timer_entry rereg_timer;
    unsigned rereg_attempts = 0;
    port_scanner* scanner = nullptr;   // the account's running port scan
    bool unregistering = false;        // unregistered before the transports go: no retry, no port scan
    bool calls_need_refresh = false;   // the registration's connection broke: refresh the calls' paths
    pjsip_auth_clt_sess im_auth;       // challenges answered for MESSAGE

    // Back to an empty slot (the authentication session keeps its lock).
    void reset(pjsua_acc_id idx)
    {
        valid = false;
        index = idx;
        cfg = pjsua_acc_config{};
        user.clear();
        regc = nullptr;
        contact.clear();
        reg_last_code = 0;
        reg_last_err = PJ_SUCCESS;
        reg_last_text.clear();
        expires = 0;
        rereg_timer = pj_timer_entry{};
        rereg_attempts = 0;
        scanner = nullptr;
        unregistering = false;
        calls_need_refresh = false;
        std::lock_guard lock(im_auth.lock);
        im_auth.cred_info.clear();
        im_auth.cached_auth.clear();
    }
};

struct Data {
    std::atomic<pjsua_state> state{PJSUA_STATE_NULL}; // read by workers while the event thread shuts down
    pj_mutex_t* mutex = nullptr;       // the user-agent lock
    pj_mutex_t* timer_mutex = nullptr;
    pjsip_endpoint* endpt = nullptr;
    pjsua_config cfg;
    pjsua_logging_config log_cfg;
    std::vector<pj_thread_t*> threads;
    std::atomic<bool> thread_quit{false};
    Account acc[PJSUA_MAX_ACC];
    pjsua_acc_id default_acc = PJSUA_INVALID_ID;
    std::vector<std::string> outbound_proxy; // guarded by the user-agent lock
    std::atomic<int> edge_proxy_known{0};
    std::mutex ext_token_mutex;
    std::string ext_token;
    pjsip_transport_type_e tp_type = PJSIP_TRANSPORT_UNSPECIFIED;
    std::string tp_host;
    int tp_port = 0;
    pj_timer_entry reapply_timer;      // re-applies the accounts after the edge proxy's port changed
    // The transports asked for (made again when the transport is recovered).
    std::vector<std::pair<pjsip_transport_type_e, pjsua_transport_config>> tp_cfgs;
    long tcp_ka = -1;                  // the keep-alive interval last set by the engine (-1: never)
    std::function<void(unsigned)> busy_sleep; // the release's wait; empty: poll or sleep for real
};

Data& var();

// Route header texts of the outbound proxies ("<uri;lr>" when loose routing is forced).
std::vector<std::string> outbound_routes();
// Waits msec: polls the endpoint when no worker thread does, else sleeps (or the test's hook).
void busy_sleep(unsigned msec);
// Accounts (pjsua_acc.cpp).
void acc_shutdown_all();
// Unregisters every registered account and waits for the answers in 50 ms steps, up to the longest
// unregistration time-out of those sent, then tops the wait up to min_total_ms. Returns the time waited.
unsigned acc_unregister_and_wait(unsigned min_total_ms);
// Drops every account's registration state (registration client, retry timer, port scan); the
// accounts stay. Returns the port scanners to destroy without the user-agent lock.
std::vector<port_scanner*> acc_drop_registrations();
void acc_on_transport_state(pjsip_transport* tp, pjsip_transport_state state, pj_status_t status);
void reapply_accounts_timer(pj_timer_heap_t*, pj_timer_entry*);
// The Contact of requests and answers for the account (its forced contact, else built from the transport
// and the local address probed when the account's REGISTER was set up).
std::string acc_contact(const Account& acc);
// Calls (pjsua_call.cpp): start with pjsua_init, hang-up of every call at pjsua_destroy while the
// endpoint still runs, and the tear-down of the call modules.
pj_status_t pjsua_call_subsys_init();
void call_shutdown_all();
// Sends a refresh UPDATE (the account's contact, its first route) on every call of the account that
// has an INVITE session, each under its dialog lock. Called without the user-agent lock.
void call_refresh_account_calls(pjsua_acc_id acc_id);
void call_subsys_destroy();
// Holds call_id's dialog lock as a call operation does (the user-agent lock tried first, then let go); the
// dialog to let go with pjsip_dlg_dec_lock, or null when the call is gone or the lock timed out.
pjsip_dialog* call_hold_dialog(const char* title, pjsua_call_id call_id);
// Pager (pjsua_im.cpp).
pj_bool_t im_on_rx_request(pjsip_rx_data* rdata);

} // namespace pjsua_detail
