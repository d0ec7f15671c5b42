/*
 * Runs SIP client and server transactions: it matches messages to them by key, retransmits, times
 * out and reports state changes to the user module. A create call registers the transaction; the
 * first pjsip_tsx_send_msg (client) or pjsip_tsx_recv_msg (server) takes it out of Null, after
 * which the layer module feeds it incoming messages. A transaction normally ends in setState with
 * Terminated, which arms a zero-delay timer whose callback destroys it. User callbacks run under
 * the transaction's recursive lock, so they may call back in. A thread may take g_lock while
 * holding a transaction's lock, but must not wait for a transaction's lock while holding g_lock.
 */
#include "pjsip/sip_transaction.h"
#include "pjsip/sip_errno.h"
#include "sip_internal.h"

#include "pjlib/log.h"
#include "pjlib/string.h"

#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* THIS_FILE = "sip_transaction.c";

// In milliseconds and shared by all endpoints. A value is read when a timer is armed, so a change
// leaves running timers as they are.
struct Timers {
    long t1 = PJSIP_T1_TIMEOUT, t2 = PJSIP_T2_TIMEOUT, t4 = PJSIP_T4_TIMEOUT, td = PJSIP_TD_TIMEOUT;
} g_t;

// Every live transaction, by key and by address. The address map owns a keeper of each transaction:
// whoever finds one under g_lock takes a keeper, releases g_lock and only then waits for the
// transaction's own lock (a thread that holds a transaction's lock may take g_lock), so the memory
// stays valid while it waits and it sees afterwards whether the transaction is still live.
std::recursive_mutex g_lock;
// An entry goes as soon as its transaction terminates, while g_live keeps the transaction until
// destroyTsx. In between it matches no message but can still be locked.
std::unordered_map<std::string, pjsip_transaction*> g_table;
std::unordered_map<pjsip_transaction*, std::shared_ptr<pjsip_transaction>> g_live;
// One layer module per endpoint.
std::map<pjsip_endpoint*, std::unique_ptr<pjsip_module>> g_layers;

// The time-out entry serves two purposes in turn: its id is TIMER_TIMEOUT while the transaction
// works and TIMER_DESTROY once it has terminated.
enum TimerId { TIMER_NONE, TIMER_RETRANSMIT, TIMER_TIMEOUT, TIMER_DESTROY };

// Work for when the thread holds no transaction lock (pjsip_tsx_run_unlocked): the number of
// transaction locks the thread holds and the work waiting for it to reach zero, each with a keeper of
// its transaction.
thread_local int t_held = 0;
// True while this thread is inside runAfterUnlock, so that work which locks and unlocks a
// transaction does not start a nested run.
thread_local bool t_running = false;
thread_local std::vector<std::pair<std::shared_ptr<pjsip_transaction>, std::function<void()>>> t_after;

// Work may itself take locks and queue more work. The inner unlock returns at once because of
// t_running, and the loop here picks up what was added.
void runAfterUnlock()
{
    if (t_running)
        return;
    t_running = true;
    while (t_held == 0 && !t_after.empty()) {
        // The list is moved out first, since a work item may append to t_after while this batch is
        // being walked.
        auto work = std::move(t_after);
        t_after.clear();
        for (auto& w : work)
            w.second();
    }
    t_running = false;
}

// The memory of a transaction, freed with its last keeper: work still waiting to run after an unlock
// may read its pool and its last request after the layer has destroyed it.
void freeTsx(pjsip_transaction* tsx)
{
    if (tsx->last_tx)
        pjsip_tx_data_dec_ref(tsx->last_tx);
    if (tsx->pool)
        pj_pool_release(tsx->pool);
    delete tsx;
}

// Splits milliseconds into seconds and the rest: 1500 becomes {1, 500}.
pj_time_val ms(long v) { return {v / 1000, v % 1000}; }

// Cancels before arming, so an entry sits in the heap once at most and a new delay replaces the
// old one. This is how one entry can pass from timer H to timer I.
void schedule(pjsip_transaction* tsx, pj_timer_entry* e, long delay)
{
    pj_timer_heap_cancel(pjsip_endpt_get_timer_heap(tsx->endpt), e);
    pj_time_val d = ms(delay);
    pjsip_endpt_schedule_timer(tsx->endpt, e, &d);
}

void cancel(pjsip_transaction* tsx, pj_timer_entry* e) { pjsip_endpt_cancel_timer(tsx->endpt, e); }

void onTimer(pj_timer_heap_t*, pj_timer_entry* e);

// The caller holds the transaction's lock. The new state is stored before the callback, so the
// user sees it in tsx. The callback may send or terminate, so the state can have moved on by the
// time this returns; callers arm their timers first or check the state again.
void setState(pjsip_transaction* tsx, pjsip_tsx_state_e st, pjsip_event_id_e cause, pjsip_rx_data* rdata,
              pjsip_tx_data* tdata, pj_status_t status = PJ_SUCCESS)
{
    int prev = tsx->state;
    tsx->state = st;
    PJ_LOG(5, (tsx->obj_name, "State changed from %s to %s", pjsip_tsx_state_str(static_cast<pjsip_tsx_state_e>(prev)),
               pjsip_tsx_state_str(st)));
    if (tsx->tsx_user && tsx->tsx_user->on_tsx_state) {
        pjsip_event ev;
        ev.type = PJSIP_EVENT_TSX_STATE;
        ev.body.tsx_state.tsx = tsx;
        ev.body.tsx_state.prev_state = prev;
        ev.body.tsx_state.type = cause;
        ev.body.tsx_state.src.rdata = rdata;
        ev.body.tsx_state.src.tdata = tdata;
        ev.body.tsx_state.src.status = status;
        tsx->tsx_user->on_tsx_state(tsx, &ev);
    }
    if (st == PJSIP_TSX_STATE_TERMINATED) {
        // Gone from matching at once; freed from the timer heap after the callers have returned.
        cancel(tsx, &tsx->retransmit_timer);
        cancel(tsx, &tsx->timeout_timer);
        {
            std::lock_guard lock(g_lock);
            // The entry is removed only if it is this transaction's own, as the key alone does not
            // prove that.
            auto it = g_table.find(tsx->transaction_key);
            if (it != g_table.end() && it->second == tsx)
                g_table.erase(it);
        }
        // The id tells onTimer that the next expiry means destruction. Both timers were cancelled
        // above, so an old time-out is not left in the heap under the new id.
        tsx->timeout_timer.id = TIMER_DESTROY;
        schedule(tsx, &tsx->timeout_timer, 0);
    }
}

