/*
 * Carries SIP messages between UDP or TCP sockets and the endpoint. Received bytes go from a
 * transport's onRead through pjsip_tpmgr_receive_packet, which splits, parses and checks them, to
 * pjsip_tpmgr_deliver and the endpoint's callback. Outgoing messages pass pjsip_transport_send,
 * where the endpoint may still change them, then pjsip_tx_data_encode and the transport's
 * send_msg. The manager owns transports and factories through shared pointers and hands out raw
 * ones, while each pending socket operation holds its own reference. A transport must be
 * registered before its received data can be delivered, since registering sets its tpmgr. TCP
 * connections also run a keep-alive timer that closes a silent peer.
 */
#include "pjsip/sip_transport.h"
#include "pjsip/sip_bin_transport.h"
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_errno.h"
#include "sip_internal.h"

#include "pjlib/log.h"
#include "pjlib/string.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <deque>
#include <sys/socket.h>

namespace {
constexpr const char* THIS_FILE = "sip_transport.c";

// Guards g_hooks, which is read for each message encoded with the binary switch on and may be
// replaced at run time.
std::mutex g_hooksLock;
pjsip_bin_hooks g_hooks;

// Transmit buffers alive (logged when the keep-alive interval is applied).
std::atomic<int> g_txCount{0};

// The process-wide default keep-alive interval of TCP listeners, in seconds.
std::atomic<long> g_tcp_ka_interval{6553500};

// The status a keep-alive time-out closes a connection with: the system error 57 (socket not
// connected) in the range of system errors.
constexpr pj_status_t KA_TIMEOUT_STATUS = PJ_STATUS_FROM_OS(57);

// Addresses are held as a 32-bit number in host byte order, first octet highest, which is also
// what asio's address_v4 constructor takes, so no byte swapping happens here.
asio::ip::udp::endpoint toUdp(const pj_sockaddr_in& a)
{
    return {asio::ip::address_v4(a.addr), a.port};
}
asio::ip::tcp::endpoint toTcp(const pj_sockaddr_in& a)
{
    return {asio::ip::address_v4(a.addr), a.port};
}
// Works for UDP and TCP endpoints alike. An address that is not IPv4 becomes 0, which the rest of
// the code reads as "no particular address".
template <typename Ep>
pj_sockaddr_in fromEp(const Ep& ep)
{
    pj_sockaddr_in a;
    a.addr = ep.address().is_v4() ? ep.address().to_v4().to_uint() : 0;
    a.port = ep.port();
    return a;
}

} // namespace

// ---- addresses -----------------------------------------------------------------------------------
std::string pj_sockaddr_print(const pj_sockaddr_in& a)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a.addr >> 24, (a.addr >> 16) & 255, (a.addr >> 8) & 255, a.addr & 255);
    return buf;
}

// Parses a dotted IPv4 address without any name lookup; "localhost" is the one name accepted.
// Exactly four decimal parts are required with nothing after them, and *a is written only on
// success, so a caller's old value survives a failure.
bool pj_sockaddr_in_init(pj_sockaddr_in* a, std::string_view host, int port)
{
    if (port < 0 || port > 65535)
        return false;
    if (pj_iequals(host, "localhost"))
        host = "127.0.0.1";
    pj_uint32_t v = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        if (i >= host.size() || host[i] < '0' || host[i] > '9')
            return false;
        unsigned n = 0;
        size_t digits = 0;
        // The limit of four digits keeps n from overflowing on a long run of digits. Leading zeros
        // are read as decimal, so "010" is 10; "1000" stops at four digits and fails the 255 check
        // below.
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
            n = n * 10 + static_cast<unsigned>(host[i++] - '0');
            ++digits;
        }
        if (n > 255)
            return false;
        v = (v << 8) | n;
        ++parts;
        if (parts < 4) {
            if (i >= host.size() || host[i] != '.')
                return false;
            ++i;
        }
    }
    if (i != host.size())
        return false;
    a->addr = v;
    a->port = static_cast<pj_uint16_t>(port);
    return true;
}

const char* pjsip_transport_get_type_name(pjsip_transport_type_e t)
{
    return t == PJSIP_TRANSPORT_UDP ? "UDP" : t == PJSIP_TRANSPORT_TCP ? "TCP" : "Unspecified";
}

// The comparison ignores case. Any name other than the two known ones gives
// PJSIP_TRANSPORT_UNSPECIFIED rather than an error.
pjsip_transport_type_e pjsip_transport_get_type_from_name(std::string_view name)
{
    if (pj_iequals(name, "udp"))
        return PJSIP_TRANSPORT_UDP;
    if (pj_iequals(name, "tcp"))
        return PJSIP_TRANSPORT_TCP;
    return PJSIP_TRANSPORT_UNSPECIFIED;
}

bool PJSIP_TRANSPORT_IS_RELIABLE(const pjsip_transport* tp) { return tp && (tp->flag & PJSIP_TRANSPORT_RELIABLE); }

void pjsip_set_bin_hooks(const pjsip_bin_hooks& hooks)
{
    std::lock_guard lock(g_hooksLock);
    g_hooks = hooks;
}

// Returns a copy taken under the lock, so callers run the hooks without holding g_hooksLock and a
// hook may itself install new hooks without a deadlock.
pjsip_bin_hooks pjsip_get_bin_hooks()
{
    std::lock_guard lock(g_hooksLock);
    return g_hooks;
}

// ---- receive data --------------------------------------------------------------------------------
namespace {
// Fills the quick header pointers and the info text of rdata from mi.msg.
void fillMsgInfo(pjsip_rx_data* rdata);
} // namespace

// Parses into rdata's own pool and keeps buf by pointer, so both must outlive the use of the
// message. The result can be null, and parse_err may hold entries even when it is not; callers
// look at both.
pjsip_msg* pjsip_parse_rdata(const char* buf, pj_size_t size, pjsip_rx_data* rdata)
{
    auto& mi = rdata->msg_info;
    mi.msg_buf = buf;
    mi.len = static_cast<int>(size);
    mi.msg = pjsip_parse_msg(rdata->tp_info.pool, buf, size, &mi.parse_err);
    fillMsgInfo(rdata);
    return mi.msg;
}

namespace {
void fillMsgInfo(pjsip_rx_data* rdata)
{
    auto& mi = rdata->msg_info;
    // The receive buffer is reused for message after message, and the old pointers lead into a
    // pool that has been reset since. All are cleared before the early return, so a failed parse
    // leaves none of them dangling.
    mi.cid = nullptr;
    mi.from = mi.to = nullptr;
    mi.via = nullptr;
    mi.cseq = nullptr;
    mi.max_fwd = nullptr;
    mi.route = mi.record_route = nullptr;
    mi.ctype = nullptr;
    mi.clen = nullptr;
    mi.require = mi.supported = nullptr;
    if (!mi.msg)
        return;
    // The headers form a ring closed by the list head inside the message. The first header of each
    // type wins, so mi.via is the topmost Via, the one the sender of this hop added.
    for (pjsip_hdr* h = mi.msg->hdr.next; h != &mi.msg->hdr; h = h->next) {
        switch (h->type) {
        case PJSIP_H_CALL_ID: if (!mi.cid) mi.cid = static_cast<pjsip_cid_hdr*>(h); break;
        case PJSIP_H_FROM: if (!mi.from) mi.from = static_cast<pjsip_from_hdr*>(h); break;
        case PJSIP_H_TO: if (!mi.to) mi.to = static_cast<pjsip_to_hdr*>(h); break;
        case PJSIP_H_VIA: if (!mi.via) mi.via = static_cast<pjsip_via_hdr*>(h); break;
        case PJSIP_H_CSEQ: if (!mi.cseq) mi.cseq = static_cast<pjsip_cseq_hdr*>(h); break;
        case PJSIP_H_MAX_FORWARDS: if (!mi.max_fwd) mi.max_fwd = static_cast<pjsip_max_fwd_hdr*>(h); break;
        case PJSIP_H_ROUTE: if (!mi.route) mi.route = static_cast<pjsip_route_hdr*>(h); break;
        case PJSIP_H_RECORD_ROUTE: if (!mi.record_route) mi.record_route = static_cast<pjsip_rr_hdr*>(h); break;
        case PJSIP_H_CONTENT_TYPE: if (!mi.ctype) mi.ctype = static_cast<pjsip_ctype_hdr*>(h); break;
        case PJSIP_H_CONTENT_LENGTH: if (!mi.clen) mi.clen = static_cast<pjsip_clen_hdr*>(h); break;
        case PJSIP_H_REQUIRE: if (!mi.require) mi.require = static_cast<pjsip_require_hdr*>(h); break;
        case PJSIP_H_SUPPORTED: if (!mi.supported) mi.supported = static_cast<pjsip_supported_hdr*>(h); break;
        default: break;
        }
    }
    // snprintf cuts an overlong method name instead of overrunning the array. The names are passed
    // with an explicit length because they are views that need not end in a zero; a missing CSeq
    // shows as -1.
    char info[128];
    if (mi.msg->type == PJSIP_REQUEST_MSG)
        std::snprintf(info, sizeof info, "Request msg %.*s/cseq=%d", static_cast<int>(mi.msg->line.req.method.name.size()),
                      mi.msg->line.req.method.name.data(), mi.cseq ? mi.cseq->cseq : -1);
    else
        std::snprintf(info, sizeof info, "Response msg %d/%.*s/cseq=%d", mi.msg->line.status.code,
                      mi.cseq ? static_cast<int>(mi.cseq->method.name.size()) : 0,
                      mi.cseq ? mi.cseq->method.name.data() : "", mi.cseq ? mi.cseq->cseq : -1);
    mi.info = info;
}
} // namespace

