#pragma once
// The transport layer: receive and transmit data, UDP and TCP transports (the TCP listener is named
// "tcpli...", its connections "tcpc..."), stream framing, and the transport manager that encodes
// outgoing messages and processes received packets. IPv4 only.
//
// Threads: sockets are served by the endpoint's event loop (pjsip_endpt_handle_events, called by the
// stack's worker threads); received messages and send completions are reported on those threads.
#include "pjsip/sip_parser.h"

#include "pjlib/ioqueue.h"
#include "pjlib/os.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pjsip_endpoint;
struct pjsip_transport;
struct pjsip_tpmgr;
struct pjsip_tpfactory;
struct pjsip_tx_data;

constexpr int PJSIP_MAX_MODULE = 32;
// Datagrams of this size or less are never processed (binary keep-alives among them).
constexpr pj_size_t PJSIP_UDP_MIN_PROCESS_LEN = 32;

// ---- addresses -----------------------------------------------------------------------------------
struct pj_sockaddr_in {
    pj_uint32_t addr = 0; // host byte order
    pj_uint16_t port = 0;
    bool operator==(const pj_sockaddr_in& o) const { return addr == o.addr && port == o.port; }
};
std::string pj_sockaddr_print(const pj_sockaddr_in& a); // dotted decimal, no port
// An IPv4 literal (or "localhost") and a port; false for anything else.
bool pj_sockaddr_in_init(pj_sockaddr_in* a, std::string_view host, int port);

enum pjsip_transport_type_e { PJSIP_TRANSPORT_UNSPECIFIED, PJSIP_TRANSPORT_UDP, PJSIP_TRANSPORT_TCP };
const char* pjsip_transport_get_type_name(pjsip_transport_type_e t); // "UDP", "TCP"
pjsip_transport_type_e pjsip_transport_get_type_from_name(std::string_view name);

// ---- receive data --------------------------------------------------------------------------------
struct pjsip_rx_data {
    struct {
        pj_pool_t* pool = nullptr;
        pjsip_transport* transport = nullptr;
    } tp_info;
    struct {
        pj_time_val timestamp;
        char packet[PJSIP_MAX_PKT_LEN + 1]; // one byte more for the terminating zero
        pj_size_t len = 0;
        pj_sockaddr_in src_addr;
        char src_name[16] = {};
        int src_port = 0;
    } pkt_info;
    struct {
        const char* msg_buf = nullptr;     // the message text (null for the binary form)
        int len = 0;
        int bin_len = 0;                   // the binary form: the size of the message's packet
        pjsip_msg* msg = nullptr;
        std::string info; // "Request msg OPTIONS/cseq=1 (rdata...)"
        pjsip_cid_hdr* cid = nullptr;
        pjsip_from_hdr* from = nullptr;
        pjsip_to_hdr* to = nullptr;
        pjsip_via_hdr* via = nullptr;
        pjsip_cseq_hdr* cseq = nullptr;
        pjsip_max_fwd_hdr* max_fwd = nullptr;
        pjsip_route_hdr* route = nullptr;
        pjsip_rr_hdr* record_route = nullptr;
        pjsip_ctype_hdr* ctype = nullptr;
        pjsip_clen_hdr* clen = nullptr;
        pjsip_require_hdr* require = nullptr;
        pjsip_supported_hdr* supported = nullptr;
        pjsip_parser_err_list parse_err;
    } msg_info;
    struct {
        void* mod_data[PJSIP_MAX_MODULE] = {};
    } endpt_info;
};

