/*
 * Keeps a SIP binding alive at a registrar, with one REGISTER outstanding per client. The create
 * call comes first, then init stores the checked texts; register or unregister builds a request,
 * and the send call numbers it and hands it to the endpoint. The transaction's outcome returns to
 * a callback that answers a challenge or raises a too short interval by sending again, and
 * otherwise reports to the user. A 2xx to a registration arms a timer, which builds and sends the
 * next one. A set of live clients and a reference count decide when a destroyed client's memory
 * goes.
 */
#include "pjsip/sip_reg.h"

#include "pjsip/sip_errno.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_stateful_util.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <set>

namespace {

constexpr const char* THIS_FILE = "sip_reg.c";

// The send call derives the kind from the Expires header of the outgoing request. The answer's
// handling depends on it: only a registration is retried after a 423 or gets a refresh timer after
// a 2xx.
enum regc_op { REGC_IDLE, REGC_REGISTERING, REGC_UNREGISTERING };

} // namespace

// State of one registration client. The timer entry is a member, so it must be cancelled before
// the memory is freed.
struct pjsip_regc {
    pjsip_endpoint* endpt = nullptr;
    void* token = nullptr;
    pjsip_regc_cb cb = nullptr;
    pjsip_regc_net_type_src net_type_src = nullptr;
    // Recursive because the transaction and timer callbacks call pjsip_regc_register while already
    // holding it, and that method locks again.
    std::recursive_mutex lock;
    // Atomic because BusyRef increments it without necessarily holding the client's lock; the
    // decrement and the test for zero are done under the lock.
    std::atomic<int> busy_ctr{0};
    bool delete_flag = false;

    // Pending transaction: the busy flag, the transaction sent last and when (timer-heap clock, ms).
    bool has_tsx = false;
    // Atomic because the endpoint stores it through a pointer while the client's lock is released.
    // It keeps its value after an answer, so has_tsx tells whether something is pending; this
    // pointer is only compared and logged, and must not be dereferenced.
    std::atomic<pjsip_transaction*> last_tsx{nullptr};
    pj_int64_t last_send_ms = 0;
    regc_op current_op = REGC_IDLE;

    std::string srv_url, from_url, to_url, call_id;
    // removed_contacts holds bindings dropped by pjsip_regc_update_contact; the next REGISTER
    // lists them with expires 0 so that the registrar forgets them.
    std::vector<std::string> contacts, removed_contacts;
    std::vector<std::string> route_set;
    std::vector<std::pair<std::string, std::string>> hdrs;
    std::string via_host;
    int via_port = 0;
    // Number of the last request sent; pjsip_regc_send increments it before use.
    pj_int32_t cseq = 0;
    pj_uint32_t expires = PJSIP_REGC_EXPIRATION_NOT_SPECIFIED;
    bool auto_reg = false;
    pjsip_auth_clt_sess auth_sess;
    pj_timer_entry timer;
    // Due time of the refresh on the timer-heap clock, with 0 meaning that none is armed.
    pj_int64_t next_reg_ms = 0;
};

