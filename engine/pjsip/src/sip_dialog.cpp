/*
 * Builds SIP dialogs for the caller and the callee and carries them to the release of their pool.
 * Creation registers the dialog with the user agent; after that, received requests and transaction
 * events enter through the sip_dlg_ functions, which update CSeq, target and route set and then
 * tell the usages, while outgoing messages are built from that same state and sent. The dialog and
 * its transactions share one recursive lock. A dialog normally ends in pjsip_dlg_dec_lock: the
 * outermost unlock destroys it once it has been used and both its session and transaction counts
 * are zero. Code that drops the lock must therefore rely on one of those counts before touching
 * the dialog again.
 */
#include "pjsip/sip_dialog.h"
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_errno.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_ua_layer.h"
#include "sip_dialog_internal.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjlib/string.h"

#include <cstdio>

namespace {

constexpr const char* THIS_FILE = "sip_dialog.c";

// Only the head is relinked to itself. The old nodes are not freed but stay in their pool, so a
// node saved beforehand can be put back, as pjsip_dlg_update_route_set does with the first hop.
void clearRoutes(pjsip_route_hdr* list) { pj_list_init(list); }

// Text, URI and parameters are copied into POOL, so the route outlives the message that SRC
// belongs to.
void appendRouteCopy(pj_pool_t* pool, pjsip_route_hdr* list, const pjsip_routing_hdr* src)
{
    // A Record-Route becomes a Route with the same address and parameters.
    pjsip_route_hdr* r = pjsip_route_hdr_create(pool);
    r->name_addr.display = pj_strdup_sv(pool, src->name_addr.display);
    r->name_addr.uri = src->name_addr.uri ? pjsip_uri_clone(pool, src->name_addr.uri) : nullptr;
    pjsip_param_clone(pool, &r->other_param, &src->other_param);
    pj_list_push_back(static_cast<pjsip_hdr*>(list), static_cast<pjsip_hdr*>(r));
}

// Visits the headers in message order, each search resuming just after the previous match. F must
// leave the header linked, because its next pointer is read after F returns.
template <typename F>
void forEachRecordRoute(const pjsip_msg* msg, F f)
{
    for (auto* h = static_cast<const pjsip_rr_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_RECORD_ROUTE, nullptr)); h;
         h = static_cast<const pjsip_rr_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_RECORD_ROUTE, h->next)))
        f(h);
}

// The vector holds pointers into MSG, valid only as long as the message; it exists so that the
// route set can be built from either end.
std::vector<const pjsip_rr_hdr*> recordRoutes(const pjsip_msg* msg)
{
    std::vector<const pjsip_rr_hdr*> v;
    forEachRecordRoute(msg, [&](const pjsip_rr_hdr* h) { v.push_back(h); });
    return v;
}

// Each route is cloned, because a node can sit in one list only and the dialog needs its own list
// again for the next request.
void addRouteHeaders(pj_pool_t* pool, pjsip_msg* msg, const pjsip_route_hdr* list)
{
    for (const pjsip_hdr* h = list->next; h != list; h = h->next)
        pjsip_msg_add_hdr(msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
}

// A new dialog with its own lock, or with LOCK when one was made for it already (its first transaction's).
pjsip_dialog* newDialog(pjsip_user_agent* ua, pjsip_role_e role, std::shared_ptr<pj_mutex_t> lock = nullptr)
{
    auto* dlg = new (std::nothrow) pjsip_dialog;
    if (!dlg)
        return nullptr;
    dlg->pool = pj_pool_create(nullptr, "dlg", 2000, 2000, nullptr);
    if (dlg->pool && lock)
        dlg->mutex = lock.get();
    // A lock handed in is only borrowed up to this point, so a failure here leaves it to the
    // caller and releases just the pool and the object.
    if (!dlg->pool || (!lock && pj_mutex_create_recursive(nullptr, "dlg", &dlg->mutex) != PJ_SUCCESS)) {
        if (dlg->pool)
            pj_pool_release(dlg->pool);
        delete dlg;
        return nullptr;
    }
    // From here the dialog holds a share of the mutex. Transactions receive copies of mutex_owner,
    // so the mutex lives until the last of them has gone, even when the dialog goes first.
    if (lock)
        dlg->mutex_owner = std::move(lock);
    else
        dlg->mutex_owner.reset(dlg->mutex, pj::MutexDeleter());
    std::snprintf(dlg->obj_name, sizeof dlg->obj_name, "dlg%p", static_cast<void*>(dlg));
    dlg->ua = ua;
    dlg->endpt = pjsip_ua_get_endpt(ua);
    dlg->role = role;
    // The lists are circular and walked until the head comes round again, so the heads must be
    // linked to themselves before any use.
    pj_list_init(&dlg->route_set);
    pj_list_init(&dlg->acc_route_set);
    pj_list_init(&dlg->first_rr);
    pjsip_auth_clt_init(&dlg->auth_sess);
    return dlg;
}

// Neither unregisters nor unlocks; the caller has to see to both. If the mutex is still held, as
// when createUas refuses after a 100, another share must keep it alive, since dropping the last
// one would destroy a locked mutex.
void freeDialog(pjsip_dialog* dlg)
{
    PJ_LOG(5, (dlg->obj_name, "Dialog destroyed"));
    dlg->mutex_owner.reset(); // the lock itself goes with the last transaction that shares it
    dlg->mutex = nullptr;
    pj_pool_release(dlg->pool);
    delete dlg;
}

// The client's first CSeq: a random number small enough to leave room for the call's requests.
pj_int32_t firstCseq() { return pj_rand() & 0x7FFF; }

// Strips the display name and angle brackets of a name-addr, which a Request-URI cannot carry, and
// copies what is left into POOL.
pjsip_uri* bareUri(pj_pool_t* pool, const pjsip_uri* uri) { return pjsip_uri_clone(pool, pjsip_uri_get_uri(uri)); }

} // namespace

const char* pjsip_dlg_state_str(pjsip_dialog_state s)
{
    switch (s) {
    case PJSIP_DIALOG_STATE_NULL:
        return "NULL";
    case PJSIP_DIALOG_STATE_EARLY:
        return "EARLY";
    case PJSIP_DIALOG_STATE_ESTABLISHED:
        return "ESTABLISHED";
    case PJSIP_DIALOG_STATE_TERMINATED:
        return "TERMINATED";
    }
    // Reached only by a value outside the enumeration. As the switch has no default label,
    // compilers that check coverage can report a state added later.
    return "?";
}

// Decides more than its callers show at first sight: which requests carry our Contact, which
// messages may refresh the target, and which 2xx answers can freeze the route set. BYE, INFO and
// OPTIONS, for example, do none of these.
bool pjsip_dlg_is_dialog_method(const pjsip_method* m)
{
    return m->id == PJSIP_INVITE_METHOD || m->name == "SUBSCRIBE" || m->name == "REFER" || m->name == "NOTIFY" ||
           m->name == "UPDATE";
}

