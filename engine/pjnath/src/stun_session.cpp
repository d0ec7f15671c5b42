/*
 * Runs STUN transactions over a transport supplied as callbacks. A request is encoded with the
 * session's credentials, sent, and kept in tsxs under its transaction ID with a timer that resends
 * it or ends it. A received packet is decoded and then either finishes the matching transaction,
 * is answered or handed up as a request, or is handed up as an indication. The timer callback
 * takes grp_lock when one is set; the other functions take no lock themselves although they use
 * the same map.
 */
#include "pjnath/stun_session.h"

#include "pjlib/log.h"
#include "pjnath/errno.h"

namespace {

// The ID is raw bytes that may include zeros, hence the explicit length.
std::string tsx_key(const pj_uint8_t id[12]) { return std::string(reinterpret_cast<const char*>(id), 12); }

// Works on its own copy of msg, so the caller's request stays free of credentials and can be
// encoded again with a new realm and nonce. Indications get no USERNAME and no signature.
pj_status_t encode_request(pj_stun_session* s, pj_stun_msg msg, std::vector<pj_uint8_t>* out)
{
    const bool request = pj_stun_is_request(msg.type);
    std::string key;
    if (request && !s->username.empty()) {
        msg.add_string(PJ_STUN_ATTR_USERNAME, s->username);
        if (s->long_term && !s->realm.empty()) {
            msg.add_string(PJ_STUN_ATTR_REALM, s->realm);
            msg.add_string(PJ_STUN_ATTR_NONCE, s->nonce);
        }
        // A long-term key needs the realm, which comes from the server. Until then the request
        // goes out with USERNAME but unsigned, and the server's 401 brings the realm and nonce for
        // the second try.
        if (!s->long_term || !s->realm.empty()) {
            key = pj_stun_create_key(s->realm, s->username, s->password, s->long_term);
            msg.add_msgint();
        }
    }
    // SOFTWARE goes to the front because the encoder refuses it behind MESSAGE-INTEGRITY.
    if (!s->software.empty())
        msg.attrs.insert(msg.attrs.begin(), pj_stun_attr{PJ_STUN_ATTR_SOFTWARE, s->software, {}, 0, 0, 0, {}});
    if (s->use_fingerprint)
        msg.add_fingerprint();
    out->resize(PJ_STUN_MAX_PKT_LEN);
    pj_size_t len = 0;
    pj_status_t st = pj_stun_msg_encode(msg, out->data(), out->size(), key, &len);
    out->resize(st == PJ_SUCCESS ? len : 0);
    return st;
}

// Takes a transaction already removed from tsxs, so the callback finds no trace of it in the map.
// The request passed to the callback is freed when this returns.
void complete(pj_stun_session* s, std::unique_ptr<pj_stun_session::tsx> t, pj_status_t status,
              const pj_stun_msg* resp, const sockaddr_in& src)
{
    pj_timer_heap_cancel(s->cfg->timer_heap, &t->timer);
    if (s->cb.on_request_complete)
        s->cb.on_request_complete(status, t->token, t->req, resp, src);
}

// Sends the stored bytes, so a retransmission is identical to the first packet. The attempt is
// counted even if sending fails.
pj_status_t transmit(pj_stun_session::tsx* t)
{
    ++t->transmit_count;
    return t->sess->cb.on_send_msg(t->token, t->pkt.data(), t->pkt.size(), t->dst);
}

void tsx_timer_work(pj_stun_session::tsx* t);

void on_tsx_timer(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* t = static_cast<pj_stun_session::tsx*>(e->user_data);
    pj_stun_session* s = t->sess;
    // Copied beforehand so that the session is not read again once its callbacks have run. It is
    // called after the lock taken here has been released.
    std::function<void()> after = s->cb.after_timer;
    if (s->grp_lock) {
        std::lock_guard<std::recursive_mutex> g(*s->grp_lock);
        tsx_timer_work(t);
    } else {
        tsx_timer_work(t);
    }
    if (after)
        after();
}

void tsx_timer_work(pj_stun_session::tsx* t)
{
    pj_stun_session* s = t->sess;
    const unsigned max_tx = s->cfg->max_transmit;
    // A reliable transport does not resend, so its first timer is already the time-out. With
    // rto_msec 100 and max_transmit 3, an unreliable request is sent at 0, 100 and 300 ms and
    // times out at 300 + 1600 = 1900 ms.
    if (t->reliable || t->transmit_count >= max_tx) {
        auto it = s->tsxs.find(tsx_key(t->req.tsx_id));
        if (it == s->tsxs.end())
            return;
        // Ownership moves out before the erase, which would otherwise free the transaction still
        // in use here.
        auto owned = std::move(it->second);
        s->tsxs.erase(it);
        PJ_LOG(5, (s->name.c_str(), "STUN %s transaction timed out", pj_stun_get_method_name(pj_stun_get_method(owned->req.type))));
        complete(s, std::move(owned), PJNATH_ESTUNTIMEDOUT, nullptr, sockaddr_in{});
        return;
    }
    // The result is not looked at: a failed resend is treated like a lost packet and the next
    // timer tries again.
    transmit(t);
    t->rto *= 2;
    // After the last transmission the client waits 16 times the first time-out (RFC 5389 7.2.1).
    pj_time_val delay = pj_time_val_from_msec(t->transmit_count >= max_tx ? s->cfg->rto_msec * 16 : t->rto);
    pj_timer_heap_schedule(s->cfg->timer_heap, &t->timer, &delay);
}

} // namespace

