#pragma once
// The ICE session (RFC 8445, full agent, regular nomination): local and remote candidates of one
// media stream with components 1 and 2, the check list, the pacing timer (Ta), triggered checks on
// incoming requests, peer-reflexive candidates, role conflicts, and the valid pair each component
// sends on. It owns no socket: packets leave through on_tx_pkt with the local candidate's transport
// id (1: the STUN socket, 2: the TURN relay) and arrive through pj_ice_sess_on_rx_pkt.
//
// Besides the selected pair each component keeps backup pairs (one for direct candidates, one for
// relayed ones), probes them on a 2 s / 8 s timer and every twelfth round selects the pair with the
// best estimated throughput (the TCP throughput equation of RFC 5348 over the checks' loss and
// round-trip time).
//
// Threads: everything runs on the configuration's loop thread except the data sends
// (pj_ice_sess_send_data*), which may come from any thread and read the valid pair under send_lock.
#include "pjlib/ioqueue.h"
#include "pjnath/stun_session.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

inline constexpr unsigned PJ_ICE_MAX_COMP = 2;
inline constexpr unsigned PJ_ICE_MAX_CAND = 16;
inline constexpr unsigned PJ_ICE_MAX_CHECKS = 32;
inline constexpr unsigned PJ_ICE_TA_VAL = 20;            // ms between two ordinary checks
inline constexpr unsigned PJ_ICE_NOMINATE_WAIT = 1000;   // ms a controlling agent waits for better pairs
inline constexpr unsigned PJ_ICE_BACKUP_FIRST = 2000;    // backup probe period before the first scoring
inline constexpr unsigned PJ_ICE_BACKUP_SCORED = 8000;   // and after it
// Transport ids of the stream transport's sockets.
inline constexpr unsigned PJ_ICE_TP_STUN = 1;
inline constexpr unsigned PJ_ICE_TP_TURN = 2;

enum pj_ice_cand_type { PJ_ICE_CAND_TYPE_HOST, PJ_ICE_CAND_TYPE_SRFLX, PJ_ICE_CAND_TYPE_PRFLX, PJ_ICE_CAND_TYPE_RELAYED };
const char* pj_ice_get_cand_type_name(pj_ice_cand_type t);
enum pj_ice_sess_role { PJ_ICE_SESS_ROLE_UNKNOWN, PJ_ICE_SESS_ROLE_CONTROLLED, PJ_ICE_SESS_ROLE_CONTROLLING };
enum pj_ice_sess_check_state {
    PJ_ICE_SESS_CHECK_STATE_FROZEN,
    PJ_ICE_SESS_CHECK_STATE_WAITING,
    PJ_ICE_SESS_CHECK_STATE_IN_PROGRESS,
    PJ_ICE_SESS_CHECK_STATE_SUCCEEDED,
    PJ_ICE_SESS_CHECK_STATE_FAILED,
};

struct pj_ice_sess_cand {
    pj_ice_cand_type type = PJ_ICE_CAND_TYPE_HOST;
    pj_status_t status = PJ_SUCCESS;
    unsigned comp_id = 1;
    unsigned transport_id = PJ_ICE_TP_STUN;
    pj_uint16_t local_pref = 65535;
    std::string foundation;
    pj_uint32_t prio = 0;
    sockaddr_in addr{};
    sockaddr_in base_addr{};
    sockaddr_in rel_addr{};
};

struct pj_ice_sess_check {
    unsigned lcand = 0; // index into pj_ice_sess::lcand
    unsigned rcand = 0; // index into pj_ice_sess::rcand
    pj_uint64_t prio = 0;
    pj_ice_sess_check_state state = PJ_ICE_SESS_CHECK_STATE_FROZEN;
    bool nominated = false;     // the pair is (or is being) nominated
    bool use_candidate = false; // the next request carries USE-CANDIDATE
    pj_status_t err_code = PJ_SUCCESS;
    // Connectivity-check figures the backup scoring reads: round trip of the last answered request (ms)
    // and the requests sent and answered.
    unsigned rtt_ms = 0;
    double sent = 0;
    double answered = 0;
    pj_time_val sent_at{};
    pj_uint8_t tsx_id[12]{};
    bool in_tsx = false;
};

struct pj_ice_sess;
struct pj_ice_sess_cb {
    std::function<void(pj_ice_sess*, pj_status_t)> on_ice_complete;
    std::function<pj_status_t(pj_ice_sess*, unsigned comp_id, unsigned transport_id, const void* pkt, pj_size_t size,
                              const sockaddr_in& dst)>
        on_tx_pkt;
    std::function<pj_status_t(pj_ice_sess*, unsigned comp_id, unsigned transport_id, const void* pkt, pj_size_t size,
                              const sockaddr_in& dst, unsigned addr_len, pj_ioqueue_op_key_t* key)>
        on_tx_pkt_with_opkey;
    std::function<void(pj_ice_sess*, unsigned comp_id, unsigned transport_id, void* pkt, pj_size_t size,
                       const sockaddr_in& src)>
        on_rx_data;
};

// Backup slots of a component: 0 direct (host, server- or peer-reflexive local candidate), 1 relayed, 2 unused.
inline constexpr unsigned PJ_ICE_BACKUP_SLOTS = 3;