// ---- creation ------------------------------------------------------------------------------------
pj_status_t pjsip_dlg_create_uac(pjsip_user_agent* ua, std::string_view local_uri, std::string_view local_contact,
                                 std::string_view remote_uri, std::string_view target, pjsip_dialog** p_dlg)
{
    if (!ua || !p_dlg)
        return PJ_EINVAL;
    pjsip_dialog* dlg = newDialog(ua, PJSIP_ROLE_UAC);
    if (!dlg)
        return PJ_ENOMEM;
    pj_pool_t* pool = dlg->pool;
    // The text is copied into the pool before parsing, so that whatever the parsed header still
    // points at lives as long as the dialog.
    dlg->local.info = static_cast<pjsip_from_hdr*>(pjsip_parse_hdr(pool, "From", pj_strdup_sv(pool, local_uri)));
    dlg->remote.info = static_cast<pjsip_to_hdr*>(pjsip_parse_hdr(pool, "To", pj_strdup_sv(pool, remote_uri)));
    pjsip_uri* tgt = nullptr;
    // Without an explicit target the first request goes to the URI of the To header. A target that
    // does not parse leaves tgt null and is refused below together with a bad From or To.
    if (!target.empty())
        tgt = pjsip_parse_uri(pool, pj_strdup_sv(pool, target));
    else if (dlg->remote.info)
        tgt = dlg->remote.info->uri;
    if (!dlg->local.info || !dlg->remote.info || !tgt) {
        freeDialog(dlg);
        return PJSIP_EINVALIDURI;
    }
    // A To written as a plain URI parses as such; the dialog keeps the URI behind a name-addr.
    dlg->target = bareUri(pool, tgt);
    dlg->local.tag = pj_strdup_sv(pool, pjsip_generate_unique());
    dlg->local.info->tag = dlg->local.tag;
    // The callee chooses this tag, so one written in remote_uri is dropped. sip_dlg_on_rx_response
    // fills it in from the answers.
    dlg->remote.info->tag = {};
    if (!local_contact.empty()) {
        dlg->local.contact =
            static_cast<pjsip_contact_hdr*>(pjsip_parse_hdr(pool, "Contact", pj_strdup_sv(pool, local_contact)));
        if (!dlg->local.contact) {
            freeDialog(dlg);
            return PJSIP_EINVALIDURI;
        }
    } else {
        // With no Contact given, the URI of the From header serves as the address at which the
        // peer reaches us.
        dlg->local.contact = pjsip_contact_hdr_create(pool);
        dlg->local.contact->uri = pjsip_uri_clone(pool, dlg->local.info->uri);
    }
    // firstCseq yields 0 to 32767. This number is the base, not the first one sent: from 100,
    // createRequest gives the first request 101.
    dlg->local.first_cseq = dlg->local.cseq = firstCseq();
    dlg->call_id = pjsip_cid_hdr_create(pool);
    dlg->call_id->id = pj_strdup_sv(pool, pjsip_generate_unique());
    // Registration comes last, when tag and Call-ID are set, because from here on other threads
    // can find the dialog. If it fails, the dialog can be freed directly.
    pj_status_t st = pjsip_ua_register_dlg(ua, dlg);
    if (st != PJ_SUCCESS) {
        freeDialog(dlg);
        return st;
    }
    PJ_LOG(5, (dlg->obj_name, "UAC dialog created"));
    *p_dlg = dlg;
    return PJ_SUCCESS;
}