namespace {

pj_int64_t now_ms(pjsip_regc* regc)
{
    return PJ_TIME_VAL_MSEC(pj_timer_heap_now(pjsip_endpt_get_timer_heap(regc->endpt)));
}

// The clients not yet destroyed. A transaction's answer or time-out can come after its client was
// destroyed (the client does not wait for it): the callback looks here before touching the client.
// Lock order: this lock, then a client's lock.
std::mutex g_live_lock;
std::set<pjsip_regc*>& g_live = *new std::set<pjsip_regc*>; // outlives static destruction

// Leaves the live set first, so that a late transaction callback no longer finds the client, then
// cancels the timer, then frees. Erasing a client that pjsip_regc_destroy already took out does
// nothing. The caller must not hold the client's lock, since the live lock comes first in the
// order and the mutex is freed with the client.
void do_destroy(pjsip_regc* regc)
{
    {
        std::lock_guard live(g_live_lock);
        g_live.erase(regc);
    }
    pjsip_endpt_cancel_timer(regc->endpt, &regc->timer);
    delete regc;
}

// Holds a reference on the client; the last release of a deleted client destroys it.
class BusyRef {
public:
    explicit BusyRef(pjsip_regc* r) : r_(r) { ++r_->busy_ctr; }
    ~BusyRef()
    {
        bool destroy = false;
        {
            std::lock_guard lock(r_->lock);
            // The decrement and the look at delete_flag share one locked step, as does the
            // opposite check in pjsip_regc_destroy. So either that call sees the count above zero
            // and leaves the freeing to this release, or it sees zero and frees the client itself.
            destroy = --r_->busy_ctr == 0 && r_->delete_flag;
        }
        if (destroy)
            do_destroy(r_);
    }
    BusyRef(const BusyRef&) = delete;
    BusyRef& operator=(const BusyRef&) = delete;

private:
    pjsip_regc* r_;
};

// The value is copied into the pool first, so the text lives as long as the header parsed from it.
bool add_parsed(pj_pool_t* pool, pjsip_msg* msg, std::string_view name, std::string_view value)
{
    return pjsip_parse_hdr_to_list(pool, name, pj_strdup_sv(pool, value), &msg->hdr) != nullptr;
}

// The REGISTER skeleton shared by registration and unregistration: Request-URI, From, To, Call-ID,
// CSeq, the route set and the extra headers.
pj_status_t create_request(pjsip_regc* regc, pjsip_tx_data** p_tdata)
{
    // An empty server URL means that pjsip_regc_init has not succeeded yet.
    if (regc->srv_url.empty())
        return PJ_EINVALIDOP;
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = pjsip_endpt_create_request(regc->endpt, &pjsip_register_method, regc->srv_url, regc->from_url,
                                                regc->to_url, "", regc->call_id, regc->cseq, "", "", &tdata);
    if (st != PJ_SUCCESS)
        return st;
    for (const std::string& r : regc->route_set) {
        if (!add_parsed(tdata->pool, tdata->msg, "Route", r)) {
            pjsip_tx_data_dec_ref(tdata);
            return PJSIP_EINVALIDHDR;
        }
    }
    for (const auto& [name, value] : regc->hdrs)
        pjsip_msg_add_hdr(tdata->msg, pjsip_generic_string_hdr_create(tdata->pool, name, value));
    // Pre-authorize with the challenges answered before.
    pjsip_auth_clt_init_req(&regc->auth_sess, tdata->pool, tdata->msg);
    *p_tdata = tdata;
    return PJ_SUCCESS;
}

// A negative expires keeps whatever the contact text itself says, while 0 asks the registrar to
// remove the binding. Text that parses into more than one header is refused, since the headers of
// a parsed list are linked to each other and only a lone one points to itself.
bool add_contact(pjsip_tx_data* tdata, const std::string& text, pj_int32_t expires)
{
    auto* h = static_cast<pjsip_contact_hdr*>(pjsip_parse_hdr(tdata->pool, "Contact", pj_strdup_sv(tdata->pool, text)));
    if (!h || h->next != h)
        return false;
    if (expires >= 0)
        h->expires = expires;
    pjsip_msg_add_hdr(tdata->msg, h);
    return true;
}

// Gives the bare URI without display name or brackets, so that contacts can be compared as text. A
// print result of zero or below gives an empty string.
std::string uri_text(const pjsip_uri* uri)
{
    char buf[512];
    int n = pjsip_uri_print(PJSIP_URI_IN_OTHER, pjsip_uri_get_uri(uri), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void refresh_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry);

// Must be called without the client's lock, so that the user may call back into the client, even
// to destroy it. Both callers hold a BusyRef, which puts off the freeing until they return.
void call_callback(pjsip_regc* regc, pj_status_t status, int code, std::string_view reason, pjsip_rx_data* rdata,
                   pjsip_event_id_e cause, pj_int32_t expiration, unsigned contact_cnt, pjsip_contact_hdr** contacts)
{
    // The user and its token are read under the client's lock, which the callers have let go: a destroy on
    // another thread clears the user under it meanwhile (a callback already on its way may still come; its
    // user checks that the client is still its own).
    pjsip_regc_cb cb;
    pjsip_regc_cbparam p;
    {
        std::lock_guard lock(regc->lock);
        cb = regc->cb;
        p.token = regc->token;
    }
    p.regc = regc;
    p.status = status;
    p.code = code;
    p.reason = reason;
    p.rdata = rdata;
    p.tsx_cause = cause;
    p.expiration = expiration;
    p.contact_cnt = std::min(contact_cnt, PJSIP_REGC_MAX_CONTACT);
    for (unsigned i = 0; i < p.contact_cnt; ++i)
        p.contact[i] = contacts[i];
    if (cb)
        cb(&p);
}

// A 2xx: the bindings of our contacts that the registrar reports, and how long they last.
pj_int32_t process_2xx(pjsip_regc* regc, pjsip_rx_data* rdata, unsigned* cnt, pjsip_contact_hdr** found)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    auto* exp_hdr = static_cast<pjsip_expires_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_EXPIRES, nullptr));
    std::vector<std::string> mine;
    for (const std::string& c : regc->contacts) {
        // The pool lasts for one round of the loop; uri_text copies the URI out as a string before
        // it goes.
        pj::PoolPtr pool = pj::makePool("regc-contact", 512, 512);
        auto* h = static_cast<pjsip_contact_hdr*>(pjsip_parse_hdr(pool.get(), "Contact", c));
        if (h && h->uri)
            mine.push_back(uri_text(h->uri));
    }
    // INT32_MAX stands for no match yet and is tested after the loop.
    pj_int32_t expiration = INT32_MAX;
    *cnt = 0;
    for (void* h = pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, nullptr); h;
         h = pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, static_cast<pjsip_hdr*>(h)->next)) {
        auto* c = static_cast<pjsip_contact_hdr*>(h);
        // The list handed to the user is capped and includes contacts of other clients; the loop
        // still goes on past the cap to find the lifetime.
        if (*cnt < PJSIP_REGC_MAX_CONTACT)
            found[(*cnt)++] = c;
        if (!c->uri || std::find(mine.begin(), mine.end(), uri_text(c->uri)) == mine.end())
            continue;
        // The contact's own expires parameter wins, then the Expires header of the answer, then
        // the interval this client is set to.
        pj_int32_t e = c->expires != PJSIP_EXPIRES_NOT_SPECIFIED ? c->expires
                       : exp_hdr                                  ? exp_hdr->ivalue
                                                                  : static_cast<pj_int32_t>(regc->expires);
        expiration = std::min(expiration, e);
    }
    if (expiration == INT32_MAX) {
        // The registrar listed none of our contacts: after an unregistration they are gone.
        if (regc->current_op == REGC_UNREGISTERING)
            expiration = 0;
        else if (exp_hdr)
            expiration = exp_hdr->ivalue;
        else
            expiration = regc->expires == PJSIP_REGC_EXPIRATION_NOT_SPECIFIED ? 0
                                                                             : static_cast<pj_int32_t>(regc->expires);
    }
    return expiration < 0 ? 0 : expiration;
}