// Takes the transaction out of both maps, then waits for its lock. No callback is made here: the
// Destroyed event comes from onTimer, so a transaction destroyed with its layer ends without one.
void destroyTsx(pjsip_transaction* tsx)
{
    std::shared_ptr<pjsip_transaction> keeper;
    {
        std::lock_guard lock(g_lock);
        auto live = g_live.find(tsx);
        if (live != g_live.end()) {
            // Taking over the map's keeper keeps the memory valid to the end of this function;
            // other threads may hold keepers of their own for longer.
            keeper = std::move(live->second);
            g_live.erase(live);
        }
        auto it = g_table.find(tsx->transaction_key);
        // The key was freed when the transaction terminated, and a newer one may have registered
        // under it since. That entry must stay.
        if (it != g_table.end() && it->second == tsx)
            g_table.erase(it);
    }
    {
        std::lock_guard lock(tsx->lock); // waits for a thread still working on it
        tsx->state = PJSIP_TSX_STATE_DESTROYED;
        cancel(tsx, &tsx->retransmit_timer);
        cancel(tsx, &tsx->timeout_timer);
        // Gives up the transport now, even if a keeper elsewhere holds the transaction's memory
        // for some time yet.
        tsx->tp_ref.reset();
    }
    if (!keeper)
        freeTsx(tsx); // never registered
}

// The live transaction tsx (with serial when non-zero), locked; null when it is gone. The keeper
// returned holds the memory until the caller has unlocked.
std::shared_ptr<pjsip_transaction> lockLive(pjsip_transaction* tsx, unsigned long serial = 0)
{
    // Works in three steps: find the keeper under g_lock, wait for the transaction's lock without
    // g_lock, then look again. The second look is needed because the transaction may have been
    // destroyed during the wait.
    std::shared_ptr<pjsip_transaction> keeper;
    {
        std::lock_guard lock(g_lock);
        auto it = g_live.find(tsx);
        // The serial is compared because a new transaction can be allocated at the address of a
        // freed one. Serials start at 1, which leaves 0 free to mean that any will do.
        if (it == g_live.end() || (serial && tsx->serial != serial))
            return nullptr;
        keeper = it->second;
    }
    keeper->lock.lock();
    {
        std::lock_guard lock(g_lock);
        if (g_live.count(tsx) && keeper->state != PJSIP_TSX_STATE_DESTROYED)
            return keeper;
    }
    keeper->lock.unlock();
    return nullptr;
}

// Does nothing once the transaction has terminated, so a time-out, a send failure and a user's
// call that arrive together give one Terminated event. The first one decides the status code.
void terminateWith(pjsip_transaction* tsx, int code, pjsip_event_id_e cause, pj_status_t status)
{
    if (tsx->state >= PJSIP_TSX_STATE_TERMINATED)
        return;
    tsx->status_code = code;
    tsx->status_text = std::string(pjsip_get_status_text(code)->view());
    setState(tsx, PJSIP_TSX_STATE_TERMINATED, cause, nullptr, nullptr, status);
}

// Called by the transport when a send finishes. A negative count carries the status: -5 means
// status 5. The transaction may be gone by then, so the token is used only as an address to look
// up.
void onSent(void* token, pjsip_tx_data*, pj_ssize_t sent)
{
    if (sent >= 0)
        return;
    auto* tsx = static_cast<pjsip_transaction*>(token);
    std::shared_ptr<pjsip_transaction> keeper = lockLive(tsx);
    if (!keeper)
        return;
    // lockLive returned with the lock held, hence adopt_lock. The guard is declared after keeper
    // so that it unlocks before the memory can be freed.
    std::lock_guard lock(tsx->lock, std::adopt_lock);
    tsx->transport_err = static_cast<pj_status_t>(-sent);
    PJ_LOG(3, (tsx->obj_name, "Transport failed to send: %s", pj_strerror(tsx->transport_err).c_str()));
    terminateWith(tsx, PJSIP_SC_TSX_TRANSPORT_ERROR, PJSIP_EVENT_TRANSPORT_ERROR, tsx->transport_err);
}

// Sends the transaction's last message to its peer; a failure ends the transaction.
pj_status_t transmit(pjsip_transaction* tsx)
{
    pj_status_t st = pjsip_transport_send(tsx->transport, tsx->last_tx, tsx->addr, tsx, &onSent);
    // A pending send counts as success here; if it fails later, onSent ends the transaction.
    if (st == PJ_SUCCESS || st == PJ_EPENDING)
        return PJ_SUCCESS;
    if (st == PJSIP_EPENDINGTX)
        return PJ_SUCCESS; // the previous copy is still on its way
    tsx->transport_err = st;
    // The transaction is already terminated and its user told when an error is returned, so
    // callers must not arm timers or change state after it.
    terminateWith(tsx, PJSIP_SC_TSX_TRANSPORT_ERROR, PJSIP_EVENT_TRANSPORT_ERROR, st);
    return st;
}

// The next hop's address has come (or the lookup failed): the first send of a client transaction.
void onResolved(pjsip_transaction* tsx, unsigned long serial, pj_status_t st, const pj_sockaddr_in& addr)
{
    std::shared_ptr<pjsip_transaction> keeper = lockLive(tsx, serial);
    if (!keeper)
        return;
    std::lock_guard lock(tsx->lock, std::adopt_lock);
    // The lookup's answer counts once, and not at all if the transaction was terminated or timed
    // out while waiting for it.
    if (!tsx->resolving || tsx->state >= PJSIP_TSX_STATE_TERMINATED)
        return;
    tsx->resolving = false;
    pjsip_transport* tp = nullptr;
    if (st == PJ_SUCCESS)
        st = pjsip_endpt_prepare_request_to(tsx->endpt, tsx->last_tx, tsx->next_hop.type, addr, &tp);
    if (st != PJ_SUCCESS) {
        tsx->transport_err = st;
        PJ_LOG(3, (tsx->obj_name, "Failed to reach %s: %s", tsx->next_hop.host.c_str(), pj_strerror(st).c_str()));
        terminateWith(tsx, PJSIP_SC_TSX_TRANSPORT_ERROR, PJSIP_EVENT_TRANSPORT_ERROR, st);
        return;
    }
    tsx->transport = tp;
    tsx->tp_ref = tp->shared_from_this();
    tsx->reliable = PJSIP_TRANSPORT_IS_RELIABLE(tp);
    tsx->addr = addr;
    if (!tsx->reliable) {
        tsx->retransmit_interval = g_t.t1;
        // Armed before the send on purpose: a failed send terminates the transaction and cancels
        // this timer, which would otherwise be left running.
        schedule(tsx, &tsx->retransmit_timer, g_t.t1); // timer A or E from the first send
    }
    transmit(tsx);
}

