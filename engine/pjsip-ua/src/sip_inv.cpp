/*
 * Runs one INVITE call from creation to release on top of its dialog. Transaction events enter
 * through modOnTsxState and in-dialog requests through modOnRxRequest; these, the timers and the
 * public calls meet in setState, which reports the new state and lets a finished session go. To
 * hang up, pjsip_inv_end_session builds the BYE, CANCEL or final answer and pjsip_inv_send_msg
 * sends it, while zero-delay timers report the end without waiting for the peer. The negotiator in
 * inv->neg is shared by INVITE, UPDATE, their answers and the ACK, so one exchange must finish or
 * be cancelled before the next. pjsip_inv_usage_init must come before any session.
 */
#include "pjsip-ua/sip_inv.h"
#include "pjsip-ua/sip_timer.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_ua_layer.h"
#include "sip_inv_internal.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjlib/string.h"
#include "pjktrl-util/ktrl_log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <memory>

namespace {

constexpr const char* THIS_FILE = "sip_inv.c";
// isPushed181 compares this with the reason phrase of a 181 exactly, upper and lower case
// included, so a differently worded 181 counts as an ordinary provisional response.
constexpr std::string_view kNotificationPushed = "Call Notification Is Pushed";
// Used together with code 480: setState looks for it in the session's cause, pjsip_inv_end_session
// in the text it is given. A 480 with another text is a plain failure.
constexpr std::string_view kWaitingWakeup = "Waiting Wakeup";
// The cause text of the 487 that the no-answer, no-response and wake-up timers produce; it tells
// those ends apart from a 487 with the standard phrase.
constexpr std::string_view kNoAnswer = "No Answer";
constexpr long kNoAnswerSec = 45;
constexpr long kNoResponseSec = 50;
constexpr long kMediaAliveSec = PJSIP_INV_MEDIA_ALIVE_SEC;
constexpr long kWaitWakeupSec = 50;

// One per endpoint, owned by g_mods. The endpoint keeps the address of mod from registration on,
// so the object must not move or go before it is unregistered; the map therefore holds it by
// pointer.
struct InvModule {
    pjsip_module mod;
    pjsip_inv_callback cb;
    pjsip_endpoint* endpt = nullptr;
    std::set<pjsip_inv_session*> sessions; // alive, or released and waiting to be freed
};

// Guards g_mods and the session set in each module. The mutex is not recursive and modOf takes it,
// so code that holds it must not call modOf or a helper that does, such as sip_inv_cb or
// sip_inv_mod.
std::mutex g_lock;
std::map<pjsip_endpoint*, std::unique_ptr<InvModule>> g_mods;

// The lock covers the lookup and not the use of the result: the pointer stays good until
// pjsip_inv_usage_destroy, or a failed pjsip_inv_usage_init, takes the entry out of the map.
InvModule* modOf(pjsip_endpoint* endpt)
{
    std::lock_guard l(g_lock);
    auto it = g_mods.find(endpt);
    return it == g_mods.end() ? nullptr : it->second.get();
}

// Null for a null dialog, for an endpoint without this module, and for a dialog whose slot
// releaseSession has cleared. Through the last case, late messages of an ended call no longer
// reach its session.
pjsip_inv_session* invOfDlg(pjsip_dialog* dlg)
{
    if (!dlg)
        return nullptr;
    InvModule* m = modOf(dlg->endpt);
    return m ? static_cast<pjsip_inv_session*>(dlg->mod_data[m->mod.id]) : nullptr;
}

// code is the one value handed on for fmt, so a format given here must hold exactly one integer
// conversion.
void elog(const char* tag, const char* fmt, int code) { ktrl_engine_log_write(2, tag, THIS_FILE, fmt, code); }

// UPDATE is told by its name, as updateMethod also creates it by name. SIP method names are
// case-sensitive, so the plain comparison is the right one.
bool isUpdate(const pjsip_method& m) { return m.name == "UPDATE"; }

// ---- timers --------------------------------------------------------------------------------------
void onInvTimer(pj_timer_heap_t*, pj_timer_entry* e);

// Starting a running timer changes nothing: it keeps its first deadline. To move a deadline the
// timer must be stopped first, or must have fired, since onInvTimer clears active before it acts.
// The flag is set only when the heap took the entry, so it never claims a timer that is not there.
void startTimer(pjsip_inv_session* inv, pjsip_inv_timer_id id, long sec)
{
    pjsip_inv_timer_entry& t = inv->timers[id];
    if (t.active)
        return;
    pj_time_val d{sec, 0};
    if (pjsip_endpt_schedule_timer(inv->endpt, &t.entry, &d) == PJ_SUCCESS)
        t.active = true;
}

void stopTimer(pjsip_inv_session* inv, pjsip_inv_timer_id id)
{
    pjsip_inv_timer_entry& t = inv->timers[id];
    if (t.active)
        pjsip_endpt_cancel_timer(inv->endpt, &t.entry);
    t.active = false;
}

// With cause 0, a 480 "Waiting Wakeup" is taken with its text. A second 480 with another text is
// then ignored, text included, while a 487 replaces both. An empty text becomes the standard
// phrase of the code.
void setCause(pjsip_inv_session* inv, int code, std::string_view text)
{
    // Only a larger code replaces the cause.
    if (code <= inv->cause)
        return;
    inv->cause = code;
    inv->cause_text = std::string(text.empty() ? pjsip_get_status_text(code)->view() : text);
}

void freeLater(pjsip_inv_session* inv);

// Stops everything and lets the dialog go.
void releaseSession(pjsip_inv_session* inv)
{
    // The flag makes the release happen once. setState, the request and transaction handlers and
    // the timer callbacks test it as well, so a session that waits to be freed does nothing more.
    if (inv->released)
        return;
    inv->released = true;
    // The timers are stopped before freeLater, which takes the fast-BYE entry for its own use.
    for (int i = 0; i < PJSIP_INV_TIMER_COUNT; ++i)
        stopTimer(inv, static_cast<pjsip_inv_timer_id>(i));
    pjsip_endpt_cancel_timer(inv->endpt, &inv->answer_retrans);
    pjsip_timer_end_session(inv);
    // Each of these pointers stands for one reference held by the session; held_bye is a BYE that
    // was never sent. They are nulled so that nothing gives a reference back twice.
    for (pjsip_tx_data** t : {&inv->invite_req, &inv->last_answer, &inv->last_ack, &inv->held_bye})
        if (*t) {
            pjsip_tx_data_dec_ref(*t);
            *t = nullptr;
        }
    // The dialog and the module are read into locals first, because inv belongs to the free timer
    // as soon as freeLater has scheduled it.
    pjsip_dialog* dlg = inv->dlg;
    pjsip_module* mod = sip_inv_mod(inv);
    // From here on invOfDlg returns null for this dialog. modOnTsxState also compares this slot
    // with inv to find out whether a handler released the session under it.
    dlg->mod_data[mod->id] = nullptr;
    PJ_LOG(5, (inv->obj_name, "Session released"));
    freeLater(inv);
    // Gives back the count taken by pjsip_dlg_inc_session in attach. It comes last, when the
    // session has no more use for the dialog.
    pjsip_dlg_dec_session(dlg, mod);
}

// The session object outlives the current call stack: it is freed from the timer heap.
void destroySession(pjsip_inv_session* inv)
{
    // The session must leave the set before it is deleted, or the shutdown loop in
    // pjsip_inv_usage_destroy would free it a second time. When the module is already out of the
    // map there is no set to update.
    if (InvModule* m = modOf(inv->endpt)) {
        std::lock_guard l(g_lock);
        m->sessions.erase(inv);
    }
    pj_pool_release(inv->pool);
    delete inv;
}

void onFree(pj_timer_heap_t*, pj_timer_entry* e) { destroySession(static_cast<pjsip_inv_session*>(e->user_data)); }

// Turns the fast-BYE entry into a zero-delay call of onFree. The entry is cancelled before it is
// initialised again, since rewriting an entry that is still queued would break the heap. Its
// active flag stays false, so shutdown has to cancel it without looking at the flag.
void freeLater(pjsip_inv_session* inv)
{
    static_assert(PJSIP_INV_TIMER_COUNT > PJSIP_INV_TIMER_FAST_BYE);
    pj_timer_entry* e = &inv->timers[PJSIP_INV_TIMER_FAST_BYE].entry;
    pjsip_endpt_cancel_timer(inv->endpt, e);
    pj_timer_entry_init(e, -1, inv, &onFree);
    pj_time_val zero{0, 0};
    pjsip_endpt_schedule_timer(inv->endpt, e, &zero);
}

// True only for a response that arrived on a transaction. Null events from timers and the CALLING
// event that pjsip_inv_send_msg makes up, which is a sent message, both give false.
bool isPushed181(const pjsip_event* e)
{
    if (!e || e->type != PJSIP_EVENT_TSX_STATE || e->body.tsx_state.type != PJSIP_EVENT_RX_MSG)
        return false;
    const pjsip_rx_data* r = e->body.tsx_state.src.rdata;
    return r && r->msg_info.msg->type == PJSIP_RESPONSE_MSG && r->msg_info.msg->line.status.code == 181 &&
           r->msg_info.msg->line.status.reason == kNotificationPushed;
}

// A failure is logged and goes no further: cancellingSendsBye, which calls this, has nothing else
// to try.
void sendRequest(pjsip_inv_session* inv, pjsip_tx_data* t)
{
    pj_status_t st = pjsip_inv_send_msg(inv, t);
    if (st != PJ_SUCCESS)
        PJ_LOG(3, (inv->obj_name, "Unable to send request: %s", pj_strerror(st).c_str()));
}

// The module's state setter.
void setState(pjsip_inv_session* inv, pjsip_inv_state st, pjsip_event* e)
{
    // The order is: refused changes, timers, the state fields, the wake-up hold-back, the
    // callback, and the release last. A return after the fields are written leaves the state
    // changed but unreported, which is how a wake-up wait is hidden from the user.
    if (inv->released)
        return;
    // While the end-session timer of the callee is pending, that timer alone may disconnect. It
    // clears its flag and then calls here, so an end that also arrives another way is still
    // reported once.
    if (st == PJSIP_INV_STATE_DISCONNECTED &&
        (inv->timers[PJSIP_INV_TIMER_UAS_ENDSESSION].active || inv->state == PJSIP_INV_STATE_DISCONNECTED))
        return;
    if (st == PJSIP_INV_STATE_CONNECTING) {
        // The deadline counts from the 2xx and not from the first media packet. At a clock of 1000
        // s it becomes 1030 s, which is also when the first media check fires.
        if (inv->media_deadline) {
            pj_time_val now = sip_inv_now(inv);
            inv->media_deadline->sec = now.sec + kMediaAliveSec;
            inv->media_deadline->msec = now.msec;
        }
        startTimer(inv, PJSIP_INV_TIMER_MEDIA_ALIVE, kMediaAliveSec);
    }
    if (st == PJSIP_INV_STATE_CONFIRMED) {
        stopTimer(inv, PJSIP_INV_TIMER_WAIT_WAKEUP);
        // A call cannot be confirmed without agreed media. The state stays CONNECTING, so the 406
        // is turned into a BYE and the fast-BYE timer reports the end. A session without a
        // negotiator passes.
        if (inv->neg && pjmedia_sdp_neg_get_state(inv->neg) != PJMEDIA_SDP_NEG_STATE_DONE) {
            PJ_LOG(4, (inv->obj_name, "Offer/answer incomplete when confirmed, ending the session"));
            sip_inv_end_and_send(inv, 406, {});
            return;
        }
    }
    const pjsip_inv_state prev = inv->state;
    inv->prev_state = prev;
    inv->state = st;
    if (inv->role == PJSIP_ROLE_UAC) {
        // The state is already stored, yet the return below skips on_state_changed, so the user
        // sees no EARLY for this 181. on_tsx_state_changed is still called by modOnTsxState.
        if ((st == PJSIP_INV_STATE_CALLING || st == PJSIP_INV_STATE_EARLY) && isPushed181(e)) {
            // The wake-up wait takes the place of the wait for an answer, which an earlier 100 may have started.
            // The line is logged once the timer runs: a reader of the log knows the wait has begun.
            stopTimer(inv, PJSIP_INV_TIMER_NO_ANSWER);
            startTimer(inv, PJSIP_INV_TIMER_WAIT_WAKEUP, kWaitWakeupSec);
            PJ_LOG(4, (inv->obj_name, "Set wait wakeup timer."));
            return;
        }
        if (st == PJSIP_INV_STATE_DISCONNECTED) {
            // If a 181 has started the wait already, startTimer leaves that deadline alone, so a
            // 480 that follows does not make the wait longer.
            if (inv->cause == 480 && inv->cause_text == kWaitingWakeup) {
                startTimer(inv, PJSIP_INV_TIMER_WAIT_WAKEUP, kWaitWakeupSec);
                PJ_LOG(4, (inv->obj_name, "Set wait wakeup timer."));
            } else if (inv->cause == 487 || inv->cause == 603) {
                stopTimer(inv, PJSIP_INV_TIMER_WAIT_WAKEUP);
            }
            // Causes other than 487 and 603 do not stop a running wait. After a 181, a final 486
            // gets as far as here, with the state DISCONNECTED but neither reported nor released;
            // pjsip_inv_end_session does both when the wake-up timer fires or the user hangs up. A
            // call the user is cancelling is not held back.
            if (inv->timers[PJSIP_INV_TIMER_WAIT_WAKEUP].active && !inv->cancelling)
                return; // held back while the callee is being woken
        }
    }
    const pjsip_inv_callback& cb = sip_inv_cb(inv);
    // Clearing notify mutes the intermediate states only; the end of the call is reported in any
    // case.
    bool report = st == PJSIP_INV_STATE_DISCONNECTED || inv->notify;
    // An INVITE sent again after a 401, 407 or 422 can pass through CALLING once more. The flag
    // keeps that from reaching the user as a second call attempt.
    if (st == PJSIP_INV_STATE_CALLING) {
        report = report && !inv->calling_reported;
        inv->calling_reported = true;
    }
    if (report && cb.on_state_changed)
        cb.on_state_changed(inv, e);
    if (st == PJSIP_INV_STATE_DISCONNECTED && prev != PJSIP_INV_STATE_DISCONNECTED) {
        // A pending CANCEL still needs invite_req and the dialog slot, which a release would drop.
        // The release is then left to onUacInvite when a response arrives, to pjsip_inv_send_msg
        // when it sends the CANCEL, or to pjsip_inv_terminate.
        if (inv->pending_cancel)
            PJ_LOG(3, (inv->obj_name, "CANCEL is pending for send, so delay the clear_inv_session"));
        else
            releaseSession(inv);
    }
}

// ---- SDP -----------------------------------------------------------------------------------------
void mediaUpdate(pjsip_inv_session* inv, pj_status_t status, int ctx)
{
    // The result for the initial 2xx is only stored here. onInvite2xx sends the ACK and then calls
    // runDeferredMediaUpdate, so a user who hangs up from on_media_update sends the BYE after the
    // ACK. With notify off the result is dropped.
    if (ctx == PJSIP_INV_SDP_CTX_INITIAL_2XX) {
        if (inv->notify) {
            inv->deferred_media_update = true;
            inv->deferred_status = status;
        }
        return;
    }
    if (sip_inv_cb(inv).on_media_update)
        sip_inv_cb(inv).on_media_update(inv, status, ctx);
}

void runDeferredMediaUpdate(pjsip_inv_session* inv)
{
    if (inv->deferred_media_update && inv->notify) {
        // Cleared before the callback runs, so that a nested call cannot report the same result
        // again.
        inv->deferred_media_update = false;
        if (sip_inv_cb(inv).on_media_update)
            sip_inv_cb(inv).on_media_update(inv, inv->deferred_status, PJSIP_INV_SDP_CTX_INITIAL_2XX);
    }
}

// Null when there is no body, when it is empty, or when it has another type. SDP wrapped in a
// multipart body therefore counts as no SDP, and such a request is handled as one without an
// offer.
const pjsip_msg_body* sdpBody(const pjsip_msg* msg)
{
    const pjsip_msg_body* b = msg->body;
    if (!b || b->len == 0 || !pj_iequals(b->content_type.type, "application") ||
        !pj_iequals(b->content_type.subtype, "sdp"))
        return nullptr;
    return b;
}

// Gives null when the description prints to nothing or does not fit into one packet; a message
// whose body is set from that result then carries no SDP.
pjsip_msg_body* makeSdpBody(pj_pool_t* pool, const pjmedia_sdp_session* sdp)
{
    char buf[PJSIP_MAX_PKT_LEN];
    int n = pjmedia_sdp_print(sdp, buf, sizeof buf);
    if (n <= 0)
        return nullptr;
    return pjsip_msg_body_create(pool, "application", "sdp", std::string_view(buf, static_cast<size_t>(n)));
}

// The SDP check of an incoming message. Answers to this side's offer are negotiated at once; an
// offer in a request is answered (by on_rx_offer or the active local description) and negotiated.
// Returns the negotiation status (0 when there was nothing to do).
pj_status_t checkSdp(pjsip_inv_session* inv, pjsip_rx_data* rdata, int ctx)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    const pjsip_msg_body* body = sdpBody(msg);
    if (!body)
        return PJ_SUCCESS;
    pjmedia_sdp_session* sdp = nullptr;
    pj_status_t st = pjmedia_sdp_parse(rdata->tp_info.pool, static_cast<const char*>(body->data), body->len, &sdp);
    // The negotiator has not been touched at this point, so an exchange in progress stays open.
    // onRxModify answers 488 on this status.
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (inv->obj_name, "Error parsing SDP in %s: %s", rdata->msg_info.info.c_str(), pj_strerror(st).c_str()));
        mediaUpdate(inv, st, ctx);
        return st;
    }
    const bool isRequest = msg->type == PJSIP_REQUEST_MSG;
    // The negotiator's state decides what the body is. With LOCAL_OFFER it is the answer to our
    // offer; with NULL, or with DONE in a request, it is a new offer. A 183 that carried the
    // answer leaves DONE, so the same SDP repeated in the 200 is passed over.
    pjmedia_sdp_neg_state ns = inv->neg ? pjmedia_sdp_neg_get_state(inv->neg) : PJMEDIA_SDP_NEG_STATE_NULL;
    if (ns == PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER) {
        st = pjmedia_sdp_neg_set_remote_answer(inv->pool, inv->neg, sdp);
        if (st == PJ_SUCCESS && inv->notify && sip_inv_cb(inv).on_rx_answer)
            sip_inv_cb(inv).on_rx_answer(inv, sdp);
    } else if (ns == PJMEDIA_SDP_NEG_STATE_DONE && !isRequest && msg->line.status.code / 100 != 2) {
        return PJ_SUCCESS; // a repeated answer in a later provisional response
    } else if (ns == PJMEDIA_SDP_NEG_STATE_DONE && !isRequest) {
        return PJ_SUCCESS; // the answer was taken from an earlier response
    } else if (ns == PJMEDIA_SDP_NEG_STATE_DONE || ns == PJMEDIA_SDP_NEG_STATE_NULL) {
        // An offer.
        inv->pending_answer = nullptr;
        // The first offer creates the negotiator and later ones reuse it, which keeps the active
        // descriptions of the last exchange at hand for the default answer below.
        st = inv->neg ? pjmedia_sdp_neg_set_remote_offer(inv->pool, inv->neg, sdp)
                      : pjmedia_sdp_neg_create_w_remote_offer(inv->pool, nullptr, sdp, &inv->neg);
        if (st == PJ_SUCCESS && sip_inv_cb(inv).on_rx_offer)
            sip_inv_cb(inv).on_rx_offer(inv, sdp);
        if (st == PJ_SUCCESS) {
            // Set by pjsip_inv_set_sdp_answer from inside on_rx_offer. It was cleared before the
            // callback, so an answer given to an earlier offer cannot be used for this one.
            const pjmedia_sdp_session* answer = inv->pending_answer;
            // The active local description exists only after a finished exchange. For a first
            // offer without an answer from the callback, the offer stays open and no media update
            // is reported.
            if (!answer && pjmedia_sdp_neg_get_active_local(inv->neg, &answer) != PJ_SUCCESS)
                answer = nullptr;
            if (!answer)
                return PJ_SUCCESS; // the answer comes with pjsip_inv_answer
            st = pjmedia_sdp_neg_set_local_answer(inv->pool, inv->neg, answer);
        }
    } else {
        return PJ_SUCCESS; // an offer is being answered already
    }
    // Both paths meet here: a remote answer to our offer and a local answer to theirs leave the
    // negotiator in WAIT_NEGO.
    if (st == PJ_SUCCESS && pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_WAIT_NEGO)
        st = pjmedia_sdp_neg_negotiate(inv->pool, inv->neg, PJ_FALSE);
    // Reached with the failure too: the user gets the status of the step that went wrong, and the
    // caller gets the same value to choose its response.
    mediaUpdate(inv, st, ctx);
    return st;
}

