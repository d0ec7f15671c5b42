// The relay session (see the header): direct path and relay path of each component, channel choice,
// data messages both ways.
#include "pjrelay/relay_session.h"

#include "pjlib/byteorder.h"
#include "pjlib/ioqueue.h"
#include "pjlib/log.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjmedia/media_allow.h"
#include "pjmedia/transport_udp.h"

#include <asio.hpp>

#include <arpa/inet.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

// Runs the two ways media can travel for up to two components, a direct UDP path to the peer and a
// path through a relay over UDP or TCP, and picks which one carries the data. Creating a session
// opens the direct sockets and asks for public addresses; the owner then supplies remote or relay
// addresses and keys and starts the direct trial and the relay. Timers and socket handlers move
// the per-component states, and handle_msg turns each decoded message into a state change, a reply
// or a delivery. State lives under the session mutex. Owner callbacks are queued there and run
// after it is released, under cb_mutex.
#define THIS_FILE "relay_session"

namespace {

// Size of the receive buffers and of the send buffer. encode passes it on as the capacity, so a
// message has to fit in 2000 bytes with its header.
constexpr std::size_t kBufLen = 2000;
constexpr int kRcvBuf = 1 << 20;
// Added to the current time when *last_msg_time is written, so the owner reads a point 30 s after
// the last message, not the time of the message itself.
constexpr std::int64_t kLastMsgSlackMs = 30000;
// Serves both as the lifetime a direct packet grants and as the interval at which that lifetime is
// checked.
constexpr std::int64_t kAliveMs = 10000;

// The kind sits in the low 8 bits of a timer entry's id and the component index above it. For
// component 1, T_RELAY_KA (3) gives 1 << 8 | 3 = 259, which timer_cb splits back into 259 & 0xff =
// 3 and 259 >> 8 = 1.
enum TimerKind { T_PUBADDR = 1, T_P2P, T_RELAY_KA, T_CONNECT, T_PEER_DISC, T_ALIVE };

// An address counts as set only with both parts non-zero. A public address taken from discovery
// has port 0 and so does not pass this test.
bool addr_set(const sockaddr_in& a) { return a.sin_addr.s_addr != 0 && a.sin_port != 0; }
// Both sides are in network byte order, so they are compared without conversion.
bool same_addr(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
sockaddr_in make_addr(std::uint32_t ip_host, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip_host);
    a.sin_port = htons(port);
    return a;
}
std::string addr_text(const sockaddr_in& a)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}
asio::ip::udp::endpoint to_udp(const sockaddr_in& a)
{
    return {asio::ip::address_v4(ntohl(a.sin_addr.s_addr)), ntohs(a.sin_port)};
}
// A sender that is not IPv4 becomes address 0, which matches no address that addr_set accepts, so
// its messages find no source.
sockaddr_in from_udp(const asio::ip::udp::endpoint& e)
{
    return make_addr(e.address().is_v4() ? e.address().to_v4().to_uint() : 0, e.port());
}

} // namespace

// One component with its two independent state machines, p2p_state and relay_state, and the
// channel that says which path data takes. Socket handlers keep a raw pointer to it, which holds
// because it lies inside the session they lock first. It is touched under the session mutex,
// except for buffers that an outstanding read is filling.
struct relay_comp {
    unsigned idx = 0;
    sockaddr_in pub_srv{}, alt_srv{};
    bool has_alt = false;
    // selected is the remote address that answered the direct trial; keep-alives and data go there
    // once the direct path is ready.
    sockaddr_in local_priv{}, local_pub{}, rem_priv{}, rem_pub{}, selected{};
    int p2p_state = PJ_RELAY_P2P_NONE;
    // Rounds already sent, compared with the configured limits. p2p_tries starts again at 0 with
    // each start of the trial.
    unsigned pub_tries = 0, p2p_tries = 0;
    pj_timer_entry pub_timer, p2p_timer;
    std::unique_ptr<asio::ip::udp::socket> p2p_sock;
    std::array<std::uint8_t, kBufLen> p2p_rbuf{};
    asio::ip::udp::endpoint p2p_from;

    sockaddr_in local_relay{}, remote_relay{};
    // Zero means no key. Heartbeats and data are created with comp_key; public-address, confirm
    // and dealloc requests are created with whole_key, and the latter two carry comp_key in a
    // separate field.
    std::uint32_t server_key = 0, comp_key = 0, whole_key = 0;
    int relay_state = PJ_RELAY_INIT;
    // Counts confirm requests first and, after the relay has confirmed, heartbeats. It is reset
    // between the two phases so each has the full number of tries.
    std::uint16_t relay_tries = 0;
    pj_timer_entry relay_ka_timer;
    std::unique_ptr<asio::ip::udp::socket> relay_udp;
    std::unique_ptr<asio::ip::tcp::socket> relay_tcp;
    unsigned relay_gen = 0; // a new relay socket makes the old one's late handlers stale
    std::array<std::uint8_t, kBufLen> relay_rbuf{};
    asio::ip::udp::endpoint relay_from;
    pj_relay_stream_reader tcp_in;
    // The front entry is the one being written and stays queued until the write ends. Adding at
    // the back of a deque leaves references to its elements valid, so the buffer handed to asio
    // does not move.
    std::deque<std::vector<std::uint8_t>> tcp_out;
    bool tcp_writing = false;
    pj_timer_entry connect_timer;
    // Drives both the retry limit and the growing delay. It goes back to 0 when an established
    // connection is lost, which allows a full new series of attempts.
    unsigned connect_attempts = 0;
    pj_timer_entry peer_disc_timer;

    int channel = PJ_RELAY_CHANNEL_NONE;
    std::uint16_t seq = 0;
    // Shared by all outgoing messages of the component. Reuse works because a UDP send is finished
    // on return and the TCP queue takes a copy, both under the lock.
    std::array<std::uint8_t, kBufLen> tx{};

    // Returns the value before stepping, so the series runs 0, 1, ... 65534 and then 0 again.
    std::uint16_t next_seq()
    {
        // the counter skips 65535
        std::uint16_t s = seq;
        seq = seq >= 65534 ? 0 : std::uint16_t(seq + 1);
        return s;
    }
};

// Kept alive by its own `self` reference until destroy and by handlers that are running. The
// `mutex` guards states, keys and addresses. A callback may call back into the session and take
// `mutex` while cb_mutex is held, so cb_mutex must not be taken with `mutex` held, or two threads
// could wait for each other.
struct pj_relay_session : std::enable_shared_from_this<pj_relay_session> {
    pj_relay_session_cfg cfg;
    pj_relay_session_cb cb;
    void* user_data = nullptr;
    std::mutex mutex;
    std::vector<std::function<void()>> pending; // owner callbacks, run after the lock is let go
    // Held while an owner callback runs (taken after `mutex` is let go); destroy waits on it, so that no
    // callback runs once destroy has returned. Recursive: a callback may destroy its session.
    std::recursive_mutex cb_mutex;
    unsigned comp_cnt = 0;
    // Storage for two components; the first comp_cnt are in use, and create rejects a larger
    // count.
    relay_comp comps[2];
    int role = 0;
    bool get_relay_path = false;
    // With 1, a ready relay is preferred to a public direct path, while a private direct path
    // still wins. With other values a ready direct path of either kind keeps the channel.
    int strategy = 0;
    std::uint32_t gslb_pubaddr = 0;
    // Owned by the caller and written on each message handled, so it has to stay valid until the
    // session is destroyed.
    std::int64_t* last_msg_time = nullptr;
    // A deadline, not a timestamp: the moment at which the direct path counts as silent.
    std::int64_t alive_time = 0;
    pj_timer_entry alive_timer;
    bool forced_relay = false;
    // Atomic because run_callbacks and deliver read it without holding the mutex.
    std::atomic<bool> destroying{false};
    pj_relay_clock clock;
    std::shared_ptr<pj_relay_session> self; // released by destroy

    // Milliseconds from the clock the owner set, or else from the timer heap. The deadlines are
    // formed and compared with this one source.
    std::int64_t now()
    {
        if (clock)
            return clock();
        pj_time_val t = pj_timer_heap_now(cfg.timer_heap);
        return PJ_TIME_VAL_MSEC(t);
    }
};

namespace {

// Sessions that are alive, for the timer callbacks: a timer entry names its session by address and the
// callback finds it here (or not, once it is destroyed) before it touches it.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, std::weak_ptr<pj_relay_session>> live;
};
// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
Registry& registry()
{
    static Registry r;
    return r;
}
// Returns a strong reference, so a session destroyed during the timer callback is not freed before
// the callback ends. The registry lock is released before the session lock is taken.
std::shared_ptr<pj_relay_session> find_live(const void* p)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.live.find(p);
    return it == r.live.end() ? nullptr : it->second.lock();
}

// Tests `destroying` before each callback, because an earlier one in the same batch may have
// destroyed the session.
void run_callbacks(pj_relay_session* s, std::vector<std::function<void()>>& todo)
{
    std::lock_guard cb(s->cb_mutex);
    for (auto& f : todo)
        if (!s->destroying)
            f();
}