// Checks that the headers needed to match a message to its transaction are present, then completes
// the top Via of a request with the real source. The returned status travels with the message to
// the endpoint, so a failing message is still delivered.
pj_status_t pjsip_rdata_check_and_fix(pjsip_rx_data* rdata)
{
    auto& mi = rdata->msg_info;
    if (!mi.msg)
        return PJSIP_EINVALIDMSG;
    if (!mi.cid || mi.cid->id.empty() || !mi.from || !mi.to || !mi.via || !mi.cseq)
        return PJSIP_EMISSINGHDR;
    if (mi.msg->type == PJSIP_RESPONSE_MSG) {
        // Final and provisional classes run from 1xx to 6xx; 99 and 700 are both refused.
        int code = mi.msg->line.status.code;
        if (code < 100 || code > 699)
            return PJSIP_EINVALIDSTATUS;
    } else {
        // The source address is always recorded, but the port only replaces an rport of 0, as RFC
        // 3581 has it for a client that sent rport without a value. Other values are left as
        // parsed.
        mi.via->recvd_param = pj_strdup_sv(rdata->tp_info.pool, rdata->pkt_info.src_name);
        if (mi.via->rport_param == 0)
            mi.via->rport_param = rdata->pkt_info.src_port;
    }
    return PJ_SUCCESS;
}

// Makes a copy that outlives the receive buffer, whose pool is reset before the next text message
// is parsed. The header pointers cannot be copied because they lead into the source's pool, so the
// text is parsed again. The caller frees the result with pjsip_rx_data_free_cloned.
pj_status_t pjsip_rx_data_clone(const pjsip_rx_data* src, pjsip_rx_data** dst)
{
    auto* r = new (std::nothrow) pjsip_rx_data;
    if (!r)
        return PJ_ENOMEM;
    r->tp_info.pool = pj_pool_create(nullptr, "rtd%p", 4000, 4000, nullptr);
    r->tp_info.transport = src->tp_info.transport;
    r->pkt_info.timestamp = src->pkt_info.timestamp;
    std::memcpy(r->pkt_info.packet, src->pkt_info.packet, src->pkt_info.len);
    // The copy is closed with a zero as the received packet was, so packet needs room for one byte
    // beyond len.
    r->pkt_info.packet[src->pkt_info.len] = '\0';
    r->pkt_info.len = src->pkt_info.len;
    r->pkt_info.src_addr = src->pkt_info.src_addr;
    std::memcpy(r->pkt_info.src_name, src->pkt_info.src_name, sizeof r->pkt_info.src_name);
    r->pkt_info.src_port = src->pkt_info.src_port;
    // Re-parse the message bytes into the new pool.
    const char* buf = src->msg_info.msg_buf;
    std::string_view copy = pj_strdup_sv(r->tp_info.pool, std::string_view(buf, static_cast<size_t>(src->msg_info.len)));
    pjsip_parse_rdata(copy.data(), copy.size(), r);
    // These values were filled in by pjsip_rdata_check_and_fix after parsing and are not in the
    // message bytes, so parsing again cannot bring them back. Without this the copy would lose
    // where the request really came from.
    if (r->msg_info.msg && r->msg_info.via && src->msg_info.via) {
        r->msg_info.via->recvd_param = pj_strdup_sv(r->tp_info.pool, src->msg_info.via->recvd_param);
        r->msg_info.via->rport_param = src->msg_info.via->rport_param;
    }
    *dst = r;
    return PJ_SUCCESS;
}

// For buffers made by pjsip_rx_data_clone only; a transport's own rdata_ is a member of the
// transport and must not come here. Null is accepted.
void pjsip_rx_data_free_cloned(pjsip_rx_data* rdata)
{
    if (!rdata)
        return;
    // The pool goes first because its pointer is stored in the structure deleted next.
    pj_pool_release(rdata->tp_info.pool);
    delete rdata;
}

// ---- transmit data -------------------------------------------------------------------------------
pj_status_t pjsip_tx_data_create(pjsip_tpmgr* mgr, pjsip_tx_data** out)
{
    pj_pool_t* pool = pj_pool_create(nullptr, "tdta%p", 2000, 2000, nullptr);
    if (!pool)
        return PJ_ENOMEM;
    auto* t = new (std::nothrow) pjsip_tx_data;
    if (!t) {
        pj_pool_release(pool);
        return PJ_ENOMEM;
    }
    t->mgr = mgr;
    t->pool = pool;
    std::snprintf(t->obj_name, sizeof t->obj_name, "tdta%p", static_cast<void*>(t));
    t->ref_cnt = 1;
    pj_ioqueue_op_key_init(&t->op_key, sizeof t->op_key);
    t->op_key.user_data = t;
    ++g_txCount;
    *out = t;
    return PJ_SUCCESS;
}

// Each reference taken here must be given back through pjsip_tx_data_dec_ref. The TCP send queue
// holds one for as long as a message waits in it.
void pjsip_tx_data_add_ref(pjsip_tx_data* t) { ++t->ref_cnt; }

// PJSIP_EBUFDESTROYED is not a failure: it tells the caller that this was the last reference and
// the pointer is now dead. PJ_SUCCESS means others still hold the buffer.
pj_status_t pjsip_tx_data_dec_ref(pjsip_tx_data* t)
{
    if (!t)
        return PJ_EINVAL;
    if (--t->ref_cnt > 0)
        return PJ_SUCCESS;
    --g_txCount;
    pj_pool_release(t->pool);
    delete t;
    return PJSIP_EBUFDESTROYED;
}

// Prints the message into its packet buffer once. The space is taken from the pool on the first
// call and used again later, and cur standing beyond start is the mark that the bytes are ready.
pj_status_t pjsip_tx_data_encode(pjsip_tx_data* t)
{
    if (!t->buf.start) {
        // The packet size and one byte more for the zero written after the packet.
        auto* b = static_cast<char*>(pj_pool_alloc(t->pool, PJSIP_MAX_PKT_LEN + 1));
        if (!b)
            return PJ_ENOMEM;
        t->buf.start = t->buf.cur = b;
        t->buf.end = b + PJSIP_MAX_PKT_LEN;
    }
    if (t->buf.cur > t->buf.start)
        return PJ_SUCCESS; // printed before (a retransmission keeps its form)
    if (!t->msg)
        return PJ_EINVALIDOP;
    // An installed printer takes over only while the binary switch is on. It may fill the buffer
    // up to PJSIP_MAX_PKT_LEN; the extra byte allocated above takes the closing zero even then.
    pjsip_bin_hooks hooks = pjsip_get_bin_hooks();
    if (pjsip_cfg()->use_sip_bin && hooks.msg_print) {
        pj_ssize_t n = hooks.msg_print(t->msg, t->buf.start, PJSIP_MAX_PKT_LEN);
        if (n < 0)
            return PJSIP_EMSGTOOLONG;
        t->buf.start[n] = '\0';
        t->buf.cur = t->buf.start + n;
        return PJ_SUCCESS;
    }
    // Text, or the binary form while the switch is on; the zero after the packet fits the buffer.
    pj_size_t len = 0;
    // The peer table is looked up by destination, so tp_info.dst_addr must be set before encoding;
    // pjsip_transport_send does so. A buffer without a manager simply finds no entry.
    const bool deflate = t->peer_takes_deflate || pjsip_tpmgr_is_deflate_peer(t->mgr, t->tp_info.dst_addr);
    pj_status_t st = pjsip_msg_encode(t->msg, t->buf.start, PJSIP_MAX_PKT_LEN + 1, &len, deflate);
    if (st != PJ_SUCCESS)
        return st;
    t->buf.cur = t->buf.start + len;
    return PJ_SUCCESS;
}