// on_send_msg is required because it is called without a test; the other callbacks are tested
// before use and may be empty.
pj_status_t pj_stun_session_create(pj_stun_config* cfg, const char* name, const pj_stun_session_cb& cb,
                                   bool use_fingerprint, pj_stun_session** p_sess)
{
    if (!cfg || !cb.on_send_msg || !p_sess)
        return PJ_EINVAL;
    auto* s = new pj_stun_session;
    s->cfg = cfg;
    s->name = name ? name : "stuse";
    s->cb = cb;
    s->use_fingerprint = use_fingerprint;
    *p_sess = s;
    return PJ_SUCCESS;
}

// Cancels the timers first, since their entries live inside the transactions being freed. Pending
// requests end without a completion callback.
void pj_stun_session_destroy(pj_stun_session* sess)
{
    if (!sess)
        return;
    for (auto& [k, t] : sess->tsxs)
        pj_timer_heap_cancel(sess->cfg->timer_heap, &t->timer);
    delete sess;
}

// Forgets the realm and nonce too, as they belong to the old login. The next long-term request
// starts unsigned again.
void pj_stun_session_set_credential(pj_stun_session* sess, std::string_view username, std::string_view password,
                                    bool long_term)
{
    sess->username.assign(username);
    sess->password.assign(password);
    sess->long_term = long_term;
    sess->realm.clear();
    sess->nonce.clear();
}

// A failure is returned and leaves no transaction behind, so on_request_complete is not called for
// it. After PJ_SUCCESS for a request, the outcome comes through that callback unless the request
// is cancelled or the session destroyed.
pj_status_t pj_stun_session_send_msg(pj_stun_session* sess, void* token, bool reliable, const sockaddr_in& dst,
                                     const pj_stun_msg& msg)
{
    auto t = std::make_unique<pj_stun_session::tsx>();
    pj_status_t st = encode_request(sess, msg, &t->pkt);
    if (st != PJ_SUCCESS)
        return st;
    // Indications and responses are sent once and not tracked. The packet is freed on return.
    if (!pj_stun_is_request(msg.type))
        return sess->cb.on_send_msg(token, t->pkt.data(), t->pkt.size(), dst);
    t->sess = sess;
    // Kept as the caller gave it, without credentials, so that an authentication retry can add the
    // new ones.
    t->req = msg;
    t->dst = dst;
    t->token = token;
    t->reliable = reliable;
    t->rto = sess->cfg->rto_msec;
    pj_timer_entry_init(&t->timer, 1, t.get(), &on_tsx_timer);
    st = transmit(t.get());
    // PJ_EPENDING means the transport has taken the packet, so the transaction goes on.
    if (st != PJ_SUCCESS && st != PJ_EPENDING)
        return st;
    // The transaction is in place before its timer can run: a session that sends its first request before the
    // loop uses it (a transport being made) has its retransmission run on the loop.
    pj_time_val delay = pj_time_val_from_msec(reliable ? sess->cfg->tcp_timeout_msec : t->rto);
    // Taken before t is moved from; the entry itself stays at the same address on the heap.
    pj_timer_entry* timer = &t->timer;
    sess->tsxs[tsx_key(msg.tsx_id)] = std::move(t);
    pj_timer_heap_schedule(sess->cfg->timer_heap, timer, &delay);
    return PJ_SUCCESS;
}

