// Relay side of the calls: the relay settings, one relay transport per media line, and the call's relay
// set-up (the relay end): relay paths (from the call's "VR" path, a forced path, or the discovery
// service), a multi alloc on each path in turn until a relay answers, the keys written into the call's
// relay sessions, and, when the paths came from discovery, a new offer that tells the peer the relay.
//
// Threads: the relay end's handlers run on the SIP endpoint's event loop and timer heap (the worker
// threads), the discovery exchange on a thread of its own; the end's own mutex guards it, and the
// call is touched only through the call layer's public operations (hang-up, UPDATE), never under it.
#include "pjsua_relay.h"

#include "pjsua_internal.h"

#include "pjgslb/gslb_client.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjlib/log.h"
#include "pjmedia/global_locks.h"
#include "pjrelay/transport_relay.h"
#include "pjsip/sip_endpoint.h"
#include "pjsua/pjsua_call.h"

#include <asio.hpp>

#include <arpa/inet.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// Gets a call's media lines onto a relay, in two stages. First each line gets a transport, whose
// readiness reports come back through a callback and wake the line's timer. Then one relay end per
// call collects those transports and takes a path list, either known already or fetched by a
// detached thread. A timer on the event loop sends the alloc request and repeats it, and a socket
// read takes the answer and writes its keys into the sessions. The state field, read and changed
// under the end's mutex, decides which handler may still act, so a late timer, answer or thread
// drops out by itself.
constexpr const char* THIS_FILE = "pjsua_relay.c";
constexpr unsigned kAllocIntervalMs = 200;
// A silent path is given up after about 40 s (200 sends, 200 ms apart), so a list of three dead
// paths takes about two minutes to fail.
constexpr unsigned kAllocTriesPerPath = 200;
// These come on top of the first attempt: attempts 0 to 3 make four queries, with three one-second
// pauses between them.
constexpr unsigned kGslbRetries = 3;
constexpr unsigned kGslbTimeoutMs = 5000;
constexpr unsigned kOfferRetryMs = 300;
// Counts the first send made on the alloc answer too: that one is try 1, and the timer adds up to
// 29 more, 300 ms apart, so the retries end after about 8.7 s.
constexpr unsigned kOfferTries = 30;

std::mutex g_settings_mutex;
pjsua_relay_settings g_settings;

// IPv4 host-order address of "host[:port]" (a literal; names are not looked up here); 0 when not.
std::uint32_t host_ip(const std::string& text, std::uint16_t* port)
{
    std::string host;
    std::uint16_t p = 0;
    if (!gslb_parse_host_port(text, &host, &p)) {
        host = text;
        p = 0;
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1)
        return 0;
    if (port)
        *port = p;
    return ntohl(a.s_addr);
}

sockaddr_in make_addr(std::uint32_t ip_host, std::uint16_t port)
{
    // Takes host order and stores network order. Addresses in this code stay in host order until
    // they reach a sockaddr here, so converting earlier would swap the bytes twice.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip_host);
    a.sin_port = htons(port);
    return a;
}

std::string dotted(std::uint32_t ip)
{
    in_addr a{htonl(ip)};
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

} // namespace

void pjsua_media_set_relay_settings(const pjsua_relay_settings& s)
{
    std::lock_guard lock(g_settings_mutex);
    g_settings = s;
}

pjsua_relay_settings pjsua_media_get_relay_settings()
{
    // Returns a copy made under the lock, so a caller works on one consistent set of settings even
    // if they are replaced meanwhile. Two calls in a row may differ.
    std::lock_guard lock(g_settings_mutex);
    return g_settings;
}

