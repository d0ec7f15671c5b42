/*
 * Keeps one TURN allocation alive on a server and carries data to and from peers through it. Calls
 * build STUN requests and hand them to the STUN session; the answers come back to
 * on_request_complete, where lifetime, permissions, channels and state take effect. A caller sets
 * a server, allocates, and can set permissions, bind channels or send once the state is Ready. A
 * single timer renews the allocation, its permissions and its channels. One recursive lock, shared
 * with the STUN session, guards this state; changes of state are queued under it and reported
 * after it is released.
 */
#include "pjnath/turn_session.h"

#include "pjlib/log.h"
#include "pjnath/errno.h"
#include "obj_name.h"

#include <cstdio>
#include <cstring>

namespace {

using lock_t = std::unique_lock<std::recursive_mutex>;

// Queues the change in state_events instead of calling the owner, because callers run under the
// lock; on_state fires at the next unlock_and_notify. Setting the current state again queues
// nothing, so the owner sees no repeats.
void set_state(pj_turn_session* s, pj_turn_state_t st)
{
    if (s->state == st)
        return;
    PJ_LOG(4, (s->obj_name.c_str(), "State changed %s --> %s", pj_turn_state_name(s->state), pj_turn_state_name(st)));
    s->state_events.emplace_back(s->state, st);
    s->state = st;
}

// Lets the lock go, then tells the owner of the state changes made under it.
void unlock_and_notify(pj_turn_session* s, lock_t& lk)
{
    // The events move to a local before the unlock, since another thread may queue new ones as
    // soon as the lock is free. The callbacks then run in the order the changes were made and may
    // call back into the session.
    auto events = std::move(s->state_events);
    s->state_events.clear();
    lk.unlock();
    if (s->cb.on_state)
        for (const auto& [o, n] : events)
            s->cb.on_state(s, o, n);
}

pj_int64_t now_ms(pj_turn_session* s) { return PJ_TIME_VAL_MSEC(pj_timer_heap_now(s->cfg->timer_heap)); }

// Cancels first because the session has a single timer entry, which may still be queued when a new
// delay is set.
void schedule_ka(pj_turn_session* s, unsigned sec)
{
    pj_timer_heap_cancel(s->cfg->timer_heap, &s->ka_timer);
    pj_time_val d{static_cast<long>(sec), 0};
    pj_timer_heap_schedule(s->cfg->timer_heap, &s->ka_timer, &d);
}

pj_status_t send_request(pj_turn_session* s, const pj_stun_msg& msg)
{
    return pj_stun_session_send_msg(s->stun, nullptr, s->conn_type == PJ_TURN_TP_TCP, s->server, msg);
}

// Lifetime 0 asks the server to drop the allocation, another value extends it. on_request_complete
// tells the two apart by reading the attribute back from the request.
pj_status_t send_refresh(pj_turn_session* s, unsigned lifetime)
{
    pj_stun_msg msg;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_REFRESH_METHOD, PJ_STUN_REQUEST_CLASS), &msg);
    msg.add_uint(PJ_STUN_ATTR_LIFETIME, lifetime);
    return send_request(s, msg);
}

// Puts all addresses into one CreatePermission request. The port stays 0 because a TURN permission
// covers an IP address whatever the port; the addresses are already in network byte order.
pj_status_t send_perm(pj_turn_session* s, const std::vector<pj_uint32_t>& ips)
{
    pj_stun_msg msg;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_CREATE_PERM_METHOD, PJ_STUN_REQUEST_CLASS), &msg);
    for (pj_uint32_t ip : ips) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = ip;
        msg.add_sockaddr(PJ_STUN_ATTR_XOR_PEER_ADDR, a);
    }
    return send_request(s, msg);
}

pj_status_t send_channel_bind(pj_turn_session* s, pj_uint16_t number, const sockaddr_in& peer)
{
    pj_stun_msg msg;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_CHANNEL_BIND_METHOD, PJ_STUN_REQUEST_CLASS), &msg);
    msg.add_uint(PJ_STUN_ATTR_CHANNEL_NUMBER, number);
    msg.add_sockaddr(PJ_STUN_ATTR_XOR_PEER_ADDR, peer);
    return send_request(s, msg);
}

