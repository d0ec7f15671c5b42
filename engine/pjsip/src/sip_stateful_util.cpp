#include "pjsip/sip_stateful_util.h"
#include "pjsip/sip_errno.h"

#include "pjlib/log.h"

#include <deque>
#include <mutex>
#include <set>

namespace {

constexpr const char* THIS_FILE = "sip_util_statefull.c";
constexpr std::string_view kModName = "mod-stateful-util";

struct TsxData {
    void* token = nullptr;
    pjsip_send_callback cb = nullptr;
    pjsip_endpoint* endpt = nullptr;
    pjsip_transaction* tsx = nullptr;
    pj_timer_entry timeout;
    bool in_send = false;   // the send call is still running: a failure is returned, not reported
    bool timed_out = false; // ended by the caller's time-out
    bool reported = false;
};

std::mutex g_mod_lock;
std::deque<pjsip_module> g_mods; // one per endpoint, never moved
// Every TsxData not yet freed. A transaction destroyed with its layer (endpoint shut-down) never
// reports DESTROYED; its data stays here until a module is made for an endpoint at that address.
std::set<TsxData*>& g_data = *new std::set<TsxData*>; // outlives static destruction

void free_data(TsxData* td)
{
    std::lock_guard lock(g_mod_lock);
    g_data.erase(td);
    delete td;
}

int module_id(pjsip_endpoint* endpt);

void on_tsx_state(pjsip_transaction* tsx, pjsip_event* event)
{
    int id = module_id(tsx->endpt);
    if (id < 0)
        return;
    auto* td = static_cast<TsxData*>(tsx->mod_data[id]);
    if (!td)
        return;
    if (tsx->state == PJSIP_TSX_STATE_DESTROYED) {
        pjsip_endpt_cancel_timer(td->endpt, &td->timeout);
        tsx->mod_data[id] = nullptr;
        free_data(td);
        return;
    }
    if (tsx->status_code < 200 || td->reported || td->in_send)
        return;
    td->reported = true;
    pjsip_endpt_cancel_timer(td->endpt, &td->timeout);
    if (!td->cb)
        return;
    pjsip_event ev = *event;
    if (td->timed_out)
        ev.body.tsx_state.type = PJSIP_EVENT_TIMER;
    // The owner (a registration client, the pager) calls further up: not under the transaction's lock.
    pjsip_tsx_run_unlocked(tsx, [cb = td->cb, token = td->token, ev]() mutable { cb(token, &ev); });
}

void on_timeout(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* td = static_cast<TsxData*>(e->user_data);
    pjsip_transaction* tsx = td->tsx;
    {
        std::lock_guard lock(tsx->lock);
        if (tsx->state >= PJSIP_TSX_STATE_COMPLETED || td->reported)
            return;
        td->timed_out = true;
    }
    PJ_LOG(4, (THIS_FILE, "%s: request timed out", tsx->obj_name));
    pjsip_tsx_terminate(tsx, PJSIP_SC_REQUEST_TIMEOUT);
}

int module_id(pjsip_endpoint* endpt)
{
    pjsip_module* m = pjsip_endpt_find_module_by_name(endpt, kModName);
    return m ? m->id : -1;
}

pjsip_module* module_for(pjsip_endpoint* endpt)
{
    std::lock_guard lock(g_mod_lock);
    if (pjsip_module* m = pjsip_endpt_find_module_by_name(endpt, kModName))
        return m;
    for (auto it = g_data.begin(); it != g_data.end();) {
        if ((*it)->endpt == endpt) {
            delete *it;
            it = g_data.erase(it);
        } else {
            ++it;
        }
    }
    pjsip_module& m = g_mods.emplace_back();
    m.name = kModName;
    m.priority = PJSIP_MOD_PRIORITY_APPLICATION;
    m.on_tsx_state = &on_tsx_state;
    if (pjsip_endpt_register_module(endpt, &m) != PJ_SUCCESS)
        return nullptr;
    return &m;
}

} // namespace

pj_status_t pjsip_endpt_send_request(pjsip_endpoint* endpt, pjsip_tx_data* tdata, long timeout_ms, void* token,
                                     pjsip_send_callback cb, std::atomic<pjsip_transaction*>* p_tsx)
{
    pjsip_module* mod = module_for(endpt);
    if (!mod) {
        pjsip_tx_data_dec_ref(tdata);
        return PJ_ENOMEM;
    }
    pjsip_transaction* tsx = nullptr;
    pj_status_t st = pjsip_tsx_create_uac(mod, tdata, &tsx);
    if (st != PJ_SUCCESS) {
        pjsip_tx_data_dec_ref(tdata);
        return st;
    }
    auto* td = new TsxData;
    {
        std::lock_guard mods(g_mod_lock);
        g_data.insert(td);
    }
    td->token = token;
    td->cb = cb;
    td->endpt = endpt;
    td->tsx = tsx;
    pj_timer_entry_init(&td->timeout, 1, td, &on_timeout);
    std::lock_guard lock(tsx->lock);
    tsx->mod_data[mod->id] = td;
    if (p_tsx)
        *p_tsx = tsx;
    td->in_send = true;
    st = pjsip_tsx_send_msg(tsx, tdata);
    td->in_send = false;
    if (st != PJ_SUCCESS) {
        // The transaction has ended; its owner is told by the status alone.
        td->reported = true;
        td->cb = nullptr;
        return st;
    }
    if (timeout_ms > 0 && !td->reported) {
        pj_time_val d{timeout_ms / 1000, timeout_ms % 1000};
        pjsip_endpt_schedule_timer(endpt, &td->timeout, &d);
    }
    return PJ_SUCCESS;
}