namespace pjsua_detail {

namespace {

// The relays the peer may name: the call's relay path, the service's own relay and the relays of the
// discovery answer (added when it arrives).
std::vector<std::uint32_t> trusted_relays_of(const Call& c, const pjsua_relay_settings& rs)
{
    // Path entries are capped at four whatever count the call states. The configured relay is
    // added only when it is an IPv4 literal, as host_ip gives 0 for a name.
    std::vector<std::uint32_t> out;
    if (c.has_relay_path)
        for (unsigned i = 0; i < c.relay_path.first_path_ip_cnt && i < 4; ++i)
            out.push_back(c.relay_path.first_path_ip[i]);
    if (std::uint32_t ip = host_ip(rs.relay, nullptr))
        out.push_back(ip);
    return out;
}

void on_relay_tp_state(pjmedia_transport*, void* user_data, int kind, pj_status_t status)
{
    // The line itself, handed over as user_data when the transport was created; it has to outlive
    // the transport's callbacks.
    auto* m = static_cast<CallMedia*>(user_data);
    switch (kind) {
    case PJ_RELAY_KIND_PUBADDR:
        PJ_LOG(3, (THIS_FILE, "P2P init(pub fetch) is ready. call med_tp_timer_cb (%d)", status));
        // (the line may be waiting for it on another thread)
        if (pj_status_t pending = PJ_EPENDING;
            m->tp_ready.compare_exchange_strong(pending, status)) {
            // Zero delay does not call the timer's handler from here: it runs later from the timer
            // heap, outside the transport's callback.
            pj_time_val d{0, 0};
            pj_timer_heap_schedule(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), &m->tp_timer, &d);
        }
        break;
    case PJ_RELAY_KIND_P2P:
    case PJ_RELAY_KIND_RELAY:
        // A failed path is only logged: neither tp_ready nor the relay end changes, and the call
        // goes on.
        if (status == PJ_SUCCESS) {
            PJ_LOG(3, (THIS_FILE, "%s is ready", kind == PJ_RELAY_KIND_P2P ? "P2P" : "relay"));
            if (m->type == PJMEDIA_TYPE_VIDEO)
                vid_transport_ready = 1;
        } else {
            PJ_LOG(3, (THIS_FILE, "%s path failed: %s", kind == PJ_RELAY_KIND_P2P ? "P2P" : "relay",
                       pj_strerror(status).c_str()));
        }
        break;
    default:
        PJ_LOG(2, (THIS_FILE, "relay transport failure: %s", pj_strerror(status).c_str()));
        break;
    }
}

} // namespace

bool relay_strategy_on(const Account* acc)
{
    // Either switch is enough: the account's own or the global one. With a null account only the
    // global setting counts.
    return (acc && acc->cfg.relay_enabled) || pjsua_media_get_relay_settings().enabled;
}

pj_status_t relay_line_transport_create(CallMedia* m, pjmedia_transport** p_tp)
{
    Call& c = *m->call;
    const pjsua_relay_settings rs = pjsua_media_get_relay_settings();
    pjsip_endpoint* endpt = pjsua_get_pjsip_endpt();
    pjmedia_relay_options opt;
    char name[16];
    std::snprintf(name, sizeof name, "relaytp%02u", m->idx);
    opt.name = name;
    opt.comp_cnt = 2;
    pj_relay_session_cfg_default(&opt.cfg);
    opt.cfg.pf = pj_pool_factory_default();
    opt.cfg.timer_heap = pjsip_endpt_get_timer_heap(endpt);
    opt.cfg.ioqueue = pjsip_endpt_get_ioqueue(endpt);
    opt.cfg.proto = rs.proto;
    opt.cfg.relay_port = std::uint16_t(rs.relay_port);
    std::uint16_t port = 0;
    std::uint32_t pub = host_ip(rs.pubaddr_relay, &port);
    if (!pub)
        pub = host_ip(rs.relay, &port);
    if (!pub) {
        // no relay is known (discovery named none): the relay is not available, and nothing stands in for it
        PJ_LOG(1, (THIS_FILE, "No relay address for the RELAY media transport"));
        return PJ_ENOTSUP;
    }
    opt.pub_srv = make_addr(pub, port ? port : opt.cfg.relay_port);
    // 1 marks the calling side, 0 the called one.
    opt.call.role = c.role == PJSIP_ROLE_UAC ? 1 : 0;
    opt.call.get_relay_path = c.has_relay_path;
    opt.call.whole_session_key = c.relay_session_key;
    opt.call.strategy = c.relay_path.strategy;
    for (unsigned i = 0; i < c.relay_path.first_path_ip_cnt && i < 4; ++i)
        opt.call.path[i] = c.relay_path.first_path_ip[i];
    // The length is forced to 0 without a relay path, whatever the path's count field holds, and
    // never exceeds the four entries copied above.
    opt.call.path_len = c.has_relay_path ? std::min(c.relay_path.first_path_ip_cnt, 4u) : 0;
    opt.on_state = &on_relay_tp_state;
    opt.user_data = m;
    // Has to be set before the create call: on_relay_tp_state may report from another thread as
    // soon as the transport exists, and its exchange succeeds only from PJ_EPENDING. Set
    // afterwards, it could overwrite a result already reported and leave the line waiting.
    m->tp_ready = PJ_EPENDING;
    pj_status_t st = pjmedia_relay_create(opt, p_tp);
    if (st != PJ_SUCCESS) {
        // No timer is scheduled here; the caller learns of the failure from the return value, and
        // tp_ready no longer reads as pending.
        m->tp_ready = st;
        PJ_LOG(1, (THIS_FILE, "Error initializing RELAY media transport: %s", pj_strerror(st).c_str()));
        return st;
    }
    pjmedia_relay_set_trusted_relays(*p_tp, trusted_relays_of(c, rs));
    return PJ_SUCCESS;
}

// ---- relay end ---------------------------------------------------------------------------------------