void startResolve(pjsip_transaction* tsx)
{
    // The callback holds the address and serial instead of a keeper, so a slow lookup does not
    // keep a finished transaction in memory; onResolved uses both to see whether it still exists.
    pjsip_endpt_resolve(tsx->endpt, tsx->next_hop, [tsx, serial = tsx->serial](pj_status_t st, const pj_sockaddr_in& a) {
        onResolved(tsx, serial, st, a);
    });
}

// The result is in neither map yet and belongs to the caller, which must release the pool and
// delete it if a later step fails before registerTsx.
pjsip_transaction* newTsx(pjsip_module* user, pjsip_endpoint* endpt, pjsip_role_e role)
{
    auto* tsx = new pjsip_transaction;
    tsx->pool = pj_pool_create(nullptr, "tsx", 1000, 1000, nullptr);
    tsx->tsx_user = user;
    tsx->endpt = endpt;
    tsx->role = role;
    std::snprintf(tsx->obj_name, sizeof tsx->obj_name, "tsx%p", static_cast<void*>(tsx));
    pj_timer_entry_init(&tsx->retransmit_timer, TIMER_RETRANSMIT, tsx, &onTimer);
    pj_timer_entry_init(&tsx->timeout_timer, TIMER_TIMEOUT, tsx, &onTimer);
    return tsx;
}

// Enters both maps in one step under g_lock. On success g_live owns the memory; on false the key
// is taken and the caller still owns the transaction.
bool registerTsx(pjsip_transaction* tsx)
{
    static unsigned long s_serial = 0;
    std::lock_guard lock(g_lock);
    if (g_table.count(tsx->transaction_key))
        return false;
    tsx->serial = ++s_serial;
    g_table[tsx->transaction_key] = tsx;
    g_live[tsx] = std::shared_ptr<pjsip_transaction>(tsx, &freeTsx);
    return true;
}

bool isInvite(const pjsip_transaction* tsx) { return tsx->method.id == PJSIP_INVITE_METHOD; }

// The ACK a client INVITE transaction sends for a final non-2xx response (RFC 3261 17.1.1.3).
pjsip_tx_data* createAck(pjsip_transaction* tsx, pjsip_rx_data* rdata)
{
    // last_tx must still be the INVITE at this point: the request line, Via and Route are copied
    // from it.
    const pjsip_msg* req = tsx->last_tx->msg;
    pjsip_tx_data* t = nullptr;
    if (pjsip_endpt_create_tdata(tsx->endpt, &t) != PJ_SUCCESS)
        return nullptr;
    t->msg = pjsip_msg_create(t->pool, PJSIP_REQUEST_MSG);
    pjsip_method_set(&t->msg->line.req.method, PJSIP_ACK_METHOD);
    t->msg->line.req.uri = pjsip_uri_clone(t->pool, req->line.req.uri);
    // With all false it stops after the first header of the type, which for Via is the topmost.
    // Headers are cloned into the ACK's own pool because the INVITE is released once the ACK
    // replaces it.
    auto copy = [&](pjsip_hdr_e type, bool all) {
        for (void* h = pjsip_msg_find_hdr(req, type, nullptr); h;
             h = all ? pjsip_msg_find_hdr(req, type, static_cast<pjsip_hdr*>(h)->next) : nullptr)
            pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(t->pool, h)));
    };
    copy(PJSIP_H_VIA, false);
    copy(PJSIP_H_ROUTE, true);
    copy(PJSIP_H_MAX_FORWARDS, false);
    copy(PJSIP_H_FROM, false);
    // To comes from the response, as it carries the tag the server added; the INVITE's To may have
    // none.
    pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(t->pool, rdata->msg_info.to)));
    copy(PJSIP_H_CALL_ID, false);
    auto* cseq = pjsip_cseq_hdr_create(t->pool);
    // The ACK repeats the INVITE's sequence number, and just the method differs.
    cseq->cseq = tsx->cseq;
    pjsip_method_set(&cseq->method, PJSIP_ACK_METHOD);
    pjsip_msg_add_hdr(t->msg, cseq);
    return t;
}

// Called with the lock held. Provisional answers lead to Proceeding, a 2xx to an INVITE ends the
// transaction, and other final answers lead to Completed, where repeats are absorbed.
void uacOnResponse(pjsip_transaction* tsx, pjsip_rx_data* rdata)
{
    int code = rdata->msg_info.msg->line.status.code;
    if (tsx->state == PJSIP_TSX_STATE_COMPLETED) {
        // A retransmitted final response: the ACK goes again.
        if (isInvite(tsx) && code >= 300 && tsx->last_tx && tsx->last_tx->msg->line.req.method.id == PJSIP_ACK_METHOD)
            transmit(tsx);
        return;
    }
    if (tsx->state != PJSIP_TSX_STATE_CALLING && tsx->state != PJSIP_TSX_STATE_TRYING &&
        tsx->state != PJSIP_TSX_STATE_PROCEEDING)
        return;
    tsx->status_code = code;
    tsx->status_text = std::string(rdata->msg_info.msg->line.status.reason);
    if (code < 200) {
        // An INVITE stops resending and loses timer B, so it may then ring without limit unless
        // pjsip_tsx_set_timeout sets one. Other requests keep their overall time-out and, on an
        // unreliable transport, are sent again at T2 intervals.
        if (isInvite(tsx)) {
            cancel(tsx, &tsx->retransmit_timer);
            cancel(tsx, &tsx->timeout_timer);
        } else if (!tsx->reliable) {
            tsx->retransmit_interval = g_t.t2;
            schedule(tsx, &tsx->retransmit_timer, g_t.t2);
        }
        setState(tsx, PJSIP_TSX_STATE_PROCEEDING, PJSIP_EVENT_RX_MSG, rdata, nullptr);
        return;
    }
    cancel(tsx, &tsx->retransmit_timer);
    cancel(tsx, &tsx->timeout_timer);
    // No ACK is built here: acknowledging a 2xx is the user's task. A repeated 2xx finds no
    // transaction any more and passes on to the other modules.
    if (isInvite(tsx) && code < 300) {
        setState(tsx, PJSIP_TSX_STATE_TERMINATED, PJSIP_EVENT_RX_MSG, rdata, nullptr);
        return;
    }
    if (isInvite(tsx)) {
        pjsip_tx_data* ack = createAck(tsx, rdata);
        if (ack) {
            // The ACK takes the INVITE's place as last_tx, so a repeated final response makes
            // transmit send the ACK and not the INVITE.
            pjsip_tx_data_dec_ref(tsx->last_tx);
            tsx->last_tx = ack;
            transmit(tsx);
        }
    }
    // Timers D and K: the time in which repeated responses may still arrive. A reliable transport
    // repeats nothing, so the wait is 0 there.
    long wait = tsx->reliable ? 0 : (isInvite(tsx) ? g_t.td : g_t.t4);
    tsx->timeout_timer.id = TIMER_TIMEOUT;
    schedule(tsx, &tsx->timeout_timer, wait);
    setState(tsx, PJSIP_TSX_STATE_COMPLETED, PJSIP_EVENT_RX_MSG, rdata, nullptr);
}