// Puts the negotiator's local description of the exchange into a response body.
void attachLocalSdp(pjsip_inv_session* inv, pjsip_tx_data* t, bool activeOnly)
{
    // With activeOnly the agreed description is taken. Otherwise the one of the exchange in
    // progress is tried first and the agreed one is the fallback. When neither exists the message
    // keeps the body it had.
    if (!inv->neg)
        return;
    const pjmedia_sdp_session* local = nullptr;
    if ((activeOnly || pjmedia_sdp_neg_get_neg_local(inv->neg, &local) != PJ_SUCCESS) &&
        pjmedia_sdp_neg_get_active_local(inv->neg, &local) != PJ_SUCCESS)
        return;
    if (local)
        t->msg->body = makeSdpBody(t->pool, local);
}

// Used for the initial INVITE and for 2xx answers. pjsip_inv_answer looks for an Allow header
// before calling it, because an answer cloned from an earlier 2xx has these headers already.
void addAllowSupported(pjsip_inv_session* inv, pjsip_tx_data* t)
{
    auto* allow = static_cast<pjsip_allow_hdr*>(pjsip_parse_hdr(t->pool, "Allow",
                                                                "INVITE, ACK, BYE, CANCEL, UPDATE, INFO, PRACK, MESSAGE, OPTIONS"));
    if (allow)
        pjsip_msg_add_hdr(t->msg, allow);
    std::string sup;
    if (inv->options & PJSIP_INV_SUPPORT_100REL)
        sup += "100rel";
    if (inv->options & PJSIP_INV_SUPPORT_TIMER)
        sup += sup.empty() ? "timer" : ", timer";
    // Options 1 and 2 together give "100rel, timer", option 2 alone gives "timer", and neither
    // gives no header. The text is copied into the message's pool because sup is a local string.
    if (!sup.empty())
        if (auto* h = pjsip_parse_hdr(t->pool, "Supported", pj_strdup_sv(t->pool, sup)))
            pjsip_msg_add_hdr(t->msg, h);
    // The remote party may deflate the bodies it sends in this session.
    pjsip_msg_add_hdr(t->msg, pjsip_generic_string_hdr_create(t->pool, "Accept-Encoding", "deflate"));
}

// ---- ACK and 2xx retransmission ------------------------------------------------------------------
void sendAck(pjsip_inv_session* inv, pjsip_rx_data* rdata, pj_int32_t cseq)
{
    // The ACK of a 2xx is a request of its own with the CSeq of the INVITE, so it is built here
    // and kept. modOnRxResponse sends the same ACK again when the 2xx is repeated. For an offer in
    // the 2xx, checkSdp must have run first, or there is no answer to attach.
    pjsip_tx_data* ack = nullptr;
    if (pjsip_dlg_create_request(inv->dlg, &pjsip_ack_method, cseq, &ack) != PJ_SUCCESS)
        return;
    // An offer in the 2xx (the INVITE had none) is answered in the ACK.
    if (inv->neg && pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_DONE && rdata && sdpBody(rdata->msg_info.msg) &&
        !pjmedia_sdp_neg_was_answer_remote(inv->neg))
        attachLocalSdp(inv, ack, true);
    if (inv->last_ack)
        pjsip_tx_data_dec_ref(inv->last_ack);
    inv->last_ack = ack;
    inv->last_ack_cseq = cseq;
    // Two references are needed: the one from creation goes with the send, and this one belongs to
    // last_ack until the next ACK or the release.
    pjsip_tx_data_add_ref(ack);
    pjsip_dlg_send_request(inv->dlg, ack, -1, nullptr);
}

void sendHeldBye(pjsip_inv_session* inv);

void onAnswerRetrans(pj_timer_heap_t*, pj_timer_entry* e)
{
    // Fires after each wait for the ACK. The session is looked at only under the dialog lock,
    // because an ACK or a release may have been handled while this callback waited for the lock.
    auto* inv = static_cast<pjsip_inv_session*>(e->user_data);
    pjsip_dialog* dlg = inv->dlg;
    pjsip_dlg_inc_lock(dlg);
    if (!inv->released && inv->last_answer && inv->answer_cseq >= 0) {
        // Adds the wait that has just ended. With the RFC 3261 defaults, T1 500 ms and T2 4 s, the
        // sum runs 0.5, 1.5, 3.5, 7.5 s and then grows by 4 s. At 31.5 s it is still under the
        // limit of 32 s, so the session is given up at 35.5 s.
        inv->answer_retrans_elapsed += inv->answer_retrans_interval;
        if (inv->answer_retrans_elapsed >= 64 * PJSIP_T1_TIMEOUT) {
            // RFC 3261 13.3.1.4: no ACK for the 2xx; the session ends with a BYE.
            PJ_LOG(3, (inv->obj_name, "No ACK for the 2xx answer, ending the session"));
            // The user has hung up already and the BYE was waiting for this ACK, so it goes out
            // now in place of a new one with 408.
            if (inv->held_bye) {
                sendHeldBye(inv);
            } else {
                // Must be cleared first: byeMustWaitForAck would otherwise still be true, and the
                // new BYE would be held for an ACK that is no longer awaited.
                inv->answer_cseq = -1;
                sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TIMEOUT, {});
            }
        } else {
            // On a reliable transport nothing is repeated, but the timer is armed again all the
            // same, since it also measures how long the ACK has been missing. An unknown transport
            // is treated as unreliable.
            if (!inv->answer_addr.transport || !PJSIP_TRANSPORT_IS_RELIABLE(inv->answer_addr.transport))
                pjsip_endpt_send_response(inv->endpt, &inv->answer_addr, inv->last_answer, nullptr, nullptr);
            inv->answer_retrans_interval = std::min<long>(inv->answer_retrans_interval * 2, PJSIP_T2_TIMEOUT);
            // Splits milliseconds into the two fields: 500 becomes 0 s 500 ms, 4000 becomes 4 s 0
            // ms.
            pj_time_val d{inv->answer_retrans_interval / 1000, inv->answer_retrans_interval % 1000};
            pjsip_endpt_schedule_timer(inv->endpt, &inv->answer_retrans, &d);
        }
    }
    pjsip_dlg_dec_lock(dlg);
}

// cseq names the INVITE whose ACK is awaited, and onRxAck compares against it. The one timer entry
// serves the first answer and every re-INVITE, so a run still going is cancelled before the
// counters are reset.
void startAnswerRetrans(pjsip_inv_session* inv, pj_int32_t cseq)
{
    inv->answer_cseq = cseq;
    pjsip_endpt_cancel_timer(inv->endpt, &inv->answer_retrans);
    // Reliable transports carry the 2xx once; the wait for the ACK still ends after 64*T1.
    inv->answer_retrans_interval = PJSIP_T1_TIMEOUT;
    inv->answer_retrans_elapsed = 0;
    pj_time_val d{0, PJSIP_T1_TIMEOUT};
    pjsip_endpt_schedule_timer(inv->endpt, &inv->answer_retrans, &d);
}