struct RelayEnd : std::enable_shared_from_this<RelayEnd> {
    // Guards the fields below once the end is in use. The call owns the end through a shared_ptr,
    // while the registry and the pending read hold weak references and the timer entry a bare
    // pointer that is looked up before use.
    std::mutex mutex;
    int state = RELAY_END_IDLE;
    pjsua_call_id call_id = PJSUA_INVALID_ID;
    // Borrowed from the call, so relay_end_stop empties the list. The order matters: the answer's
    // keys are handed out in this order.
    std::vector<pjmedia_transport*> tps;      // the call's relay transports, in line order
    // Each path holds up to four host-order addresses, packed to the front and filled up with 0.
    // Entry 0 is the relay the request is sent to.
    std::vector<std::array<std::uint32_t, 4>> paths;
    unsigned path_idx = 0, tries = 0;
    int strategy = 0;
    std::uint32_t session_key = 0;
    // True when the path came with the call: the request then carries the sessions' keys, and no
    // new offer follows the answer.
    bool without_gslb = false;
    bool offer_pending = false;  // the new offer with the relay could not go yet (another exchange runs)
    unsigned offer_tries = 0;
    std::unique_ptr<asio::ip::udp::socket> sock;
    // The pending read writes here and into the sender address below, so one read at a time may be
    // open on the current socket.
    std::array<std::uint8_t, 2000> rbuf{};
    asio::ip::udp::endpoint from;
    // Where the last request went; an answer from another address or port is ignored.
    sockaddr_in sent_to{};
    pj_timer_entry timer;
    asio::io_context* io = nullptr;
    pj_timer_heap_t* heap = nullptr;
    std::uint16_t relay_port = 8080;
    std::string gslb_server;
    std::string caller, callee;
    std::weak_ptr<RelayEnd> self;
};

namespace {

// Tells whether a bare end pointer from a timer entry is still valid. The key is only compared,
// not followed, so a timer that fires after the end is gone finds no entry or an expired one.
struct EndRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, std::weak_ptr<RelayEnd>> live;
};
EndRegistry& ends()
{
    static EndRegistry r;
    return r;
}

unsigned comp_total(const RelayEnd& e)
{
    // The number of keys a good alloc answer must carry: two lines of two components each need
    // four.
    unsigned n = 0;
    for (pjmedia_transport* tp : e.tps)
        n += pj_relay_session_get_comp_cnt(pjmedia_relay_get_session(tp));
    return n;
}

void close_sock(RelayEnd& e)
{
    // Closing aborts a pending read, whose handler then returns at once. It may be called with no
    // socket open; the caller holds the end's mutex.
    if (e.sock) {
        asio::error_code ec;
        e.sock->close(ec);
        e.sock.reset();
    }
}

// A failure: the set-up stops and the call is hung up with 480 and the reason (outside the lock).
// The hang-up runs from the event loop, so that it never waits on a lock its caller holds.
struct Hangup {
    asio::io_context* io = nullptr;
    pjsua_call_id call_id = PJSUA_INVALID_ID;
    std::string reason;
    void run() const
    {
        // A default Hangup does nothing, so callers can run it without checking whether a failure
        // happened.
        if (!io || call_id == PJSUA_INVALID_ID || reason.empty())
            return;
        PJ_LOG(3, (THIS_FILE, "Call %d: hang up (480 %s)", call_id, reason.c_str()));
        asio::post(*io, [id = call_id, r = reason] { pjsua_call_hangup(id, 480, r, nullptr); });
    }
};

Hangup fail(RelayEnd& e, const char* event, const char* reason)
{
    // Called with the end's mutex held. It ends the set-up but only returns the hang-up, for the
    // caller to run. Cancelling the timer and leaving the active states keeps later handlers from
    // sending again.
    ktrl_engine_log_write(2, "$RelayPrepare$2$1", THIS_FILE, "%s", event);
    e.state = RELAY_END_FAILED;
    close_sock(e);
    pj_timer_heap_cancel(e.heap, &e.timer);
    return Hangup{e.io, e.call_id, reason};
}

void start_read(const std::shared_ptr<RelayEnd>& e);
bool send_new_offer(pjsua_call_id call_id);