// Reschedules itself while the session is Ready. In another state it returns without doing so,
// which ends the cycle until an Allocate succeeds.
void on_ka_timer(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* s = static_cast<pj_turn_session*>(e->user_data);
    lock_t lk(s->lock);
    if (s->state != PJ_TURN_STATE_READY)
        return;
    const pj_int64_t now = now_ms(s);
    // With a lifetime of 600 s, ticks in the first 510 s send no Refresh and the first one after
    // that does. The expiry moves only when the answer arrives, so later ticks ask again until
    // then.
    if (PJ_TIME_VAL_MSEC(s->expiry) - now < 90000)
        send_refresh(s, s->lifetime);
    std::vector<pj_uint32_t> renew;
    // A zero time marks a permission that was requested but not yet confirmed; it is left out
    // here. Confirmed ones that are old enough are renewed together in one request.
    for (auto& [ip, since] : s->perms)
        if (PJ_TIME_VAL_MSEC(since) != 0 && now - PJ_TIME_VAL_MSEC(since) >= PJ_TURN_PERM_RENEW_SEC * 1000)
            renew.push_back(ip);
    if (!renew.empty())
        send_perm(s, renew);
    // An unbound channel still waits for its first answer and is not renewed. Its entry in
    // channel_peers is present because both maps gain and lose a channel together.
    for (auto& [key, ch] : s->channels)
        if (ch.bound && now - PJ_TIME_VAL_MSEC(ch.since) >= PJ_TURN_CHANNEL_RENEW_SEC * 1000)
            send_channel_bind(s, ch.number, s->channel_peers[ch.number]);
    schedule_ka(s, PJ_TURN_KEEP_ALIVE_SEC);
    unlock_and_notify(s, lk);
}

// Applies the outcome of a request. Peers are read back from req, the request as it was sent,
// because a failed one may have no response to read. State changes made here stay queued until
// on_rx_pkt or the after_timer callback flushes them.
void on_request_complete(pj_turn_session* s, pj_status_t status, const pj_stun_msg& req, const pj_stun_msg* resp)
{
    const pj_uint16_t method = pj_stun_get_method(req.type);
    const pj_time_val now = pj_timer_heap_now(s->cfg->timer_heap);
    switch (method) {
    case PJ_STUN_ALLOCATE_METHOD: {
        // An answer that arrives after a shutdown must not bring the session back to Ready.
        if (s->state != PJ_TURN_STATE_ALLOCATING)
            return;
        const pj_stun_attr* relay = resp ? resp->find(PJ_STUN_ATTR_XOR_RELAYED_ADDR) : nullptr;
        if (status != PJ_SUCCESS || !relay) {
            // A success without a relayed address counts as a failure too, since there would be no
            // relay address to report.
            s->last_status = status != PJ_SUCCESS ? status : PJNATH_EINSTUNMSG;
            PJ_LOG(3, (s->obj_name.c_str(), "Allocate failed: %s", pj_strerror(s->last_status).c_str()));
            set_state(s, PJ_TURN_STATE_DEALLOCATED);
            return;
        }
        s->relay_addr = relay->addr;
        if (const pj_stun_attr* m = resp->find(PJ_STUN_ATTR_XOR_MAPPED_ADDR))
            s->mapped_addr = m->addr;
        // The lifetime granted by the server replaces the requested one, which stays in force when
        // the attribute is absent.
        if (const pj_stun_attr* lt = resp->find(PJ_STUN_ATTR_LIFETIME))
            s->lifetime = lt->u32;
        // A grant of 600 s at 1000000 ms expires at 1600000 ms. The 64-bit factor matters: a
        // 32-bit product would overflow above 4294967 s.
        s->expiry = pj_time_val_from_msec(PJ_TIME_VAL_MSEC(now) + pj_int64_t{s->lifetime} * 1000);
        PJ_LOG(4, (s->obj_name.c_str(), "Allocation ready: relay %s, mapped %s, lifetime %u s",
                   pj_sockaddr_print(s->relay_addr).c_str(), pj_sockaddr_print(s->mapped_addr).c_str(), s->lifetime));
        set_state(s, PJ_TURN_STATE_READY);
        schedule_ka(s, PJ_TURN_KEEP_ALIVE_SEC);
        return;
    }
    case PJ_STUN_REFRESH_METHOD: {
        const pj_stun_attr* lt = req.find(PJ_STUN_ATTR_LIFETIME);
        // While deallocating, any outcome of a Refresh ends the session, failure included, so a
        // refused request cannot leave it waiting in Deallocating.
        if (s->state == PJ_TURN_STATE_DEALLOCATING || (lt && lt->u32 == 0)) {
            set_state(s, PJ_TURN_STATE_DEALLOCATED);
            return;
        }
        if (status != PJ_SUCCESS) {
            s->last_status = status;
            PJ_LOG(3, (s->obj_name.c_str(), "Refresh failed: %s", pj_strerror(status).c_str()));
            set_state(s, PJ_TURN_STATE_DEALLOCATED);
            return;
        }
        if (const pj_stun_attr* rl = resp->find(PJ_STUN_ATTR_LIFETIME))
            s->lifetime = rl->u32;
        s->expiry = pj_time_val_from_msec(PJ_TIME_VAL_MSEC(now) + pj_int64_t{s->lifetime} * 1000);
        return;
    }
    case PJ_STUN_CREATE_PERM_METHOD:
        for (const auto& a : req.attrs) {
            if (a.type != PJ_STUN_ATTR_XOR_PEER_ADDR)
                continue;
            // Success replaces the zero time of a pending permission with a real one, which the
            // timer can age. Failure removes the entry, so the next sendto or set_perm for that
            // address asks again.
            if (status == PJ_SUCCESS)
                s->perms[a.addr.sin_addr.s_addr] = now;
            else
                s->perms.erase(a.addr.sin_addr.s_addr);
        }
        if (status != PJ_SUCCESS)
            PJ_LOG(3, (s->obj_name.c_str(), "CreatePermission failed: %s", pj_strerror(status).c_str()));
        return;
    case PJ_STUN_CHANNEL_BIND_METHOD: {
        const pj_stun_attr* peer = req.find(PJ_STUN_ATTR_XOR_PEER_ADDR);
        if (!peer)
            return;
        auto it = s->channels.find({peer->addr.sin_addr.s_addr, peer->addr.sin_port});
        if (it == s->channels.end())
            return;
        if (status == PJ_SUCCESS) {
            it->second.bound = true;
            it->second.since = now;
            s->perms[peer->addr.sin_addr.s_addr] = now; // a binding installs the permission too
            PJ_LOG(4, (s->obj_name.c_str(), "Channel 0x%x bound to %s", it->second.number,
                       pj_sockaddr_print(peer->addr).c_str()));
        } else {
            PJ_LOG(3, (s->obj_name.c_str(), "ChannelBind failed: %s", pj_strerror(status).c_str()));
            // The number leaves both maps at once. Later sends to this peer fall back to Send
            // indications, and data still arriving on the number gets PJ_ENOTFOUND.
            s->channel_peers.erase(it->second.number);
            s->channels.erase(it);
        }
        return;
    }
    default: return;
    }
}

} // namespace