// The value -1 matches no real CSeq: a repeated ACK is ignored by onRxAck, and byeMustWaitForAck
// no longer holds a BYE back.
void stopAnswerRetrans(pjsip_inv_session* inv)
{
    pjsip_endpt_cancel_timer(inv->endpt, &inv->answer_retrans);
    inv->answer_cseq = -1;
}

// RFC 3261 15: the callee sends no BYE before the ACK of the 2xx that answered the INVITE has arrived, or
// the wait for it has ended. Until then its hang-up is held and the session stays CONNECTING.
bool byeMustWaitForAck(const pjsip_inv_session* inv)
{
    // answer_cseq becomes valid when pjsip_inv_send_msg passes on the 2xx. The 2xx to a re-INVITE
    // sets it as well, but the state is CONFIRMED by then, so a BYE during a re-INVITE is not
    // held.
    return inv->role == PJSIP_ROLE_UAS && inv->state == PJSIP_INV_STATE_CONNECTING && inv->answer_cseq >= 0;
}

// Sends the BYE held for the ACK (the ACK came, or the wait for it ended); the session then ends at once.
void sendHeldBye(pjsip_inv_session* inv)
{
    // Needs a held BYE; both callers check for one. The pointer is cleared because its reference
    // goes with the send. The BYE is given to the dialog directly, and the zero-delay timer moves
    // the session to DISCONNECTED after this call has returned.
    pjsip_tx_data* bye = inv->held_bye;
    inv->held_bye = nullptr;
    stopAnswerRetrans(inv);
    PJ_LOG(4, (inv->obj_name, "Sending the BYE held for the ACK. Set fast Bye timer."));
    pjsip_dlg_send_request(inv->dlg, bye, sip_inv_mod(inv)->id, inv);
    startTimer(inv, PJSIP_INV_TIMER_FAST_BYE, 0);
}

// Responds to an in-dialog request of the session (through its server transaction).
void respond(pjsip_inv_session* inv, pjsip_rx_data* rdata, int code, bool withSdp, bool timerHeaders,
             int retryAfterS = -1)
{
    // Nothing is sent when the request has no server transaction. withSdp attaches the agreed
    // local description; timerHeaders lets the session timer add its headers, such as the Min-SE
    // of a 422.
    pjsip_transaction* tsx = pjsip_rdata_get_tsx(rdata);
    pjsip_tx_data* t = nullptr;
    if (!tsx || pjsip_dlg_create_response(inv->dlg, rdata, code, {}, &t) != PJ_SUCCESS)
        return;
    // Zero is a valid Retry-After, so the default of -1 is what stands for no header.
    if (retryAfterS >= 0)
        pjsip_msg_add_hdr(t->msg, pjsip_retry_after_hdr_create(t->pool, retryAfterS));
    if (withSdp)
        attachLocalSdp(inv, t, true);
    if (timerHeaders)
        pjsip_timer_update_resp(inv, t);
    pjsip_dlg_send_response(inv->dlg, tsx, t);
}

// ---- incoming requests ---------------------------------------------------------------------------
void onRxAck(pjsip_inv_session* inv, pjsip_rx_data* rdata)
{
    // answer_cseq is -1 when no 2xx is waiting, so a retransmitted ACK ends here as well.
    if (rdata->msg_info.cseq->cseq != inv->answer_cseq)
        return; // an ACK for an answer already acknowledged
    // Must precede the steps below. If the negotiation fails and the session is ended from here,
    // the BYE has to go out at once and not wait for the ACK that has just come.
    stopAnswerRetrans(inv);
    // An SDP in the ACK is the answer to an offer this side made in its 2xx. It is taken before
    // the change to CONFIRMED, because setState ends a session whose negotiation is not done.
    checkSdp(inv, rdata, PJSIP_INV_SDP_CTX_ACK);
    // The offer of our 2xx that this ACK left unanswered (no answer, or one that was not taken) is dropped:
    // the session keeps its last agreed descriptions and takes the next offer, where it would otherwise
    // answer every later re-INVITE and UPDATE with 491.
    if (inv->neg && pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER)
        pjmedia_sdp_neg_cancel_offer(inv->neg);
    if (inv->held_bye) {
        sendHeldBye(inv); // hung up before the ACK: the session ends without being confirmed
        return;
    }
    // The ACK of a re-INVITE finds the session CONFIRMED already and changes no state.
    if (inv->state == PJSIP_INV_STATE_CONNECTING && !inv->cancelling) {
        pjsip_event ev;
        ev.type = PJSIP_EVENT_RX_MSG;
        ev.body.tsx_state.src.rdata = rdata;
        setState(inv, PJSIP_INV_STATE_CONFIRMED, &ev);
    }
}

// Gives the received INVITE its final answer when it still lacks one. The call does nothing when
// the INVITE was ours, was answered with 200 or higher, or its transaction is over, so onRxBye and
// onRxCancel can call it without checks of their own.
void answerInviteWith(pjsip_inv_session* inv, int code)
{
    if (!inv->invite_tsx || inv->invite_tsx->role != PJSIP_ROLE_UAS || inv->invite_tsx->status_code >= 200 ||
        inv->invite_tsx->state >= PJSIP_TSX_STATE_TERMINATED)
        return;
    pjsip_tx_data* t = nullptr;
    if (pjsip_inv_answer(inv, code, {}, nullptr, &t) == PJ_SUCCESS)
        pjsip_inv_send_msg(inv, t);
}

void onRxBye(pjsip_inv_session* inv, pjsip_rx_data* rdata)
{
    // The BYE is answered first, then an INVITE that is still open gets its 487, so neither
    // request of the peer is left without a final response.
    respond(inv, rdata, 200, false, false);
    answerInviteWith(inv, PJSIP_SC_REQUEST_TERMINATED);
    stopAnswerRetrans(inv);
    pjsip_timer_end_session(inv);
    setCause(inv, 200, "Normal call clearing");
    pjsip_event ev;
    ev.type = PJSIP_EVENT_TSX_STATE;
    ev.body.tsx_state.type = PJSIP_EVENT_RX_MSG;
    ev.body.tsx_state.src.rdata = rdata;
    ev.body.tsx_state.tsx = pjsip_rdata_get_tsx(rdata);
    // If the 487 above has armed the callee's end-session timer, setState refuses this change and
    // the timer reports the end a moment later.
    setState(inv, PJSIP_INV_STATE_DISCONNECTED, &ev);
}

void onRxCancel(pjsip_inv_session* inv, pjsip_rx_data* rdata)
{
    // The CANCEL gets a 200 whether or not it still has an effect. The call ends through the 487
    // to the INVITE, which onUasInvite sees; when the INVITE had its final answer already, the 200
    // is all that happens.
    respond(inv, rdata, 200, false, false);
    if (inv->role == PJSIP_ROLE_UAS)
        answerInviteWith(inv, PJSIP_SC_REQUEST_TERMINATED);
}

// A re-INVITE or UPDATE received (an offer, or a refresh without one).
void onRxModify(pjsip_inv_session* inv, pjsip_rx_data* rdata, bool invite)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (invite && inv->invite_tsx && inv->invite_tsx != pjsip_rdata_get_tsx(rdata) &&
        inv->invite_tsx->state < PJSIP_TSX_STATE_COMPLETED) {
        // An INVITE of ours still waits for its answer: 491. One we received is not answered yet: 500 with a
        // Retry-After of 0 to 10 s.
        if (inv->invite_tsx->role == PJSIP_ROLE_UAC)
            respond(inv, rdata, 491, false, false);
        else
            respond(inv, rdata, 500, false, false, static_cast<int>(pj_rand() % 11));
        return;
    }
    // A re-INVITE needs a confirmed call. An UPDATE passes, since it may change the session before
    // the INVITE is answered.
    if (inv->state != PJSIP_INV_STATE_CONFIRMED && invite) {
        respond(inv, rdata, 491, false, false);
        return;
    }
    int code = 0;
    // This check comes before the SDP is touched, so a request refused with 422 leaves the
    // negotiator as it was. The answer is sent with timerHeaders, which adds Min-SE for the peer's
    // retry.
    pjsip_timer_process_req(inv, rdata, &code);
    if (code) {
        respond(inv, rdata, code, false, true);
        return;
    }
    bool offer = sdpBody(msg) != nullptr;
    if (offer && inv->neg && pjmedia_sdp_neg_get_state(inv->neg) != PJMEDIA_SDP_NEG_STATE_DONE) {
        // RFC 3261 14.2 and RFC 3311 5.2: this side's own offer is still out, so the two offers crossed: 491,
        // and each side makes its offer again after its own wait. An offer received and not answered yet: 500
        // with a Retry-After of 0 to 10 s.
        if (pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER)
            respond(inv, rdata, 491, false, false);
        else
            respond(inv, rdata, 500, false, false, static_cast<int>(pj_rand() % 11));
        return;
    }
    pj_status_t st = PJ_SUCCESS;
    if (offer)
        st = checkSdp(inv, rdata, invite ? PJSIP_INV_SDP_CTX_REINVITE : PJSIP_INV_SDP_CTX_RX_UPDATE);
    // Cancelling the open offer takes the negotiator back to DONE with the last agreed
    // descriptions. Left open, it would make the check above refuse each later offer.
    if (st != PJ_SUCCESS) {
        if (inv->neg && pjmedia_sdp_neg_get_state(inv->neg) != PJMEDIA_SDP_NEG_STATE_DONE)
            pjmedia_sdp_neg_cancel_offer(inv->neg);
        respond(inv, rdata, 488, false, false);
        return;
    }
    // This 200 is not sent through respond, because the one for an INVITE must also be kept in
    // last_answer for retransmission.
    pjsip_transaction* tsx = pjsip_rdata_get_tsx(rdata);
    pjsip_tx_data* t = nullptr;
    if (!tsx || pjsip_dlg_create_response(inv->dlg, rdata, 200, {}, &t) != PJ_SUCCESS)
        return;
    if (offer) {
        attachLocalSdp(inv, t, true);
    } else if (invite && inv->neg) {
        // A re-INVITE without an offer: this side offers in the 2xx, the answer comes in the ACK.
        const pjmedia_sdp_session* o = nullptr;
        // Stays null when the callback is not set or has no offer to give; then the active
        // description is offered again. Either way the negotiator ends up in LOCAL_OFFER until the
        // ACK brings the answer.
        pjmedia_sdp_session* fresh = nullptr;
        if (sip_inv_cb(inv).on_create_offer)
            sip_inv_cb(inv).on_create_offer(inv, &fresh);
        if (fresh)
            pjmedia_sdp_neg_modify_local_offer(inv->pool, inv->neg, fresh);
        else
            pjmedia_sdp_neg_send_local_offer(inv->pool, inv->neg, &o);
        // activeOnly is false here: the body must be the new offer and not the description agreed
        // earlier.
        attachLocalSdp(inv, t, false);
    }
    addAllowSupported(inv, t);
    pjsip_timer_update_resp(inv, t);
    if (invite) {
        // The re-INVITE's transaction takes the place of the previous one. Its events do not reach
        // onUasInvite, since modOnTsxState lets through only the CSeq of the dialog's first
        // INVITE.
        inv->invite_tsx = tsx;
        if (inv->last_answer)
            pjsip_tx_data_dec_ref(inv->last_answer);
        inv->last_answer = t;
        // One reference for last_answer, which onAnswerRetrans sends again, besides the one that
        // goes with the send below.
        pjsip_tx_data_add_ref(t);
        pjsip_get_response_addr(rdata, &inv->answer_addr);
        // Armed before the response is sent, so that even a very quick ACK finds its CSeq in
        // answer_cseq.
        startAnswerRetrans(inv, rdata->msg_info.cseq->cseq);
    }
    pjsip_dlg_send_response(inv->dlg, tsx, t);
}

pj_bool_t modOnRxRequest(pjsip_rx_data* rdata)
{
    // Returning PJ_TRUE means the request is taken, PJ_FALSE that it is left to others. A dialog
    // without a session, or with a released one, is left alone.
    pjsip_inv_session* inv = invOfDlg(pjsip_rdata_get_dlg(rdata));
    if (!inv || inv->released)
        return PJ_FALSE;
    const pjsip_method& m = rdata->msg_info.msg->line.req.method;
    // The call layer may have answered the request already (from on_tsx_state_changed).
    if (pjsip_transaction* tsx = pjsip_rdata_get_tsx(rdata); tsx && m.id != PJSIP_ACK_METHOD && tsx->status_code >= 200)
        return PJ_TRUE;
    if (m.id == PJSIP_ACK_METHOD) {
        onRxAck(inv, rdata);
    } else if (m.id == PJSIP_BYE_METHOD) {
        onRxBye(inv, rdata);
    } else if (m.id == PJSIP_CANCEL_METHOD) {
        onRxCancel(inv, rdata);
    } else if (m.id == PJSIP_INVITE_METHOD || isUpdate(m)) {
        onRxModify(inv, rdata, m.id == PJSIP_INVITE_METHOD);
    } else if (m.name == "PRACK") {
        pjsip_generic_string_hdr* rack =
            static_cast<pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(rdata->msg_info.msg, "RAck", nullptr));
        pj_uint32_t rseq = 0, cseq = 0;
        std::string method;
        // A RAck that can be read gets 481, a missing or malformed one 400.
        bool ok = rack && pjsip_parse_rack(rack->hvalue, &rseq, &cseq, &method);
        // This side sends no reliable provisional responses, so a PRACK acknowledges none of ours.
        respond(inv, rdata, ok ? PJSIP_SC_CALL_TSX_DOES_NOT_EXIST : 400, false, false);
    } else {
        return PJ_FALSE; // INFO, MESSAGE...: the call layer answers through on_tsx_state_changed
    }
    return PJ_TRUE;
}

