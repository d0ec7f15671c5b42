// The call layer of the user agent: call slots, making, answering, updating and ending calls over
// INVITE sessions, the incoming INVITE, in-dialog INFO and UPDATE handling, and the engine event-log
// lines of each step. The media steps go through the contract of pjsua_call_rec.h.
//
// Locks: operations take the user-agent lock and then the call's dialog lock (a CallLock, which
// keeps only the dialog lock once it has both and lets it go when the operation's scope ends).
// Media set-up completions take the user-agent lock and then only try the dialog lock
// (lock_ua_then_dialog). INVITE-session callbacks arrive with the dialog locked; the video channels
// they reach take the user-agent lock, which is why nothing here waits for a dialog while holding
// the user-agent lock.
#include "pjsua_call_ktrl.h"
#include "pjsua_internal.h"
#include "pjsua_relay.h"

#include "pjmedia/transport.h"
#include "pjsua_vid_int.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjlib/string.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjmedia-srtp/transport_srtp.h"
#include "pjsip-ua/sip_timer.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_ua_layer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <thread>

pjsua_aud_callback_table pjsua_aud_callbacks;

namespace pjsua_detail {

namespace {
Call g_calls[PJSUA_MAX_CALLS];
}

Call& call(pjsua_call_id id) { return g_calls[id]; }

pjsua_call_id call_of_line(const CallMedia* m)
{
    const auto at = reinterpret_cast<std::uintptr_t>(m), first = reinterpret_cast<std::uintptr_t>(g_calls);
    if (!m || at < first || at >= first + sizeof g_calls)
        return PJSUA_INVALID_ID;
    return static_cast<pjsua_call_id>((at - first) / sizeof(Call));
}

} // namespace pjsua_detail

using namespace pjsua_detail;

namespace {

constexpr const char* THIS_FILE = "pjsua_call.c";
constexpr const char* kSender = "pjsua_call.c";
constexpr long kAcquireTimeoutMs = 2000;
constexpr unsigned kLockCodecMaxRetry = 5;
constexpr long kLockCodecRetryMs = 200;
// A queued media update looks for the end of the running exchange this often, for at most 10 s (a
// re-INVITE's answer may take a transaction's whole timeout).
constexpr long kMediaUpdateRetryMs = 100;
constexpr unsigned kMediaUpdateMaxTries = 100;
constexpr std::string_view kAppInfoType = "app_info+json";
constexpr std::string_view kMediaControlType = "media_control+xml";
constexpr int kScTemporarilyUnavailable = 480;
constexpr int kScRequestPending = 491;
constexpr int kScBusyHere = 486;
constexpr int kScNotAcceptableHere = 488;
constexpr int kScDecline = 603;

struct CallLayer {
    bool inited = false;
    pjsip_module mod;                       // incoming INVITEs; holds dialogs of unfinished set-ups
    std::atomic<unsigned> call_cnt{0};      // calls with an INVITE session that has not ended
    std::atomic<unsigned> slot_refusals{0}; // consecutive outgoing calls without a free slot
    std::atomic<unsigned> lock_timeouts{0}; // consecutive acquire_call time-outs
};

CallLayer& layer()
{
    static CallLayer l;
    return l;
}

// An event-log line of this file at level 2 (its result is of no use to callers).
void elog(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void elog(const char* tag, const char* fmt, ...)
{
    if (!ktrl::event_log().is_active())
        return;
    char buf[700];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ktrl_engine_log_write(2, tag, kSender, "%s", buf);
}

// One line in both logs: the engine log at LEVEL (when that level is on) and the event log under TAG.
void log_both(int level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void log_both(int level, const char* tag, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    if (level <= pj_log_get_level()) {
        va_list engine_ap;
        va_copy(engine_ap, ap);
        pj_log_vwrite(level, THIS_FILE, fmt, engine_ap);
        va_end(engine_ap);
    }
    // The event log's copy is formatted only while the event log is open.
    if (!ktrl::event_log().is_active()) {
        va_end(ap);
        return;
    }
    char buf[700];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ktrl_engine_log_write(2, tag, kSender, "%s", buf);
}

unsigned max_calls()
{
    unsigned m = var().cfg.max_calls;
    return m > static_cast<unsigned>(PJSUA_MAX_CALLS) ? static_cast<unsigned>(PJSUA_MAX_CALLS) : m;
}

bool valid_id(pjsua_call_id id) { return id >= 0 && static_cast<unsigned>(id) < max_calls(); }

pj_time_val now()
{
    pjsip_endpoint* e = var().endpt;
    if (e)
        return pj_timer_heap_now(pjsip_endpt_get_timer_heap(e));
    pj_time_val t{};
    pj_gettickcount(&t);
    return t;
}

const pjsua_callback& cb() { return var().cfg.cb; }

bool acc_relay_enabled(pjsua_acc_id acc_id);

Call* call_of(pjsip_inv_session* inv)
{
    if (!inv || layer().mod.id < 0)
        return nullptr;
    auto* c = static_cast<Call*>(inv->mod_data[layer().mod.id]);
    return c && c->in_use && c->inv == inv ? c : nullptr;
}

std::string user_of(const pjsip_uri* uri)
{
    const pjsip_sip_uri* s = uri ? pjsip_uri_as_sip(uri) : nullptr;
    return s ? std::string(s->user) : std::string();
}

void copy_user(char (&dst)[64], std::string_view user)
{
    std::memset(dst, 0, sizeof dst);
    if (!user.empty())
        std::memcpy(dst, user.data(), std::min(user.size(), sizeof dst - 1));
}

void cancel_media_update(Call& c);

// Back to an empty slot: the call layer's own fields. The media fields belong to the media set-up,
// which clears them in media_channel_deinit.
void reset_call(Call& c)
{
    if (c.lock_codec_timer.id && var().endpt)
        pjsip_endpt_cancel_timer(var().endpt, &c.lock_codec_timer);
    c.lock_codec_timer.id = 0;
    cancel_media_update(c);
    if (c.async_dlg) {
        pjsip_dialog* dlg = c.async_dlg;
        c.async_dlg = nullptr;
        pjsip_dlg_dec_session(dlg, &layer().mod);
    }
    c.in_use = false;
    c.acc_id = PJSUA_INVALID_ID;
    c.inv = nullptr;
    c.user_data = nullptr;
    pjsua_call_setting_default(&c.opt);
    c.start_time = c.conn_time = c.first_frame_time = c.media_deadline = pj_time_val{};
    c.media_rx.n = 0;
    c.media_rx_seen = 0;
    c.last_code = 0;
    c.last_text.clear();
    c.secure_level = 0;
    c.local_hold = c.hanging_up = c.med_ch_deinit_pending = c.hangup_pending = false;
    c.hangup_code = 0;
    c.hangup_reason.clear();
    c.answer_pending = false;
    pjsua_call_setting_default(&c.answer_opt);
    c.answer_code = 0;
    c.answer_reason.clear();
    c.answer_msg_data = pjsua_msg_data{};
    relay_end_stop(c);
    c.any_channel = c.has_relay_path = c.relay_flag = false;
    c.relay_path = RelayPath{};
    c.rem_profile = pjmedia_sdp_ktrl_remote_profile{};
    copy_user(c.caller_user, {});
    copy_user(c.callee_user, {});
    c.forced_relay_path = &var().cfg.forced_relay_path;
    c.lock_codec_retry = 0;
    c.role = PJSIP_ROLE_UAC;
    c.med_setup_pending = false;
    c.opt_applied = false;
    c.out_msg_data = pjsua_msg_data{};
    c.answer_sdp = nullptr;
}

pjsua_call_id alloc_call_id()
{
    for (unsigned i = 0; i < max_calls(); ++i)
        if (!g_calls[i].in_use)
            return static_cast<pjsua_call_id>(i);
    return PJSUA_INVALID_ID;
}

// Adds the message data's headers, "P-KTRL-Flag" values and body to an outgoing message.
void add_msg_data(pjsip_tx_data* tdata, const pjsua_msg_data* md)
{
    if (!md)
        return;
    pj_pool_t* pool = tdata->pool;
    for (const auto& [name, value] : md->hdr_list)
        pjsip_msg_add_hdr(tdata->msg,
                          pjsip_generic_string_hdr_create(pool, pj_strdup_sv(pool, name), pj_strdup_sv(pool, value)));
    if (!md->ktrl_flags.empty()) {
        std::vector<const char*> flags;
        for (const std::string& f : md->ktrl_flags)
            flags.push_back(pj_strdup_sv(pool, f).data());
        pjsip_msg_add_ktrl_flags(pool, tdata->msg, flags);
    }
    if (!md->content_type.empty()) {
        std::string_view ct = md->content_type;
        size_t slash = ct.find('/');
        std::string_view type = ct.substr(0, slash);
        std::string_view sub = slash == std::string_view::npos ? std::string_view() : ct.substr(slash + 1);
        tdata->msg->body = pjsip_msg_body_create(pool, pj_strdup_sv(pool, type), pj_strdup_sv(pool, sub), md->msg_body);
    }
}

// The route list of the account's calls: the outbound proxies, then the account's own routes.
pjsip_route_hdr* acc_route_list(pj_pool_t* pool, const Account& acc)
{
    std::vector<std::string> routes = outbound_routes();
    for (const std::string& p : acc.cfg.proxy)
        routes.push_back(p);
    if (routes.empty())
        return nullptr;
    auto* list = pjsip_route_hdr_create(pool);
    pj_list_init(list);
    for (const std::string& r : routes)
        if (auto* h = static_cast<pjsip_route_hdr*>(pjsip_parse_hdr(pool, "Route", pj_strdup_sv(pool, r))))
            pj_list_push_back(list, h);
    return list;
}

// The account an incoming request is for: the one whose user is the To user, else the default.
pjsua_acc_id acc_for_request(pjsip_rx_data* rdata)
{
    Data& d = var();
    pjsua_acc_id id = pjsua_acc_is_valid(d.default_acc) ? d.default_acc : PJSUA_INVALID_ID;
    const pjsip_sip_uri* tu = rdata->msg_info.to ? pjsip_uri_as_sip(rdata->msg_info.to->uri) : nullptr;
    for (const Account& a : d.acc)
        if (a.valid && tu && a.user == tu->user)
            id = a.index;
    if (id == PJSUA_INVALID_ID)
        for (const Account& a : d.acc)
            if (a.valid)
                return a.index;
    return id;
}

// ---- call locking ------------------------------------------------------------------------------

// Takes the user-agent lock and then the call's dialog lock, retrying for up to 2000 ms; returns with
// only the dialog lock held (released with pjsip_dlg_dec_lock). Both are tried, never waited for (a
// caller may hold a dialog lock, and callbacks take the user-agent lock after theirs); between tries
// the thread first only yields and then sleeps from 20 us doubling up to 320 us, so a lock held for a
// short step is taken soon after it is let go.
// The pause between two tries of a lock that is only tried. The holder is most often done within tens of
// microseconds (a timer's step, an answer's SDP: the 180 of an incoming call waits so for the SIP thread), and a
// sleep ends a timer slack and a wake-up after the release: the first tries give the processor away and try
// again at once; a longer hold meets sleeps of 20 us doubling up to 320 us.
constexpr unsigned kAcquireYields = 32;
static void acquire_backoff(unsigned retry)
{
    if (retry < kAcquireYields) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20u << std::min(retry - kAcquireYields, 4u)));
}

pj_status_t acquire_call(const char* title, pjsua_call_id call_id, Call** p_call, pjsip_dialog** p_dlg)
{
    const auto start = std::chrono::steady_clock::now();
    bool has_ua_lock = false;
    for (unsigned retry = 0;; ++retry) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kAcquireTimeoutMs))
            break;
        has_ua_lock = false;
        if (pj_mutex_trylock(var().mutex) != PJ_SUCCESS) {
            acquire_backoff(retry);
            continue;
        }
        has_ua_lock = true;
        Call& c = g_calls[call_id];
        pjsip_dialog* dlg = c.inv ? c.inv->dlg : c.async_dlg;
        if (!c.in_use || !dlg) {
            PJSUA_UNLOCK();
            log_both(3, "acquire_call", "Invalid call_id %d in %s", call_id, title);
            return PJSIP_ESESSIONTERMINATED;
        }
        if (pjsip_dlg_try_inc_lock(dlg) != PJ_SUCCESS) {
            PJSUA_UNLOCK();
            acquire_backoff(retry);
            continue;
        }
        PJSUA_UNLOCK();
        layer().lock_timeouts = 0;
        *p_call = &c;
        *p_dlg = dlg;
        return PJ_SUCCESS;
    }
    ++layer().lock_timeouts;
    if (!has_ua_lock) {
        log_both(1, "acquire_call",
                 "Timed-out trying to acquire PJSUA mutex (possibly system has deadlocked) in %s", title);
    } else {
        log_both(1, "acquire_call",
                 "Timed-out trying to acquire dialog mutex (possibly system has deadlocked) in %s", title);
    }
    return PJ_ETIMEDOUT;
}