// Holds the session lock; on release runs the owner callbacks queued meanwhile, without the lock. A media
// thread's send (`deferred`) hands them to the event loop instead: the sender may hold its stream's locks,
// which a receive callback in progress (under cb_mutex) may be waiting for.
class Locked {
public:
    // Pass deferred = true where the calling thread may hold locks that an owner callback also
    // needs.
    explicit Locked(pj_relay_session* s, bool deferred = false) : s_(s), deferred_(deferred) { s_->mutex.lock(); }
    // The order matters: the queue is emptied and the weak reference taken while the lock is still
    // held, since another thread may change both as soon as it is released. Callbacks then run
    // without the lock, so they can call session functions that lock it themselves.
    ~Locked()
    {
        std::vector<std::function<void()>> todo;
        todo.swap(s_->pending);
        std::weak_ptr<pj_relay_session> weak = deferred_ && !todo.empty() ? s_->self : nullptr;
        s_->mutex.unlock();
        if (todo.empty())
            return;
        if (!deferred_) {
            run_callbacks(s_, todo);
            return;
        }
        // Only a weak reference travels with the post, so queued callbacks do not keep a destroyed
        // session alive; they are dropped if it has gone.
        asio::post(*s_->cfg.ioqueue, [weak, todo = std::move(todo)]() mutable {
            if (auto sp = weak.lock())
                run_callbacks(sp.get(), todo);
        });
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pj_relay_session* s_;
    bool deferred_;
};

// Call with the session mutex held. It only queues; the callback runs when a Locked releases the
// mutex, so code after this call still runs before the owner hears of it.
void notify_state(pj_relay_session* s, int kind, pj_status_t status)
{
    if (s->cb.on_state)
        s->pending.push_back([s, kind, status] { s->cb.on_state(s, kind, status); });
}
void notify_channel(pj_relay_session* s, relay_comp& c)
{
    // Only component 0 reports channel changes. The value is copied into the callback, as the
    // channel may have changed again by the time it runs.
    if (c.idx == 0 && s->cb.on_channel_switch) {
        int ch = c.channel;
        s->pending.push_back([s, ch] { s->cb.on_channel_switch(s, ch); });
    }
}
// The single place where the channel changes after creation. Setting the same channel again does
// nothing, so the owner is not told twice.
void set_channel(pj_relay_session* s, relay_comp& c, int ch)
{
    if (c.channel == ch)
        return;
    PJ_LOG(4, (THIS_FILE, "comp %u channel %d -> %d", c.idx, c.channel, ch));
    c.channel = ch;
    notify_channel(s, c);
}

// Re-arms a timer: the entry is cancelled first, because an entry already in the heap must not be
// scheduled again. A delay of 1500 ms becomes 1 s and 500 ms. Callers that pass no `failed` ignore
// a scheduling error.
void schedule(pj_relay_session* s, pj_timer_entry* e, unsigned ms, bool* failed = nullptr)
{
    pj_timer_heap_cancel(s->cfg.timer_heap, e);
    pj_time_val d{long(ms / 1000), long(ms % 1000)};
    pj_status_t st = pj_timer_heap_schedule(s->cfg.timer_heap, e, &d);
    if (failed)
        *failed = st != PJ_SUCCESS;
}
void cancel(pj_relay_session* s, pj_timer_entry* e) { pj_timer_heap_cancel(s->cfg.timer_heap, e); }

// The two ready states differ only in which remote address answered, private or public.
bool p2p_ready(const relay_comp& c)
{
    return c.p2p_state == PJ_RELAY_P2P_PRIVATE_READY || c.p2p_state == PJ_RELAY_P2P_PUBLIC_READY;
}

// Encodes msg into the component's send buffer; the byte count, or 0 on error.
std::size_t encode(relay_comp& c, pj_relay_msg& msg)
{
    pj_relay_msg_meta meta{c.tx.data(), 0, c.tx.size()};
    return pj_relay_msg_encode(&msg, &meta) == PJ_SUCCESS ? meta.len : 0;
}

// Sends through the native socket so that the call neither blocks nor queues. A full socket buffer
// comes back as an error status and the datagram is not retried.
pj_status_t udp_send(asio::ip::udp::socket* sock, const sockaddr_in& to, const std::uint8_t* p, std::size_t n)
{
    // Both a missing and a closed socket end here, so callers need not test for them.
    if (!sock || !sock->is_open())
        return PJ_EINVALIDOP;
    if (!pjmedia_media_allowed(to))
        return PJ_SUCCESS; // the test filter drops it as the network would
    ssize_t r = ::sendto(sock->native_handle(), p, n, MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return r < 0 ? PJ_STATUS_FROM_OS(errno) : PJ_SUCCESS;
}

void end_relay(pj_relay_session* s, relay_comp& c);
void tcp_disconnected(pj_relay_session* s, relay_comp& c);
void start_tcp_write(pj_relay_session* s, relay_comp& c);

// Sends a relay-path message of c (over TCP or to the relay over UDP).
pj_status_t relay_send(pj_relay_session* s, relay_comp& c, const std::uint8_t* p, std::size_t n)
{
    // The TCP branch copies the bytes, so the caller may reuse its buffer at once. Success there
    // means queued, not sent.
    if (s->cfg.proto == 1) {
        if (!c.relay_tcp || !c.relay_tcp->is_open())
            return PJRELAY_ESESSIONNOTREADY;
        // The limit includes the message being written: with 64 entries queued the next is refused
        // with PJ_EBUSY, which send_data does not take for a lost connection. This bounds memory
        // when the relay reads slowly.
        if (c.tcp_out.size() >= 64)
            return PJ_EBUSY;
        c.tcp_out.emplace_back(p, p + n);
        start_tcp_write(s, c);
        return PJ_SUCCESS;
    }
    return udp_send(c.relay_udp.get(), c.local_relay, p, n);
}

// With a socket the request goes straight to `to`; with a null socket it takes the relay path and
// `to` is not read, so callers there pass null for both.
void send_hb_req(pj_relay_session* s, relay_comp& c, asio::ip::udp::socket* sock, const sockaddr_in* to)
{
    pj_relay_msg m{};
    pj_relay_msg_create(&m, c.comp_key, RELAY_E2E_HEARTBEAT_REQUEST, 1, std::uint8_t(s->cfg.proto), s->role == 1,
                        false, false);
    m.seq = c.next_seq();
    std::size_t n = encode(c, m);
    if (!n)
        return;
    // A failed send is not reported. The timers send again, and their try counters decide when to
    // give up.
    if (sock)
        udp_send(sock, *to, c.tx.data(), n);
    else
        relay_send(s, c, c.tx.data(), n);
}

void send_pubaddr_req(pj_relay_session* s, relay_comp& c, const sockaddr_in& to)
{
    pj_relay_msg m{};
    pj_relay_msg_create(&m, c.whole_key, RELAY_PUBADDR_REQUEST, 0, 0, s->role == 1, false, false);
    m.seq = c.next_seq();
    if (std::size_t n = encode(c, m))
        udp_send(c.p2p_sock.get(), to, c.tx.data(), n);
}

// ---- timers ------------------------------------------------------------------------------------------

void on_pubaddr_timer(pj_relay_session* s, relay_comp& c)
{
    // While the address is unknown, each firing is one round. With pubaddr_max_try at 3, the first
    // three firings send requests and the fourth finds pub_tries at 3 and gives up.
    if (c.p2p_state == PJ_RELAY_P2P_INIT || c.p2p_state == PJ_RELAY_P2P_REQ_PUBADDR) {
        if (c.pub_tries < s->cfg.pubaddr_max_try) {
            // Both servers are asked in the same round; the first answer moves the state on and a
            // later one is ignored.
            if (c.has_alt) {
                send_pubaddr_req(s, c, c.alt_srv);
                ktrl_engine_log_write(2, "Send_PubaddrRequest", THIS_FILE, "%p|alter", static_cast<void*>(&c));
            }
            send_pubaddr_req(s, c, c.pub_srv);
            ktrl_engine_log_write(2, "Send_PubaddrRequest", THIS_FILE, "%p|master", static_cast<void*>(&c));
            // The state changes only with the first request, and answers are accepted only in that
            // new state.
            if (c.pub_tries++ == 0) {
                c.p2p_state = PJ_RELAY_P2P_REQ_PUBADDR;
                PJ_LOG(4, (THIS_FILE, "comp %u: first public-address request, requiring public address", c.idx));
            }
            schedule(s, &c.pub_timer, s->cfg.pubaddr_try_interval);
            return;
        }
        PJ_LOG(3, (THIS_FILE, "comp %u: no public address after %u rounds (discovery gave %s)", c.idx, c.pub_tries,
                   s->gslb_pubaddr ? "one" : "none"));
        if (s->gslb_pubaddr) {
            // The discovery address serves all components still waiting, so they are settled
            // together and the owner gets one success instead of one result per component.
            for (unsigned i = 0; i < s->comp_cnt; ++i) {
                relay_comp& o = s->comps[i];
                if (o.p2p_state == PJ_RELAY_P2P_INIT || o.p2p_state == PJ_RELAY_P2P_REQ_PUBADDR) {
                    // Discovery gives no port, so it stays 0.
                    // pj_relay_session_get_local_public_addr therefore tests the IP alone.
                    o.local_pub = make_addr(s->gslb_pubaddr, 0);
                    o.p2p_state = PJ_RELAY_P2P_PUBADDR_KNOWN;
                    cancel(s, &o.pub_timer);
                }
            }
            PJ_LOG(3, (THIS_FILE, "public address not fetched: the discovery service's is used"));
            notify_state(s, PJ_RELAY_KIND_PUBADDR, PJ_SUCCESS);
        } else {
            // Without a fallback only this component stops; the others run out of rounds and
            // report on their own.
            c.p2p_state = PJ_RELAY_P2P_STOPPED;
            notify_state(s, PJ_RELAY_KIND_PUBADDR, PJRELAY_ESESSIONTIMEOUT);
        }
        return;
    }
    // After the address is known the same request is repeated at the slower keep-alive interval.
    // Once the direct path is ready or stopped nothing is scheduled here and the repetition ends.
    if (c.p2p_state == PJ_RELAY_P2P_PUBADDR_KNOWN || c.p2p_state == PJ_RELAY_P2P_TRYING) {
        send_pubaddr_req(s, c, c.pub_srv);
        schedule(s, &c.pub_timer, s->cfg.pubaddr_ka_interval);
    }
}

void on_p2p_timer(pj_relay_session* s, relay_comp& c)
{
    if (c.p2p_state == PJ_RELAY_P2P_TRYING) {
        // Returns without re-arming, but the state stays TRYING, so an answer still on its way can
        // make the direct path ready.
        if (c.relay_state == PJ_RELAY_READY)
            return; // the relay came first: the trial ends
        if (c.p2p_tries >= s->cfg.max_try_count) {
            c.p2p_state = PJ_RELAY_P2P_STOPPED;
            ktrl_engine_log_write(2, "Send_HeartbeatRequest", THIS_FILE, "%p|timeout", static_cast<void*>(&c));
            ktrl_engine_log_write(2, "$P2PReady$2$1", THIS_FILE, "try p2p error|%p", static_cast<void*>(&c));
            notify_state(s, PJ_RELAY_KIND_P2P, PJRELAY_ESESSIONTIMEOUT);
            return;
        }
        // The try counts even when neither remote address is set, so the trial ends after
        // max_try_count rounds in any case.
        ++c.p2p_tries;
        // Both addresses are tried in each round. The first answer to arrive decides which one is
        // selected.
        if (addr_set(c.rem_priv)) {
            send_hb_req(s, c, c.p2p_sock.get(), &c.rem_priv);
            ktrl_engine_log_write(2, "Send_HeartbeatRequest", THIS_FILE, "%p|private", static_cast<void*>(&c));
        }
        if (addr_set(c.rem_pub)) {
            send_hb_req(s, c, c.p2p_sock.get(), &c.rem_pub);
            ktrl_engine_log_write(2, "Send_HeartbeatRequest", THIS_FILE, "%p|public", static_cast<void*>(&c));
        }
        schedule(s, &c.p2p_timer, s->cfg.p2p_try_interval);
    } else if (p2p_ready(c)) {
        send_hb_req(s, c, c.p2p_sock.get(), &c.selected);
        schedule(s, &c.p2p_timer, s->cfg.p2p_ka_interval);
    }
}

// Asks the relay to confirm the allocation. The message is created with the whole key and names
// the component through component_key.
void send_confirm(pj_relay_session* s, relay_comp& c)
{
    pj_relay_msg m{};
    pj_relay_msg_create(&m, c.whole_key, RELAY_ALLOC_CONFIRM_REQUEST, 0, std::uint8_t(s->cfg.proto), s->role == 1,
                        false, false);
    m.component_key = c.comp_key;
    if (std::size_t n = encode(c, m))
        relay_send(s, c, c.tx.data(), n);
}

// One timer for three phases: repeat the confirm request while ALLOCING, probe with heartbeats
// while ALLOCED, and keep the path open once READY. In other states it does nothing and is not
// re-armed.
void on_relay_ka_timer(pj_relay_session* s, relay_comp& c)
{
    bool failed = false;
    if (c.relay_state == PJ_RELAY_ALLOCING) {
        if (c.relay_tries >= s->cfg.max_try_count) {
            ktrl_engine_log_write(2, "Send_AllocConfirmRequest", THIS_FILE, "%p|timeout", static_cast<void*>(&c));
            ktrl_engine_log_write(2, "$RelayReady$2$1", THIS_FILE, "alloc confirm timeout|%p", static_cast<void*>(&c));
            // end_relay comes before the report, so the relay is already stopped and the channel
            // already moved when the owner's callback runs.
            end_relay(s, c);
            notify_state(s, PJ_RELAY_KIND_RELAY, PJRELAY_ESESSIONTIMEOUT);
            return;
        }
        ++c.relay_tries;
        send_confirm(s, c);
        ktrl_engine_log_write(2, "Send_AllocConfirmRequest", THIS_FILE, "%p", static_cast<void*>(&c));
        schedule(s, &c.relay_ka_timer, s->cfg.relay_try_interval, &failed);
        // Without a timer no retry or timeout would ever come, so a scheduling failure ends the
        // relay at once.
        if (failed) {
            PJ_LOG(2, (THIS_FILE, "pj_timer_heap_schedule failed at on_relay_ka_timer, comp: %p", static_cast<void*>(&c)));
            ktrl_engine_log_write(2, "$RelayReady$2$1", THIS_FILE, "alloc confirm timeheap error|%p",
                                  static_cast<void*>(&c));
            end_relay(s, c);
            notify_state(s, PJ_RELAY_KIND_RELAY, PJRELAY_ESESSIONTIMER);
        }
        return;
    }
    if (c.relay_state == PJ_RELAY_ALLOCED || c.relay_state == PJ_RELAY_READY) {
        unsigned interval = s->cfg.relay_ka_interval;
        // Over UDP only traffic from the other end shows that the path works, so heartbeats go out
        // at the short interval and are counted. Over TCP the relay may announce the peer with a
        // connect request, so the wait there uses the keep-alive interval and has no limit.
        if (s->cfg.proto == 0 && c.relay_state == PJ_RELAY_ALLOCED) {
            if (c.relay_tries >= s->cfg.max_try_count) {
                ktrl_engine_log_write(2, "Send_RelayE2EHeartbeat", THIS_FILE, "%p|timeout", static_cast<void*>(&c));
                ktrl_engine_log_write(2, "$RelayReady$2$1", THIS_FILE, "try relay timeout|%p", static_cast<void*>(&c));
                end_relay(s, c);
                notify_state(s, PJ_RELAY_KIND_RELAY, PJRELAY_ESESSIONTIMEOUT);
                return;
            }
            ++c.relay_tries;
            interval = s->cfg.relay_try_interval;
        }
        // The null socket selects the relay path.
        send_hb_req(s, c, nullptr, nullptr);
        schedule(s, &c.relay_ka_timer, interval, &failed);
        if (failed)
            notify_state(s, PJ_RELAY_KIND_FAILURE, PJRELAY_ESESSIONTIMER);
    }
}

void start_relay_read(pj_relay_session* s, relay_comp& c);

// Reading starts before the first confirm request, which the zero-delay timer sends, so that its
// answer finds a read waiting.
void on_tcp_connected(pj_relay_session* s, relay_comp& c)
{
    cancel(s, &c.connect_timer);
    c.relay_state = PJ_RELAY_ALLOCING;
    c.relay_tries = 0;
    start_relay_read(s, c);
    schedule(s, &c.relay_ka_timer, 0);
}

// Starts a connection attempt and is also its timeout: if it fires while still CONNECTING, the
// socket is closed and the next attempt begins. In the other relay states a late firing is
// ignored.
void on_connect_timer(pj_relay_session* s, relay_comp& c)
{
    if (c.relay_state != PJ_RELAY_INIT && c.relay_state != PJ_RELAY_CONNECTING &&
        c.relay_state != PJ_RELAY_DISCONNECTED)
        return;
    if (c.relay_tcp) {
        asio::error_code ec;
        c.relay_tcp->close(ec);
        c.relay_tcp.reset();
    }
    if (c.connect_attempts >= s->cfg.connect_max_try) {
        PJ_LOG(3, (THIS_FILE, "connect cnt %u exceed, comp: %u, relay state switch to stop", c.connect_attempts, c.idx));
        end_relay(s, c);
        notify_state(s, PJ_RELAY_KIND_RELAY, PJRELAY_ESESSIONTIMEOUT);
        return;
    }
    c.relay_tcp = std::make_unique<asio::ip::tcp::socket>(*s->cfg.ioqueue);
    // Leftover bytes and queued messages belong to the old connection. A half-received message
    // would otherwise be joined to the first bytes of the new one.
    c.tcp_in = pj_relay_stream_reader{};
    c.tcp_out.clear();
    c.tcp_writing = false;
    // Handlers of the previous socket compare their own number with this and return, even if they
    // were already queued when that socket was closed.
    const unsigned gen = ++c.relay_gen;
    asio::ip::tcp::endpoint to(asio::ip::address_v4(ntohl(c.local_relay.sin_addr.s_addr)), ntohs(c.local_relay.sin_port));
    std::weak_ptr<pj_relay_session> weak = s->self;
    relay_comp* cp = &c;
    c.relay_tcp->async_connect(to, [weak, cp, gen](const asio::error_code& ec) {
        auto sp = weak.lock();
        if (!sp)
            return;
        Locked lock(sp.get());
        // The state test also drops a connect result that arrives after the relay was stopped.
        if (sp->destroying || cp->relay_gen != gen || cp->relay_state != PJ_RELAY_CONNECTING)
            return;
        if (ec) {
            PJ_LOG(4, (THIS_FILE, "comp %u: relay connect failed: %s", cp->idx, ec.message().c_str()));
            return; // the connect timer tries again
        }
        asio::error_code ignore;
        cp->relay_tcp->set_option(asio::socket_base::keep_alive(true), ignore);
        cp->relay_tcp->set_option(asio::ip::tcp::no_delay(true), ignore);
        on_tcp_connected(sp.get(), *cp);
    });
    // The state can be set after async_connect, because asio does not run the handler inside the
    // call and the handler has to wait for the session lock.
    ++c.connect_attempts;
    c.relay_state = PJ_RELAY_CONNECTING;
    PJ_LOG(4, (THIS_FILE, "start connect, comp: %u, relay state switch to connecting", c.idx));
    bool failed = false;
    // The delay grows with each attempt: with connect_backoff at 1000, the attempts wait 1000,
    // 2000 and 3000 ms before the next one.
    schedule(s, &c.connect_timer, c.connect_attempts * s->cfg.connect_backoff, &failed);
    if (failed) {
        end_relay(s, c);
        notify_state(s, PJ_RELAY_KIND_RELAY, PJRELAY_ESESSIONTIMER);
    }
}

void on_peer_disc_timer(pj_relay_session* s, relay_comp& c)
{
    // Evaluated first, because end_relay overwrites relay_state. The peer counts as dead only if
    // it has not come back through the relay and no direct path is ready.
    const bool dead = c.relay_state == PJ_RELAY_PEER_DISCONNECTED && !p2p_ready(c);
    end_relay(s, c);
    if (dead)
        notify_state(s, PJ_RELAY_KIND_FAILURE, PJRELAY_ESESSIONPEERDEAD);
}

// Packets only move the deadline; the timer itself fires every 10 s. If the last packet came 3 s
// after the start, alive_time is 13000: at 10000 the timer re-arms, at 20000 it finds the deadline
// passed and switches. A silent path is thus noticed 10 to 20 s after its last packet.
void on_alive_timer(pj_relay_session* s)
{
    if (s->alive_time > s->now()) {
        bool failed = false;
        schedule(s, &s->alive_timer, unsigned(kAliveMs), &failed);
        if (failed)
            notify_state(s, PJ_RELAY_KIND_FAILURE, PJRELAY_ESESSIONTIMER);
        return;
    }
    // After the switch the timer is not re-armed. Components already on the relay channel are left
    // alone.
    for (unsigned i = 0; i < s->comp_cnt; ++i) {
        relay_comp& c = s->comps[i];
        if (p2p_ready(c) && c.channel != PJ_RELAY_CHANNEL_RELAY) {
            PJ_LOG(3, (THIS_FILE, "on_p2p_alive_detect_timer p2p_alive_time is stale, switch to Relay"));
            set_channel(s, c, PJ_RELAY_CHANNEL_RELAY);
        }
    }
}

void timer_cb(pj_timer_heap_t*, pj_timer_entry* e)
{
    // The entry's user_data is used only as a lookup key here, so nothing is read through it
    // before the session is known to be alive.
    auto sp = find_live(e->user_data);
    if (!sp)
        return;
    pj_relay_session* s = sp.get();
    Locked lock(s);
    // Destroy may have run between the lookup and the lock.
    if (s->destroying)
        return;
    const int kind = e->id & 0xff;
    if (kind == T_ALIVE) {
        on_alive_timer(s);
        return;
    }
    const unsigned ci = unsigned(e->id >> 8);
    // Rejects an id whose component part is outside the session, before it is used as an index.
    if (ci >= s->comp_cnt)
        return;
    relay_comp& c = s->comps[ci];
    switch (kind) {
    case T_PUBADDR: on_pubaddr_timer(s, c); break;
    case T_P2P: on_p2p_timer(s, c); break;
    case T_RELAY_KA: on_relay_ka_timer(s, c); break;
    case T_CONNECT: on_connect_timer(s, c); break;
    case T_PEER_DISC: on_peer_disc_timer(s, c); break;
    default: break;
    }
}

// ---- receiving ---------------------------------------------------------------------------------------

enum Source { SRC_NONE, SRC_PRIVATE, SRC_PUBLIC, SRC_SERVER };

bool all_relays_ready(pj_relay_session* s)
{
    for (unsigned i = 0; i < s->comp_cnt; ++i)
        if (s->comps[i].relay_state != PJ_RELAY_READY)
            return false;
    return true;
}

// Entered from ALLOCED, and over TCP also from PEER_DISCONNECTED when the peer returns. The owner
// can therefore receive the relay success more than once.
void relay_became_ready(pj_relay_session* s, relay_comp& c)
{
    c.relay_state = PJ_RELAY_READY;
    PJ_LOG(4, (THIS_FILE, "recv alloc e2e hb request or response, comp: %u, relay state switch to ready", c.idx));
    // The peer is back, so the timer that would declare it dead must not fire.
    cancel(s, &c.peer_disc_timer);
    // The relay takes the channel unless a direct path has precedence. A private path always has
    // it; a public one has it only when strategy is not 1.
    if (!(p2p_ready(c) && (s->strategy != 1 || c.p2p_state == PJ_RELAY_P2P_PRIVATE_READY))) {
        ktrl_engine_log_write(2, "$RelayChan$0$1", THIS_FILE, "Relay IP%s|key%s|relay_whole_session_key%s",
                              addr_text(c.local_relay).c_str(), pj_relay_key_tag(c.comp_key).c_str(),
                              pj_relay_key_tag(c.whole_key).c_str());
        set_channel(s, c, PJ_RELAY_CHANNEL_RELAY);
    }
    schedule(s, &c.relay_ka_timer, s->cfg.relay_ka_interval);
    // Success is reported for the session as a whole: with two components, the first to become
    // ready only changes its own channel.
    if (all_relays_ready(s)) {
        PJ_LOG(3, (THIS_FILE, "All componets are in ready state. trigger call back to notify media stream"));
        ktrl_engine_log_write(2, "$RelayReady$0$1", THIS_FILE, "relay ready|%p", static_cast<void*>(s));
        notify_state(s, PJ_RELAY_KIND_RELAY, PJ_SUCCESS);
    }
}

// A channel that loses its relay falls back to a ready direct path, else takes `otherwise`.
void relay_channel_fallback(pj_relay_session* s, relay_comp& c, int otherwise)
{
    if (c.p2p_state == PJ_RELAY_P2P_PRIVATE_READY)
        set_channel(s, c, PJ_RELAY_CHANNEL_P2P_PRIVATE);
    else if (c.p2p_state == PJ_RELAY_P2P_PUBLIC_READY)
        set_channel(s, c, PJ_RELAY_CHANNEL_P2P_PUBLIC);
    else
        set_channel(s, c, otherwise);
}

// Stops the relay for good and moves the channel to a ready direct path if there is one. The
// socket is left open here; destroy uses it for the dealloc request and then closes it.
void end_relay(pj_relay_session* s, relay_comp& c)
{
    c.relay_state = PJ_RELAY_STOPPED;
    cancel(s, &c.relay_ka_timer);
    cancel(s, &c.connect_timer);
    cancel(s, &c.peer_disc_timer);
    relay_channel_fallback(s, c, PJ_RELAY_CHANNEL_STOPPED);
}

// May be called from the read, the write and the send side for the same loss: the state test lets
// only the first call act. The relay is not given up but reconnected with a fresh count of
// attempts.
void tcp_disconnected(pj_relay_session* s, relay_comp& c)
{
    if (c.relay_state == PJ_RELAY_STOPPED || c.relay_state == PJ_RELAY_DISCONNECTED)
        return;
    c.relay_state = PJ_RELAY_DISCONNECTED;
    cancel(s, &c.relay_ka_timer);
    relay_channel_fallback(s, c, PJ_RELAY_CHANNEL_DISCONNECTED);
    c.connect_attempts = 0;
    bool failed = false;
    // The zero delay sends the reconnect through on_connect_timer, which closes the old socket and
    // gives the new one its own number, instead of doing it inside the handler that found the
    // loss.
    schedule(s, &c.connect_timer, 0, &failed);
    if (failed)
        notify_state(s, PJ_RELAY_KIND_FAILURE, PJRELAY_ESESSIONPEERDEAD);
}

// Carries a payload out of the locked part so that on_rx_pkt can run without the lock. `data` is
// borrowed and must stay valid until deliver returns.
struct Delivery {
    bool any = false;
    unsigned comp = 0;
    const std::uint8_t* data = nullptr;
    std::size_t len = 0;
    sockaddr_in src{};
};

// Acts on one decoded message with the lock held. `in_sock` is where replies go out, null for
// relay TCP, and `out` is filled only by data messages. A case that breaks goes on to the check
// that can make an alloced relay ready; a case that returns skips it.
void handle_msg(pj_relay_session* s, relay_comp& c, pj_relay_msg& m, Source src, const sockaddr_in& from,
                asio::ip::udp::socket* in_sock, Delivery* out)
{
    // Written before the type is looked at, so any message that reaches this point counts as a
    // sign of life.
    if (s->last_msg_time)
        *s->last_msg_time = s->now() + kLastMsgSlackMs;
    const bool p2p_src = src == SRC_PRIVATE || src == SRC_PUBLIC;
    switch (m.hdr.type) {
    case RELAY_ALLOC_CONFIRM_RESPONSE:
        // Only an answer to a pending confirm request counts. Repeated requests can bring repeated
        // answers, and the later ones must not set the state back.
        if (src != SRC_SERVER || c.relay_state != PJ_RELAY_ALLOCING)
            return;
        // A non-zero result means confirmed. The counter starts again for the heartbeat phase,
        // which the zero-delay timer begins at once.
        if (m.result != 0) {
            c.relay_state = PJ_RELAY_ALLOCED;
            c.relay_tries = 0;
            ktrl_engine_log_write(2, "AllocConfirmReply", THIS_FILE, "%p|%d", static_cast<void*>(&c), m.result);
            schedule(s, &c.relay_ka_timer, 0);
        } else {
            ktrl_engine_log_write(2, "AllocConfirmReply$0$1", THIS_FILE, "%p|0", static_cast<void*>(&c));
            end_relay(s, c);
            notify_state(s, PJ_RELAY_KIND_RELAY, PJRELAY_ESESSIONALLOC);
        }
        return;
    // Answered in any path state, since the peer's own trial depends on this reply.
    case RELAY_E2E_HEARTBEAT_REQUEST: {
        if (p2p_src)
            s->alive_time = s->now() + kAliveMs;
        pj_relay_msg r{};
        pj_relay_msg_create(&r, c.comp_key, RELAY_E2E_HEARTBEAT_RESPONSE, 1, std::uint8_t(s->cfg.proto),
                            s->role == 1, false, false);
        // The reply repeats the sequence number of the request and takes nothing from the
        // component's own counter.
        r.seq = m.seq;
        if (std::size_t n = encode(c, r)) {
            if (in_sock)
                udp_send(in_sock, from, c.tx.data(), n);
            else
                relay_send(s, c, c.tx.data(), n);
        }
        break;
    }
    case RELAY_E2E_HEARTBEAT_RESPONSE:
        // Ends the trial on the first answer. Later answers on the direct path find the state
        // already ready and change nothing here.
        if (p2p_src && c.p2p_state == PJ_RELAY_P2P_TRYING) {
            const bool priv = src == SRC_PRIVATE;
            c.p2p_state = priv ? PJ_RELAY_P2P_PRIVATE_READY : PJ_RELAY_P2P_PUBLIC_READY;
            // The source was matched against these stored addresses, so the chosen one is also the
            // address the answer came from.
            c.selected = priv ? c.rem_priv : c.rem_pub;
            ktrl_engine_log_write(2, "Recv_HeartbeatReply", THIS_FILE, "%p|%s", static_cast<void*>(&c),
                                  priv ? "private" : "public");
            ktrl_engine_log_write(2, "$P2PChan$0$1", THIS_FILE, "P2P %s IP|%s", priv ? "Pri" : "Pub",
                                  addr_text(c.selected).c_str());
            // a ready relay keeps the channel unless the direct path wins by the strategy
            if (c.relay_state != PJ_RELAY_READY || priv || s->strategy != 1)
                set_channel(s, c, priv ? PJ_RELAY_CHANNEL_P2P_PRIVATE : PJ_RELAY_CHANNEL_P2P_PUBLIC);
            schedule(s, &c.p2p_timer, s->cfg.p2p_ka_interval);
            bool all = true;
            for (unsigned i = 0; i < s->comp_cnt; ++i)
                all = all && p2p_ready(s->comps[i]);
            // The direct path is reported once both components are ready, or the only one in a
            // session with one.
            if (all) {
                PJ_LOG(3, (THIS_FILE, "P2P is ready now %p", static_cast<void*>(s)));
                ktrl_engine_log_write(2, "$P2PReady$0$1", THIS_FILE, "p2p ready|%p", static_cast<void*>(s));
                notify_state(s, PJ_RELAY_KIND_P2P, PJ_SUCCESS);
            }
            // One alive timer serves the whole session, so the second component to become ready
            // must not restart it.
            if (!pj_timer_entry_running(&s->alive_timer))
                schedule(s, &s->alive_timer, unsigned(kAliveMs));
            s->alive_time = s->now() + kAliveMs;
        }
        break;
    case RELAY_PUBADDR_RESPONSE:
        // With two servers asked, the second answer finds PUBADDR_KNOWN and is ignored, so the
        // address does not change under the owner.
        if (src == SRC_SERVER && c.p2p_state == PJ_RELAY_P2P_REQ_PUBADDR) {
            c.local_pub = make_addr(m.pub_ip, m.pub_port);
            c.p2p_state = PJ_RELAY_P2P_PUBADDR_KNOWN;
            PJ_LOG(4, (THIS_FILE, "recv pubaddr response of comp %u, %s, p2p state switch to required pubaddr", c.idx,
                       addr_text(c.local_pub).c_str()));
            ktrl_engine_log_write(2, "Recv_PubaddrReply", THIS_FILE, "%p|%u|%hu|%hu", static_cast<void*>(&c), m.pub_ip,
                                  m.pub_port, m.seq);
            schedule(s, &c.pub_timer, s->cfg.pubaddr_ka_interval);
            // The test relies on the order of the p2p states: anything from PUBADDR_KNOWN on has
            // an address, except STOPPED, which is ruled out by name.
            bool all = true;
            for (unsigned i = 0; i < s->comp_cnt; ++i)
                all = all && s->comps[i].p2p_state >= PJ_RELAY_P2P_PUBADDR_KNOWN &&
                      s->comps[i].p2p_state != PJ_RELAY_P2P_STOPPED;
            if (all) {
                ktrl_engine_log_write(2, "$AddrAlloc$0$1", THIS_FILE, "public addr req success|%p",
                                      static_cast<void*>(s));
                notify_state(s, PJ_RELAY_KIND_PUBADDR, PJ_SUCCESS);
            }
        }
        return;
    case RELAY_DATA:
        if (p2p_src)
            s->alive_time = s->now() + kAliveMs;
        // The payload is only noted here; the caller hands it to the owner once the lock is
        // released.
        out->any = true;
        out->comp = c.idx;
        out->data = m.data;
        out->len = m.data_len;
        out->src = from;
        break;
    case RELAY_DISCONNECT_REQUEST:
        // The relay reports that the peer has gone while the TCP connection to the relay stays up,
        // so a later connect request can bring the path back without reconnecting.
        if (src == SRC_SERVER && s->cfg.proto == 1 &&
            (c.relay_state == PJ_RELAY_READY || c.relay_state == PJ_RELAY_ALLOCED)) {
            c.relay_state = PJ_RELAY_PEER_DISCONNECTED;
            if (!p2p_ready(c)) {
                set_channel(s, c, PJ_RELAY_CHANNEL_DISCONNECTED);
                // peer_disconnect_wait is in seconds: 5 gives a 5000 ms wait. If the peer has not
                // returned by then, on_peer_disc_timer ends the relay.
                schedule(s, &c.peer_disc_timer, s->cfg.peer_disconnect_wait * 1000);
            } else {
                relay_channel_fallback(s, c, PJ_RELAY_CHANNEL_DISCONNECTED);
            }
        }
        return;
    case RELAY_CONNECT_REQUEST:
        if (src == SRC_SERVER && s->cfg.proto == 1) {
            cancel(s, &c.peer_disc_timer);
            // Over TCP this request is the relay's word that the peer is connected, so no
            // heartbeat exchange is needed to become ready.
            if (c.relay_state == PJ_RELAY_ALLOCED || c.relay_state == PJ_RELAY_PEER_DISCONNECTED) {
                PJ_LOG(4, (THIS_FILE, "read peer connect request, comp: %u, relay state switch to ready", c.idx));
                relay_became_ready(s, c);
            }
        }
        return;
    default:
        return;
    }
    // heartbeats and data through the relay make an alloced relay ready
    if (src == SRC_SERVER && c.relay_state == PJ_RELAY_ALLOCED &&
        (m.hdr.type == RELAY_E2E_HEARTBEAT_REQUEST || m.hdr.type == RELAY_E2E_HEARTBEAT_RESPONSE ||
         m.hdr.type == RELAY_DATA))
        relay_became_ready(s, c);
}

// Call without the session mutex: it takes cb_mutex, and the owner may call back into the session.
// The flag is tested under cb_mutex, on which destroy waits, so no packet is handed over after
// destroy has returned.
void deliver(pj_relay_session* s, const Delivery& d)
{
    if (!d.any || !s->cb.on_rx_pkt)
        return;
    std::lock_guard cb(s->cb_mutex);
    if (!s->destroying)
        s->cb.on_rx_pkt(s, d.comp, d.data, d.len, &d.src);
}

// Keeps one read outstanding per socket; each handler arms the next. The handler holds only a weak
// reference, so a waiting read does not keep the session alive.
void start_p2p_read(pj_relay_session* s, relay_comp& c)
{
    std::weak_ptr<pj_relay_session> weak = s->self;
    relay_comp* cp = &c;
    c.p2p_sock->async_receive_from(asio::buffer(c.p2p_rbuf), c.p2p_from,
                                   [weak, cp](const asio::error_code& ec, std::size_t n) {
        auto sp = weak.lock();
        // An aborted read means the socket was closed, so the chain ends. Other errors skip the
        // message but still arm the next read.
        if (!sp || ec == asio::error::operation_aborted)
            return;
        pj_relay_session* s = sp.get();
        Delivery d;
        {
            Locked lock(s);
            if (s->destroying || !cp->p2p_sock)
                return;
            if (!ec && cp->p2p_state != PJ_RELAY_P2P_STOPPED) {
                const sockaddr_in from = from_udp(cp->p2p_from);
                Source src = SRC_NONE;
                // Private is tested first, so a peer whose private and public addresses are the
                // same counts as private.
                if (same_addr(from, cp->rem_priv))
                    src = SRC_PRIVATE;
                else if (same_addr(from, cp->rem_pub))
                    src = SRC_PUBLIC;
                else if (same_addr(from, cp->pub_srv) || (cp->has_alt && same_addr(from, cp->alt_srv)))
                    src = SRC_SERVER;
                // With a forced relay the peer's direct messages are treated as unknown,
                // heartbeats included, so the direct path can never become ready.
                if (s->forced_relay && (src == SRC_PRIVATE || src == SRC_PUBLIC))
                    src = SRC_NONE;
                if (src != SRC_NONE && pjmedia_media_allowed(from)) {
                    pj_relay_msg m{};
                    pj_relay_msg_next next{};
                    pj_status_t st = pj_relay_msg_decode(&m, cp->p2p_rbuf.data(), n, &next);
                    if (st == PJ_SUCCESS)
                        handle_msg(s, *cp, m, src, from, cp->p2p_sock.get(), &d);
                    else
                        PJ_LOG(4, (THIS_FILE, "pj_relay_msg_decode error %d ", st));
                }
            }
        }
        // The next read is armed only after the owner has had the payload, since it would
        // overwrite the buffer the payload may lie in.
        deliver(s, d);
        // The lock was released for the callback, which may have destroyed the session, so the
        // state is tested again.
        Locked lock(s);
        if (!s->destroying && cp->p2p_sock)
            start_p2p_read(s, *cp);
    });
}

// Over UDP a datagram holds one message, so it is decoded whole; there is no reassembly as with
// TCP.
void on_relay_udp(pj_relay_session* s, relay_comp& c, std::size_t n, Delivery* d)
{
    const sockaddr_in from = from_udp(c.relay_from);
    // Only the relay this path was allocated on speaks on this socket: anything else could take the
    // media over.
    if (!same_addr(from, c.local_relay) || !pjmedia_media_allowed(from)) {
        PJ_LOG(4, (THIS_FILE, "comp %u: relay socket message from %s dropped (not the relay)", c.idx,
                   addr_text(from).c_str()));
        return;
    }
    pj_relay_msg m{};
    pj_relay_msg_next next{};
    pj_status_t st = pj_relay_msg_decode(&m, c.relay_rbuf.data(), n, &next);
    if (st != PJ_SUCCESS) {
        PJ_LOG(4, (THIS_FILE, "pj_relay_msg_decode error %d ", st));
        return;
    }
    handle_msg(s, c, m, SRC_SERVER, from, c.relay_udp.get(), d);
}

// Reads from the current relay socket, UDP or TCP by cfg.proto. The generation captured here ties
// the handler to that socket: after a reconnect it no longer matches and the handler neither
// processes data nor arms another read.
void start_relay_read(pj_relay_session* s, relay_comp& c)
{
    std::weak_ptr<pj_relay_session> weak = s->self;
    relay_comp* cp = &c;
    const unsigned gen = c.relay_gen;
    if (s->cfg.proto == 0) {
        c.relay_udp->async_receive_from(asio::buffer(c.relay_rbuf), c.relay_from,
                                        [weak, cp, gen](const asio::error_code& ec, std::size_t n) {
            auto sp = weak.lock();
            if (!sp || ec == asio::error::operation_aborted)
                return;
            pj_relay_session* s = sp.get();
            Delivery d;
            {
                Locked lock(s);
                if (s->destroying || cp->relay_gen != gen || !cp->relay_udp)
                    return;
                // A stopped relay is still read from, but what arrives is thrown away.
                if (!ec && cp->relay_state != PJ_RELAY_STOPPED)
                    on_relay_udp(s, *cp, n, &d);
            }
            deliver(s, d);
            Locked lock(s);
            if (!s->destroying && cp->relay_gen == gen && cp->relay_udp)
                start_relay_read(s, *cp);
        });
        return;
    }
    c.relay_tcp->async_read_some(asio::buffer(c.relay_rbuf), [weak, cp, gen](const asio::error_code& ec,
                                                                             std::size_t n) {
        auto sp = weak.lock();
        if (!sp || ec == asio::error::operation_aborted)
            return;
        pj_relay_session* s = sp.get();
        Locked lock(s);
        if (s->destroying || cp->relay_gen != gen || !cp->relay_tcp)
            return;
        if (ec) {
            PJ_LOG(3, (THIS_FILE, "comp %u: relay connection lost: %s", cp->idx, ec.message().c_str()));
            tcp_disconnected(s, *cp);
            return;
        }
        // TCP has no message borders: one read may bring part of a message or several, so bytes
        // are collected and the loop takes out whatever is complete.
        cp->tcp_in.append(cp->relay_rbuf.data(), n);
        // The stream has a single far end, so the relay address is reported as the source of each
        // message.
        const sockaddr_in from = cp->local_relay;
        for (;;) {
            pj_relay_msg m{};
            pj_status_t st = cp->tcp_in.next(&m);
            if (st == PJRELAY_EINMSGUNEND)
                break;
            if (st != PJ_SUCCESS) {
                PJ_LOG(4, (THIS_FILE, "relay tcp error msg, error: %d, size: %u, comp = %u", st,
                           unsigned(cp->tcp_in.pending()), cp->idx));
                // The loop still ends, because the reader has already stepped past the rejected
                // bytes.
                continue;
            }
            Delivery d;
            handle_msg(s, *cp, m, SRC_SERVER, from, nullptr, &d);
            if (d.any) {
                // the payload lives in the reader's buffer, which the callback does not outlive
                std::vector<std::uint8_t> copy(d.data, d.data + d.len);
                d.data = copy.data();
                // The mutex is let go by hand for the callback and taken again, because the Locked
                // above releases it at scope exit and expects to own it. State callbacks queued by
                // handle_msg are not run by this unlock.
                s->mutex.unlock();
                deliver(s, d);
                s->mutex.lock();
                // While unlocked, the session may have been destroyed or the connection replaced;
                // tcp_in would then hold another connection's bytes.
                if (s->destroying || cp->relay_gen != gen || !cp->relay_tcp)
                    return;
            }
        }
        start_relay_read(s, *cp);
    });
}

// At most one write runs at a time, since two overlapping async_write calls could mix their bytes
// in the stream. Each completion starts the next until the queue is empty.
void start_tcp_write(pj_relay_session* s, relay_comp& c)
{
    if (c.tcp_writing || c.tcp_out.empty() || !c.relay_tcp)
        return;
    c.tcp_writing = true;
    std::weak_ptr<pj_relay_session> weak = s->self;
    relay_comp* cp = &c;
    const unsigned gen = c.relay_gen;
    asio::async_write(*c.relay_tcp, asio::buffer(c.tcp_out.front()), [weak, cp, gen](const asio::error_code& ec,
                                                                                      std::size_t) {
        auto sp = weak.lock();
        if (!sp)
            return;
        Locked lock(sp.get());
        // The queue and the tcp_writing flag were reset for the new connection, so a handler of
        // the old one must not touch them.
        if (sp->destroying || cp->relay_gen != gen)
            return;
        cp->tcp_writing = false;
        if (ec) {
            if (ec != asio::error::operation_aborted)
                tcp_disconnected(sp.get(), *cp);
            return;
        }
        if (!cp->tcp_out.empty())
            cp->tcp_out.pop_front();
        start_tcp_write(sp.get(), *cp);
    });
}

// *out is set only on success; on failure the local pointer closes the socket.
pj_status_t open_udp(pj_relay_session* s, std::unique_ptr<asio::ip::udp::socket>* out, const sockaddr_in& bind_to)
{
    asio::error_code ec;
    auto sock = std::make_unique<asio::ip::udp::socket>(*s->cfg.ioqueue);
    sock->open(asio::ip::udp::v4(), ec);
    // The larger receive buffer is a wish: the system may refuse it, so the error is cleared and
    // the bind still follows.
    if (!ec)
        sock->set_option(asio::socket_base::receive_buffer_size(kRcvBuf), ec), ec.clear();
    if (!ec)
        sock->bind(to_udp(bind_to), ec);
    if (ec)
        return PJ_STATUS_FROM_OS(ec.value() ? ec.value() : EIO);
    *out = std::move(sock);
    return PJ_SUCCESS;
}

// Returns null for a null session or an index outside it, so callers check both with one test.
relay_comp* comp_of(pj_relay_session* s, unsigned comp)
{
    return s && comp < s->comp_cnt ? &s->comps[comp] : nullptr;
}

} // namespace

// ---- public operations ---------------------------------------------------------------------------------

void pj_relay_session_cfg_default(pj_relay_session_cfg* cfg) { *cfg = pj_relay_session_cfg{}; }

bool pj_relay_session_cfg_check(const pj_relay_session_cfg* cfg)
{
    return cfg && cfg->pf && cfg->timer_heap && cfg->ioqueue;
}

std::uint32_t pj_relay_random_key()
{
    // A short or interrupted read is repeated, and so is the value 0, since zero stands for no key
    // elsewhere in the session.
    for (;;) {
        std::uint32_t k = 0;
        if (getrandom(&k, sizeof k, 0) != ssize_t(sizeof k))
            continue;
        if (k != 0)
            return k;
    }
}

// Lets log lines be matched without showing keys. The same key has the same tag for the life of
// the process but generally another one in the next run, because the salt is drawn anew.
std::string pj_relay_key_tag(std::uint32_t key)
{
    // FNV-1a over the key and a per-process salt, folded to 16 bits: a tag, not the key.
    static const std::uint32_t salt = pj_relay_random_key();
    std::uint32_t h = 2166136261u;
    for (std::uint32_t v : {salt, key})
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 16777619u;
        }
    char buf[8];
    // The upper half is folded into the lower: 0x12345678 gives 0x5678 ^ 0x1234 = 0x444c, printed
    // as k:444c. That is six characters and the terminator, within the eight bytes.
    std::snprintf(buf, sizeof buf, "k:%04x", unsigned((h ^ (h >> 16)) & 0xffff));
    return buf;
}