// The table is indexed by the enum value without a range check, so its order must follow
// pj_turn_state_t and a new state needs an entry here.
const char* pj_turn_state_name(pj_turn_state_t state)
{
    static const char* names[] = {"Null", "Resolving", "Resolved", "Allocating", "Ready", "Deallocating", "Deallocated", "Destroying"};
    return names[state];
}

pj_status_t pj_turn_session_create(pj_stun_config* cfg, const char* name, pj_turn_tp_type conn_type,
                                   const pj_turn_session_cb& cb, void* user_data, pj_turn_session** p_sess)
{
    // on_send_pkt is mandatory because STUN requests and plain sends both end there; the other
    // callbacks are tested before use.
    if (!cfg || !cb.on_send_pkt || !p_sess)
        return PJ_EINVAL;
    auto* s = new pj_turn_session;
    s->cfg = cfg;
    s->obj_name = pjnath_detail::obj_name(name, "turn", s);
    s->conn_type = conn_type;
    s->cb = cb;
    s->user_data = user_data;
    pj_timer_entry_init(&s->ka_timer, 1, s, &on_ka_timer);
    pj_stun_session_cb scb;
    // These callbacks hold the bare session pointer, so the STUN session must not outlive this
    // one.
    scb.on_send_msg = [s](void*, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst) {
        return s->cb.on_send_pkt(s, pkt, len, dst);
    };
    scb.on_request_complete = [s](pj_status_t status, void*, const pj_stun_msg& req, const pj_stun_msg* resp,
                                  const sockaddr_in&) { on_request_complete(s, status, req, resp); };
    // A request can also end from a timer of the STUN session, with no call of this file around it
    // to report the change; this flushes what was queued.
    scb.after_timer = [s] {
        lock_t lk(s->lock);
        unlock_and_notify(s, lk);
    };
    pj_stun_session_create(cfg, s->obj_name.c_str(), scb, true, &s->stun);
    // Sharing the lock lets the STUN session's work and this session's calls exclude each other.
    s->stun->grp_lock = &s->lock;
    *p_sess = s;
    return PJ_SUCCESS;
}