// The old timer is cancelled first, so at most one refresh is armed. If the margin were 5 seconds,
// an expiration of 300 would refresh after 295, while one of 4 would wait the full 4 instead of
// going negative. Needs the client's lock, as it writes the refresh time.
void schedule_refresh(pjsip_regc* regc, pj_int32_t expiration)
{
    pjsip_endpt_cancel_timer(regc->endpt, &regc->timer);
    regc->next_reg_ms = 0;
    if (!regc->auto_reg || expiration <= 0)
        return;
    long delay = expiration > PJSIP_REGC_DELAY_BEFORE_REFRESH ? expiration - PJSIP_REGC_DELAY_BEFORE_REFRESH : expiration;
    pj_time_val d{delay, 0};
    regc->timer.id = 1;
    pjsip_endpt_schedule_timer(regc->endpt, &regc->timer, &d);
    regc->next_reg_ms = now_ms(regc) + delay * 1000;
}

// Runs when the transaction ends, by an answer or without one. It first proves that the client
// still exists, then that the event belongs to the pending transaction, and only then acts on the
// status code.
void tsx_callback(void* token, pjsip_event* event)
{
    auto* regc = static_cast<pjsip_regc*>(token);
    pjsip_transaction* tsx = event->body.tsx_state.tsx;
    // Declared before the client's lock below, so on every return the lock is released first and
    // the reference second. The reverse order could free the client while its mutex is held.
    std::optional<BusyRef> ref;
    {
        std::lock_guard live(g_live_lock);
        bool alive = g_live.count(regc) != 0;
        if (alive) {
            std::lock_guard lock(regc->lock);
            // A destroyed client that others still reference stays in the live set until the last
            // release, so the flag has to be checked too. Taking the reference under both locks
            // keeps pjsip_regc_destroy from slipping in between.
            alive = !regc->delete_flag;
            if (alive)
                ref.emplace(regc);
        }
        if (!alive) {
            PJ_LOG(4, (THIS_FILE, "regc_tsx_callback: the client is destroyed, ignore the tsx callback event"));
            return;
        }
    }
    std::unique_lock lock(regc->lock);
    if (!regc->has_tsx) {
        PJ_LOG(3, (THIS_FILE, "regc_tsx_callback: the tsx context has been cleared!Ignore the tsx callback event!"));
        return;
    }
    // Catches a late event of a transaction that pjsip_regc_send gave up on after its time limit
    // and replaced by a newer one.
    if (tsx != regc->last_tsx.load()) {
        PJ_LOG(3, (THIS_FILE, "regc_tsx_callback: reg tsx mismatch! Ignore the mismatched event!"));
        return;
    }
    // Cleared before any resend, because pjsip_regc_send would otherwise refuse with PJSIP_EBUSY.
    regc->has_tsx = false;
    PJ_LOG(4, (THIS_FILE, "regc->has_tsx  is set to false. last_tsx %p current tsx %p",
               static_cast<void*>(regc->last_tsx.load()), static_cast<void*>(tsx)));
    regc_op op = regc->current_op;
    regc->current_op = REGC_IDLE;

    int code = tsx->status_code;
    // Only an event for a received message carries rdata. After a time-out or a transport error it
    // is null, which skips the challenge, 423 and 2xx branches and goes straight to the report.
    pjsip_rx_data* rdata = event->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? event->body.tsx_state.src.rdata : nullptr;
    pj_status_t status = PJ_SUCCESS;

    // A request to send again is built under the client's lock and sent without it (the transaction
    // layer's locks come after the client's: nothing waits for a transaction while holding it).
    pjsip_tx_data* again = nullptr;
    if ((code == PJSIP_SC_UNAUTHORIZED || code == PJSIP_SC_PROXY_AUTHENTICATION_REQUIRED) && rdata && tsx->last_tx) {
        // Answer the challenge with the same request, CSeq and branch renewed.
        pjsip_tx_data* tdata = nullptr;
        status = pjsip_endpt_create_tdata(regc->endpt, &tdata);
        if (status == PJ_SUCCESS) {
            pjsip_msg* req = nullptr;
            status = pjsip_auth_clt_reinit_req(&regc->auth_sess, rdata->msg_info.msg, tsx->last_tx->msg, tdata->pool,
                                               &req);
            if (status == PJ_SUCCESS) {
                tdata->msg = req;
                again = tdata;
            } else {
                pjsip_tx_data_dec_ref(tdata);
            }
        }
    } else if (code == 423 && rdata && op == REGC_REGISTERING) {
        // Interval too brief: ask again with the registrar's minimum.
        auto* min = static_cast<pjsip_min_expires_hdr*>(pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_MIN_EXPIRES, nullptr));
        // The retry must raise the interval, which keeps a registrar from causing an endless loop
        // with the same minimum. Having asked for 60 and been told 300, the client stores 300 and
        // asks again; told 30, it reports the 423 as an error.
        if (min && min->ivalue > 0 &&
            (regc->expires == PJSIP_REGC_EXPIRATION_NOT_SPECIFIED || static_cast<pj_uint32_t>(min->ivalue) > regc->expires)) {
            regc->expires = static_cast<pj_uint32_t>(min->ivalue);
            status = pjsip_regc_register(regc, regc->auto_reg, &again);
        } else {
            status = PJSIP_ERRNO_FROM_SIP_STATUS(code);
        }
    }
    if (again) {
        // Once the new request is on its way the user hears nothing of this answer; the next
        // callback will report. If sending fails, the lock is taken again and the failure is
        // reported together with the original code.
        lock.unlock();
        status = pjsip_regc_send(regc, again);
        if (status == PJ_SUCCESS)
            return;
        lock.lock();
    }
    if (status != PJ_SUCCESS && (code == PJSIP_SC_UNAUTHORIZED || code == PJSIP_SC_PROXY_AUTHENTICATION_REQUIRED))
        PJ_LOG(3, (THIS_FILE, "Unable to answer the registrar's challenge: %s", pj_strerror(status).c_str()));

    pj_int32_t expiration = 0;
    unsigned cnt = 0;
    pjsip_contact_hdr* found[PJSIP_REGC_MAX_CONTACT] = {};
    if (status == PJ_SUCCESS && code / 100 == 2 && rdata) {
        expiration = process_2xx(regc, rdata, &cnt, found);
        if (op == REGC_REGISTERING)
            schedule_refresh(regc, expiration);
        else
            expiration = 0;
    }
    std::string reason = tsx->status_text;
    lock.unlock();
    call_callback(regc, status, code, reason, rdata, event->body.tsx_state.type, expiration, cnt, found);
}

