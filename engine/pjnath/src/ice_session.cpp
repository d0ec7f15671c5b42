/*
 * Runs ICE connectivity checks over pairs of local and remote candidates, picks a pair for each
 * component and sends data on it. Local candidates come first, then the check list is built and
 * started, and a timer sends one check a tick through the component's STUN session. Answers, and
 * the peer's requests through triggered checks, lead to update_comp_check, which chooses the pair
 * for data; nominating every component ends the negotiation. Tokens, queues and component fields
 * name checks by index, so a list in use may only grow at its end. send_lock guards what data
 * senders read.
 */
#include "pjnath/ice_session.h"

#include "pjlib/log.h"
#include "pjlib/scanner.h"
#include "pjnath/errno.h"
#include "obj_name.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

namespace {

// Indexed by pj_ice_cand_type, so the order must follow that enum. The relayed type's 0 ranks it
// below the others whatever the local preference.
constexpr pj_uint8_t kTypePref[] = {126, 100, 110, 0}; // host, srflx, prflx, relayed
// Each packet received on a valid component, STUN or not, moves media_deadline this far ahead of
// now.
constexpr unsigned kMediaAliveSec = 20;
// STUN transaction tokens: a request's token is kCheckToken + its check's index; an incoming request's
// token is the transport id it arrived on (1 or 2).
constexpr uintptr_t kCheckToken = 0x100;

const char* log_name(pj_ice_sess* ice) { return ice->obj_name.c_str(); }

// Each random byte picks one character. 256 is a multiple of the 64 characters, so the modulo
// favours none of them; an alphabet of another length could bring a bias.
std::string random_token(pj_size_t len)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
    std::string s(len, 'x');
    std::vector<pj_uint8_t> r(len);
    pj_stun_random_bytes(r.data(), len);
    for (pj_size_t i = 0; i < len; ++i)
        s[i] = alphabet[r[i] % 64];
    return s;
}

// G is the controlling agent's priority and D the controlled one's, so both agents compute the
// same number for a pair. With G = 5 and D = 3 it is (3 << 32) + 10 + 1; swapping the roles only
// drops the final 1.
pj_uint64_t pair_prio(pj_ice_sess* ice, const pj_ice_sess_cand& l, const pj_ice_sess_cand& r)
{
    const pj_uint64_t g = ice->role == PJ_ICE_SESS_ROLE_CONTROLLING ? l.prio : r.prio;
    const pj_uint64_t d = ice->role == PJ_ICE_SESS_ROLE_CONTROLLING ? r.prio : l.prio;
    return (std::min(g, d) << 32) + 2 * std::max(g, d) + (g > d ? 1 : 0);
}

std::string check_name(pj_ice_sess* ice, const pj_ice_sess_check& c)
{
    const auto& l = ice->lcand[c.lcand];
    const auto& r = ice->rcand[c.rcand];
    return std::to_string(l.comp_id) + ": " + pj_sockaddr_print(l.base_addr) + "-->" + pj_sockaddr_print(r.addr);
}

pj_time_val now_of(pj_ice_sess* ice) { return pj_timer_heap_now(ice->cfg->timer_heap); }

// Cancels before scheduling, so an entry that is already running is moved to the new time instead
// of being put in the heap twice.
void schedule(pj_ice_sess* ice, pj_timer_entry* e, unsigned ms)
{
    pj_timer_heap_cancel(ice->cfg->timer_heap, e);
    pj_time_val d = pj_time_val_from_msec(ms);
    pj_timer_heap_schedule(ice->cfg->timer_heap, e, &d);
}

void on_complete_timer(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* ice = static_cast<pj_ice_sess*>(e->user_data);
    // Cleared before the callback because the owner may call into the session from it. Nothing
    // here touches the session after the callback.
    ice->complete_pending = false;
    if (ice->cb.on_ice_complete)
        ice->cb.on_ice_complete(ice, ice->ice_status);
}

// Reports the end of the checks once; the callback runs from the timer heap, so that the owner may
// call into the session from it.
void finish(pj_ice_sess* ice, pj_status_t status)
{
    // The first outcome stands: a later success or failure neither changes ice_status nor calls
    // the owner again.
    if (ice->is_complete)
        return;
    ice->is_complete = true;
    ice->ice_status = status;
    // Ends the paced checks and a waiting nomination. The components' backup timers are left
    // running, so backup checks go on after completion.
    pj_timer_heap_cancel(ice->cfg->timer_heap, &ice->ta_timer);
    pj_timer_heap_cancel(ice->cfg->timer_heap, &ice->nominate_timer);
    if (status == PJ_SUCCESS) {
        for (unsigned i = 0; i < ice->comp_cnt; ++i) {
            const auto& c = ice->comp[i];
            if (c.valid_check >= 0)
                PJ_LOG(4, (log_name(ice), "ICE comp %u selected %s", i + 1,
                           check_name(ice, ice->checks[static_cast<size_t>(c.valid_check)]).c_str()));
        }
    } else {
        PJ_LOG(3, (log_name(ice), "ICE negotiation failed: %s", pj_strerror(status).c_str()));
    }
    ice->complete_pending = true;
    schedule(ice, &ice->complete_timer, 0);
}

void send_check(pj_ice_sess* ice, unsigned idx, bool backup);

// field selects valid_check or nominated_check; a negative index in any component means that none
// has been chosen there yet.
bool all_comps(pj_ice_sess* ice, int pj_ice_sess_comp::*field)
{
    for (unsigned i = 0; i < ice->comp_cnt; ++i)
        if (ice->comp[i].*field < 0)
            return false;
    return true;
}

void check_complete(pj_ice_sess* ice)
{
    if (ice->is_complete)
        return;
    // Tested before looking for running checks, so completion does not wait for the remaining
    // pairs once every component has a nominated one.
    if (all_comps(ice, &pj_ice_sess_comp::nominated_check)) {
        finish(ice, PJ_SUCCESS);
        return;
    }
    // Every check has ended and some component has no valid pair: the checks failed. A controlled
    // agent that has valid pairs goes on waiting for the nomination.
    bool running = !ice->triggered.empty();
    for (const auto& c : ice->checks)
        if (c.state == PJ_ICE_SESS_CHECK_STATE_WAITING || c.state == PJ_ICE_SESS_CHECK_STATE_IN_PROGRESS ||
            c.state == PJ_ICE_SESS_CHECK_STATE_FROZEN)
            running = true;
    // Without a check list the loop finds nothing running, which would read as a failure;
    // has_check_list rules that out.
    if (!running && !all_comps(ice, &pj_ice_sess_comp::valid_check) && ice->has_check_list)
        finish(ice, PJNATH_EICEFAILED);
}