namespace {

// The server transaction of RDATA's INVITE, made ahead of its dialog, with LOCK (the dialog's lock to be) held,
// has seen the request and answered it 100 Trying. The 100 takes nothing from the dialog (no To tag, no
// Contact), so it leaves before the dialog is built.
pj_status_t tryingAhead(pjsip_user_agent* ua, pjsip_rx_data* rdata, std::shared_ptr<pj_mutex_t>* lock,
                        pjsip_transaction** p_tsx)
{
    pj_mutex_t* m = nullptr;
    pj_status_t st = pj_mutex_create_recursive(nullptr, "dlg", &m);
    if (st != PJ_SUCCESS)
        return st;
    lock->reset(m, pj::MutexDeleter());
    pj_mutex_trylock(m); // new: no other thread can hold it
    pjsip_transaction* tsx = nullptr;
    // The transaction takes its own share of the lock, which is already held, so nothing that
    // needs the lock can act on it until createUas has finished.
    st = pjsip_tsx_create_uas2(&ua->mod, rdata, *lock, &tsx);
    if (st != PJ_SUCCESS) {
        // Unlock before dropping the share: the reset may destroy the mutex, and that must not
        // happen while it is held.
        pj_mutex_unlock(m);
        lock->reset();
        return st;
    }
    // createUas remembers that the request has been delivered here and does not deliver it a
    // second time.
    pjsip_tsx_recv_msg(tsx, rdata);
    pjsip_tx_data* t = nullptr;
    // A 100 that cannot be built or sent is no reason to refuse the call, so its outcome is not
    // passed on.
    if (pjsip_endpt_create_response(pjsip_ua_get_endpt(ua), rdata, 100, {}, &t) == PJ_SUCCESS)
        pjsip_tsx_send_msg(tsx, t);
    *p_tsx = tsx;
    // Success returns with the lock still held once. createUas gives it back, either in its
    // refusal or through the final pjsip_dlg_dec_lock.
    return PJ_SUCCESS;
}

// Shared body of the two callee constructors; TRYING matters for INVITE only. On success the
// dialog is registered, linked to its server transaction and unlocked. On failure p_dlg is not
// written.
pj_status_t createUas(pjsip_user_agent* ua, pjsip_rx_data* rdata, std::string_view contact, bool trying,
                      pjsip_dialog** p_dlg)
{
    if (!ua || !rdata || !p_dlg)
        return PJ_EINVAL;
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (!msg || msg->type != PJSIP_REQUEST_MSG)
        return PJSIP_ENOTREQUESTMSG;
    // A To tag means that the request belongs to a dialog that exists already. ACK and CANCEL
    // refer to an earlier INVITE and cannot start one either.
    if (msg->line.req.method.id == PJSIP_ACK_METHOD || msg->line.req.method.id == PJSIP_CANCEL_METHOD ||
        !rdata->msg_info.to || !rdata->msg_info.to->tag.empty())
        return PJ_EINVALIDOP; // not a request that creates a dialog
    auto* rcontact = static_cast<const pjsip_contact_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, nullptr));
    // The Contact becomes the target of our own requests, and "*" names no address. This and the
    // checks above come before the transaction is made, so a request refused here is still
    // unanswered.
    if (!rcontact || rcontact->star || !rcontact->uri)
        return PJSIP_EMISSINGHDR;
    std::shared_ptr<pj_mutex_t> lock;
    pjsip_transaction* tsx = nullptr;
    if (trying && msg->line.req.method.id == PJSIP_INVITE_METHOD) {
        pj_status_t st = tryingAhead(ua, rdata, &lock, &tsx);
        if (st != PJ_SUCCESS)
            return st;
    }
    // A refusal once the transaction exists goes on it (a retransmitted INVITE gets it again); the lock
    // made for the dialog goes with the transaction.
    pj_mutex_t* held = lock.get();
    // With no transaction made ahead this just passes ST through, and the answer is left to the
    // caller.
    auto refuse = [&](pj_status_t st) {
        if (tsx) {
            pjsip_tx_data* t = nullptr;
            if (pjsip_endpt_create_response(pjsip_ua_get_endpt(ua), rdata, PJSIP_SC_INTERNAL_SERVER_ERROR, {}, &t) ==
                PJ_SUCCESS)
                pjsip_tsx_send_msg(tsx, t);
            sip_rdata_set(rdata, nullptr, tsx); // the request is answered: pjsip_rdata_get_tsx tells the caller
            // The local share in lock keeps the mutex alive across this unlock, whatever has
            // become of the dialog and the transaction.
            pj_mutex_unlock(held);
        }
        return st;
    };
    // When no transaction was made ahead, lock is empty and the dialog creates its own mutex.
    pjsip_dialog* dlg = newDialog(ua, PJSIP_ROLE_UAS, lock);
    if (!dlg)
        return refuse(PJ_ENOMEM);
    pj_pool_t* pool = dlg->pool;
    // The callee's local party is the To of the request and the remote party its From.
    // createRequest gives the copies their proper header names when roles turn round.
    dlg->local.info = static_cast<pjsip_to_hdr*>(pjsip_hdr_clone(pool, rdata->msg_info.to));
    dlg->local.tag = pj_strdup_sv(pool, pjsip_generate_unique());
    dlg->local.info->tag = dlg->local.tag;
    if (!contact.empty()) {
        dlg->local.contact = static_cast<pjsip_contact_hdr*>(pjsip_parse_hdr(pool, "Contact", pj_strdup_sv(pool, contact)));
        if (!dlg->local.contact) {
            freeDialog(dlg);
            return refuse(PJSIP_EINVALIDURI);
        }
    } else {
        dlg->local.contact = pjsip_contact_hdr_create(pool);
        // Without a contact the Request-URI is used, the address at which the caller has just
        // reached us.
        dlg->local.contact->uri = pjsip_uri_clone(pool, msg->line.req.uri);
    }
    dlg->local.first_cseq = dlg->local.cseq = firstCseq();
    dlg->remote.info = static_cast<pjsip_from_hdr*>(pjsip_hdr_clone(pool, rdata->msg_info.from));
    dlg->remote.tag = dlg->remote.info->tag;
    dlg->remote.contact = static_cast<pjsip_contact_hdr*>(pjsip_hdr_clone(pool, rcontact));
    // The two numbers part later: after INVITE 7 and re-INVITE 8, cseq is 8 while first_cseq stays
    // 7. The latter is how answers to the creating INVITE are told from answers to later ones.
    dlg->remote.first_cseq = dlg->remote.cseq = rdata->msg_info.cseq->cseq;
    dlg->target = bareUri(pool, rcontact->uri);
    dlg->call_id = static_cast<pjsip_cid_hdr*>(pjsip_hdr_clone(pool, rdata->msg_info.cid));
    // The callee's route set is the Record-Route list in order, fixed for the dialog's life.
    forEachRecordRoute(msg, [&](const pjsip_rr_hdr* h) {
        // The headers are kept in two forms: as Route for the requests we send, and unchanged in
        // first_rr for shapeAnswerHeaders to return in the answers.
        appendRouteCopy(pool, &dlg->route_set, h);
        pj_list_push_back(static_cast<pjsip_hdr*>(&dlg->first_rr), static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
    });
    dlg->route_set_frozen = true;
    dlg->remote_takes_deflate = pjsip_msg_takes_deflate(msg);
    // Locked before any other thread can find it, so the try cannot fail and the locks the caller holds
    // (the user agent's) are not ordered before it.
    if (!tsx)
        pjsip_dlg_try_inc_lock(dlg); // held already when the transaction came first
    pj_status_t st = pjsip_ua_register_dlg(ua, dlg);
    if (st != PJ_SUCCESS) {
        // Without a transaction the dialog may hold the only share of the mutex, so it is unlocked
        // before being freed. With one, refuse still has to send the 500 under the lock and
        // unlocks afterwards.
        if (!tsx)
            pj_mutex_unlock(dlg->mutex);
        freeDialog(dlg);
        return refuse(st);
    }
    const bool seen = tsx != nullptr; // the transaction made ahead has had the request already
    if (!tsx)
        st = pjsip_tsx_create_uas2(&ua->mod, rdata, dlg->mutex_owner, &tsx);
    // When the transaction came first, st is still the success of the registration, so this branch
    // concerns only the creation just above.
    if (st != PJ_SUCCESS) {
        // Unregister first, so that no lookup can return the dialog, then unlock, then free:
        // freeDialog gives up the share of a mutex that must no longer be held.
        pjsip_ua_unregister_dlg(ua, dlg);
        pj_mutex_unlock(dlg->mutex);
        freeDialog(dlg);
        return st;
    }
    // This slot is the way back from a transaction to its dialog, read by pjsip_tsx_get_dlg. The
    // slot and the count belong together: sip_dlg_on_tsx_state clears one and lowers the other
    // when the transaction is destroyed.
    tsx->mod_data[ua->mod.id] = dlg;
    ++dlg->tsx_count;
    sip_dlg_mark_used(dlg);
    // Set before the transaction sees the request, so that code running from there can already
    // look up both objects through rdata.
    sip_rdata_set(rdata, dlg, tsx);
    if (!seen)
        pjsip_tsx_recv_msg(tsx, rdata);
    PJ_LOG(5, (dlg->obj_name, "UAS dialog created"));
    *p_dlg = dlg;
    // The dialog is marked used by now, so it is the transaction's count that keeps it alive
    // through this unlock until a session is added.
    pjsip_dlg_dec_lock(dlg);
    return PJ_SUCCESS;
}

} // namespace

pj_status_t pjsip_dlg_create_uas(pjsip_user_agent* ua, pjsip_rx_data* rdata, std::string_view contact,
                                 pjsip_dialog** p_dlg)
{
    return createUas(ua, rdata, contact, false, p_dlg);
}

// Differs from pjsip_dlg_create_uas only for INVITE, where the 100 leaves before the dialog is
// built. If this fails and pjsip_rdata_get_tsx returns a transaction, the refusal has been handled
// there and the caller must not answer again.
pj_status_t pjsip_dlg_create_uas_trying(pjsip_user_agent* ua, pjsip_rx_data* rdata, std::string_view contact,
                                        pjsip_dialog** p_dlg)
{
    return createUas(ua, rdata, contact, true, p_dlg);
}

// ---- lock and usages -----------------------------------------------------------------------------
void pjsip_dlg_inc_lock(pjsip_dialog* dlg) { pj_mutex_lock(dlg->mutex); }
// Fails instead of waiting when another thread holds the lock, which suits callers that already
// hold a lock ordered after this one. Each success needs its own pjsip_dlg_dec_lock.
pj_status_t pjsip_dlg_try_inc_lock(pjsip_dialog* dlg) { return pj_mutex_trylock(dlg->mutex); }
pj_bool_t pjsip_dlg_is_locked(pjsip_dialog* dlg) { return pj_mutex_is_locked(dlg->mutex); }