// Parses buf into rdata's pool and fills msg_info (the message and the quick header pointers);
// the parse errors go to msg_info.parse_err. Returns the message or null.
pjsip_msg* pjsip_parse_rdata(const char* buf, pj_size_t size, pjsip_rx_data* rdata);
// The checks every received message passes before the endpoint sees it: Call-ID (non-empty), From,
// To, Via and CSeq present (PJSIP_EMISSINGHDR), a response status 100..699 (PJSIP_EINVALIDSTATUS);
// a request's top Via gets the source address as "received" and, when it has rport without a
// value, the source port as rport.
pj_status_t pjsip_rdata_check_and_fix(pjsip_rx_data* rdata);
// Clone of a received message's data that outlives the receive call (for later processing).
pj_status_t pjsip_rx_data_clone(const pjsip_rx_data* src, pjsip_rx_data** dst);
void pjsip_rx_data_free_cloned(pjsip_rx_data* rdata);

// ---- transmit data -------------------------------------------------------------------------------
struct pjsip_buffer {
    char* start = nullptr;
    char* cur = nullptr;
    char* end = nullptr;
};

using pjsip_tp_send_callback = void (*)(void* token, pjsip_tx_data* tdata, pj_ssize_t bytes_sent);

struct pjsip_tx_data {
    pjsip_tpmgr* mgr = nullptr;
    pj_pool_t* pool = nullptr;
    char obj_name[32] = {};
    std::string info;
    pjsip_msg* msg = nullptr;
    pjsip_buffer buf;
    std::atomic<int> ref_cnt{0};
    std::atomic<bool> is_pending{false};
    pj_ioqueue_op_key_t op_key; // the send in flight
    void* token = nullptr;
    pjsip_tp_send_callback cb = nullptr;
    // The receiver announced that it takes compressed bodies ("Accept-Encoding: deflate" in the request
    // answered, or in the dialog's messages from the remote party).
    bool peer_takes_deflate = false;
    struct {
        pjsip_transport* transport = nullptr;
        pj_sockaddr_in dst_addr;
        char dst_name[16] = {};
        int dst_port = 0;
    } tp_info;
    void* mod_data[PJSIP_MAX_MODULE] = {};
};

// A new transmit data with its own pool and one reference.
pj_status_t pjsip_tx_data_create(pjsip_tpmgr* mgr, pjsip_tx_data** tdata);
void pjsip_tx_data_add_ref(pjsip_tx_data* tdata);
// Drops a reference; PJSIP_EBUFDESTROYED when that was the last one (the data is freed).
pj_status_t pjsip_tx_data_dec_ref(pjsip_tx_data* tdata);
// Prints the message into the 5000-byte transmit buffer (binary form when the binary switch is on
// and the codec is started): 0, PJ_ENOMEM or PJSIP_EMSGTOOLONG. A message printed before is kept.
pj_status_t pjsip_tx_data_encode(pjsip_tx_data* tdata);
void pjsip_tx_data_invalidate_msg(pjsip_tx_data* tdata); // forget the printed form after a change
bool pjsip_tx_data_is_valid(const pjsip_tx_data* tdata);
std::string pjsip_tx_data_get_info(const pjsip_tx_data* tdata);

// ---- binary form hooks ---------------------------------------------------------------------------
// Filled by the binary SIP codec when it starts; the transport layer uses them while the binary
// switch (pjsip_cfg()->use_sip_bin) is on.
struct pjsip_bin_hooks {
    // Prints msg in binary form; the packet length or -1.
    pj_ssize_t (*msg_print)(const pjsip_msg* msg, char* buf, pj_size_t size) = nullptr;
    // Processes the bytes in rdata->pkt_info (binary packets); returns the bytes processed.
    pj_ssize_t (*process_packet)(pjsip_tpmgr* mgr, pjsip_rx_data* rdata) = nullptr;
};
void pjsip_set_bin_hooks(const pjsip_bin_hooks& hooks);
pjsip_bin_hooks pjsip_get_bin_hooks();

// ---- transports ----------------------------------------------------------------------------------
enum pjsip_transport_flags_e { PJSIP_TRANSPORT_RELIABLE = 1, PJSIP_TRANSPORT_DATAGRAM = 2 };
enum pjsip_transport_state { PJSIP_TP_STATE_CONNECTED, PJSIP_TP_STATE_DISCONNECTED };
using pjsip_transport_callback = void (*)(pjsip_transport* tp, void* token, pj_ssize_t sent_bytes);