// Must be called after changing a message that was already printed; otherwise pjsip_tx_data_encode
// sees cur beyond start and the old bytes go out again. The allocated space is kept.
void pjsip_tx_data_invalidate_msg(pjsip_tx_data* t) { t->buf.cur = t->buf.start; }
bool pjsip_tx_data_is_valid(const pjsip_tx_data* t) { return t->buf.cur > t->buf.start; }

// Text for logs. A buffer without a message, such as a keep-alive, is described by its object name
// alone.
std::string pjsip_tx_data_get_info(const pjsip_tx_data* t)
{
    if (!t->msg)
        return t->obj_name;
    char info[128];
    const auto* cseq = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_CSEQ, nullptr));
    if (t->msg->type == PJSIP_REQUEST_MSG)
        std::snprintf(info, sizeof info, "Request msg %.*s/cseq=%d (%s)", static_cast<int>(t->msg->line.req.method.name.size()),
                      t->msg->line.req.method.name.data(), cseq ? cseq->cseq : -1, t->obj_name);
    else
        std::snprintf(info, sizeof info, "Response msg %d/%.*s/cseq=%d (%s)", t->msg->line.status.code,
                      cseq ? static_cast<int>(cseq->method.name.size()) : 0, cseq ? cseq->method.name.data() : "",
                      cseq ? cseq->cseq : -1, t->obj_name);
    return info;
}

// ---- transport manager ---------------------------------------------------------------------------
struct pjsip_tpmgr {
    pjsip_endpoint* endpt = nullptr;
    pjsip_rx_callback on_rx = nullptr;
    pjsip_tx_callback on_tx = nullptr;
    pjsip_tp_state_callback state_cb = nullptr;
    std::recursive_mutex lock;
    std::vector<std::shared_ptr<pjsip_transport>> transports;
    std::vector<std::shared_ptr<pjsip_tpfactory>> factories;
    std::mutex deflateLock;
    std::vector<pj_sockaddr_in> deflatePeers;
};

// Adds or removes an address in the table read by pjsip_tx_data_encode. An address is added only
// when absent, so the table holds no duplicates and a single erase removes it completely.
// Repeating a call changes nothing.
void pjsip_tpmgr_set_deflate_peer(pjsip_tpmgr* mgr, const pj_sockaddr_in& addr, bool takes)
{
    if (!mgr)
        return;
    std::lock_guard lock(mgr->deflateLock);
    auto it = std::find(mgr->deflatePeers.begin(), mgr->deflatePeers.end(), addr);
    if (takes && it == mgr->deflatePeers.end())
        mgr->deflatePeers.push_back(addr);
    else if (!takes && it != mgr->deflatePeers.end())
        mgr->deflatePeers.erase(it);
}

bool pjsip_tpmgr_is_deflate_peer(pjsip_tpmgr* mgr, const pj_sockaddr_in& addr)
{
    if (!mgr)
        return false;
    std::lock_guard lock(mgr->deflateLock);
    return std::find(mgr->deflatePeers.begin(), mgr->deflatePeers.end(), addr) != mgr->deflatePeers.end();
}

pj_status_t pjsip_tpmgr_create(pj_pool_t*, pjsip_endpoint* endpt, pjsip_rx_callback rx_cb, pjsip_tx_callback tx_cb,
                               pjsip_tpmgr** mgr)
{
    auto* m = new (std::nothrow) pjsip_tpmgr;
    if (!m)
        return PJ_ENOMEM;
    m->endpt = endpt;
    m->on_rx = rx_cb;
    m->on_tx = tx_cb;
    *mgr = m;
    return PJ_SUCCESS;
}

// Closes listeners before connections, so the listeners stop accepting first. The manager must not
// be used by anyone once this returns.
pj_status_t pjsip_tpmgr_destroy(pjsip_tpmgr* mgr)
{
    if (!mgr)
        return PJ_EINVAL;
    std::vector<std::shared_ptr<pjsip_transport>> tps;
    std::vector<std::shared_ptr<pjsip_tpfactory>> fs;
    {
        // The lists are emptied under the lock and destroyed outside it, because closing a TCP
        // transport runs the state callback and then unregisters itself. That unregistering finds
        // an empty list and returns PJ_ENOTFOUND, and the loops below cannot be disturbed by it.
        std::lock_guard lock(mgr->lock);
        tps.swap(mgr->transports);
        fs.swap(mgr->factories);
    }
    for (auto& f : fs)
        f->destroy();
    for (auto& t : tps)
        t->destroy();
    // Last, because a closing transport still calls back into the manager through its tpmgr
    // pointer.
    delete mgr;
    return PJ_SUCCESS;
}

pjsip_endpoint* pjsip_tpmgr_get_endpoint(pjsip_tpmgr* mgr) { return mgr->endpt; }

unsigned pjsip_tpmgr_get_transport_count(pjsip_tpmgr* mgr)
{
    std::lock_guard lock(mgr->lock);
    return static_cast<unsigned>(mgr->transports.size());
}

pj_status_t pjsip_tpmgr_register_tpfactory(pjsip_tpmgr* mgr, std::shared_ptr<pjsip_tpfactory> f)
{
    std::lock_guard lock(mgr->lock);
    mgr->factories.push_back(std::move(f));
    return PJ_SUCCESS;
}

// Gives the manager a share in the transport and sets tpmgr. Until then the transport's onRead
// discards what it receives, so registration comes before reading matters.
pj_status_t pjsip_transport_register(pjsip_tpmgr* mgr, std::shared_ptr<pjsip_transport> tp)
{
    std::lock_guard lock(mgr->lock);
    tp->tpmgr = mgr;
    mgr->transports.push_back(std::move(tp));
    return PJ_SUCCESS;
}

// Drops the manager's share. If no pending operation or other holder keeps the transport, it is
// destroyed right here, so a transport unregistering itself must hold its own reference, as
// TcpTransport::close does.
pj_status_t pjsip_transport_unregister(pjsip_tpmgr* mgr, pjsip_transport* tp)
{
    std::lock_guard lock(mgr->lock);
    for (auto it = mgr->transports.begin(); it != mgr->transports.end(); ++it)
        if (it->get() == tp) {
            mgr->transports.erase(it);
            return PJ_SUCCESS;
        }
    return PJ_ENOTFOUND;
}

// Finds a usable transport or has a factory make one. The pointer returned is not owned by the
// caller: the manager's list keeps the object alive. A new TCP connection is returned before it is
// connected; messages sent meanwhile are queued.
pj_status_t pjsip_tpmgr_acquire_transport(pjsip_tpmgr* mgr, pjsip_transport_type_e type, const pj_sockaddr_in& rem,
                                          pjsip_transport** tp)
{
    std::shared_ptr<pjsip_tpfactory> factory;
    {
        std::lock_guard lock(mgr->lock);
        for (auto& t : mgr->transports) {
            if (t->type != type || t->is_shutdown)
                continue;
            // One UDP socket reaches every destination, so the first live one will do. A TCP
            // connection fits only if its remote address and port are the ones asked for.
            if (type == PJSIP_TRANSPORT_UDP || t->remote == rem) {
                *tp = t.get();
                return PJ_SUCCESS;
            }
        }
        // The loop runs to its end, so with several factories of the type the one registered last
        // is used.
        for (auto& f : mgr->factories)
            if (f->type == type)
                factory = f;
    }
    if (!factory)
        return PJSIP_ETPNOTAVAIL;
    // Called without the manager's lock, as the factory opens a socket and registers the new
    // transport itself. The shared pointer held here keeps the factory alive during the call.
    return factory->create_transport(rem, tp);
}

// Applies a new interval to listeners, for the connections they make later, and to existing
// connections one by one. Each object decides for itself whether the value is acceptable.
void pjsip_tpmgr_apply_tcp_ka(pjsip_tpmgr* mgr, long seconds)
{
    std::lock_guard lock(mgr->lock);
    PJ_LOG(3, (THIS_FILE, " Outstanding transmit buffers: %d", g_txCount.load()));
    PJ_LOG(3, (THIS_FILE, " Traverse listeners:"));
    for (auto& f : mgr->factories) {
        PJ_LOG(3, (THIS_FILE, "  %s %s:%d", f->obj_name, pj_sockaddr_print(f->local_addr).c_str(), f->local_addr.port));
        // The object name's prefix selects the target: TcpListener::start writes "tcpli" and
        // TcpTransport::init writes "tcpc". Changing either format would silently leave those
        // objects out of the update.
        if (std::string_view(f->obj_name).starts_with("tcpli"))
            f->set_ka_interval(seconds);
    }
    PJ_LOG(3, (THIS_FILE, " Traverse transports:"));
    for (auto& t : mgr->transports) {
        PJ_LOG(3, (THIS_FILE, "  %s %s:%d", t->obj_name, pj_sockaddr_print(t->remote).c_str(), t->remote.port));
        if (std::string_view(t->obj_name).starts_with("tcpc"))
            t->tcp_update_transport_ka(seconds);
    }
}