// A 2xx retransmission after the INVITE transaction ended: the ACK goes again; a 2xx for a session
// that ended gets its ACK and a BYE.
pj_bool_t modOnRxResponse(pjsip_rx_data* rdata)
{
    pjsip_inv_session* inv = invOfDlg(pjsip_rdata_get_dlg(rdata));
    if (!inv)
        return PJ_FALSE;
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (rdata->msg_info.cseq->method.id != PJSIP_INVITE_METHOD || msg->line.status.code / 100 != 2)
        return PJ_FALSE;
    // The CSeq must match, or the ACK of one INVITE would be sent for the 2xx of another. The
    // stored ACK goes out without a transaction, as an ACK gets no response. A 2xx with another
    // CSeq is still taken, but nothing is sent for it.
    if (inv->last_ack && rdata->msg_info.cseq->cseq == inv->last_ack_cseq)
        pjsip_endpt_send_request_stateless(inv->endpt, inv->last_ack, nullptr, nullptr);
    return PJ_TRUE;
}

// ---- client transactions -------------------------------------------------------------------------
// Resends a challenged or refused request; true when a new request went out.
bool retryWithAuth(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_rx_data* rdata, const pjsip_msg* req)
{
    // Makes a new request out of the refused one, with credentials from the dialog's
    // authentication session. False means that nothing went out: there was no request to copy, the
    // challenge could not be answered, or the send failed. For the first INVITE the caller then
    // treats the 401 or 407 as the end of the call.
    pjsip_tx_data* t = nullptr;
    if (!req || pjsip_endpt_create_tdata(inv->endpt, &t) != PJ_SUCCESS)
        return false;
    pjsip_msg* fresh = nullptr;
    pj_status_t st = pjsip_auth_clt_reinit_req(&inv->dlg->auth_sess, rdata->msg_info.msg, req, t->pool, &fresh);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (inv->obj_name, "Unable to answer the challenge: %s", pj_strerror(st).c_str()));
        pjsip_tx_data_dec_ref(t);
        return false;
    }
    t->msg = fresh;
    auto* cs = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(fresh, PJSIP_H_CSEQ, nullptr));
    // The retried request can carry a new CSeq. refresh_cseq follows it, or onRefreshResponse
    // would not recognise the answer and refresh_pending would stay set.
    if (inv->refresh_pending && tsx->cseq == inv->refresh_cseq && cs)
        inv->refresh_cseq = cs->cseq;
    return pjsip_inv_send_msg(inv, t) == PJ_SUCCESS;
}

// Null for timer, transport and sent-message events. Callers use it to tell a response that really
// arrived from a status the transaction made up itself, such as the 408 of a timeout.
pjsip_rx_data* rxOf(pjsip_event* e)
{
    return e->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? e->body.tsx_state.src.rdata : nullptr;
}

// The 2xx crossed our CANCEL on the way, so the call exists at the peer and the CANCEL came too
// late. The 2xx still needs its ACK, and a BYE then ends the call. True tells the caller to stop
// there and not to enter CONNECTING. text is a format with one integer conversion.
bool cancellingSendsBye(pjsip_inv_session* inv, pjsip_rx_data* rdata, pjsip_transaction* tsx, const char* text)
{
    if (!inv->cancelling)
        return false;
    sendAck(inv, rdata, tsx->cseq);
    elog("$NormSendBye$0$1", text, tsx->status_code);
    pjsip_tx_data* bye = nullptr;
    if (pjsip_dlg_create_request(inv->dlg, &pjsip_bye_method, -1, &bye) == PJ_SUCCESS)
        sendRequest(inv, bye);
    return true;
}

// The 2xx to the initial INVITE: CONNECTING, the answer, the ACK, CONFIRMED.
void onInvite2xx(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e)
{
    // The order matters: CONNECTING sets the media deadline, the SDP is handled before the ACK
    // because the ACK may have to carry our answer, and the stored media result is reported only
    // after the ACK is out.
    pjsip_rx_data* rdata = rxOf(e);
    pjsip_timer_process_resp(inv, rdata);
    setState(inv, PJSIP_INV_STATE_CONNECTING, e);
    pj_status_t st = checkSdp(inv, rdata, PJSIP_INV_SDP_CTX_INITIAL_2XX);
    sendAck(inv, rdata, tsx->cseq);
    (void)st;
    runDeferredMediaUpdate(inv);
    if (sip_inv_cb(inv).on_media_showup)
        sip_inv_cb(inv).on_media_showup(inv);
    // The callbacks above may have ended or cancelled the call, so everything is tested again.
    // Comparing with CONNECTING keeps a disconnected session from being confirmed.
    if (!inv->released && inv->state <= PJSIP_INV_STATE_CONNECTING && !inv->cancelling)
        setState(inv, PJSIP_INV_STATE_CONFIRMED, e);
}

// Failed requests of the session: 408, 503 and 481 end the call (an INFO's 408 or 503 does not).
bool failureEndsCall(pjsip_inv_session* inv, pjsip_transaction* tsx)
{
    // A 408 to an UPDATE ends the call, a 408 to an INFO does not. CANCEL and BYE are left out
    // because the session is ending already when they are sent.
    int code = tsx->status_code;
    if (tsx->method.id == PJSIP_CANCEL_METHOD || tsx->method.id == PJSIP_BYE_METHOD)
        return false;
    if (tsx->method.name == "INFO" && (code == 408 || code == 503))
        return false;
    if (!(code == 408 || code == 503 || code == 481) || inv->state == PJSIP_INV_STATE_DISCONNECTED)
        return false;
    elog("$ErrorSendBye$2$1", "send bye status_code:%d", code);
    setCause(inv, code, tsx->status_text);
    // The BYE is created while the session is whole and sent after the change to DISCONNECTED,
    // which releases the session. It therefore goes through the dialog with no session data
    // attached. Before the call is answered there is nothing for a BYE to end, and none is made.
    pjsip_tx_data* bye = nullptr;
    bool canBye = inv->state == PJSIP_INV_STATE_CONNECTING || inv->state == PJSIP_INV_STATE_CONFIRMED;
    if (canBye)
        pjsip_dlg_create_request(inv->dlg, &pjsip_bye_method, -1, &bye);
    setState(inv, PJSIP_INV_STATE_DISCONNECTED, nullptr);
    if (bye) {
        pjsip_dlg_send_request(inv->dlg, bye, -1, nullptr);
    }
    return true;
}

// A re-INVITE or UPDATE of this side failed: its offer is withdrawn, a session-timer refresh may
// end the call, and 408/503/481 do.
void failedModify(pjsip_inv_session* inv, pjsip_transaction* tsx)
{
    // Withdrawn first, so that the negotiator is back in DONE for any request that follows. An
    // offer left open would make createModify and onRxModify refuse the next exchange.
    if (inv->neg && pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER)
        pjmedia_sdp_neg_cancel_offer(inv->neg);
    if (tsx->status_code >= 400)
        pjsip_timer_on_refresh_failed(inv, tsx);
    failureEndsCall(inv, tsx);
}

void onRefreshResponse(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e)
{
    // Handles this side's requests other than INVITE, CANCEL and BYE. Only the request sent by
    // refresh_sip_dialog matches refresh_cseq; its outcome is handled apart from that of an
    // ordinary UPDATE.
    const bool isRefresh = inv->refresh_pending && tsx->cseq == inv->refresh_cseq;
    const int code = tsx->status_code;
    const bool timeoutOrTp = e->body.tsx_state.type == PJSIP_EVENT_TIMER ||
                             e->body.tsx_state.type == PJSIP_EVENT_TRANSPORT_ERROR;
    // A timeout or transport error ends the transaction without a response, so it has to be caught
    // before the test for COMPLETED below. When reschedule_timer returns 1 the call goes on: a
    // refresh is tried again with relocate, and the failure of another request is let pass. With 0
    // the status decides in failureEndsCall.
    if (tsx->state == PJSIP_TSX_STATE_TERMINATED && timeoutOrTp) {
        PJ_LOG(4, (inv->obj_name, "Transaction error detected: %s",
                   e->body.tsx_state.type == PJSIP_EVENT_TIMER ? "TIMER" : "TRANSPORT_ERROR"));
        if (isRefresh) {
            inv->refresh_pending = false;
            if (reschedule_timer(inv)) {
                PJ_LOG(4, (inv->obj_name, "refresh dialog failed due to transport error!but UDP media is still alive, "
                                          "Try to rebuild dialog..."));
                refresh_sip_dialog(inv, {}, nullptr, true);
                return;
            }
        } else if (reschedule_timer(inv)) {
            return;
        }
        failureEndsCall(inv, tsx);
        return;
    }
    // A response is handled once, at COMPLETED; the TERMINATED that follows for the same
    // transaction is passed over here.
    if (tsx->state != PJSIP_TSX_STATE_COMPLETED || code < 200)
        return;
    pjsip_rx_data* rdata = rxOf(e);
    if ((code == 401 || code == 407) && rdata) {
        retryWithAuth(inv, tsx, rdata, tsx->last_tx ? tsx->last_tx->msg : nullptr);
        return;
    }
    if (code / 100 == 2 && rdata && sdpBody(rdata->msg_info.msg)) {
        if (isRefresh) {
            PJ_LOG(4, (inv->obj_name, "refresh dialog success!"));
            inv->refresh_pending = false;
        } else {
            pjsip_timer_process_resp(inv, rdata);
        }
        checkSdp(inv, rdata, PJSIP_INV_SDP_CTX_UPDATE_2XX);
        return;
    }
    if (isRefresh) {
        inv->refresh_pending = false;
        if (code / 100 == 2) {
            PJ_LOG(4, (inv->obj_name, "refresh dialog success!"));
        } else if (code == 408) {
            PJ_LOG(4, (inv->obj_name, "refresh dialog failed! Try to rebuild dialog..."));
            // relocate is true, so in a dialog with the UAS role refresh_sip_dialog sends nothing
            // and waits for the caller's refresh.
            refresh_sip_dialog(inv, {}, nullptr, true);
        } else {
            PJ_LOG(3, (inv->obj_name, "Unimplement case: the response code:%d of refresh dialog request is not handled!",
                       code));
        }
        return;
    }
    // A 2xx without SDP is the usual answer to a session-timer refresh; it starts the timer's next
    // interval.
    if (code / 100 == 2 && rdata) {
        pjsip_timer_process_resp(inv, rdata);
        return;
    }
    failedModify(inv, tsx);
}

