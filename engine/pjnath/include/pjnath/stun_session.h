#pragma once
// A STUN session: client transactions (retransmitted over UDP on the loop's timer heap, one time-out
// over TCP), credentials (short-term, or long-term with the realm and nonce learnt from a 401/438,
// RFC 5389 10.2), incoming requests checked against the key the owner gives for their USERNAME, and
// responses signed with that key. Everything runs on its configuration's loop thread; the callbacks
// too, and the owner never destroys the session from inside one of them. Before the loop has seen the
// session, its owner may create it and send its requests from its own thread (an ICE stream transport
// being made): the retransmissions then run on the loop's timers.
#include "pjnath/stun_config.h"
#include "pjnath/stun_msg.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct pj_stun_session_cb {
    // Puts an encoded message on the wire.
    std::function<pj_status_t(void* token, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst)> on_send_msg;
    // A request ended: a response (status 0 for success, PJ_STATUS_FROM_STUN_CODE for an error response)
    // or a time-out / send failure (resp null).
    std::function<void(pj_status_t status, void* token, const pj_stun_msg& req, const pj_stun_msg* resp,
                       const sockaddr_in& src)>
        on_request_complete;
    // An authenticated request; the owner answers with pj_stun_session_respond.
    std::function<void(const pj_stun_msg& req, const sockaddr_in& src, void* token)> on_rx_request;
    std::function<void(const pj_stun_msg& ind, const sockaddr_in& src, void* token)> on_rx_indication;
    // The key for an incoming request's USERNAME; false refuses it (401). Unset: requests need no credential.
    std::function<bool(std::string_view username, std::string* key)> get_rx_key;
    // Runs after a retransmission timer's work, without grp_lock (an owner tells its user what changed).
    std::function<void()> after_timer;
};

struct pj_stun_session {
    struct tsx {
        pj_stun_session* sess = nullptr;
        pj_stun_msg req;
        sockaddr_in dst{};
        void* token = nullptr;
        bool reliable = false;
        bool auth_retried = false;
        unsigned transmit_count = 0;
        unsigned rto = 0;
        pj_timer_entry timer{};
        std::vector<pj_uint8_t> pkt;
    };
    pj_stun_config* cfg = nullptr;
    std::string name;
    pj_stun_session_cb cb;
    // The owner's lock, taken around a retransmission timer's work (the owner's other entries take it
    // themselves). May be null.
    std::recursive_mutex* grp_lock = nullptr;
    bool use_fingerprint = true;
    std::string software;
    // Credentials of outgoing requests.
    std::string username, password, realm, nonce;
    bool long_term = false;
    std::map<std::string, std::unique_ptr<tsx>> tsxs; // by transaction id
};

pj_status_t pj_stun_session_create(pj_stun_config* cfg, const char* name, const pj_stun_session_cb& cb,
                                   bool use_fingerprint, pj_stun_session** p_sess);
// Cancels every transaction (no callback) and frees the session. Loop thread.
void pj_stun_session_destroy(pj_stun_session* sess);
void pj_stun_session_set_credential(pj_stun_session* sess, std::string_view username, std::string_view password,
                                    bool long_term);
// Sends a request (USERNAME, REALM/NONCE, MESSAGE-INTEGRITY and FINGERPRINT added from the credentials)
// as a transaction, or an indication once. reliable: sent over a stream (no retransmission).
pj_status_t pj_stun_session_send_msg(pj_stun_session* sess, void* token, bool reliable, const sockaddr_in& dst,
                                     const pj_stun_msg& msg);
// Stops a running transaction without its callback; false when none has that id.
bool pj_stun_session_cancel_req(pj_stun_session* sess, const pj_uint8_t tsx_id[12]);
// Answers req: the response carries MESSAGE-INTEGRITY (with the key of req's USERNAME) when req did.
pj_status_t pj_stun_session_respond(pj_stun_session* sess, const pj_stun_msg& req, pj_stun_msg& resp,
                                    const sockaddr_in& dst, void* token);
// Hands the session a received STUN message. A request that fails authentication is answered
// (400/401) here. Returns the decoding status.
pj_status_t pj_stun_session_on_rx_pkt(pj_stun_session* sess, const pj_uint8_t* pkt, pj_size_t len, unsigned options,
                                      void* token, const sockaddr_in& src);