// Called with the lock held for requests that match an existing server transaction. An ACK is
// never answered; anything else is a repeat and gets the last response, if one has been sent.
void uasOnRequest(pjsip_transaction* tsx, pjsip_rx_data* rdata)
{
    const pjsip_method& m = rdata->msg_info.msg->line.req.method;
    if (m.id == PJSIP_ACK_METHOD) {
        // Stops resending the final response and replaces timer H by timer I, which absorbs
        // further ACKs for T4. An ACK in another state is ignored.
        if (isInvite(tsx) && tsx->state == PJSIP_TSX_STATE_COMPLETED) {
            cancel(tsx, &tsx->retransmit_timer);
            schedule(tsx, &tsx->timeout_timer, tsx->reliable ? 0 : g_t.t4);
            setState(tsx, PJSIP_TSX_STATE_CONFIRMED, PJSIP_EVENT_RX_MSG, rdata, nullptr);
        }
        return;
    }
    // A retransmitted request: the last response goes again.
    if ((tsx->state == PJSIP_TSX_STATE_PROCEEDING || tsx->state == PJSIP_TSX_STATE_COMPLETED) && tsx->last_tx)
        transmit(tsx);
}

// Serves both timer entries. The kind of expiry follows from which entry fired, the time-out
// entry's id and the state.
void onTimer(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* tsx = static_cast<pjsip_transaction*>(e->user_data);
    // The entry may have fired while another thread destroys the transaction.
    std::shared_ptr<pjsip_transaction> keeper = lockLive(tsx);
    if (!keeper)
        return;
    if (e == &tsx->timeout_timer && e->id == TIMER_DESTROY) {
        {
            std::lock_guard lock(tsx->lock, std::adopt_lock);
            // The last event the user gets for this transaction. It is sent under the lock while
            // the memory is still held, so the user can detach its own data here.
            tsx->state = PJSIP_TSX_STATE_DESTROYED;
            if (tsx->tsx_user && tsx->tsx_user->on_tsx_state) {
                pjsip_event ev;
                ev.type = PJSIP_EVENT_TSX_STATE;
                ev.body.tsx_state.tsx = tsx;
                ev.body.tsx_state.prev_state = PJSIP_TSX_STATE_TERMINATED;
                ev.body.tsx_state.type = PJSIP_EVENT_TIMER;
                tsx->tsx_user->on_tsx_state(tsx, &ev);
            }
        }
        destroyTsx(tsx);
        return;
    }
    std::lock_guard lock(tsx->lock, std::adopt_lock);
    if (e == &tsx->retransmit_timer) {
        if (tsx->state >= PJSIP_TSX_STATE_TERMINATED || !tsx->last_tx)
            return;
        ++tsx->retransmit_count;
        PJ_LOG(5, (tsx->obj_name, "Retransmit %d", tsx->retransmit_count));
        // On failure the transaction has terminated, so the timer must not be armed again.
        if (transmit(tsx) != PJ_SUCCESS)
            return;
        // Timer A doubles without bound; timers E and G stop growing at T2.
        bool unbounded = tsx->role == PJSIP_ROLE_UAC && isInvite(tsx);
        // With T1 at 500 and T2 at 4000, a client INVITE is resent after 500, 1000, 2000, 4000,
        // 8000 ms and so on, other cases after 500, 1000, 2000, 4000, 4000. A non-INVITE request
        // in Proceeding already runs at T2 and is not doubled.
        if (!(tsx->role == PJSIP_ROLE_UAC && !isInvite(tsx) && tsx->state == PJSIP_TSX_STATE_PROCEEDING))
            tsx->retransmit_interval *= 2;
        if (!unbounded && tsx->retransmit_interval > g_t.t2)
            tsx->retransmit_interval = g_t.t2;
        schedule(tsx, &tsx->retransmit_timer, tsx->retransmit_interval);
        return;
    }
    // Time-out timers: B and F (no final answer), H (no ACK), D, I, J and K (waits that end).
    if (tsx->state == PJSIP_TSX_STATE_COMPLETED && tsx->role == PJSIP_ROLE_UAS && isInvite(tsx)) {
        // No ACK came. The code of the response that was sent is kept, and PJ_ETIMEDOUT in the
        // event tells the user about the failure.
        terminateWith(tsx, tsx->status_code, PJSIP_EVENT_TIMER, PJ_ETIMEDOUT);
    } else if (tsx->state == PJSIP_TSX_STATE_COMPLETED || tsx->state == PJSIP_TSX_STATE_CONFIRMED) {
        // The ordinary end of a wait: the status of the final response stays as it was and the
        // event carries no error.
        setState(tsx, PJSIP_TSX_STATE_TERMINATED, PJSIP_EVENT_TIMER, nullptr, nullptr);
    } else if (tsx->state < PJSIP_TSX_STATE_TERMINATED) {
        cancel(tsx, &tsx->retransmit_timer);
        terminateWith(tsx, PJSIP_SC_TSX_TIMEOUT, PJSIP_EVENT_TIMER, PJ_ETIMEDOUT);
    }
}