void pjsip_tpmgr_set_state_cb(pjsip_tpmgr* mgr, pjsip_tp_state_callback cb) { mgr->state_cb = cb; }

// Runs the callback on the calling thread. For a disconnect the transport is still registered at
// this point, so the callback may use the pointer, but should not keep it.
void pjsip_tpmgr_notify_state(pjsip_tpmgr* mgr, pjsip_transport* tp, pjsip_transport_state state, pj_status_t status)
{
    if (mgr->state_cb)
        mgr->state_cb(tp, state, status);
}

// Handing over both good messages and errors is done here; the status tells the endpoint which it
// is. The call is synchronous, and rdata belongs to the transport again when it returns.
void pjsip_tpmgr_deliver(pjsip_tpmgr* mgr, pj_status_t status, pjsip_rx_data* rdata)
{
    // What the modules noted on the previous message of this receive buffer is gone with it.
    for (void*& slot : rdata->endpt_info.mod_data)
        slot = nullptr;
    if (mgr->on_rx)
        mgr->on_rx(mgr->endpt, status, rdata);
}

namespace {

// Text processing of the received bytes: framing on streams, parsing, the common checks.
pj_ssize_t processText(pjsip_tpmgr* mgr, pjsip_rx_data* rdata)
{
    // Datagrams hold one message each and are handled whole; a stream may hold several messages,
    // part of one, or line ends between them. The return value is the number of bytes used up, or
    // -1 when a stream has lost its framing.
    const bool datagram = !PJSIP_TRANSPORT_IS_RELIABLE(rdata->tp_info.transport);
    char* cur = rdata->pkt_info.packet;
    pj_size_t remaining = rdata->pkt_info.len;
    // The zero goes one byte past the data, so packet must be larger than the longest read.
    cur[remaining] = '\0';
    pj_ssize_t processed = 0;
    while (remaining > 0) {
        // Keep-alive line ends between messages on a stream.
        if (!datagram && (*cur == '\r' || *cur == '\n')) {
            ++cur;
            --remaining;
            ++processed;
            continue;
        }
        pj_size_t msg_size = remaining;
        pj_status_t st = pjsip_find_msg(cur, remaining, datagram ? PJ_TRUE : PJ_FALSE, &msg_size);
        if (st == PJSIP_EPARTIALMSG) {
            // An incomplete message that already fills the buffer can never be completed.
            // Reporting all bytes as used empties the buffer; keeping them would leave onRead no
            // space to read into. A shorter remainder is left for the next read to extend.
            if (remaining >= PJSIP_MAX_PKT_LEN) {
                pjsip_tpmgr_deliver(mgr, PJSIP_ERXOVERFLOW, rdata);
                return static_cast<pj_ssize_t>(rdata->pkt_info.len);
            }
            break;
        }
        if (st != PJ_SUCCESS) {
            // A stream that cannot be framed any more: the caller closes the connection.
            pjsip_tpmgr_deliver(mgr, st, rdata);
            return -1;
        }
        // Frees everything parsed from the previous message. A callback that wants to keep a
        // message beyond its return has to clone it first.
        pj_pool_reset(rdata->tp_info.pool);
        rdata->msg_info.parse_err.clear();
        pjsip_msg* msg = pjsip_parse_rdata(cur, msg_size, rdata);
        // Only a parse without any recorded error counts as good. With neither a message nor an
        // error the bytes are passed over and nothing is delivered.
        if (msg && rdata->msg_info.parse_err.empty()) {
            pjsip_tpmgr_deliver(mgr, pjsip_rdata_check_and_fix(rdata), rdata);
        } else if (!rdata->msg_info.parse_err.empty()) {
            const auto& e = rdata->msg_info.parse_err.front();
            PJ_LOG(1, (THIS_FILE, "Error processing %u bytes packet from %s %s:%d : %s exception when parsing '%s' "
                                  "header on line %d col %d: %s",
                       static_cast<unsigned>(msg_size), rdata->tp_info.transport->obj_name, rdata->pkt_info.src_name,
                       rdata->pkt_info.src_port, pjsip_except_name(e.except_code), e.hname.c_str(), e.line, e.col,
                       e.reason.c_str()));
            // A request refused for a header that does not parse goes on with that header kept as text: the
            // endpoint answers it 400 when an answer can be formed.
            rdata->msg_info.msg = pjsip_parse_msg_salvage(rdata->tp_info.pool, cur, msg_size);
            fillMsgInfo(rdata);
            // Responses with a broken header end here, since there is nobody to answer. A request
            // goes up with PJSIP_EINVALIDHDR even though it was parsed, so the endpoint knows not
            // to treat it as a normal one.
            if (rdata->msg_info.msg && rdata->msg_info.msg->type == PJSIP_REQUEST_MSG)
                pjsip_tpmgr_deliver(mgr, PJSIP_EINVALIDHDR, rdata);
        }
        // Moves on by the framed size whether or not the message was accepted, so one bad message
        // on a stream does not block those behind it.
        cur += msg_size;
        remaining -= msg_size;
        processed += static_cast<pj_ssize_t>(msg_size);
        if (datagram)
            break;
    }
    return processed;
}

} // namespace

// Picks the decoder for the received bytes: text when the binary switch is off, else an installed
// hook, else the built-in binary reader. For streams the returned count tells the transport how
// much to drop from its buffer.
pj_ssize_t pjsip_tpmgr_receive_packet(pjsip_tpmgr* mgr, pjsip_rx_data* rdata)
{
    if (!pjsip_cfg()->use_sip_bin)
        return processText(mgr, rdata);
    pjsip_bin_hooks hooks = pjsip_get_bin_hooks();
    if (hooks.process_packet)
        return hooks.process_packet(mgr, rdata);
    pjsip_sip_bin_rx_source src;
    src.is_datagram = !PJSIP_TRANSPORT_IS_RELIABLE(rdata->tp_info.transport);
    src.transport = pjsip_transport_get_type_name(rdata->tp_info.transport->type);
    src.addr = rdata->pkt_info.src_name;
    src.port = rdata->pkt_info.src_port;
    return static_cast<pj_ssize_t>(pjsip_process_sip_bin_packets(
        rdata->pkt_info.packet, rdata->pkt_info.len, src, rdata->tp_info.pool,
        [&](pjsip_msg* msg, pj_status_t st, pj_size_t size) {
            // The binary reader builds the message itself, so there is no text to point at:
            // msg_buf and len are cleared and the size goes to bin_len. The quick header pointers
            // are filled just as for text.
            rdata->msg_info.msg = msg;
            rdata->msg_info.msg_buf = nullptr;
            rdata->msg_info.len = 0;
            rdata->msg_info.bin_len = static_cast<int>(size);
            rdata->msg_info.parse_err.clear();
            fillMsgInfo(rdata);
            // A missing message never goes up as a success: if the reader gave no error of its
            // own, PJSIP_EINVALIDMSG is used.
            pjsip_tpmgr_deliver(mgr, msg ? st : (st != PJ_SUCCESS ? st : PJSIP_EINVALIDMSG), rdata);
        }));
}

// Sends a message over a given transport. PJ_SUCCESS means the bytes were handed to the system and
// cb will not be called; PJ_EPENDING means TCP queued them and cb reports the outcome later.
pj_status_t pjsip_transport_send(pjsip_transport* tp, pjsip_tx_data* tdata, const pj_sockaddr_in& rem, void* token,
                                 pjsip_tp_send_callback cb)
{
    if (!tp || tp->is_shutdown)
        return PJSIP_ETPNOTAVAIL;
    // A queued buffer is still being read by the socket write, so printing or queuing it a second
    // time has to wait until finishSend clears the flag.
    if (tdata->is_pending)
        return PJSIP_EPENDINGTX;
    tdata->tp_info.transport = tp;
    tdata->tp_info.dst_addr = rem;
    std::snprintf(tdata->tp_info.dst_name, sizeof tdata->tp_info.dst_name, "%s", pj_sockaddr_print(rem).c_str());
    tdata->tp_info.dst_port = rem.port;
    // The endpoint's callback runs after the destination is known and before printing, so it can
    // still add to the message. It can also stop the sending by returning an error.
    if (tp->tpmgr && tp->tpmgr->on_tx) {
        pj_status_t st = tp->tpmgr->on_tx(tp->tpmgr->endpt, tdata);
        if (st != PJ_SUCCESS)
            return st;
    }
    pj_status_t st = pjsip_tx_data_encode(tdata);
    if (st != PJ_SUCCESS)
        return st;
    // Stored before send_msg, because a queued message may complete on another thread before
    // send_msg has returned here.
    tdata->token = token;
    tdata->cb = cb;
    return tp->send_msg(tdata, rem, token, nullptr);
}