// Builds the session, registers it and starts public-address discovery for each component. *p_sess
// is written only on success. Callbacks may come before that, because initialising the direct path
// can report a failure before create returns.
pj_status_t pj_relay_session_create(const pj_relay_session_cfg* cfg, unsigned comp_cnt, void* user_data,
                                    const pj_relay_session_cb* cb, std::uint32_t gslb_pubaddr,
                                    const sockaddr_in* pub_srv, const sockaddr_in* alt_srv,
                                    const pj_relay_call_info* call, std::int64_t* last_msg_time,
                                    pj_relay_session** p_sess)
{
    if (!p_sess || !pj_relay_session_cfg_check(cfg) || comp_cnt == 0 || comp_cnt > 2 || !pub_srv)
        return PJRELAY_ESESSIONCREATE;
    if (cfg->proto != 0 && cfg->proto != 1)
        return PJRELAY_ESESSIONINVALIDPROTO;
    auto sp = std::make_shared<pj_relay_session>();
    pj_relay_session* s = sp.get();
    // The session owns itself until destroy moves this reference out; the raw pointer given to the
    // owner relies on it.
    s->self = sp;
    s->cfg = *cfg;
    if (cb)
        s->cb = *cb;
    s->user_data = user_data;
    s->comp_cnt = comp_cnt;
    s->gslb_pubaddr = gslb_pubaddr;
    s->last_msg_time = last_msg_time;
    const pj_relay_call_info ci = call ? *call : pj_relay_call_info{};
    s->role = ci.role;
    s->strategy = ci.strategy;
    s->forced_relay = ci.forced_relay;
    pj_timer_entry_init(&s->alive_timer, T_ALIVE, s, &timer_cb);
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // Registered before any timer is scheduled. Otherwise the zero-delay public-address timer
        // could fire, find no session and be lost.
        r.live[s] = sp;
    }
    for (unsigned i = 0; i < comp_cnt; ++i) {
        relay_comp& c = s->comps[i];
        c.idx = i;
        c.pub_srv = *pub_srv;
        // An alternative equal to the main server is dropped, as each round would only ask the
        // same server twice.
        if (alt_srv && addr_set(*alt_srv) && !same_addr(*alt_srv, *pub_srv)) {
            c.alt_srv = *alt_srv;
            c.has_alt = true;
        }
        pj_timer_entry_init(&c.pub_timer, int(i << 8) | T_PUBADDR, s, &timer_cb);
        pj_timer_entry_init(&c.p2p_timer, int(i << 8) | T_P2P, s, &timer_cb);
        pj_timer_entry_init(&c.relay_ka_timer, int(i << 8) | T_RELAY_KA, s, &timer_cb);
        pj_timer_entry_init(&c.connect_timer, int(i << 8) | T_CONNECT, s, &timer_cb);
        pj_timer_entry_init(&c.peer_disc_timer, int(i << 8) | T_PEER_DISC, s, &timer_cb);
        c.whole_key = ci.whole_session_key;
    }
    if (s->role == 1) {
        PJ_LOG(3, (THIS_FILE, "For UAC, enable_getrelaypath default is true"));
        s->get_relay_path = true;
        // Role 1 makes the server keys itself. The other role gets them from the remote side,
        // through pj_relay_session_set_server_relay_key_from_remote_private_addr.
        for (unsigned i = 0; i < comp_cnt; ++i) {
            s->comps[i].server_key = pj_relay_random_key();
            PJ_LOG(3, (THIS_FILE, "id %u relay_server_key created is %s", i,
                       pj_relay_key_tag(s->comps[i].server_key).c_str()));
        }
    } else if (ci.get_relay_path && ci.path_len > 0) {
        s->get_relay_path = true;
        for (unsigned i = 0; i < comp_cnt; ++i) {
            // The path is read from both ends: for {A, B, C} the local relay is C and the remote
            // relay is A. With a single entry both are the same.
            s->comps[i].local_relay = make_addr(ci.path[ci.path_len - 1], cfg->relay_port);
            s->comps[i].remote_relay = make_addr(ci.path[0], cfg->relay_port);
        }
    }
    for (unsigned i = 0; i < comp_cnt; ++i) {
        pj_status_t st = pj_relay_session_init_p2p(s, i);
        if (st != PJ_SUCCESS) {
            // Also undoes the components that had already been set up, closing their sockets and
            // cancelling their timers.
            pj_relay_session_destroy(s);
            return st;
        }
    }
    *p_sess = s;
    return PJ_SUCCESS;
}

