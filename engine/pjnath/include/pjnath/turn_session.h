#pragma once
// The TURN client session (RFC 5766): allocation with long-term credentials, refresh before the
// lifetime runs out, permissions (CreatePermission, renewed after 4 minutes), channel binding
// (renewed after 9 minutes), data to peers as ChannelData on a bound channel or as Send indications,
// and data from peers out of ChannelData and Data indications. It owns no socket: packets to the
// server leave through on_send_pkt, packets from it arrive through pj_turn_session_on_rx_pkt.
//
// Threads: it runs on its configuration's loop thread; the data sends (pj_turn_session_sendto*) may
// come from any thread. The session lock guards its state; callbacks run without it.
#include "pjlib/ioqueue.h"
#include "pjnath/stun_session.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

enum pj_turn_tp_type { PJ_TURN_TP_UDP = 17, PJ_TURN_TP_TCP = 6 };
enum pj_turn_state_t {
    PJ_TURN_STATE_NULL,
    PJ_TURN_STATE_RESOLVING,
    PJ_TURN_STATE_RESOLVED,
    PJ_TURN_STATE_ALLOCATING,
    PJ_TURN_STATE_READY,
    PJ_TURN_STATE_DEALLOCATING,
    PJ_TURN_STATE_DEALLOCATED,
    PJ_TURN_STATE_DESTROYING,
};
const char* pj_turn_state_name(pj_turn_state_t state);

inline constexpr unsigned PJ_TURN_DEFAULT_LIFETIME = 600;
inline constexpr unsigned PJ_TURN_PERM_RENEW_SEC = 240;    // permissions last 300 s
inline constexpr unsigned PJ_TURN_CHANNEL_RENEW_SEC = 540; // channel bindings last 600 s
inline constexpr unsigned PJ_TURN_KEEP_ALIVE_SEC = 30;
inline constexpr pj_uint16_t PJ_TURN_CHANNEL_MIN = 0x4000;

struct pj_turn_session;
struct pj_turn_session_cb {
    std::function<pj_status_t(pj_turn_session*, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst)> on_send_pkt;
    std::function<pj_status_t(pj_turn_session*, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst,
                              pj_ioqueue_op_key_t* key)>
        on_send_pkt_with_opkey;
    std::function<void(pj_turn_session*, void* pkt, pj_size_t len, const sockaddr_in& peer)> on_rx_data;
    std::function<void(pj_turn_session*, pj_turn_state_t old_state, pj_turn_state_t new_state)> on_state;
};

struct pj_turn_session_info {
    pj_turn_state_t state = PJ_TURN_STATE_NULL;
    pj_turn_tp_type conn_type = PJ_TURN_TP_UDP;
    sockaddr_in server{};
    sockaddr_in mapped_addr{};
    sockaddr_in relay_addr{};
    unsigned lifetime = 0;
    pj_status_t last_status = PJ_SUCCESS;
};

struct pj_turn_session {
    pj_stun_config* cfg = nullptr;
    std::string obj_name;
    pj_turn_tp_type conn_type = PJ_TURN_TP_UDP;
    pj_turn_session_cb cb;
    void* user_data = nullptr;
    std::recursive_mutex lock;
    pj_turn_state_t state = PJ_TURN_STATE_NULL;
    pj_stun_session* stun = nullptr;
    sockaddr_in server{};
    sockaddr_in mapped_addr{};
    sockaddr_in relay_addr{};
    unsigned lifetime = 0;
    pj_time_val expiry{};
    pj_status_t last_status = PJ_SUCCESS;
    std::map<pj_uint32_t, pj_time_val> perms;  // peer IP (network order) -> when it was installed (0: requested)
    struct channel {
        pj_uint16_t number = 0;
        bool bound = false;
        pj_time_val since{};
    };
    std::map<std::pair<pj_uint32_t, pj_uint16_t>, channel> channels; // (IP, port) network order
    std::map<pj_uint16_t, sockaddr_in> channel_peers;
    pj_uint16_t next_channel = PJ_TURN_CHANNEL_MIN;
    pj_timer_entry ka_timer{};
    // Read by the receive path without the session lock (data indications take none); set from a send thread.
    std::atomic<bool> log_indications{true};
    std::vector<std::pair<pj_turn_state_t, pj_turn_state_t>> state_events; // told after the lock is let go
};

pj_status_t pj_turn_session_create(pj_stun_config* cfg, const char* name, pj_turn_tp_type conn_type,
                                   const pj_turn_session_cb& cb, void* user_data, pj_turn_session** p_sess);
// Frees the session at once (no deallocation; see pj_turn_session_shutdown). Loop thread.
void pj_turn_session_destroy(pj_turn_session* sess);
pj_status_t pj_turn_session_set_server(pj_turn_session* sess, const sockaddr_in& server);
void pj_turn_session_set_credential(pj_turn_session* sess, std::string_view username, std::string_view password);
pj_status_t pj_turn_session_alloc(pj_turn_session* sess, unsigned lifetime);
// Releases the allocation (a Refresh with lifetime 0); the state goes to DEALLOCATED.
pj_status_t pj_turn_session_shutdown(pj_turn_session* sess);
pj_status_t pj_turn_session_set_perm(pj_turn_session* sess, const sockaddr_in* peers, unsigned count);
pj_status_t pj_turn_session_bind_channel(pj_turn_session* sess, const sockaddr_in& peer);
pj_status_t pj_turn_session_sendto(pj_turn_session* sess, const void* pkt, pj_size_t len, const sockaddr_in& peer);
// As pj_turn_session_sendto with the caller's send key passed to on_send_pkt_with_opkey. PJ_EIGNORED
// outside the ready state, PJ_ETOOBIG for a message over 3000 bytes.
pj_status_t pj_turn_session_sendto_with_opkey(pj_turn_session* sess, const void* pkt, pj_size_t len,
                                              const sockaddr_in& peer, unsigned addr_len, pj_ioqueue_op_key_t* key);
// A packet from the server; over TCP parsed_len receives how much of pkt one message took (0: incomplete).
pj_status_t pj_turn_session_on_rx_pkt(pj_turn_session* sess, void* pkt, pj_size_t len, pj_size_t* parsed_len);
pj_status_t pj_turn_session_get_info(pj_turn_session* sess, pj_turn_session_info* info);