// One operation's hold on a call: the constructor takes it with acquire_call, the destructor lets
// the dialog lock go. status() is acquire_call's result; call() and dialog() are valid while it is
// PJ_SUCCESS and until release().
class CallLock {
public:
    CallLock(const char* title, pjsua_call_id call_id) : status_(acquire_call(title, call_id, &call_, &dlg_)) {}
    ~CallLock() { release(); }
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;

    pj_status_t status() const { return status_; }
    Call& call() const { return *call_; }
    pjsip_dialog* dialog() const { return dlg_; }

    // Lets the dialog lock go before the end of the scope.
    void release()
    {
        if (dlg_)
            pjsip_dlg_dec_lock(dlg_);
        dlg_ = nullptr;
    }

private:
    Call* call_ = nullptr;
    pjsip_dialog* dlg_ = nullptr;
    pj_status_t status_;
};

// ---- codec lock ----------------------------------------------------------------------------------

// Formats that travel beside the codec rather than compete with it: telephone events (RFC 4733) and the
// redundancy wrapper (RFC 2198), which carries the chosen codec's own frames. Locking the codec keeps them.
bool is_companion_format(const pjmedia_sdp_media* m, std::string_view fmt)
{
    for (unsigned i = 0; i < m->attr_count; ++i) {
        pjmedia_sdp_rtpmap r;
        if (m->attr[i]->name == "rtpmap" && pjmedia_sdp_attr_get_rtpmap(m->attr[i], &r) == PJ_SUCCESS && r.pt == fmt)
            return pj_iequals(r.enc_name, "telephone-event") || pj_iequals(r.enc_name, "red");
    }
    return false;
}

// The first codec of the line that is not a companion format, and whether the line lists more codecs.
std::string_view first_codec(const pjmedia_sdp_media* m, bool* more)
{
    std::string_view first;
    unsigned n = 0;
    for (unsigned i = 0; i < m->desc.fmt_count; ++i) {
        if (is_companion_format(m, m->desc.fmt[i]))
            continue;
        if (n++ == 0)
            first = m->desc.fmt[i];
    }
    *more = n > 1;
    return first;
}

void perform_lock_codec(Call& c);

// The timer's "scheduled" mark belongs to the call's dialog lock, like every other write of it (hang-up,
// state change, the next schedule): it is cleared only once the call is held. A call that cannot be held
// any more keeps the mark until its slot is reset, and cancelling a timer that already fired does nothing.
void lock_codec_timer_cb(pj_timer_heap_t*, pj_timer_entry* e)
{
    // The slot's number comes from its place in the table, not from a field a new call may be writing.
    const auto id = static_cast<pjsua_call_id>(static_cast<Call*>(e->user_data) - g_calls);
    CallLock lock("lock_codec_timer_cb()", id);
    if (lock.status() != PJ_SUCCESS)
        return;
    lock.call().lock_codec_timer.id = 0;
    perform_lock_codec(lock.call());
}

// (Re)schedules one of the call's timers on the SIP endpoint's heap; a non-zero id marks it scheduled.
void schedule_call_timer(Call& c, pj_timer_entry& timer, pj_timer_heap_callback cb, long ms)
{
    if (!var().endpt)
        return;
    if (timer.id)
        pjsip_endpt_cancel_timer(var().endpt, &timer);
    pj_timer_entry_init(&timer, 1, &c, cb);
    pj_time_val delay = pj_time_val_from_msec(ms);
    if (pjsip_endpt_schedule_timer(var().endpt, &timer, &delay) != PJ_SUCCESS)
        timer.id = 0;
}

void schedule_lock_codec(Call& c, long ms) { schedule_call_timer(c, c.lock_codec_timer, &lock_codec_timer_cb, ms); }

pj_status_t send_offer(Call& c, bool reinvite, const pjsua_msg_data* md, bool changed_media, const char* tag);

bool exchange_running(const pjsip_inv_session* inv)
{
    return inv && inv->neg && pjmedia_sdp_neg_get_state(inv->neg) != PJMEDIA_SDP_NEG_STATE_DONE;
}

// Drops a queued media update (the call ends, or a newer offer went out with the same setting).
void cancel_media_update(Call& c)
{
    if (c.media_update_timer.id && var().endpt)
        pjsip_endpt_cancel_timer(var().endpt, &c.media_update_timer);
    c.media_update_timer.id = 0;
    c.media_update_pending = false;
    c.media_update_changed = false;
    c.media_update_has_setting = false;
    c.media_update_tries = 0;
}

// The audio switch and the video lines of a media update's setting, into the call's setting.
void apply_media_setting(Call& c, const pjsua_call_setting& opt)
{
    c.opt.aud_enabled = opt.aud_enabled;
    for (unsigned i = 0; i < c.opt.vid_cnt && i < PJSUA_MAX_VID_CHANNELS; ++i)
        c.opt.vid[i] = opt.vid[i];
}

void media_update_timer_cb(pj_timer_heap_t*, pj_timer_entry* e);

void schedule_media_update(Call& c, long ms)
{
    schedule_call_timer(c, c.media_update_timer, &media_update_timer_cb, ms);
}

// Sends the queued media update with the call's current setting once no exchange runs. Several updates
// asked for meanwhile go out as one offer, with the last setting.
void send_media_update(Call& c)
{
    pjsip_inv_session* inv = c.inv;
    if (!c.media_update_pending)
        return;
    if (!inv || inv->state > PJSIP_INV_STATE_CONFIRMED || inv->cause >= 200) {
        cancel_media_update(c);
        return;
    }
    if (exchange_running(inv)) {
        if (++c.media_update_tries <= kMediaUpdateMaxTries) {
            schedule_media_update(c, kMediaUpdateRetryMs);
        } else {
            log_both(2, "pjsua_call_update3", "Call %d: the media update is dropped, the running exchange never ended",
                     c.index);
            cancel_media_update(c);
        }
        return;
    }
    const bool changed = c.media_update_changed;
    // The exchange that ran meanwhile read the call's setting back from its own descriptions: the switches
    // asked for go out as asked.
    if (c.media_update_has_setting)
        apply_media_setting(c, c.media_update_setting);
    cancel_media_update(c);
    pj_status_t st = send_offer(c, false, nullptr, changed, "pjsua_call_update3");
    log_both(st == PJ_SUCCESS ? 4 : 2, "pjsua_call_update3", "Call %d: queued media update sent: %s", c.index,
             pj_strerror(st).c_str());
}

// RFC 3261 14.1 and RFC 3311 5.1: our re-INVITE or UPDATE crossed the peer's own offer and was refused with 491.
// The offer is made again, with the call's setting of that moment, after a random wait in 10 ms steps: 2.1-4 s
// on the side that chose the Call-ID (the caller), 0-2 s on the other, so that the two offers do not cross again.
void retry_after_glare(Call& c, const pjsip_transaction* tsx)
{
    const pjsip_tx_data* sent = tsx->last_tx; // for a re-INVITE this is the ACK by now, without the flag
    if (sent && sent->msg && pjsip_msg_has_ktrl_flag(sent->msg, "ChangedMedia") == 1)
        c.media_update_changed = true;
    const bool owner = c.inv && c.inv->role == PJSIP_ROLE_UAC;
    const long ms = owner ? 2100 + 10L * (pj_rand() % 191) : 10L * (pj_rand() % 201);
    log_both(4, "pjsua_call_update3", "Call %d: our offer crossed the peer's (491), it is made again in %ld ms", c.index,
             ms);
    c.media_update_pending = true;
    c.media_update_tries = 0;
    schedule_media_update(c, ms);
}

void media_update_timer_cb(pj_timer_heap_t*, pj_timer_entry* e)
{
    const auto id = static_cast<pjsua_call_id>(static_cast<Call*>(e->user_data) - g_calls);
    CallLock lock("media_update_timer_cb()", id);
    if (lock.status() != PJ_SUCCESS)
        return;
    lock.call().media_update_timer.id = 0;
    send_media_update(lock.call());
}

// After a negotiation in which the peer answered our offer with more than one codec on a line: an
// UPDATE that keeps one codec per line (the answer's first), retried up to 5 times 200 ms apart while
// another offer/answer runs. Without an INVITE session it is skipped.
pj_status_t lock_codec(Call& c)
{
    pjsip_inv_session* inv = c.inv;
    if (!inv) {
        log_both(2, "lock_codec", "inv NULL error in lock_codec, pay attention pls!");
        return PJ_SUCCESS;
    }
    if (c.lock_codec_timer.id && var().endpt)
        pjsip_endpt_cancel_timer(var().endpt, &c.lock_codec_timer);
    c.lock_codec_timer.id = 0;
    if (!inv->neg || !pjmedia_sdp_neg_was_answer_remote(inv->neg) || inv->state < PJSIP_INV_STATE_CONNECTING)
        return PJ_SUCCESS;
    const pjmedia_sdp_session* remote = nullptr;
    if (pjmedia_sdp_neg_get_active_remote(inv->neg, &remote) != PJ_SUCCESS || !remote)
        return PJ_SUCCESS;
    bool found = false;
    for (unsigned i = 0; i < remote->media_count && !found; ++i) {
        bool more = false;
        if (remote->media[i]->desc.port != 0)
            first_codec(remote->media[i], &more);
        found = more;
    }
    if (!found)
        return PJ_SUCCESS;
    c.lock_codec_retry = 0;
    schedule_lock_codec(c, 0);
    return PJ_SUCCESS;
}