// Responses to this side's INVITEs (the initial one and re-INVITEs).
void onUacInvite(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e)
{
    pjsip_rx_data* rdata = rxOf(e);
    const int code = tsx->status_code;
    // Follows the order of the state enum: NULL to EARLY come before CONNECTING and belong to the
    // first INVITE. DISCONNECTED is counted in because a late answer to that INVITE can arrive
    // after the call was reported as ended. CONNECTING and CONFIRMED mean a re-INVITE.
    const bool initial = inv->state < PJSIP_INV_STATE_CONNECTING || inv->state == PJSIP_INV_STATE_DISCONNECTED;
    if (!initial) {
        // A re-INVITE.
        if (tsx->state == PJSIP_TSX_STATE_TERMINATED && rdata && code / 100 == 2) {
            sendAck(inv, rdata, tsx->cseq);
            pjsip_timer_process_resp(inv, rdata);
            checkSdp(inv, rdata, PJSIP_INV_SDP_CTX_REINVITE);
        } else if ((tsx->state == PJSIP_TSX_STATE_COMPLETED || tsx->state == PJSIP_TSX_STATE_TERMINATED) && code >= 300) {
            if ((code == 401 || code == 407) && rdata && tsx->state == PJSIP_TSX_STATE_COMPLETED) {
                retryWithAuth(inv, tsx, rdata, inv->invite_req ? inv->invite_req->msg : nullptr);
                return;
            }
            failedModify(inv, tsx);
        }
        return;
    }
    switch (inv->state) {
    case PJSIP_INV_STATE_NULL:
    case PJSIP_INV_STATE_CALLING:
        if (tsx->state == PJSIP_TSX_STATE_CALLING) {
            setState(inv, PJSIP_INV_STATE_CALLING, e);
            return;
        }
        [[fallthrough]];
    case PJSIP_INV_STATE_EARLY:
        if (tsx->state == PJSIP_TSX_STATE_PROCEEDING && rdata) {
            // The first provisional response is what the CANCEL was waiting for. The transaction
            // is now PROCEEDING, so pjsip_inv_end_session builds the CANCEL instead of delaying it
            // again.
            if (inv->pending_cancel) {
                inv->pending_cancel = false;
                inv->cancelling = false; // the end below sets it again and sends the CANCEL
                sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TERMINATED, {});
                return;
            }
            // Fixed before setState can change the state: the 180 that moves the call to EARLY
            // still reports PROVISIONAL, and the next one reports EARLY_PROVISIONAL.
            const int ctx = inv->state == PJSIP_INV_STATE_EARLY ? PJSIP_INV_SDP_CTX_EARLY_PROVISIONAL
                                                                : PJSIP_INV_SDP_CTX_PROVISIONAL;
            // A 100 comes from the next hop and says nothing about the callee. Without a tag from
            // the remote side there is no early dialog either, so the session stays CALLING in
            // both cases.
            if (code > 100 && !inv->dlg->remote.tag.empty())
                setState(inv, PJSIP_INV_STATE_EARLY, e);
            // The state callback may have ended the call.
            if (!inv->released)
                checkSdp(inv, rdata, ctx);
            // The 50 s run from the first provisional response, a 100 included, and later ones do
            // not extend them. While a wake-up wait runs, that timer limits the call instead.
            if (!inv->cancelling && !inv->timers[PJSIP_INV_TIMER_NO_ANSWER].active &&
                !inv->timers[PJSIP_INV_TIMER_WAIT_WAKEUP].active) {
                PJ_LOG(4, (inv->obj_name, "Set no_response timer."));
                startTimer(inv, PJSIP_INV_TIMER_NO_ANSWER, kNoResponseSec);
            }
            return;
        }
        // The state at this moment picks the log text only; a 2xx with or without a provisional
        // response before it takes the same path.
        if (tsx->state == PJSIP_TSX_STATE_TERMINATED && rdata && code / 100 == 2) {
            if (inv->state == PJSIP_INV_STATE_EARLY)
                PJ_LOG(5, (inv->obj_name, "Receive invite 200OK on early state"));
            if (cancellingSendsBye(inv, rdata, tsx,
                                   inv->state == PJSIP_INV_STATE_EARLY ? " early call cancelling send bye status_code:%d"
                                                                       : "calling call cancelling send bye status_code:%d"))
                return;
            onInvite2xx(inv, tsx, e);
            return;
        }
        if ((tsx->state == PJSIP_TSX_STATE_COMPLETED || tsx->state == PJSIP_TSX_STATE_TERMINATED) && code >= 300) {
            if (tsx->state == PJSIP_TSX_STATE_COMPLETED && rdata && (code == 401 || code == 407) && !inv->cancelling) {
                // When the retry goes out, nothing is reported and the new transaction carries on
                // in the present state. When it does not, the code falls through and the challenge
                // becomes the cause of the end.
                if (retryWithAuth(inv, tsx, rdata, inv->invite_req ? inv->invite_req->msg : nullptr))
                    return;
            }
            // Min-SE and Session-Expires are raised from the answer first, so that
            // pjsip_timer_update_req writes the new values into the copy. If a step fails, the
            // call ends with cause 422 below.
            if (tsx->state == PJSIP_TSX_STATE_COMPLETED && rdata && code == 422 && !inv->cancelling) {
                pjsip_timer_handle_422(inv, rdata);
                if (inv->invite_req) {
                    if (pjsip_tx_data* t = sip_inv_reissue(inv, inv->invite_req->msg)) {
                        pjsip_timer_update_req(inv, t);
                        if (pjsip_inv_send_msg(inv, t) == PJ_SUCCESS)
                            return;
                    }
                }
            }
            if (tsx->state == PJSIP_TSX_STATE_TERMINATED && tsx->status_code >= 300 && inv->state == PJSIP_INV_STATE_DISCONNECTED)
                return;
            // The cause must be set before the state: setState reads it to detect the 480 that
            // starts a wake-up wait and the 487 or 603 that end one.
            setCause(inv, code, tsx->status_text);
            setState(inv, PJSIP_INV_STATE_DISCONNECTED, e);
        }
        return;
    case PJSIP_INV_STATE_DISCONNECTED:
        // The user was told the call is over, but the session was kept for a CANCEL that could not
        // be sent yet. If the callee answered in the meantime, the 2xx is acknowledged and the
        // call is ended with a BYE.
        if (tsx->state == PJSIP_TSX_STATE_TERMINATED && rdata && code / 100 == 2) {
            sendAck(inv, rdata, tsx->cseq);
            elog("$NormSendBye$0$1", "disconnected call send bye status_code:%d", code);
            pjsip_tx_data* bye = nullptr;
            if (pjsip_dlg_create_request(inv->dlg, &pjsip_bye_method, -1, &bye) == PJ_SUCCESS)
                pjsip_dlg_send_request(inv->dlg, bye, -1, nullptr);
        } else if (tsx->state == PJSIP_TSX_STATE_PROCEEDING && inv->pending_cancel && inv->invite_req) {
            pjsip_tx_data* cancel = nullptr;
            if (pjsip_endpt_create_cancel(inv->endpt, inv->invite_req, &cancel) == PJ_SUCCESS) {
                // Limits the wait for the 487 after the CANCEL, 32 s with a T1 of 500 ms. A peer
                // that never sends one would otherwise leave the INVITE transaction open.
                pjsip_tsx_set_timeout(tsx, 64 * PJSIP_T1_TIMEOUT);
                pjsip_dlg_send_request(inv->dlg, cancel, -1, nullptr);
            }
        }
        // Each response settles the matter, be it provisional, failure or 2xx, so the release that
        // setState put off happens now.
        if (tsx->state >= PJSIP_TSX_STATE_PROCEEDING && inv->pending_cancel) {
            PJ_LOG(3, (inv->obj_name, "pending CANCEL is cleared, clear_inv_session now!"));
            inv->pending_cancel = false;
            releaseSession(inv);
        }
        return;
    default:
        return;
    }
}

// The callee's INVITE transaction.
void onUasInvite(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e)
{
    const int code = tsx->status_code;
    // The end is not reported from within the transaction's callback but by a zero-delay timer.
    // Until it fires, setState refuses other attempts to disconnect.
    auto endByTimer = [&] {
        setCause(inv, code, tsx->status_text);
        PJ_LOG(4, (inv->obj_name, "Set uas_endsession timer."));
        startTimer(inv, PJSIP_INV_TIMER_UAS_ENDSESSION, 0);
    };
    switch (inv->state) {
    case PJSIP_INV_STATE_NULL:
    case PJSIP_INV_STATE_INCOMING:
    case PJSIP_INV_STATE_EARLY:
        // Only a provisional response above 100 that this side sent counts as ringing. The 45 s
        // start with the first one, and further ones find the state EARLY and do not restart them.
        if (tsx->state == PJSIP_TSX_STATE_PROCEEDING && e->body.tsx_state.type == PJSIP_EVENT_TX_MSG && code > 100) {
            if (inv->state != PJSIP_INV_STATE_EARLY) {
                setState(inv, PJSIP_INV_STATE_EARLY, e);
                PJ_LOG(4, (inv->obj_name, "Set no_answer timer."));
                startTimer(inv, PJSIP_INV_TIMER_NO_ANSWER, kNoAnswerSec);
            }
        } else if (tsx->state == PJSIP_TSX_STATE_TERMINATED && code / 100 == 2 &&
                   e->body.tsx_state.type == PJSIP_EVENT_TX_MSG) {
            // Read before setState overwrites it. The media update below is reported only for a
            // call that was ringing, and always as a success: pjsip_inv_answer reports a failed
            // negotiation itself and then builds no 2xx.
            const bool early = inv->state == PJSIP_INV_STATE_EARLY;
            stopTimer(inv, PJSIP_INV_TIMER_NO_ANSWER);
            setState(inv, PJSIP_INV_STATE_CONNECTING, e);
            if (early)
                mediaUpdate(inv, PJ_SUCCESS, PJSIP_INV_SDP_CTX_UAS_2XX_EARLY);
            if (sip_inv_cb(inv).on_media_showup)
                sip_inv_cb(inv).on_media_showup(inv);
        } else if (tsx->state == PJSIP_TSX_STATE_COMPLETED || tsx->state == PJSIP_TSX_STATE_TERMINATED) {
            stopTimer(inv, PJSIP_INV_TIMER_NO_ANSWER);
            endByTimer();
        }
        return;
    case PJSIP_INV_STATE_CONNECTING:
        if (tsx->state == PJSIP_TSX_STATE_TERMINATED && code / 100 != 2) {
            elog("$NormSendBye$0$1", "connecting call send bye status_code:%d", code);
            pjsip_tx_data* bye = nullptr;
            if (pjsip_dlg_create_request(inv->dlg, &pjsip_bye_method, -1, &bye) == PJ_SUCCESS)
                pjsip_dlg_send_request(inv->dlg, bye, -1, nullptr);
        }
        return;
    default:
        return;
    }
}

void modOnTsxState(pjsip_transaction* tsx, pjsip_event* e)
{
    pjsip_inv_session* inv = invOfDlg(pjsip_tsx_get_dlg(tsx));
    if (!inv || inv->released)
        return;
    // The pointer comparison leaves out INVITE transactions that were replaced, for example the
    // one that got a 401.
    if (tsx->method.id == PJSIP_INVITE_METHOD && tsx == inv->invite_tsx) {
        if (tsx->role == PJSIP_ROLE_UAC)
            onUacInvite(inv, tsx, e);
        else if (tsx->cseq == inv->dlg->remote.first_cseq)
            onUasInvite(inv, tsx, e);
    } else if (tsx->role == PJSIP_ROLE_UAC && tsx->method.id != PJSIP_INVITE_METHOD &&
               tsx->method.id != PJSIP_CANCEL_METHOD && tsx->method.id != PJSIP_BYE_METHOD) {
        onRefreshResponse(inv, tsx, e);
    }
    // A handler above may have released the session, which clears the slot; the user is then not
    // called with a session that is about to be freed.
    if (inv->dlg->mod_data[sip_inv_mod(inv)->id] == inv && sip_inv_cb(inv).on_tsx_state_changed)
        sip_inv_cb(inv).on_tsx_state_changed(inv, tsx, e);
    // Nothing may use the transaction after DESTROYED. The user's callback above can still see the
    // pointer.
    if (tsx == inv->invite_tsx && tsx->state == PJSIP_TSX_STATE_DESTROYED)
        inv->invite_tsx = nullptr;
}

// ---- timer expiry --------------------------------------------------------------------------------
void onInvTimer(pj_timer_heap_t*, pj_timer_entry* entry)
{
    auto* inv = static_cast<pjsip_inv_session*>(entry->user_data);
    auto id = static_cast<pjsip_inv_timer_id>(entry->id);
    pjsip_dialog* dlg = inv->dlg;
    // Waiting for the lock may take until after another thread has released the session, hence the
    // test of released right after it.
    pjsip_dlg_inc_lock(dlg);
    if (inv->released) {
        pjsip_dlg_dec_lock(dlg);
        return;
    }
    switch (id) {
    case PJSIP_INV_TIMER_FAST_BYE:
        inv->timers[id].active = false;
        PJ_LOG(4, (inv->obj_name, "Timer Bye fired. Disconnect the call immediately."));
        // Fills in a cause only where no final one exists. A call ended with 406 or 408 keeps that
        // code although it also ends through a fast BYE.
        if (inv->cause < 200) {
            inv->cause = 200;
            inv->cause_text = "Normal call clearing";
        }
        setState(inv, PJSIP_INV_STATE_DISCONNECTED, nullptr);
        break;
    case PJSIP_INV_TIMER_FAST_CANCEL:
        inv->timers[id].active = false;
        PJ_LOG(4, (inv->obj_name, "Timer Cancel fired. Disconnect the call immediately."));
        // A cancelled call reports at least 487: a hang-up with 0, 200 or 480 becomes 487, while a
        // 603 stays.
        if (inv->cause < 487) {
            inv->cause = 487;
            inv->cause_text = std::string(pjsip_get_status_text(487)->view());
        }
        setState(inv, PJSIP_INV_STATE_DISCONNECTED, nullptr);
        break;
    case PJSIP_INV_TIMER_UAS_ENDSESSION:
        PJ_LOG(4, (inv->obj_name, "Timer uas_endsession fired. Disconnect the call immediately."));
        // Must be cleared before setState, which refuses DISCONNECTED while this timer counts as
        // active.
        inv->timers[id].active = false;
        setState(inv, PJSIP_INV_STATE_DISCONNECTED, nullptr);
        break;
    case PJSIP_INV_TIMER_NO_ANSWER:
        inv->timers[id].active = false;
        if (inv->role == PJSIP_ROLE_UAS) {
            PJ_LOG(4, (inv->obj_name, "Timer no_answer fired. reject the incoming call."));
            // Without an INVITE transaction there is nothing left to reject. The 487 goes out as
            // the final answer, and onUasInvite then ends the session.
            if ((inv->state == PJSIP_INV_STATE_INCOMING || inv->state == PJSIP_INV_STATE_EARLY) && inv->invite_tsx)
                sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TERMINATED, kNoAnswer);
        } else {
            PJ_LOG(4, (inv->obj_name, "Timer no_response fired. reject the outgoing call."));
            if ((inv->state == PJSIP_INV_STATE_CALLING || inv->state == PJSIP_INV_STATE_EARLY) && inv->invite_tsx)
                sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TERMINATED, kNoAnswer);
        }
        break;
    case PJSIP_INV_TIMER_MEDIA_ALIVE:
        PJ_LOG(4, (inv->obj_name, "Timer media_alive fired."));
        inv->timers[id].active = false;
        if (inv->state == PJSIP_INV_STATE_CONFIRMED && !inv->cancelling) {
            // Asked before the deadline is read, so that media which arrived since the last check
            // can still move it.
            if (sip_inv_cb(inv).on_media_check)
                sip_inv_cb(inv).on_media_check(inv);
            // Whole seconds decide. With 12 s left the next check comes in 5 s, with 3 s left in 3
            // s, and with 0.9 s left the value is 0 and the call ends with 408. A session without
            // a deadline has 0 left as well and ends at the first check.
            long left = 0;
            if (inv->media_deadline) {
                pj_time_val d = *inv->media_deadline;
                PJ_TIME_VAL_SUB(d, sip_inv_now(inv));
                left = d.sec;
            }
            if (left > 0)
                startTimer(inv, PJSIP_INV_TIMER_MEDIA_ALIVE, std::min(left, PJSIP_INV_MEDIA_CHECK_SEC));
            else
                sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TIMEOUT, "Media inactive");
        }
        break;
    case PJSIP_INV_TIMER_WAIT_WAKEUP:
        PJ_LOG(4, (inv->obj_name, "Timer wait_wakeup fired."));
        // pjsip_inv_end_session may have stopped this timer while the callback waited for the
        // lock; the flag shows that the wait is over and nothing is left to do.
        if (inv->timers[id].active) {
            inv->timers[id].active = false;
            if (sip_inv_cb(inv).on_wait_wakeup_end)
                sip_inv_cb(inv).on_wait_wakeup_end(inv);
            // The flag is clear by now, so pjsip_inv_end_session does not call on_wait_wakeup_end
            // again. A session held back in DISCONNECTED is reported and released there; one still
            // calling is cancelled.
            sip_inv_end_and_send(inv, PJSIP_SC_REQUEST_TERMINATED, kNoAnswer);
        }
        break;
    default:
        break;
    }
    pjsip_dlg_dec_lock(dlg);
}