// Builds the request under the client's lock and sends it after letting go. A failure is reported
// with code 400 and expiration -1, without a received message. The timer is not armed again here:
// that happens only after a 2xx.
void refresh_timer_cb(pj_timer_heap_t*, pj_timer_entry* entry)
{
    auto* regc = static_cast<pjsip_regc*>(entry->user_data);
    BusyRef ref(regc);
    pj_status_t st;
    pjsip_tx_data* tdata = nullptr;
    {
        std::lock_guard lock(regc->lock);
        entry->id = 0;
        regc->next_reg_ms = 0;
        st = pjsip_regc_register(regc, PJ_TRUE, &tdata);
    }
    if (st == PJ_SUCCESS)
        st = pjsip_regc_send(regc, tdata); // without the client's lock: it takes a transaction's
    if (st != PJ_SUCCESS) {
        std::string reason = pj_strerror(st);
        call_callback(regc, st, 400, reason, nullptr, PJSIP_EVENT_TIMER, -1, 0, nullptr);
    }
}

} // namespace

// The client enters the live set before its pointer is handed out, since a transaction callback
// ignores clients that are not in it.
pj_status_t pjsip_regc_create(pjsip_endpoint* endpt, void* token, pjsip_regc_cb cb, pjsip_regc** p_regc,
                              pjsip_regc_net_type_src net_type_src)
{
    if (!endpt || !p_regc)
        return PJ_EINVAL;
    auto* regc = new (std::nothrow) pjsip_regc;
    if (!regc)
        return PJ_ENOMEM;
    regc->endpt = endpt;
    regc->token = token;
    regc->cb = cb;
    regc->net_type_src = net_type_src;
    pjsip_auth_clt_init(&regc->auth_sess);
    pj_timer_entry_init(&regc->timer, 0, regc, &refresh_timer_cb);
    {
        std::lock_guard live(g_live_lock);
        g_live.insert(regc);
    }
    *p_regc = regc;
    return PJ_SUCCESS;
}