void perform_lock_codec(Call& c)
{
    pjsip_inv_session* inv = c.inv;
    if (!inv || inv->state > PJSIP_INV_STATE_CONFIRMED || inv->cause >= 200 || !inv->neg)
        return;
    if (pjmedia_sdp_neg_get_state(inv->neg) != PJMEDIA_SDP_NEG_STATE_DONE) {
        if (++c.lock_codec_retry <= kLockCodecMaxRetry)
            schedule_lock_codec(c, kLockCodecRetryMs);
        return;
    }
    const pjmedia_sdp_session* local = nullptr;
    const pjmedia_sdp_session* remote = nullptr;
    if (pjmedia_sdp_neg_get_active_local(inv->neg, &local) != PJ_SUCCESS ||
        pjmedia_sdp_neg_get_active_remote(inv->neg, &remote) != PJ_SUCCESS || !local || !remote)
        return;
    log_both(4, "perform_lock_codec", "Updating media session to use only one codec..");
    pjmedia_sdp_session* offer = pjmedia_sdp_session_clone(inv->pool, local);
    bool changed = false;
    for (unsigned i = 0; i < offer->media_count && i < remote->media_count; ++i) {
        pjmedia_sdp_media* m = offer->media[i];
        bool more = false;
        if (remote->media[i]->desc.port == 0)
            continue;
        std::string_view keep = first_codec(remote->media[i], &more);
        if (!more || keep.empty())
            continue;
        unsigned n = 0;
        for (unsigned k = 0; k < m->desc.fmt_count; ++k) {
            std::string_view f = m->desc.fmt[k];
            if (f == keep || is_companion_format(m, f)) {
                m->desc.fmt[n++] = f;
                continue;
            }
            for (unsigned a = 0; a < m->attr_count;) {
                pjmedia_sdp_attr* at = m->attr[a];
                bool of_fmt = (at->name == "rtpmap" || at->name == "fmtp") && at->value.substr(0, f.size()) == f &&
                              (at->value.size() == f.size() || at->value[f.size()] == ' ');
                if (of_fmt)
                    pjmedia_sdp_attr_remove(&m->attr_count, m->attr, at);
                else
                    ++a;
            }
            changed = true;
        }
        m->desc.fmt_count = n;
    }
    if (!changed)
        return;
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = pjsip_inv_update(inv, {}, offer, &tdata);
    if (st == PJ_SUCCESS)
        st = pjsip_inv_send_msg(inv, tdata);
    if (st != PJ_SUCCESS && ++c.lock_codec_retry <= kLockCodecMaxRetry)
        schedule_lock_codec(c, kLockCodecRetryMs);
}

// ---- answers -------------------------------------------------------------------------------------

void run_media_update(Call& c, pj_status_t status, int context);

// Sends an answer to the incoming INVITE now: the service headers, the message data, and the
// deferred media update of the session afterwards.
pj_status_t send_answer(Call& c, int code, const std::string& reason, const pjsua_call_setting* opt,
                        const pjsua_msg_data* md)
{
    pjsip_inv_session* inv = c.inv;
    if (!inv)
        return PJSIP_ESESSIONTERMINATED;
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = pjsip_inv_answer(inv, code, reason, code / 100 == 2 ? c.answer_sdp : nullptr, &tdata);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Error creating response: %s", pj_strerror(st).c_str()));
        return st;
    }
    if (opt && opt->req_auto_answer >= 2)
        pjsip_msg_add_hdr(tdata->msg, pjsip_generic_int_hdr_create(tdata->pool, "ReqAutoAnswer",
                                                                     static_cast<pj_int32_t>(c.opt.req_auto_answer)));
    if (c.has_relay_path) {
        static constexpr const char* kFlags[] = {"GSLBRelayPath"};
        pjsip_msg_add_ktrl_flags(tdata->pool, tdata->msg, kFlags);
    }
    add_msg_data(tdata, md);
    st = pjsip_inv_send_msg(inv, tdata);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Error sending response: %s", pj_strerror(st).c_str()));
        return st;
    }
    if (c.inv && c.inv->deferred_media_update) {
        c.inv->deferred_media_update = false;
        run_media_update(c, c.inv->deferred_status, PJSIP_INV_SDP_CTX_ANSWER_2XX);
    }
    return PJ_SUCCESS;
}

// Ends the session with the code and sends what that takes (BYE, CANCEL or a final answer).
pj_status_t end_session(Call& c, int code, const std::string& reason, const pjsua_msg_data* md)
{
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = pjsip_inv_end_session(c.inv, code, reason, &tdata);
    if (st == PJ_SUCCESS && tdata) {
        add_msg_data(tdata, md);
        st = pjsip_inv_send_msg(c.inv, tdata);
    }
    return st;
}

// ---- media set-up completions -----------------------------------------------------------------------

void report_failed_setup(Call& c)
{
    if (cb().on_call_state) {
        pjsip_event e;
        e.type = PJSIP_EVENT_USER;
        cb().on_call_state(c.index, &e);
    }
}

// Gives the slot back after a set-up that never reached an INVITE session, or after its session ended.
// The slots belong to the user-agent lock: the event thread takes and resets them under it while a
// worker drops a call from a session callback, where the dialog is held and the user-agent lock is
// taken after it (code holding the user-agent lock only tries a dialog, so this cannot close a cycle).
void drop_call(Call& c)
{
    PJSUA_LOCK();
    const pjsua_call_id id = c.index;
    media_channel_deinit(id);
    reset_call(c);
    PJSUA_UNLOCK();
}

// Takes the user-agent lock and then the dialog that pick() names for the call (read under the
// user-agent lock). The dialog is only tried: an INVITE-session callback holds its dialog and may take
// the user-agent lock on the way (video windows), so blocking on the dialog here could deadlock. When
// the dialog is busy both are let go and taken again. Returns the locked dialog with the user-agent
// lock held, or null (user-agent lock still held) when pick() names none.
template <class Pick>
pjsip_dialog* lock_ua_then_dialog(Pick pick)
{
    for (unsigned retry = 0;; ++retry) {
        PJSUA_LOCK();
        pjsip_dialog* dlg = pick();
        if (!dlg || pjsip_dlg_try_inc_lock(dlg) == PJ_SUCCESS)
            return dlg;
        PJSUA_UNLOCK();
        acquire_backoff(retry);
    }
}

pj_status_t make_call_complete(pjsua_call_id call_id, const pjsua_med_tp_state_info* info)
{
    Call& c = g_calls[call_id];
    pjsip_dialog* dlg = lock_ua_then_dialog([&c]() -> pjsip_dialog* {
        return c.in_use && !c.inv ? c.async_dlg : nullptr;
    });
    if (!dlg) {
        PJSUA_UNLOCK();
        return PJ_EINVALIDOP;
    }
    c.med_setup_pending = false;
    pj_status_t st = info ? info->status : PJ_SUCCESS;
    pjsip_inv_session* inv = nullptr;
    pjsip_tx_data* tdata = nullptr;
    int sip_err = 0;
    if (st != PJ_SUCCESS) {
        c.last_code = 480;
        c.last_text = "Media init error: " + pj_strerror(st);
        goto on_error;
    }
    if (c.hanging_up) {
        log_both(4, "on_make_call_med_tp_complete", "Call has been hung up or media channel has been deinitialized");
        st = PJ_ECANCELLED;
        if (!c.last_code) {
            c.last_code = c.hangup_code ? c.hangup_code : 487;
            c.last_text = c.hangup_reason.empty() ? std::string(pjsip_get_status_text(c.last_code)->view()) : c.hangup_reason;
        }
        goto on_error;
    }
    {
        pjmedia_sdp_session* offer = nullptr;
        st = media_channel_create_sdp(call_id, dlg->pool, nullptr, &offer, &sip_err);
        if (st == PJ_SUCCESS)
            st = pjsip_inv_create_uac(dlg, offer, PJSIP_INV_SUPPORT_TIMER | PJSIP_INV_SUPPORT_UPDATE, &c.media_deadline,
                                      &inv);
        if (st != PJ_SUCCESS) {
            c.last_code = sip_err ? sip_err : 500;
            c.last_text = pj_strerror(st);
            goto on_error;
        }
        c.inv = inv;
        inv->mod_data[layer().mod.id] = &c;
        pjsip_timer_setting ts;
        pjsip_timer_init_session(inv, &ts);
        st = pjsip_inv_invite(inv, &tdata);
        if (st != PJ_SUCCESS) {
            c.last_code = 500;
            c.last_text = pj_strerror(st);
            goto on_error;
        }
        add_msg_data(tdata, &c.out_msg_data);
        add_invite_service_headers(tdata->pool, tdata->msg, c.opt, pjsua_ktrl_get_net_type());
        ++layer().call_cnt;
        // The session holds the dialog from now on.
        c.async_dlg = nullptr;
        pjsip_dlg_dec_session(dlg, &layer().mod);
        st = pjsip_inv_send_msg(inv, tdata);
        if (st != PJ_SUCCESS) {
            // The session ends here; its DISCONNECTED report releases the call.
            PJ_LOG(3, (THIS_FILE, "Unable to send initial INVITE: %s", pj_strerror(st).c_str()));
            if (c.inv == inv && !inv->released)
                pjsip_inv_terminate(inv, PJSIP_SC_INTERNAL_SERVER_ERROR, true);
        }
    }
    pjsip_dlg_dec_lock(dlg);
    PJSUA_UNLOCK();
    return st;

on_error:
    PJ_LOG(3, (THIS_FILE, "Call %d set-up failed: %d %s", call_id, c.last_code, c.last_text.c_str()));
    report_failed_setup(c);
    if (inv) {
        c.inv = nullptr;
        pjsip_inv_terminate(inv, PJSIP_SC_OK, false);
    }
    drop_call(c);
    pjsip_dlg_dec_lock(dlg);
    PJSUA_UNLOCK();
    return st;
}

void on_make_call_med_tp_complete(pjsua_call_id call_id, const pjsua_med_tp_state_info* info)
{
    make_call_complete(call_id, info);
}

void incoming_call_complete(pjsua_call_id call_id, const pjsua_med_tp_state_info* info)
{
    Call& c = g_calls[call_id];
    pjsip_dialog* dlg = lock_ua_then_dialog([&c]() -> pjsip_dialog* {
        if (!c.in_use)
            return nullptr;
        return c.inv ? c.inv->dlg : c.async_dlg;
    });
    if (!dlg) {
        PJSUA_UNLOCK();
        return;
    }
    c.med_setup_pending = false;
    pj_status_t st = info ? info->status : PJ_SUCCESS;
    int sip_err = info && info->sip_err_code ? info->sip_err_code : 480;
    if (st == PJ_SUCCESS && c.inv && c.inv->neg) {
        const pjmedia_sdp_session* offer = nullptr;
        pjmedia_sdp_neg_get_neg_remote(c.inv->neg, &offer);
        pjmedia_sdp_session* answer = nullptr;
        st = media_channel_create_sdp(call_id, dlg->pool, offer, &answer, &sip_err);
        c.answer_sdp = answer;
    }
    if (c.med_ch_deinit_pending) {
        // The call ended while the set-up ran: its reset was waiting for this completion.
        log_both(4, "pjsua_call_on_state_changed", "Reset call:%d now!", call_id);
        drop_call(c);
    } else if (st != PJ_SUCCESS) {
        c.last_code = sip_err;
        c.last_text = "Media init error: " + pj_strerror(st);
        PJ_LOG(3, (THIS_FILE, "Call %d: %s", call_id, c.last_text.c_str()));
        if (c.inv)
            end_session(c, sip_err, c.last_text, nullptr);
    } else if (c.answer_pending) {
        c.answer_pending = false;
        pjsua_msg_data md = c.answer_msg_data;
        pjsua_call_setting opt = c.answer_opt;
        send_answer(c, c.answer_code, c.answer_reason, &opt, &md);
    } else if (c.hangup_pending && c.inv) {
        c.hangup_pending = false;
        end_session(c, c.hangup_code, c.hangup_reason, nullptr);
    }
    pjsip_dlg_dec_lock(dlg);
    PJSUA_UNLOCK();
}

void on_incoming_call_med_tp_complete(pjsua_call_id call_id, const pjsua_med_tp_state_info* info)
{
    incoming_call_complete(call_id, info);
}

// ---- incoming INVITE -----------------------------------------------------------------------------

void respond_stateless(pjsip_rx_data* rdata, int code, std::string_view reason)
{
    pjsip_endpoint* e = var().endpt;
    pjsip_tx_data* t = nullptr;
    if (pjsip_endpt_create_response(e, rdata, code, reason, &t) == PJ_SUCCESS) {
        pjsip_endpt_send_response2(e, rdata, t, nullptr, nullptr);
        pjsip_tx_data_dec_ref(t);
    }
}