// The controlling agent nominates each component's valid pair by checking it again with USE-CANDIDATE.
void nominate(pj_ice_sess* ice)
{
    if (ice->role != PJ_ICE_SESS_ROLE_CONTROLLING || ice->is_complete || ice->is_nominating)
        return;
    if (!all_comps(ice, &pj_ice_sess_comp::valid_check))
        return;
    // Set before sending, so that answers arriving meanwhile cannot make maybe_nominate start a
    // second round.
    ice->is_nominating = true;
    pj_timer_heap_cancel(ice->cfg->timer_heap, &ice->nominate_timer);
    for (unsigned i = 0; i < ice->comp_cnt; ++i) {
        auto idx = static_cast<unsigned>(ice->comp[i].valid_check);
        auto& c = ice->checks[idx];
        c.use_candidate = true;
        // Marking the check now does not complete it: send_check puts it back in progress, and
        // update_comp_check takes a nominated check only in the succeeded state, that is, after
        // the new answer.
        c.nominated = true;
        PJ_LOG(4, (log_name(ice), "Nominating %s", check_name(ice, c).c_str()));
        send_check(ice, idx, false);
    }
}

void on_nominate_timer(pj_timer_heap_t*, pj_timer_entry* e) { nominate(static_cast<pj_ice_sess*>(e->user_data)); }

// After a check succeeded: nominate at once when no better pair of any component is still being
// checked, else give them a moment.
void maybe_nominate(pj_ice_sess* ice)
{
    if (ice->role != PJ_ICE_SESS_ROLE_CONTROLLING || ice->is_nominating || ice->is_complete)
        return;
    if (!all_comps(ice, &pj_ice_sess_comp::valid_check))
        return;
    bool better_pending = false;
    for (const auto& c : ice->checks) {
        const auto& comp = ice->comp[ice->lcand[c.lcand].comp_id - 1];
        // Only a pair that outranks its own component's valid pair counts. With a relayed pair
        // valid, a host pair still in progress holds the nomination back, while a pair of lower
        // priority does not.
        if ((c.state == PJ_ICE_SESS_CHECK_STATE_WAITING || c.state == PJ_ICE_SESS_CHECK_STATE_IN_PROGRESS) &&
            c.prio > ice->checks[static_cast<size_t>(comp.valid_check)].prio)
            better_pending = true;
    }
    // A running timer is not re-armed, so a series of further answers cannot keep putting the
    // nomination off.
    if (!better_pending)
        nominate(ice);
    else if (!pj_timer_entry_running(&ice->nominate_timer))
        schedule(ice, &ice->nominate_timer, PJ_ICE_NOMINATE_WAIT);
}

// Sends one Binding request for check idx; the token kCheckToken + idx brings the outcome back to
// the same check in on_stun_complete. backup marks a request from on_backup_timer, whose failed
// send also gives up the check's backup slot.
void send_check(pj_ice_sess* ice, unsigned idx, bool backup)
{
    auto& c = ice->checks[idx];
    const auto& l = ice->lcand[c.lcand];
    const auto& r = ice->rcand[c.rcand];
    auto& comp = ice->comp[l.comp_id - 1];
    // tsx_id is about to be overwritten. The older transaction carries the same token, so left
    // running it could later end this check with its own outcome.
    if (c.in_tsx)
        pj_stun_session_cancel_req(comp.stun_sess, c.tsx_id);
    pj_stun_msg req;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_BINDING_METHOD, PJ_STUN_REQUEST_CLASS), &req);
    // The priority this candidate would have as a peer-reflexive one. A peer that does not know
    // our address yet uses it for the candidate it creates, as handle_triggered does on this side.
    req.add_uint(PJ_STUN_ATTR_PRIORITY, pj_ice_calc_cand_prio(PJ_ICE_CAND_TYPE_PRFLX, l.local_pref, l.comp_id));
    if (ice->role == PJ_ICE_SESS_ROLE_CONTROLLING) {
        if (c.use_candidate)
            req.add(PJ_STUN_ATTR_USE_CANDIDATE);
        req.add_uint64(PJ_STUN_ATTR_ICE_CONTROLLING, ice->tie_breaker);
    } else {
        req.add_uint64(PJ_STUN_ATTR_ICE_CONTROLLED, ice->tie_breaker);
    }
    std::memcpy(c.tsx_id, req.tsx_id, sizeof c.tsx_id);
    c.state = PJ_ICE_SESS_CHECK_STATE_IN_PROGRESS;
    c.sent_at = now_of(ice);
    // Counts transactions, not the STUN session's retransmissions; together with answered it gives
    // the loss that pj_ice_sess_check_score works from.
    c.sent += 1;
    PJ_LOG(5, (log_name(ice), "Sending connectivity check for check %s", check_name(ice, c).c_str()));
    pj_status_t st = pj_stun_session_send_msg(comp.stun_sess, reinterpret_cast<void*>(kCheckToken + idx), false,
                                              r.addr, req);
    if (st != PJ_SUCCESS) {
        PJ_LOG(4, (log_name(ice), "Error sending STUN request: %s", pj_strerror(st).c_str()));
        c.in_tsx = false;
        c.state = PJ_ICE_SESS_CHECK_STATE_FAILED;
        c.err_code = st;
        if (backup) {
            for (auto& b : comp.backup)
                if (b == static_cast<int>(idx))
                    b = -1;
        }
        return;
    }
    c.in_tsx = true;
}

// Sends at most one check per tick, which spaces the checks PJ_ICE_TA_VAL apart. Triggered checks
// go first because the peer has just shown that it uses the pair; the rest follow in list order,
// highest priority first.
void on_ta_timer(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* ice = static_cast<pj_ice_sess*>(e->user_data);
    if (ice->is_complete)
        return;
    int next = -1;
    if (!ice->triggered.empty()) {
        next = static_cast<int>(ice->triggered.front());
        ice->triggered.pop_front();
    } else {
        for (size_t i = 0; i < ice->checks.size(); ++i) {
            auto& c = ice->checks[i];
            // A frozen check is thawed when the scan reaches it and is then chosen at once by the
            // next test.
            if (c.state == PJ_ICE_SESS_CHECK_STATE_FROZEN)
                c.state = PJ_ICE_SESS_CHECK_STATE_WAITING;
            if (c.state == PJ_ICE_SESS_CHECK_STATE_WAITING) {
                next = static_cast<int>(i);
                break;
            }
        }
    }
    if (next >= 0)
        send_check(ice, static_cast<unsigned>(next), false);
    // A send that fails marks its check failed without calling back, so the end of the checks has
    // to be tested here. The timer goes on, even with nothing left to send, until the session is
    // complete.
    check_complete(ice);
    if (!ice->is_complete)
        schedule(ice, &ice->ta_timer, PJ_ICE_TA_VAL);
}

// The component has to match as well as the address, since candidates of different components are
// paired and checked separately.
int find_rcand(pj_ice_sess* ice, unsigned comp_id, const sockaddr_in& addr)
{
    for (size_t i = 0; i < ice->rcand.size(); ++i)
        if (ice->rcand[i].comp_id == comp_id && pj_sockaddr_equal(ice->rcand[i].addr, addr))
            return static_cast<int>(i);
    return -1;
}