void on_alloc_timer(pj_timer_heap_t*, pj_timer_entry* entry)
{
    std::shared_ptr<RelayEnd> e;
    {
        // The registry lock is released before the end's mutex is taken, so the two are not nested
        // here. The shared_ptr gained by the lookup keeps the end alive for the whole handler,
        // even if the call drops it meanwhile.
        EndRegistry& r = ends();
        std::lock_guard lock(r.mutex);
        auto it = r.live.find(entry->user_data);
        if (it != r.live.end())
            e = it->second.lock();
    }
    if (!e)
        return;
    {
        bool offer = false;
        pjsua_call_id id = PJSUA_INVALID_ID;
        {
            // The one timer entry serves two jobs. Until the relay answers it drives the alloc
            // requests; once the state is RELAY_END_ALLOCED it only repeats an offer that could
            // not go.
            std::lock_guard lock(e->mutex);
            offer = e->state == RELAY_END_ALLOCED && e->offer_pending;
            id = e->call_id;
        }
        if (offer) {
            // the new offer waits while another offer/answer exchange of the call runs
            const bool sent = send_new_offer(id);
            // The mutex is taken again because the offer was sent without it. The counter goes up
            // only after a failed send, and at 30 the pending flag drops and the timer is not set
            // again.
            std::lock_guard lock(e->mutex);
            e->offer_pending = !sent && ++e->offer_tries < kOfferTries;
            if (e->offer_pending) {
                pj_time_val d{0, long(kOfferRetryMs)};
                pj_timer_heap_schedule(e->heap, &e->timer, &d);
            } else if (!sent) {
                PJ_LOG(2, (THIS_FILE, "Call %d: the offer with the relay could not be sent", id));
            }
            return;
        }
    }
    Hangup hangup;
    {
        std::lock_guard lock(e->mutex);
        // The end was stopped, has failed or is done. Returning without scheduling is what ends
        // the timer chain.
        if (e->state != RELAY_END_PATHS_KNOWN && e->state != RELAY_END_ALLOC_SENT) {
            close_sock(*e);
            return;
        }
        PJ_LOG(4, (THIS_FILE, "on_alloc_timer: now this is the %u time to try on path %u", e->tries, e->path_idx));
        if (e->tries >= kAllocTriesPerPath) {
            ktrl_engine_log_write(2, "$RelayPrepare$2$1", THIS_FILE, "alloc timeout");
            PJ_LOG(3, (THIS_FILE, "alloc timeout"));
            // The socket goes with the path: the next one opens its own, so a late answer from the
            // relay given up does not reach the new read.
            close_sock(*e);
            ++e->path_idx;
            e->tries = 0;
        }
        if (e->path_idx >= e->paths.size()) {
            PJ_LOG(3, (THIS_FILE, "check all path from gslb, but failed"));
            hangup = fail(*e, "alloc timeout", "Media init error: Alloc relay error");
        } else {
            const auto& path = e->paths[e->path_idx];
            // Opened on the first try of a path and kept for its repeats, so an answer to an
            // earlier request still arrives on the same port.
            if (!e->sock) {
                asio::error_code ec;
                e->sock = std::make_unique<asio::ip::udp::socket>(*e->io);
                e->sock->open(asio::ip::udp::v4(), ec);
                if (!ec)
                    e->sock->bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), ec);
                if (ec) {
                    PJ_LOG(2, (THIS_FILE, "alloc socket error: %s; check another path", ec.message().c_str()));
                    close_sock(*e);
                    // A socket error costs the path: the next one is tried 200 ms later, and past
                    // the last one the size check above ends the set-up.
                    ++e->path_idx;
                    e->tries = 0;
                    pj_time_val d{0, long(kAllocIntervalMs)};
                    pj_timer_heap_schedule(e->heap, &e->timer, &d);
                    return;
                }
                // The read is opened before the first send. An answer that comes at once still
                // waits for the mutex held here, and by then the state is RELAY_END_ALLOC_SENT.
                start_read(e);
            }
            // the multi alloc request of this path
            pj_relay_msg m{};
            pj_relay_msg_create(&m, e->session_key, RELAY_MULTI_ALLOC_REQUEST, 0, 0, false, false, false);
            if (e->without_gslb)
                m.hdr.version = RELAY_MSG_WITHOUT_GSLB_VERSION;
            // The request lists every relay of the path, though it is sent to the first one only.
            // They all share the configured relay port.
            for (std::uint32_t ip : path)
                if (ip && m.addr_count < RELAY_MSG_MAX_ADDRS)
                    m.addrs[m.addr_count++] = pj_relay_addr{ip, e->relay_port};
            // Collected line by line and component by component, the same order in which
            // on_alloc_response hands out the keys of the answer.
            std::vector<std::uint32_t> keys;
            for (pjmedia_transport* tp : e->tps) {
                pj_relay_session* s = pjmedia_relay_get_session(tp);
                unsigned n = pj_relay_session_get_comp_cnt(s);
                if (m.tp_count < RELAY_MSG_MAX_TRANSPORTS && n > 0)
                    m.tp_kinds[m.tp_count++] = pj_relay_session_get_proto(s) == 1 ? 1 : 0;
                for (unsigned c = 0; c < n; ++c) {
                    std::uint32_t k = 0;
                    pj_relay_session_get_component_server_key(s, c, &k);
                    keys.push_back(k);
                }
            }
            // Only for a path that came with the call, where the offer has already named these
            // keys. After discovery the request goes without keys, and the new offer tells the
            // peer what the relay gave.
            if (e->without_gslb)
                for (std::uint32_t k : keys)
                    if (m.key_count < RELAY_MSG_MAX_KEYS)
                        m.keys[m.key_count++] = k;
            std::uint8_t buf[RELAY_MSG_MAX_LEN];
            pj_relay_msg_meta meta{buf, 0, sizeof buf};
            pj_status_t st = pj_relay_msg_encode(&m, &meta);
            e->sent_to = make_addr(path[0], e->relay_port);
            if (st == PJ_SUCCESS) {
                ::sendto(e->sock->native_handle(), buf, meta.len, MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&e->sent_to), sizeof e->sent_to);
                PJ_LOG(4, (THIS_FILE, "on_alloc_timer RELAY_MULTI_ALLOC_REQUEST session key is %s",
                           pj_relay_key_tag(e->session_key).c_str()));
                // Logged for the first try of a path only, not for its many repeats.
                if (e->tries == 0)
                    ktrl_engine_log_write(2, "$RelayPathAlloc$0$1", THIS_FILE, "path_len%u|tp_cnt%u|path%s:%u-",
                                          unsigned(m.addr_count), unsigned(m.tp_count), dotted(path[0]).c_str(),
                                          unsigned(e->relay_port));
                e->state = RELAY_END_ALLOC_SENT;
            } else {
                PJ_LOG(2, (THIS_FILE, "pj_relay_msg_encode error in on_alloc_timer error: %d", st));
                // A message that cannot be encoded would fail the same way on each repeat, so the
                // path is dropped at once.
                close_sock(*e);
                ++e->path_idx;
                e->tries = 0;
            }
            ++e->tries;
            pj_time_val d{0, long(kAllocIntervalMs)};
            pj_timer_heap_schedule(e->heap, &e->timer, &d);
        }
    }
    // The mutex is released by now. This does nothing unless the paths ran out.
    hangup.run();
}

