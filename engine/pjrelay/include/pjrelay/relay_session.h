#pragma once
// The relay session: one media stream of a call (voice or video) between this device and the peer,
// with one or two components (RTP, RTCP). Each component runs two paths side by side:
//  - a direct path over its own UDP socket: the public address comes from the relay's public-address
//    service, the peer's private and public addresses from its "relay-cand" lines, and end-to-end
//    heartbeats decide which of them answers;
//  - a relay path through a relay server over UDP or TCP: an alloc confirm with the component's keys
//    activates it, end-to-end heartbeats through the relay prove that the peer is there.
// The component's channel says where its media go; the session wraps RTP/RTCP in data messages on it
// and hands received payloads to its owner (the relay media transport).
//
// Threads: sockets live on the given asio event loop, timers on the given timer heap; whoever runs
// those runs the session's handlers. One lock guards the session; the owner's callbacks run without it
// (so they may send). Keys never reach a log in the clear: pj_relay_key_tag gives a short tag of one.
#include "pjrelay/relay_msg.h"

#include "pjlib/pool.h"
#include "pjlib/timer.h"

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace asio {
class io_context;
}
struct pj_ioqueue_op_key_t;

struct pj_relay_session_cfg {
    unsigned reserved_cnt = 20;
    unsigned p2p_try_interval = 400;      // ms between heartbeat rounds while a direct path is tried
    unsigned max_try_count = 200;         // alloc confirm rounds, heartbeat rounds on an alloced UDP relay, direct rounds
    unsigned relay_try_interval = 400;    // ms
    unsigned p2p_ka_interval = 7000;      // ms, keep-alive on a ready direct path
    unsigned relay_ka_interval = 7000;    // ms, keep-alive on a ready relay (and on TCP before it is ready)
    unsigned pubaddr_try_interval = 200;  // ms
    unsigned pubaddr_max_try = 10;
    unsigned pubaddr_ka_interval = 60000; // ms
    unsigned peer_disconnect_wait = 10;   // s
    unsigned connect_max_try = 5;
    unsigned connect_backoff = 1000;      // ms; attempt n is followed by n times this
    int proto = 0;                        // 0 UDP, 1 TCP
    std::uint16_t relay_port = 8080;      // the relays' port (UDP and TCP): the engine's "relay_port"
    pj_pool_factory* pf = nullptr;
    pj_timer_heap_t* timer_heap = nullptr;
    asio::io_context* ioqueue = nullptr;
};

enum pj_relay_p2p_state {
    PJ_RELAY_P2P_NONE = 0,
    PJ_RELAY_P2P_INIT = 1,
    PJ_RELAY_P2P_REQ_PUBADDR = 2,
    PJ_RELAY_P2P_PUBADDR_KNOWN = 3,
    PJ_RELAY_P2P_TRYING = 4,
    PJ_RELAY_P2P_PRIVATE_READY = 5,
    PJ_RELAY_P2P_PUBLIC_READY = 6,
    PJ_RELAY_P2P_STOPPED = 7,
};
enum pj_relay_state {
    PJ_RELAY_INIT = 0,
    PJ_RELAY_CONNECTING = 1,
    PJ_RELAY_ALLOCING = 2,
    PJ_RELAY_ALLOCED = 3,
    PJ_RELAY_READY = 4,
    PJ_RELAY_PEER_DISCONNECTED = 5,
    PJ_RELAY_DISCONNECTED = 6,
    PJ_RELAY_STOPPED = 7,
};
enum pj_relay_channel_type {
    PJ_RELAY_CHANNEL_NONE = 0,
    PJ_RELAY_CHANNEL_P2P_PRIVATE = 1,
    PJ_RELAY_CHANNEL_P2P_PUBLIC = 2,
    PJ_RELAY_CHANNEL_RELAY = 3,
    PJ_RELAY_CHANNEL_STOPPED = 4,
    PJ_RELAY_CHANNEL_DISCONNECTED = 5,
};
// Kinds of the state callback.
enum pj_relay_state_kind {
    PJ_RELAY_KIND_PUBADDR = 1,
    PJ_RELAY_KIND_P2P = 2,
    PJ_RELAY_KIND_RELAY = 3,
    PJ_RELAY_KIND_FAILURE = 4,
};

