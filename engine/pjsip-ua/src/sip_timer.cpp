/*
 * Negotiates a session interval through the Session-Expires and Min-SE headers of an INVITE
 * session, then keeps the session refreshed or ends it when refreshes stop. For requests sent,
 * headers are added first and the 2xx answer settles the refresher and starts the clock; for
 * requests received, the values are stored first and the clock starts only when the 2xx answer is
 * built. One timer entry per session serves both roles, and its expiry either sends a refresh or
 * checks for other signs of life before ending the call. Roles are kept as local or remote,
 * because "uac" and "uas" swap meaning with the direction of each request.
 */
#include "pjsip-ua/sip_timer.h"
#include "pjsip/sip_parser.h"
#include "sip_inv_internal.h"

#include "pjlib/log.h"
#include "pjlib/string.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* THIS_FILE = "sip_timer.c";

const pjsip_sess_expires_hdr* findSe(const pjsip_msg* msg)
{
    // "x" is the compact form of the name. The vptr check guards the cast: a header found by name
    // but held as another type, such as a generic string header, counts as absent.
    auto* h = static_cast<const pjsip_hdr*>(pjsip_msg_find_hdr_by_names(msg, "Session-Expires", "x", nullptr));
    return h && h->vptr == &pjsip_sess_expires_hdr_vptr ? static_cast<const pjsip_sess_expires_hdr*>(h) : nullptr;
}

const pjsip_min_se_hdr* findMinSe(const pjsip_msg* msg)
{
    auto* h = static_cast<const pjsip_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Min-SE", nullptr));
    return h && h->vptr == &pjsip_min_se_hdr_vptr ? static_cast<const pjsip_min_se_hdr*>(h) : nullptr;
}

bool listHas(const pjsip_msg* msg, pjsip_hdr_e type, std::string_view value)
{
    // The header may occur several times, each with its own list, so the search resumes after the
    // one just examined.
    for (auto* h = static_cast<const pjsip_generic_array_hdr*>(pjsip_msg_find_hdr(msg, type, nullptr)); h;
         h = static_cast<const pjsip_generic_array_hdr*>(pjsip_msg_find_hdr(msg, type, h->next)))
        for (unsigned i = 0; i < h->count; ++i)
            if (pj_iequals(h->values[i], value))
                return true;
    return false;
}

void addHdr(pjsip_tx_data* t, std::string_view name, const std::string& value)
{
    // The value is copied into the message's pool because the parsed header may point into that
    // text, while the caller's string is often a temporary. A value that does not parse adds
    // nothing.
    if (auto* h = pjsip_parse_hdr(t->pool, name, pj_strdup_sv(t->pool, value)))
        pjsip_msg_add_hdr(t->msg, h);
}

void stopTimer(pjsip_inv_session* inv)
{
    pjsip_endpt_cancel_timer(inv->endpt, &inv->timer->timer);
}

bool running(const pjsip_inv_session* inv) { return pj_timer_entry_running(&inv->timer->timer); }

void scheduleAfter(pjsip_inv_session* inv, long sec)
{
    // The session has a single timer entry, so a pending run is cancelled before it is scheduled
    // again. Delays below one second are raised to one.
    stopTimer(inv);
    pj_time_val d{std::max(sec, 1L), 0};
    pjsip_endpt_schedule_timer(inv->endpt, &inv->timer->timer, &d);
}

// The library's start: the refresher refreshes at half the interval; the refreshee gives up a little
// before the interval ends (RFC 4028 10).
void startTimer(pjsip_inv_session* inv)
{
    pjsip_timer* t = inv->timer;
    t->signal = false;
    t->last_refresh = sip_inv_now(inv);
    // With 1800 s the refresher fires after 900 s and the other side after 1800 - 32 = 1768 s.
    // With 90 s the margin is a third of the interval, giving 45 s and 60 s.
    long se = static_cast<long>(t->setting.sess_expires);
    if (t->refresher == PJSIP_TIMER_REFRESHER_LOCAL)
        scheduleAfter(inv, se / 2);
    else
        scheduleAfter(inv, se - std::min<long>(32, se / 3));
}