struct pj_ice_sess_comp {
    int valid_check = -1;     // index into checks, the pair data goes on
    int nominated_check = -1;
    pj_stun_session* stun_sess = nullptr;
    int backup[PJ_ICE_BACKUP_SLOTS] = {-1, -1, -1};
    unsigned round = 0;       // 0, then 1..12 cyclically
    bool scored = false;
    pj_timer_entry backup_timer{};
    pj_ice_sess* ice = nullptr;
    unsigned comp_id = 0;
};

struct pj_ice_sess {
    pj_stun_config* cfg = nullptr;
    std::string obj_name;
    pj_ice_sess_role role = PJ_ICE_SESS_ROLE_UNKNOWN;
    pj_uint64_t tie_breaker = 0;
    unsigned comp_cnt = 1;
    pj_ice_sess_cb cb;
    void* user_data = nullptr;
    std::string lufrag, lpass, rufrag, rpass;
    std::vector<pj_ice_sess_cand> lcand;
    std::vector<pj_ice_sess_cand> rcand;
    std::deque<pj_ice_sess_check> checks; // never shrinks while the session lives
    pj_ice_sess_comp comp[PJ_ICE_MAX_COMP];
    std::deque<unsigned> triggered;       // checks to run before the ordinary ones
    struct early_check {
        unsigned comp_id, transport_id;
        sockaddr_in src;
        pj_uint32_t prio;
        bool use_candidate;
    };
    std::vector<early_check> early;       // requests that came before the remote candidates
    bool has_check_list = false;
    bool is_complete = false;
    bool is_nominating = false;
    pj_status_t ice_status = PJ_SUCCESS;
    pj_timer_entry ta_timer{};
    pj_timer_entry nominate_timer{};
    pj_timer_entry complete_timer{};
    bool complete_pending = false;
    // The call's media deadline: every received packet moves it to now + 20 s. May be null.
    pj_time_val* media_deadline = nullptr;
    std::mutex send_lock; // guards comp[].valid_check against the data senders
};

// Creates a session; ufrag/passwd empty: drawn from the CSPRNG. comp_cnt 1 or 2.
pj_status_t pj_ice_sess_create(pj_stun_config* cfg, const char* name, pj_ice_sess_role role, unsigned comp_cnt,
                               const pj_ice_sess_cb& cb, std::string_view local_ufrag, std::string_view local_passwd,
                               pj_ice_sess** p_ice);
void pj_ice_sess_destroy(pj_ice_sess* ice);
pj_status_t pj_ice_sess_change_role(pj_ice_sess* ice, pj_ice_sess_role new_role);
// The candidate priority of RFC 8445 5.1.2.1.
pj_uint32_t pj_ice_calc_cand_prio(pj_ice_cand_type type, pj_uint16_t local_pref, unsigned comp_id);
pj_status_t pj_ice_sess_add_cand(pj_ice_sess* ice, unsigned comp_id, unsigned transport_id, pj_ice_cand_type type,
                                 pj_uint16_t local_pref, std::string_view foundation, const sockaddr_in& addr,
                                 const sockaddr_in& base_addr, const sockaddr_in* rel_addr, unsigned* p_cand_id);
// Pairs the local candidates with the remote ones (both components), sorted by pair priority.
pj_status_t pj_ice_sess_create_check_list(pj_ice_sess* ice, std::string_view rem_ufrag, std::string_view rem_passwd,
                                          const std::vector<pj_ice_sess_cand>& rem_cand);
pj_status_t pj_ice_sess_start_check(pj_ice_sess* ice);
// A packet received on a transport of component comp_id: STUN goes to the checks, anything else to on_rx_data.
pj_status_t pj_ice_sess_on_rx_pkt(pj_ice_sess* ice, unsigned comp_id, unsigned transport_id, void* pkt,
                                  pj_size_t size, const sockaddr_in& src);
// Sends on the component's valid pair. PJNATH_EICEINCOMPID for a bad component, PJNATH_EICEINPROGRESS
// before a valid pair exists.
pj_status_t pj_ice_sess_send_data(pj_ice_sess* ice, unsigned comp_id, const void* data, pj_size_t size);
pj_status_t pj_ice_sess_send_data_with_opkey(pj_ice_sess* ice, unsigned comp_id, const void* data, pj_size_t size,
                                             pj_ioqueue_op_key_t* key);
// Copies of the component's valid pair's candidates; false when there is none.
bool pj_ice_sess_get_valid_pair(pj_ice_sess* ice, unsigned comp_id, pj_ice_sess_cand* lcand, pj_ice_sess_cand* rcand);

// Backup checks: keeps chk (an index into checks) in its kind's slot and re-selects the component's
// valid / nominated check (see the header comment).
void update_comp_check(pj_ice_sess* ice, unsigned comp_id, unsigned chk);
// The estimated throughput of a check in bits per second (0 for a check without requests); resets its
// counters to 36 requests with the same loss.
pj_uint32_t pj_ice_sess_check_score(pj_ice_sess_check* check);
// Starts (or restarts) the component's periodic backup probe.
void restart_backup_check(pj_ice_sess* ice, unsigned comp_id, unsigned delay_ms);

// SDP "a=candidate" values (RFC 8839 5.1): printed without the "candidate:" prefix ("1 1 UDP 2130706431
// 10.0.0.1 4000 typ host"), and read back (PJNATH_EICEINCANDSDP for a value that does not parse; TCP
// candidates and IPv6 addresses are refused the same way).
std::string pj_ice_cand_to_sdp(const pj_ice_sess_cand& c);
pj_status_t pj_ice_cand_from_sdp(std::string_view value, pj_ice_sess_cand* c);