// Clears the user's callback, then frees the client at once if nobody holds a reference; otherwise
// the last BusyRef does it. Success is returned in both cases, and the caller must not use the
// pointer afterwards.
pj_status_t pjsip_regc_destroy(pjsip_regc* regc)
{
    if (!regc)
        return PJ_EINVAL;
    {
        // A pending transaction does not keep the client: its callback finds it gone.
        std::lock_guard live(g_live_lock);
        std::lock_guard lock(regc->lock);
        pjsip_endpt_cancel_timer(regc->endpt, &regc->timer);
        regc->cb = nullptr;
        if (regc->busy_ctr > 0) {
            regc->delete_flag = true;
            return PJ_SUCCESS;
        }
        g_live.erase(regc);
    }
    do_destroy(regc);
    return PJ_SUCCESS;
}

pj_status_t pjsip_regc_get_info(pjsip_regc* regc, pjsip_regc_info* info)
{
    std::lock_guard lock(regc->lock);
    info->server_uri = regc->srv_url;
    info->client_uri = regc->from_url;
    info->is_busy = regc->has_tsx;
    info->auto_reg = regc->auto_reg;
    info->interval = regc->expires;
    // Whole seconds left, rounded down: 12900 ms gives 12. An overdue refresh gives 0, the same as
    // no refresh at all.
    info->next_reg = regc->next_reg_ms ? static_cast<long>(std::max<pj_int64_t>(0, (regc->next_reg_ms - now_ms(regc)) / 1000)) : 0;
    return PJ_SUCCESS;
}