// Builds keys such as s$INVITE$z9hG4bKabc$pc:5060. The sender's host and port are part of it
// because branches are chosen by the peers, and two of them could pick the same one.
std::string uasKey(std::string_view method, const pjsip_via_hdr* via)
{
    std::string key = "s$";
    key.append(method);
    key += '$';
    key.append(via->branch_param);
    key += '$';
    key.append(via->sent_by.host);
    key += ':';
    key += std::to_string(via->sent_by.port);
    return key;
}

// The branch must be longer than the prefix: the bare prefix identifies nothing and is treated
// like an old-style branch. A missing Via gives false.
bool hasRfc3261Branch(const pjsip_via_hdr* via)
{
    return via && via->branch_param.size() > PJSIP_RFC3261_BRANCH_ID.size() &&
           via->branch_param.substr(0, PJSIP_RFC3261_BRANCH_ID.size()) == PJSIP_RFC3261_BRANCH_ID;
}

// The server key of a request from an RFC 2543 peer (RFC 3261 17.2.3): method (ACK and CANCEL
// look for INVITE), CSeq number, Call-ID, From tag, the given To tag, Request-URI and top Via
// (transport, sent-by, branch). Each part is length-prefixed so no two requests share a key.
std::string uas2543Key(std::string_view method, const pjsip_rx_data* rdata, std::string_view to_tag)
{
    const auto& mi = rdata->msg_info;
    std::string key = "s2";
    // INVITE becomes $6:INVITE. With the length in front, a $ or : inside a value cannot shift the
    // border between two parts.
    auto part = [&key](std::string_view v) {
        key += '$';
        key += std::to_string(v.size());
        key += ':';
        key.append(v);
    };
    part(method);
    part(std::to_string(mi.cseq->cseq));
    part(mi.cid->id);
    part(mi.from->tag);
    part(to_tag);
    char uri[PJSIP_MAX_PKT_LEN];
    int n = pjsip_uri_print(PJSIP_URI_IN_REQ_URI, mi.msg->line.req.uri, uri, sizeof uri);
    // A URI that cannot be printed adds the empty part $0: instead of failing.
    part(std::string_view(uri, n > 0 ? static_cast<size_t>(n) : 0));
    part(mi.via->transport);
    part(mi.via->sent_by.host);
    part(std::to_string(mi.via->sent_by.port));
    part(mi.via->branch_param);
    return key;
}

// Must hold before uas2543Key is called, which reads these headers without checking them.
bool hasKeyHeaders(const pjsip_rx_data* rdata)
{
    const auto& mi = rdata->msg_info;
    return mi.msg && mi.via && mi.cseq && mi.cid && mi.from && mi.to;
}

// The INVITE server transaction that an ACK or CANCEL without an RFC 3261 branch belongs to. An
// ACK carries the To tag of the response (the INVITE may have had none); a CANCEL the INVITE's.
pjsip_transaction* find2543Invite(const pjsip_rx_data* rdata, pj_bool_t lock)
{
    if (!hasKeyHeaders(rdata))
        return nullptr;
    const pjsip_method& m = rdata->msg_info.msg->line.req.method;
    std::string_view to_tag = rdata->msg_info.to->tag;
    if (m.id == PJSIP_CANCEL_METHOD)
        return pjsip_tsx_layer_find_tsx(uas2543Key("INVITE", rdata, to_tag), lock);
    // The ACK's own To tag finds an INVITE sent inside a dialog, which had that tag already; the
    // empty tag finds a first INVITE, which had none.
    for (std::string_view tag : {to_tag, std::string_view()}) {
        pjsip_transaction* tsx = pjsip_tsx_layer_find_tsx(uas2543Key("INVITE", rdata, tag), lock);
        if (!tsx)
            continue;
        // Finding the key is not enough: the tag must also be the one in our last response, which
        // pjsip_tsx_send_msg stores in rsp_to_tag.
        if (tsx->rsp_to_tag == to_tag)
            return tsx;
        // The lookup returned this candidate locked, so it has to be unlocked before the next is
        // tried.
        if (lock)
            tsx->lock.unlock();
    }
    return nullptr;
}

// Returns true when the request belonged to a known transaction, which stops other modules from
// seeing repeats. The lookup hands over a locked transaction, so each path that found one must
// unlock it.
pj_bool_t layerOnRxRequest(pjsip_rx_data* rdata)
{
    std::string key;
    const pjsip_method* m = &rdata->msg_info.msg->line.req.method;
    pjsip_transaction* tsx = nullptr;
    if (m->id == PJSIP_ACK_METHOD && !hasRfc3261Branch(rdata->msg_info.via)) {
        tsx = find2543Invite(rdata, PJ_TRUE);
    } else {
        if (pjsip_tsx_create_key(nullptr, &key, PJSIP_ROLE_UAS, m, rdata) != PJ_SUCCESS)
            return PJ_FALSE;
        tsx = pjsip_tsx_layer_find_tsx(key, PJ_TRUE);
    }
    if (!tsx)
        return PJ_FALSE; // a new request (or an ACK for a 2xx): the transaction user decides
    uasOnRequest(tsx, rdata);
    tsx->lock.unlock();
    return PJ_TRUE;
}

// Matches by the method in CSeq and the branch in the top Via. A response without a live
// transaction is left to the other modules.
pj_bool_t layerOnRxResponse(pjsip_rx_data* rdata)
{
    std::string key;
    if (pjsip_tsx_create_key(nullptr, &key, PJSIP_ROLE_UAC, &rdata->msg_info.cseq->method, rdata) != PJ_SUCCESS)
        return PJ_FALSE;
    pjsip_transaction* tsx = pjsip_tsx_layer_find_tsx(key, PJ_TRUE);
    if (!tsx)
        return PJ_FALSE;
    uacOnResponse(tsx, rdata);
    tsx->lock.unlock();
    return PJ_TRUE;
}

} // namespace

// The names must stay in the order of the enum's values; a value outside it gives "?".
const char* pjsip_tsx_state_str(pjsip_tsx_state_e s)
{
    static const char* const names[] = {"Null", "Calling", "Trying", "Proceeding", "Completed", "Confirmed",
                                        "Terminated", "Destroyed"};
    return s >= 0 && s <= PJSIP_TSX_STATE_DESTROYED ? names[s] : "?";
}

