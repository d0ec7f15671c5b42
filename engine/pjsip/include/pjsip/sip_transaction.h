#pragma once
// The transaction layer (RFC 3261 section 17): INVITE and non-INVITE, client and server
// transactions with timers A-K (T1 500 ms, T2 4 s, T4 5 s), matching of requests, responses and
// ACK by branch, CANCEL matching, and transport-error and time-out events. Time comes from the
// endpoint's timer heap, so tests drive it with an injected clock.
//
// Threads: state changes are reported to the transaction user's on_tsx_state on the thread that
// caused them (a worker thread handling events, or the caller of pjsip_tsx_send_msg), with the
// transaction's lock held; the user may send on the same transaction from the callback. A user that
// calls further up (a registration client, the pager) hands that call to pjsip_tsx_run_unlocked, so
// upper layers never run under a transaction's lock.
#include "pjsip/sip_endpoint.h"

#include "pjlib/os.h"

#include <functional>
#include <memory>
#include <mutex>

constexpr long PJSIP_T1_TIMEOUT = 500;
constexpr long PJSIP_T2_TIMEOUT = 4000;
constexpr long PJSIP_T4_TIMEOUT = 5000;
constexpr long PJSIP_TD_TIMEOUT = 32000;

enum pjsip_role_e { PJSIP_ROLE_UAC, PJSIP_ROLE_UAS };

enum pjsip_tsx_state_e {
    PJSIP_TSX_STATE_NULL,
    PJSIP_TSX_STATE_CALLING,
    PJSIP_TSX_STATE_TRYING,
    PJSIP_TSX_STATE_PROCEEDING,
    PJSIP_TSX_STATE_COMPLETED,
    PJSIP_TSX_STATE_CONFIRMED,
    PJSIP_TSX_STATE_TERMINATED,
    PJSIP_TSX_STATE_DESTROYED
};
const char* pjsip_tsx_state_str(pjsip_tsx_state_e state);

enum pjsip_event_id_e {
    PJSIP_EVENT_UNKNOWN,
    PJSIP_EVENT_TIMER,
    PJSIP_EVENT_TX_MSG,
    PJSIP_EVENT_RX_MSG,
    PJSIP_EVENT_TRANSPORT_ERROR,
    PJSIP_EVENT_TSX_STATE,
    PJSIP_EVENT_USER
};

struct pjsip_event {
    pjsip_event_id_e type = PJSIP_EVENT_UNKNOWN;
    struct {
        struct {
            struct {
                pjsip_rx_data* rdata = nullptr;
                pjsip_tx_data* tdata = nullptr;
                pj_timer_entry* timer = nullptr;
                pj_status_t status = PJ_SUCCESS;
            } src;
            pjsip_transaction* tsx = nullptr;
            int prev_state = 0;
            pjsip_event_id_e type = PJSIP_EVENT_UNKNOWN; // what caused the change
        } tsx_state;
    } body;
};

// A transaction's lock (BasicLockable). A dialog's transactions share the dialog's lock (see
// pjsip_tsx_create_uac2), so a dialog and its transactions are one lock and cannot wait on each other;
// other transactions have their own. Taking it does not count as holding the dialog
// (pjsip_dlg_dec_lock's nesting), and the lock object lives as long as any holder of it.
class pjsip_tsx_lock {
public:
    pjsip_tsx_lock();
    void share(std::shared_ptr<pj_mutex_t> group) { m_ = std::move(group); }
    void lock();
    void unlock();

private:
    std::shared_ptr<pj_mutex_t> m_;
};

struct pjsip_transaction {
    pj_pool_t* pool = nullptr;
    pjsip_module* tsx_user = nullptr;
    pjsip_endpoint* endpt = nullptr;
    pjsip_tsx_lock lock;
    char obj_name[32] = {};
    pjsip_role_e role = PJSIP_ROLE_UAC;
    pjsip_method method;
    pj_int32_t cseq = 0;
    std::string transaction_key;
    std::string branch;
    int status_code = 0;
    std::string status_text;
    pjsip_tsx_state_e state = PJSIP_TSX_STATE_NULL;
    pj_status_t transport_err = PJ_SUCCESS;
    pjsip_transport* transport = nullptr;
    pj_sockaddr_in addr;         // where requests (UAC) or responses (UAS, unreliable) go
    bool reliable = false;
    pjsip_tx_data* last_tx = nullptr;
    int retransmit_count = 0;
    long retransmit_interval = 0; // ms
    pj_timer_entry retransmit_timer;
    pj_timer_entry timeout_timer;
    void* mod_data[PJSIP_MAX_MODULE] = {};
    // Layer state: the number that tells this transaction from a later one at the same address, the
    // To tag of the server's last response (ACK matching without an RFC 3261 branch), and the
    // transport kept alive while the transaction may still use it.
    unsigned long serial = 0;
    bool rfc2543 = false;
    std::string rsp_to_tag;
    std::shared_ptr<pjsip_transport> tp_ref;
    // A client transaction whose next hop is a name waits for its address before the first send.
    bool resolving = false;
    pjsip_host_info next_hop;
};

