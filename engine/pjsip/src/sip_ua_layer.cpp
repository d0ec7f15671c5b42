/*
 * Keeps one user-agent object per endpoint and routes incoming SIP messages to the dialogs
 * registered with it. The module callbacks start from the received data or the transaction, find
 * the endpoint, look up its user agent under the global lock, and then reach the dialog by Call-ID
 * and local tag or through the transaction's module slot. Messages that match a dialog are handed
 * to the sip_dlg functions; the rest are refused with 481, swallowed, or left to other modules.
 * pjsip_ua_init_module must have succeeded for an endpoint before its traffic is handled here.
 */
#include "pjsip/sip_ua_layer.h"
#include "pjsip/sip_errno.h"
#include "sip_dialog_internal.h"

#include "pjlib/log.h"

#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace {

constexpr const char* THIS_FILE = "sip_ua_layer.c";

// Deriving from pjsip_user_agent lets the public functions cast the handle they are given straight
// back to UaImpl, so only handles created by pjsip_ua_init_module are valid there.
struct UaImpl : pjsip_user_agent {
    // Guards the dialog table. It is recursive, so a thread already holding it can call the lookup
    // and registration functions again.
    std::recursive_mutex lock;
    // (Call-ID, local tag) -> dialog
    std::map<std::pair<std::string, std::string>, pjsip_dialog*, std::less<>> dialogs;
};

std::mutex g_lock;
// Owns the user agents. Each sits behind a unique_ptr, so its address stays the same when entries
// for other endpoints come and go.
std::map<pjsip_endpoint*, std::unique_ptr<UaImpl>> g_uas;

UaImpl* implOf(pjsip_endpoint* endpt)
{
    std::lock_guard l(g_lock);
    auto it = g_uas.find(endpt);
    return it == g_uas.end() ? nullptr : it->second.get();
}

pjsip_endpoint* endptOf(const pjsip_rx_data* rdata)
{
    return rdata->tp_info.transport ? pjsip_tpmgr_get_endpoint(rdata->tp_info.transport->tpmgr) : nullptr;
}

// Finds and locks the dialog. The user-agent lock is taken first; a dialog busy on another thread
// is retried after releasing it, so that a thread holding the dialog lock can reach the table.
pjsip_dialog* findLocked(UaImpl* ua, std::string_view call_id, std::string_view local_tag)
{
    // The lookup is repeated on every pass, because the dialog may have been unregistered while
    // the table lock was released. On success the dialog comes back locked, and the caller must
    // balance that with pjsip_dlg_dec_lock.
    for (;;) {
        {
            std::lock_guard l(ua->lock);
            auto it = ua->dialogs.find(std::make_pair(std::string(call_id), std::string(local_tag)));
            if (it == ua->dialogs.end())
                return nullptr;
            if (pjsip_dlg_try_inc_lock(it->second) == PJ_SUCCESS)
                return it->second;
        }
        std::this_thread::yield();
    }
}