// An UPDATE, else (a peer that does not take it) a re-INVITE; false when neither could go now.
bool send_new_offer(pjsua_call_id call_id)
{
    PJ_LOG(3, (THIS_FILE, "send new sdp for relay update with keys and path"));
    return pjsua_call_update2(call_id, nullptr, nullptr) == PJ_SUCCESS ||
           pjsua_call_reinvite2(call_id, nullptr, nullptr) == PJ_SUCCESS;
}

void on_alloc_response(const std::shared_ptr<RelayEnd>& e, std::size_t n)
{
    bool offer = false;
    pjsua_call_id call_id = PJSUA_INVALID_ID;
    {
        std::lock_guard lock(e->mutex);
        // Drops an answer that comes after the set-up was stopped, or a second answer to a
        // repeated request.
        if (e->state != RELAY_END_ALLOC_SENT)
            return;
        const asio::ip::udp::endpoint expected(asio::ip::address_v4(ntohl(e->sent_to.sin_addr.s_addr)),
                                               ntohs(e->sent_to.sin_port));
        // the answer must come from the relay the request went to
        if (e->from != expected) {
            PJ_LOG(3, (THIS_FILE, "alloc response from %s:%u ignored: not the relay asked",
                       e->from.address().to_string().c_str(), unsigned(e->from.port())));
            return;
        }
        pj_relay_msg m{};
        pj_relay_msg_next next{};
        const unsigned total = comp_total(*e);
        // The key count must match exactly, since the loop below indexes the keys by component. A
        // bad answer changes no state: the read is opened again and the timer goes on asking until
        // the path's tries run out.
        if (pj_relay_msg_decode(&m, e->rbuf.data(), n, &next) != PJ_SUCCESS || m.hdr.type != RELAY_ALLOC_RESPONSE ||
            m.result != 1 || m.key_count != total) {
            ktrl_engine_log_write(2, "$RelayPrepare$2$1", THIS_FILE, "alloc result not ok");
            PJ_LOG(3, (THIS_FILE, "alloc result not ok."));
            return;
        }
        std::string tags;
        for (unsigned i = 0; i < m.key_count; ++i)
            tags += pj_relay_key_tag(m.keys[i]) + "-";
        ktrl_engine_log_write(2, "Recv_Allocate", THIS_FILE, "%u|%s", unsigned(m.key_count), tags.c_str());
        const auto& path = e->paths[e->path_idx];
        // Finds the last relay of the path: for {A, B, 0, 0} it is 1, so A becomes the local relay
        // and B the remote one. With a single relay both are A.
        unsigned last = 0;
        for (unsigned i = 0; i < 4; ++i)
            if (path[i])
                last = i;
        ktrl_engine_log_write(2, "$RelayPath$0$1", THIS_FILE, "Relay Path|%s:%u-", dotted(path[0]).c_str(),
                              unsigned(e->relay_port));
        const sockaddr_in local = make_addr(path[0], e->relay_port);
        const sockaddr_in remote = make_addr(path[last], e->relay_port);
        unsigned k = 0;
        for (pjmedia_transport* tp : e->tps) {
            pj_relay_session* s = pjmedia_relay_get_session(tp);
            for (unsigned c = 0; c < pj_relay_session_get_comp_cnt(s); ++c, ++k) {
                pj_relay_session_set_local_relay_addr(s, c, &local, m.keys[k], e->session_key, e->strategy);
                pj_relay_session_set_remote_relay_addr(s, c, &remote, m.keys[k], e->session_key, e->strategy);
                if (!e->without_gslb)
                    pj_relay_session_set_getrelaypath(s, false);
                pj_relay_session_start_relay(s, c);
            }
        }
        // From here on on_alloc_timer sends no more requests, and closing the socket makes
        // start_read's handler open no new read.
        e->state = RELAY_END_ALLOCED;
        close_sock(*e);
        pj_timer_heap_cancel(e->heap, &e->timer);
        if (e->without_gslb) {
            PJ_LOG(3, (THIS_FILE, "Don't send UPDATE for relay."));
        } else {
            ktrl_engine_log_write(2, "$RelayPrepare$0$1", THIS_FILE, "alloc success");
            offer = true;
        }
        call_id = e->call_id;
    }
    // Sent with the mutex released. If it cannot go now, this counts as try 1 and the same timer
    // takes over the repeats.
    if (offer && !send_new_offer(call_id)) {
        std::lock_guard lock(e->mutex);
        e->offer_pending = true;
        e->offer_tries = 1;
        pj_time_val d{0, long(kOfferRetryMs)};
        pj_timer_heap_schedule(e->heap, &e->timer, &d);
    }
}

