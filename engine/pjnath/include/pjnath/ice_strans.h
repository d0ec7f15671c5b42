#pragma once
// The ICE stream transport: for each component (1, or 1 and 2) a UDP socket (the STUN socket,
// transport id 1) with its host candidates and, when a STUN server is set, a server-reflexive one;
// and, when a TURN server is set, a TURN socket (transport id 2) with its relayed candidate. It
// gathers the candidates, runs an ICE session over them, and sends and receives data on the valid
// pair (or, before the checks end, on the default candidate).
//
// Gathering ends (on_ice_complete with PJ_ICE_STRANS_OP_INIT) when no candidate is pending: a failed
// host candidate fails it (PJ_ENOHOSTADDR); without any server-reflexive or relayed candidate it
// succeeds with the host-candidates-only flag set. A TURN allocation that fails while gathering fails
// it unless TURN errors are ignored; one that ends later is retried once.
//
// Threads: the transport lives on its configuration's loop thread (the API runs the work there and
// waits; the creation binds the sockets and sends the STUN binding requests itself before the loop
// sees the transport); the sends may come from any thread; the callbacks run on the loop thread.
#include "pjnath/ice_session.h"
#include "pjnath/turn_sock.h"

#include <memory>
#include <mutex>

inline constexpr unsigned PJ_ICE_ST_MAX_CAND = 7; // candidates of one component

enum pj_ice_strans_op { PJ_ICE_STRANS_OP_INIT, PJ_ICE_STRANS_OP_NEGOTIATION, PJ_ICE_STRANS_OP_KEEP_ALIVE };
enum pj_ice_strans_state {
    PJ_ICE_STRANS_STATE_NULL,
    PJ_ICE_STRANS_STATE_INIT,
    PJ_ICE_STRANS_STATE_READY,
    PJ_ICE_STRANS_STATE_SESS_READY,
    PJ_ICE_STRANS_STATE_NEGO,
    PJ_ICE_STRANS_STATE_RUNNING,
    PJ_ICE_STRANS_STATE_FAILED,
};

// A send key: the asynchronous operation key with a type; only keys of type 1 have cb called when a
// pending send completes (with the key, 0 and the bytes sent or a negative status).
struct pj_ice_strans_op_key : pj_ioqueue_op_key_t {
    int type = 0;
    void (*cb)(pj_ice_strans_op_key* key, int zero, pj_ssize_t sent_or_status) = nullptr;
};

struct pj_ice_strans_turn_cfg {
    sockaddr_in server{};
    pj_turn_tp_type conn_type = PJ_TURN_TP_UDP;
    std::string username;
    std::string password;
    unsigned lifetime = 0;
    bool ignore_error = false; // a failed allocation while gathering leaves only the other candidates
};

// An address range a component's STUN socket may talk to (ports lo..hi of one IPv4 address).
struct pj_ice_strans_allow {
    in_addr addr{};
    pj_uint16_t port_lo = 0;
    pj_uint16_t port_hi = 0;
};

struct pj_ice_strans_cfg {
    pj_stun_config* stun_cfg = nullptr;
    // Address the sockets bind to (port 0: any). 0.0.0.0 takes a host candidate per interface: those of
    // host_addrs when it is not empty (a list the caller keeps, read once), else the interfaces read now.
    sockaddr_in bound_addr{};
    std::vector<in_addr> host_addrs;
    sockaddr_in stun_server{}; // no address: no server-reflexive candidate
    bool use_turn = false;
    pj_ice_strans_turn_cfg turn;
    // Tests that block the direct path: when not empty, the STUN sockets drop every datagram to or from
    // an address outside these ranges (the TURN sockets talk only to their server anyway).
    std::vector<pj_ice_strans_allow> test_allow;
    // Not UNKNOWN: the transport makes its ICE session with this role and drawn credentials as soon as its
    // candidates are gathered, before it reports them; pj_ice_strans_init_ice then takes that session.
    pj_ice_sess_role session_role = PJ_ICE_SESS_ROLE_UNKNOWN;
};

struct pj_ice_strans;
struct pj_ice_strans_cb {
    std::function<void(pj_ice_strans*, unsigned comp_id, void* pkt, pj_size_t size, const sockaddr_in& src)> on_rx_data;
    std::function<void(pj_ice_strans*, pj_ice_strans_op op, pj_status_t status)> on_ice_complete;
};