// The offer of an incoming INVITE into *OFFER (null when it carries none). An offer that does not
// parse or has no media line gives the reason of its 400 answer; an acceptable one (or none) gives null.
const char* read_incoming_offer(pjsip_rx_data* rdata, pjmedia_sdp_session** offer)
{
    const pjsip_msg_body* b = rdata->msg_info.msg->body;
    if (!b || !b->len || !pj_iequals(b->content_type.type, "application") ||
        !pj_iequals(b->content_type.subtype, "sdp"))
        return nullptr;
    const char* refusal = nullptr;
    if (pjmedia_sdp_parse(rdata->tp_info.pool, static_cast<const char*>(b->data), b->len, offer) != PJ_SUCCESS)
        refusal = "Bad SDP in incoming INVITE";
    else if ((*offer)->media_count == 0)
        refusal = "Missing media in SDP";
    if (refusal)
        PJ_LOG(3, (THIS_FILE, "%s", refusal));
    return refusal;
}

// The "P-KTRL-Flag" values of an incoming INVITE with an offer: "earlyMedia" makes it an any-channel
// call, "GSLBRelayPath" takes the relay path the offer names.
void take_incoming_flags(Call& c, const pjsip_msg* msg, const pjmedia_sdp_session* offer, bool early_media)
{
    if (early_media && offer)
        c.any_channel = true;
    if (offer && pjsip_msg_has_ktrl_flag(msg, "GSLBRelayPath") == 1) {
        c.has_relay_path = true;
        c.relay_flag = true;
        PJ_LOG(3, (THIS_FILE, "Dastro GSLBRelayPath flag is set"));
    } else {
        c.has_relay_path = false;
        PJ_LOG(3, (THIS_FILE, "Dastro GSLBRelayPath flag is not set"));
    }
    if (c.has_relay_path)
        pjsua_call_apply_relay_path(&c, offer);
}

pj_bool_t pjsua_call_on_incoming(pjsip_rx_data* rdata)
{
    log_both(4, "pjsua_call_on_incoming", "Incoming %s", rdata->msg_info.info.c_str());
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (var().state != PJSUA_STATE_RUNNING) {
        respond_stateless(rdata, kScTemporarilyUnavailable, {});
        return PJ_TRUE;
    }
    PJSUA_LOCK();
    pjsua_acc_id acc_id = acc_for_request(rdata);
    if (acc_id == PJSUA_INVALID_ID) {
        log_both(2, "pjsua_call_on_incoming", "Unable to accept incoming call (no valid account)");
        respond_stateless(rdata, kScTemporarilyUnavailable, {});
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }
    pjsua_call_id call_id = alloc_call_id();
    if (call_id == PJSUA_INVALID_ID) {
        log_both(2, "pjsua_call_on_incoming", "Unable to accept incoming call (too many calls)");
        respond_stateless(rdata, kScBusyHere, {});
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }
    Call& c = g_calls[call_id];
    reset_call(c);
    c.index = call_id;
    c.in_use = true;
    c.acc_id = acc_id;
    c.role = PJSIP_ROLE_UAS;
    c.start_time = now();

    Account& acc = var().acc[acc_id];
    pjsip_dialog* dlg = nullptr;
    // The 100 leaves as soon as the INVITE's transaction exists (RFC 3261 17.2.1), before the dialog is built:
    // the caller's retransmission timer stops before the offer is read and the session, the media channel
    // and the answer are made.
    pj_status_t st = pjsip_dlg_create_uas_trying(pjsip_ua_instance(var().endpt), rdata, acc_contact(acc), &dlg);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Unable to create dialog: %s", pj_strerror(st).c_str()));
        if (st == PJSIP_EMISSINGHDR) // no usable Contact: the caller's request is at fault
            respond_stateless(rdata, PJSIP_SC_BAD_REQUEST, "Missing Contact header");
        else if (!pjsip_rdata_get_tsx(rdata)) // else answered 500 on its transaction already
            respond_stateless(rdata, PJSIP_SC_INTERNAL_SERVER_ERROR, {});
        reset_call(c);
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }
    // The dialog is new: no other thread can hold it, so the try cannot fail, and the user-agent lock
    // held here is not ordered before dialog locks (session callbacks take it after theirs).
    pjsip_dlg_try_inc_lock(dlg);
    pjsip_dlg_inc_session(dlg, &layer().mod);
    c.async_dlg = dlg;
    dlg->mod_data[layer().mod.id] = &c;
    pjsip_transaction* invite_tsx = pjsip_rdata_get_tsx(rdata);
    pjmedia_sdp_session* offer = nullptr;
    const char* refusal = nullptr;
    if (!invite_tsx || invite_tsx->state >= PJSIP_TSX_STATE_COMPLETED || (refusal = read_incoming_offer(rdata, &offer))) {
        if (refusal)
            pjsip_dlg_respond(dlg, rdata, PJSIP_SC_BAD_REQUEST, refusal);
        reset_call(c);
        pjsip_dlg_dec_lock(dlg);
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }
    if (pjsip_route_hdr* routes = acc_route_list(dlg->pool, acc))
        pjsip_dlg_set_acc_route_set(dlg, routes);
    pjsip_auth_clt_set_credentials(&dlg->auth_sess, acc.cfg.cred_info);

    const bool early_media = pjsip_msg_has_ktrl_flag(msg, "earlyMedia") == 1;
    take_incoming_flags(c, msg, offer, early_media);

    pjsip_inv_session* inv = nullptr;
    st = pjsip_inv_create_uas(dlg, rdata, nullptr, PJSIP_INV_SUPPORT_TIMER | PJSIP_INV_SUPPORT_UPDATE, &c.media_deadline,
                              &inv);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Unable to create INVITE session: %s", pj_strerror(st).c_str()));
        pjsip_dlg_respond(dlg, rdata, PJSIP_SC_INTERNAL_SERVER_ERROR, {});
        reset_call(c);
        pjsip_dlg_dec_lock(dlg);
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }
    c.inv = inv;
    inv->mod_data[layer().mod.id] = &c;
    // The session holds the dialog from now on.
    c.async_dlg = nullptr;
    pjsip_dlg_dec_session(dlg, &layer().mod);

    // The session timer's check of the request: a refusal (422) ends the session here, before any media
    // is set up; the 100 it otherwise gives went out above.
    pjsip_tx_data* t = nullptr;
    st = pjsip_inv_initial_answer(inv, rdata, 100, {}, nullptr, &t);
    if (st == PJ_SUCCESS && t->msg->line.status.code == 100)
        pjsip_tx_data_dec_ref(t);
    else if (st == PJ_SUCCESS)
        st = pjsip_inv_send_msg(inv, t);
    if (st != PJ_SUCCESS || !c.inv || c.inv->state == PJSIP_INV_STATE_DISCONNECTED) {
        pjsip_dlg_dec_lock(dlg);
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }

    int sip_err = 480;
    st = media_channel_init(call_id, PJSIP_ROLE_UAS, 0, rdata->tp_info.pool, offer, &sip_err, true,
                            &on_incoming_call_med_tp_complete);
    if (st == PJ_EPENDING) {
        c.med_setup_pending = true;
    } else if (st == PJ_SUCCESS) {
        pjmedia_sdp_session* answer = nullptr;
        st = media_channel_create_sdp(call_id, dlg->pool, offer, &answer, &sip_err);
        c.answer_sdp = answer;
    }
    if (st != PJ_SUCCESS && st != PJ_EPENDING) {
        PJ_LOG(3, (THIS_FILE, "Error initializing media channel: %s", pj_strerror(st).c_str()));
        t = nullptr;
        if (pjsip_inv_answer(inv, sip_err ? sip_err : 480, {}, nullptr, &t) == PJ_SUCCESS)
            pjsip_inv_send_msg(inv, t);
        if (c.inv) {
            c.inv = nullptr;
            pjsip_inv_terminate(inv, sip_err ? sip_err : 480, false);
        }
        drop_call(c);
        pjsip_dlg_dec_lock(dlg);
        PJSUA_UNLOCK();
        return PJ_TRUE;
    }

    std::string caller = user_of(rdata->msg_info.from ? rdata->msg_info.from->uri : nullptr);
    elog("$InComing$0$0", "%.*s|receive a in coming call", static_cast<int>(caller.size()), caller.data());
    if (offer)
        update_remote_ktrl_profile(&c, offer);

    ++layer().call_cnt;
    auto on_incoming = cb().on_incoming_call;
    PJSUA_UNLOCK();

    if (on_incoming) {
        on_incoming(acc_id, call_id, rdata);
    } else {
        PJ_LOG(3, (THIS_FILE, "No on_incoming_call callback: the call is refused"));
        end_session(c, kScTemporarilyUnavailable, {}, nullptr);
    }
    // An any-channel INVITE gets 183 unless a final answer (or 183 itself) was sent or waits.
    if (early_media && c.in_use && c.inv == inv && inv->state < PJSIP_INV_STATE_CONNECTING && !c.answer_pending &&
        !c.hanging_up && !(inv->last_answer && inv->last_answer->msg->line.status.code > 182))
        pjsua_call_answer2(call_id, nullptr, 183, {}, nullptr);
    pjsip_dlg_dec_lock(dlg);
    return PJ_TRUE;
}

pj_bool_t call_on_rx_request(pjsip_rx_data* rdata)
{
    if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
        return PJ_FALSE;
    if (pjsip_rdata_get_dlg(rdata) || pjsip_rdata_get_tsx(rdata))
        return PJ_FALSE;
    return pjsua_call_on_incoming(rdata);
}

// ---- INVITE session callbacks --------------------------------------------------------------------

} // namespace

