#pragma once
// A TURN client socket: a TURN session on its own UDP socket, or on a TCP connection to the server
// (messages framed by their STUN or ChannelData length). The socket is bound to bound_addr (any port).
//
// Threads: created, driven and destroyed on its configuration's loop thread (pj_stun_config_run from
// elsewhere); pj_turn_sock_sendto* may come from any thread. Destroying it from inside one of its own
// callbacks is allowed: the memory goes once the loop has finished with it.
#include "pjnath/turn_session.h"

#include <asio.hpp>

#include <atomic>
#include <deque>
#include <memory>

struct pj_turn_sock;
struct pj_turn_sock_cb {
    std::function<void(pj_turn_sock*, void* pkt, pj_size_t len, const sockaddr_in& peer)> on_rx_data;
    std::function<void(pj_turn_sock*, pj_turn_state_t old_state, pj_turn_state_t new_state)> on_state;
    // A send with a key that was pending has completed (bytes sent or a negative status).
    std::function<void(pj_turn_sock*, pj_ioqueue_op_key_t* key, pj_ssize_t sent)> on_data_sent;
};

struct pj_turn_sock {
    struct impl;
    std::shared_ptr<impl> d;
    pj_turn_session* sess = nullptr;
    void* user_data = nullptr;
    std::recursive_mutex lock;               // held across a send so that the socket cannot go under it
    std::atomic<bool> is_destroying{false};
};

pj_status_t pj_turn_sock_create(pj_stun_config* cfg, pj_turn_tp_type conn_type, const pj_turn_sock_cb& cb,
                                const sockaddr_in& bound_addr, void* user_data, pj_turn_sock** p_sock);
// Releases the allocation when there is one, closes the socket and frees the object; no callback after.
void pj_turn_sock_destroy(pj_turn_sock* sock);
// Connects (TCP) and allocates on server with the long-term credentials.
pj_status_t pj_turn_sock_alloc(pj_turn_sock* sock, const sockaddr_in& server, std::string_view username,
                               std::string_view password, unsigned lifetime);
pj_status_t pj_turn_sock_get_info(pj_turn_sock* sock, pj_turn_session_info* info);
pj_status_t pj_turn_sock_set_perm(pj_turn_sock* sock, const sockaddr_in* peers, unsigned count);
pj_status_t pj_turn_sock_bind_channel(pj_turn_sock* sock, const sockaddr_in& peer);
pj_status_t pj_turn_sock_sendto(pj_turn_sock* sock, const void* pkt, pj_size_t len, const sockaddr_in& peer);
// PJ_EINVALIDOP without a TURN session; otherwise pj_turn_session_sendto_with_opkey.
pj_status_t pj_turn_sock_sendto_with_opkey(pj_turn_sock* sock, const void* pkt, pj_size_t len,
                                           const sockaddr_in& peer, unsigned addr_len, pj_ioqueue_op_key_t* key);
// Stops (or restarts) the per-packet log lines of Data indications.
void pj_turn_sock_set_log_indications(pj_turn_sock* sock, bool on);