// Undoes one pjsip_dlg_inc_lock and, at the outermost level, may destroy the dialog. The used mark
// protects a new dialog, whose counts are both still zero, from being destroyed by its very first
// unlock.
void pjsip_dlg_dec_lock(pjsip_dialog* dlg)
{
    // Nesting and counts are read while the lock is held, since another thread may change them
    // right after the unlock. At nesting 2 nothing is destroyed even with both counts at zero; the
    // outer unlock decides again.
    bool last = dlg->mutex->nesting <= 1;
    bool done = last && dlg->sess_count <= 0 && dlg->tsx_count <= 0 && sip_dlg_is_used(dlg);
    // Unregistering under the lock keeps new lookups from finding the dialog. Freeing has to wait
    // until after the unlock, because it may destroy the mutex as well.
    if (done)
        pjsip_ua_unregister_dlg(dlg->ua, dlg);
    pj_mutex_unlock(dlg->mutex);
    if (done)
        freeDialog(dlg);
}

pj_status_t pjsip_dlg_add_usage(pjsip_dialog* dlg, pjsip_module* mod, void* mod_data)
{
    // The id indexes mod_data, so a module without a valid one, such as a negative id, cannot
    // become a usage.
    if (!mod || mod->id < 0 || mod->id >= PJSIP_MAX_MODULE)
        return PJ_EINVAL;
    pjsip_dlg_inc_lock(dlg);
    for (unsigned i = 0; i < dlg->usage_cnt; ++i)
        if (dlg->usage[i] == mod) {
            // Adding a module again replaces its data and keeps its place in the order, so no
            // callback runs twice.
            dlg->mod_data[mod->id] = mod_data;
            pjsip_dlg_dec_lock(dlg);
            return PJ_SUCCESS;
        }
    if (dlg->usage_cnt >= PJSIP_MAX_MODULE) {
        pjsip_dlg_dec_lock(dlg);
        return PJ_ETOOMANY;
    }
    // Usages run in priority order (lower first), then in the order they were added.
    unsigned pos = dlg->usage_cnt;
    // Insertion from the end: with priorities 10 and 30 present, adding 20 moves 30 to slot 2 and
    // puts 20 in slot 1. The strict comparison leaves equal priorities in place, so the newcomer
    // goes behind them.
    while (pos > 0 && dlg->usage[pos - 1]->priority > mod->priority) {
        dlg->usage[pos] = dlg->usage[pos - 1];
        --pos;
    }
    dlg->usage[pos] = mod;
    ++dlg->usage_cnt;
    dlg->mod_data[mod->id] = mod_data;
    pjsip_dlg_dec_lock(dlg);
    return PJ_SUCCESS;
}

pj_bool_t pjsip_dlg_has_usage(pjsip_dialog* dlg, pjsip_module* mod)
{
    // This guard knows only the mutex, not the dialog, so unlike pjsip_dlg_dec_lock its release
    // never destroys the dialog.
    pj::MutexLock lock(dlg->mutex);
    for (unsigned i = 0; i < dlg->usage_cnt; ++i)
        if (dlg->usage[i] == mod)
            return PJ_TRUE;
    return PJ_FALSE;
}

// Takes no lock, so callers on several threads must hold the dialog's. The slot can be used by any
// module with an id in range, usage or not.
pj_status_t pjsip_dlg_set_mod_data(pjsip_dialog* dlg, int mod_id, void* data)
{
    if (mod_id < 0 || mod_id >= PJSIP_MAX_MODULE)
        return PJ_EINVAL;
    dlg->mod_data[mod_id] = data;
    return PJ_SUCCESS;
}

// An id out of range gives null rather than an error.
void* pjsip_dlg_get_mod_data(pjsip_dialog* dlg, int mod_id)
{
    return mod_id >= 0 && mod_id < PJSIP_MAX_MODULE ? dlg->mod_data[mod_id] : nullptr;
}

// Each call needs a matching pjsip_dlg_dec_session. The count is one total for the dialog, not one
// per module; MOD serves only the log line.
pj_status_t pjsip_dlg_inc_session(pjsip_dialog* dlg, pjsip_module* mod)
{
    pjsip_dlg_inc_lock(dlg);
    ++dlg->sess_count;
    sip_dlg_mark_used(dlg);
    // The name is printed with its length, as a string view need not end in a zero byte.
    PJ_LOG(5, (dlg->obj_name, "Session count inc to %d by %.*s", dlg->sess_count, static_cast<int>(mod ? mod->name.size() : 0),
               mod ? mod->name.data() : ""));
    pjsip_dlg_dec_lock(dlg);
    return PJ_SUCCESS;
}

pj_status_t pjsip_dlg_dec_session(pjsip_dialog* dlg, pjsip_module* mod)
{
    pjsip_dlg_inc_lock(dlg);
    // Surplus calls stop at zero, so they cannot use up a session added later.
    if (dlg->sess_count > 0)
        --dlg->sess_count;
    PJ_LOG(5, (dlg->obj_name, "Session count dec to %d by %.*s", dlg->sess_count, static_cast<int>(mod ? mod->name.size() : 0),
               mod ? mod->name.data() : ""));
    pjsip_dlg_dec_lock(dlg); // may destroy the dialog
    return PJ_SUCCESS;
}

// Takes the dialog out of the user agent's tables at once, but its memory stays until both counts
// are zero. If they are zero already, the unlock at the end destroys it within this call.
pj_status_t pjsip_dlg_terminate(pjsip_dialog* dlg)
{
    pjsip_dlg_inc_lock(dlg);
    dlg->state = PJSIP_DIALOG_STATE_TERMINATED;
    // Without this mark a dialog that never had a transaction or session would not be destroyed by
    // the unlock below.
    sip_dlg_mark_used(dlg);
    pjsip_ua_unregister_dlg(dlg->ua, dlg);
    pjsip_dlg_dec_lock(dlg);
    return PJ_SUCCESS;
}

// ---- routes --------------------------------------------------------------------------------------
pj_status_t pjsip_dlg_set_route_set(pjsip_dialog* dlg, const pjsip_route_hdr* route_set)
{
    pj::MutexLock lock(dlg->mutex);
    // A null route_set thus leaves an empty list. ROUTE_SET must not be the dialog's own list,
    // which is emptied here before the copy.
    clearRoutes(&dlg->route_set);
    if (route_set)
        for (const pjsip_hdr* h = route_set->next; h != route_set; h = h->next)
            pj_list_push_back(static_cast<pjsip_hdr*>(&dlg->route_set), static_cast<pjsip_hdr*>(pjsip_hdr_clone(dlg->pool, h)));
    // Routes set by hand hold against the Record-Route of later messages; only a message flagged
    // "reset_rt" replaces them.
    dlg->route_set_frozen = true;
    return PJ_SUCCESS;
}

pj_status_t pjsip_dlg_set_acc_route_set(pjsip_dialog* dlg, const pjsip_route_hdr* route_set)
{
    pj::MutexLock lock(dlg->mutex);
    // Unlike in pjsip_dlg_set_route_set, null leaves the list as it was, and route_set_frozen is
    // not touched. The list is used by pjsip_dlg_create_relocate_request alone.
    if (route_set) {
        clearRoutes(&dlg->acc_route_set);
        for (const pjsip_hdr* h = route_set->next; h != route_set; h = h->next)
            pj_list_push_back(static_cast<pjsip_hdr*>(&dlg->acc_route_set), static_cast<pjsip_hdr*>(pjsip_hdr_clone(dlg->pool, h)));
    }
    return PJ_SUCCESS;
}