void sendRefresh(pjsip_inv_session* inv)
{
    pjsip_timer* t = inv->timer;
    pjsip_tx_data* req = nullptr;
    pj_status_t st = t->use_update ? pjsip_inv_update(inv, {}, nullptr, &req) : pjsip_inv_reinvite(inv, {}, nullptr, &req);
    if (st != PJ_SUCCESS || !req) {
        PJ_LOG(3, (inv->obj_name, "Unable to create the session refresh: %s", pj_strerror(st).c_str()));
        return;
    }
    // The CSeq and the presence of a body are noted before sending, since
    // pjsip_timer_on_refresh_failed uses them to recognise this request and to choose its
    // reaction.
    t->refresh_cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(req->msg, PJSIP_H_CSEQ, nullptr))->cseq;
    t->refresh_with_sdp = req->msg->body != nullptr;
    st = pjsip_inv_send_msg(inv, req);
    if (st != PJ_SUCCESS)
        PJ_LOG(3, (inv->obj_name, "Unable to send the session refresh: %s", pj_strerror(st).c_str()));
}

void onSessionTimer(pj_timer_heap_t*, pj_timer_entry* e)
{
    // The dialog pointer is kept in a local so that the final unlock does not go through the
    // session, which may have been ended in between. State is tested only under the lock, as it
    // can change between the expiry and this point.
    auto* inv = static_cast<pjsip_inv_session*>(e->user_data);
    pjsip_dialog* dlg = inv->dlg;
    pjsip_dlg_inc_lock(dlg);
    if (!inv->released && inv->timer && inv->timer->active && inv->state == PJSIP_INV_STATE_CONFIRMED) {
        if (inv->timer->refresher == PJSIP_TIMER_REFRESHER_LOCAL) {
            sendRefresh(inv);
        } else if (reschedule_timer(inv)) {
            PJ_LOG(4, (inv->obj_name, "Refreshee timer session has been expired. But delay the end session operation "
                                      "later due to other heartbeat alive"));
        } else {
            PJ_LOG(3, (inv->obj_name, "Session timer expired, ending the session"));
            sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TIMEOUT, {});
        }
    }
    pjsip_dlg_dec_lock(dlg);
}

} // namespace

pj_status_t pjsip_timer_init_session(pjsip_inv_session* inv, const pjsip_timer_setting* setting)
{
    if (!inv)
        return PJ_EINVAL;
    // The entry is allocated once from the session's pool; a later call replaces only the settings
    // and leaves a running timer alone.
    if (!inv->timer) {
        inv->timer = pj_pool_new<pjsip_timer>(inv->pool);
        if (!inv->timer)
            return PJ_ENOMEM;
        pj_timer_entry_init(&inv->timer->timer, 1, inv, &onSessionTimer);
    }
    pjsip_timer_setting s = setting ? *setting : pjsip_timer_setting{};
    // The minimum is raised first because the interval is then raised to it: 30 and 60 become 90
    // and 90.
    s.min_se = std::max(s.min_se, 90u);
    s.sess_expires = std::max(s.sess_expires, s.min_se);
    inv->timer->setting = s;
    inv->options |= PJSIP_INV_SUPPORT_TIMER;
    return PJ_SUCCESS;
}

pj_status_t pjsip_timer_update_req(pjsip_inv_session* inv, pjsip_tx_data* tdata)
{
    if (!inv || !inv->timer || !tdata)
        return PJ_SUCCESS;
    pjsip_msg* msg = tdata->msg;
    if (!listHas(msg, PJSIP_H_SUPPORTED, "timer"))
        addHdr(tdata, "Supported", "timer");
    // Old headers are removed in both name forms, however many there are, so a request passed
    // through here again carries one current value of each.
    while (void* h = pjsip_msg_find_hdr_by_names(msg, "Session-Expires", "x", nullptr))
        pj_list_erase(static_cast<pjsip_hdr*>(h));
    while (void* h = pjsip_msg_find_hdr_by_name(msg, "Min-SE", nullptr))
        pj_list_erase(static_cast<pjsip_hdr*>(h));
    std::string se = std::to_string(inv->timer->setting.sess_expires);
    // A refresh keeps the refresher agreed before.
    if (inv->timer->active)
        se += inv->timer->refresher == PJSIP_TIMER_REFRESHER_LOCAL ? ";refresher=uac" : ";refresher=uas";
    addHdr(tdata, "Session-Expires", se);
    addHdr(tdata, "Min-SE", std::to_string(inv->timer->setting.min_se));
    // Drops any text already printed for this message, which would otherwise be sent without the
    // new headers.
    pjsip_tx_data_invalidate_msg(tdata);
    return PJ_SUCCESS;
}