struct pjsip_transport : std::enable_shared_from_this<pjsip_transport> {
    char obj_name[32] = {};
    pjsip_transport_type_e type = PJSIP_TRANSPORT_UNSPECIFIED;
    unsigned flag = 0;
    pjsip_tpmgr* tpmgr = nullptr;
    pj_sockaddr_in local_addr;
    pjsip_host_port local_name; // as written in Via (texts owned by the transport)
    std::string local_host;
    pj_sockaddr_in remote; // connections only
    std::string ka_data;   // keep-alive bytes chosen when the connection was created
    std::atomic<bool> is_shutdown{false};

    virtual ~pjsip_transport() = default;
    // Operation slots in order: send, shut down, destroy.
    // Sends the printed tdata; PJ_SUCCESS when sent, PJ_EPENDING when cb will report later.
    virtual pj_status_t send_msg(pjsip_tx_data* tdata, const pj_sockaddr_in& rem, void* token,
                                 pjsip_transport_callback cb) = 0;
    virtual pj_status_t do_shutdown() = 0;
    virtual pj_status_t destroy() = 0;
    // Sets the keep-alive interval of a TCP connection, in seconds (other transports ignore it).
    // Under the connection's lock: a closing connection sets the process-wide default instead; a
    // negative or unchanged value is refused; a running keep-alive timer restarts with the new
    // interval from now; a timer that is not running leaves the connection's interval as it is and
    // sets the process-wide default.
    virtual void tcp_update_transport_ka(long seconds) { (void)seconds; }
};

bool PJSIP_TRANSPORT_IS_RELIABLE(const pjsip_transport* tp);

// A listener: accepts connections and creates outgoing ones.
struct pjsip_tpfactory : std::enable_shared_from_this<pjsip_tpfactory> {
    char obj_name[32] = {};
    pjsip_transport_type_e type = PJSIP_TRANSPORT_UNSPECIFIED;
    pj_sockaddr_in local_addr;
    virtual ~pjsip_tpfactory() = default;
    virtual pj_status_t create_transport(const pj_sockaddr_in& rem, pjsip_transport** tp) = 0;
    virtual pj_status_t destroy() = 0;
    // Sets the keep-alive interval, in seconds, that the listener's new connections take (TCP); a
    // negative or unchanged value is refused.
    virtual void set_ka_interval(long seconds) { (void)seconds; }
};

// Starts a UDP transport bound to addr (port 0 picks one); the transport is registered with the
// endpoint's transport manager.
pj_status_t pjsip_udp_transport_start(pjsip_endpoint* endpt, const pj_sockaddr_in& addr, pjsip_transport** tp);
// Starts a TCP listener ("tcpli") on addr; outgoing and accepted connections are "tcpc" transports.
pj_status_t pjsip_tcp_transport_start(pjsip_endpoint* endpt, const pj_sockaddr_in& addr, pjsip_tpfactory** factory);

// ---- TCP keep-alive ------------------------------------------------------------------------------
// A connection sends its keep-alive bytes (two CRLF pairs, or the binary ping while the binary form
// is on) when its interval has passed without received data, and closes itself with 120057
// when nothing at all was received between one keep-alive and the next expiry. Time comes from the
// endpoint's timer heap.
struct pjsip_tcp_transport_cfg {
    pj_sockaddr_in bind_addr;
    long ka_interval = 0; // seconds; new connections of the listener take it
};
// The defaults: any address, port 0, and the process-wide default keep-alive interval (initially
// 6553500 seconds, so that keep-alives effectively never run until an interval is set).
void pjsip_tcp_transport_cfg_default(pjsip_tcp_transport_cfg* cfg);
pj_status_t pjsip_tcp_transport_start3(pjsip_endpoint* endpt, const pjsip_tcp_transport_cfg* cfg,
                                       pjsip_tpfactory** factory);