// All texts are checked before anything is stored, so a failure leaves the earlier settings as
// they were. An empty To takes the From text. Each success starts a new Call-ID and CSeq sequence,
// but route set, extra headers, credentials and timer stay.
pj_status_t pjsip_regc_init(pjsip_regc* regc, std::string_view srv_url, std::string_view from_url,
                            std::string_view to_url, const std::vector<std::string>& contacts, pj_uint32_t expires)
{
    if (srv_url.empty() || from_url.empty() || contacts.size() > PJSIP_REGC_MAX_CONTACT)
        return PJ_EINVAL;
    pj::PoolPtr pool = pj::makePool("regc-init", 1000, 1000);
    // Check the texts now, so that building a REGISTER later cannot fail on them.
    if (!pjsip_parse_uri(pool.get(), srv_url) || !pjsip_parse_hdr(pool.get(), "From", from_url) ||
        !pjsip_parse_hdr(pool.get(), "To", to_url.empty() ? from_url : to_url))
        return PJSIP_EINVALIDURI;
    for (const std::string& c : contacts)
        if (!pjsip_parse_hdr(pool.get(), "Contact", c))
            return PJSIP_EINVALIDHDR;
    std::lock_guard lock(regc->lock);
    regc->srv_url = srv_url;
    regc->from_url = from_url;
    regc->to_url = to_url.empty() ? std::string(from_url) : std::string(to_url);
    regc->contacts = contacts;
    regc->removed_contacts.clear();
    regc->expires = expires;
    regc->call_id = pjsip_generate_unique();
    // The remainder is at most 65534 and the send call adds one first, so the first CSeq on the
    // wire is at most 65535.
    regc->cseq = static_cast<pj_int32_t>(pj_rand() % 0xFFFF);
    return PJ_SUCCESS;
}

pj_status_t pjsip_regc_set_credentials(pjsip_regc* regc, const std::vector<pjsip_cred_info>& cred)
{
    std::lock_guard lock(regc->lock);
    return pjsip_auth_clt_set_credentials(&regc->auth_sess, cred);
}

// Replaces the whole set, or nothing if one entry does not parse.
pj_status_t pjsip_regc_set_route_set(pjsip_regc* regc, const std::vector<std::string>& routes)
{
    pj::PoolPtr pool = pj::makePool("regc-route", 1000, 1000);
    for (const std::string& r : routes)
        if (!pjsip_parse_hdr(pool.get(), "Route", r))
            return PJSIP_EINVALIDHDR;
    std::lock_guard lock(regc->lock);
    regc->route_set = routes;
    return PJ_SUCCESS;
}

// Appends to the headers already there, so repeated calls accumulate; registrations and
// unregistrations both carry them.
pj_status_t pjsip_regc_add_headers(pjsip_regc* regc, const std::vector<std::pair<std::string, std::string>>& hdrs)
{
    std::lock_guard lock(regc->lock);
    regc->hdrs.insert(regc->hdrs.end(), hdrs.begin(), hdrs.end());
    return PJ_SUCCESS;
}