// Readers of peer requests, declared in pjsua_call_ktrl.h (the fuzz targets reach them there).
namespace pjsua_detail {

// The decimal value of a received header (kept as text by the parser); false when absent or not a
// number.
bool read_int_header(const pjsip_msg* msg, std::string_view name, int* value)
{
    auto* h = static_cast<pjsip_hdr*>(pjsip_msg_find_hdr_by_name(msg, name, nullptr));
    char buf[128];
    int n = h ? pjsip_hdr_print_on(h, buf, sizeof buf - 1) : -1;
    if (n <= 0)
        return false;
    std::string_view text(buf, static_cast<size_t>(n));
    size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    text.remove_prefix(colon + 1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    long v = 0;
    size_t digits = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9')
        v = v * 10 + (text[digits++] - '0');
    if (digits == 0)
        return false;
    *value = static_cast<int>(v);
    return true;
}


pjsip_dialog* call_hold_dialog(const char* title, pjsua_call_id call_id)
{
    Call* c = nullptr;
    pjsip_dialog* dlg = nullptr;
    return acquire_call(title, call_id, &c, &dlg) == PJ_SUCCESS ? dlg : nullptr;
}

} // namespace pjsua_detail

namespace {

void pjsua_call_on_state_changed(pjsip_inv_session* inv, pjsip_event* e)
{
    Call* c = call_of(inv);
    if (!c)
        return;
    const pjsua_call_id id = c->index;
    pjsip_transaction* tsx = e && e->type == PJSIP_EVENT_TSX_STATE ? e->body.tsx_state.tsx : nullptr;
    if (tsx && tsx->method.id == PJSIP_INVITE_METHOD && tsx->status_code) {
        c->last_code = tsx->status_code;
        c->last_text = tsx->status_text;
    }
    switch (inv->state) {
    case PJSIP_INV_STATE_CALLING:
        elog("$Calling$0$1", "call state change to calling");
        break;
    case PJSIP_INV_STATE_EARLY:
        elog("$Ringing$0$1", "call start ringing");
        ktrl_engine_log_flush();
        break;
    case PJSIP_INV_STATE_CONNECTING: {
        elog("$Connecting$0$1", "call state change to connecting");
        ktrl_engine_log_flush();
        c->conn_time = now();
        // Streams set up during the early dialog start now.
        for (unsigned mi = 0; mi < c->med_cnt && mi < PJSUA_MAX_CALL_MEDIA; ++mi) {
            CallMedia& m = c->media[mi];
            if (m.type == PJMEDIA_TYPE_VIDEO && m.vid_stream)
                pjsua_media_backend_get().pjmedia_vid_stream_start(m.vid_stream);
            else if (m.type == PJMEDIA_TYPE_AUDIO && m.aud_stream)
                pjsua_aud_channel_start_stream(&m);
        }
        pjsip_rx_data* rdata = e && e->type == PJSIP_EVENT_TSX_STATE && e->body.tsx_state.type == PJSIP_EVENT_RX_MSG
                                   ? e->body.tsx_state.src.rdata
                                   : nullptr;
        int value = 0;
        if (rdata && read_int_header(rdata->msg_info.msg, "ReqAutoAnswer", &value)) {
            c->opt.req_auto_answer = static_cast<std::uint32_t>(value);
            PJ_LOG(3, (THIS_FILE, "pjsua_call_on_state_changed: check req_autoanswer value %d ", value));
        }
        break;
    }
    case PJSIP_INV_STATE_CONFIRMED:
        elog("$Confirmed$0$1", "call state change to confirmed");
        break;
    case PJSIP_INV_STATE_DISCONNECTED:
        if (inv->cause) {
            c->last_code = inv->cause;
            c->last_text = inv->cause_text;
        }
        elog("$CallEndReason$0$1", "call disconnected code:%d Reason:%.*s", c->last_code,
             static_cast<int>(c->last_text.size()), c->last_text.data());
        break;
    default:
        break;
    }
    if (inv->state != PJSIP_INV_STATE_DISCONNECTED) {
        if (cb().on_call_state)
            cb().on_call_state(id, e);
        return;
    }
    PJ_LOG(4, (THIS_FILE, "Call %d is DISCONNECTED [reason=%d (%s)]", id, c->last_code, c->last_text.c_str()));
    elog("$CallDis$0$2", "call state change to disconnected");
    ktrl_engine_log_rotate(1);
    if (inv->notify && cb().on_call_state)
        cb().on_call_state(id, e);
    unsigned cnt = layer().call_cnt.load();
    while (cnt > 0 && !layer().call_cnt.compare_exchange_weak(cnt, cnt - 1)) {
    }
    // The slot goes back under the user-agent lock (see drop_call).
    PJSUA_LOCK();
    if (c->lock_codec_timer.id && var().endpt)
        pjsip_endpt_cancel_timer(var().endpt, &c->lock_codec_timer);
    c->lock_codec_timer.id = 0;
    cancel_media_update(*c);
    c->inv = nullptr;
    if (c->med_setup_pending) {
        // The set-up's completion resets the record; until then the slot keeps the dialog.
        log_both(4, "pjsua_call_on_state_changed", "Delay reset_call, wait for media channel init cb.");
        c->med_ch_deinit_pending = true;
        pjsip_dlg_inc_session(inv->dlg, &layer().mod);
        c->async_dlg = inv->dlg;
        PJSUA_UNLOCK();
        return;
    }
    log_both(4, "pjsua_call_on_state_changed", "Reset call:%d now!", id);
    drop_call(*c);
    PJSUA_UNLOCK();
}

void pjsua_call_on_new_session(pjsip_inv_session*, pjsip_event*) {}

struct InfoData {
    std::string to;
    std::string body;
    void* user_data = nullptr;
};

} // namespace

namespace pjsua_detail {

namespace {

// An INFO whose body is of a type the call does not take: 415 with the types it takes (RFC 6086 4.2.2).
void refuse_info_body(pjsip_dialog* dlg, pjsip_rx_data* rdata)
{
    const pjsip_msg_body* b = rdata->msg_info.msg->body;
    PJ_LOG(3, (THIS_FILE, "INFO of type %.*s/%.*s refused", int(b->content_type.type.size()), b->content_type.type.data(),
               int(b->content_type.subtype.size()), b->content_type.subtype.data()));
    pjsip_transaction* tsx = pjsip_rdata_get_tsx(rdata);
    pjsip_tx_data* t = nullptr;
    if (!tsx || pjsip_dlg_create_response(dlg, rdata, PJSIP_SC_UNSUPPORTED_MEDIA_TYPE, {}, &t) != PJ_SUCCESS)
        return;
    const std::string accept = "application/" + std::string(kAppInfoType) + ", application/" + std::string(kMediaControlType);
    pjsip_msg_add_hdr(t->msg, pjsip_generic_string_hdr_create(t->pool, "Accept", accept));
    pjsip_dlg_send_response(dlg, tsx, t);
}

} // namespace

void handle_rx_info(Call& c, pjsip_inv_session* inv, pjsip_rx_data* rdata)
{
    const pjsip_msg_body* b = rdata->msg_info.msg->body;
    if (!b)
        return;
    if (!pj_iequals(b->content_type.type, "application") ||
        (!pj_iequals(b->content_type.subtype, kAppInfoType) && !pj_iequals(b->content_type.subtype, kMediaControlType))) {
        refuse_info_body(inv->dlg, rdata);
        return;
    }
    std::string_view body(static_cast<const char*>(b->data), b->len);
    const pjsua_call_id id = c.index;
    auto log_info = [&] {
        // The body is masked like every other body the logs carry (both logs are uploaded).
        log_both(3, "pjsua_call_on_tsx_state_changed", "Call %d: incoming INFO:\n***", id);
    };
    if (pj_iequals(b->content_type.subtype, kAppInfoType)) {
        pjsip_dlg_respond(inv->dlg, rdata, 200, {});
        log_info();
        std::string text(body);
        if (cb().on_call_rx_app_info)
            cb().on_call_rx_app_info(id, text.c_str());
        if (cb().on_call_rx_app_info2)
            cb().on_call_rx_app_info2(id, text.data(), static_cast<unsigned>(text.size()));
        return;
    }
    MediaControl mc = parse_media_control(body);
    if (mc == MediaControl::Pause || mc == MediaControl::Resume) {
        pjsip_dlg_respond(inv->dlg, rdata, 200, {});
        log_info();
        if (cb().on_call_media_control) {
            // Stop (pause) or start (resume) receiving on the call's first video line.
            pj_status_t st = call_set_vid_strm(&c, mc == MediaControl::Pause ? PJSUA_CALL_VID_STRM_STOP_RECEIVE
                                                                              : PJSUA_CALL_VID_STRM_START_RECEIVE,
                                               nullptr);
            if (st != PJ_SUCCESS)
                PJ_LOG(4, (THIS_FILE, "Call %d: media control on the video line: %s", id, pj_strerror(st).c_str()));
            cb().on_call_media_control(id, mc == MediaControl::Pause ? 0 : 1);
        }
        return;
    }
    // Any other document is a key-frame request for the media set-up, or refused.
    pjsip_dlg_respond(inv->dlg, rdata, media_rx_keyframe_request(id, body) == PJ_SUCCESS ? 200 : 400, {});
}

} // namespace pjsua_detail

namespace {

void pjsua_call_on_tsx_state_changed(pjsip_inv_session* inv, pjsip_transaction* tsx, pjsip_event* e)
{
    Call* c = call_of(inv);
    if (!c)
        return;
    const pjsua_call_id id = c->index;
    pjsip_rx_data* rdata =
        e && e->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? e->body.tsx_state.src.rdata : nullptr;
    const bool is_info = tsx->method.name == "INFO";
    const bool is_update = tsx->method.name == "UPDATE";
    if (tsx->role == PJSIP_ROLE_UAS && tsx->state == PJSIP_TSX_STATE_TRYING && rdata && is_info) {
        handle_rx_info(*c, inv, rdata);
        return;
    }
    if (tsx->role == PJSIP_ROLE_UAC && rdata && tsx->status_code == kScRequestPending &&
        (tsx->state == PJSIP_TSX_STATE_COMPLETED || tsx->state == PJSIP_TSX_STATE_TERMINATED) &&
        (is_update || (tsx->method.name == "INVITE" && inv->state == PJSIP_INV_STATE_CONFIRMED))) {
        retry_after_glare(*c, tsx);
        return;
    }
    // Media changes of an unanswered incoming any-channel call.
    if (is_update && c->any_channel && inv->role == PJSIP_ROLE_UAS && inv->state < PJSIP_INV_STATE_CONNECTING) {
        if (tsx->role == PJSIP_ROLE_UAS && tsx->state == PJSIP_TSX_STATE_COMPLETED) {
            PJ_LOG(3, (THIS_FILE, "Call %d: EM_Changed UAS received UPDATE and handled for Relay.\n", id));
            if (cb().on_call_media_changed_update)
                cb().on_call_media_changed_update(id);
        } else if (tsx->role == PJSIP_ROLE_UAC && rdata && tsx->status_code >= 200 &&
                   (tsx->state == PJSIP_TSX_STATE_COMPLETED || tsx->state == PJSIP_TSX_STATE_TERMINATED) &&
                   pjsip_msg_has_ktrl_flag(rdata->msg_info.msg, "ChangedMedia") == 1) {
            PJ_LOG(3, (THIS_FILE, "Call %d: EM_Changed Got 200OK of UPDATE for media changed.\n", id));
            if (cb().on_call_media_changed_update_ok)
                cb().on_call_media_changed_update_ok(id);
        }
    }
    // The final response to an INFO sent through pjsua_call_send_request.
    if (is_info && tsx->role == PJSIP_ROLE_UAC && tsx->status_code >= 200 && layer().mod.id >= 0) {
        auto* d = static_cast<InfoData*>(tsx->mod_data[layer().mod.id]);
        if (d) {
            tsx->mod_data[layer().mod.id] = nullptr;
            if (cb().on_call_info_status)
                cb().on_call_info_status(id, d->to, d->body, d->user_data, tsx->status_code, tsx->status_text);
            delete d;
        }
    }
}

void pjsua_call_on_rx_offer(pjsip_inv_session* inv, const pjmedia_sdp_session* offer)
{
    Call* c = call_of(inv);
    if (!c)
        return;
    log_both(4, "pjsua_call_on_rx_offer", "Call %d: received updated media offer", c->index);
    // The offer may add or drop lines: the media set-up takes them in (as the answering side) before
    // the answer is built, so that the answer has a line for every line offered.
    int sip_err = 0;
    pjmedia_sdp_session* answer = nullptr;
    if (media_channel_init(c->index, PJSIP_ROLE_UAS, c->secure_level, inv->pool, offer, &sip_err, false, nullptr) !=
            PJ_SUCCESS ||
        media_channel_create_sdp(c->index, inv->pool, offer, &answer, &sip_err) != PJ_SUCCESS || !answer) {
        log_both(3, "pjsua_call_on_rx_offer", "Rejecting updated media offer on call %d", c->index);
        return;
    }
    pjsip_inv_set_sdp_answer(inv, answer);
}

void pjsua_call_on_rx_answer(pjsip_inv_session* inv, const pjmedia_sdp_session* answer)
{
    Call* c = call_of(inv);
    if (!c)
        return;
    pjsua_call_apply_relay_path(c, answer);
    if (inv->role == PJSIP_ROLE_UAC && acc_relay_enabled(c->acc_id)) {
        if (c->has_relay_path)
            start_relay_end_without_GetRelayPath(c->index, answer);
        else
            start_relay_end(c->index);
    }
    log_both(4, "pjsua_call_on_rx_answer", "Call %d: received updated media answer", c->index);
}

void pjsua_call_on_create_offer(pjsip_inv_session* inv, pjmedia_sdp_session** p_offer)
{
    Call* c = call_of(inv);
    if (!c)
        return;
    if (c->local_hold) {
        log_both(4, "pjsua_call_on_create_offer", "Call %d: call is on-hold locally, creating call-hold SDP ",
                 c->index);
    } else {
        log_both(4, "pjsua_call_on_create_offer", "Call %d: asked to send a new offer", c->index);
    }
    pjmedia_sdp_session* offer = nullptr;
    if (media_channel_create_sdp(c->index, inv->pool, nullptr, &offer, nullptr) == PJ_SUCCESS && offer)
        *p_offer = offer;
}

void run_media_update(Call& c, pj_status_t status, int context)
{
    pjsip_inv_session* inv = c.inv;
    const pjsua_call_id id = c.index;
    if (status != PJ_SUCCESS) {
        if (cb().on_call_sdp_neg_failed) {
            cb().on_call_sdp_neg_failed(id, 0, 0);
            cb().on_call_sdp_neg_failed(id, 1, 0);
        }
        PJ_LOG(3, (THIS_FILE, "SDP negotiation has failed: %s", pj_strerror(status).c_str()));
        media_prov_clean_up(id);
        // An offer with nothing this side can take, or an answer that does not fit the offer: 488.
        if (inv->state != PJSIP_INV_STATE_NULL && inv->state != PJSIP_INV_STATE_CONFIRMED)
            end_session(c, kScNotAcceptableHere, {}, nullptr);
        return;
    }
    const pjmedia_sdp_session* local = nullptr;
    const pjmedia_sdp_session* remote = nullptr;
    pjmedia_sdp_neg_get_active_local(inv->neg, &local);
    pjmedia_sdp_neg_get_active_remote(inv->neg, &remote);
    if (remote)
        update_remote_ktrl_profile(&c, remote);
    pj_status_t st = media_channel_update(id, local, remote, context);
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Unable to create media session: %s", pj_strerror(st).c_str()));
        end_session(c, kScNotAcceptableHere, {}, nullptr);
        return;
    }
    lock_codec(c);
    if (c.media_update_pending)
        schedule_media_update(c, 0); // the exchange it waited for is over
    if (cb().on_call_media_state && c.inv)
        cb().on_call_media_state(id);
}

void pjsua_call_on_media_update(pjsip_inv_session* inv, pj_status_t status, int context)
{
    Call* c = call_of(inv);
    if (c)
        run_media_update(*c, status, context);
}

void pjsua_call_on_redirected(pjsip_inv_session* inv, const pjsip_uri*, const pjsip_event*)
{
    if (Call* c = call_of(inv))
        PJ_LOG(4, (THIS_FILE, "Call %d: redirection is not followed", c->index));
}

void pjsua_call_on_media_showup(pjsip_inv_session* inv)
{
    if (Call* c = call_of(inv))
        media_channel_showup(c->index);
}

// The session's media-alive timer, under the dialog lock: media that arrived on any line of the call since the
// last check keeps the call up for PJSIP_INV_MEDIA_ALIVE_SEC more.
void pjsua_call_on_media_check(pjsip_inv_session* inv)
{
    Call* c = call_of(inv);
    if (!c)
        return;
    const pj_uint32_t rx = c->media_rx.n.load(std::memory_order_relaxed);
    if (rx == c->media_rx_seen)
        return;
    c->media_rx_seen = rx;
    pj_time_val deadline = pj_timer_heap_now(pjsip_endpt_get_timer_heap(inv->endpt));
    deadline.sec += PJSIP_INV_MEDIA_ALIVE_SEC;
    c->media_deadline = deadline;
}

void pjsua_call_on_wait_wakeup_end(pjsip_inv_session* inv)
{
    if (!cb().on_wait_wakeup_timeout || !inv->dlg)
        return;
    pjsip_dialog* dlg = inv->dlg;
    const pjsip_sip_uri* lu = dlg->local.info ? pjsip_uri_as_sip(dlg->local.info->uri) : nullptr;
    const pjsip_sip_uri* ru = dlg->remote.info ? pjsip_uri_as_sip(dlg->remote.info->uri) : nullptr;
    std::string local = lu ? std::string(lu->user) : std::string();
    std::string remote = ru ? std::string(ru->user) : std::string();
    std::string cid = dlg->call_id ? std::string(dlg->call_id->id) : std::string();
    cb().on_wait_wakeup_timeout(lu ? local.c_str() : nullptr, ru ? remote.c_str() : nullptr, cid.c_str());
}

// Whether the account's calls use the relay transport.
bool acc_relay_enabled(pjsua_acc_id acc_id)
{
    if (acc_id < 0 || acc_id >= PJSUA_MAX_ACC || !var().acc[acc_id].valid)
        return relay_strategy_on(nullptr);
    return relay_strategy_on(&var().acc[acc_id]);
}

pj_status_t apply_call_setting(Call& c, const pjsua_call_setting* opt)
{
    if (!opt)
        return PJ_SUCCESS;
    if (opt->aud_cnt > 1 || opt->vid_cnt > PJSUA_MAX_VID_CHANNELS) {
        PJ_LOG(3, (THIS_FILE, "Failed to apply call setting"));
        return PJ_EINVAL;
    }
    c.opt = *opt;
    c.opt_applied = true;
    return PJ_SUCCESS;
}

} // namespace