pjsip_inv_session* newSession(pjsip_dialog* dlg, pjsip_role_e role, unsigned options, pj_time_val* deadline)
{
    auto* inv = new (std::nothrow) pjsip_inv_session;
    if (!inv)
        return nullptr;
    inv->pool = pj_pool_create(nullptr, "inv", 4000, 4000, nullptr);
    std::snprintf(inv->obj_name, sizeof inv->obj_name, "inv%p", static_cast<void*>(inv));
    inv->dlg = dlg;
    inv->endpt = dlg->endpt;
    inv->role = role;
    inv->options = options;
    inv->media_deadline = deadline;
    // The index becomes the id of the entry, and onInvTimer casts it back to tell the timers
    // apart.
    for (int i = 0; i < PJSIP_INV_TIMER_COUNT; ++i)
        pj_timer_entry_init(&inv->timers[i].entry, i, inv, &onInvTimer);
    pj_timer_entry_init(&inv->answer_retrans, 0, inv, &onAnswerRetrans);
    // Listed from the start, so that pjsip_inv_usage_destroy finds sessions that never came to an
    // end.
    if (InvModule* m = modOf(dlg->endpt)) {
        std::lock_guard l(g_lock);
        m->sessions.insert(inv);
    }
    return inv;
}

pj_status_t attach(pjsip_inv_session* inv);

// Makes a new session a usage of its dialog, or frees it (inv becomes null) when a step failed.
pj_status_t attachOrDestroy(pjsip_inv_session*& inv, pj_status_t st)
{
    // A failure from an earlier step skips attach. When the allocation itself failed, inv is null
    // and the status just passes through.
    if (st == PJ_SUCCESS)
        st = attach(inv);
    if (st != PJ_SUCCESS && inv) {
        destroySession(inv);
        inv = nullptr;
    }
    return st;
}

pj_status_t attach(pjsip_inv_session* inv)
{
    pjsip_module* mod = sip_inv_mod(inv);
    // Puts inv into the dialog's slot, where invOfDlg finds it. The session count taken next is
    // given back by releaseSession.
    pj_status_t st = pjsip_dlg_add_usage(inv->dlg, mod, inv);
    if (st == PJ_SUCCESS)
        st = pjsip_dlg_inc_session(inv->dlg, mod);
    // Any of the three options turns the timer on with the default setting, 1800 s and a minimum
    // of 90 s. Its result does not affect the status of the session.
    if (inv->options & (PJSIP_INV_SUPPORT_TIMER | PJSIP_INV_REQUIRE_TIMER | PJSIP_INV_ALWAYS_USE_TIMER)) {
        pjsip_timer_setting s;
        pjsip_timer_init_session(inv, &s);
    }
    return st;
}

} // namespace

// ---- shared with the session timer ---------------------------------------------------------------
const pjsip_inv_callback& sip_inv_cb(const pjsip_inv_session* inv)
{
    // An empty set is returned once the module is gone, so callers test the single callback and
    // never the set.
    static const pjsip_inv_callback none{};
    InvModule* m = modOf(inv->endpt);
    return m ? m->cb : none;
}

// May be called only while the module is registered with the endpoint, as the lookup result is
// used directly.
pjsip_module* sip_inv_mod(const pjsip_inv_session* inv) { return &modOf(inv->endpt)->mod; }

// Read from the timer heap, so that deadlines and timers share one clock, also when that clock is
// an injected one.
pj_time_val sip_inv_now(const pjsip_inv_session* inv)
{
    return pj_timer_heap_now(pjsip_endpt_get_timer_heap(inv->endpt));
}

// t stays null when there is nothing to send yet, as with a CANCEL waiting for a provisional
// response or a BYE made earlier; the status is then a success without a message.
pj_status_t sip_inv_end_and_send(pjsip_inv_session* inv, int code, std::string_view text)
{
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_inv_end_session(inv, code, text, &t);
    if (st == PJ_SUCCESS && t)
        st = pjsip_inv_send_msg(inv, t);
    return st;
}

pjsip_tx_data* sip_inv_reissue(pjsip_inv_session* inv, const pjsip_msg* old)
{
    pjsip_tx_data* t = nullptr;
    if (pjsip_endpt_create_tdata(inv->endpt, &t) != PJ_SUCCESS)
        return nullptr;
    t->msg = pjsip_msg_clone(t->pool, old);
    auto* cs = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_CSEQ, nullptr));
    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_VIA, nullptr));
    if (!cs || !via) {
        pjsip_tx_data_dec_ref(t);
        return nullptr;
    }
    // The copy is a new request and not a retransmission. It needs the CSeq after the last one of
    // the dialog, 11 after 10, and a branch of its own, so the copied branch is cleared.
    cs->cseq = inv->dlg->local.cseq + 1;
    via->branch_param = {};
    return t;
}

// ---- public operations ---------------------------------------------------------------------------
const char* pjsip_inv_state_name(pjsip_inv_state s)
{
    static const char* const names[] = {"NULL", "CALLING", "INCOMING", "EARLY", "CONNECTING", "CONFIRMED", "DISCONNCTD"};
    return s >= 0 && s <= PJSIP_INV_STATE_DISCONNECTED ? names[s] : "??";
}

pj_status_t pjsip_inv_usage_init(pjsip_endpoint* endpt, const pjsip_inv_callback* cb)
{
    // setState tests each callback before calling it, but a user who is never told about state
    // changes could not follow a call, so this one is required.
    if (!endpt || !cb || !cb->on_state_changed)
        return PJ_EINVAL;
    if (!pjsip_ua_instance(endpt))
        return PJ_EINVALIDOP;
    auto m = std::make_unique<InvModule>();
    m->endpt = endpt;
    // Copied, so the caller's structure need not outlive this call.
    m->cb = *cb;
    m->mod.name = "mod-invite";
    m->mod.priority = PJSIP_MOD_PRIORITY_DIALOG_USAGE;
    m->mod.on_rx_request = &modOnRxRequest;
    m->mod.on_rx_response = &modOnRxResponse;
    m->mod.on_tsx_state = &modOnTsxState;
    // Kept because m is moved into the map below.
    InvModule* raw = m.get();
    {
        std::lock_guard l(g_lock);
        // A second call for the same endpoint leaves the first registration untouched; the new
        // module object is freed on return.
        if (g_mods.count(endpt))
            return PJ_EEXISTS;
        g_mods[endpt] = std::move(m);
    }
    // Runs after the lock is let go, since module code that looks itself up through modOf takes
    // the same lock.
    pj_status_t st = pjsip_endpt_register_module(endpt, &raw->mod);
    if (st == PJ_SUCCESS) {
        static constexpr std::string_view kInviteMethods[] = {"INVITE", "ACK", "BYE", "CANCEL", "UPDATE"};
        st = pjsip_endpt_add_capability(endpt, &raw->mod, PJSIP_H_ALLOW, 5, kInviteMethods);
        static constexpr std::string_view kSdp[] = {"application/sdp"};
        static constexpr std::string_view kTimer[] = {"timer"};
        if (st == PJ_SUCCESS)
            st = pjsip_endpt_add_capability(endpt, &raw->mod, PJSIP_H_ACCEPT, 1, kSdp);
        if (st == PJ_SUCCESS)
            st = pjsip_endpt_add_capability(endpt, &raw->mod, PJSIP_H_SUPPORTED, 1, kTimer);
    }
    if (st != PJ_SUCCESS) {
        std::lock_guard l(g_lock);
        g_mods.erase(endpt);
    }
    return st;
}

pjsip_module* pjsip_inv_usage_instance(pjsip_endpoint* endpt)
{
    InvModule* m = modOf(endpt);
    return m ? &m->mod : nullptr;
}

void pjsip_inv_usage_destroy(pjsip_endpoint* endpt)
{
    std::unique_ptr<InvModule> m;
    {
        std::lock_guard l(g_lock);
        auto it = g_mods.find(endpt);
        if (it == g_mods.end())
            return;
        // Out of the map first, so that modOf finds nothing from now on, but still owned here: the
        // endpoint uses the mod member until it is unregistered below.
        m = std::move(it->second);
        g_mods.erase(it);
    }
    pjsip_endpt_unregister_module(endpt, &m->mod);
    // Sessions still there at shutdown (calls never ended, or waiting to be freed).
    for (pjsip_inv_session* inv : m->sessions) {
        // Each entry is cancelled whatever its active flag says. For a released session the
        // fast-BYE entry is the pending free, which is not marked active and would otherwise run
        // onFree on a deleted session.
        for (int i = 0; i < PJSIP_INV_TIMER_COUNT; ++i)
            pjsip_endpt_cancel_timer(endpt, &inv->timers[i].entry);
        pjsip_endpt_cancel_timer(endpt, &inv->answer_retrans);
        if (inv->timer)
            pjsip_endpt_cancel_timer(endpt, &inv->timer->timer);
        // A released session has given its references back already, so only live ones are dropped.
        for (pjsip_tx_data* t : {inv->invite_req, inv->last_answer, inv->last_ack})
            if (t && !inv->released)
                pjsip_tx_data_dec_ref(t);
        pj_pool_release(inv->pool);
        delete inv;
    }
}

pjsip_inv_session* pjsip_dlg_get_inv_session(pjsip_dialog* dlg) { return invOfDlg(dlg); }

bool pjsip_inv_timer_active(const pjsip_inv_session* inv, pjsip_inv_timer_id id) { return inv->timers[id].active; }

pj_status_t pjsip_inv_create_uac(pjsip_dialog* dlg, const pjmedia_sdp_session* local_sdp, unsigned options,
                                 pj_time_val* media_deadline, pjsip_inv_session** p_inv)
{
    if (!dlg || !p_inv || !modOf(dlg->endpt))
        return PJ_EINVAL;
    pjsip_dlg_inc_lock(dlg);
    pjsip_inv_session* inv = newSession(dlg, PJSIP_ROLE_UAC, options, media_deadline);
    pj_status_t st = inv ? PJ_SUCCESS : PJ_ENOMEM;
    // Without a local description there is no negotiator, and the INVITE goes out without an
    // offer. The 2xx can then bring one, which checkSdp uses to create the negotiator.
    if (st == PJ_SUCCESS && local_sdp)
        st = pjmedia_sdp_neg_create_w_local_offer(inv->pool, local_sdp, &inv->neg);
    st = attachOrDestroy(inv, st);
    if (inv)
        PJ_LOG(5, (inv->obj_name, "UAC invite session created for dialog %s", dlg->obj_name));
    *p_inv = inv;
    pjsip_dlg_dec_lock(dlg);
    return st;
}

pj_status_t pjsip_inv_create_uas(pjsip_dialog* dlg, pjsip_rx_data* rdata, const pjmedia_sdp_session* local_sdp,
                                 unsigned options, pj_time_val* media_deadline, pjsip_inv_session** p_inv)
{
    if (!dlg || !rdata || !p_inv || !modOf(dlg->endpt))
        return PJ_EINVAL;
    if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
        return PJSIP_EINVALIDMETHOD;
    pjsip_dlg_inc_lock(dlg);
    pjsip_inv_session* inv = newSession(dlg, PJSIP_ROLE_UAS, options, media_deadline);
    pj_status_t st = inv ? PJ_SUCCESS : PJ_ENOMEM;
    if (st == PJ_SUCCESS) {
        // An INVITE with SDP starts the negotiator from the peer's offer. If local_sdp is given as
        // well, the answer is known already and pjsip_inv_answer only has to negotiate.
        if (const pjsip_msg_body* body = sdpBody(rdata->msg_info.msg)) {
            pjmedia_sdp_session* offer = nullptr;
            st = pjmedia_sdp_parse(rdata->tp_info.pool, static_cast<const char*>(body->data), body->len, &offer);
            if (st == PJ_SUCCESS)
                st = pjmedia_sdp_neg_create_w_remote_offer(inv->pool, local_sdp, offer, &inv->neg);
        } else if (local_sdp) {
            // An INVITE without an offer: local_sdp becomes our offer, sent in the 2xx and
            // answered in the ACK.
            st = pjmedia_sdp_neg_create_w_local_offer(inv->pool, local_sdp, &inv->neg);
        }
    }
    st = attachOrDestroy(inv, st);
    if (inv) {
        inv->invite_tsx = pjsip_rdata_get_tsx(rdata);
        // Set directly and not through setState, so the user gets no callback for INCOMING.
        inv->state = PJSIP_INV_STATE_INCOMING;
        pjsip_get_response_addr(rdata, &inv->answer_addr);
        // Every later answer to the INVITE is built from this one.
        pjsip_tx_data* t = nullptr;
        // This 100 is a template and is not sent here. If it cannot be created, last_answer stays
        // null and pjsip_inv_answer returns PJ_EINVALIDOP.
        if (pjsip_dlg_create_response(dlg, rdata, 100, {}, &t) == PJ_SUCCESS)
            inv->last_answer = t;
        PJ_LOG(5, (inv->obj_name, "UAS invite session created for dialog %s", dlg->obj_name));
    }
    *p_inv = inv;
    pjsip_dlg_dec_lock(dlg);
    return st;
}

pj_status_t pjsip_inv_invite(pjsip_inv_session* inv, pjsip_tx_data** p_tdata)
{
    if (!inv || !p_tdata)
        return PJ_EINVAL;
    // One initial INVITE per session. The state stays NULL until pjsip_inv_send_msg has sent the
    // request, so building it changes nothing the user sees.
    if (inv->state != PJSIP_INV_STATE_NULL)
        return PJ_EINVALIDOP;
    pjsip_dlg_inc_lock(inv->dlg);
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_dlg_create_request(inv->dlg, &pjsip_invite_method, -1, &t);
    if (st == PJ_SUCCESS) {
        const pjmedia_sdp_session* offer = nullptr;
        // The offer is read back from the negotiator, which holds the version the answer will be
        // matched against.
        if (inv->neg && pjmedia_sdp_neg_get_neg_local(inv->neg, &offer) == PJ_SUCCESS && offer)
            t->msg->body = makeSdpBody(t->pool, offer);
        addAllowSupported(inv, t);
        pjsip_timer_update_req(inv, t);
        *p_tdata = t;
    }
    pjsip_dlg_dec_lock(inv->dlg);
    return st;
}