// The keep-alive state of a TCP connection (diagnostics); zeros for other transports.
struct pjsip_tcp_ka_info {
    long interval = 0;
    bool outstanding = false;  // a keep-alive was sent and nothing has been received since
    bool timer_active = false; // the keep-alive timer's active flag
};
pjsip_tcp_ka_info pjsip_tcp_transport_get_ka_info(pjsip_transport* tp);

// ---- transport manager ---------------------------------------------------------------------------
using pjsip_rx_callback = void (*)(pjsip_endpoint* endpt, pj_status_t status, pjsip_rx_data* rdata);
using pjsip_tx_callback = pj_status_t (*)(pjsip_endpoint* endpt, pjsip_tx_data* tdata);
using pjsip_tp_state_callback = void (*)(pjsip_transport* tp, pjsip_transport_state state, pj_status_t status);

pj_status_t pjsip_tpmgr_create(pj_pool_t* pool, pjsip_endpoint* endpt, pjsip_rx_callback rx_cb,
                               pjsip_tx_callback tx_cb, pjsip_tpmgr** mgr);
pj_status_t pjsip_tpmgr_destroy(pjsip_tpmgr* mgr); // closes every transport and listener
pjsip_endpoint* pjsip_tpmgr_get_endpoint(pjsip_tpmgr* mgr);
unsigned pjsip_tpmgr_get_transport_count(pjsip_tpmgr* mgr);
pj_status_t pjsip_tpmgr_register_tpfactory(pjsip_tpmgr* mgr, std::shared_ptr<pjsip_tpfactory> f);
pj_status_t pjsip_transport_register(pjsip_tpmgr* mgr, std::shared_ptr<pjsip_transport> tp);
pj_status_t pjsip_transport_unregister(pjsip_tpmgr* mgr, pjsip_transport* tp);
// A transport of the type to rem: UDP the first UDP transport, TCP an existing connection to rem or
// a new one from the TCP listener.
pj_status_t pjsip_tpmgr_acquire_transport(pjsip_tpmgr* mgr, pjsip_transport_type_e type, const pj_sockaddr_in& rem,
                                          pjsip_transport** tp);
// Processes the received bytes in rdata: returns how many were used (the rest waits for more).
pj_ssize_t pjsip_tpmgr_receive_packet(pjsip_tpmgr* mgr, pjsip_rx_data* rdata);
// Hands a received message (status 0) or a receive failure to the endpoint.
void pjsip_tpmgr_deliver(pjsip_tpmgr* mgr, pj_status_t status, pjsip_rx_data* rdata);
void pjsip_tpmgr_set_state_cb(pjsip_tpmgr* mgr, pjsip_tp_state_callback cb);
void pjsip_tpmgr_notify_state(pjsip_tpmgr* mgr, pjsip_transport* tp, pjsip_transport_state state, pj_status_t status);
// Sets the keep-alive interval of every TCP listener and connection: under the manager's lock, logs
// the outstanding transmit buffers, the listeners and the transports (level 3), and calls
// set_ka_interval on each "tcpli" listener and tcp_update_transport_ka on each "tcpc" connection.
void pjsip_tpmgr_apply_tcp_ka(pjsip_tpmgr* mgr, long seconds);
// Peers that take compressed bodies in SIP text: the service's edge whose answer to a registration
// carried "P-KTRL-Flag: compression". Bodies to anyone else go plain unless the message itself is marked
// (pjsip_tx_data::peer_takes_deflate).
void pjsip_tpmgr_set_deflate_peer(pjsip_tpmgr* mgr, const pj_sockaddr_in& addr, bool takes);
bool pjsip_tpmgr_is_deflate_peer(pjsip_tpmgr* mgr, const pj_sockaddr_in& addr);
// Sends tdata (encoded first) over tp to rem; the module chain's transmit hooks run before.
pj_status_t pjsip_transport_send(pjsip_transport* tp, pjsip_tx_data* tdata, const pj_sockaddr_in& rem, void* token,
                                 pjsip_tp_send_callback cb);