// ---- relay end (the relay session comes with the relay transport) -----------------------------------

int init_relay_end_info(pjsua_call_id call_id, const std::string& caller_uri, const std::string& dest_uri)
{
    pj::PoolPtr pool = pj::makePool("relay-end-info", 512, 512);
    pjsip_uri* caller = pjsip_parse_uri(pool.get(), pj_strdup_sv(pool.get(), caller_uri));
    if (!caller) {
        PJ_LOG(3, (THIS_FILE, "init_relay_end_info, Failed to parse caller_uri"));
        return -1;
    }
    pjsip_uri* dest = pjsip_parse_uri(pool.get(), pj_strdup_sv(pool.get(), dest_uri));
    if (!dest) {
        PJ_LOG(3, (THIS_FILE, "init_relay_end_info, Failed to parse dest_uri"));
        return -1;
    }
    Call& c = g_calls[call_id];
    copy_user(c.caller_user, user_of(caller));
    copy_user(c.callee_user, user_of(dest));
    return 0;
}

int pjsua_call_media_channel_type(pjsua_call_id call_id)
{
    if (call_id < 0 || call_id >= static_cast<pjsua_call_id>(PJSUA_MAX_CALLS))
        return 0;
    {
        PJSUA_LOCK();
        const Call& c = g_calls[call_id];
        const bool live = c.in_use && (c.inv || c.async_dlg);
        PJSUA_UNLOCK();
        if (!live)
            return 0; // (no call: nothing to hold, and nothing to log)
    }
    // the lines are written under the dialog's lock (a media update): the call is held, not only the UA lock
    CallLock lock("pjsua_call_media_channel_type()", call_id);
    if (lock.status() != PJ_SUCCESS)
        return 0;
    const Call& c = lock.call();
    for (unsigned i = 0; c.in_use && i < c.med_cnt; ++i)
        if (c.media[i].type == PJMEDIA_TYPE_AUDIO && c.media[i].tp)
            return c.media[i].tp->channel_type();
    return 0;
}

pj_status_t start_relay_end(pjsua_call_id call_id)
{
    return relay_end_start_discovery(g_calls[call_id]);
}

pj_status_t start_relay_end_without_GetRelayPath(pjsua_call_id call_id, const pjmedia_sdp_session*)
{
    return relay_end_start_known_path(g_calls[call_id]);
}

// ---- operations ----------------------------------------------------------------------------------

pj_status_t pjsua_call_make_call(pjsua_acc_id acc_id, const std::string& dst_uri, const pjsua_call_setting* opt,
                                 void* user_data, const pjsua_msg_data* msg_data, pjsua_call_id* p_call_id)
{
    if (p_call_id)
        *p_call_id = PJSUA_INVALID_ID;
    PJ_LOG(4, (THIS_FILE, "Engine version:%s,Making call with acc #%d to %.*s", PJSUA_ENGINE_VERSION, acc_id,
               static_cast<int>(dst_uri.size()), dst_uri.data()));
    Data& d = var();
    if (!d.mutex || !layer().inited)
        return PJ_EINVALIDOP;
    PJSUA_LOCK();
    if (!pjsua_acc_is_valid(acc_id)) {
        PJ_LOG(1, (THIS_FILE, "Unable to make call because account is not valid"));
        PJSUA_UNLOCK();
        return PJ_EINVALIDOP;
    }
    pjsua_call_id call_id = alloc_call_id();
    if (call_id == PJSUA_INVALID_ID) {
        ++layer().slot_refusals;
        PJ_LOG(1, (THIS_FILE, "Error making call: %s (%u in a row)", pj_strerror(PJ_ETOOMANY).c_str(),
                   layer().slot_refusals.load()));
        PJSUA_UNLOCK();
        return PJ_ETOOMANY;
    }
    layer().slot_refusals = 0;
    Call& c = g_calls[call_id];
    reset_call(c);
    c.index = call_id;
    c.in_use = true;
    c.acc_id = acc_id;
    c.role = PJSIP_ROLE_UAC;
    c.user_data = user_data;
    c.start_time = now();
    c.relay_flag = true; // our INVITE carries "GSLBRelayPath"
    Account& acc = d.acc[acc_id];
    pj_status_t st = apply_call_setting(c, opt);
    if (st != PJ_SUCCESS) {
        reset_call(c);
        PJSUA_UNLOCK();
        return st;
    }
    if (init_relay_end_info(call_id, acc.cfg.id, dst_uri) != 0) {
        PJ_LOG(1, (THIS_FILE, "Failed to init_relay_end_info"));
        reset_call(c);
        PJSUA_UNLOCK();
        return PJSIP_EINVALIDREQURI;
    }
    elog("$MakeCall$1$0", "%s|Making call with acc #%d to %.*s", c.callee_user, acc_id, static_cast<int>(dst_uri.size()),
         dst_uri.data());
    pjsip_dialog* dlg = nullptr;
    {
        pj::PoolPtr pool = pj::makePool("pjsua-dst", 512, 512);
        if (!pjsip_parse_uri(pool.get(), pj_strdup_sv(pool.get(), dst_uri))) {
            PJ_LOG(1, (THIS_FILE, "Unable to make call: %s", pj_strerror(PJSIP_EINVALIDREQURI).c_str()));
            reset_call(c);
            PJSUA_UNLOCK();
            return PJSIP_EINVALIDREQURI;
        }
    }
    st = pjsip_dlg_create_uac(pjsip_ua_instance(d.endpt), "<" + acc.cfg.id + ">", acc_contact(acc), "<" + dst_uri + ">",
                              dst_uri, &dlg);
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Dialog creation failed: %s", pj_strerror(st).c_str()));
        reset_call(c);
        PJSUA_UNLOCK();
        return st;
    }
    // The dialog is new: no other thread can hold it, so the try cannot fail, and the user-agent lock
    // held here is not ordered before dialog locks (session callbacks take it after theirs).
    pjsip_dlg_try_inc_lock(dlg);
    pjsip_dlg_inc_session(dlg, &layer().mod);
    c.async_dlg = dlg;
    dlg->mod_data[layer().mod.id] = &c;
    if (pjsip_route_hdr* routes = acc_route_list(dlg->pool, acc)) {
        pjsip_dlg_set_route_set(dlg, routes);
        pjsip_dlg_set_acc_route_set(dlg, routes);
    }
    pjsip_auth_clt_set_credentials(&dlg->auth_sess, acc.cfg.cred_info);
    if (msg_data)
        c.out_msg_data = *msg_data;
    int sip_err = 0;
    c.med_setup_pending = true;
    st = media_channel_init(call_id, PJSIP_ROLE_UAC, 0, dlg->pool, nullptr, &sip_err, true,
                            &on_make_call_med_tp_complete);
    if (st == PJ_SUCCESS) {
        c.med_setup_pending = false;
        st = make_call_complete(call_id, nullptr);
        if (st != PJ_SUCCESS) {
            // The completion reported and released the call.
            pjsip_dlg_dec_lock(dlg);
            PJSUA_UNLOCK();
            return st;
        }
    } else if (st != PJ_EPENDING) {
        c.med_setup_pending = false;
        PJ_LOG(1, (THIS_FILE, "Error initializing media channel: %s", pj_strerror(st).c_str()));
        drop_call(c);
        pjsip_dlg_dec_lock(dlg);
        PJSUA_UNLOCK();
        return st;
    }
    if (p_call_id)
        *p_call_id = call_id;
    pjsip_dlg_dec_lock(dlg);
    PJSUA_UNLOCK();
    return PJ_SUCCESS;
}