// ---- UDP -----------------------------------------------------------------------------------------
namespace {

// Ends a queued send: sent is the byte count, or a negated status on failure. The pending flag is
// cleared before the callback so that the callback may send the same buffer again, and the queue's
// reference is released last so the buffer stays valid throughout.
void finishSend(pjsip_tx_data* tdata, pj_ssize_t sent)
{
    tdata->is_pending = false;
    pjsip_tp_send_callback cb = tdata->cb;
    void* token = tdata->token;
    if (cb)
        cb(token, tdata, sent);
    pjsip_tx_data_dec_ref(tdata);
}

// One UDP socket serving all peers. Sending is synchronous; receiving is a chain in which each
// completed read starts the next, all using the single rdata_.
class UdpTransport : public pjsip_transport {
public:
    UdpTransport(pjsip_endpoint* endpt) : endpt_(endpt), sock_(pjsip_endpt_io(endpt)) {}

    // Must be called on an object already held by a shared_ptr, since read() takes a reference
    // through shared_from_this. The pool and transport pointer are set before the first read
    // because a datagram may arrive at once.
    pj_status_t start(const pj_sockaddr_in& addr)
    {
        asio::error_code ec;
        sock_.open(asio::ip::udp::v4(), ec);
        if (!ec)
            sock_.bind(toUdp(addr), ec);
        if (ec)
            return PJ_STATUS_FROM_OS(ec.value());
        sock_.set_option(asio::socket_base::receive_buffer_size(256 * 1024), ec);
        // Asked from the socket rather than taken from addr, so that a requested port of 0 turns
        // into the port the system chose.
        local_addr = fromEp(sock_.local_endpoint(ec));
        local_host = pj_sockaddr_print(local_addr);
        local_name.host = local_host;
        local_name.port = local_addr.port;
        type = PJSIP_TRANSPORT_UDP;
        flag = PJSIP_TRANSPORT_DATAGRAM;
        std::snprintf(obj_name, sizeof obj_name, "udp%p", static_cast<void*>(this));
        rdata_.tp_info.pool = pj_pool_create(nullptr, "rtd", 4000, 4000, nullptr);
        rdata_.tp_info.transport = this;
        read();
        return PJ_SUCCESS;
    }
    ~UdpTransport() override { pj_pool_release(rdata_.tp_info.pool); }

    pj_status_t send_msg(pjsip_tx_data* tdata, const pj_sockaddr_in& rem, void*, pjsip_transport_callback) override
    {
        asio::error_code ec;
        size_t len = static_cast<size_t>(tdata->buf.cur - tdata->buf.start);
        {
            // Keeps sends from different threads from using the asio socket object at the same
            // time.
            std::lock_guard lock(sendLock_);
            sock_.send_to(asio::buffer(tdata->buf.start, len), toUdp(rem), 0, ec);
        }
        if (ec)
            return PJ_STATUS_FROM_OS(ec.value());
        return PJ_SUCCESS;
    }
    pj_status_t do_shutdown() override
    {
        is_shutdown = true;
        return PJ_SUCCESS;
    }
    pj_status_t destroy() override
    {
        is_shutdown = true;
        asio::error_code ec;
        sock_.close(ec);
        return PJ_SUCCESS;
    }

private:
    // The handler's reference keeps the transport alive while a read is outstanding. Closing the
    // socket aborts the read, onRead does not start another, and that reference goes away.
    void read()
    {
        auto self = std::static_pointer_cast<UdpTransport>(shared_from_this());
        sock_.async_receive_from(asio::buffer(rdata_.pkt_info.packet, PJSIP_MAX_PKT_LEN), from_,
                                 [self](const asio::error_code& ec, size_t n) { self->onRead(ec, n); });
    }
    void onRead(const asio::error_code& ec, size_t n)
    {
        if (ec == asio::error::operation_aborted || is_shutdown)
            return;
        // Datagrams of PJSIP_UDP_MIN_PROCESS_LEN bytes or fewer are dropped unparsed, and so are
        // those arriving before registration has set tpmgr. A receive error only skips this round:
        // on UDP it can stem from one unreachable peer and says nothing about the socket.
        if (!ec && n > PJSIP_UDP_MIN_PROCESS_LEN && tpmgr) {
            rdata_.pkt_info.len = n;
            rdata_.pkt_info.packet[n] = '\0';
            pj_gettimeofday(&rdata_.pkt_info.timestamp);
            rdata_.pkt_info.src_addr = fromEp(from_);
            std::snprintf(rdata_.pkt_info.src_name, sizeof rdata_.pkt_info.src_name, "%s",
                          pj_sockaddr_print(rdata_.pkt_info.src_addr).c_str());
            rdata_.pkt_info.src_port = from_.port();
            pjsip_tpmgr_receive_packet(tpmgr, &rdata_);
        }
        read();
    }

    pjsip_endpoint* endpt_;
    asio::ip::udp::socket sock_;
    asio::ip::udp::endpoint from_;
    std::mutex sendLock_;
    pjsip_rx_data rdata_;
};

// ---- TCP -----------------------------------------------------------------------------------------
class TcpTransport : public pjsip_transport {
public:
    TcpTransport(pjsip_endpoint* endpt, asio::ip::tcp::socket sock)
        : endpt_(endpt), heap_(pjsip_endpt_get_timer_heap(endpt)), sock_(std::move(sock))
    {
        pj_timer_entry_init(&kaTimer_, 0, this, &onKaTimer);
    }
    ~TcpTransport() override { pj_pool_release(rdata_.tp_info.pool); }

    // Completes the object after construction and before it is registered, connected or read from.
    // An outgoing connection passes connected as false and gets its local address separately.
    void init(const pj_sockaddr_in& rem, bool connected, long ka_interval)
    {
        type = PJSIP_TRANSPORT_TCP;
        flag = PJSIP_TRANSPORT_RELIABLE;
        remote = rem;
        std::snprintf(obj_name, sizeof obj_name, "tcpc%p", static_cast<void*>(this));
        // The keep-alive bytes follow the binary switch as it is when the connection is made.
        ka_data = std::string(pjsip_tcp_keepalive_data());
        kaInterval_ = ka_interval;
        rdata_.tp_info.pool = pj_pool_create(nullptr, "rtd", 4000, 4000, nullptr);
        rdata_.tp_info.transport = this;
        connected_ = connected;
        if (connected)
            setLocal();
    }
    void setLocal()
    {
        asio::error_code ec;
        local_addr = fromEp(sock_.local_endpoint(ec));
        local_host = pj_sockaddr_print(local_addr);
        local_name.host = local_host;
        local_name.port = local_addr.port;
    }
    asio::ip::tcp::socket& socket() { return sock_; }

    // An accepted connection starts reading and its keep-alive timer.
    void startAccepted()
    {
        setNoDelay();
        startKa();
        read();
    }

    // Each SIP message is written whole; waiting for more bytes (Nagle) would only hold a request back
    // until the peer's delayed acknowledgement.
    void setNoDelay()
    {
        asio::error_code ignored;
        sock_.set_option(asio::ip::tcp::no_delay(true), ignored);
    }

    // Starts connecting and returns at once. On failure close() fails the queued messages and
    // reports the disconnect; on success the queue is started after the keep-alive timer and the
    // first read.
    void connect()
    {
        auto self = std::static_pointer_cast<TcpTransport>(shared_from_this());
        sock_.async_connect(toTcp(remote), [self](const asio::error_code& ec) {
            if (ec) {
                self->close(PJ_STATUS_FROM_OS(ec.value()));
                return;
            }
            {
                std::lock_guard lock(self->sendLock_);
                self->connected_ = true;
                // An address bound before connecting is already in use for the Via of queued
                // messages, so it is not read again.
                if (!self->boundEarly_)
                    self->setLocal();
            }
            self->setNoDelay();
            self->startKa();
            if (self->tpmgr)
                pjsip_tpmgr_notify_state(self->tpmgr, self.get(), PJSIP_TP_STATE_CONNECTED, PJ_SUCCESS);
            self->read();
            std::lock_guard lock(self->sendLock_);
            self->writeNext();
        });
    }