// The local candidate a packet on transport_id of comp_id arrived at: the relayed one for the TURN
// socket, the host candidate (the socket's base) for the STUN socket.
int find_lcand_by_transport(pj_ice_sess* ice, unsigned comp_id, unsigned transport_id)
{
    for (size_t i = 0; i < ice->lcand.size(); ++i) {
        const auto& l = ice->lcand[i];
        if (l.comp_id != comp_id || l.transport_id != transport_id)
            continue;
        // A server-reflexive candidate on the same transport is passed over: the check list has no
        // pairs for it, only for its base.
        if (transport_id == PJ_ICE_TP_TURN ? l.type == PJ_ICE_CAND_TYPE_RELAYED : l.type == PJ_ICE_CAND_TYPE_HOST)
            return static_cast<int>(i);
    }
    return -1;
}

int find_check(pj_ice_sess* ice, unsigned lcand, unsigned rcand)
{
    for (size_t i = 0; i < ice->checks.size(); ++i)
        if (ice->checks[i].lcand == lcand && ice->checks[i].rcand == rcand)
            return static_cast<int>(i);
    return -1;
}

// Takes send_lock because senders on other threads read valid_check. The mutex is not recursive,
// so callers, including those of update_comp_check, must not hold it.
void set_valid(pj_ice_sess* ice, pj_ice_sess_comp& comp, int idx)
{
    std::lock_guard<std::mutex> g(ice->send_lock);
    comp.valid_check = idx;
}

// A connectivity check was answered with success (or the nomination of an answered pair arrived).
void on_check_succeeded(pj_ice_sess* ice, unsigned idx)
{
    auto& c = ice->checks[idx];
    auto& comp = ice->comp[ice->lcand[c.lcand].comp_id - 1];
    // Read before update_comp_check, which fills valid_check. Only the component's first valid
    // pair starts the backup timer; from then on the timer re-arms itself.
    const bool first = comp.valid_check < 0;
    update_comp_check(ice, comp.comp_id, idx);
    if (first && !pj_timer_entry_running(&comp.backup_timer))
        restart_backup_check(ice, comp.comp_id, PJ_ICE_BACKUP_FIRST);
    // After completion an answer only updates the component's pairs, as backup checks do; the
    // negotiation is not opened again.
    if (!ice->is_complete) {
        maybe_nominate(ice);
        check_complete(ice);
    }
}

// Handles a peer's request on a pair: finds or adds the remote candidate and the check, notes a
// nomination, then queues or sends a check back. It does nothing when the transport has no
// matching local candidate.
void handle_triggered(pj_ice_sess* ice, unsigned comp_id, unsigned transport_id, const sockaddr_in& src,
                      pj_uint32_t prio, bool use_candidate)
{
    int li = find_lcand_by_transport(ice, comp_id, transport_id);
    if (li < 0)
        return;
    int ri = find_rcand(ice, comp_id, src);
    if (ri < 0) {
        // A peer-reflexive remote candidate (RFC 8445 7.3.1.3).
        pj_ice_sess_cand r;
        r.type = PJ_ICE_CAND_TYPE_PRFLX;
        r.comp_id = comp_id;
        // The peer's PRIORITY value, the only priority known for an address that it never
        // signalled.
        r.prio = prio;
        r.addr = src;
        r.base_addr = src;
        r.foundation = "p" + std::to_string(ice->rcand.size());
        // Bounds the memory that requests from ever new source addresses can take; past it they
        // are still answered but not checked.
        if (ice->rcand.size() >= PJ_ICE_MAX_CAND * 2)
            return;
        // Senders index rcand under this lock, and push_back may move its storage. The guard ends
        // with the block, before on_check_succeeded below can lock again through set_valid.
        std::lock_guard<std::mutex> g(ice->send_lock);
        ice->rcand.push_back(r);
        ri = static_cast<int>(ice->rcand.size() - 1);
        PJ_LOG(4, (log_name(ice), "Added peer-reflexive remote candidate %s", pj_sockaddr_print(src).c_str()));
    }
    int ci = find_check(ice, static_cast<unsigned>(li), static_cast<unsigned>(ri));
    if (ci < 0) {
        if (ice->checks.size() >= PJ_ICE_MAX_CHECKS * 2)
            return;
        pj_ice_sess_check c;
        c.lcand = static_cast<unsigned>(li);
        c.rcand = static_cast<unsigned>(ri);
        c.prio = pair_prio(ice, ice->lcand[c.lcand], ice->rcand[c.rcand]);
        c.state = PJ_ICE_SESS_CHECK_STATE_WAITING;
        std::lock_guard<std::mutex> g(ice->send_lock);
        // Appended, not sorted in, because inserting would shift the indexes held by tokens, the
        // triggered queue and the component fields. The pair may therefore stand behind ones of
        // lower priority.
        ice->checks.push_back(c);
        ci = static_cast<int>(ice->checks.size() - 1);
    }
    auto& c = ice->checks[static_cast<size_t>(ci)];
    const unsigned idx = static_cast<unsigned>(ci);
    // The mark stays on the check: if the pair has not succeeded yet, the nomination takes effect
    // when its own answer arrives.
    if (use_candidate && ice->role == PJ_ICE_SESS_ROLE_CONTROLLED)
        c.nominated = true;
    // The pair has already been proved from this side, so a nomination counts at once. This is the
    // usual case of a peer that checks first and sends USE-CANDIDATE afterwards.
    if (c.state == PJ_ICE_SESS_CHECK_STATE_SUCCEEDED) {
        if (c.nominated)
            on_check_succeeded(ice, idx);
        return;
    }
    if (c.state == PJ_ICE_SESS_CHECK_STATE_IN_PROGRESS)
        return; // its answer will do
    // Once the session is complete, only a nominated pair is worth another check.
    if (ice->is_complete && !c.nominated)
        return;
    // Repeated requests from the peer must not queue the same check twice, or it would take
    // several ticks and restart its own transaction.
    if (std::find(ice->triggered.begin(), ice->triggered.end(), idx) == ice->triggered.end())
        ice->triggered.push_back(idx);
    c.state = PJ_ICE_SESS_CHECK_STATE_WAITING;
    if (ice->is_complete || !pj_timer_entry_running(&ice->ta_timer)) {
        // After completion triggered checks still run (a late nomination); before start they wait for it.
        if (ice->has_check_list || ice->is_complete) {
            // With no Ta timer running nothing would take the entry off the queue, so it is
            // removed and sent directly.
            ice->triggered.erase(std::find(ice->triggered.begin(), ice->triggered.end(), idx));
            send_check(ice, idx, false);
        }
    }
}