pj_status_t pjsua_call_answer(pjsua_call_id call_id, unsigned code, const std::string& reason,
                              const pjsua_msg_data* msg_data)
{
    return pjsua_call_answer2(call_id, nullptr, code, reason, msg_data);
}

pj_status_t pjsua_call_answer2(pjsua_call_id call_id, const pjsua_call_setting* opt, unsigned code,
                               const std::string& reason, const pjsua_msg_data* msg_data)
{
    if (!valid_id(call_id))
        return PJ_EINVAL;
    CallLock lock("pjsua_call_answer()", call_id);
    pj_status_t st = lock.status();
    if (st != PJ_SUCCESS)
        return st;
    Call* c = &lock.call();
    if (code == 200) {
        log_both(4, "$UserAnswer$1$1", "Answering call %d: code=%u", call_id, code);
    }
    if (opt) {
        if (c->opt_applied && std::memcmp(&c->opt, opt, sizeof *opt) != 0) {
            log_both(3, "pjsua_call_answer2", "The call setting changes is ignored.");
        } else if (!c->opt_applied) {
            st = apply_call_setting(*c, opt);
        }
    }
    if (st == PJ_SUCCESS && !c->inv)
        st = PJSIP_ESESSIONTERMINATED;
    if (st == PJ_SUCCESS && c->med_setup_pending && code >= 200) {
        log_both(4, "pjsua_call_answer2", "Pending answering call %d upon completion of media transport", call_id);
        c->answer_pending = true;
        c->answer_code = static_cast<int>(code);
        c->answer_reason = reason;
        c->answer_opt = opt ? *opt : c->opt;
        c->answer_msg_data = msg_data ? *msg_data : pjsua_msg_data{};
    } else if (st == PJ_SUCCESS) {
        st = send_answer(*c, static_cast<int>(code), reason, opt, msg_data);
    }
    return st;
}

// valid_id, logging a refused id under the operation's name (engine log and event log).
static bool valid_id_or_log(pjsua_call_id call_id, const char* op)
{
    if (valid_id(call_id))
        return true;
    log_both(1, op, "%s(): invalid call id %d", op, call_id);
    return false;
}

pj_status_t pjsua_call_hangup(pjsua_call_id call_id, unsigned code, const std::string& reason,
                              const pjsua_msg_data* msg_data)
{
    if (!valid_id_or_log(call_id, "pjsua_call_hangup"))
        return PJ_EINVAL;
    CallLock lock("pjsua_call_hangup()", call_id);
    pj_status_t st = lock.status();
    if (st != PJ_SUCCESS)
        return st;
    Call* c = &lock.call();
    log_both(4, code == 0 ? "$UserHangup$1$1" : "$ErrorHangup$2$1", "Call %d hanging up: code=%u..", call_id, code);
    int sc = static_cast<int>(code);
    if (sc == 0) {
        if (c->inv && c->inv->state == PJSIP_INV_STATE_CONFIRMED)
            sc = PJSIP_SC_OK;
        else if (c->role == PJSIP_ROLE_UAS)
            sc = kScDecline;
        else
            sc = PJSIP_SC_REQUEST_TERMINATED;
    }
    if (c->med_setup_pending) {
        const bool unanswered_incoming =
            c->role == PJSIP_ROLE_UAS && (!c->inv || c->inv->state < PJSIP_INV_STATE_CONNECTING);
        if (unanswered_incoming && sc >= 300) {
            log_both(4, "pjsua_call_hangup", "Pending answering call %d upon completion of media transport",
                     call_id);
            c->answer_pending = true;
            c->answer_code = sc;
            c->answer_reason = reason;
            c->answer_opt = c->opt;
            c->answer_msg_data = msg_data ? *msg_data : pjsua_msg_data{};
        } else {
            log_both(4, "pjsua_call_hangup", "Pending call %d hangup upon completion of media transport", call_id);
            c->hanging_up = true;
            c->hangup_pending = true;
            c->hangup_code = code ? sc : PJSIP_SC_REQUEST_TERMINATED;
            c->hangup_reason = reason;
        }
        return PJ_SUCCESS;
    }
    c->hanging_up = true;
    if (c->inv) {
        st = end_session(*c, sc, reason, msg_data);
        if (st != PJ_SUCCESS)
            PJ_LOG(3, (THIS_FILE, "Failed to end the session of call %d: %s", call_id, pj_strerror(st).c_str()));
    }
    if (c->lock_codec_timer.id && var().endpt)
        pjsip_endpt_cancel_timer(var().endpt, &c->lock_codec_timer);
    c->lock_codec_timer.id = 0;
    return st;
}

void pjsua_call_hangup_all()
{
    log_both(4, "pjsua_call_hangup_all", "Hangup all calls..");
    // The slots in use are read under the user-agent lock; the hang-ups take it again with their dialogs.
    std::vector<pjsua_call_id> ids;
    PJSUA_LOCK();
    for (unsigned i = 0; i < max_calls(); ++i)
        if (g_calls[i].in_use)
            ids.push_back(static_cast<pjsua_call_id>(i));
    PJSUA_UNLOCK();
    for (pjsua_call_id id : ids)
        pjsua_call_hangup(id, 0, {}, nullptr);
}

namespace {

// Creates the new offer and sends it in an UPDATE or a re-INVITE.
pj_status_t send_offer(Call& c, bool reinvite, const pjsua_msg_data* md, bool changed_media, const char* tag)
{
    pjsip_inv_session* inv = c.inv;
    if (!inv)
        return PJSIP_ESESSIONTERMINATED;
    pjmedia_sdp_session* sdp = nullptr;
    pj_status_t st = media_channel_create_sdp(c.index, inv->pool, nullptr, &sdp, nullptr);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Unable to get SDP from media endpoint: %s", pj_strerror(st).c_str()));
        elog(tag, "Unable to get SDP from media endpoint");
        return st;
    }
    pjsip_tx_data* tdata = nullptr;
    st = reinvite ? pjsip_inv_reinvite(inv, {}, sdp, &tdata) : pjsip_inv_update(inv, {}, sdp, &tdata);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Unable to create %s request: %s", reinvite ? "re-INVITE" : "UPDATE", pj_strerror(st).c_str()));
        elog(tag, "Unable to create %s request", reinvite ? "re-INVITE" : "UPDATE");
        return st;
    }
    if (md) {
        add_msg_data(tdata, md);
    } else if (changed_media) {
        static constexpr const char* kFlags[] = {"ChangedMedia"};
        pjsip_msg_add_ktrl_flags(tdata->pool, tdata->msg, kFlags);
    }
    st = pjsip_inv_send_msg(inv, tdata);
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Unable to send %s request: %s", reinvite ? "re-INVITE" : "UPDATE", pj_strerror(st).c_str()));
        elog(tag, "Unable to send %s request", reinvite ? "re-INVITE" : "UPDATE");
        return st;
    }
    c.local_hold = false;
    return PJ_SUCCESS;
}

} // namespace

pj_status_t pjsua_call_reinvite2(pjsua_call_id call_id, const pjsua_call_setting* opt, const pjsua_msg_data* msg_data)
{
    if (!valid_id(call_id))
        return PJ_EINVAL;
    CallLock lock("pjsua_call_reinvite()", call_id);
    pj_status_t st = lock.status();
    if (st != PJ_SUCCESS)
        return st;
    Call* c = &lock.call();
    if (!c->inv || c->inv->state != PJSIP_INV_STATE_CONFIRMED) {
        log_both(3, "pjsua_call_reinvite2", "Can not re-INVITE call that is not confirmed");
        return PJSIP_ESESSIONSTATE;
    }
    log_both(4, "pjsua_call_reinvite2", "Sending re-INVITE on call %d", call_id);
    st = apply_call_setting(*c, opt);
    if (st == PJ_SUCCESS)
        st = send_offer(*c, true, msg_data, false, "pjsua_call_reinvite2");
    return st;
}

pj_status_t pjsua_call_update2(pjsua_call_id call_id, const pjsua_call_setting* opt, const pjsua_msg_data* msg_data)
{
    if (!valid_id(call_id))
        return PJ_EINVAL;
    CallLock lock("pjsua_call_update()", call_id);
    pj_status_t st = lock.status();
    if (st != PJ_SUCCESS)
        return st;
    Call* c = &lock.call();
    log_both(4, "pjsua_call_update2", "Sending UPDATE on call %d", call_id);
    st = apply_call_setting(*c, opt);
    if (st == PJ_SUCCESS)
        st = send_offer(*c, false, msg_data, false, "pjsua_call_update2");
    return st;
}

pj_status_t pjsua_call_update3(pjsua_call_id call_id, const pjsua_call_setting* opt, unsigned options,
                               const pjsua_msg_data* msg_data)
{
    if (!valid_id(call_id) || !opt)
        return PJ_EINVAL;
    CallLock lock("pjsua_call_update3()", call_id);
    pj_status_t st = lock.status();
    if (st != PJ_SUCCESS)
        return st;
    Call* c = &lock.call();
    apply_media_setting(*c, *opt);
    const bool changed = options == 1 && !msg_data;
    if (exchange_running(c->inv) && !msg_data) {
        // Our own offer (the one after ICE, a relay set-up, a codec lock, an earlier switch) or the peer's is
        // still out: the new setting goes in the next offer, sent when that exchange is over, so that the
        // change is not lost.
        log_both(4, "pjsua_call_update3", "Call %d: an offer/answer exchange is running, the UPDATE waits for its end",
                 call_id);
        c->media_update_changed = c->media_update_changed || changed;
        c->media_update_setting = *opt;
        c->media_update_has_setting = true;
        if (!c->media_update_pending) {
            c->media_update_pending = true;
            c->media_update_tries = 0;
            schedule_media_update(*c, kMediaUpdateRetryMs);
        }
        return PJ_EPENDING;
    }
    log_both(4, "pjsua_call_update3", "Sending UPDATE on call %d", call_id);
    st = send_offer(*c, false, msg_data, options == 1, "pjsua_call_update3");
    if (st == PJ_SUCCESS)
        cancel_media_update(*c); // this offer carries the setting a queued one would have sent
    return st;
}

pj_status_t pjsua_call_send_request(pjsua_call_id call_id, const std::string& method, const pjsua_msg_data* msg_data,
                                    void* user_data)
{
    if (!valid_id(call_id) || method.empty())
        return PJ_EINVAL;
    CallLock lock("pjsua_call_send_request", call_id);
    pj_status_t st = lock.status();
    if (st != PJ_SUCCESS)
        return st;
    pjsip_dialog* dlg = lock.dialog();
    log_both(4, "pjsua_call_send_request", "Call %d sending %.*s request..", call_id,
             static_cast<int>(method.size()), method.data());
    pjsip_method m;
    pjsip_method_init_np(&m, pj_strdup_sv(dlg->pool, method));
    pjsip_tx_data* tdata = nullptr;
    st = pjsip_dlg_create_request(dlg, &m, -1, &tdata);
    if (st == PJ_SUCCESS) {
        add_msg_data(tdata, msg_data);
        InfoData* d = nullptr;
        if (m.name == "INFO") {
            d = new InfoData;
            char buf[512];
            int n = dlg->remote.info ? pjsip_uri_print(PJSIP_URI_IN_FROMTO_HDR, dlg->remote.info->uri, buf, sizeof buf) : 0;
            d->to = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
            d->body = msg_data ? msg_data->msg_body : std::string();
            d->user_data = user_data;
        }
        st = pjsip_dlg_send_request(dlg, tdata, d ? layer().mod.id : -1, d);
        if (st != PJ_SUCCESS) {
            PJ_LOG(3, (THIS_FILE, "Unable to send %s: %s", method.c_str(), pj_strerror(st).c_str()));
            delete d;
        }
    }
    return st;
}