// The private candidate without its two keys.
inline constexpr pj_status_t PJRELAY_ECANDKEYS = PJRELAY_ERRNO_START + 13;

struct pj_relay_session;

struct pj_relay_session_cb {
    void (*on_state)(pj_relay_session* sess, int kind, pj_status_t status) = nullptr;
    void (*on_rx_pkt)(pj_relay_session* sess, unsigned comp, const void* pkt, pj_size_t size,
                      const sockaddr_in* src) = nullptr;
    void (*on_channel_switch)(pj_relay_session* sess, int channel) = nullptr;
};

// What the session takes from its call: the role, whether the relay path comes with the call (the
// calling side proposes keys, the called side takes them from the offer), the call's allocation key
// and, for the called side, the relay path of the call (IPv4, host order, first to last).
struct pj_relay_call_info {
    int role = 0;                   // 1 the calling side, 0 the called side
    bool get_relay_path = false;    // the called side's flag (the calling side always sets it)
    std::uint32_t whole_session_key = 0;
    std::uint32_t path[4] = {};
    unsigned path_len = 0;
    int strategy = 0;
    bool forced_relay = false;      // a forced relay path: the direct sources are ignored
};

// A clock for the session's own time stamps (the last-message and alive times); tests move it.
using pj_relay_clock = std::function<std::int64_t()>; // ms

void pj_relay_session_cfg_default(pj_relay_session_cfg* cfg);
bool pj_relay_session_cfg_check(const pj_relay_session_cfg* cfg);

// pub_srv: the public-address server (its port is the relays' port unless given); alt_srv: an alternate
// one (ignored when zero or equal). gslb_pubaddr: the discovery service's public address (host order, 0
// none). last_msg_time: shared with the call; set to now + 30 s on every decoded message (may be null).
pj_status_t pj_relay_session_create(const pj_relay_session_cfg* cfg, unsigned comp_cnt, void* user_data,
                                    const pj_relay_session_cb* cb, std::uint32_t gslb_pubaddr,
                                    const sockaddr_in* pub_srv, const sockaddr_in* alt_srv,
                                    const pj_relay_call_info* call, std::int64_t* last_msg_time,
                                    pj_relay_session** p_sess);
pj_status_t pj_relay_session_destroy(pj_relay_session* sess);
// Replaces the clock of the session's time stamps (null: the timer heap's clock).
void pj_relay_session_set_clock(pj_relay_session* sess, pj_relay_clock clock);

pj_status_t pj_relay_session_init_p2p(pj_relay_session* sess, unsigned comp);
pj_status_t pj_relay_session_start_p2p(pj_relay_session* sess, unsigned comp);
pj_status_t pj_relay_session_start_relay(pj_relay_session* sess, unsigned comp);
pj_status_t pj_relay_session_send_pkt(pj_relay_session* sess, unsigned comp, const void* data, pj_size_t len);
// As send_pkt, with the caller's key: every send here finishes at once (UDP) or is queued (TCP), so the
// key is never left pending.
pj_status_t pj_relay_session_send_pkt_with_opkey(pj_relay_session* sess, unsigned comp, const void* data,
                                                 pj_size_t len, pj_ioqueue_op_key_t* key);

pj_status_t pj_relay_session_get_local_private_addr(pj_relay_session* sess, unsigned comp, sockaddr_in* addr);
pj_status_t pj_relay_session_get_local_public_addr(pj_relay_session* sess, unsigned comp, sockaddr_in* addr);
pj_status_t pj_relay_session_get_local_relay_addr(pj_relay_session* sess, unsigned comp, sockaddr_in* addr,
                                                  std::uint32_t* comp_key, std::uint32_t* whole_key, int* strategy);