// The timer entry and the STUN callbacks both point at the session, so they are stopped before the
// memory is freed. No other thread may still be using the session.
void pj_turn_session_destroy(pj_turn_session* sess)
{
    if (!sess)
        return;
    pj_timer_heap_cancel(sess->cfg->timer_heap, &sess->ka_timer);
    pj_stun_session_destroy(sess->stun);
    delete sess;
}

pj_status_t pj_turn_session_set_server(pj_turn_session* sess, const sockaddr_in& server)
{
    lock_t lk(sess->lock);
    if (!pj_sockaddr_has_addr(server))
        return PJ_EINVAL;
    sess->server = server;
    set_state(sess, PJ_TURN_STATE_RESOLVED);
    unlock_and_notify(sess, lk);
    return PJ_SUCCESS;
}

void pj_turn_session_set_credential(pj_turn_session* sess, std::string_view username, std::string_view password)
{
    lock_t lk(sess->lock);
    pj_stun_session_set_credential(sess->stun, username, password, true);
}

// Needs a server set before, and works once per set_server because it leaves the Resolved state. A
// lifetime of 0 selects the default. The return value covers only the sending; the server's answer
// arrives as a state change.
pj_status_t pj_turn_session_alloc(pj_turn_session* sess, unsigned lifetime)
{
    lock_t lk(sess->lock);
    if (sess->state != PJ_TURN_STATE_RESOLVED)
        return PJ_EINVALIDOP;
    pj_stun_msg msg;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_ALLOCATE_METHOD, PJ_STUN_REQUEST_CLASS), &msg);
    msg.add_uint(PJ_STUN_ATTR_REQ_TRANSPORT, PJ_TURN_TP_UDP); // the relay side is UDP whatever reaches the server
    sess->lifetime = lifetime ? lifetime : PJ_TURN_DEFAULT_LIFETIME;
    msg.add_uint(PJ_STUN_ATTR_LIFETIME, sess->lifetime);
    // The state changes before the send because on_request_complete ignores an Allocate answer in
    // any other state. If the send fails, the owner is told of both steps, to Allocating and then
    // to Deallocated.
    set_state(sess, PJ_TURN_STATE_ALLOCATING);
    pj_status_t st = send_request(sess, msg);
    if (st != PJ_SUCCESS) {
        sess->last_status = st;
        set_state(sess, PJ_TURN_STATE_DEALLOCATED);
    }
    unlock_and_notify(sess, lk);
    return st;
}

// From Ready it asks the server to release the allocation and waits in Deallocating for the
// answer. From an earlier state no allocation is in use, so it ends at once; when already
// deallocating or later it changes nothing.
pj_status_t pj_turn_session_shutdown(pj_turn_session* sess)
{
    lock_t lk(sess->lock);
    pj_timer_heap_cancel(sess->cfg->timer_heap, &sess->ka_timer);
    if (sess->state == PJ_TURN_STATE_READY) {
        set_state(sess, PJ_TURN_STATE_DEALLOCATING);
        if (send_refresh(sess, 0) != PJ_SUCCESS)
            set_state(sess, PJ_TURN_STATE_DEALLOCATED);
    } else if (sess->state < PJ_TURN_STATE_DEALLOCATING) {
        // The test above relies on the enum order: every state before Deallocating, Ready aside,
        // comes here.
        set_state(sess, PJ_TURN_STATE_DEALLOCATED);
    }
    unlock_and_notify(sess, lk);
    return PJ_SUCCESS;
}

pj_status_t pj_turn_session_set_perm(pj_turn_session* sess, const sockaddr_in* peers, unsigned count)
{
    lock_t lk(sess->lock);
    if (sess->state != PJ_TURN_STATE_READY)
        return PJ_EINVALIDOP;
    std::vector<pj_uint32_t> ips;
    for (unsigned i = 0; i < count; ++i) {
        const pj_uint32_t ip = peers[i].sin_addr.s_addr;
        // emplace fails for an address already pending or granted, which also drops duplicates.
        // For peers A, A, B with B already known, the request carries A alone, and two ports on
        // one IP count once.
        if (sess->perms.emplace(ip, pj_time_val{}).second)
            ips.push_back(ip);
    }
    return ips.empty() ? PJ_SUCCESS : send_perm(sess, ips);
}