pj_status_t pjsua_call_send_app_info_text(pjsua_call_id call_id, const char* body, unsigned len)
{
    if (!valid_id_or_log(call_id, "pjsua_call_send_app_info"))
        return PJ_EINVAL;
    bool confirmed = false;
    {
        CallLock lock("pjsua_call_send_app_info()", call_id);
        if (lock.status() != PJ_SUCCESS)
            return lock.status();
        const Call& c = lock.call();
        confirmed = c.inv && c.inv->state == PJSIP_INV_STATE_CONFIRMED;
    }
    if (!confirmed)
        return PJ_EIGNORED;
    pjsua_msg_data md;
    md.content_type = "application/app_info+json";
    md.msg_body.assign(body ? body : "", body ? len : 0);
    pj_status_t st = pjsua_call_send_request(call_id, "INFO", &md);
    if (st != PJ_SUCCESS)
        PJ_LOG(3, (THIS_FILE, "Failed video stream indication via SIP INFO: %s", pj_strerror(st).c_str()));
    return st;
}

pj_status_t pjsua_call_send_app_info(pjsua_call_id call_id, const char* body)
{
    return pjsua_call_send_app_info_text(call_id, body, body ? static_cast<unsigned>(std::strlen(body)) : 0);
}

namespace {

// Runs read(transport) on media line med_idx in use of a call, holding the call.
template <class Read>
pj_status_t read_line_transport(const char* what, pjsua_call_id call_id, unsigned med_idx, Read read)
{
    if (!valid_id(call_id))
        return PJ_EINVAL;
    CallLock lock(what, call_id);
    if (lock.status() != PJ_SUCCESS)
        return lock.status();
    const Call& c = lock.call();
    if (med_idx >= c.med_cnt || !c.media[med_idx].tp)
        return PJ_ENOTFOUND;
    return read(c.media[med_idx].tp);
}

} // namespace

pj_status_t pjsua_call_get_med_transport_info(pjsua_call_id call_id, unsigned med_idx, pjmedia_transport_info* info)
{
    if (!info)
        return PJ_EINVAL;
    return read_line_transport("pjsua_call_get_med_transport_info()", call_id, med_idx,
                               [info](pjmedia_transport* tp) { return tp->get_info(info); });
}

pj_status_t pjsua_call_get_srtp_info(pjsua_call_id call_id, unsigned med_idx, pjmedia_srtp_info* info)
{
    if (!info)
        return PJ_EINVAL;
    return read_line_transport("pjsua_call_get_srtp_info()", call_id, med_idx,
                               [info](pjmedia_transport* tp) { return pjmedia_transport_srtp_get_info(tp, info); });
}

pj_status_t pjsua_call_get_info(pjsua_call_id call_id, pjsua_call_info* info)
{
    if (!valid_id(call_id) || !info)
        return PJ_EINVAL;
    *info = pjsua_call_info{};
    CallLock lock("pjsua_call_get_info()", call_id);
    if (lock.status() != PJ_SUCCESS)
        return lock.status();
    const Call* c = &lock.call();
    const pjsip_dialog* dlg = lock.dialog();
    auto print = [](const pjsip_uri* uri, pjsip_uri_context_e ctx) {
        char buf[512];
        int n = uri ? pjsip_uri_print(ctx, uri, buf, sizeof buf) : 0;
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    info->id = call_id;
    info->role = dlg->role;
    info->acc_id = c->acc_id;
    info->local_info = dlg->local.info ? print(dlg->local.info->uri, PJSIP_URI_IN_FROMTO_HDR) : std::string();
    info->local_contact = dlg->local.contact ? print(dlg->local.contact->uri, PJSIP_URI_IN_CONTACT_HDR) : std::string();
    info->remote_info = dlg->remote.info ? print(dlg->remote.info->uri, PJSIP_URI_IN_FROMTO_HDR) : std::string();
    info->remote_contact =
        dlg->remote.contact ? print(dlg->remote.contact->uri, PJSIP_URI_IN_CONTACT_HDR) : std::string();
    info->remote_target = print(dlg->target, PJSIP_URI_IN_REQ_URI).substr(0, 128);
    info->call_id = dlg->call_id ? std::string(dlg->call_id->id) : std::string();
    info->setting = c->opt;
    if (c->inv) {
        info->state = c->inv->state;
        info->cancelling = c->inv->cancelling ? 1 : 0;
    } else {
        info->state = c->last_code >= 300 || c->hanging_up ? PJSIP_INV_STATE_DISCONNECTED : PJSIP_INV_STATE_NULL;
    }
    info->state_text = pjsip_inv_state_name(info->state);
    info->last_status = c->last_code;
    info->last_status_text = c->last_text;
    info->rem_aud_cnt = c->rem_aud_cnt;
    info->rem_vid_cnt = c->rem_vid_cnt;
    info->media_cnt = c->med_cnt;
    for (unsigned i = 0; i < c->med_cnt && i < PJSUA_MAX_CALL_MEDIA; ++i) {
        info->media[i] = {i, c->media[i].type, c->media[i].dir, c->media[i].state};
        if (i == static_cast<unsigned>(c->audio_idx))
            info->media_status = c->media[i].state;
    }
    pj_time_val t = now();
    if (c->conn_time.sec || c->conn_time.msec) {
        info->connect_duration = t;
        PJ_TIME_VAL_SUB(info->connect_duration, c->conn_time);
    }
    info->total_duration = t;
    PJ_TIME_VAL_SUB(info->total_duration, c->start_time);
    info->any_channel = c->any_channel ? 1 : 0;
    return PJ_SUCCESS;
}

pj_bool_t pjsua_call_is_active(pjsua_call_id call_id)
{
    if (!valid_id(call_id))
        return PJ_FALSE;
    const Call& c = g_calls[call_id];
    return c.in_use && (c.inv || c.async_dlg) ? PJ_TRUE : PJ_FALSE;
}

unsigned pjsua_call_get_count() { return layer().call_cnt; }

void* pjsua_call_get_user_data(pjsua_call_id call_id)
{
    return valid_id(call_id) ? g_calls[call_id].user_data : nullptr;
}

// ---- start and stop ------------------------------------------------------------------------------

namespace pjsua_detail {

pj_status_t pjsua_call_subsys_init()
{
    Data& d = var();
    CallLayer& l = layer();
    for (int i = 0; i < PJSUA_MAX_CALLS; ++i) {
        g_calls[i].async_dlg = nullptr;
        reset_call(g_calls[i]);
        g_calls[i].index = i;
    }
    l.call_cnt = 0;
    l.slot_refusals = 0;
    l.lock_timeouts = 0;
    pj_status_t st = PJ_SUCCESS;
    if (!pjsip_ua_instance(d.endpt))
        st = pjsip_ua_init_module(d.endpt);
    if (st != PJ_SUCCESS)
        return st;
    pjsip_inv_callback icb;
    icb.on_state_changed = &pjsua_call_on_state_changed;
    icb.on_new_session = &pjsua_call_on_new_session;
    icb.on_tsx_state_changed = &pjsua_call_on_tsx_state_changed;
    icb.on_rx_offer = &pjsua_call_on_rx_offer;
    icb.on_rx_answer = &pjsua_call_on_rx_answer;
    icb.on_create_offer = &pjsua_call_on_create_offer;
    icb.on_media_update = &pjsua_call_on_media_update;
    icb.on_redirected = &pjsua_call_on_redirected;
    icb.on_media_showup = &pjsua_call_on_media_showup;
    icb.on_wait_wakeup_end = &pjsua_call_on_wait_wakeup_end;
    icb.on_media_check = &pjsua_call_on_media_check;
    st = pjsip_inv_usage_init(d.endpt, &icb);
    if (st != PJ_SUCCESS)
        return st;
    l.mod = pjsip_module{};
    l.mod.name = "mod-pjsua-call";
    l.mod.priority = PJSIP_MOD_PRIORITY_APPLICATION;
    l.mod.on_rx_request = &call_on_rx_request;
    st = pjsip_endpt_register_module(d.endpt, &l.mod);
    if (st != PJ_SUCCESS) {
        pjsip_inv_usage_destroy(d.endpt);
        return st;
    }
    pjsua_aud_callbacks = pjsua_aud_callback_table{};
    pjsua_aud_callbacks.on_network_indication = d.cfg.cb.on_network_indication;
    pjsua_aud_callbacks.audio_sampling_mode = &pjsua_ktrl_audio_sampling_mode;
    l.inited = true;
    return PJ_SUCCESS;
}

void call_shutdown_all()
{
    if (!layer().inited)
        return;
    pjsua_call_hangup_all();
    // Let the BYEs, CANCELs and answers go out (the worker threads poll when there are any).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline) {
        bool busy = false;
        PJSUA_LOCK();
        for (unsigned i = 0; i < max_calls(); ++i)
            busy = busy || g_calls[i].in_use;
        PJSUA_UNLOCK();
        if (!busy)
            break;
        if (var().threads.empty())
            pjsua_handle_events(10);
        else
            pj_thread_sleep(10);
    }
}

void call_refresh_account_calls(pjsua_acc_id acc_id)
{
    if (!layer().inited)
        return;
    // The contact and first route are read under the user-agent lock; the refreshes run without it,
    // each under its call's dialog lock only.
    pj::PoolPtr pool = pj::makePool("pjsua-refresh", 1000, 1000);
    std::string contact;
    const pjsip_route_hdr* first = nullptr;
    std::vector<pjsua_call_id> ids;
    PJSUA_LOCK();
    if (pjsua_acc_is_valid(acc_id)) {
        const Account& acc = var().acc[acc_id];
        contact = acc.contact.empty() ? acc_contact(acc) : acc.contact;
        if (const pjsip_route_hdr* list = acc_route_list(pool.get(), acc); list && list->next != list)
            first = static_cast<const pjsip_route_hdr*>(list->next);
        for (unsigned i = 0; i < PJSUA_MAX_CALLS; ++i)
            if (g_calls[i].in_use && g_calls[i].acc_id == acc_id && g_calls[i].inv)
                ids.push_back(static_cast<pjsua_call_id>(i));
    }
    PJSUA_UNLOCK();
    for (pjsua_call_id id : ids) {
        CallLock lock("call_refresh_account_calls()", id);
        if (lock.status() != PJ_SUCCESS)
            continue;
        // The slot may have been reused for another call since it was listed.
        Call& c = lock.call();
        if (c.inv && c.acc_id == acc_id)
            refresh_sip_dialog(c.inv, contact, first, false);
    }
}

void call_subsys_destroy()
{
    CallLayer& l = layer();
    if (!l.inited)
        return;
    l.inited = false;
    for (int i = 0; i < PJSUA_MAX_CALLS; ++i) {
        Call& c = g_calls[i];
        if (c.in_use) {
            c.inv = nullptr; // the INVITE module frees its sessions
            drop_call(c);
        }
    }
    pjsip_endpoint* e = var().endpt;
    pjsip_endpt_unregister_module(e, &l.mod);
    pjsip_inv_usage_destroy(e);
    pjsip_ua_destroy(e);
    l.mod.id = -1;
    l.call_cnt = 0;
    pjsua_aud_callbacks = pjsua_aud_callback_table{};
}

} // namespace pjsua_detail