// A zero leaves that timer at its present value, so a caller can change T1 alone with (250, 0, 0,
// 0).
void pjsip_tsx_set_timers(long t1, long t2, long t4, long td)
{
    if (t1)
        g_t.t1 = t1;
    if (t2)
        g_t.t2 = t2;
    if (t4)
        g_t.t4 = t4;
    if (td)
        g_t.td = td;
}

// The table lock is a leaf: the endpoint's module registry (which logs, through the application's log
// writer) is called without it.
pj_status_t pjsip_tsx_layer_init_module(pjsip_endpoint* endpt)
{
    auto owned = std::make_unique<pjsip_module>();
    // Taken before owned is moved into the map; the move leaves the module itself in place, so the
    // pointer stays valid.
    pjsip_module* mod = owned.get();
    mod->name = "mod-tsx-layer";
    mod->priority = PJSIP_MOD_PRIORITY_TSX_LAYER;
    mod->on_rx_request = &layerOnRxRequest;
    mod->on_rx_response = &layerOnRxResponse;
    {
        std::lock_guard lock(g_lock);
        if (g_layers.count(endpt))
            return PJ_EEXISTS;
        // Entered before registration, so a second call for the same endpoint gets PJ_EEXISTS even
        // while the first is still registering. A failed registration takes the entry out again,
        // which also frees the module.
        g_layers[endpt] = std::move(owned);
    }
    pj_status_t st = pjsip_endpt_register_module(endpt, mod);
    if (st != PJ_SUCCESS) {
        std::lock_guard lock(g_lock);
        g_layers.erase(endpt);
    }
    return st;
}

// With several endpoints this is the first in the map's order, not necessarily the one created
// first. Null when there is no layer.
pjsip_module* pjsip_tsx_layer_instance()
{
    std::lock_guard lock(g_lock);
    return g_layers.empty() ? nullptr : g_layers.begin()->second.get();
}

// The transactions are collected under g_lock but destroyed after its release, because destroyTsx
// waits for each transaction's lock.
void pjsip_tsx_layer_destroy(pjsip_endpoint* endpt)
{
    std::vector<pjsip_transaction*> mine;
    std::unique_ptr<pjsip_module> mod;
    {
        std::lock_guard lock(g_lock);
        for (auto& [t, keeper] : g_live)
            if (t->endpt == endpt)
                mine.push_back(t);
        auto it = g_layers.find(endpt);
        if (it != g_layers.end()) {
            mod = std::move(it->second);
            g_layers.erase(it);
        }
    }
    // Unregistered before the transactions go, so the layer's callbacks are detached first. The
    // module object itself lives until this function returns.
    if (mod)
        pjsip_endpt_unregister_module(endpt, mod.get());
    for (pjsip_transaction* t : mine)
        destroyTsx(t);
}

// Also counts terminated transactions whose destroy timer has not run yet, so it may not fall at
// once after a termination.
unsigned pjsip_tsx_layer_get_tsx_count()
{
    std::lock_guard lock(g_lock);
    return static_cast<unsigned>(g_live.size());
}

// Client keys look like c$INVITE$z9hG4bKabc; server keys come from uasKey or, for an old-style
// branch, uas2543Key. ACK is keyed as INVITE so that it reaches the transaction it confirms, while
// CANCEL keeps its own name and gets a transaction of its own.
pj_status_t pjsip_tsx_create_key(pj_pool_t*, std::string* key, pjsip_role_e role, const pjsip_method* method,
                                 const pjsip_rx_data* rdata)
{
    const pjsip_via_hdr* via = rdata->msg_info.via;
    if (!hasRfc3261Branch(via)) {
        if (role == PJSIP_ROLE_UAC || !hasKeyHeaders(rdata) || rdata->msg_info.msg->type != PJSIP_REQUEST_MSG)
            return PJSIP_EINVALIDMSG; // our own requests always carry an RFC 3261 branch
        // An ACK's To tag is the response's, not the INVITE's: the layer matches ACKs itself.
        *key = uas2543Key(method->id == PJSIP_ACK_METHOD ? std::string_view("INVITE") : method->name, rdata,
                          rdata->msg_info.to->tag);
        return PJ_SUCCESS;
    }
    std::string_view m = method->id == PJSIP_ACK_METHOD ? std::string_view("INVITE") : method->name;
    if (role == PJSIP_ROLE_UAC) {
        *key = "c$";
        key->append(m);
        *key += '$';
        key->append(via->branch_param);
    } else {
        *key = uasKey(m, via);
    }
    return PJ_SUCCESS;
}

// With lock set, a result comes back locked and the caller must unlock it. Null then also means
// that the transaction was destroyed between the lookup and the locking.
pjsip_transaction* pjsip_tsx_layer_find_tsx(const std::string& key, pj_bool_t lock)
{
    pjsip_transaction* tsx = nullptr;
    {
        std::lock_guard l(g_lock);
        auto it = g_table.find(key);
        if (it == g_table.end())
            return nullptr;
        tsx = it->second;
    }
    if (!lock)
        return tsx;
    // Locked after the table lock is released (lock order: transaction, then table); the
    // transaction stays locked, so it cannot be destroyed before the caller unlocks.
    std::shared_ptr<pjsip_transaction> keeper = lockLive(tsx);
    return keeper ? tsx : nullptr;
}

// A CANCEL carries the branch of the request it cancels, so putting INVITE in place of its method
// gives the INVITE's server key. The result is returned unlocked.
pjsip_transaction* pjsip_tsx_find_cancelled_invite(const pjsip_rx_data* rdata)
{
    if (!rdata->msg_info.via)
        return nullptr;
    if (!hasRfc3261Branch(rdata->msg_info.via))
        return find2543Invite(rdata, PJ_FALSE);
    return pjsip_tsx_layer_find_tsx(uasKey("INVITE", rdata->msg_info.via), PJ_FALSE);
}

// The mutex is recursive because user callbacks run with it held and may call functions such as
// pjsip_tsx_terminate, which lock again.
pjsip_tsx_lock::pjsip_tsx_lock()
{
    pj_mutex_t* m = nullptr;
    if (pj_mutex_create_recursive(nullptr, "tsx", &m) != PJ_SUCCESS)
        throw std::bad_alloc();
    m_.reset(m, pj::MutexDeleter());
}

// The underlying mutex only: a dialog's own nesting count (pjsip_dlg_dec_lock) is left to the dialog.
void pjsip_tsx_lock::lock()
{
    // The count goes up after the mutex is obtained and covers nested locks and locks of several
    // transactions alike.
    m_->recursive.lock();
    ++t_held;
}