// Deadlines already stored are not converted, so a clock with another time base should be set
// before any are formed.
void pj_relay_session_set_clock(pj_relay_session* s, pj_relay_clock clock)
{
    Locked lock(s);
    s->clock = std::move(clock);
}

// Tells the relay to release the allocation, closes the sockets, cancels the timers and then waits
// for a callback in progress. After it returns no owner callback runs, apart from one that itself
// called destroy and has yet to finish.
pj_status_t pj_relay_session_destroy(pj_relay_session* s)
{
    if (!s)
        return PJ_EINVAL;
    // Declared outside the block so that the session outlives the Locked, whose destructor still
    // uses its mutex.
    std::shared_ptr<pj_relay_session> keep;
    {
        Locked lock(s);
        if (s->destroying)
            return PJ_SUCCESS;
        for (unsigned i = 0; i < s->comp_cnt; ++i) {
            relay_comp& c = s->comps[i];
            asio::error_code ec;
            if (c.p2p_sock)
                c.p2p_sock->close(ec);
            // The dealloc request has to go out before the socket closes. It needs a component
            // key, since that is what names the allocation.
            if ((c.relay_udp || c.relay_tcp) && c.comp_key) {
                pj_relay_msg m{};
                pj_relay_msg_create(&m, c.whole_key, RELAY_DEALLOC_REQUEST, 0, std::uint8_t(s->cfg.proto),
                                    s->role == 1, false, false);
                m.component_key = c.comp_key;
                if (std::size_t n = encode(c, m)) {
                    if (c.relay_udp)
                        udp_send(c.relay_udp.get(), c.local_relay, c.tx.data(), n);
                    else if (c.relay_tcp && c.relay_tcp->is_open())
                        c.relay_tcp->write_some(asio::buffer(c.tx.data(), n), ec); // best effort
                }
            }
            if (c.relay_udp)
                c.relay_udp->close(ec);
            if (c.relay_tcp)
                c.relay_tcp->close(ec);
            for (pj_timer_entry* e : {&c.pub_timer, &c.p2p_timer, &c.relay_ka_timer, &c.connect_timer,
                                      &c.peer_disc_timer})
                cancel(s, e);
        }
        cancel(s, &s->alive_timer);
        s->destroying = true;
        // Callbacks queued but not yet run are dropped; the flag set above stops those already
        // taken from the queue.
        s->pending.clear();
        // Breaks the cycle of the session owning itself. From here on only handlers that are
        // running and this function keep it alive.
        keep = std::move(s->self);
    }
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.live.erase(s);
    }
    { std::lock_guard wait_callbacks(s->cb_mutex); }
    // Handlers still queued hold the session until they have run; the last reference frees it.
    return PJ_SUCCESS;
}