pj_status_t pj_relay_session_get_remote_relay_addr(pj_relay_session* sess, unsigned comp, sockaddr_in* addr,
                                                   std::uint32_t* comp_key, std::uint32_t* whole_key, int* strategy);
pj_status_t pj_relay_session_get_component_server_key(pj_relay_session* sess, unsigned comp, std::uint32_t* key);
pj_status_t pj_relay_session_get_component_relay_local_key(pj_relay_session* sess, unsigned comp,
                                                           std::uint32_t* key);
int pj_relay_session_get_local_session_role(pj_relay_session* sess);
bool pj_relay_session_is_getrelaypath_enabled(pj_relay_session* sess);
void pj_relay_session_set_getrelaypath(pj_relay_session* sess, bool on);
int pj_relay_session_get_channel_type(pj_relay_session* sess);
int pj_relay_session_get_comp_channel_type(pj_relay_session* sess, unsigned comp);
int pj_relay_session_get_relay_state(pj_relay_session* sess, unsigned comp);
int pj_relay_session_get_p2p_state(pj_relay_session* sess, unsigned comp);
void* pj_relay_session_get_user_data(pj_relay_session* sess);
unsigned pj_relay_session_get_comp_cnt(pj_relay_session* sess);
int pj_relay_session_get_proto(pj_relay_session* sess);

pj_status_t pj_relay_session_set_remote_private_addr(pj_relay_session* sess, unsigned comp, const sockaddr_in* addr);
pj_status_t pj_relay_session_set_remote_public_addr(pj_relay_session* sess, unsigned comp, const sockaddr_in* addr);
pj_status_t pj_relay_session_set_local_relay_addr(pj_relay_session* sess, unsigned comp, const sockaddr_in* addr,
                                                  std::uint32_t comp_key, std::uint32_t whole_key, int strategy);
pj_status_t pj_relay_session_set_remote_relay_addr(pj_relay_session* sess, unsigned comp, const sockaddr_in* addr,
                                                   std::uint32_t comp_key, std::uint32_t whole_key, int strategy);
// Reads "private <server key> <whole-session key>" from a candidate text: the component key becomes the
// server key. PJRELAY_ECANDKEYS when fewer than two numbers follow; a text without "private" changes nothing.
pj_status_t pj_relay_session_set_server_relay_key_from_remote_private_addr(pj_relay_session* sess, unsigned comp,
                                                                          std::string_view cand);
void pj_relay_session_set_strategy(pj_relay_session* sess, int strategy);
int pj_relay_session_get_strategy(pj_relay_session* sess);

// A short tag of a key for logs ("k:1a2b"): the same key gives the same tag in one process, and the
// key cannot be read back from it.
std::string pj_relay_key_tag(std::uint32_t key);
// A non-zero 32-bit key from the system's cryptographic random source.
std::uint32_t pj_relay_random_key();

// Splits a TCP stream into relay messages: bytes are appended, whole messages come out one by one.
// A length below 23 or above 1500 is refused and its bytes are skipped (the reader always advances).
class pj_relay_stream_reader {
public:
    // Appends bytes (at most 64 KiB are kept waiting; beyond that the oldest are dropped).
    void append(const std::uint8_t* data, std::size_t len);
    // 0 and the next message, PJRELAY_EINMSGUNEND when more bytes are needed, another code for a message
    // that was refused (its bytes are gone).
    pj_status_t next(pj_relay_msg* msg);
    std::size_t pending() const { return buf_.size() - pos_; }
    // The bytes of the message next() returned last (valid until the next append).
    const std::uint8_t* last_data() const { return reinterpret_cast<const std::uint8_t*>(buf_.data()) + last_; }
    std::size_t last_len() const { return last_len_; }

private:
    std::string buf_;
    std::size_t pos_ = 0;
    std::size_t last_ = 0, last_len_ = 0;
};