// Rebuilds the route set from the Record-Route headers of a received message, or leaves it alone.
// It is called for messages that may have nothing to contribute, so the early returns below are
// the normal case.
void pjsip_dlg_update_route_set(pjsip_dialog* dlg, const pjsip_msg* msg)
{
    pj::MutexLock lock(dlg->mutex);
    const bool isResponse = msg->type == PJSIP_RESPONSE_MSG;
    auto* cseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr));
    if (!cseq)
        return;
    const bool reset = pjsip_msg_has_ktrl_flag(msg, "reset_rt") == 1;
    // The freeze is what keeps a re-INVITE or its answer from changing the path. The flag
    // overrides it for the one message that carries it.
    if (dlg->route_set_frozen && !reset)
        return;
    const int code = isResponse ? msg->line.status.code : 0;
    // A refusal creates no route, so the set stays as it was.
    if (isResponse && code >= 300)
        return;
    const bool invite = cseq->method.id == PJSIP_INVITE_METHOD;
    const std::vector<const pjsip_rr_hdr*> rr = recordRoutes(msg);
    // Responses list the route in the caller's reverse order; requests in the callee's order.
    auto rebuildReverse = [&] {
        clearRoutes(&dlg->route_set);
        // An answer that passed P2 and then P1 on its way back lists P2, P1 as seen by the
        // callee's order of P1 being added first; walked from the end, the copies follow the
        // reverse of the list.
        for (auto it = rr.rbegin(); it != rr.rend(); ++it)
            appendRouteCopy(dlg->pool, &dlg->route_set, *it);
    };
    auto rebuildInOrder = [&] {
        clearRoutes(&dlg->route_set);
        for (const pjsip_rr_hdr* h : rr)
            appendRouteCopy(dlg->pool, &dlg->route_set, h);
    };
    if (!isResponse) {
        rebuildInOrder();
    } else if (!reset && dlg->reset_rt) {
        if (!invite)
            return;
        // After a reset the first hop stays the one the reset installed; the proxies behind it come
        // from this answer (all but the last Record-Route, which names the first hop again).
        pjsip_hdr* first = dlg->route_set.next != &dlg->route_set ? dlg->route_set.next : nullptr;
        // FIRST stays valid because clearing relinks only the head; its memory is in the dialog's
        // pool.
        clearRoutes(&dlg->route_set);
        if (first)
            pj_list_push_back(static_cast<pjsip_hdr*>(&dlg->route_set), first);
        // With three headers r0, r1, r2 the index runs 2, 1, 0: r2 is skipped and the set becomes
        // first hop, r1, r0. The test comes before the decrement, so an empty list ends at once
        // without wrapping the unsigned index.
        for (size_t i = rr.size(); i-- > 0;) {
            if (i + 1 == rr.size())
                continue;
            appendRouteCopy(dlg->pool, &dlg->route_set, rr[i]);
        }
        dlg->reset_rt = false;
    } else if (!reset) {
        // Without the flag, only answers to INVITE may change the route set.
        if (!invite)
            return;
        rebuildReverse();
    } else {
        rebuildReverse();
    }
    PJ_LOG(5, (dlg->obj_name, "Route-set updated"));
    // Provisional answers leave the set open: the route of a 183 can still be replaced by that of
    // the 200, which then freezes it. A 2xx to UPDATE does not freeze it.
    if (isResponse && code / 100 == 2 && pjsip_dlg_is_dialog_method(&cseq->method)) {
        if (cseq->method.name != "UPDATE") {
            dlg->route_set_frozen = true;
            PJ_LOG(5, (dlg->obj_name, "Route-set frozen"));
        }
        if (reset)
            dlg->reset_rt = true;
    }
}

// ---- requests and responses ----------------------------------------------------------------------
namespace {

// Builds a request from the dialog's state; the caller holds the lock. ROUTES chooses the path,
// which is the only difference between an ordinary request and a relocating one. Everything is
// cloned into the message's pool, so later changes to the dialog do not reach a request already
// built.
pj_status_t createRequest(pjsip_dialog* dlg, const pjsip_method* method, int cseq, const pjsip_route_hdr* routes,
                          pjsip_tx_data** p_tdata)
{
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_tdata(dlg->endpt, &t);
    if (st != PJ_SUCCESS)
        return st;
    pj_pool_t* pool = t->pool;
    t->msg = pjsip_msg_create(pool, PJSIP_REQUEST_MSG);
    if (!t->msg) {
        pjsip_tx_data_dec_ref(t);
        return PJ_ENOMEM;
    }
    pjsip_method_copy(pool, &t->msg->line.req.method, method);
    t->msg->line.req.uri = pjsip_uri_clone(pool, dlg->target);
    auto* via = pjsip_via_hdr_create(pool);
    // Zero asks for the rport parameter without a value (RFC 3581), which the receiver fills in
    // with the port it saw.
    via->rport_param = 0;
    pjsip_msg_add_hdr(t->msg, via);
    pjsip_msg_add_hdr(t->msg, pjsip_max_fwd_hdr_create(pool, 70));
    // The callee's local party was the request's To (and the remote one its From): the headers
    // take the names of their new places.
    auto* from = static_cast<pjsip_from_hdr*>(pjsip_hdr_clone(pool, dlg->local.info));
    from->type = PJSIP_H_FROM;
    from->name = "From";
    from->sname = "f";
    pjsip_msg_add_hdr(t->msg, from);
    auto* to = static_cast<pjsip_to_hdr*>(pjsip_hdr_clone(pool, dlg->remote.info));
    to->type = PJSIP_H_TO;
    to->name = "To";
    to->sname = "t";
    // Empty until the peer's tag is known, so the caller's first INVITE leaves without a To tag.
    to->tag = pj_strdup_sv(pool, dlg->remote.tag);
    pjsip_msg_add_hdr(t->msg, to);
    pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, dlg->call_id)));
    auto* cs = pjsip_cseq_hdr_create(pool);
    const bool ackOrCancel = method->id == PJSIP_ACK_METHOD || method->id == PJSIP_CANCEL_METHOD;
    // A negative CSEQ takes the next number but does not use it up; pjsip_dlg_send_request does
    // that. With local.cseq at 100, two requests built before either is sent both get 101. An ACK
    // or CANCEL needs the number of its INVITE passed in.
    cs->cseq = cseq >= 0 ? cseq : dlg->local.cseq + 1;
    pjsip_method_copy(pool, &cs->method, method);
    pjsip_msg_add_hdr(t->msg, cs);
    if (pjsip_dlg_is_dialog_method(method) && dlg->local.contact)
        pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, dlg->local.contact)));
    addRouteHeaders(pool, t->msg, routes);
    t->peer_takes_deflate = dlg->remote_takes_deflate;
    // ACK and CANCEL cannot be challenged and sent again with credentials, so the authentication
    // session is left out for them.
    if (!ackOrCancel)
        pjsip_auth_clt_init_req(&dlg->auth_sess, pool, t->msg);
    *p_tdata = t;
    return PJ_SUCCESS;
}

} // namespace

pj_status_t pjsip_dlg_create_request(pjsip_dialog* dlg, const pjsip_method* method, int cseq, pjsip_tx_data** p_tdata)
{
    if (!dlg || !method || !p_tdata)
        return PJ_EINVAL;
    pj::MutexLock lock(dlg->mutex);
    return createRequest(dlg, method, cseq, &dlg->route_set, p_tdata);
}