// Create already calls this for each component, so a later call finds a state other than NONE and
// is refused.
pj_status_t pj_relay_session_init_p2p(pj_relay_session* s, unsigned comp)
{
    relay_comp* c = comp_of(s, comp);
    if (!c)
        return PJRELAY_EINSESSIONARG;
    Locked lock(s);
    if (c->p2p_state != PJ_RELAY_P2P_NONE)
        return PJRELAY_ESESSIONIVALIDOP;
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    // The port stays 0, so the system picks one, and local_endpoint is asked for it afterwards.
    bind_to.sin_addr = pjmedia_host_ipv4();
    pj_status_t st = open_udp(s, &c->p2p_sock, bind_to);
    if (st == PJ_SUCCESS) {
        asio::error_code ec;
        auto ep = c->p2p_sock->local_endpoint(ec);
        if (ec)
            st = PJ_STATUS_FROM_OS(ec.value());
        else
            c->local_priv = from_udp(ep);
    }
    if (st != PJ_SUCCESS) {
        c->p2p_state = PJ_RELAY_P2P_STOPPED;
        notify_state(s, PJ_RELAY_KIND_PUBADDR, st);
        return st;
    }
    // The read can start before the state is set, because its handler has to wait for the lock
    // held here.
    start_p2p_read(s, *c);
    c->p2p_state = PJ_RELAY_P2P_INIT;
    schedule(s, &c->pub_timer, 0);
    return PJ_SUCCESS;
}