// Binding a known peer again reuses its number and resends the request. The channel carries data
// only after the answer marks it bound; until then sends use indications.
pj_status_t pj_turn_session_bind_channel(pj_turn_session* sess, const sockaddr_in& peer)
{
    lock_t lk(sess->lock);
    if (sess->state != PJ_TURN_STATE_READY)
        return PJ_EINVALIDOP;
    auto key = std::make_pair(peer.sin_addr.s_addr, peer.sin_port);
    auto it = sess->channels.find(key);
    if (it == sess->channels.end()) {
        // 0x7FFE is the last number given out: it leaves next_channel at 0x7FFF, and the next new
        // peer gets PJ_ETOOMANY.
        if (sess->next_channel > 0x7FFE)
            return PJ_ETOOMANY;
        pj_turn_session::channel ch;
        ch.number = sess->next_channel++;
        it = sess->channels.emplace(key, ch).first;
        sess->channel_peers[ch.number] = peer;
    }
    return send_channel_bind(sess, it->second.number, peer);
}

namespace {
// Runs under the lock up to and including the send callback. The packet lives in a stack buffer,
// so a callback that sends later has to copy it.
pj_status_t sendto_impl(pj_turn_session* sess, const void* pkt, pj_size_t len, const sockaddr_in& peer,
                        pj_ioqueue_op_key_t* key, bool with_key)
{
    lock_t lk(sess->lock);
    if (sess->state != PJ_TURN_STATE_READY)
        return PJ_EIGNORED;
    auto perm = sess->perms.find(peer.sin_addr.s_addr);
    if (perm == sess->perms.end()) {
        PJ_LOG(4, (sess->obj_name.c_str(), "sendto(): IP %s has no permission, requesting it first..",
                   pj_sockaddr_print(peer).c_str()));
        // The pending entry goes in first so that further packets to this IP do not ask again. The
        // current packet follows at once, without waiting for the server's answer.
        sess->perms.emplace(peer.sin_addr.s_addr, pj_time_val{});
        pj_status_t st = send_perm(sess, {peer.sin_addr.s_addr});
        if (st != PJ_SUCCESS) {
            sess->perms.erase(peer.sin_addr.s_addr);
            return st;
        }
    }
    pj_uint8_t buf[PJ_STUN_MAX_PKT_LEN];
    pj_size_t out_len = 0;
    auto ch = sess->channels.find({peer.sin_addr.s_addr, peer.sin_port});
    if (ch != sess->channels.end() && ch->second.bound) {
        pj_status_t st = pj_turn_channel_data_encode(ch->second.number, pkt, len, buf, sizeof buf, &out_len);
        if (st != PJ_SUCCESS)
            return PJ_ETOOBIG;
        // On UDP a 5-byte payload goes out as the channel header plus 5 bytes, without the padding
        // to a multiple of four.
        if (sess->conn_type == PJ_TURN_TP_UDP)
            out_len = PJ_TURN_CHANNEL_HDR + len; // padding is only required on streams
    } else {
        pj_stun_msg ind;
        pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_SEND_METHOD, PJ_STUN_INDICATION_CLASS), &ind);
        ind.add_sockaddr(PJ_STUN_ATTR_XOR_PEER_ADDR, peer);
        ind.add_string(PJ_STUN_ATTR_DATA, std::string_view(static_cast<const char*>(pkt), len));
        if (pj_stun_msg_encode(ind, buf, sizeof buf, {}, &out_len) != PJ_SUCCESS)
            return PJ_ETOOBIG;
    }
    // Without a keyed callback, a keyed send goes out through the plain one and the key is not
    // passed on.
    if (with_key && sess->cb.on_send_pkt_with_opkey)
        return sess->cb.on_send_pkt_with_opkey(sess, buf, out_len, sess->server, key);
    return sess->cb.on_send_pkt(sess, buf, out_len, sess->server);
}
} // namespace

pj_status_t pj_turn_session_sendto(pj_turn_session* sess, const void* pkt, pj_size_t len, const sockaddr_in& peer)
{
    if (!sess || !pkt || !len)
        return PJ_EINVAL;
    return sendto_impl(sess, pkt, len, peer, nullptr, false);
}