void start_read(const std::shared_ptr<RelayEnd>& e)
{
    // The pending read holds only a weak reference, so it does not keep a dropped end alive. The
    // caller holds the end's mutex and has a socket open.
    std::weak_ptr<RelayEnd> weak = e;
    asio::ip::udp::socket* sock = e->sock.get();
    sock->async_receive_from(asio::buffer(e->rbuf), e->from, [weak, sock](const asio::error_code& ec, std::size_t n) {
        auto sp = weak.lock();
        if (!sp || ec == asio::error::operation_aborted)
            return;
        if (!ec)
            on_alloc_response(sp, n);
        // Taken only after on_alloc_response has returned, as that locks the same mutex. The
        // socket pointer is only compared: if the path changed meanwhile, the new socket has its
        // own read, and this chain ends.
        std::lock_guard lock(sp->mutex);
        if (sp->sock.get() == sock && sp->state == RELAY_END_ALLOC_SENT)
            start_read(sp);
    });
}

std::shared_ptr<RelayEnd> make_end(Call& c)
{
    // Copies the names, key and settings the set-up needs, so the timer, read and discovery thread
    // work from the end and not from the call.
    auto e = std::make_shared<RelayEnd>();
    e->self = e;
    e->call_id = c.index;
    e->session_key = c.relay_session_key;
    pjsip_endpoint* endpt = pjsua_get_pjsip_endpt();
    e->io = pjsip_endpt_get_ioqueue(endpt);
    e->heap = pjsip_endpt_get_timer_heap(endpt);
    const pjsua_relay_settings rs = pjsua_media_get_relay_settings();
    e->relay_port = std::uint16_t(rs.relay_port);
    e->gslb_server = rs.gslb_server;
    e->caller = c.caller_user;
    e->callee = c.callee_user;
    // The lines in use, or, while the answer is being taken in, the provisional ones.
    const bool prov = c.med_cnt == 0;
    const unsigned n = prov ? c.med_prov_cnt : c.med_cnt;
    // (under SRTP the relay transport is the wrapper's member)
    for (unsigned i = 0; i < n; ++i) {
        const CallMedia& m = prov ? c.media_prov[i] : c.media[i];
        pjmedia_transport* tp = m.tp_orig ? m.tp_orig : m.tp;
        // Lines without a relay session are skipped, so the list may be shorter than the call's
        // lines, or empty; the start functions check for that.
        if (tp && pjmedia_relay_get_session(tp))
            e->tps.push_back(tp);
    }
    // The bare pointer given to the timer is the same value used as the registry key below. The
    // end must be registered before the timer is scheduled, or on_alloc_timer would not find it
    // and the set-up would stall.
    pj_timer_entry_init(&e->timer, 0, e.get(), &on_alloc_timer);
    EndRegistry& r = ends();
    std::lock_guard lock(r.mutex);
    r.live[e.get()] = e;
    return e;
}