struct pj_ice_strans {
    struct comp;
    pj_stun_config* cfg_loop = nullptr;
    std::string obj_name;
    pj_ice_strans_cfg cfg;
    pj_ice_strans_cb cb;
    void* user_data = nullptr;
    unsigned comp_cnt = 0;
    std::vector<std::shared_ptr<comp>> comps;
    std::mutex lock; // the session pointer, the state and the default candidates, against the senders
    pj_ice_sess* ice = nullptr;
    pj_ice_strans_state state = PJ_ICE_STRANS_STATE_NULL;
    bool cb_called = false;
    bool host_cand_only = false;
    bool destroying = false;
    // Set on the loop once the reads have started: the end of the gathering is not reported before (a binding
    // that times out first waits for it, while the creating thread may still be sending the other components').
    bool gathering = false;
    bool made_ahead = false; // the session was made with cfg.session_role and no init_ice has taken it yet
};

// The sockets are bound (and the STUN binding requests sent) before it returns; with a STUN or TURN server the rest
// of the gathering runs on the loop without the caller waiting, and its end is reported (PJ_ICE_STRANS_OP_INIT),
// possibly before this returns. *p_ice_st is set before any report.
pj_status_t pj_ice_strans_create(const char* name, const pj_ice_strans_cfg& cfg, unsigned comp_cnt, void* user_data,
                                 const pj_ice_strans_cb& cb, pj_ice_strans** p_ice_st);
// The IPv4 addresses of the interfaces that are up, loopback left out (only loopback when there are none):
// the host candidates of a transport bound to the any-address.
std::vector<in_addr> pj_ice_strans_interface_addrs();
void pj_ice_strans_destroy(pj_ice_strans* ice_st);
pj_ice_strans_state pj_ice_strans_get_state(pj_ice_strans* ice_st);
pj_bool_t pj_ice_strans_is_hostcand_only(pj_ice_strans* ice_st);
// Creates the ICE session over the gathered candidates (ufrag/passwd empty: drawn from the CSPRNG).
pj_status_t pj_ice_strans_init_ice(pj_ice_strans* ice_st, pj_ice_sess_role role, std::string_view local_ufrag,
                                   std::string_view local_passwd);
// Whether the transport holds a session it made itself (cfg.session_role) that no init_ice has taken yet.
bool pj_ice_strans_made_ahead(pj_ice_strans* ice_st);
pj_status_t pj_ice_strans_get_ufrag_pwd(pj_ice_strans* ice_st, std::string* ufrag, std::string* pwd);
// The component's successful candidates; the default one's index in it.
pj_status_t pj_ice_strans_enum_cands(pj_ice_strans* ice_st, unsigned comp_id, std::vector<pj_ice_sess_cand>* cands,
                                     unsigned* default_idx);
pj_status_t pj_ice_strans_get_def_cand(pj_ice_strans* ice_st, unsigned comp_id, pj_ice_sess_cand* cand);
pj_status_t pj_ice_strans_start_ice(pj_ice_strans* ice_st, std::string_view rem_ufrag, std::string_view rem_passwd,
                                    const std::vector<pj_ice_sess_cand>& rem_cand);
pj_bool_t pj_ice_strans_sess_is_complete(pj_ice_strans* ice_st);
// The ICE session's role (it may change on a role conflict); unknown before the session exists.
pj_ice_sess_role pj_ice_strans_get_role(pj_ice_strans* ice_st);
// Copies of the valid pair's candidates; false when the component has none.
bool pj_ice_strans_get_valid_pair(pj_ice_strans* ice_st, unsigned comp_id, pj_ice_sess_cand* lcand,
                                  pj_ice_sess_cand* rcand);
// Keeps the call's media deadline alive with every packet the session receives (null: none).
void pj_ice_strans_set_media_deadline(pj_ice_strans* ice_st, pj_time_val* deadline);
pj_status_t pj_ice_strans_sendto(pj_ice_strans* ice_st, unsigned comp_id, const void* data, pj_size_t size,
                                 const sockaddr_in& dst);
// See the send key above: 0 or pending-as-0, PJ_EINVALIDOP when the default candidate cannot send.
pj_status_t pj_ice_strans_sendto_with_opkey(pj_ice_strans* ice_st, unsigned comp_id, const void* data,
                                            pj_size_t size, const sockaddr_in& dst, unsigned dst_len,
                                            pj_ice_strans_op_key* key);
// The path of the valid pair of component 1 (0 none, 1 direct with a host side, 2 reflexive on both
// sides, 3 relayed, 4 a local candidate on no socket of this transport).
int pj_ice_strans_channel_type(pj_ice_strans* ice_st);
// The TURN socket of a component (tests), null when none.
pj_turn_sock* pj_ice_strans_get_turn_sock(pj_ice_strans* ice_st, unsigned comp_id);