// Drops the request without a completion callback. False means it had already finished or was not
// known.
bool pj_stun_session_cancel_req(pj_stun_session* sess, const pj_uint8_t tsx_id[12])
{
    auto it = sess->tsxs.find(tsx_key(tsx_id));
    if (it == sess->tsxs.end())
        return false;
    pj_timer_heap_cancel(sess->cfg->timer_heap, &it->second->timer);
    sess->tsxs.erase(it);
    return true;
}

// Adds the closing attributes to the caller's resp, so the same object must not be passed twice.
// The answer is signed when the request was and a key is found for its user.
pj_status_t pj_stun_session_respond(pj_stun_session* sess, const pj_stun_msg& req, pj_stun_msg& resp,
                                    const sockaddr_in& dst, void* token)
{
    std::string key;
    const pj_stun_attr* user = req.find(PJ_STUN_ATTR_USERNAME);
    const bool sign = req.find(PJ_STUN_ATTR_MESSAGE_INTEGRITY) && user && sess->cb.get_rx_key &&
                      sess->cb.get_rx_key(user->value, &key);
    if (!sess->software.empty())
        resp.add_string(PJ_STUN_ATTR_SOFTWARE, sess->software);
    if (sign)
        resp.add_msgint();
    if (sess->use_fingerprint)
        resp.add_fingerprint();
    // The packet is on the stack, so on_send_msg must send or copy it before returning.
    pj_uint8_t buf[PJ_STUN_MAX_PKT_LEN];
    pj_size_t len = 0;
    pj_status_t st = pj_stun_msg_encode(resp, buf, sizeof buf, key, &len);
    if (st != PJ_SUCCESS)
        return st;
    return sess->cb.on_send_msg(token, buf, len, dst);
}