// Answers a peer's authenticated check and passes it on as a triggered check. The order matters: a
// role conflict is settled first, because the role decides whether USE-CANDIDATE counts and how
// pairs are ranked.
void on_stun_request(pj_ice_sess* ice, unsigned comp_id, const pj_stun_msg& req, const sockaddr_in& src, void* token)
{
    const unsigned transport_id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(token));
    auto& comp = ice->comp[comp_id - 1];
    const pj_stun_attr* controlling = req.find(PJ_STUN_ATTR_ICE_CONTROLLING);
    const pj_stun_attr* controlled = req.find(PJ_STUN_ATTR_ICE_CONTROLLED);
    const pj_stun_attr* prio = req.find(PJ_STUN_ATTR_PRIORITY);
    if (!prio) {
        pj_stun_msg resp;
        pj_stun_msg_create_response(req, PJ_STUN_ERROR_CLASS, &resp);
        resp.add_errcode(PJ_STUN_SC_BAD_REQUEST, "Missing PRIORITY");
        pj_stun_session_respond(comp.stun_sess, req, resp, src, token);
        return;
    }
    // Role conflicts (RFC 8445 7.3.1.1).
    if (ice->role == PJ_ICE_SESS_ROLE_CONTROLLING && controlling) {
        // Both sides claim to be controlling. With our tie-breaker 9 against 5 we keep the role
        // and answer 487; with 5 against 9 we give it up and go on to answer the check normally.
        if (ice->tie_breaker >= controlling->u64) {
            pj_stun_msg resp;
            pj_stun_msg_create_response(req, PJ_STUN_ERROR_CLASS, &resp);
            resp.add_errcode(PJ_STUN_SC_ROLE_CONFLICT, "Role Conflict");
            pj_stun_session_respond(comp.stun_sess, req, resp, src, token);
            return;
        }
        pj_ice_sess_change_role(ice, PJ_ICE_SESS_ROLE_CONTROLLED);
    } else if (ice->role == PJ_ICE_SESS_ROLE_CONTROLLED && controlled) {
        // Both sides claim to be controlled. The larger tie-breaker takes the controlling role, so
        // 9 against 5 makes us switch, while 5 against 9 answers 487 and leaves the switch to the
        // peer.
        if (ice->tie_breaker >= controlled->u64) {
            pj_ice_sess_change_role(ice, PJ_ICE_SESS_ROLE_CONTROLLING);
        } else {
            pj_stun_msg resp;
            pj_stun_msg_create_response(req, PJ_STUN_ERROR_CLASS, &resp);
            resp.add_errcode(PJ_STUN_SC_ROLE_CONFLICT, "Role Conflict");
            pj_stun_session_respond(comp.stun_sess, req, resp, src, token);
            return;
        }
    }
    pj_stun_msg resp;
    pj_stun_msg_create_response(req, PJ_STUN_SUCCESS_CLASS, &resp);
    // Tells the peer the address its request came from, as seen on this side.
    resp.add_sockaddr(PJ_STUN_ATTR_XOR_MAPPED_ADDR, src);
    pj_stun_session_respond(comp.stun_sess, req, resp, src, token);

    const bool use_candidate = req.find(PJ_STUN_ATTR_USE_CANDIDATE) != nullptr;
    // The peer may start before its candidates have reached us. Its request is answered now and
    // kept, up to PJ_ICE_MAX_CHECKS of them, until pj_ice_sess_start_check replays it.
    if (!ice->has_check_list) {
        if (ice->early.size() < PJ_ICE_MAX_CHECKS)
            ice->early.push_back({comp_id, transport_id, src, prio->u32, use_candidate});
        return;
    }
    handle_triggered(ice, comp_id, transport_id, src, prio->u32, use_candidate);
}

// Takes the outcome of a check's transaction: a role conflict queues the check again, an error,
// time-out or wrong source fails it, and success records the round trip and goes on to
// on_check_succeeded.
void on_stun_complete(pj_ice_sess* ice, pj_status_t status, void* token, const pj_stun_msg& req,
                      const pj_stun_msg* resp, const sockaddr_in& src)
{
    (void)req;
    const uintptr_t t = reinterpret_cast<uintptr_t>(token);
    // Tokens below kCheckToken are transport ids, and the subtraction would wrap for them; an
    // index past the list names no check.
    if (t < kCheckToken || t - kCheckToken >= ice->checks.size())
        return;
    const unsigned idx = static_cast<unsigned>(t - kCheckToken);
    if (false)
        return;
    auto& c = ice->checks[idx];
    c.in_tsx = false;
    auto& comp = ice->comp[ice->lcand[c.lcand].comp_id - 1];
    if (status == PJ_STATUS_FROM_STUN_CODE(PJ_STUN_SC_ROLE_CONFLICT)) {
        // The peer keeps its role: take the other one and check again.
        pj_ice_sess_change_role(ice, ice->role == PJ_ICE_SESS_ROLE_CONTROLLING ? PJ_ICE_SESS_ROLE_CONTROLLED
                                                                               : PJ_ICE_SESS_ROLE_CONTROLLING);
        // The role change has already recomputed the pair priorities. As a triggered check, this
        // one goes ahead of the ordinary ones at the next tick.
        c.state = PJ_ICE_SESS_CHECK_STATE_WAITING;
        ice->triggered.push_back(idx);
        return;
    }
    if (status != PJ_SUCCESS || !resp) {
        PJ_LOG(4, (log_name(ice), "Check %s failed: %s", check_name(ice, c).c_str(), pj_strerror(status).c_str()));
        c.state = PJ_ICE_SESS_CHECK_STATE_FAILED;
        c.err_code = status;
        // A failed pair leaves its backup slot, making room for the next success of its kind. The
        // pair that carries data keeps its slot and is tried again in the next backup round.
        for (auto& b : comp.backup)
            if (b == static_cast<int>(idx) && static_cast<int>(idx) != comp.valid_check)
                b = -1;
        check_complete(ice);
        return;
    }
    // Symmetric addresses (RFC 8445 7.2.5.2.1): the answer must come from where the request went.
    if (!pj_sockaddr_equal(src, ice->rcand[c.rcand].addr)) {
        c.state = PJ_ICE_SESS_CHECK_STATE_FAILED;
        c.err_code = PJNATH_EICEINSRCADDR;
        check_complete(ice);
        return;
    }
    const pj_time_val now = now_of(ice);
    // Measured from the first transmission, so a lost and repeated request shows as a longer round
    // trip. The lower bound of 0 keeps a negative difference from becoming a huge unsigned value.
    c.rtt_ms = static_cast<unsigned>(std::max<pj_int64_t>(0, PJ_TIME_VAL_MSEC(now) - PJ_TIME_VAL_MSEC(c.sent_at)));
    c.answered += 1;
    c.state = PJ_ICE_SESS_CHECK_STATE_SUCCEEDED;
    if (c.use_candidate) {
        c.nominated = true;
        // The request flag is dropped so that later backup checks of this pair do not carry
        // USE-CANDIDATE again; nominated stays set.
        c.use_candidate = false;
    }
    PJ_LOG(5, (log_name(ice), "Check %s succeeded, rtt %u ms%s", check_name(ice, c).c_str(), c.rtt_ms,
               c.nominated ? " (nominated)" : ""));
    on_check_succeeded(ice, idx);
}