pj_status_t pjsip_timer_process_resp(pjsip_inv_session* inv, const pjsip_rx_data* rdata)
{
    if (!inv || !inv->timer || !rdata)
        return PJ_SUCCESS;
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (msg->line.status.code / 100 != 2)
        return PJ_SUCCESS;
    pjsip_timer* t = inv->timer;
    // Re-evaluated on each 2xx answer: without UPDATE in Allow, the next refresh is a re-INVITE.
    t->use_update = listHas(msg, PJSIP_H_ALLOW, "UPDATE");
    const pjsip_sess_expires_hdr* se = findSe(msg);
    if (!se) {
        // A 2xx without Session-Expires switches the timer off, unless the session insists on it;
        // then this side refreshes alone, using the interval already set.
        if (!(inv->options & PJSIP_INV_ALWAYS_USE_TIMER)) {
            t->active = false;
            stopTimer(inv);
            return PJ_SUCCESS;
        }
        t->refresher = PJSIP_TIMER_REFRESHER_LOCAL;
    } else {
        // An interval under 90 s is ignored and the current one stays in force.
        if (se->sess_expires >= 90)
            t->setting.sess_expires = se->sess_expires;
        // "uac" names the side that sent the request: this one.
        t->refresher = pj_iequals(se->refresher, "uas") ? PJSIP_TIMER_REFRESHER_REMOTE : PJSIP_TIMER_REFRESHER_LOCAL;
    }
    t->active = true;
    startTimer(inv);
    return PJ_SUCCESS;
}

// Stores what the peer asks for and starts no timer; pjsip_timer_update_resp does that with the
// 2xx answer. A nonzero st_code is the status to reject the request with.
pj_status_t pjsip_timer_process_req(pjsip_inv_session* inv, const pjsip_rx_data* rdata, int* st_code)
{
    *st_code = 0;
    if (!inv || !inv->timer || !rdata)
        return PJ_SUCCESS;
    pjsip_timer* t = inv->timer;
    const pjsip_msg* msg = rdata->msg_info.msg;
    const pjsip_sess_expires_hdr* se = findSe(msg);
    t->peer_supports = listHas(msg, PJSIP_H_SUPPORTED, "timer");
    if (!running(inv))
        t->signal = true; // a refresh from the peer while our timer stands
    if (!se) {
        if (inv->options & PJSIP_INV_ALWAYS_USE_TIMER) {
            t->active = true;
            t->refresher = PJSIP_TIMER_REFRESHER_LOCAL;
        }
        return PJ_SUCCESS;
    }
    // Tested before anything is stored, so a refused interval leaves the agreed one untouched.
    if (se->sess_expires < t->setting.min_se) {
        *st_code = 422; // RFC 4028 8.1: Session Interval Too Small
        return PJ_SUCCESS;
    }
    t->setting.sess_expires = se->sess_expires;
    if (const pjsip_min_se_hdr* m = findMinSe(msg); m && m->min_se > t->setting.min_se)
        t->setting.min_se = m->min_se;
    if (pj_iequals(se->refresher, "uac"))
        t->refresher = PJSIP_TIMER_REFRESHER_REMOTE;
    else if (pj_iequals(se->refresher, "uas"))
        t->refresher = PJSIP_TIMER_REFRESHER_LOCAL;
    else
        t->refresher = t->peer_supports ? PJSIP_TIMER_REFRESHER_REMOTE : PJSIP_TIMER_REFRESHER_LOCAL;
    t->use_update = listHas(msg, PJSIP_H_ALLOW, "UPDATE");
    t->active = true;
    return PJ_SUCCESS;
}