pj_status_t pj_turn_session_sendto_with_opkey(pj_turn_session* sess, const void* pkt, pj_size_t len,
                                              const sockaddr_in& peer, unsigned addr_len, pj_ioqueue_op_key_t* key)
{
    if (!sess || !pkt || !len || !addr_len || !key)
        return PJ_EINVAL;
    return sendto_impl(sess, pkt, len, peer, key, true);
}

// Sorts one incoming packet into channel data, a Data indication or other STUN traffic. parsed_len
// is 0 until a message was decoded, then holds its size.
pj_status_t pj_turn_session_on_rx_pkt(pj_turn_session* sess, void* pkt, pj_size_t len, pj_size_t* parsed_len)
{
    auto* p = static_cast<pj_uint8_t*>(pkt);
    const bool stream = sess->conn_type == PJ_TURN_TP_TCP;
    if (parsed_len)
        *parsed_len = 0;
    if (pj_turn_is_channel_data(p, len)) {
        pj_uint16_t ch = 0;
        const pj_uint8_t* data = nullptr;
        pj_size_t dlen = 0, total = 0;
        pj_status_t st = pj_turn_channel_data_decode(p, len, stream, &ch, &data, &dlen, &total);
        if (st != PJ_SUCCESS)
            return st;
        // Set before the channel lookup, so a caller can step over data for an unknown channel.
        if (parsed_len)
            *parsed_len = total;
        sockaddr_in peer{};
        {
            // The peer is copied out under the lock, which is released before on_rx_data runs.
            lock_t lk(sess->lock);
            auto it = sess->channel_peers.find(ch);
            if (it == sess->channel_peers.end())
                return PJ_ENOTFOUND;
            peer = it->second;
        }
        if (sess->cb.on_rx_data)
            sess->cb.on_rx_data(sess, const_cast<pj_uint8_t*>(data), dlen, peer);
        return PJ_SUCCESS;
    }
    pj_size_t mlen = 0;
    pj_status_t st = pj_stun_msg_check(p, len, stream ? 0u : unsigned{PJ_STUN_IS_DATAGRAM});
    if (st != PJ_SUCCESS)
        return st;
    pj_stun_msg msg;
    st = pj_stun_msg_decode(p, len, stream ? 0u : unsigned{PJ_STUN_IS_DATAGRAM}, &msg, &mlen);
    if (st != PJ_SUCCESS)
        return st;
    if (parsed_len)
        *parsed_len = mlen;
    if (msg.type == pj_stun_msg_type(PJ_STUN_DATA_METHOD, PJ_STUN_INDICATION_CLASS)) {
        const pj_stun_attr* peer = msg.find(PJ_STUN_ATTR_XOR_PEER_ADDR);
        const pj_stun_attr* data = msg.find(PJ_STUN_ATTR_DATA);
        if (!peer || !data)
            return PJNATH_EINSTUNMSG;
        if (sess->log_indications.load(std::memory_order_relaxed))
            PJ_LOG(5, (sess->obj_name.c_str(), "Data indication from %s", pj_sockaddr_print(peer->addr).c_str()));
        // The payload belongs to the decoded message, so the callback may rely on it only until it
        // returns.
        if (sess->cb.on_rx_data)
            sess->cb.on_rx_data(sess, const_cast<char*>(data->value.data()), data->value.size(), peer->addr);
        return PJ_SUCCESS;
    }
    // The STUN session matches the answer to its request and may run on_request_complete inside
    // this call; the resulting state changes are reported after the unlock.
    lock_t lk(sess->lock);
    st = pj_stun_session_on_rx_pkt(sess->stun, p, mlen, stream ? 0u : unsigned{PJ_STUN_IS_DATAGRAM}, nullptr, sess->server);
    unlock_and_notify(sess, lk);
    return st;
}

// Copies under the lock, so the fields belong to one moment. Valid in every state, with
// last_status keeping the latest recorded failure.
pj_status_t pj_turn_session_get_info(pj_turn_session* sess, pj_turn_session_info* info)
{
    lock_t lk(sess->lock);
    info->state = sess->state;
    info->conn_type = sess->conn_type;
    info->server = sess->server;
    info->mapped_addr = sess->mapped_addr;
    info->relay_addr = sess->relay_addr;
    info->lifetime = sess->lifetime;
    info->last_status = sess->last_status;
    return PJ_SUCCESS;
}