// Takes its Route headers from acc_route_set and leaves the dialog's own route set alone. P_tdata
// is null on a failed build.
pj_status_t pjsip_dlg_create_relocate_request(pjsip_dialog* dlg, const pjsip_method* method, int cseq,
                                              pjsip_tx_data** p_tdata)
{
    if (!dlg || !method || !p_tdata)
        return PJ_EINVAL;
    pj::MutexLock lock(dlg->mutex);
    *p_tdata = nullptr;
    return createRequest(dlg, method, cseq, &dlg->acc_route_set, p_tdata);
}

pj_status_t pjsip_dlg_send_request(pjsip_dialog* dlg, pjsip_tx_data* tdata, int mod_data_id, void* mod_data,
                                   pjsip_transaction** p_tsx)
{
    if (!dlg || !tdata || !tdata->msg || tdata->msg->type != PJSIP_REQUEST_MSG)
        return PJ_EINVAL;
    if (p_tsx)
        *p_tsx = nullptr;
    pjsip_dlg_inc_lock(dlg);
    const pjsip_method& m = tdata->msg->line.req.method;
    auto* cs = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_CSEQ, nullptr));
    // Numbers only move up: sending 101 when the last was 100 makes the next request 102, while
    // sending an older number again changes nothing.
    if (cs && m.id != PJSIP_ACK_METHOD && m.id != PJSIP_CANCEL_METHOD && cs->cseq > dlg->local.cseq)
        dlg->local.cseq = cs->cseq;
    pj_status_t st;
    // An ACK gets no response and so has no transaction; p_tsx stays null and our reference is
    // dropped here.
    if (m.id == PJSIP_ACK_METHOD) {
        st = pjsip_endpt_send_request_stateless(dlg->endpt, tdata, nullptr, nullptr);
        pjsip_tx_data_dec_ref(tdata);
    } else {
        pjsip_transaction* tsx = nullptr;
        st = pjsip_tsx_create_uac2(&dlg->ua->mod, tdata, dlg->mutex_owner, &tsx);
        if (st != PJ_SUCCESS) {
            pjsip_tx_data_dec_ref(tdata);
        } else {
            // Link and count are set before the send, because the transaction may report events,
            // even its own end, while sending. sip_dlg_on_tsx_state then needs the dialog to be
            // found and the count to include this transaction.
            tsx->mod_data[dlg->ua->mod.id] = dlg;
            if (mod_data_id >= 0 && mod_data_id < PJSIP_MAX_MODULE)
                tsx->mod_data[mod_data_id] = mod_data;
            ++dlg->tsx_count;
            sip_dlg_mark_used(dlg);
            if (p_tsx)
                *p_tsx = tsx;
            st = pjsip_tsx_send_msg(tsx, tdata);
            // A failed send ends the transaction; its events still reach the usages.
        }
    }
    if (st != PJ_SUCCESS)
        PJ_LOG(4, (dlg->obj_name, "Failed to send %.*s: %s", static_cast<int>(m.name.size()), m.name.data(),
                   pj_strerror(st).c_str()));
    // May destroy the dialog if the transaction has already ended and no session holds it.
    pjsip_dlg_dec_lock(dlg);
    return st;
}

namespace {

// RFC 3261 12.1.1: an answer that establishes a dialog (101-199 with a To tag, 2xx) to a request that can
// create one carries the callee's Contact and, for the request that created the dialog, its Record-Route
// list in the received order, so that the caller's route set and target reach us through every proxy.
// Answers that end the request (3xx-6xx) carry neither.
void shapeAnswerHeaders(pjsip_dialog* dlg, pjsip_msg* msg, pj_pool_t* pool)
{
    const int code = msg->line.status.code;
    auto* cseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr));
    // Needed when pjsip_dlg_modify_response turns a 180 into a 486, say: the headers added for the
    // 180 must not go out with the refusal. Each search starts from the top, as the header found
    // last has been unlinked.
    if (code >= 300 || !cseq) {
        for (pjsip_hdr_e type : {PJSIP_H_CONTACT, PJSIP_H_RECORD_ROUTE})
            while (void* h = pjsip_msg_find_hdr(msg, type, nullptr))
                pj_list_erase(static_cast<pjsip_hdr*>(h));
        return;
    }
    if (code <= 100 || !pjsip_dlg_is_dialog_method(&cseq->method))
        return;
    // The check for an existing header keeps a 180 reworked into a 200 from carrying Contact
    // twice; the Record-Route check below does the same for the route.
    if (dlg->local.contact && !pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, nullptr))
        pjsip_msg_add_hdr(msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, dlg->local.contact)));
    // Record-Route goes back only to the request that created the dialog: if that was INVITE 7,
    // re-INVITE 8 is answered without it.
    const bool creating = dlg->role == PJSIP_ROLE_UAS && cseq->cseq == dlg->remote.first_cseq &&
                          cseq->method.id != PJSIP_ACK_METHOD;
    if (creating && !pjsip_msg_find_hdr(msg, PJSIP_H_RECORD_ROUTE, nullptr))
        for (const pjsip_hdr* h = dlg->first_rr.next; h != &dlg->first_rr; h = h->next)
            pjsip_msg_add_hdr(msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
}

} // namespace

pj_status_t pjsip_dlg_create_response(pjsip_dialog* dlg, pjsip_rx_data* rdata, int st_code, std::string_view st_text,
                                      pjsip_tx_data** p_tdata)
{
    if (!dlg || !rdata || !p_tdata)
        return PJ_EINVAL;
    pj::MutexLock lock(dlg->mutex);
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_response(dlg->endpt, rdata, st_code, st_text, &t);
    if (st != PJ_SUCCESS)
        return st;
    auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_TO, nullptr));
    // A 100 gets no To tag from us, because it does not establish a dialog; every later code
    // carries the dialog's own.
    if (to && st_code > 100)
        to->tag = pj_strdup_sv(t->pool, dlg->local.tag);
    shapeAnswerHeaders(dlg, t->msg, t->pool);
    *p_tdata = t;
    return PJ_SUCCESS;
}

// Reuses an answer for another status, so that a 180 can become the 200. Tag, Contact and
// Record-Route are adjusted to the new code, as for a new answer.
pj_status_t pjsip_dlg_modify_response(pjsip_dialog* dlg, pjsip_tx_data* tdata, int st_code, std::string_view st_text)
{
    if (!dlg || !tdata || !tdata->msg || tdata->msg->type != PJSIP_RESPONSE_MSG)
        return PJ_EINVAL;
    if (st_code < 100 || st_code > 699)
        return PJSIP_EINVALIDSTATUS;
    pj::MutexLock lock(dlg->mutex);
    tdata->msg->line.status.code = st_code;
    tdata->msg->line.status.reason =
        pj_strdup_sv(tdata->pool, st_text.empty() ? pjsip_get_status_text(st_code)->view() : st_text);
    auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_TO, nullptr));
    if (to && st_code > 100)
        to->tag = pj_strdup_sv(tdata->pool, dlg->local.tag);
    shapeAnswerHeaders(dlg, tdata->msg, tdata->pool);
    // Drops any text already printed for the old status, so that the next send prints the changed
    // message.
    pjsip_tx_data_invalidate_msg(tdata);
    return PJ_SUCCESS;
}