// Checks the component's backup pairs again, to keep their round trip and loss figures fresh.
// update_comp_check reads round to decide how an answer may change the pair in use.
void on_backup_timer(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* comp = static_cast<pj_ice_sess_comp*>(e->user_data);
    pj_ice_sess* ice = comp->ice;
    // Rounds run 0, 1, ... 12, 1, 2 and so on: after 12 the modulo gives 0, which is turned into
    // 1. Round 0 thus occurs only before the first backup round.
    comp->round = (comp->round + 1) % 13;
    if (comp->round == 0)
        comp->round = 1;
    PJ_LOG(4, (log_name(ice), "Starting periodic backup check"));
    unsigned sent = 0;
    for (auto& slot : comp->backup) {
        if (slot < 0)
            continue;
        // Copied because send_check may set the slot to -1 when the send fails.
        const unsigned idx = static_cast<unsigned>(slot);
        send_check(ice, idx, true);
        // in_tsx is set only when the request went out, so failed sends are not counted.
        if (ice->checks[idx].in_tsx)
            ++sent;
    }
    // With no request sent the timer is not armed again, and the component's backup checks stop.
    // Once a score has been taken, the interval changes to PJ_ICE_BACKUP_SCORED.
    if (sent > 0)
        restart_backup_check(ice, comp->comp_id, comp->scored ? PJ_ICE_BACKUP_SCORED : PJ_ICE_BACKUP_FIRST);
}

} // namespace

// The names are also the "typ" values written by pj_ice_cand_to_sdp and must match those
// pj_ice_cand_from_sdp accepts. Their order follows the enum.
const char* pj_ice_get_cand_type_name(pj_ice_cand_type t)
{
    static const char* names[] = {"host", "srflx", "prflx", "relay"};
    return names[t];
}

// The type takes the top byte, the local preference the next two and the component the last. A
// host candidate with preference 65535 and component 1 gets (126 << 24) + (65535 << 8) + 255 =
// 2130706431.
pj_uint32_t pj_ice_calc_cand_prio(pj_ice_cand_type type, pj_uint16_t local_pref, unsigned comp_id)
{
    return (pj_uint32_t{kTypePref[type]} << 24) + (pj_uint32_t{local_pref} << 8) + (256 - comp_id);
}

// Builds the session with one STUN session and one backup timer per component. on_tx_pkt is
// required, since checks, answers and data leave through it; the other callbacks are tested before
// use.
pj_status_t pj_ice_sess_create(pj_stun_config* cfg, const char* name, pj_ice_sess_role role, unsigned comp_cnt,
                               const pj_ice_sess_cb& cb, std::string_view local_ufrag, std::string_view local_passwd,
                               pj_ice_sess** p_ice)
{
    if (!cfg || comp_cnt < 1 || comp_cnt > PJ_ICE_MAX_COMP || !p_ice || !cb.on_tx_pkt)
        return PJ_EINVAL;
    auto* ice = new pj_ice_sess;
    ice->cfg = cfg;
    ice->obj_name = pjnath_detail::obj_name(name, "icess", ice);
    ice->role = role;
    pj_stun_random_bytes(&ice->tie_breaker, sizeof ice->tie_breaker);
    ice->comp_cnt = comp_cnt;
    ice->cb = cb;
    ice->lufrag = local_ufrag.empty() ? random_token(8) : std::string(local_ufrag);
    ice->lpass = local_passwd.empty() ? random_token(24) : std::string(local_passwd);
    pj_timer_entry_init(&ice->ta_timer, 1, ice, &on_ta_timer);
    pj_timer_entry_init(&ice->nominate_timer, 1, ice, &on_nominate_timer);
    pj_timer_entry_init(&ice->complete_timer, 1, ice, &on_complete_timer);
    for (unsigned i = 0; i < comp_cnt; ++i) {
        auto& comp = ice->comp[i];
        comp.ice = ice;
        comp.comp_id = i + 1;
        // The entry points to its component, and comp.ice leads back to the session, because
        // on_backup_timer needs both.
        pj_timer_entry_init(&comp.backup_timer, 1, &comp, &on_backup_timer);
        pj_stun_session_cb scb;
        const unsigned comp_id = i + 1;
        // The lambdas keep a plain pointer to the session, so the STUN sessions must not outlive
        // it. The check's index is looked up again at each transmission, retransmissions included.
        scb.on_send_msg = [ice, comp_id](void* token, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst) {
            // A check's token names the check, a response's token the transport the request came on.
            const uintptr_t t = reinterpret_cast<uintptr_t>(token);
            const unsigned transport_id =
                t >= kCheckToken ? ice->lcand[ice->checks[t - kCheckToken].lcand].transport_id : static_cast<unsigned>(t);
            return ice->cb.on_tx_pkt(ice, comp_id, transport_id, pkt, len, dst);
        };
        scb.on_request_complete = [ice](pj_status_t status, void* token, const pj_stun_msg& req,
                                        const pj_stun_msg* resp, const sockaddr_in& src) {
            on_stun_complete(ice, status, token, req, resp, src);
        };
        scb.on_rx_request = [ice, comp_id](const pj_stun_msg& req, const sockaddr_in& src, void* token) {
            on_stun_request(ice, comp_id, req, src, token);
        };
        scb.get_rx_key = [ice](std::string_view username, std::string* key) {
            // USERNAME of a check to us is "<our ufrag>:<their ufrag>".
            const auto colon = username.find(':');
            if (username.substr(0, colon) != ice->lufrag)
                return false;
            *key = ice->lpass;
            return true;
        };
        pj_stun_session_create(cfg, ice->obj_name.c_str(), scb, true, &comp.stun_sess);
    }
    *p_ice = ice;
    PJ_LOG(4, (ice->obj_name.c_str(), "ICE session created, comp_cnt=%u, role is %s agent", comp_cnt,
               role == PJ_ICE_SESS_ROLE_CONTROLLING ? "Controlling" : "Controlled"));
    return PJ_SUCCESS;
}

// The timer entries are members of the session and the STUN callbacks point to it, so both go
// before the delete. A completion not yet reported is dropped with its timer. Null is accepted.
void pj_ice_sess_destroy(pj_ice_sess* ice)
{
    if (!ice)
        return;
    auto* th = ice->cfg->timer_heap;
    pj_timer_heap_cancel(th, &ice->ta_timer);
    pj_timer_heap_cancel(th, &ice->nominate_timer);
    pj_timer_heap_cancel(th, &ice->complete_timer);
    for (unsigned i = 0; i < ice->comp_cnt; ++i) {
        pj_timer_heap_cancel(th, &ice->comp[i].backup_timer);
        pj_stun_session_destroy(ice->comp[i].stun_sess);
    }
    delete ice;
}