// Starts the direct trial. It needs a known public address and UDP as the configured transport.
// The remote addresses should be set by then, as rounds sent before that reach nobody.
pj_status_t pj_relay_session_start_p2p(pj_relay_session* s, unsigned comp)
{
    relay_comp* c = comp_of(s, comp);
    if (!c)
        return PJRELAY_EINSESSIONARG;
    Locked lock(s);
    if (c->p2p_state != PJ_RELAY_P2P_PUBADDR_KNOWN || s->cfg.proto != 0)
        return PJRELAY_ESESSIONIVALIDOP;
    c->p2p_state = PJ_RELAY_P2P_TRYING;
    c->p2p_tries = 0;
    schedule(s, &c->p2p_timer, 0);
    return PJ_SUCCESS;
}

// Starts the relay path once per component: any state other than INIT is refused, so a stopped
// relay cannot be started again. The relay address must be set, and either the component key or,
// with the relay path enabled, the server key.
pj_status_t pj_relay_session_start_relay(pj_relay_session* s, unsigned comp)
{
    relay_comp* c = comp_of(s, comp);
    if (!c)
        return PJRELAY_EINSESSIONARG;
    Locked lock(s);
    if (c->relay_state != PJ_RELAY_INIT)
        return PJRELAY_ESESSIONIVALIDOP;
    if (!c->comp_key && !(s->get_relay_path && c->server_key))
        return PJRELAY_ESESSIONIVALIDOP;
    if (!addr_set(c->local_relay))
        return PJRELAY_ESESSIONIVALIDOP;
    pj_status_t st = PJ_SUCCESS;
    if (s->cfg.proto == 0) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        st = open_udp(s, &c->relay_udp, any);
        if (st == PJ_SUCCESS) {
            // Gives the new socket its number before the read captures it.
            ++c->relay_gen;
            start_relay_read(s, *c);
            c->relay_state = PJ_RELAY_ALLOCING;
            c->relay_tries = 0;
            schedule(s, &c->relay_ka_timer, 0);
        }
    } else if (s->cfg.proto == 1) {
        c->connect_attempts = 0;
        // The connection is made by the timer, so the first attempt and the retries run the same
        // code.
        schedule(s, &c->connect_timer, 0);
    } else {
        st = PJRELAY_ESESSIONINVALIDPROTO;
    }
    // A failure is both returned and reported through on_state, so an owner handling both sees it
    // twice.
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "start relay failed, comp: %u, relay state switch to stop", comp));
        end_relay(s, *c);
        notify_state(s, PJ_RELAY_KIND_RELAY, st);
    }
    return st;
}