void pjsip_tsx_lock::unlock()
{
    m_->recursive.unlock();
    // Only the outermost unlock runs the waiting work: a terminate inside a callback takes the
    // count from 1 to 2 and back to 1, and the work waits until it reaches 0.
    if (--t_held == 0 && !t_after.empty())
        runAfterUnlock();
}

// Runs fn at once when the thread holds no transaction lock, otherwise queues it for the outermost
// unlock. So fn may run before or after this call returns, and must own whatever it uses.
void pjsip_tsx_run_unlocked(pjsip_transaction* tsx, std::function<void()> fn)
{
    if (t_held == 0) {
        fn();
        return;
    }
    std::shared_ptr<pjsip_transaction> keeper;
    {
        std::lock_guard lock(g_lock);
        auto it = g_live.find(tsx);
        if (it != g_live.end())
            keeper = it->second;
    }
    // The keeper is empty if the transaction has already left g_live; the work is queued all the
    // same.
    t_after.emplace_back(std::move(keeper), std::move(fn));
}

pj_status_t pjsip_tsx_create_uac(pjsip_module* user, pjsip_tx_data* tdata, pjsip_transaction** out)
{
    return pjsip_tsx_create_uac2(user, tdata, nullptr, out);
}

pj_status_t pjsip_tsx_create_uas(pjsip_module* user, pjsip_rx_data* rdata, pjsip_transaction** out)
{
    return pjsip_tsx_create_uas2(user, rdata, nullptr, out);
}

// On success the transaction has its own reference to tdata and the caller still has one, which
// pjsip_tsx_send_msg takes over. On failure the caller's reference is untouched.
pj_status_t pjsip_tsx_create_uac2(pjsip_module* user, pjsip_tx_data* tdata, std::shared_ptr<pj_mutex_t> group_lock,
                                  pjsip_transaction** out)
{
    if (!tdata->msg || tdata->msg->type != PJSIP_REQUEST_MSG)
        return PJSIP_ENOTREQUESTMSG;
    if (tdata->msg->line.req.method.id == PJSIP_ACK_METHOD)
        return PJ_EINVALIDOP;
    auto* cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_CSEQ, nullptr));
    if (!cseq)
        return PJSIP_EMISSINGHDR;
    pjsip_endpoint* endpt = pjsip_tpmgr_get_endpoint(tdata->mgr);
    pjsip_transaction* tsx = newTsx(user, endpt, PJSIP_ROLE_UAC);
    // Set before registration, so that no other thread can have locked the transaction through its
    // former mutex.
    if (group_lock)
        tsx->lock.share(std::move(group_lock));
    pjsip_method_copy(tsx->pool, &tsx->method, &tdata->msg->line.req.method);
    tsx->cseq = cseq->cseq;
    pjsip_transport* tp = nullptr;
    pj_status_t st = pjsip_endpt_prepare_request(endpt, tdata, &tp, &tsx->addr, &tsx->next_hop);
    if (st == PJ_EPENDING) {
        // The next hop needs a name lookup. It is started by pjsip_tsx_send_msg, and transport and
        // address stay unset until onResolved.
        tsx->resolving = true;
    } else if (st != PJ_SUCCESS) {
        pj_pool_release(tsx->pool);
        delete tsx;
        return st;
    } else {
        tsx->transport = tp;
        tsx->tp_ref = tp->shared_from_this();
        tsx->reliable = PJSIP_TRANSPORT_IS_RELIABLE(tp);
    }
    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_VIA, nullptr));
    tsx->branch = std::string(via->branch_param);
    // Must have the same form as the client key in pjsip_tsx_create_key, or responses will not
    // find the transaction.
    tsx->transaction_key = "c$" + std::string(tsx->method.name) + "$" + tsx->branch;
    if (!registerTsx(tsx)) {
        // Not registered, so nobody else can know of it and it can be deleted directly, without
        // destroyTsx.
        pj_pool_release(tsx->pool);
        delete tsx;
        return PJ_EEXISTS;
    }
    pjsip_tx_data_add_ref(tdata);
    tsx->last_tx = tdata;
    *out = tsx;
    return PJ_SUCCESS;
}

// Leaves the transaction in Null: the caller must pass the same request to pjsip_tsx_recv_msg to
// start it. PJ_EEXISTS means that the request already has one.
pj_status_t pjsip_tsx_create_uas2(pjsip_module* user, pjsip_rx_data* rdata, std::shared_ptr<pj_mutex_t> group_lock,
                                  pjsip_transaction** out)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (!msg || msg->type != PJSIP_REQUEST_MSG)
        return PJSIP_ENOTREQUESTMSG;
    if (msg->line.req.method.id == PJSIP_ACK_METHOD)
        return PJ_EINVALIDOP;
    if (!rdata->msg_info.cseq || !rdata->msg_info.via)
        return PJSIP_EMISSINGHDR;
    std::string key;
    pj_status_t st = pjsip_tsx_create_key(nullptr, &key, PJSIP_ROLE_UAS, &msg->line.req.method, rdata);
    if (st != PJ_SUCCESS)
        return st;
    pjsip_endpoint* endpt = pjsip_tpmgr_get_endpoint(rdata->tp_info.transport->tpmgr);
    pjsip_transaction* tsx = newTsx(user, endpt, PJSIP_ROLE_UAS);
    if (group_lock)
        tsx->lock.share(std::move(group_lock));
    pjsip_method_copy(tsx->pool, &tsx->method, &msg->line.req.method);
    tsx->cseq = rdata->msg_info.cseq->cseq;
    tsx->branch = std::string(rdata->msg_info.via->branch_param);
    tsx->rfc2543 = !hasRfc3261Branch(rdata->msg_info.via);
    tsx->transaction_key = key;
    pjsip_response_addr res;
    st = pjsip_get_response_addr(rdata, &res);
    // The reply address is worked out first, so a request that cannot be answered is never entered
    // in the maps.
    if (st == PJ_SUCCESS && !registerTsx(tsx))
        st = PJ_EEXISTS;
    if (st != PJ_SUCCESS) {
        pj_pool_release(tsx->pool);
        delete tsx;
        return st;
    }
    tsx->transport = res.transport;
    if (res.transport)
        tsx->tp_ref = res.transport->shared_from_this();
    tsx->addr = res.addr;
    tsx->reliable = PJSIP_TRANSPORT_IS_RELIABLE(res.transport);
    *out = tsx;
    return PJ_SUCCESS;
}

