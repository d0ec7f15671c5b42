#pragma once
// State shared by the user agent's own files.
#include "pjsua/pjsua.h"

#include "pj/os.h"
#include "pjsip/sip_reg.h"

#include <atomic>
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
    int reg_last_code = 0;
    pj_status_t reg_last_err = PJ_SUCCESS;
    std::string reg_last_text;
    int expires = 0;
    pj_timer_entry rereg_timer;
    unsigned rereg_attempts = 0;
    port_scanner* scanner = nullptr;   // the account's running port scan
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
        std::lock_guard lock(im_auth.lock);
        im_auth.cred_info.clear();
        im_auth.cached_auth.clear();
    }
};

struct Data {
    pjsua_state state = PJSUA_STATE_NULL;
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
};

Data& var();

// Route header texts of the outbound proxies ("<uri;lr>" when loose routing is forced).
std::vector<std::string> outbound_routes();
// Accounts (pjsua_acc.cpp).
void acc_shutdown_all();
void acc_on_transport_state(pjsip_transport* tp, pjsip_transport_state state, pj_status_t status);
void reapply_accounts_timer(pj_timer_heap_t*, pj_timer_entry*);
// Pager (pjsua_im.cpp).
pj_bool_t im_on_rx_request(pjsip_rx_data* rdata);

} // namespace pjsua_detail