namespace {

// Sends on the path the channel names and never tries the other one itself; switching is left to
// the state changes. Call with the session mutex held.
pj_status_t send_data(pj_relay_session* s, relay_comp& c, const void* data, pj_size_t len, bool opkey)
{
    // Encodes into the component's send buffer, called only after the path was found ready. A
    // result of 0 means the message could not be encoded and is returned as a length error.
    auto wrap = [&]() -> std::size_t {
        pj_relay_msg m{};
        pj_relay_msg_create(&m, c.comp_key, RELAY_DATA, 1, std::uint8_t(s->cfg.proto), s->role == 1, false, false);
        m.data = static_cast<const std::uint8_t*>(data);
        m.data_len = std::uint32_t(len);
        return encode(c, m);
    };
    switch (c.channel) {
    case PJ_RELAY_CHANNEL_RELAY: {
        if (c.relay_state != PJ_RELAY_READY)
            return PJRELAY_ESESSIONNOTREADY;
        std::size_t n = wrap();
        if (!n)
            return PJRELAY_EINMSGLEN;
        pj_status_t st = relay_send(s, c, c.tx.data(), n);
        // A full queue is only congestion and the packet is refused. Other errors over TCP count
        // as a lost connection and start the reconnect.
        if (st != PJ_SUCCESS && st != PJ_EBUSY && st != PJ_EPENDING && s->cfg.proto == 1)
            tcp_disconnected(s, c);
        return st;
    }
    case PJ_RELAY_CHANNEL_P2P_PRIVATE:
    case PJ_RELAY_CHANNEL_P2P_PUBLIC: {
        // The direct path carries data only when the session is configured for UDP.
        if (!p2p_ready(c) || s->cfg.proto != 0 || (opkey && s->cfg.proto == 1))
            return PJRELAY_ESESSIONNOTREADY;
        std::size_t n = wrap();
        if (!n)
            return PJRELAY_EINMSGLEN;
        return udp_send(c.p2p_sock.get(), c.selected, c.tx.data(), n);
    }
    case PJ_RELAY_CHANNEL_STOPPED:
    case PJ_RELAY_CHANNEL_DISCONNECTED:
        return PJRELAY_ESESSIONCHANNELTYPE;
    default:
        return PJRELAY_ESESSIONNOTREADY;
    }
}

} // namespace

pj_status_t pj_relay_session_send_pkt(pj_relay_session* s, unsigned comp, const void* data, pj_size_t len)
{
    relay_comp* c = comp_of(s, comp);
    if (!c || !data)
        return PJRELAY_EINSESSIONARG;
    // Deferred, because media threads send through here: a state change caused by the send is
    // reported from the event loop, not on this thread.
    Locked lock(s, true);
    if (s->destroying)
        return PJRELAY_ESESSIONNOTREADY;
    return send_data(s, *c, data, len, false);
}

pj_status_t pj_relay_session_send_pkt_with_opkey(pj_relay_session* s, unsigned comp, const void* data, pj_size_t len,
                                                 pj_ioqueue_op_key_t* key)
{
    (void)key; // every send completes at once (UDP) or is copied into the write queue (TCP)
    relay_comp* c = comp_of(s, comp);
    if (!c || !data)
        return PJRELAY_EINSESSIONARG;
    Locked lock(s, true);
    if (s->destroying)
        return PJRELAY_ESESSIONNOTREADY;
    return send_data(s, *c, data, len, true);
}

// ---- accessors -------------------------------------------------------------------------------------

namespace {
// Runs fn on the component under the session lock; `missing` for a component the session does not have.
template <typename R, typename Fn>
R with_comp(pj_relay_session* s, unsigned comp, R missing, Fn fn)
{
    relay_comp* c = comp_of(s, comp);
    if (!c)
        return missing;
    Locked lock(s);
    return fn(*c);
}
// An address not yet known gives the same error as a missing output pointer, and *to is left as it
// was.
pj_status_t copy_addr(const sockaddr_in& from, bool set, sockaddr_in* to)
{
    if (!to || !set)
        return PJRELAY_EINSESSIONARG;
    *to = from;
    return PJ_SUCCESS;
}
} // namespace

pj_status_t pj_relay_session_get_local_private_addr(pj_relay_session* s, unsigned comp, sockaddr_in* addr)
{
    return with_comp(s, comp, PJRELAY_EINSESSIONARG,
                     [&](relay_comp& c) { return copy_addr(c.local_priv, addr_set(c.local_priv), addr); });
}

// Tests only the IP, so an address taken from discovery is returned too, with port 0.
pj_status_t pj_relay_session_get_local_public_addr(pj_relay_session* s, unsigned comp, sockaddr_in* addr)
{
    return with_comp(s, comp, PJRELAY_EINSESSIONARG,
                     [&](relay_comp& c) { return copy_addr(c.local_pub, c.local_pub.sin_addr.s_addr != 0, addr); });
}