// The first request of a server transaction changes just the state: an INVITE goes straight to
// Proceeding, others to Trying. Later messages take the same paths as those from the layer module.
void pjsip_tsx_recv_msg(pjsip_transaction* tsx, pjsip_rx_data* rdata)
{
    std::lock_guard lock(tsx->lock);
    if (tsx->role == PJSIP_ROLE_UAS && tsx->state == PJSIP_TSX_STATE_NULL)
        setState(tsx, isInvite(tsx) ? PJSIP_TSX_STATE_PROCEEDING : PJSIP_TSX_STATE_TRYING, PJSIP_EVENT_RX_MSG, rdata,
                 nullptr);
    else if (tsx->role == PJSIP_ROLE_UAS)
        uasOnRequest(tsx, rdata);
    else
        uacOnResponse(tsx, rdata);
}

// A client transaction sends the request it was created with, once; tdata may be that request or
// null. A server transaction takes over the caller's reference to the response and keeps it for
// resending.
pj_status_t pjsip_tsx_send_msg(pjsip_transaction* tsx, pjsip_tx_data* tdata)
{
    std::lock_guard lock(tsx->lock);
    if (tsx->state >= PJSIP_TSX_STATE_TERMINATED) {
        if (tdata)
            pjsip_tx_data_dec_ref(tdata);
        return PJ_EINVALIDOP;
    }
    if (tsx->role == PJSIP_ROLE_UAC) {
        if (tsx->state != PJSIP_TSX_STATE_NULL)
            return PJ_EINVALIDOP;
        if (tdata && tdata != tsx->last_tx)
            return PJ_EINVAL;
        if (tdata)
            pjsip_tx_data_dec_ref(tdata); // the transaction keeps its own reference
        tsx->state = isInvite(tsx) ? PJSIP_TSX_STATE_CALLING : PJSIP_TSX_STATE_TRYING;
        // Without an address there is nothing to resend yet; onResolved arms this timer when the
        // lookup succeeds.
        if (!tsx->reliable && !tsx->resolving) {
            tsx->retransmit_interval = g_t.t1;
            schedule(tsx, &tsx->retransmit_timer, g_t.t1);
        }
        // Timers B and F: with T1 at 500 ms the request has 32 seconds. It also runs during the
        // name lookup, so a lookup without an answer ends in a time-out.
        schedule(tsx, &tsx->timeout_timer, 64 * g_t.t1);
        setState(tsx, tsx->state, PJSIP_EVENT_TX_MSG, nullptr, tsx->last_tx);
        if (tsx->resolving) {
            // The user may have terminated the transaction in the callback just made; then no
            // lookup is started.
            if (tsx->state < PJSIP_TSX_STATE_TERMINATED)
                startResolve(tsx);
            return PJ_SUCCESS;
        }
        return transmit(tsx);
    }
    // Server: a response.
    if (!tdata || !tdata->msg || tdata->msg->type != PJSIP_RESPONSE_MSG)
        return PJSIP_ENOTRESPONSEMSG;
    int code = tdata->msg->line.status.code;
    // Kept for ACKs from old-style peers, which find2543Invite tells apart by this tag.
    if (auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_TO, nullptr)))
        tsx->rsp_to_tag = std::string(to->tag);
    if (tsx->last_tx)
        pjsip_tx_data_dec_ref(tsx->last_tx);
    tsx->last_tx = tdata;
    tsx->status_code = code;
    tsx->status_text = std::string(tdata->msg->line.status.reason);
    // Sent before the state changes, so after a failure the user sees Terminated without a
    // Proceeding or Completed first.
    pj_status_t st = transmit(tsx);
    if (st != PJ_SUCCESS)
        return st;
    if (code < 200) {
        setState(tsx, PJSIP_TSX_STATE_PROCEEDING, PJSIP_EVENT_TX_MSG, nullptr, tdata);
    } else if (isInvite(tsx) && code < 300) {
        // A 2xx to an INVITE ends the transaction at once, so repeating it until the ACK arrives
        // is left to the user.
        setState(tsx, PJSIP_TSX_STATE_TERMINATED, PJSIP_EVENT_TX_MSG, nullptr, tdata);
    } else if (isInvite(tsx)) {
        if (!tsx->reliable) {
            tsx->retransmit_interval = g_t.t1;
            schedule(tsx, &tsx->retransmit_timer, g_t.t1); // timer G
        }
        schedule(tsx, &tsx->timeout_timer, 64 * g_t.t1); // timer H
        setState(tsx, PJSIP_TSX_STATE_COMPLETED, PJSIP_EVENT_TX_MSG, nullptr, tdata);
    } else {
        // Answers repeats of the request from last_tx for 64 times T1, 32 seconds with T1 at 500
        // ms; a reliable transport needs no such wait.
        schedule(tsx, &tsx->timeout_timer, tsx->reliable ? 0 : 64 * g_t.t1); // timer J
        setState(tsx, PJSIP_TSX_STATE_COMPLETED, PJSIP_EVENT_TX_MSG, nullptr, tdata);
    }
    return PJ_SUCCESS;
}

// Also returns success, without another event, when the transaction has already terminated. The
// user's callback runs before this returns.
pj_status_t pjsip_tsx_terminate(pjsip_transaction* tsx, int code)
{
    std::lock_guard lock(tsx->lock);
    terminateWith(tsx, code, PJSIP_EVENT_USER, PJ_SUCCESS);
    return PJ_SUCCESS;
}

// Limits how long a client INVITE may wait for a final answer, for instance after a provisional
// one has stopped timer B. On expiry onTimer ends it with PJSIP_SC_TSX_TIMEOUT; from Completed on
// the call is refused, since the entry then serves other waits.
pj_status_t pjsip_tsx_set_timeout(pjsip_transaction* tsx, long ms)
{
    std::lock_guard lock(tsx->lock);
    if (tsx->role != PJSIP_ROLE_UAC || !isInvite(tsx) || tsx->state >= PJSIP_TSX_STATE_COMPLETED)
        return PJ_EINVALIDOP;
    tsx->timeout_timer.id = TIMER_TIMEOUT;
    schedule(tsx, &tsx->timeout_timer, ms);
    return PJ_SUCCESS;
}