    // Tries to write directly, and queues whatever is left. PJ_SUCCESS means the whole message
    // went to the socket and no callback follows; PJ_EPENDING means the queue holds a reference
    // and finishSend will report the result.
    pj_status_t send_msg(pjsip_tx_data* tdata, const pj_sockaddr_in&, void*, pjsip_transport_callback) override
    {
        if (is_shutdown)
            return PJSIP_ETPNOTAVAIL;
        std::lock_guard lock(sendLock_);
        // With nothing queued the message goes out now, on the sending thread: queued behind the
        // completion of the previous write it would wait until the SIP thread is back in its loop.
        size_t sent = 0;
        // Direct writing is allowed only with an empty queue; otherwise these bytes could land
        // ahead of, or in the middle of, a message still being written.
        if (connected_ && queue_.empty()) {
            const size_t len = static_cast<size_t>(tdata->buf.cur - tdata->buf.start);
            // MSG_DONTWAIT keeps the sending thread from blocking on a full socket buffer, and
            // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that could
            // end the process.
            ssize_t n = ::send(sock_.native_handle(), tdata->buf.start, len, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == static_cast<ssize_t>(len))
                return PJ_SUCCESS;
            if (n > 0)
                sent = static_cast<size_t>(n);
            // A full socket buffer or an error: the write below finishes the message or reports it.
        }
        pjsip_tx_data_add_ref(tdata);
        tdata->is_pending = true;
        queue_.push_back(tdata);
        // With 900 bytes to send and 300 taken by the direct write, headSent_ becomes 300 and
        // writeNext sends only the last 600. When other messages are ahead, nothing of this one
        // was written and headSent_ keeps belonging to the head.
        if (queue_.size() == 1)
            headSent_ = sent;
        if (connected_ && queue_.size() == 1)
            writeNext();
        return PJ_EPENDING;
    }
    pj_status_t do_shutdown() override
    {
        is_shutdown = true;
        return PJ_SUCCESS;
    }
    pj_status_t destroy() override
    {
        close(PJ_ECANCELLED);
        return PJ_SUCCESS;
    }

    // Changes the interval of a connection whose timer is running and restarts the wait from now.
    // While the connection is closing or its timer has not started, the value goes to the
    // process-wide default instead, which pjsip_tcp_transport_cfg_default gives to listeners
    // configured later.
    void tcp_update_transport_ka(long seconds) override
    {
        std::lock_guard lock(kaLock_);
        if (is_shutdown) {
            PJ_LOG(4, (THIS_FILE, "tcp_update_transport_ka %s do nothing since tcp is closing", obj_name));
            g_tcp_ka_interval = seconds;
            return;
        }
        if (seconds < 0 || seconds == kaInterval_) {
            PJ_LOG(4, (THIS_FILE, "tcp_update_transport_ka %s param is invalid %ld", obj_name, seconds));
            return;
        }
        if (kaTimer_.id) {
            // A timer that has already fired is on its way to onKaTimer, which runs with the new
            // interval; a scheduled one starts again from now.
            bool stopped = pj_timer_heap_cancel(heap_, &kaTimer_) > 0;
            PJ_LOG(4, (THIS_FILE, "tcp_update_transport_ka KA of TCP transport %s is set from %ld to %ld ka_cb %p",
                       obj_name, kaInterval_, seconds, reinterpret_cast<void*>(kaTimer_.cb)));
            kaInterval_ = seconds;
            lastActivity_ = pj_timer_heap_now(heap_);
            if (stopped)
                scheduleKaLocked(kaInterval_, nullptr);
            return;
        }
        PJ_LOG(4, (THIS_FILE, "tcp_update_transport_ka %s update g_tcp_ka_interval from %ld to %ld since ka_timer is not running",
                   obj_name, g_tcp_ka_interval.load(), seconds));
        g_tcp_ka_interval = seconds;
    }

    // Takes a consistent snapshot of the keep-alive state under its lock.
    pjsip_tcp_ka_info kaInfo()
    {
        std::lock_guard lock(kaLock_);
        pjsip_tcp_ka_info info;
        info.interval = kaInterval_;
        info.outstanding = kaOutstanding_;
        info.timer_active = kaTimer_.id != 0;
        return info;
    }

    // Ends the connection from any state; reason goes to the queued messages and the state
    // callback. It must be called without kaLock_ or sendLock_ held, as it takes both in turn and
    // neither is recursive.
    void close(pj_status_t reason)
    {
        // Set before stopKa so that startKa or a timer callback that gets the lock later sees the
        // flag and does not schedule again. The exchange lets just one caller see false, so the
        // disconnect is reported once at most.
        bool was = is_shutdown.exchange(true);
        stopKa();
        asio::error_code ec;
        sock_.close(ec);
        std::deque<pjsip_tx_data*> pending;
        {
            std::lock_guard lock(sendLock_);
            // The queue is taken out under the lock and finished outside it, because a message's
            // callback may call send_msg again, which needs the same lock.
            pending.swap(queue_);
            headSent_ = 0;
        }
        for (pjsip_tx_data* t : pending)
            finishSend(t, -reason);
        if (!was && tpmgr) {
            auto self = shared_from_this(); // keep alive while unregistering
            pjsip_tpmgr_notify_state(tpmgr, this, PJSIP_TP_STATE_DISCONNECTED, reason);
            pjsip_transport_unregister(tpmgr, this);
        }
    }

private:
    // ---- keep-alive: the timer entry's id is its active flag; while the entry is scheduled (or
    // has fired and its callback has not yet run) kaSelf_ keeps the connection alive.
    void startKa()
    {
        std::lock_guard lock(kaLock_);
        if (is_shutdown)
            return;
        lastActivity_ = pj_timer_heap_now(heap_);
        scheduleKaLocked(kaInterval_, nullptr);
    }
    // Under kaLock_. self: the keeper taken from kaSelf_ by a running callback, or null.
    void scheduleKaLocked(long seconds, std::shared_ptr<TcpTransport>* self)
    {
        // A running callback has already moved the keeper out of kaSelf_, so it is put back from
        // self; in the other cases a new reference is made.
        if (!kaSelf_)
            kaSelf_ = self && *self ? *self : std::static_pointer_cast<TcpTransport>(shared_from_this());
        kaTimer_.id = 1;
        pj_time_val delay{seconds, 0};
        if (pj_timer_heap_schedule(heap_, &kaTimer_, &delay) != PJ_SUCCESS) {
            kaTimer_.id = 0;
            keepDropped_ = std::move(kaSelf_); // released outside the lock
        }
    }
    void stopKa()
    {
        std::shared_ptr<TcpTransport> drop;
        std::lock_guard lock(kaLock_);
        kaTimer_.id = 0;
        // A positive result means the entry was still scheduled and its callback will not run, so
        // the keeper is taken back here. Otherwise the callback is on its way and releases kaSelf_
        // itself.
        if (pj_timer_heap_cancel(heap_, &kaTimer_) > 0)
            keepDropped_ = std::move(kaSelf_);
        drop = std::move(keepDropped_);
        // drop goes after the lock; the caller holds its own reference to this connection.
        (void)drop;
    }
    static void onKaTimer(pj_timer_heap_t*, pj_timer_entry* e)
    {
        // The plain pointer in the entry is valid here because kaSelf_ still holds the connection.
        // Moving the keeper into a local one keeps the object alive until the callback ends, even
        // if close() runs meanwhile.
        auto* t = static_cast<TcpTransport*>(e->user_data);
        std::shared_ptr<TcpTransport> self;
        {
            std::lock_guard lock(t->kaLock_);
            self = std::move(t->kaSelf_);
        }
        if (self)
            self->kaExpired(self);
    }
    // Decides what an expired timer means: wait on, send a keep-alive, or give up. With an
    // interval of 30 and the last byte received 20 seconds ago, it waits 10 more. At 30 a
    // keep-alive goes out, and if nothing is received during the next 30 the connection is closed.
    void kaExpired(std::shared_ptr<TcpTransport>& self)
    {
        pj_status_t closeWith = PJ_SUCCESS;
        {
            std::lock_guard lock(kaLock_);
            if (is_shutdown)
                return;
            kaTimer_.id = 1;
            pj_time_val now = pj_timer_heap_now(heap_);
            // Works in milliseconds so that a negative msec difference borrows correctly: from 10
            // s 900 ms to 12 s 100 ms is 2000 - 800 = 1200 ms, which counts as 1 whole second.
            pj_int64_t elapsedMs = (static_cast<pj_int64_t>(now.sec) - lastActivity_.sec) * 1000 +
                                   (now.msec - lastActivity_.msec);
            long elapsed = static_cast<long>(elapsedMs / 1000); // whole seconds
            if (elapsed >= 1 && elapsed < kaInterval_) {
                scheduleKaLocked(kaInterval_ - elapsed, &self); // the rest of the interval
                return;
            }
            if (!kaOutstanding_) {
                PJ_LOG(5, (THIS_FILE, "Sending %d byte(s) keep-alive to %.*s:%d with interval %ld",
                           static_cast<int>(ka_data.size()), static_cast<int>(pj_sockaddr_print(remote).size()),
                           pj_sockaddr_print(remote).c_str(), remote.port, kaInterval_));
                pj_status_t st = sendKeepAlive();
                // PJ_EPENDING is as good as success here: the bytes are queued and will be written
                // in turn.
                if (st != PJ_SUCCESS && st != PJ_EPENDING) {
                    PJ_LOG(1, (THIS_FILE, "Error sending keep-alive packet: %s", pj_strerror(st).c_str()));
                    closeWith = st;
                } else {
                    scheduleKaLocked(kaInterval_, &self);
                    kaOutstanding_ = true;
                }
            } else {
                // Nothing received since the last keep-alive went out: the connection is dead.
                PJ_LOG(1, (THIS_FILE, "TCP connection error, keepalive timeout!"));
                closeWith = KA_TIMEOUT_STATUS;
            }
        }
        // Done after the block has released kaLock_, since close() calls stopKa, which locks it
        // again.
        if (closeWith != PJ_SUCCESS)
            close(closeWith);
    }
    // Queues the keep-alive bytes behind any message being written (its own transmit buffer).
    pj_status_t sendKeepAlive()
    {
        pjsip_tx_data* t = nullptr;
        pj_status_t st = pjsip_tx_data_create(tpmgr, &t);
        if (st != PJ_SUCCESS)
            return st;
        auto* b = static_cast<char*>(pj_pool_alloc(t->pool, ka_data.size() + 1));
        if (!b) {
            pjsip_tx_data_dec_ref(t);
            return PJ_ENOMEM;
        }
        std::memcpy(b, ka_data.data(), ka_data.size());
        t->buf.start = b;
        t->buf.cur = b + ka_data.size();
        t->buf.end = t->buf.cur;
        st = send_msg(t, remote, nullptr, nullptr);
        // Gives up the creator's reference. A queued buffer lives on through the reference
        // send_msg took; one written at once is destroyed here.
        pjsip_tx_data_dec_ref(t);
        return st;
    }
    void onReceived()
    {
        std::lock_guard lock(kaLock_);
        kaOutstanding_ = false;
        lastActivity_ = pj_timer_heap_now(heap_);
    }