pj_bool_t onRxRequest(pjsip_rx_data* rdata)
{
    UaImpl* ua = implOf(endptOf(rdata));
    if (!ua)
        return PJ_FALSE;
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (msg->line.req.method.id == PJSIP_CANCEL_METHOD) {
        // The CANCEL goes to the dialog of the INVITE transaction it targets.
        pjsip_transaction* invite = pjsip_tsx_find_cancelled_invite(rdata);
        pjsip_dialog* dlg = nullptr;
        if (invite) {
            std::lock_guard l(invite->lock);
            // The transaction's slot supplies only the key. The dialog is fetched again through
            // the table to get it locked, and counts as absent if it is no longer registered.
            dlg = static_cast<pjsip_dialog*>(invite->mod_data[ua->mod.id]);
            if (dlg)
                dlg = findLocked(ua, dlg->call_id->id, dlg->local.tag);
        }
        if (!dlg) {
            if (invite)
                return PJ_FALSE; // an INVITE outside any dialog: its owner answers the CANCEL
            pjsip_endpt_respond_stateless(ua->endpt, rdata, PJSIP_SC_CALL_TSX_DOES_NOT_EXIST, {});
            return PJ_TRUE;
        }
        sip_dlg_on_rx_request(dlg, rdata);
        pjsip_dlg_dec_lock(dlg);
        return PJ_TRUE;
    }
    // For example, an INVITE without a To tag returns PJ_FALSE here, while a BYE without one is
    // answered with 481 and consumed.
    if (!rdata->msg_info.to || rdata->msg_info.to->tag.empty() || !rdata->msg_info.cid) {
        // BYE, UPDATE, PRACK and INFO only ever belong to a dialog: without a To tag there is none for them.
        const pjsip_method& m = msg->line.req.method;
        if (m.id == PJSIP_BYE_METHOD || m.name == "UPDATE" || m.name == "PRACK" || m.name == "INFO") {
            pjsip_endpt_respond_stateless(ua->endpt, rdata, PJSIP_SC_CALL_TSX_DOES_NOT_EXIST, {});
            return PJ_TRUE;
        }
        return PJ_FALSE; // a request that may create a dialog: for the application
    }
    // In a request from the peer, the To tag is the one this side chose, hence the local half of
    // the key.
    pjsip_dialog* dlg = findLocked(ua, rdata->msg_info.cid->id, rdata->msg_info.to->tag);
    if (!dlg) {
        // SIP never answers an ACK, so an unmatched one is consumed silently.
        if (msg->line.req.method.id != PJSIP_ACK_METHOD) {
            PJ_LOG(4, (THIS_FILE, "Unable to find dialog for %s, answering with 481", rdata->msg_info.info.c_str()));
            pjsip_endpt_respond_stateless(ua->endpt, rdata, PJSIP_SC_CALL_TSX_DOES_NOT_EXIST, {});
        }
        return PJ_TRUE;
    }
    sip_dlg_on_rx_request(dlg, rdata);
    pjsip_dlg_dec_lock(dlg);
    return PJ_TRUE;
}

// A response that no client transaction took (a 2xx retransmission of an INVITE): the dialog's
// usages decide (the INVITE session sends its ACK again).
pj_bool_t onRxResponse(pjsip_rx_data* rdata)
{
    UaImpl* ua = implOf(endptOf(rdata));
    if (!ua || !rdata->msg_info.from || !rdata->msg_info.cid)
        return PJ_FALSE;
    // A response repeats the From of the request this side sent, so here the local tag is in From
    // rather than To.
    pjsip_dialog* dlg = findLocked(ua, rdata->msg_info.cid->id, rdata->msg_info.from->tag);
    if (!dlg)
        return PJ_FALSE;
    sip_dlg_on_stray_response(dlg, rdata);
    pjsip_dlg_dec_lock(dlg);
    return PJ_TRUE;
}

void onTsxState(pjsip_transaction* tsx, pjsip_event* e)
{
    UaImpl* ua = implOf(tsx->endpt);
    if (!ua)
        return;
    // The slot is empty for a transaction not tied to a dialog, and its events are ignored here.
    auto* dlg = static_cast<pjsip_dialog*>(tsx->mod_data[ua->mod.id]);
    if (!dlg)
        return;
    sip_dlg_on_tsx_state(dlg, tsx, e);
}

} // namespace

void sip_rdata_set(pjsip_rx_data* rdata, pjsip_dialog* dlg, pjsip_transaction* tsx)
{
    UaImpl* ua = implOf(endptOf(rdata));
    if (!ua || ua->mod.id < 0)
        return;
    // A reference to the slot itself, so that the allocation below is stored in the received data
    // and found by sip_rdata_get.
    auto*& slot = reinterpret_cast<sip_rdata_dlg_info*&>(rdata->endpt_info.mod_data[ua->mod.id]);
    if (!slot)
        slot = pj_pool_new<sip_rdata_dlg_info>(rdata->tp_info.pool);
    if (!slot)
        return;
    slot->dlg = dlg;
    // A null tsx keeps the transaction recorded earlier, whereas dlg is overwritten even with
    // null.
    if (tsx)
        slot->tsx = tsx;
}

// Returns a copy, which is empty when nothing was recorded for this message.
sip_rdata_dlg_info sip_rdata_get(pjsip_rx_data* rdata)
{
    UaImpl* ua = implOf(endptOf(rdata));
    if (!ua || ua->mod.id < 0 || !rdata->endpt_info.mod_data[ua->mod.id])
        return {};
    return *static_cast<sip_rdata_dlg_info*>(rdata->endpt_info.mod_data[ua->mod.id]);
}