// Takes effect when a request is sent, also for one already built. An empty host leaves the Via
// header as the endpoint made it.
pj_status_t pjsip_regc_set_via_sent_by(pjsip_regc* regc, std::string_view host, int port)
{
    std::lock_guard lock(regc->lock);
    regc->via_host = host;
    regc->via_port = port;
    return PJ_SUCCESS;
}

// Contacts are compared as exact text. Going from A, B to B, C moves A to the removed list, and
// the next REGISTER carries B and C normally and A with expires 0.
pj_status_t pjsip_regc_update_contact(pjsip_regc* regc, const std::vector<std::string>& contacts)
{
    if (contacts.size() > PJSIP_REGC_MAX_CONTACT)
        return PJ_ETOOMANY;
    std::lock_guard lock(regc->lock);
    for (const std::string& old : regc->contacts)
        if (std::find(contacts.begin(), contacts.end(), old) == contacts.end())
            regc->removed_contacts.push_back(old);
    regc->contacts = contacts;
    return PJ_SUCCESS;
}

pj_status_t pjsip_regc_update_expires(pjsip_regc* regc, pj_uint32_t expires)
{
    std::lock_guard lock(regc->lock);
    regc->expires = expires;
    return PJ_SUCCESS;
}

// Only builds the request; the caller passes it to pjsip_regc_send. The running refresh timer is
// cancelled only after the basic request was created, so a failure there leaves it armed.
pj_status_t pjsip_regc_register(pjsip_regc* regc, pj_bool_t autoreg, pjsip_tx_data** p_tdata)
{
    std::lock_guard lock(regc->lock);
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = create_request(regc, &tdata);
    if (st != PJ_SUCCESS)
        return st;
    pj_pool_t* pool = tdata->pool;
    pjsip_msg* msg = tdata->msg;
    for (const std::string& c : regc->contacts)
        add_contact(tdata, c, -1);
    for (const std::string& c : regc->removed_contacts)
        add_contact(tdata, c, 0);
    regc->removed_contacts.clear();
    // Without a set interval no Expires header is sent, which leaves the lifetime to the registrar
    // or to the contacts' own parameters.
    if (regc->expires != PJSIP_REGC_EXPIRATION_NOT_SPECIFIED)
        pjsip_msg_add_hdr(msg, pjsip_expires_hdr_create(pool, static_cast<pj_int32_t>(regc->expires)));
    pjsip_endpt_cancel_timer(regc->endpt, &regc->timer);
    regc->next_reg_ms = 0;
    if (pjsip_hdr* allow = pjsip_endpt_get_capability(regc->endpt, pool, PJSIP_H_ALLOW))
        pjsip_msg_add_hdr(msg, allow);

    // The service's headers, in this order.
    if (pjsip_generic_array_hdr* feature = pjsip_ktrl_feature_hdr_clone(pool))
        pjsip_msg_add_hdr(msg, feature);
    static const char* const kFlags[] = {"compression", "OnlinePushOff"};
    pjsip_msg_add_ktrl_flags(pool, msg, kFlags);
    pjsip_msg_add_hdr(msg, pjsip_generic_string_hdr_create(pool, PJSIP_SDK_CAPABILITY_HDR, PJSIP_SDK_CAPABILITY_VALUE));
    // The network type is asked for anew with each request. The user's function runs under the
    // client's lock, so it must not wait for a thread that needs this client.
    std::string_view net = regc->net_type_src ? pjsip_sdk_nettype_name(regc->net_type_src()) : "nt_unknown";
    pjsip_msg_add_hdr(msg, pjsip_generic_string_hdr_create(pool, PJSIP_SDK_NETTYPE_HDR, net));

    // Only remembered here; schedule_refresh reads it when the 2xx arrives.
    regc->auto_reg = autoreg != PJ_FALSE;
    *p_tdata = tdata;
    return PJ_SUCCESS;
}