    // Under sendLock_: writes the first queued message.
    void writeNext()
    {
        if (queue_.empty() || !connected_)
            return;
        // The message stays at the front until its write completes, so send_msg sees a queue that
        // is not empty and lines up behind it.
        pjsip_tx_data* t = queue_.front();
        auto self = std::static_pointer_cast<TcpTransport>(shared_from_this());
        const size_t len = static_cast<size_t>(t->buf.cur - t->buf.start);
        const size_t done = headSent_ < len ? headSent_ : len; // bytes send_msg already wrote
        asio::async_write(sock_, asio::buffer(t->buf.start + done, len - done),
                          [self, t, done](const asio::error_code& ec, size_t n) {
                              {
                                  std::lock_guard lock(self->sendLock_);
                                  if (!self->queue_.empty() && self->queue_.front() == t)
                                      self->queue_.pop_front();
                                  else
                                      return; // already failed by close()
                                  // Reset before the next message is started, as the count
                                  // belonged to the one just removed.
                                  self->headSent_ = 0;
                                  self->writeNext();
                              }
                              // Outside the lock, because the callback may send again. The bytes
                              // send_msg wrote directly are added, so the callback sees the full
                              // length: 300 + 600 = 900.
                              finishSend(t, ec ? -PJ_STATUS_FROM_OS(ec.value()) : static_cast<pj_ssize_t>(done + n));
                              if (ec)
                                  self->close(PJ_STATUS_FROM_OS(ec.value()));
                          });
    }

    // Reads behind the have_ bytes left over from earlier reads, so an incomplete message grows in
    // place. The handler's reference keeps the connection alive meanwhile.
    void read()
    {
        auto self = std::static_pointer_cast<TcpTransport>(shared_from_this());
        sock_.async_read_some(asio::buffer(rdata_.pkt_info.packet + have_, PJSIP_MAX_PKT_LEN - have_),
                              [self](const asio::error_code& ec, size_t n) { self->onRead(ec, n); });
    }
    void onRead(const asio::error_code& ec, size_t n)
    {
        if (ec) {
            // An aborted read comes from our own close, which has done the work already. End of
            // stream is an asio code and not a system error, so it is reported as ECONNRESET.
            if (ec != asio::error::operation_aborted)
                close(ec == asio::error::eof ? PJ_STATUS_FROM_OS(ECONNRESET) : PJ_STATUS_FROM_OS(ec.value()));
            return;
        }
        if (n > 0)
            onReceived(); // any byte proves the peer alive
        have_ += n;
        rdata_.pkt_info.len = have_;
        pj_gettimeofday(&rdata_.pkt_info.timestamp);
        rdata_.pkt_info.src_addr = remote;
        std::snprintf(rdata_.pkt_info.src_name, sizeof rdata_.pkt_info.src_name, "%s", pj_sockaddr_print(remote).c_str());
        rdata_.pkt_info.src_port = remote.port;
        pj_ssize_t used = tpmgr ? pjsip_tpmgr_receive_packet(tpmgr, &rdata_) : static_cast<pj_ssize_t>(have_);
        if (used < 0) {
            close(PJSIP_EINVALIDMSG); // the stream cannot be framed any more
            return;
        }
        size_t u = static_cast<size_t>(used);
        // Guards the subtraction below: have_ is unsigned, and a larger u would make it wrap to a
        // huge length.
        if (u > have_)
            u = have_;
        // Moves the unfinished rest to the front; memmove because the ranges may overlap. With 700
        // bytes buffered and 500 used, 200 are moved and the next read starts at offset 200.
        std::memmove(rdata_.pkt_info.packet, rdata_.pkt_info.packet + u, have_ - u);
        have_ -= u;
        // A callback run during delivery may have shut the connection down; reading then stops and
        // the handler's reference is not renewed.
        if (is_shutdown)
            return;
        read();
    }

    pjsip_endpoint* endpt_;
    pj_timer_heap_t* heap_;
    asio::ip::tcp::socket sock_;
    std::mutex sendLock_;
    // Each entry carries a reference taken in send_msg and released by finishSend. Guarded by
    // sendLock_ together with headSent_.
    std::deque<pjsip_tx_data*> queue_;
    size_t headSent_ = 0; // bytes of the first queued message already written
    bool connected_ = false;

public:
    bool boundEarly_ = false; // bound to its local address before connecting: the address is known already

private:
    // Bytes at the start of the packet buffer that do not yet form a whole message.
    size_t have_ = 0;
    pjsip_rx_data rdata_;
    // Keep-alive state, under kaLock_ (the connection's lock for keep-alive changes).
    std::mutex kaLock_;
    long kaInterval_ = 0;
    // Time of the last received byte, or of the timer's start or last interval change if that is
    // later. Sending does not move it.
    pj_time_val lastActivity_{};
    // Set when a keep-alive goes out and cleared by any received byte; still set at the next
    // expiry, it means the peer is silent.
    bool kaOutstanding_ = false;
    pj_timer_entry kaTimer_;
    std::shared_ptr<TcpTransport> kaSelf_;
    // Holds a keeper given up under kaLock_ until it can be released. Dropping the last reference
    // there would destroy the connection, and the mutex with it, while the mutex is locked.
    std::shared_ptr<TcpTransport> keepDropped_;
};

// Accepts TCP connections on one address and also opens outgoing ones for the manager. Both kinds
// start with the listener's current keep-alive interval.
class TcpListener : public pjsip_tpfactory {
public:
    TcpListener(pjsip_endpoint* endpt, long ka_interval)
        : endpt_(endpt), acceptor_(pjsip_endpt_io(endpt)), kaInterval_(ka_interval)
    {
    }