pj_status_t pjsip_ua_init_module(pjsip_endpoint* endpt, pjsip_user_agent** p_ua)
{
    if (!endpt)
        return PJ_EINVAL;
    auto ua = std::make_unique<UaImpl>();
    ua->endpt = endpt;
    ua->mod.name = "mod-ua";
    ua->mod.priority = PJSIP_MOD_PRIORITY_UA_PROXY_LAYER;
    ua->mod.on_rx_request = &onRxRequest;
    ua->mod.on_rx_response = &onRxResponse;
    ua->mod.on_tsx_state = &onTsxState;
    UaImpl* raw = ua.get();
    {
        std::lock_guard l(g_lock);
        if (g_uas.count(endpt))
            return PJ_EEXISTS;
        // Entered in the map before the module is registered, so that callbacks can already find
        // it. The global lock is released first because it is not recursive and implOf takes it
        // too.
        g_uas[endpt] = std::move(ua);
    }
    pj_status_t st = pjsip_endpt_register_module(endpt, &raw->mod);
    if (st != PJ_SUCCESS) {
        std::lock_guard l(g_lock);
        g_uas.erase(endpt);
        return st;
    }
    if (p_ua)
        *p_ua = raw;
    return PJ_SUCCESS;
}

pjsip_user_agent* pjsip_ua_instance(pjsip_endpoint* endpt) { return implOf(endpt); }
pjsip_endpoint* pjsip_ua_get_endpt(pjsip_user_agent* ua) { return ua->endpt; }

void pjsip_ua_destroy(pjsip_endpoint* endpt)
{
    // Declared before the lock guard on its own mutex further down, so it is destroyed after that
    // guard has unlocked.
    std::unique_ptr<UaImpl> ua;
    {
        std::lock_guard l(g_lock);
        auto it = g_uas.find(endpt);
        if (it == g_uas.end())
            return;
        // Once the entry is gone, implOf returns null for this endpoint and callbacks that start
        // later do nothing.
        ua = std::move(it->second);
        g_uas.erase(it);
    }
    pjsip_endpt_unregister_module(endpt, &ua->mod);
    std::lock_guard l(ua->lock);
    for (auto& [key, dlg] : ua->dialogs) {
        PJ_LOG(4, (THIS_FILE, "Destroying dialog %s left at shutdown", dlg->obj_name));
        sip_dlg_free(dlg);
    }
    ua->dialogs.clear();
}

unsigned pjsip_ua_get_dlg_count(pjsip_user_agent* ua)
{
    auto* impl = static_cast<UaImpl*>(ua);
    std::lock_guard l(impl->lock);
    return static_cast<unsigned>(impl->dialogs.size());
}

// With lock set, the dialog is returned locked and the caller must release it; otherwise the bare
// pointer is returned and nothing here keeps the dialog alive.
pjsip_dialog* pjsip_ua_find_dialog(pjsip_user_agent* ua, std::string_view call_id, std::string_view local_tag, bool lock)
{
    auto* impl = static_cast<UaImpl*>(ua);
    if (lock)
        return findLocked(impl, call_id, local_tag);
    std::lock_guard l(impl->lock);
    auto it = impl->dialogs.find(std::make_pair(std::string(call_id), std::string(local_tag)));
    return it == impl->dialogs.end() ? nullptr : it->second;
}

pj_status_t pjsip_ua_register_dlg(pjsip_user_agent* ua, pjsip_dialog* dlg)
{
    auto* impl = static_cast<UaImpl*>(ua);
    std::lock_guard l(impl->lock);
    // The key is copied from the dialog now and rebuilt from it when unregistering, so Call-ID and
    // local tag must not change in between.
    auto key = std::make_pair(std::string(dlg->call_id->id), std::string(dlg->local.tag));
    if (impl->dialogs.count(key))
        return PJ_EEXISTS;
    impl->dialogs[key] = dlg;
    return PJ_SUCCESS;
}

pj_status_t pjsip_ua_unregister_dlg(pjsip_user_agent* ua, pjsip_dialog* dlg)
{
    auto* impl = static_cast<UaImpl*>(ua);
    std::lock_guard l(impl->lock);
    auto it = impl->dialogs.find(std::make_pair(std::string(dlg->call_id->id), std::string(dlg->local.tag)));
    // Comparing the pointer as well keeps a dialog that was refused as a duplicate from removing
    // the one that holds the key.
    if (it == impl->dialogs.end() || it->second != dlg)
        return PJ_ENOTFOUND;
    impl->dialogs.erase(it);
    return PJ_SUCCESS;
}