pj_status_t pjsip_inv_initial_answer(pjsip_inv_session* inv, pjsip_rx_data* rdata, int st_code,
                                     std::string_view st_text, const pjmedia_sdp_session* sdp,
                                     pjsip_tx_data** p_tdata)
{
    if (!inv || !rdata || !p_tdata)
        return PJ_EINVAL;
    pjsip_dlg_inc_lock(inv->dlg);
    int code = 0;
    pjsip_timer_process_req(inv, rdata, &code);
    // A Session-Expires below our minimum overrides the wanted answer: a 180 or a 200 turns into a
    // 422.
    if (code)
        st_code = code;
    pj_status_t st = pjsip_inv_answer(inv, st_code, st_text, sdp, p_tdata);
    pjsip_dlg_dec_lock(inv->dlg);
    return st;
}

pj_status_t pjsip_inv_answer(pjsip_inv_session* inv, int st_code, std::string_view st_text,
                             const pjmedia_sdp_session* local_sdp, pjsip_tx_data** p_tdata)
{
    if (!inv || !p_tdata)
        return PJ_EINVAL;
    // pjsip_inv_create_uas leaves the first answer here, so a caller's session, which has none, is
    // refused.
    if (!inv->last_answer)
        return PJ_EINVALIDOP;
    pjsip_dlg_inc_lock(inv->dlg);
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_tdata(inv->endpt, &t);
    if (st == PJ_SUCCESS) {
        // A fresh copy: the previous answer may still be on its way.
        t->msg = pjsip_msg_clone(t->pool, inv->last_answer->msg);
        // The copied body belongs to the earlier answer. SDP is attached below for a 2xx only, so
        // provisional and failure answers go out without a body.
        t->msg->body = nullptr;
        st = pjsip_dlg_modify_response(inv->dlg, t, st_code, st_text);
    }
    if (st == PJ_SUCCESS && st_code / 100 == 2 && !pjsip_msg_find_hdr(t->msg, PJSIP_H_ALLOW, nullptr))
        addAllowSupported(inv, t);
    if (st == PJ_SUCCESS && st_code / 100 == 2 && inv->neg) {
        // REMOTE_OFFER means that no local description is set yet, and without local_sdp the 2xx
        // fails with PJMEDIA_SDPNEG_ENOINITIAL. WAIT_NEGO comes either from the answer set here or
        // from the description given when the session was created.
        pjmedia_sdp_neg_state ns = pjmedia_sdp_neg_get_state(inv->neg);
        if (ns == PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER && local_sdp)
            st = pjmedia_sdp_neg_set_local_answer(inv->pool, inv->neg, local_sdp);
        else if (ns == PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER)
            st = PJMEDIA_SDPNEG_ENOINITIAL;
        if (st == PJ_SUCCESS && pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_WAIT_NEGO) {
            st = pjmedia_sdp_neg_negotiate(inv->pool, inv->neg, PJ_FALSE);
            if (st != PJ_SUCCESS)
                mediaUpdate(inv, st, PJSIP_INV_SDP_CTX_UAS_2XX_EARLY);
        }
        // DONE means the peer's offer is answered and the agreed description goes out. Otherwise
        // the INVITE had no offer, and the body is our own.
        if (st == PJ_SUCCESS)
            attachLocalSdp(inv, t, pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_DONE);
        pjsip_timer_update_resp(inv, t);
    } else if (st == PJ_SUCCESS && st_code / 100 == 2) {
        pjsip_timer_update_resp(inv, t);
    } else if (st == PJ_SUCCESS && st_code == 422) {
        pjsip_timer_update_resp(inv, t);
    }
    // The new answer replaces the stored one only on success. It ends up with two references, one
    // for last_answer and one for the caller. After a failure the old answer stays, so another
    // response can still be built.
    if (st == PJ_SUCCESS) {
        pjsip_tx_data_dec_ref(inv->last_answer);
        inv->last_answer = t;
        pjsip_tx_data_add_ref(t);
        *p_tdata = t;
    } else if (t) {
        pjsip_tx_data_dec_ref(t);
    }
    pjsip_dlg_dec_lock(inv->dlg);
    return st;
}

pj_status_t pjsip_inv_set_sdp_answer(pjsip_inv_session* inv, const pjmedia_sdp_session* sdp)
{
    if (!inv || !sdp)
        return PJ_EINVAL;
    // Only useful during on_rx_offer: checkSdp reads it right after that callback and clears it
    // before the next one. The copy lives in the session's pool, so sdp may be temporary.
    inv->pending_answer = pjmedia_sdp_session_clone(inv->pool, sdp);
    return PJ_SUCCESS;
}

pj_status_t pjsip_inv_end_session(pjsip_inv_session* inv, int st_code, std::string_view st_text,
                                  pjsip_tx_data** p_tdata)
{
    if (!inv || !p_tdata)
        return PJ_EINVAL;
    *p_tdata = nullptr;
    if (inv->released)
        return PJSIP_ESESSIONTERMINATED;
    pjsip_dlg_inc_lock(inv->dlg);
    // Kept in a local for the unlock, because the session may be released before this call
    // returns.
    pjsip_dialog* dlg = inv->dlg;
    const bool normal = st_code == 0 || st_code == 200;
    elog(normal ? "$NormalEndS$0$1" : "$ErrorEndS$2$1", "pjsip inv end session code %d ", st_code);
    // Ending the call also ends the wait for the wake-up. The user is told so only when the reason
    // is another 480 "Waiting Wakeup"; the timer's own expiry has clear flags here and made that
    // call itself.
    if (inv->timers[PJSIP_INV_TIMER_WAIT_WAKEUP].active) {
        stopTimer(inv, PJSIP_INV_TIMER_WAIT_WAKEUP);
        if (st_code == 480 && st_text == kWaitingWakeup && inv->notify && sip_inv_cb(inv).on_wait_wakeup_end)
            sip_inv_cb(inv).on_wait_wakeup_end(inv);
    }
    // One BYE per session: a second reason to end it (a failed offer/answer reported by the media layer,
    // and again when the ACK confirms the session) finds it ending already and keeps the first cause.
    if (inv->bye_created &&
        (inv->state == PJSIP_INV_STATE_CONNECTING || inv->state == PJSIP_INV_STATE_CONFIRMED)) {
        PJ_LOG(4, (inv->obj_name, "Session already ending, no second BYE (code %d)", st_code));
        pjsip_dlg_dec_lock(dlg);
        return PJ_SUCCESS;
    }
    if (st_code == 200 && st_text.empty())
        st_text = "Normal call clearing";
    if (st_code)
        setCause(inv, st_code, st_text);
    pj_status_t st = PJ_SUCCESS;
    // The early test of released has passed, so this state means the end was held back or a CANCEL
    // is still pending. It is reported without an event, as no message caused it.
    if (inv->state == PJSIP_INV_STATE_DISCONNECTED) {
        // A session held back while waiting for a wake-up: report and release it now.
        if (sip_inv_cb(inv).on_state_changed)
            sip_inv_cb(inv).on_state_changed(inv, nullptr);
        releaseSession(inv);
        pjsip_dlg_dec_lock(dlg);
        return PJSIP_ESESSIONTERMINATED;
    }
    switch (inv->state) {
    case PJSIP_INV_STATE_CONNECTING:
    case PJSIP_INV_STATE_CONFIRMED: {
        // Set even when the BYE is only held, so a second reason to end the call does not create
        // another one.
        inv->bye_created = true;
        pjsip_timer_end_session(inv);
        elog(normal ? "$NormSendBye$0$1" : "$ErrorSendBye$2$1", "send bye status_code:%d", st_code);
        st = pjsip_dlg_create_request(dlg, &pjsip_bye_method, -1, p_tdata);
        if (byeMustWaitForAck(inv)) {
            // The 2xx goes on being retransmitted; pjsip_inv_send_msg holds the BYE until its ACK.
            PJ_LOG(4, (inv->obj_name, "The BYE waits for the ACK of the 2xx"));
            break;
        }
        // With no ACK to wait for, retransmission of a 2xx, such as that of a re-INVITE, stops
        // here.
        stopAnswerRetrans(inv);
        PJ_LOG(4, (inv->obj_name, "Set fast Bye timer."));
        startTimer(inv, PJSIP_INV_TIMER_FAST_BYE, 0);
        break;
    }
    case PJSIP_INV_STATE_NULL:
    case PJSIP_INV_STATE_CALLING:
    case PJSIP_INV_STATE_INCOMING:
    case PJSIP_INV_STATE_EARLY:
        if (inv->role == PJSIP_ROLE_UAC) {
            PJ_LOG(4, (inv->obj_name, "Set fast cancel timer."));
            // May be armed before the CANCEL exists: onInvTimer needs the dialog lock, which is
            // held until this call returns.
            startTimer(inv, PJSIP_INV_TIMER_FAST_CANCEL, 0);
            stopTimer(inv, PJSIP_INV_TIMER_NO_ANSWER);
            inv->cancelling = true;
            // A CANCEL may go out only after a provisional response (RFC 3261 9.1). Without one it
            // is marked pending, and *p_tdata stays null. When the INVITE was never sent, or is
            // finished already, no CANCEL is made and the fast-cancel timer alone ends the
            // session.
            if (inv->invite_tsx && inv->invite_tsx->status_code >= 100 && inv->invite_req &&
                inv->invite_tsx->state == PJSIP_TSX_STATE_PROCEEDING) {
                st = pjsip_endpt_create_cancel(inv->endpt, inv->invite_req, p_tdata);
                pjsip_tsx_set_timeout(inv->invite_tsx, 64 * PJSIP_T1_TIMEOUT);
            } else if (inv->invite_tsx && inv->invite_tsx->state < PJSIP_TSX_STATE_COMPLETED) {
                PJ_LOG(4, (inv->obj_name, "Delaying CANCEL since no provisional response is received yet"));
                inv->pending_cancel = true;
            }
        } else {
            // An open INVITE can be refused only with a final failure code: 0 or 200 becomes 487,
            // while 486 or 603 is sent as given.
            int code = st_code >= 300 ? st_code : PJSIP_SC_REQUEST_TERMINATED;
            stopTimer(inv, PJSIP_INV_TIMER_NO_ANSWER);
            st = pjsip_inv_answer(inv, code, st_text, nullptr, p_tdata);
        }
        break;
    default:
        st = PJSIP_ESESSIONTERMINATED;
        break;
    }
    pjsip_dlg_dec_lock(dlg);
    return st;
}

namespace {

pj_status_t createModify(pjsip_inv_session* inv, const pjsip_method* method, std::string_view new_contact,
                         const pjmedia_sdp_session* offer, bool relocate, bool offerRequired, pjsip_tx_data** p_tdata)
{
    if (!inv || !p_tdata)
        return PJ_EINVAL;
    pjsip_dlg_inc_lock(inv->dlg);
    pj_status_t st = PJ_SUCCESS;
    // The contact is stored in the dialog and not just in this request, so later requests carry it
    // too. It is parsed in the dialog's pool because it has to live as long as the dialog.
    if (!new_contact.empty()) {
        auto* c = static_cast<pjsip_contact_hdr*>(
            pjsip_parse_hdr(inv->dlg->pool, "Contact", pj_strdup_sv(inv->dlg->pool, new_contact)));
        if (!c)
            st = PJSIP_EINVALIDURI;
        else
            inv->dlg->local.contact = c;
    }
    const pjmedia_sdp_session* body = nullptr;
    // A re-INVITE asks for an offer even when none is given. An UPDATE without one skips the
    // negotiator and is a pure refresh.
    if (st == PJ_SUCCESS && (offer || offerRequired)) {
        // Only one exchange may be open at a time, so an offer can start only from DONE.
        if (!inv->neg || pjmedia_sdp_neg_get_state(inv->neg) != PJMEDIA_SDP_NEG_STATE_DONE) {
            PJ_LOG(4, (inv->obj_name, "Invalid SDP offer/answer state for UPDATE"));
            st = PJ_EINVALIDOP;
        } else if (offer) {
            st = pjmedia_sdp_neg_modify_local_offer(inv->pool, inv->neg, offer);
        } else {
            st = pjmedia_sdp_neg_send_local_offer(inv->pool, inv->neg, &body);
        }
        if (st == PJ_SUCCESS)
            pjmedia_sdp_neg_get_neg_local(inv->neg, &body);
    }
    pjsip_tx_data* t = nullptr;
    if (st == PJ_SUCCESS)
        st = relocate ? pjsip_dlg_create_relocate_request(inv->dlg, method, -1, &t)
                      : pjsip_dlg_create_request(inv->dlg, method, -1, &t);
    if (st == PJ_SUCCESS) {
        if (body)
            t->msg->body = makeSdpBody(t->pool, body);
        pjsip_timer_update_req(inv, t);
        *p_tdata = t;
    } else if (body && inv->neg && pjmedia_sdp_neg_get_state(inv->neg) == PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER) {
        // The request was never built, so the peer will not answer this offer. Taking it back
        // returns the negotiator to DONE for the next attempt.
        pjmedia_sdp_neg_cancel_offer(inv->neg);
    }
    pjsip_dlg_dec_lock(inv->dlg);
    return st;
}

pjsip_method updateMethod()
{
    pjsip_method m;
    pjsip_method_init_np(&m, "UPDATE");
    return m;
}

} // namespace

pj_status_t pjsip_inv_reinvite(pjsip_inv_session* inv, std::string_view new_contact,
                               const pjmedia_sdp_session* new_offer, pjsip_tx_data** p_tdata)
{
    // A null session passes this test and is refused by createModify with PJ_EINVAL.
    if (inv && inv->state != PJSIP_INV_STATE_CONFIRMED)
        return PJ_EINVALIDOP;
    return createModify(inv, &pjsip_invite_method, new_contact, new_offer, false, true, p_tdata);
}