    // Affects only connections made from now on; pjsip_tpmgr_apply_tcp_ka updates the existing
    // ones separately. A negative or unchanged value is logged and ignored.
    void set_ka_interval(long seconds) override
    {
        long old = kaInterval_;
        if (seconds >= 0 && seconds != old) {
            PJ_LOG(4, (THIS_FILE, "KA of TCP transport %s is set from %ld to %ld", obj_name, old, seconds));
            kaInterval_ = seconds;
        } else {
            PJ_LOG(4, (THIS_FILE, "new_ka_interval is invalid %ld", seconds));
        }
    }

    pj_status_t start(const pj_sockaddr_in& addr)
    {
        asio::error_code ec;
        // Each step runs only if the one before succeeded, so ec keeps the first error. The
        // address reuse option must come before bind to have an effect; it allows a restart while
        // old connections still linger in the system.
        acceptor_.open(asio::ip::tcp::v4(), ec);
        if (!ec)
            acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor_.bind(toTcp(addr), ec);
        if (!ec)
            acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
            return PJ_STATUS_FROM_OS(ec.value());
        local_addr = fromEp(acceptor_.local_endpoint(ec));
        type = PJSIP_TRANSPORT_TCP;
        std::snprintf(obj_name, sizeof obj_name, "tcpli%p", static_cast<void*>(this));
        accept();
        return PJ_SUCCESS;
    }

    // Returns a connection that is still being set up: PJ_SUCCESS does not mean the peer was
    // reached. A failed connect is reported later through the state callback and the callbacks of
    // queued messages.
    pj_status_t create_transport(const pj_sockaddr_in& rem, pjsip_transport** tp) override
    {
        // The connection is bound to its local address before it connects, so that the first request's
        // Via already names the address the peer sees (RFC 3261 18.1.1), not the listener's wildcard.
        asio::ip::tcp::socket sock(pjsip_endpt_io(endpt_));
        asio::error_code ec;
        sock.open(asio::ip::tcp::v4(), ec);
        const asio::ip::address_v4 local = localAddressToward(rem);
        // Port 0 lets the system choose a free port. If binding fails the connection goes ahead
        // unbound and takes the listener's address for the time being.
        if (!ec && !local.is_unspecified())
            sock.bind({local, 0}, ec);
        const bool bound = !ec && !local.is_unspecified();
        auto t = std::make_shared<TcpTransport>(endpt_, std::move(sock));
        t->init(rem, false, kaInterval_);
        if (bound) {
            t->setLocal();
            t->boundEarly_ = true;
        } else {
            // Until connected, the Via names the listener's address.
            t->local_addr = local_addr;
            t->local_host = pj_sockaddr_print(local_addr);
            t->local_name.host = t->local_host;
            t->local_name.port = local_addr.port;
        }
        // Registered before connecting, so that tpmgr is set when the handler reports the result,
        // and so that the manager's list holds the object behind the raw pointer returned.
        pjsip_transport_register(pjsip_endpt_get_tpmgr(endpt_), t);
        t->connect();
        *tp = t.get();
        return PJ_SUCCESS;
    }

    pj_status_t destroy() override
    {
        asio::error_code ec;
        acceptor_.close(ec);
        return PJ_SUCCESS;
    }

private:
    // The listener's own address when it has one, else the address the system routes toward rem.
    asio::ip::address_v4 localAddressToward(const pj_sockaddr_in& rem)
    {
        if (local_addr.addr != 0)
            return asio::ip::address_v4(local_addr.addr);
        asio::error_code ec;
        asio::ip::udp::socket probe(pjsip_endpt_io(endpt_));
        // Connecting a UDP socket sends nothing; it only makes the system pick a route, and with
        // it the local address. The port plays no part in that choice, so 5060 serves when rem has
        // none. On an error the unspecified address is returned and the caller does not bind.
        probe.connect({asio::ip::address_v4(rem.addr), rem.port ? rem.port : static_cast<unsigned short>(5060)}, ec);
        const auto ep = ec ? asio::ip::udp::endpoint{} : probe.local_endpoint(ec);
        return ec ? asio::ip::address_v4::any() : ep.address().to_v4();
    }

    // Accepts one connection at a time and starts itself again from the handler. The captured
    // reference keeps the listener alive until closing the acceptor ends the chain.
    void accept()
    {
        auto self = std::static_pointer_cast<TcpListener>(shared_from_this());
        acceptor_.async_accept([self](const asio::error_code& ec, asio::ip::tcp::socket s) {
            // Only a closed listener ends the loop. Other errors concern a single connection
            // attempt, so the next accept is started all the same.
            if (ec == asio::error::operation_aborted || !self->acceptor_.is_open())
                return;
            if (!ec) {
                asio::error_code e2;
                pj_sockaddr_in rem = fromEp(s.remote_endpoint(e2));
                auto t = std::make_shared<TcpTransport>(self->endpt_, std::move(s));
                t->init(rem, true, self->kaInterval_);
                PJ_LOG(4, (THIS_FILE, "%s: connection %s from %s:%d", self->obj_name, t->obj_name,
                           pj_sockaddr_print(rem).c_str(), rem.port));
                pjsip_tpmgr* mgr = pjsip_endpt_get_tpmgr(self->endpt_);
                if (mgr) {
                    // Registration comes before startAccepted: bytes read while tpmgr is still
                    // null would be thrown away by onRead. The state callback likewise runs before
                    // the first message can arrive.
                    pjsip_transport_register(mgr, t);
                    pjsip_tpmgr_notify_state(mgr, t.get(), PJSIP_TP_STATE_CONNECTED, PJ_SUCCESS);
                }
                t->startAccepted();
            }
            self->accept();
        });
    }

    pjsip_endpoint* endpt_;
    asio::ip::tcp::acceptor acceptor_;
    // Atomic because set_ka_interval may run on another thread while connections are being
    // accepted or opened.
    std::atomic<long> kaInterval_;
};

} // namespace

// Opens a UDP transport and registers it. The pointer in *tp, if asked for, is borrowed from the
// manager. When start fails nothing is registered and the object goes away with the local shared
// pointer.
pj_status_t pjsip_udp_transport_start(pjsip_endpoint* endpt, const pj_sockaddr_in& addr, pjsip_transport** tp)
{
    pjsip_tpmgr* mgr = pjsip_endpt_get_tpmgr(endpt);
    if (!mgr)
        return PJSIP_ENOTINITIALIZED;
    auto t = std::make_shared<UdpTransport>(endpt);
    pj_status_t st = t->start(addr);
    if (st != PJ_SUCCESS)
        return st;
    pjsip_transport_register(mgr, t);
    if (tp)
        *tp = t.get();
    return PJ_SUCCESS;
}

// Resets every field and then takes the process-wide interval as it is at this moment; later
// changes of the default do not reach a cfg already filled.
void pjsip_tcp_transport_cfg_default(pjsip_tcp_transport_cfg* cfg)
{
    *cfg = pjsip_tcp_transport_cfg{};
    cfg->ka_interval = g_tcp_ka_interval;
}

// Starts listening first and registers only a working listener. cfg is read during the call only,
// and the factory pointer is borrowed from the manager.
pj_status_t pjsip_tcp_transport_start3(pjsip_endpoint* endpt, const pjsip_tcp_transport_cfg* cfg,
                                       pjsip_tpfactory** factory)
{
    pjsip_tpmgr* mgr = pjsip_endpt_get_tpmgr(endpt);
    if (!mgr)
        return PJSIP_ENOTINITIALIZED;
    auto f = std::make_shared<TcpListener>(endpt, cfg->ka_interval);
    pj_status_t st = f->start(cfg->bind_addr);
    if (st != PJ_SUCCESS)
        return st;
    pjsip_tpmgr_register_tpfactory(mgr, f);
    if (factory)
        *factory = f.get();
    return PJ_SUCCESS;
}

pj_status_t pjsip_tcp_transport_start(pjsip_endpoint* endpt, const pj_sockaddr_in& addr, pjsip_tpfactory** factory)
{
    pjsip_tcp_transport_cfg cfg;
    pjsip_tcp_transport_cfg_default(&cfg);
    cfg.bind_addr = addr;
    return pjsip_tcp_transport_start3(endpt, &cfg, factory);
}

// The cast fails for a transport that is not TCP and for null, and either gives a
// default-constructed result instead of an error.
pjsip_tcp_ka_info pjsip_tcp_transport_get_ka_info(pjsip_transport* tp)
{
    auto* t = dynamic_cast<TcpTransport*>(tp);
    return t ? t->kaInfo() : pjsip_tcp_ka_info{};
}