// Returns an error for a packet that does not decode or whose response fails the integrity check.
// Stray responses and refused requests count as handled.
pj_status_t pj_stun_session_on_rx_pkt(pj_stun_session* sess, const pj_uint8_t* pkt, pj_size_t len, unsigned options,
                                      void* token, const sockaddr_in& src)
{
    pj_stun_msg msg;
    pj_status_t st = pj_stun_msg_decode(pkt, len, options, &msg, nullptr);
    if (st != PJ_SUCCESS)
        return st;

    if (pj_stun_is_response(msg.type)) {
        auto it = sess->tsxs.find(tsx_key(msg.tsx_id));
        if (it == sess->tsxs.end())
            return PJ_SUCCESS; // late or stray: nothing waits for it
        pj_stun_session::tsx* t = it->second.get();
        const pj_stun_attr* err = msg.find(PJ_STUN_ATTR_ERROR_CODE);
        const int code = err ? err->err_code : 0;
        // A 401 or stale nonce is retried once; the flag stops a server that keeps refusing from
        // causing an endless loop.
        if (pj_stun_is_error_response(msg.type) && sess->long_term && !t->auth_retried &&
            (code == PJ_STUN_SC_UNAUTHORIZED || code == PJ_STUN_SC_STALE_NONCE)) {
            const pj_stun_attr* realm = msg.find(PJ_STUN_ATTR_REALM);
            const pj_stun_attr* nonce = msg.find(PJ_STUN_ATTR_NONCE);
            // A stale-nonce answer may leave out the realm if one is already known. Without a
            // nonce no retry is possible and the error goes to the caller below.
            if (nonce && (realm || !sess->realm.empty())) {
                if (realm)
                    sess->realm = realm->value;
                sess->nonce = nonce->value;
                // The same request again with the credentials, as a new transaction with the same token.
                auto owned = std::move(it->second);
                sess->tsxs.erase(it);
                pj_timer_heap_cancel(sess->cfg->timer_heap, &owned->timer);
                pj_stun_msg again = owned->req;
                // A new ID keeps a late answer to the first request from being taken for an answer
                // to this one.
                pj_stun_random_bytes(again.tsx_id, sizeof again.tsx_id);
                st = pj_stun_session_send_msg(sess, owned->token, owned->reliable, owned->dst, again);
                if (st != PJ_SUCCESS) {
                    // The retry could not be sent, so the original request is completed with that
                    // status; its token would otherwise wait for ever.
                    complete(sess, std::move(owned), st, nullptr, src);
                } else {
                    // pj_stun_session_send_msg made a new transaction with the flag unset, so it
                    // is marked here.
                    auto& n = sess->tsxs[tsx_key(again.tsx_id)];
                    n->auth_retried = true;
                }
                return PJ_SUCCESS;
            }
        }
        // A success response must be signed when the request was; one that is not (or wrongly) is dropped
        // and the transaction goes on waiting.
        if (!sess->username.empty() && (!sess->long_term || !sess->realm.empty()) &&
            pj_stun_is_success_response(msg.type)) {
            const std::string key = pj_stun_create_key(sess->realm, sess->username, sess->password, sess->long_term);
            if (pj_stun_msg_check_integrity(pkt, len, msg, key) != PJ_SUCCESS) {
                PJ_LOG(4, (sess->name.c_str(), "Dropped %s response with bad MESSAGE-INTEGRITY",
                           pj_stun_get_method_name(pj_stun_get_method(msg.type))));
                // The transaction and its timer are untouched, so a properly signed answer can
                // still complete it.
                return PJNATH_ESTUNUNAUTH;
            }
        }
        auto owned = std::move(it->second);
        sess->tsxs.erase(it);
        complete(sess, std::move(owned), code ? PJ_STATUS_FROM_STUN_CODE(code) : PJ_SUCCESS, &msg, src);
        return PJ_SUCCESS;
    }

    if (pj_stun_is_request(msg.type)) {
        // With get_rx_key set, a request must name a user and be signed: missing attributes give
        // 400, an unknown user or wrong digest 401. Refusals are answered here and do not reach
        // on_rx_request. Without the callback, requests are passed on unchecked.
        if (sess->cb.get_rx_key) {
            const pj_stun_attr* user = msg.find(PJ_STUN_ATTR_USERNAME);
            std::string key;
            int refuse = 0;
            if (!user || !msg.find(PJ_STUN_ATTR_MESSAGE_INTEGRITY))
                refuse = PJ_STUN_SC_BAD_REQUEST;
            else if (!sess->cb.get_rx_key(user->value, &key) || pj_stun_msg_check_integrity(pkt, len, msg, key) != PJ_SUCCESS)
                refuse = PJ_STUN_SC_UNAUTHORIZED;
            if (refuse) {
                pj_stun_msg resp;
                pj_stun_msg_create_response(msg, PJ_STUN_ERROR_CLASS, &resp);
                resp.add_errcode(refuse, refuse == PJ_STUN_SC_BAD_REQUEST ? "Bad Request" : "Unauthorized");
                if (sess->use_fingerprint)
                    resp.add_fingerprint();
                // Either refusal fits easily: 20 bytes of header, 20 of ERROR-CODE with its padded
                // phrase and 8 of FINGERPRINT make 48. It is unsigned, so the key is empty.
                pj_uint8_t buf[256];
                pj_size_t n = 0;
                if (pj_stun_msg_encode(resp, buf, sizeof buf, {}, &n) == PJ_SUCCESS)
                    sess->cb.on_send_msg(token, buf, n, src);
                return PJ_SUCCESS;
            }
        }
        if (sess->cb.on_rx_request)
            sess->cb.on_rx_request(msg, src, token);
        return PJ_SUCCESS;
    }

    // What is neither response nor request is an indication. It gets no answer and its integrity
    // is not checked here.
    if (sess->cb.on_rx_indication)
        sess->cb.on_rx_indication(msg, src, token);
    return PJ_SUCCESS;
}