pj_status_t pjsip_dlg_send_response(pjsip_dialog* dlg, pjsip_transaction* tsx, pjsip_tx_data* tdata)
{
    if (!dlg || !tsx || !tdata || !tdata->msg || tdata->msg->type != PJSIP_RESPONSE_MSG)
        return PJ_EINVAL;
    pjsip_dlg_inc_lock(dlg);
    const int code = tdata->msg->line.status.code;
    // Only our answer to the creating INVITE moves the state; the CSeq tells it from a re-INVITE.
    // A 180 makes the dialog early and a 2xx establishes it, before the send, so events raised
    // while sending see the new state.
    if (tsx->method.id == PJSIP_INVITE_METHOD && dlg->role == PJSIP_ROLE_UAS && tsx->cseq == dlg->remote.first_cseq &&
        (dlg->state == PJSIP_DIALOG_STATE_NULL || dlg->state == PJSIP_DIALOG_STATE_EARLY)) {
        if (code > 100 && code < 200)
            dlg->state = PJSIP_DIALOG_STATE_EARLY;
        else if (code >= 200 && code < 300)
            dlg->state = PJSIP_DIALOG_STATE_ESTABLISHED;
    }
    pj_status_t st = pjsip_tsx_send_msg(tsx, tdata);
    pjsip_dlg_dec_lock(dlg);
    return st;
}

pj_status_t pjsip_dlg_respond(pjsip_dialog* dlg, pjsip_rx_data* rdata, int st_code, std::string_view st_text)
{
    pjsip_transaction* tsx = pjsip_rdata_get_tsx(rdata);
    // The transaction comes from what sip_rdata_set stored. An ACK has none, so it ends here.
    if (!tsx)
        return PJSIP_ENOTSX;
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_dlg_create_response(dlg, rdata, st_code, st_text, &t);
    if (st != PJ_SUCCESS)
        return st;
    return pjsip_dlg_send_response(dlg, tsx, t);
}

// ---- dispatch from the user-agent layer ----------------------------------------------------------
void sip_dlg_on_rx_request(pjsip_dialog* dlg, pjsip_rx_data* rdata)
{
    pjsip_dlg_inc_lock(dlg);
    const pjsip_msg* msg = rdata->msg_info.msg;
    const pjsip_method& m = msg->line.req.method;
    const pj_int32_t cseq = rdata->msg_info.cseq->cseq;
    pjsip_transaction* tsx = nullptr;
    // ACK and CANCEL repeat the number of their INVITE and would fail this check, so they neither
    // undergo it nor raise remote.cseq.
    if (m.id != PJSIP_ACK_METHOD && m.id != PJSIP_CANCEL_METHOD) {
        // RFC 3261 12.2.2: a request with a lower CSeq than the last one is out of order.
        if (dlg->remote.cseq != -1 && cseq <= dlg->remote.cseq) {
            // An equal number is refused as well: after 8, both 7 and 8 get a 500 and 9 is
            // accepted. The value -1 means that no request has come from the peer yet. The answer
            // is stateless, so no transaction is counted.
            PJ_LOG(4, (dlg->obj_name, "Invalid CSeq %d (last %d)", cseq, dlg->remote.cseq));
            pjsip_endpt_respond_stateless(dlg->endpt, rdata, PJSIP_SC_INTERNAL_SERVER_ERROR, "Invalid Cseq");
            pjsip_dlg_dec_lock(dlg);
            return;
        }
        dlg->remote.cseq = cseq;
    }
    if (m.id != PJSIP_ACK_METHOD) {
        pj_status_t st = pjsip_tsx_create_uas2(&dlg->ua->mod, rdata, dlg->mutex_owner, &tsx);
        if (st != PJ_SUCCESS) {
            PJ_LOG(3, (dlg->obj_name, "Unable to create server transaction: %s", pj_strerror(st).c_str()));
            pjsip_dlg_dec_lock(dlg);
            return;
        }
        tsx->mod_data[dlg->ua->mod.id] = dlg;
        ++dlg->tsx_count;
        sip_dlg_mark_used(dlg);
    }
    sip_rdata_set(rdata, dlg, tsx);
    // Target refresh (RFC 3261 12.2.2) and the route set (including a "reset_rt" rebuild).
    if (pjsip_dlg_is_dialog_method(&m)) {
        // A missing, empty or "*" Contact keeps the present target. Each refresh adds new copies
        // to the pool, which are released only with the dialog.
        if (auto* c = static_cast<const pjsip_contact_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, nullptr));
            c && c->uri && !c->star) {
            dlg->remote.contact = static_cast<pjsip_contact_hdr*>(pjsip_hdr_clone(dlg->pool, c));
            dlg->target = bareUri(dlg->pool, c->uri);
        }
        pjsip_dlg_update_route_set(dlg, msg);
        dlg->remote_takes_deflate = dlg->remote_takes_deflate || pjsip_msg_takes_deflate(msg);
    }
    // Target and route set are up to date before the transaction and the usages hear of the
    // request, so a request that a usage sends from its callback already takes the new path.
    if (tsx)
        pjsip_tsx_recv_msg(tsx, rdata);
    bool handled = false;
    // Usages are asked in their priority order until one claims the request; those behind it do
    // not see it.
    for (unsigned i = 0; i < dlg->usage_cnt && !handled; ++i)
        if (dlg->usage[i]->on_rx_request)
            handled = dlg->usage[i]->on_rx_request(rdata);
    // The default answer is for requests that no usage claimed and that have no final answer yet.
    // An ACK has no transaction and is never answered.
    if (tsx && tsx->status_code < 200 && tsx->state < PJSIP_TSX_STATE_COMPLETED && !handled) {
        pjsip_tx_data* t = nullptr;
        if (m.id == PJSIP_OPTIONS_METHOD) {
            // RFC 3261 11.2: OPTIONS inside a dialog is answered as outside it.
            if (pjsip_dlg_create_response(dlg, rdata, 200, {}, &t) == PJ_SUCCESS) {
                pjsip_endpt_add_options_answer_hdrs(dlg->endpt, t->pool, t->msg);
                pjsip_dlg_send_response(dlg, tsx, t);
            }
        } else {
            PJ_LOG(4, (dlg->obj_name, "%s was unhandled by dialog usages", rdata->msg_info.info.c_str()));
            if (pjsip_dlg_create_response(dlg, rdata, PJSIP_SC_INTERNAL_SERVER_ERROR, "Unhandled by dialog usages",
                                          &t) == PJ_SUCCESS)
                pjsip_dlg_send_response(dlg, tsx, t);
        }
    }
    pjsip_dlg_dec_lock(dlg);
}