// Recomputes every pair's priority, since the formula depends on who controls. The list keeps its
// order, because sorting it would break the stored indexes.
pj_status_t pj_ice_sess_change_role(pj_ice_sess* ice, pj_ice_sess_role new_role)
{
    if (new_role == ice->role)
        return PJ_SUCCESS;
    PJ_LOG(4, (log_name(ice), "Role changed to %s", new_role == PJ_ICE_SESS_ROLE_CONTROLLING ? "controlling" : "controlled"));
    ice->role = new_role;
    for (auto& c : ice->checks)
        c.prio = pair_prio(ice, ice->lcand[c.lcand], ice->rcand[c.rcand]);
    return PJ_SUCCESS;
}

// Adds a local candidate, whose id is its index in lcand. It is not paired here: only candidates
// present when the check list is created get checks from it.
pj_status_t pj_ice_sess_add_cand(pj_ice_sess* ice, unsigned comp_id, unsigned transport_id, pj_ice_cand_type type,
                                 pj_uint16_t local_pref, std::string_view foundation, const sockaddr_in& addr,
                                 const sockaddr_in& base_addr, const sockaddr_in* rel_addr, unsigned* p_cand_id)
{
    if (comp_id < 1 || comp_id > ice->comp_cnt)
        return PJNATH_EICEINCOMPID;
    if (ice->lcand.size() >= PJ_ICE_MAX_CAND)
        return PJ_ETOOMANY;
    pj_ice_sess_cand c;
    c.type = type;
    c.comp_id = comp_id;
    c.transport_id = transport_id;
    c.local_pref = local_pref;
    c.foundation.assign(foundation);
    c.prio = pj_ice_calc_cand_prio(type, local_pref, comp_id);
    c.addr = addr;
    c.base_addr = base_addr;
    if (rel_addr)
        c.rel_addr = *rel_addr;
    // Senders read lcand under this lock, and push_back may move its storage.
    std::lock_guard<std::mutex> g(ice->send_lock);
    ice->lcand.push_back(c);
    if (p_cand_id)
        *p_cand_id = static_cast<unsigned>(ice->lcand.size() - 1);
    PJ_LOG(4, (log_name(ice), "Candidate %zu added: comp_id=%u, type=%s, foundation=%s, addr=%s, prio=0x%x",
               ice->lcand.size() - 1, comp_id, pj_ice_get_cand_type_name(type), c.foundation.c_str(),
               pj_sockaddr_print(addr).c_str(), c.prio));
    return PJ_SUCCESS;
}

// Takes the peer's credentials and candidates and builds the list, dropping earlier checks. Each
// local candidate is paired with the remote ones of the same component; sending starts with
// pj_ice_sess_start_check.
pj_status_t pj_ice_sess_create_check_list(pj_ice_sess* ice, std::string_view rem_ufrag, std::string_view rem_passwd,
                                          const std::vector<pj_ice_sess_cand>& rem_cand)
{
    if (rem_ufrag.empty() || rem_passwd.empty())
        return PJ_EINVAL;
    if (rem_cand.size() > PJ_ICE_MAX_CAND * 2)
        return PJ_ETOOMANY;
    ice->rufrag.assign(rem_ufrag);
    ice->rpass.assign(rem_passwd);
    // Outgoing checks name the peer's fragment first and are signed with the peer's password. This
    // mirrors get_rx_key, which expects our own fragment first in what the peer sends.
    for (unsigned i = 0; i < ice->comp_cnt; ++i)
        pj_stun_session_set_credential(ice->comp[i].stun_sess, ice->rufrag + ":" + ice->lufrag, ice->rpass, false);
    std::lock_guard<std::mutex> g(ice->send_lock);
    for (unsigned i = 0; i < ice->comp_cnt; ++i)
        ice->comp[i].valid_check = -1;
    ice->rcand = rem_cand;
    ice->checks.clear();
    for (size_t li = 0; li < ice->lcand.size(); ++li) {
        const auto& l = ice->lcand[li];
        // A server-reflexive candidate is checked through its base, the host candidate's pair.
        if (l.type == PJ_ICE_CAND_TYPE_SRFLX || l.status != PJ_SUCCESS)
            continue;
        for (size_t ri = 0; ri < ice->rcand.size(); ++ri) {
            const auto& r = ice->rcand[ri];
            if (r.comp_id != l.comp_id || r.addr.sin_family != AF_INET)
                continue;
            pj_ice_sess_check c;
            c.lcand = static_cast<unsigned>(li);
            c.rcand = static_cast<unsigned>(ri);
            c.prio = pair_prio(ice, l, r);
            ice->checks.push_back(c);
        }
    }
    // Highest priority first, which is the order on_ta_timer scans in. Pairs of equal priority
    // keep the order of the candidates.
    std::stable_sort(ice->checks.begin(), ice->checks.end(),
                     [](const pj_ice_sess_check& a, const pj_ice_sess_check& b) { return a.prio > b.prio; });
    // Done after sorting, so that the pairs cut off are those of lowest priority.
    if (ice->checks.size() > PJ_ICE_MAX_CHECKS)
        ice->checks.resize(PJ_ICE_MAX_CHECKS);
    // All checks start out waiting, so none is held back until another with the same foundations
    // succeeds.
    for (auto& c : ice->checks)
        c.state = PJ_ICE_SESS_CHECK_STATE_WAITING;
    ice->has_check_list = true;
    PJ_LOG(4, (log_name(ice), "Checklist created with %zu checks", ice->checks.size()));
    return PJ_SUCCESS;
}

// Needs the check list. Replays the requests that arrived before it existed, then starts the paced
// checks with a first tick as soon as the timer heap runs.
pj_status_t pj_ice_sess_start_check(pj_ice_sess* ice)
{
    if (!ice->has_check_list)
        return PJ_EINVALIDOP;
    // Taken out of the session so that the loop walks its own vector and no request is replayed
    // twice.
    auto early = std::move(ice->early);
    ice->early.clear();
    // On a first start the Ta timer is not running yet, so handle_triggered sends these checks
    // directly instead of queueing them.
    for (const auto& e : early)
        handle_triggered(ice, e.comp_id, e.transport_id, e.src, e.prio, e.use_candidate);
    schedule(ice, &ice->ta_timer, 0);
    return PJ_SUCCESS;
}

// Separates what arrives on a component: STUN goes to its STUN session, anything else to the owner
// as data. The status returned is that of the STUN handling, or PJ_SUCCESS for data.
pj_status_t pj_ice_sess_on_rx_pkt(pj_ice_sess* ice, unsigned comp_id, unsigned transport_id, void* pkt,
                                  pj_size_t size, const sockaddr_in& src)
{
    if (comp_id < 1 || comp_id > ice->comp_cnt)
        return PJNATH_EICEINCOMPID;
    if (ice->media_deadline) {
        const pj_time_val now = now_of(ice);
        ice->media_deadline->sec = now.sec + static_cast<long>(kMediaAliveSec);
        ice->media_deadline->msec = now.msec;
    }
    auto* p = static_cast<const pj_uint8_t*>(pkt);
    if (pj_stun_msg_check(p, size, PJ_STUN_IS_DATAGRAM) == PJ_SUCCESS) {
        // The transport id becomes the token, so the answer to a request leaves through the
        // transport it came in on.
        return pj_stun_session_on_rx_pkt(ice->comp[comp_id - 1].stun_sess, p, size, PJ_STUN_IS_DATAGRAM,
                                         reinterpret_cast<void*>(static_cast<uintptr_t>(transport_id)), src);
    }
    if (ice->cb.on_rx_data)
        ice->cb.on_rx_data(ice, comp_id, transport_id, pkt, size, src);
    return PJ_SUCCESS;
}