// Unlike registering, this stops the refresh timer before building, so no refresh follows even if
// the build fails. Each contact gets expires 0, and the Expires header of 0 makes pjsip_regc_send
// treat the request as an unregistration.
pj_status_t pjsip_regc_unregister(pjsip_regc* regc, pjsip_tx_data** p_tdata)
{
    std::lock_guard lock(regc->lock);
    pjsip_endpt_cancel_timer(regc->endpt, &regc->timer);
    regc->next_reg_ms = 0;
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = create_request(regc, &tdata);
    if (st != PJ_SUCCESS)
        return st;
    for (const std::string& c : regc->contacts)
        add_contact(tdata, c, 0);
    pjsip_msg_add_hdr(tdata->msg, pjsip_expires_hdr_create(tdata->pool, 0));
    *p_tdata = tdata;
    return PJ_SUCCESS;
}

// Must be called without the client's lock, since the endpoint takes a transaction's lock. When
// the client is busy the caller's reference on tdata is dropped here, so the caller must not touch
// it again.
pj_status_t pjsip_regc_send(pjsip_regc* regc, pjsip_tx_data* tdata)
{
    if (!regc || !tdata || !tdata->msg)
        return PJ_EINVAL;
    // Declared before the lock, so that the lock is gone by the time this reference may free the
    // client.
    BusyRef ref(regc);
    std::unique_lock lock(regc->lock);
    pj_int64_t now = now_ms(regc);
    if (regc->has_tsx) {
        // A transaction pending for the full time limit is given up instead of blocking the client
        // for good; its late event no longer matches in tsx_callback.
        if (now - regc->last_send_ms < PJSIP_REGC_TSX_TIMEOUT_MS) {
            PJ_LOG(4, (THIS_FILE, "Unable to send request, regc has another transaction pending %p",
                       static_cast<void*>(regc->last_tsx.load())));
            pjsip_tx_data_dec_ref(tdata);
            return PJSIP_EBUSY;
        }
        PJ_LOG(4, (THIS_FILE, "Cleared the regc[%p] tsx[%p] context since timeout.", static_cast<void*>(regc),
                   static_cast<void*>(regc->last_tsx.load())));
        regc->has_tsx = false;
        regc->last_tsx = nullptr;
        regc->current_op = REGC_IDLE;
    }
    regc->last_send_ms = now;

    // Drops any text already printed from the message, because the CSeq and Via changes below must
    // reach the wire.
    pjsip_tx_data_invalidate_msg(tdata);
    auto* cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_CSEQ, nullptr));
    if (cseq)
        cseq->cseq = ++regc->cseq;
    auto* exp = static_cast<pjsip_expires_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_EXPIRES, nullptr));
    // A registration built with an interval of 0 counts as an unregistration too.
    regc->current_op = exp && exp->ivalue == 0 ? REGC_UNREGISTERING : REGC_REGISTERING;
    // Set before the lock is released, so that a second sender is turned away and a fast answer
    // finds the transaction marked as pending.
    regc->has_tsx = true;
    if (!regc->via_host.empty()) {
        auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_VIA, nullptr));
        if (via) {
            via->sent_by.host = pj_strdup_sv(tdata->pool, regc->via_host);
            via->sent_by.port = regc->via_port;
        }
    }
    PJ_LOG(4, (THIS_FILE, "send REG request, set has_tsx=PJ_TRUE"));
    lock.unlock();

    pj_status_t st = pjsip_endpt_send_request(regc->endpt, tdata, PJSIP_REGC_TSX_TIMEOUT_MS, regc, &tsx_callback,
                                              &regc->last_tsx);

    lock.lock();
    // Undoes the pending state, so that the next request is not refused as busy.
    if (st != PJ_SUCCESS) {
        PJ_LOG(4, (THIS_FILE, "Error sending request, status=%d", st));
        regc->has_tsx = false;
        regc->last_tsx = nullptr;
        regc->current_op = REGC_IDLE;
    } else {
        // The transaction was stored before the request left, so a fast answer matches it.
        PJ_LOG(4, (THIS_FILE, "regc->last_tsx  is set to %p regc->has_tsx %d ", static_cast<void*>(regc->last_tsx.load()),
                   regc->has_tsx ? 1 : 0));
    }
    return st;
}