namespace {
// Output pointers may be null and are then skipped. An address that was never set comes back as
// zeros with success, so the caller has to check it.
pj_status_t get_relay(pj_relay_session* s, unsigned comp, bool local, sockaddr_in* addr, std::uint32_t* ck,
                      std::uint32_t* wk, int* strategy)
{
    return with_comp(s, comp, PJRELAY_EINSESSIONARG, [&](relay_comp& c) {
        if (addr)
            *addr = local ? c.local_relay : c.remote_relay;
        if (ck)
            *ck = c.comp_key;
        if (wk)
            *wk = c.whole_key;
        if (strategy)
            *strategy = s->strategy;
        return PJ_SUCCESS;
    });
}
// The keys belong to the component and the strategy to the whole session, so setting the local and
// the remote relay writes them both times and the last call wins.
pj_status_t set_relay(pj_relay_session* s, unsigned comp, bool local, const sockaddr_in* addr, std::uint32_t ck,
                      std::uint32_t wk, int strategy)
{
    if (!addr)
        return PJRELAY_EINSESSIONARG;
    return with_comp(s, comp, PJRELAY_EINSESSIONARG, [&](relay_comp& c) {
        (local ? c.local_relay : c.remote_relay) = *addr;
        c.comp_key = ck;
        c.whole_key = wk;
        s->strategy = strategy;
        return PJ_SUCCESS;
    });
}
// The member pointer lets one function serve several keys; callers choose the field.
pj_status_t get_key(pj_relay_session* s, unsigned comp, std::uint32_t relay_comp::*field, std::uint32_t* key)
{
    if (!key)
        return PJRELAY_EINSESSIONARG;
    return with_comp(s, comp, PJRELAY_EINSESSIONARG, [&](relay_comp& c) {
        *key = c.*field;
        return PJ_SUCCESS;
    });
}
// Changing a remote address does not touch `selected`, so a direct path already ready keeps the
// address it was found on.
pj_status_t set_addr(pj_relay_session* s, unsigned comp, sockaddr_in relay_comp::*field, const sockaddr_in* addr)
{
    if (!addr)
        return PJRELAY_EINSESSIONARG;
    return with_comp(s, comp, PJRELAY_EINSESSIONARG, [&](relay_comp& c) {
        c.*field = *addr;
        return PJ_SUCCESS;
    });
}
} // namespace

pj_status_t pj_relay_session_get_local_relay_addr(pj_relay_session* s, unsigned comp, sockaddr_in* addr,
                                                  std::uint32_t* ck, std::uint32_t* wk, int* strategy)
{
    return get_relay(s, comp, true, addr, ck, wk, strategy);
}
pj_status_t pj_relay_session_get_remote_relay_addr(pj_relay_session* s, unsigned comp, sockaddr_in* addr,
                                                   std::uint32_t* ck, std::uint32_t* wk, int* strategy)
{
    return get_relay(s, comp, false, addr, ck, wk, strategy);
}
pj_status_t pj_relay_session_set_local_relay_addr(pj_relay_session* s, unsigned comp, const sockaddr_in* addr,
                                                  std::uint32_t ck, std::uint32_t wk, int strategy)
{
    return set_relay(s, comp, true, addr, ck, wk, strategy);
}
pj_status_t pj_relay_session_set_remote_relay_addr(pj_relay_session* s, unsigned comp, const sockaddr_in* addr,
                                                   std::uint32_t ck, std::uint32_t wk, int strategy)
{
    return set_relay(s, comp, false, addr, ck, wk, strategy);
}
pj_status_t pj_relay_session_get_component_server_key(pj_relay_session* s, unsigned comp, std::uint32_t* key)
{
    return get_key(s, comp, &relay_comp::server_key, key);
}
// Returns the whole key, not the component key.
pj_status_t pj_relay_session_get_component_relay_local_key(pj_relay_session* s, unsigned comp, std::uint32_t* key)
{
    return get_key(s, comp, &relay_comp::whole_key, key);
}

// Unlike the functions that take a component, this one needs a non-null session, since it locks it
// at once.
int pj_relay_session_get_local_session_role(pj_relay_session* s)
{
    Locked lock(s);
    return s->role;
}
bool pj_relay_session_is_getrelaypath_enabled(pj_relay_session* s)
{
    Locked lock(s);
    return s->get_relay_path;
}
void pj_relay_session_set_getrelaypath(pj_relay_session* s, bool on)
{
    Locked lock(s);
    s->get_relay_path = on;
}
// Stands for the session through component 0, the same one whose changes on_channel_switch
// reports.
int pj_relay_session_get_channel_type(pj_relay_session* s) { return pj_relay_session_get_comp_channel_type(s, 0); }
int pj_relay_session_get_comp_channel_type(pj_relay_session* s, unsigned comp)
{
    return with_comp(s, comp, int(PJ_RELAY_CHANNEL_NONE), [](relay_comp& c) { return c.channel; });
}
int pj_relay_session_get_relay_state(pj_relay_session* s, unsigned comp)
{
    return with_comp(s, comp, -1, [](relay_comp& c) { return c.relay_state; });
}
int pj_relay_session_get_p2p_state(pj_relay_session* s, unsigned comp)
{
    return with_comp(s, comp, -1, [](relay_comp& c) { return c.p2p_state; });
}
// Read without the lock: user data, component count and transport are set in create and not
// changed afterwards.
void* pj_relay_session_get_user_data(pj_relay_session* s) { return s ? s->user_data : nullptr; }
unsigned pj_relay_session_get_comp_cnt(pj_relay_session* s) { return s ? s->comp_cnt : 0; }
int pj_relay_session_get_proto(pj_relay_session* s) { return s ? s->cfg.proto : 0; }

pj_status_t pj_relay_session_set_remote_private_addr(pj_relay_session* s, unsigned comp, const sockaddr_in* addr)
{
    return set_addr(s, comp, &relay_comp::rem_priv, addr);
}
pj_status_t pj_relay_session_set_remote_public_addr(pj_relay_session* s, unsigned comp, const sockaddr_in* addr)
{
    return set_addr(s, comp, &relay_comp::rem_pub, addr);
}

// Reads two decimal numbers after the word "private". A text ending in "private 305 9001" sets
// server_key and comp_key to 305 and whole_key to 9001. Text without the word is accepted and
// changes nothing; fewer than two numbers, or one above 32 bits, is an error that leaves the keys
// as they were.
pj_status_t pj_relay_session_set_server_relay_key_from_remote_private_addr(pj_relay_session* s, unsigned comp,
                                                                          std::string_view cand)
{
    relay_comp* c = comp_of(s, comp);
    if (!c)
        return PJRELAY_EINSESSIONARG;
    auto at = cand.find("private");
    if (at == std::string_view::npos)
        return PJ_SUCCESS;
    // sscanf needs a terminated string, which a string_view does not promise, so a bounded copy of
    // at most 64 characters is made.
    std::string rest(cand.substr(at + 7, 64));
    unsigned long a = 0, b = 0;
    char tail = 0;
    int n = std::sscanf(rest.c_str(), " %lu %lu%c", &a, &b, &tail);
    if (n < 2 || a > 0xffffffffUL || b > 0xffffffffUL)
        return PJRELAY_ECANDKEYS;
    Locked lock(s);
    c->server_key = std::uint32_t(a);
    c->whole_key = std::uint32_t(b);
    c->comp_key = c->server_key;
    PJ_LOG(3, (THIS_FILE, "UAS get from remote SDP relay server key %s whole_session_key %s",
               pj_relay_key_tag(c->server_key).c_str(), pj_relay_key_tag(c->whole_key).c_str()));
    return PJ_SUCCESS;
}

// Takes effect at the next choice of path; a channel already in use is not changed here.
void pj_relay_session_set_strategy(pj_relay_session* s, int strategy)
{
    Locked lock(s);
    s->strategy = strategy;
}
int pj_relay_session_get_strategy(pj_relay_session* s)
{
    Locked lock(s);
    return s->strategy;
}

// ---- TCP stream ------------------------------------------------------------------------------------------

void pj_relay_stream_reader::append(const std::uint8_t* data, std::size_t len)
{
    // Consumed bytes are removed only once they make up at least half of the buffer: with 3000
    // bytes and pos_ at 1500 it is compacted, at 1499 not. This keeps the moving of bytes small in
    // proportion to the data read.
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(reinterpret_cast<const char*>(data), len);
    constexpr std::size_t kMaxWaiting = 64 * 1024;
    // Keeps only the newest 64 KiB waiting: with 66000 unread bytes and pos_ at 0, pos_ becomes
    // 464. It may then point into the middle of a message, and next finds its way back by
    // searching for the magic.
    if (buf_.size() - pos_ > kMaxWaiting)
        pos_ = buf_.size() - kMaxWaiting;
}

// Takes one message from the stream. PJRELAY_EINMSGUNEND from the length checks means wait for
// more bytes, with the position kept at the start of the message. Rejected input is always stepped
// over, so a caller can simply call again.
pj_status_t pj_relay_stream_reader::next(pj_relay_msg* msg)
{
    static constexpr char kMagic[4] = {'K', 'T', 'R', 'L'};
    // skip to the magic (a partial magic at the end waits for more bytes)
    while (buf_.size() - pos_ >= 4 && std::memcmp(buf_.data() + pos_, kMagic, 4) != 0)
        ++pos_;
    const std::size_t avail = buf_.size() - pos_;
    // Also covers a rest of fewer than four bytes, on which the search above stops.
    if (avail < RELAY_MSG_HDR_LEN)
        return PJRELAY_EINMSGUNEND;
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf_.data() + pos_);
    // The length is a big-endian 16-bit field at offset 8 and includes the header, so a value
    // below the header length cannot be right.
    const std::size_t len = pj::get_be16(p + 8);
    if (len < RELAY_MSG_HDR_LEN || len > RELAY_MSG_MAX_LEN) {
        // a length that can never be a message: step over its magic, never read it again
        pos_ += 4;
        return PJRELAY_EINMSGLEN;
    }
    if (len > avail)
        return PJRELAY_EINMSGUNEND;
    last_ = pos_;
    last_len_ = len;
    // Moved before decoding, so a message of valid length that fails to decode is not read a
    // second time.
    pos_ += len;
    pj_relay_msg_next next{};
    return pj_relay_msg_decode(msg, p, len, &next);
}