namespace {
// Copies the transport and destination of the component's valid pair under send_lock, so that the
// caller can send without holding it.
pj_status_t send_target(pj_ice_sess* ice, unsigned comp_id, unsigned* transport_id, sockaddr_in* dst)
{
    if (comp_id < 1 || comp_id > ice->comp_cnt)
        return PJNATH_EICEINCOMPID;
    std::lock_guard<std::mutex> g(ice->send_lock);
    const int v = ice->comp[comp_id - 1].valid_check;
    // Data can go as soon as one check has succeeded, before nomination; until then the sender
    // gets PJNATH_EICEINPROGRESS.
    if (v < 0)
        return PJNATH_EICEINPROGRESS;
    const auto& c = ice->checks[static_cast<size_t>(v)];
    *transport_id = ice->lcand[c.lcand].transport_id;
    *dst = ice->rcand[c.rcand].addr;
    return PJ_SUCCESS;
}
} // namespace

pj_status_t pj_ice_sess_send_data(pj_ice_sess* ice, unsigned comp_id, const void* data, pj_size_t size)
{
    unsigned tp = 0;
    sockaddr_in dst{};
    pj_status_t st = send_target(ice, comp_id, &tp, &dst);
    if (st != PJ_SUCCESS)
        return st;
    return ice->cb.on_tx_pkt(ice, comp_id, tp, data, size, dst);
}

pj_status_t pj_ice_sess_send_data_with_opkey(pj_ice_sess* ice, unsigned comp_id, const void* data, pj_size_t size,
                                             pj_ioqueue_op_key_t* key)
{
    unsigned tp = 0;
    sockaddr_in dst{};
    pj_status_t st = send_target(ice, comp_id, &tp, &dst);
    if (st != PJ_SUCCESS)
        return st;
    // An owner without the keyed callback gets the plain one, and key is then left unused.
    if (!ice->cb.on_tx_pkt_with_opkey)
        return ice->cb.on_tx_pkt(ice, comp_id, tp, data, size, dst);
    return ice->cb.on_tx_pkt_with_opkey(ice, comp_id, tp, data, size, dst, sizeof(sockaddr_in), key);
}

// Hands out copies, so the result stays usable while the vectors grow. Either output may be null;
// false means a bad component or no valid pair yet.
bool pj_ice_sess_get_valid_pair(pj_ice_sess* ice, unsigned comp_id, pj_ice_sess_cand* lcand, pj_ice_sess_cand* rcand)
{
    if (comp_id < 1 || comp_id > ice->comp_cnt)
        return false;
    std::lock_guard<std::mutex> g(ice->send_lock);
    const int v = ice->comp[comp_id - 1].valid_check;
    if (v < 0)
        return false;
    const auto& c = ice->checks[static_cast<size_t>(v)];
    if (lcand)
        *lcand = ice->lcand[c.lcand];
    if (rcand)
        *rcand = ice->rcand[c.rcand];
    return true;
}

// Estimates how good a pair is from its loss and round trip, higher being better. It also rewrites
// the check's counters, so calling it is not a mere read.
pj_uint32_t pj_ice_sess_check_score(pj_ice_sess_check* check)
{
    if (check->sent <= 0)
        return 0; // no request yet: nothing to estimate (and no division by zero)
    double p = (check->sent - check->answered) / check->sent;
    // More answers than requests (a retransmission answered twice) would root a negative number.
    p = std::clamp(p, 0.0, 1.0);
    const double loss_for_reset = p;
    // Without loss the divisor below would be zero, so a tiny loss stands in for it;
    // loss_for_reset keeps the real figure.
    if (p < 0.0001)
        p = 0.0001;
    // A round trip measured as 0 ms counts as 1 ms, again to keep the divisor above zero.
    const double r = check->rtt_ms == 0 ? 0.001 : check->rtt_ms / 1000.0;
    // Follows the shape of the TCP throughput equation (RFC 5348) with a time-out of four round
    // trips. Without loss, 100 ms scores about 1.76 million, and 50 ms twice that.
    const double x = 8.0 * 180.0 / (r * std::sqrt(2.0 * p / 3.0) +
                                    4.0 * r * 3.0 * std::sqrt(3.0 * p / 8.0) * p * (1.0 + 32.0 * p * p));
    // Shrinks the history to the weight of 36 requests at the same loss, so that new results keep
    // counting. A loss of 0.25 leaves 27 of 36 answered.
    check->sent = 36;
    check->answered = (1.0 - loss_for_reset) * 36;
    // Converting a double too large for the integer type is undefined, hence the cap. With the two
    // floors above, the score stays near 176 million at most.
    return x >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<pj_uint32_t>(x);
}