void sip_dlg_on_rx_response(pjsip_dialog* dlg, pjsip_rx_data* rdata)
{
    // Updates from a response of one of the dialog's client transactions (called under the lock).
    const pjsip_msg* msg = rdata->msg_info.msg;
    const int code = msg->line.status.code;
    const pjsip_cseq_hdr* cseq = rdata->msg_info.cseq;
    const bool invite = cseq->method.id == PJSIP_INVITE_METHOD;
    std::string_view toTag = rdata->msg_info.to ? rdata->msg_info.to->tag : std::string_view{};
    // Until the dialog is established the latest tag wins: after a 180 from tag a, a 200 from tag
    // b makes b the peer. Later answers from another branch no longer change the tag.
    if (dlg->role == PJSIP_ROLE_UAC && invite && code > 100 && code < 300 && !toTag.empty() &&
        (dlg->state == PJSIP_DIALOG_STATE_NULL || dlg->state == PJSIP_DIALOG_STATE_EARLY)) {
        if (toTag != dlg->remote.tag) {
            dlg->remote.tag = pj_strdup_sv(dlg->pool, toTag);
            dlg->remote.info->tag = dlg->remote.tag;
        }
        dlg->state = code < 200 ? PJSIP_DIALOG_STATE_EARLY : PJSIP_DIALOG_STATE_ESTABLISHED;
    }
    // Only 101 to 299 may refresh the target: the Contact of a 3xx names another place to try, not
    // the peer of this dialog.
    if (code > 100 && code < 300 && pjsip_dlg_is_dialog_method(&cseq->method)) {
        dlg->remote_takes_deflate = dlg->remote_takes_deflate || pjsip_msg_takes_deflate(msg);
        if (auto* c = static_cast<const pjsip_contact_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, nullptr));
            c && c->uri && !c->star) {
            dlg->remote.contact = static_cast<pjsip_contact_hdr*>(pjsip_hdr_clone(dlg->pool, c));
            dlg->target = bareUri(dlg->pool, c->uri);
        }
    }
    pjsip_dlg_update_route_set(dlg, msg);
}

void sip_dlg_on_tsx_state(pjsip_dialog* dlg, pjsip_transaction* tsx, pjsip_event* e)
{
    pjsip_dlg_inc_lock(dlg);
    pjsip_rx_data* rdata = e->body.tsx_state.src.rdata;
    // The event type is tested before rdata is followed, since src holds a received message only
    // for that type.
    if (tsx->role == PJSIP_ROLE_UAC && e->body.tsx_state.type == PJSIP_EVENT_RX_MSG && rdata &&
        rdata->msg_info.msg->type == PJSIP_RESPONSE_MSG) {
        sip_rdata_set(rdata, dlg, tsx);
        sip_dlg_on_rx_response(dlg, rdata);
    }
    // The dialog has taken in the response by now, so the usages see the new state and target.
    // Unlike a request, the event goes to every usage that has the callback.
    for (unsigned i = 0; i < dlg->usage_cnt; ++i)
        if (dlg->usage[i]->on_tsx_state)
            dlg->usage[i]->on_tsx_state(tsx, e);
    // Done after the usages, so that they can still reach the dialog from the dying transaction.
    // Dropping the last count here lets the unlock below destroy the dialog.
    if (tsx->state == PJSIP_TSX_STATE_DESTROYED) {
        tsx->mod_data[dlg->ua->mod.id] = nullptr;
        --dlg->tsx_count;
    }
    pjsip_dlg_dec_lock(dlg);
}

// Offers the usages a response that comes without a transaction, until one claims it. The dialog's
// own state, target and route set are not updated from it.
void sip_dlg_on_stray_response(pjsip_dialog* dlg, pjsip_rx_data* rdata)
{
    pjsip_dlg_inc_lock(dlg);
    sip_rdata_set(rdata, dlg, nullptr);
    for (unsigned i = 0; i < dlg->usage_cnt; ++i)
        if (dlg->usage[i]->on_rx_response && dlg->usage[i]->on_rx_response(rdata))
            break;
    pjsip_dlg_dec_lock(dlg);
}

// Opens freeDialog to the other sources, under the same conditions: the dialog is unregistered and
// its lock is no longer needed.
void sip_dlg_free(pjsip_dialog* dlg) { freeDialog(dlg); }

// ---- CANCEL --------------------------------------------------------------------------------------
pj_status_t pjsip_endpt_create_cancel(pjsip_endpoint* endpt, const pjsip_tx_data* req_tdata, pjsip_tx_data** p_tdata)
{
    // Works from the INVITE alone and needs neither a dialog nor its lock. A null req_tdata ends
    // in the same error as a wrong method.
    const pjsip_msg* req = req_tdata ? req_tdata->msg : nullptr;
    if (!req || req->type != PJSIP_REQUEST_MSG || req->line.req.method.id != PJSIP_INVITE_METHOD)
        return PJ_EINVAL;
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_tdata(endpt, &t);
    if (st != PJ_SUCCESS)
        return st;
    pj_pool_t* pool = t->pool;
    t->msg = pjsip_msg_create(pool, PJSIP_REQUEST_MSG);
    pjsip_method_set(&t->msg->line.req.method, PJSIP_CANCEL_METHOD);
    t->msg->line.req.uri = pjsip_uri_clone(pool, req->line.req.uri);
    // RFC 3261 9.1: the same Request-URI, Call-ID, From, To, CSeq number and top Via (branch) as
    // the INVITE, and its Route headers.
    auto copyFirst = [&](pjsip_hdr_e type) {
        // Takes the first header of the type only, which for Via is the topmost one, whose branch
        // ties the CANCEL to its INVITE. A header that is missing is left out without an error.
        if (void* h = pjsip_msg_find_hdr(req, type, nullptr))
            pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
    };
    copyFirst(PJSIP_H_VIA);
    pjsip_msg_add_hdr(t->msg, pjsip_max_fwd_hdr_create(pool, 70));
    copyFirst(PJSIP_H_FROM);
    copyFirst(PJSIP_H_TO);
    copyFirst(PJSIP_H_CALL_ID);
    auto* reqCseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(req, PJSIP_H_CSEQ, nullptr));
    auto* cs = pjsip_cseq_hdr_create(pool);
    // The number is that of the INVITE, but the method is CANCEL: for INVITE 101 this gives "101
    // CANCEL".
    cs->cseq = reqCseq ? reqCseq->cseq : 0;
    pjsip_method_set(&cs->method, PJSIP_CANCEL_METHOD);
    pjsip_msg_add_hdr(t->msg, cs);
    // Every Route is copied, in order, so that the CANCEL passes the same proxies as the INVITE.
    for (void* h = pjsip_msg_find_hdr(req, PJSIP_H_ROUTE, nullptr); h;
         h = pjsip_msg_find_hdr(req, PJSIP_H_ROUTE, static_cast<pjsip_hdr*>(h)->next))
        pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
    *p_tdata = t;
    return PJ_SUCCESS;
}

// ---- lookups -------------------------------------------------------------------------------------
pjsip_dialog* pjsip_rdata_get_dlg(pjsip_rx_data* rdata) { return sip_rdata_get(rdata).dlg; }
// Null for an ACK and for a stray response, which are stored without a transaction.
pjsip_transaction* pjsip_rdata_get_tsx(pjsip_rx_data* rdata) { return sip_rdata_get(rdata).tsx; }
// Reads the slot filled when the dialog created or adopted the transaction. It is null again once
// the destroyed event has been handled, and also when the endpoint has no user agent.
pjsip_dialog* pjsip_tsx_get_dlg(pjsip_transaction* tsx)
{
    pjsip_user_agent* ua = pjsip_ua_instance(tsx->endpt);
    return ua ? static_cast<pjsip_dialog*>(tsx->mod_data[ua->mod.id]) : nullptr;
}