// Relies on pjsip_timer_process_req having run for the request being answered, as interval,
// refresher and peer support come from there.
pj_status_t pjsip_timer_update_resp(pjsip_inv_session* inv, pjsip_tx_data* tdata)
{
    if (!inv || !inv->timer || !tdata)
        return PJ_SUCCESS;
    pjsip_timer* t = inv->timer;
    const int code = tdata->msg->line.status.code;
    if (code == 422) {
        addHdr(tdata, "Min-SE", std::to_string(t->setting.min_se));
    } else if (code / 100 == 2 && t->active) {
        // "uac" names the side that sent the request: the peer.
        std::string se = std::to_string(t->setting.sess_expires) +
                         (t->refresher == PJSIP_TIMER_REFRESHER_LOCAL ? ";refresher=uas" : ";refresher=uac");
        addHdr(tdata, "Session-Expires", se);
        // Require is added only for a peer that listed "timer" as supported, since one that does
        // not know the extension could not honour it.
        if (t->peer_supports && !listHas(tdata->msg, PJSIP_H_REQUIRE, "timer"))
            addHdr(tdata, "Require", "timer");
        startTimer(inv);
    }
    pjsip_tx_data_invalidate_msg(tdata);
    return PJ_SUCCESS;
}

// Prepares the settings for a retry: with 90 s for both values here and a Min-SE of 300 in the
// answer, both become 300. Values are only ever raised.
void pjsip_timer_handle_422(pjsip_inv_session* inv, const pjsip_rx_data* rdata)
{
    if (!inv || !rdata)
        return;
    if (!inv->timer)
        pjsip_timer_init_session(inv, nullptr);
    pjsip_timer* t = inv->timer;
    if (const pjsip_min_se_hdr* m = findMinSe(rdata->msg_info.msg); m && m->min_se > t->setting.min_se)
        t->setting.min_se = m->min_se;
    t->setting.sess_expires = std::max(t->setting.sess_expires, t->setting.min_se);
    PJ_LOG(4, (inv->obj_name, "Session interval too small, retrying with %u s", t->setting.sess_expires));
}

pj_status_t pjsip_timer_end_session(pjsip_inv_session* inv)
{
    if (inv && inv->timer) {
        stopTimer(inv);
        // Clearing the flag as well as the timer matters for an expiry that has already fired and
        // is waiting for the dialog lock: it then finds nothing to do.
        inv->timer->active = false;
    }
    return PJ_SUCCESS;
}

void pjsip_timer_on_refresh_failed(pjsip_inv_session* inv, pjsip_transaction* tsx)
{
    pjsip_timer* t = inv->timer;
    // Reacts only to a final failure of the latest refresh. A running timer means the clock has
    // already been restarted, so the failure no longer counts.
    if (!t || !t->active || tsx->cseq != t->refresh_cseq || tsx->status_code < 400 || running(inv))
        return;
    // A failed refresh that carried SDP does not end the session here; one without SDP does,
    // unless another sign of life extends it.
    if (t->refresh_with_sdp || reschedule_timer(inv))
        return;
    if (sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TIMEOUT, {}) != PJ_SUCCESS)
        PJ_LOG(3, (inv->obj_name, "Error in session timer"));
}

// Looks for a reason to keep the session although its refresh is overdue. Returns 1 when one was
// found, and 0 when the caller should end the session.
int reschedule_timer(pjsip_inv_session* inv)
{
    PJ_LOG(4, (THIS_FILE, "Trying to reschedule session refresh timer..."));
    if (!inv || !inv->timer) {
        PJ_LOG(4, (THIS_FILE, "Invalid param of pjsip_inv_session"));
        return 0;
    }
    pjsip_timer* t = inv->timer;
    // A request from the peer that arrived while the timer stood still counts as proof of life,
    // but only once: the flag is cleared on use.
    if (t->signal) {
        PJ_LOG(4, (inv->obj_name, "Signal reschedule refresh success!"));
        if (!running(inv))
            startTimer(inv);
        t->signal = false;
        return 1;
    }
    if (!inv->media_deadline)
        return 0;
    pj_time_val left = *inv->media_deadline;
    PJ_TIME_VAL_SUB(left, sip_inv_now(inv));
    // Less than one whole second left counts as expired.
    if (left.sec <= 0)
        return 0;
    PJ_LOG(4, (inv->obj_name, "Media reschedule refresh success!"));
    // The media deadline becomes the new limit. The refresher fires 5 s ahead of it, but not
    // sooner than 2 s from now: 20 s left gives 15, 4 s left gives 2. The other side waits the
    // full time.
    stopTimer(inv);
    if (t->refresher == PJSIP_TIMER_REFRESHER_LOCAL)
        scheduleAfter(inv, std::max(left.sec - 5, 2L));
    else
        scheduleAfter(inv, left.sec);
    t->signal = false;
    t->last_refresh = sip_inv_now(inv);
    return 1;
}