// Records a successful check for its component: it may fill a backup slot, become the pair that
// data uses, or become the nominated pair. The caller must not hold send_lock.
void update_comp_check(pj_ice_sess* ice, unsigned comp_id, unsigned chk)
{
    auto& comp = ice->comp[comp_id - 1];
    auto& check = ice->checks[chk];
    const auto& l = ice->lcand[check.lcand];
    int slot = -1;
    // Slot 0 holds the best direct pair and slot 1 the best relayed one, so a fallback by another
    // route is kept even when its priority is far lower.
    switch (l.type) {
    case PJ_ICE_CAND_TYPE_HOST:
    case PJ_ICE_CAND_TYPE_SRFLX:
    case PJ_ICE_CAND_TYPE_PRFLX: slot = 0; break;
    case PJ_ICE_CAND_TYPE_RELAYED: slot = 1; break;
    default: PJ_LOG(2, (log_name(ice), "INVALID cand type!")); break;
    }
    if (slot >= 0) {
        int& b = comp.backup[slot];
        if (b < 0 || check.prio > ice->checks[static_cast<size_t>(b)].prio)
            b = static_cast<int>(chk);
    }
    if (comp.valid_check < 0) {
        // The first success is used at once, whatever its priority, so that data can flow.
        set_valid(ice, comp, static_cast<int>(chk));
    } else if (comp.round == 0) {
        // Before the first backup round, priority alone decides. In rounds 1 to 11 neither this
        // branch nor the next applies, and only a nomination before completion can move the data.
        if (check.prio > ice->checks[static_cast<size_t>(comp.valid_check)].prio)
            set_valid(ice, comp, static_cast<int>(chk));
    } else if (comp.round == 12) {
        // In round 12 the measured scores decide instead of the priorities, so a relayed pair with
        // less loss or a shorter round trip can replace a direct one.
        int best = -1;
        pj_uint32_t best_score = 0;
        for (int b : comp.backup) {
            if (b < 0)
                continue;
            auto& bc = ice->checks[static_cast<size_t>(b)];
            if (bc.sent <= 0)
                continue;
            const pj_uint32_t s = pj_ice_sess_check_score(&bc);
            // Strictly greater, so on equal scores the earlier slot, the direct pair, wins.
            if (best < 0 || s > best_score) {
                best = b;
                best_score = s;
            }
        }
        if (best >= 0) {
            if (best != comp.valid_check)
                PJ_LOG(4, (log_name(ice), "Comp %u: backup check %s selected (score %u)", comp_id,
                           check_name(ice, ice->checks[static_cast<size_t>(best)]).c_str(), best_score));
            set_valid(ice, comp, best);
            comp.scored = true;
        }
    }
    // The succeeded state is required because nominate marks a check before its new answer is in.
    // Among several nominated pairs the one of highest priority is kept.
    if (check.nominated && check.state == PJ_ICE_SESS_CHECK_STATE_SUCCEEDED &&
        (comp.nominated_check < 0 || check.prio > ice->checks[static_cast<size_t>(comp.nominated_check)].prio)) {
        comp.nominated_check = static_cast<int>(chk);
        // Data goes on the nominated pair while the checks are still running.
        if (!ice->is_complete)
            set_valid(ice, comp, static_cast<int>(chk));
    }
}

void restart_backup_check(pj_ice_sess* ice, unsigned comp_id, unsigned delay_ms)
{
    schedule(ice, &ice->comp[comp_id - 1].backup_timer, delay_ms);
}

// Writes the value without the "candidate:" prefix, in the form "F 1 UDP 2130706431 a.b.c.d 5000
// typ host". Addresses and ports are stored in network order, hence ntohs.
std::string pj_ice_cand_to_sdp(const pj_ice_sess_cand& c)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &c.addr.sin_addr, ip, sizeof ip);
    std::string s = c.foundation + " " + std::to_string(c.comp_id) + " UDP " + std::to_string(c.prio) + " " + ip +
                    " " + std::to_string(ntohs(c.addr.sin_port)) + " typ " + pj_ice_get_cand_type_name(c.type);
    // Host candidates have no related address; for the others it is written only when one was
    // stored.
    if (c.type != PJ_ICE_CAND_TYPE_HOST && pj_sockaddr_has_addr(c.rel_addr)) {
        char rip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &c.rel_addr.sin_addr, rip, sizeof rip);
        s += std::string(" raddr ") + rip + " rport " + std::to_string(ntohs(c.rel_addr.sin_port));
    }
    return s;
}

// Parses a candidate with or without the "candidate:" prefix. *c is written only on success, so a
// refused line leaves the caller's candidate untouched.
pj_status_t pj_ice_cand_from_sdp(std::string_view value, pj_ice_sess_cand* c)
{
    pj::Scanner sc(value);
    if (sc.rest().substr(0, 10) == "candidate:")
        sc.p += 10;
    pj_ice_sess_cand out;
    const std::string_view foundation = sc.token();
    unsigned comp_id = 0;
    pj_uint32_t prio = 0;
    pj_uint16_t port = 0;
    // ice-char = ALPHA / DIGIT / "+" / "/" (RFC 8839 5.1)
    static constexpr pj::CharClass ice_char = pj::CharClass(pj::chars::alpha) | pj::chars::digit | pj::CharClass("+/");
    if (foundation.size() > 32 || !pj::all_of(foundation, ice_char) || !pj::parse_unsigned(sc.token(), &comp_id, 256u) ||
        comp_id < 1 || comp_id > PJ_ICE_MAX_COMP)
        return PJNATH_EICEINCANDSDP;
    const std::string_view transport = sc.token();
    // Setting bit 0x20 turns an upper-case letter into its lower-case form, so "UDP" and "udp"
    // both pass; any other transport is refused.
    if (transport.size() != 3 || (transport[0] | 0x20) != 'u' || (transport[1] | 0x20) != 'd' ||
        (transport[2] | 0x20) != 'p')
        return PJNATH_EICEINCANDSDP;
    if (!pj::parse_unsigned(sc.token(), &prio, 0xFFFFFFFFu))
        return PJNATH_EICEINCANDSDP;
    const std::string_view ip = sc.token();
    // Four numbers of three digits and three dots make 15 characters, the longest an IPv4 address
    // can be.
    if (ip.size() > 15 || !pj::parse_unsigned(sc.token(), &port, pj_uint16_t{65535}) || sc.token() != "typ")
        return PJNATH_EICEINCANDSDP;
    out.addr = pj_sockaddr_in_make(ip, port);
    // pj_sockaddr_in_make returns a zero address for text that does not parse, which shows here as
    // a family other than AF_INET.
    if (out.addr.sin_family != AF_INET)
        return PJNATH_EICEINCANDSDP;
    const std::string_view type = sc.token();
    if (type == "host")
        out.type = PJ_ICE_CAND_TYPE_HOST;
    else if (type == "srflx")
        out.type = PJ_ICE_CAND_TYPE_SRFLX;
    else if (type == "prflx")
        out.type = PJ_ICE_CAND_TYPE_PRFLX;
    else if (type == "relay")
        out.type = PJ_ICE_CAND_TYPE_RELAYED;
    else
        return PJNATH_EICEINCANDSDP;
    // Extensions: "raddr A rport P" and any other name/value pairs, which are skipped.
    std::string_view raddr;
    pj_uint16_t rport = 0;
    // Reads at most 16 pairs, which bounds the work on a long line; what follows them is ignored.
    // A name without a value makes the candidate invalid.
    for (int i = 0; i < 16; ++i) {
        const std::string_view name = sc.token();
        if (name.empty())
            break;
        const std::string_view v = sc.token();
        if (v.empty())
            return PJNATH_EICEINCANDSDP;
        if (name == "raddr")
            raddr = v;
        else if (name == "rport" && !pj::parse_unsigned(v, &rport, pj_uint16_t{65535}))
            return PJNATH_EICEINCANDSDP;
    }
    // Applied after the loop because rport may come before or after raddr. An overlong raddr is
    // ignored, not refused, since no check uses the related address.
    if (!raddr.empty() && raddr.size() <= 15)
        out.rel_addr = pj_sockaddr_in_make(raddr, rport);
    out.foundation.assign(foundation);
    out.comp_id = comp_id;
    out.prio = prio;
    // The remote base is not signalled, so the candidate's own address takes its place. The
    // transport id of 0 is never used, as only local candidates choose a transport.
    out.base_addr = out.addr;
    out.transport_id = 0;
    *c = out;
    return PJ_SUCCESS;
}