void write_paths(RelayEnd& e, const std::vector<std::array<std::uint32_t, 4>>& paths, int strategy)
{
    // Starts again from the first path with a fresh try count. Callers hold the end's mutex.
    e.paths = paths;
    e.path_idx = 0;
    e.tries = 0;
    e.strategy = strategy;
    // Takes the relays of all the paths, not just the first, because any of them may end up in
    // use. The list is given to each transport before the first request goes out.
    std::vector<std::uint32_t> trusted;
    for (const auto& p : paths)
        for (std::uint32_t ip : p)
            if (ip)
                trusted.push_back(ip);
    const pjsua_relay_settings rs = pjsua_media_get_relay_settings();
    if (std::uint32_t ip = host_ip(rs.relay, nullptr))
        trusted.push_back(ip);
    for (pjmedia_transport* tp : e.tps) {
        pj_relay_session_set_strategy(pjmedia_relay_get_session(tp), strategy);
        pjmedia_relay_set_trusted_relays(tp, trusted);
    }
}

// The discovery exchange, on its own thread: up to three retries a second apart when the service cannot be
// reached.
void query_paths(std::shared_ptr<RelayEnd> e, gslb_server server, gslb_msg req)
{
    // The arguments are copies and the shared_ptr keeps the end alive, as the thread is detached
    // and may outlast the call.
    gslb_msg rsp;
    pj_status_t st = PJ_GSLB_ECONNECT;
    for (unsigned attempt = 0; attempt <= kGslbRetries; ++attempt) {
        st = gslb_query(server, req, &rsp, kGslbTimeoutMs);
        // a refused or closed connection is tried again; an answer (or a time-out) is final
        if (st != PJ_GSLB_ECONNECT && st != PJ_GSLB_ECLOSED)
            break;
        PJ_LOG(3, (THIS_FILE, "gslb connect error %d", st));
        {
            // Lets the thread leave early when relay_end_stop has set the state to failed. The
            // lock is not held during the query or the pause, so stopping a call never waits for
            // them.
            std::lock_guard lock(e->mutex);
            if (e->state != RELAY_END_CONNECTING && e->state != RELAY_END_WAITING)
                return;
        }
        if (attempt < kGslbRetries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    Hangup hangup;
    {
        // The state is checked again, since the call may have ended during the last query; its
        // result is then dropped without a hang-up.
        std::lock_guard lock(e->mutex);
        if (e->state != RELAY_END_CONNECTING && e->state != RELAY_END_WAITING)
            return;
        if (st == PJ_GSLB_ECONNECT || st == PJ_GSLB_ECLOSED) {
            hangup = fail(*e, "get relay path connect error", "Media init error: Connect gslb error");
        } else if (st != PJ_SUCCESS || rsp.type != GSLB_MSG_RELAY_PATH_RESPONSE) {
            hangup = fail(*e, "get relay path msg error", "Media init error: Receive relay path error");
        } else if (rsp.relay_path_rsp.result != 0 || rsp.relay_path_rsp.path_cnt == 0) {
            PJ_LOG(3, (THIS_FILE, "result not ok"));
            hangup = fail(*e, "get relay path result error", "Media init error: Receive relay path error");
        } else {
            const auto& r = rsp.relay_path_rsp;
            std::vector<std::array<std::uint32_t, 4>> paths;
            std::string text = "-";
            for (unsigned i = 0; i < r.path_cnt && i < GSLB_MAX_RELAY_PATHS; ++i) {
                std::array<std::uint32_t, 4> p{};
                unsigned n = 0;
                // Closes gaps in the answer: {A, 0, B, 0} becomes {A, B, 0, 0}. The alloc code
                // relies on entry 0 being a real relay, as it sends there.
                for (unsigned j = 0; j < GSLB_MAX_RELAY_PATH_LEN; ++j)
                    if (r.paths[i][j])
                        p[n++] = r.paths[i][j];
                if (n == 0)
                    continue;
                paths.push_back(p);
                text += ":";
                for (unsigned j = 0; j < n; ++j)
                    text += std::to_string(p[j]) + ":";
                text += "-";
            }
            // The service may report paths that hold only zeros; with none left this is a failure
            // like an empty answer.
            if (paths.empty()) {
                hangup = fail(*e, "get relay path result error", "Media init error: Receive relay path error");
            } else {
                ktrl_engine_log_write(2, "Recv_GetRelayPath", THIS_FILE, "%d|%u|%s", r.strategy,
                                      unsigned(paths.size()), text.c_str());
                write_paths(*e, paths, r.strategy);
                e->state = RELAY_END_PATHS_KNOWN;
                PJ_LOG(3, (THIS_FILE, "Start relay alloc after get relay path from GSLB"));
                // Hands the work from this thread to the event loop, where on_alloc_timer sends
                // the first request.
                pj_time_val d{0, 0};
                pj_timer_heap_schedule(e->heap, &e->timer, &d);
            }
        }
    }
    hangup.run();
}

} // namespace

int relay_end_state(const Call& c)
{
    if (!c.relay_end)
        return RELAY_END_IDLE;
    std::lock_guard lock(c.relay_end->mutex);
    return c.relay_end->state;
}

void relay_end_stop(Call& c)
{
    // Moving the pointer out leaves the call without an end, so a new one can be started. The
    // local reference keeps the end alive until it is out of the registry.
    std::shared_ptr<RelayEnd> e = std::move(c.relay_end);
    if (!e)
        return;
    {
        std::lock_guard lock(e->mutex);
        // The failed state is the stop signal for the discovery thread, the timer and the read. A
        // finished set-up keeps its state. No hang-up is sent from here.
        if (e->state != RELAY_END_ALLOCED)
            e->state = RELAY_END_FAILED;
        e->tps.clear();
        close_sock(*e);
        pj_timer_heap_cancel(e->heap, &e->timer);
    }
    EndRegistry& r = ends();
    std::lock_guard lock(r.mutex);
    r.live.erase(e.get());
}

pj_status_t relay_end_start_known_path(Call& c)
{
    // A call has one end at a time; relay_end_stop has to come before another start.
    if (c.relay_end) {
        PJ_LOG(3, (THIS_FILE, "start_relay_end_without_GetRelayPath: relay end already started"));
        return PJ_EINVALIDOP;
    }
    auto e = make_end(c);
    c.relay_end = e;
    std::lock_guard lock(e->mutex);
    if (e->tps.empty()) {
        PJ_LOG(2, (THIS_FILE, "Call %d: no relay transport to set up", c.index));
        return PJ_EINVALIDOP;
    }
    PJ_LOG(3, (THIS_FILE, "start_relay_end_without_GetRelayPath: choose the 1st path ONLY. total path_cnt %d",
               c.relay_path.path_cnt));
    std::array<std::uint32_t, 4> p{};
    for (unsigned i = 0; i < c.relay_path.first_path_ip_cnt && i < 4; ++i)
        p[i] = c.relay_path.first_path_ip[i];
    // The path came with the call (the service's "VR", or a forced one): the relay has the keys of the
    // offer already, the peer reads them from it, and no new offer is needed.
    e->without_gslb = true;
    // A list of one path: if that relay stays silent for its 200 tries, there is nothing to move
    // on to and the call is hung up.
    write_paths(*e, {p}, c.relay_path.strategy);
    ktrl_engine_log_write(2, "Recv_GetRelayPath", THIS_FILE, "%d|1|-:%u:-", c.relay_path.strategy, p[0]);
    e->state = RELAY_END_PATHS_KNOWN;
    PJ_LOG(3, (THIS_FILE, "Start relay alloc after get relay path from SDP"));
    pj_time_val d{0, 0};
    pj_timer_heap_schedule(e->heap, &e->timer, &d);
    return PJ_SUCCESS;
}

pj_status_t relay_end_start_discovery(Call& c)
{
    if (c.relay_end) {
        PJ_LOG(3, (THIS_FILE, "start_relay_end: relay end already started"));
        return PJ_EINVALIDOP;
    }
    auto e = make_end(c);
    c.relay_end = e;
    // Held to the end of the function, so the discovery thread cannot look at the state before it
    // is set up.
    std::lock_guard lock(e->mutex);
    PJ_LOG(3, (THIS_FILE, "start_relay_end enter relay_end_info.state %d", e->state));
    if (e->tps.empty())
        return PJ_EINVALIDOP;
    gslb_server server;
    if (!gslb_parse_host_port(e->gslb_server, &server.host, &server.port)) {
        // Running the hang-up with the mutex held is fine here, as it is only posted to the event
        // loop.
        fail(*e, "get relay path sock create error", "Media init error: Start gslb error").run();
        return PJ_EINVALIDOP;
    }
    server.transport = gslb_transport::tcp;
    gslb_msg req;
    gslb_msg_create(&req, GSLB_MSG_RELAY_PATH_REQUEST, 100);
    sockaddr_in a{};
    pj_relay_session* s0 = pjmedia_relay_get_session(e->tps[0]);
    // The address is sent in host order; when the session has none yet, the field keeps the value
    // gslb_msg_create gave it.
    if (pj_relay_session_get_local_private_addr(s0, 0, &a) == PJ_SUCCESS)
        req.relay_path_req.caller_addr = ntohl(a.sin_addr.s_addr);
    req.relay_path_req.caller_number = e->caller;
    req.relay_path_req.callee_number = e->callee;
    PJ_LOG(3, (THIS_FILE, "Send_GetRelayPath caller_number %s| callee_number %s", e->caller.c_str(),
               e->callee.c_str()));
    ktrl_engine_log_write(2, "Send_GetRelayPath", THIS_FILE, "%u|%u|%s|%s", req.relay_path_req.caller_addr,
                          req.relay_path_req.callee_addr, e->caller.c_str(), e->callee.c_str());
    // Must be set before the thread gets the mutex: query_paths gives up in any state other than
    // connecting or waiting.
    e->state = RELAY_END_WAITING;
    std::thread(query_paths, e, server, req).detach();
    return PJ_SUCCESS;
}

} // namespace pjsua_detail