pj_status_t pjsip_inv_update(pjsip_inv_session* inv, std::string_view new_contact, const pjmedia_sdp_session* offer,
                             pjsip_tx_data** p_tdata)
{
    static const pjsip_method update = updateMethod();
    return createModify(inv, &update, new_contact, offer, false, false, p_tdata);
}

pj_status_t pjsip_inv_create_refresh_update(pjsip_inv_session* inv, std::string_view new_contact,
                                            const pjmedia_sdp_session* offer, pjsip_tx_data** p_tdata, bool relocate)
{
    static const pjsip_method update = updateMethod();
    // offerRequired is false, so with a null offer the request carries no SDP. *p_tdata is written
    // only on success, which is why the flags are added inside the test.
    pj_status_t st = createModify(inv, &update, new_contact, offer, relocate, false, p_tdata);
    if (st == PJ_SUCCESS) {
        static const char* const reset[] = {"reset_rt"};
        static const char* const resetRelocate[] = {"reset_rt", "relocate"};
        if (relocate)
            pjsip_msg_add_ktrl_flags((*p_tdata)->pool, (*p_tdata)->msg, resetRelocate);
        else
            pjsip_msg_add_ktrl_flags((*p_tdata)->pool, (*p_tdata)->msg, reset);
    }
    return st;
}

pj_status_t refresh_sip_dialog(pjsip_inv_session* inv, std::string_view new_contact, const pjsip_route_hdr* route,
                               bool relocate)
{
    if (!inv)
        return PJ_EINVAL;
    // Only the calling side relocates the dialog, so that both ends do not do it at the same time.
    // The skip counts as a success.
    if (relocate && inv->dlg->role == PJSIP_ROLE_UAS) {
        PJ_LOG(4, (inv->obj_name, "Skip Refreshing session, wait caller's relocate refreshing request"));
        return PJ_SUCCESS;
    }
    pjsip_dialog* dlg = inv->dlg;
    pjsip_dlg_inc_lock(dlg);
    if (route) {
        auto* copy = static_cast<pjsip_route_hdr*>(pjsip_hdr_clone(dlg->pool, route));
        if (pjsip_sip_uri* u = copy->name_addr.uri ? pjsip_uri_as_sip(copy->name_addr.uri) : nullptr) {
            // Without the "ob" parameter (RFC 5626 outbound): it is added back per request below.
            pjsip_param_list kept;
            // A URI with the parameters "lr" and "ob" keeps only "lr".
            for (pjsip_param* p = u->other_param.first; p; p = p->next)
                if (!pj_iequals(p->name, "ob"))
                    pjsip_param_add(dlg->pool, &kept, p->name, p->value, p->has_value);
            u->other_param = kept;
        }
        pjsip_hdr* head = static_cast<pjsip_hdr*>(&dlg->route_set);
        // In an empty list the head points to itself and there is nothing to erase. Otherwise only
        // the first route is replaced, and those behind it stay.
        if (head->next != head)
            pj_list_erase(head->next);
        pj_list_push_front(head, static_cast<pjsip_hdr*>(copy));
    }
    pjsip_tx_data* t = nullptr;
    // A dialog that is not established gives PJ_EINVALIDOP, which is logged and returned below;
    // the new route and its place in the route set remain.
    pj_status_t st = dlg->state == PJSIP_DIALOG_STATE_ESTABLISHED
                         ? pjsip_inv_create_refresh_update(inv, new_contact, nullptr, &t, relocate)
                         : PJ_EINVALIDOP;
    // The length is passed along because the view need not end in a zero byte; 4 is the length of
    // "null".
    PJ_LOG(4, (inv->obj_name, "Refreshing session with new contact %.*s", static_cast<int>(new_contact.empty() ? 4 : new_contact.size()),
               new_contact.empty() ? "null" : new_contact.data()));
    // Skipped for a relocating request, which goes through the account's route set. The first
    // three letters of the scheme are compared, so "sips" passes as well. The parameter is added
    // to a copy that takes the header's place, and the header r itself is not changed.
    if (st == PJ_SUCCESS && !relocate) {
        if (auto* r = static_cast<pjsip_route_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_ROUTE, nullptr));
            r && r->name_addr.uri && pj_iequals(pjsip_uri_get_scheme(pjsip_uri_get_uri(r->name_addr.uri)).substr(0, 3), "sip")) {
            auto* copy = static_cast<pjsip_route_hdr*>(pjsip_hdr_clone(t->pool, r));
            if (pjsip_sip_uri* u = pjsip_uri_as_sip(copy->name_addr.uri))
                pjsip_param_add(t->pool, &u->other_param, "ob", {}, false);
            pj_list_insert_before(static_cast<pjsip_hdr*>(r), static_cast<pjsip_hdr*>(copy));
            pj_list_erase(static_cast<pjsip_hdr*>(r));
        }
    }
    if (st == PJ_SUCCESS) {
        // Read before the send, because the reference to t goes with it.
        pj_int32_t cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_CSEQ, nullptr))->cseq;
        st = pjsip_inv_send_msg(inv, t);
        if (st == PJ_SUCCESS) {
            // Set under the dialog lock after a successful send. onRefreshResponse needs both
            // fields to tell this request from another UPDATE.
            inv->refresh_pending = true;
            inv->refresh_cseq = cseq;
        }
    }
    if (st != PJ_SUCCESS)
        PJ_LOG(4, (inv->obj_name, "Error in dialog refresher: %s", pj_strerror(st).c_str()));
    pjsip_dlg_dec_lock(dlg);
    return st;
}

pj_status_t pjsip_inv_send_msg(pjsip_inv_session* inv, pjsip_tx_data* tdata)
{
    if (!inv || !tdata || !tdata->msg)
        return PJ_EINVAL;
    // Takes over the caller's reference to tdata, which goes on with the send or into held_bye.
    // Code that needs the message afterwards must hold a reference of its own.
    pjsip_dialog* dlg = inv->dlg;
    pjsip_dlg_inc_lock(dlg);
    pj_status_t st;
    if (tdata->msg->type == PJSIP_REQUEST_MSG && tdata->msg->line.req.method.id == PJSIP_BYE_METHOD &&
        byeMustWaitForAck(inv)) {
        // Held, with the reference the caller gave: sent by sendHeldBye when the ACK comes or the wait ends.
        if (inv->held_bye)
            pjsip_tx_data_dec_ref(inv->held_bye);
        inv->held_bye = tdata;
        st = PJ_SUCCESS;
    } else if (tdata->msg->type == PJSIP_REQUEST_MSG) {
        // Copied, since tdata may be gone once it has been sent.
        const pjsip_method m = tdata->msg->line.req.method;
        pjsip_transaction* tsx = nullptr;
        if (m.id == PJSIP_INVITE_METHOD) {
            // Added before the old one is dropped, so sending the same INVITE again does not free
            // it in between. The kept request is the source for a CANCEL and for the retries after
            // 401, 407 and 422.
            pjsip_tx_data_add_ref(tdata);
            if (inv->invite_req)
                pjsip_tx_data_dec_ref(inv->invite_req);
            inv->invite_req = tdata;
        }
        st = pjsip_dlg_send_request(dlg, tdata, sip_inv_mod(inv)->id, inv, &tsx);
        if (m.id == PJSIP_INVITE_METHOD && tsx) {
            inv->invite_tsx = tsx;
            // The transaction already reported CALLING before it was known as ours.
            if (inv->state == PJSIP_INV_STATE_NULL && tsx->state >= PJSIP_TSX_STATE_CALLING &&
                tsx->state < PJSIP_TSX_STATE_TERMINATED) {
                // Events that came during the send did not match invite_tsx and were not handled
                // as the call's. This event makes up for the one that would have reported CALLING.
                pjsip_event ev;
                ev.type = PJSIP_EVENT_TSX_STATE;
                ev.body.tsx_state.tsx = tsx;
                ev.body.tsx_state.type = PJSIP_EVENT_TX_MSG;
                ev.body.tsx_state.src.tdata = tdata;
                setState(inv, PJSIP_INV_STATE_CALLING, &ev);
            } else if (tsx->state == PJSIP_TSX_STATE_TERMINATED && inv->state == PJSIP_INV_STATE_NULL) {
                // The INVITE failed while it was being sent, for example on a transport error, so
                // the session ends with the transaction's own status.
                setCause(inv, tsx->status_code, tsx->status_text);
                setState(inv, PJSIP_INV_STATE_DISCONNECTED, nullptr);
            }
        }
        // Such a session was reported as ended but kept for this CANCEL. Now that it is out, the
        // release put off by setState can happen.
        if (m.id == PJSIP_CANCEL_METHOD && inv->state == PJSIP_INV_STATE_DISCONNECTED && inv->pending_cancel) {
            inv->pending_cancel = false;
            releaseSession(inv);
        }
    } else {
        const int code = tdata->msg->line.status.code;
        auto* cs = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_CSEQ, nullptr));
        // Only the 2xx to an INVITE waits for an ACK. The wait begins before the send, so that
        // byeMustWaitForAck holds for a hang-up made while the response goes out.
        if (code / 100 == 2 && cs && cs->method.id == PJSIP_INVITE_METHOD)
            startAnswerRetrans(inv, cs->cseq);
        // While the server transaction lives, the response goes through it. After that it is sent
        // without one, to the address saved from the INVITE.
        if (inv->invite_tsx && inv->invite_tsx->role == PJSIP_ROLE_UAS &&
            inv->invite_tsx->state < PJSIP_TSX_STATE_TERMINATED) {
            st = pjsip_dlg_send_response(dlg, inv->invite_tsx, tdata);
        } else {
            st = pjsip_endpt_send_response(inv->endpt, &inv->answer_addr, tdata, nullptr, nullptr);
            pjsip_tx_data_dec_ref(tdata);
        }
    }
    pjsip_dlg_dec_lock(dlg);
    return st;
}

pj_status_t pjsip_inv_terminate(pjsip_inv_session* inv, int st_code, bool notify)
{
    if (!inv)
        return PJ_EINVAL;
    pjsip_dialog* dlg = inv->dlg;
    pjsip_dlg_inc_lock(dlg);
    if (!inv->released) {
        setCause(inv, st_code, {});
        // Turning notify off silences further media updates that depend on it, but the
        // DISCONNECTED below is still reported.
        inv->notify = notify;
        // These three would each keep the end from completing: a pending CANCEL delays the
        // release, a running wake-up wait hides the report, and a pending end-session timer makes
        // setState refuse the change.
        inv->pending_cancel = false;
        stopTimer(inv, PJSIP_INV_TIMER_WAIT_WAKEUP);
        stopTimer(inv, PJSIP_INV_TIMER_UAS_ENDSESSION);
        // The state was reached before but its release was held back, so only the release is left,
        // without another callback.
        if (inv->state == PJSIP_INV_STATE_DISCONNECTED)
            releaseSession(inv);
        else
            setState(inv, PJSIP_INV_STATE_DISCONNECTED, nullptr);
    }
    pjsip_dlg_dec_lock(dlg);
    return PJ_SUCCESS;
}

// ---- RFC 3262 ------------------------------------------------------------------------------------
namespace {
bool readNumber(std::string_view& v, pj_uint32_t* out)
{
    size_t i = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    // The largest allowed value, 2147483647, has ten digits. The limit also keeps the number well
    // within 64 bits, so the conversion cannot overflow. An eleventh digit is refused even when
    // the number starts with zeros.
    if (i == 0 || i > 10)
        return false;
    std::uint64_t n = 0;
    std::from_chars(v.data(), v.data() + i, n);
    if (n == 0 || n > 0x7fffffffu)
        return false;
    *out = static_cast<pj_uint32_t>(n);
    // The view moves on only after a valid number; on failure the caller's position is unchanged.
    v.remove_prefix(i);
    return true;
}
void skipBlanks(std::string_view& v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
}
} // namespace

bool pjsip_parse_rseq(std::string_view value, pj_uint32_t* rseq)
{
    skipBlanks(value);
    if (!readNumber(value, rseq))
        return false;
    skipBlanks(value);
    // " 5 " gives 5. "5 6" and "5x" are refused, although *rseq holds 5 by then, so the output
    // counts only when the result is true.
    return value.empty();
}

bool pjsip_parse_rack(std::string_view value, pj_uint32_t* rseq, pj_uint32_t* cseq, std::string* method)
{
    skipBlanks(value);
    // The number must end at a blank: "3 7 INVITE" goes on with "7 INVITE", while "3" alone or "3x
    // 7 INVITE" fails here.
    if (!readNumber(value, rseq) || value.empty() || (value.front() != ' ' && value.front() != '\t'))
        return false;
    skipBlanks(value);
    std::string_view save = value;
    pj_uint32_t c = 0;
    if (!readNumber(value, &c)) {
        (void)save;
        return false;
    }
    // RFC 3261 CSeq numbers may be 0; the RAck's CSeq is the one of the INVITE, at least 1 here.
    *cseq = c;
    if (value.empty() || (value.front() != ' ' && value.front() != '\t'))
        return false;
    skipBlanks(value);
    size_t n = 0;
    // The method runs to the next blank, and only blanks may follow it: "3 7 INVITE x" is refused
    // below.
    while (n < value.size() && value[n] != ' ' && value[n] != '\t')
        ++n;
    if (n == 0)
        return false;
    std::string_view m = value.substr(0, n);
    value.remove_prefix(n);
    skipBlanks(value);
    if (!value.empty())
        return false;
    // Accepts letters and the listed signs; a digit or a separator such as a comma makes the whole
    // value invalid. *method is written only after this check, while the two numbers may be set
    // even when the result is false.
    for (char ch : m)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-' || ch == '_' || ch == '.' || ch == '!' ||
              ch == '%' || ch == '*' || ch == '+' || ch == '`' || ch == '\'' || ch == '~'))
            return false;
    *method = std::string(m);
    return true;
}