// Registers the transaction layer module with the endpoint (once).
pj_status_t pjsip_tsx_layer_init_module(pjsip_endpoint* endpt);
pjsip_module* pjsip_tsx_layer_instance();
void pjsip_tsx_layer_destroy(pjsip_endpoint* endpt);
unsigned pjsip_tsx_layer_get_tsx_count();

// The key that matches a message to a transaction: "c$METHOD$branch" for clients, "s$METHOD$branch$
// sent-by" for servers (ACK keyed as INVITE). A request without an RFC 3261 branch (an RFC 2543
// peer) is keyed by what RFC 3261 17.2.3 compares instead: Request-URI, To tag, From tag, Call-ID,
// CSeq and the top Via; an ACK of that kind is matched by the layer, which also compares its To
// tag with the one of the server's response. A response without an RFC 3261 branch gets no key.
pj_status_t pjsip_tsx_create_key(pj_pool_t* pool, std::string* key, pjsip_role_e role, const pjsip_method* method,
                                 const pjsip_rx_data* rdata);
// The transaction with the key, or null. With lock, the transaction comes locked (unlock its mutex).
pjsip_transaction* pjsip_tsx_layer_find_tsx(const std::string& key, pj_bool_t lock);
// The INVITE server transaction that a received CANCEL targets, or null.
pjsip_transaction* pjsip_tsx_find_cancelled_invite(const pjsip_rx_data* cancel_rdata);

// A client transaction for tdata's request (the transaction keeps a reference to tdata). When the
// next hop is a name, pjsip_tsx_send_msg resolves it first (timer B or F runs meanwhile); a failed
// lookup ends the transaction with 503 and transport_err PJSIP_ERESOLVE (PJ_ECANCELLED when the
// resolver was destroyed).
pj_status_t pjsip_tsx_create_uac(pjsip_module* tsx_user, pjsip_tx_data* tdata, pjsip_transaction** tsx);
// A server transaction for the received request (ACK gets none).
pj_status_t pjsip_tsx_create_uas(pjsip_module* tsx_user, pjsip_rx_data* rdata, pjsip_transaction** tsx);
// The same, for a transaction that takes group_lock (a dialog's lock) as its own.
pj_status_t pjsip_tsx_create_uac2(pjsip_module* tsx_user, pjsip_tx_data* tdata, std::shared_ptr<pj_mutex_t> group_lock,
                                  pjsip_transaction** tsx);
pj_status_t pjsip_tsx_create_uas2(pjsip_module* tsx_user, pjsip_rx_data* rdata, std::shared_ptr<pj_mutex_t> group_lock,
                                  pjsip_transaction** tsx);
// Runs fn when the calling thread has released every transaction lock it holds (at once when it
// holds none), still on this thread and before the event being handled (a received message's rdata)
// is gone. tsx, with its pool and last request, stays valid until fn has run.
void pjsip_tsx_run_unlocked(pjsip_transaction* tsx, std::function<void()> fn);
// Lets a new server transaction see its request (state Trying, or Proceeding for INVITE).
void pjsip_tsx_recv_msg(pjsip_transaction* tsx, pjsip_rx_data* rdata);
// Sends the request (client) or a response (server); tdata's reference passes to the transaction.
pj_status_t pjsip_tsx_send_msg(pjsip_transaction* tsx, pjsip_tx_data* tdata);
// Ends the transaction now with the status code.
pj_status_t pjsip_tsx_terminate(pjsip_transaction* tsx, int code);
// Ends a client INVITE transaction that gets no final answer within ms (the wait after its CANCEL,
// RFC 3261 9.1); other transactions keep their own time-outs.
pj_status_t pjsip_tsx_set_timeout(pjsip_transaction* tsx, long ms);
// Sets a transaction's timer values (tests and special uses); 0 keeps the value.
void pjsip_tsx_set_timers(long t1, long t2, long t4, long td);
