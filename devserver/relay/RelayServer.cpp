// The media relay of devserver (see the header).
#include "relay/RelayServer.h"

#include "AgedTable.h"

#include "pjrelay/relay_msg.h"
#include "pjrelay/relay_session.h"

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <future>
#include <optional>
#include <thread>

namespace devserver::relay {

namespace {

using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// The sweep runs once a second, so an allocation last used at 0 s goes at the first sweep after 60
// s, about 61 s at the latest.
constexpr auto kIdle = std::chrono::seconds(60);

} // namespace

struct TcpConn;

// One end of a component: an address (UDP) or a connection (TCP).
struct End {
    // Tells which of the other two members counts: `conn` when true, `addr` when false. The
    // reference is weak, so an end left in a table does not keep its connection open.
    bool tcp = false;
    udp::endpoint addr;
    std::weak_ptr<TcpConn> conn;
};

// One call's relay state, kept under W. Only keys listed in `keys` may get an entry in `ends`, so
// a confirm cannot add components the offer did not name.
struct Allocation {
    std::vector<std::uint32_t> keys;
    std::map<std::uint32_t, std::vector<End>> ends; // component key -> up to two ends
    // Starts at the present time, so an allocation made by a confirm is not swept before its first
    // message. Allocs, confirms and forwarded messages renew it; refused messages and deallocs do
    // not.
    Clock::time_point last = Clock::now();
};

// Two sides share this state: the io thread, which runs the socket and timer handlers, and the
// threads calling the public methods. Both take `mutex` first; onMessage, dropConn, sendTo and the
// write side of a connection expect it to be held already.
struct RelayServer::Impl {
    asio::io_context io;
    // Keeps io.run() from returning while nothing is open, so the one thread lives through a stop
    // and a later start.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    std::recursive_mutex mutex;
    std::optional<udp::socket> usock;
    std::optional<tcp::acceptor> acceptor;
    std::array<std::uint8_t, 2000> ubuf{};
    udp::endpoint ufrom;
    asio::steady_timer sweep{io};
    // Stays set after a stop, which is how start(0) finds the previous port again.
    int port = 0;
    bool running = false;
    RelayControls controls;
    // From the SIP edge, by W: kept while the call may still set up its relay path.
    AgedTable<std::uint32_t, std::vector<std::uint32_t>> expected{std::chrono::minutes(10), 100000};
    std::map<std::uint32_t, Allocation> allocs;                   // by W
    // Heartbeats and data carry the component key in their header, not W, so this index leads them
    // to their allocation. Its entries must go together with the allocation's.
    std::map<std::uint32_t, std::uint32_t> compIndex;              // component key -> W
    // Weak, because a connection is owned by the handlers of its pending reads and writes; when
    // those have ended, it goes.
    std::vector<std::weak_ptr<TcpConn>> conns;
    RelayStats stats;

    Impl()
    {
        thread = std::thread([this] { io.run(); });
    }
    ~Impl()
    {
        asio::post(io, [this] { closeAll(); });
        work.reset();
        io.stop();
        // The thread uses the members, so it must have ended before they are destroyed.
        thread.join();
    }

    void closeAll();
    void readUdp();
    void accept();
    void onMessage(const std::uint8_t* p, std::size_t n, const End& from);
    void sendTo(const End& to, const std::uint8_t* p, std::size_t n);
    void reply(const End& to, pj_relay_msg& m);
    void dropConn(TcpConn* c);
    void startSweep();
    bool sameEnd(const End& a, const End& b) const
    {
        if (a.tcp != b.tcp)
            return false;
        // A connection's `from` is held by the read handler that is running, so its lock() is not
        // null and an end whose connection has gone cannot match it.
        return a.tcp ? a.conn.lock() == b.conn.lock() : a.addr == b.addr;
    }
};

// A TCP client. Each handler captures a shared pointer to the connection, which keeps the socket
// and buffers alive until the operation completes.
struct TcpConn : std::enable_shared_from_this<TcpConn> {
    RelayServer::Impl* d;
    tcp::socket sock;
    std::array<std::uint8_t, 2000> buf{};
    pj_relay_stream_reader reader;
    std::deque<std::vector<std::uint8_t>> out;
    bool writing = false;
    TcpConn(RelayServer::Impl* d, tcp::socket s) : d(d), sock(std::move(s)) {}

    void read()
    {
        auto self = shared_from_this();
        sock.async_read_some(asio::buffer(buf), [self](const asio::error_code& ec, std::size_t n) {
            std::lock_guard lock(self->d->mutex);
            if (ec) {
                self->d->dropConn(self.get());
                return;
            }
            self->reader.append(self->buf.data(), n);
            End from;
            from.tcp = true;
            from.conn = self;
            // One read may bring part of a message or several, so the reader is drained until it
            // reports an unfinished one; the rest waits there for the next read. Other errors skip
            // to the next message and leave the connection open.
            for (;;) {
                pj_relay_msg m{};
                pj_status_t st = self->reader.next(&m);
                if (st == PJRELAY_EINMSGUNEND)
                    break;
                if (st != PJ_SUCCESS)
                    continue;
                self->d->onMessage(self->reader.last_data(), self->reader.last_len(), from);
            }
            self->read();
        });
    }
    void write(const std::uint8_t* p, std::size_t n)
    {
        // A client that does not read must not make the queue grow without end: once 257 messages
        // wait, new ones are dropped.
        if (out.size() > 256)
            return;
        // Copied, because the caller's bytes are in a stack or receive buffer that is reused
        // before the write completes.
        out.emplace_back(p, p + n);
        flush();
    }
    void flush()
    {
        // One write at a time: overlapping async_write calls on a socket could mix the bytes of
        // two messages. The completion handler calls flush again for the next one.
        if (writing || out.empty())
            return;
        writing = true;
        auto self = shared_from_this();
        asio::async_write(sock, asio::buffer(out.front()), [self](const asio::error_code& ec, std::size_t) {
            std::lock_guard lock(self->d->mutex);
            self->writing = false;
            if (ec)
                return;
            // The front message is removed only now because the write was reading from it.
            // Appending to a deque does not move its elements, so write() may queue more
            // meanwhile.
            self->out.pop_front();
            self->flush();
        });
    }
};

// Runs on the io thread. The expected keys, the controls, the counters and the port are kept, so
// after a restart a client can allocate again with the same W.
void RelayServer::Impl::closeAll()
{
    std::lock_guard lock(mutex);
    asio::error_code ec;
    if (usock)
        usock->close(ec);
    if (acceptor)
        acceptor->close(ec);
    usock.reset();
    acceptor.reset();
    sweep.cancel();
    for (auto& w : conns)
        if (auto c = w.lock())
            c->sock.close(ec);
    conns.clear();
    allocs.clear();
    compIndex.clear();
    running = false;
}

void RelayServer::Impl::readUdp()
{
    usock->async_receive_from(asio::buffer(ubuf), ufrom, [this](const asio::error_code& ec, std::size_t n) {
        // Closing the socket ends the loop here; other errors, such as one caused by an earlier
        // send, only lose this receive.
        if (ec == asio::error::operation_aborted)
            return;
        std::lock_guard lock(mutex);
        if (!usock)
            return;
        if (!ec) {
            End from;
            from.addr = ufrom;
            onMessage(ubuf.data(), n, from);
        }
        // Started only after the message is handled, since `ubuf` and `ufrom` serve every receive.
        readUdp();
    });
}

void RelayServer::Impl::accept()
{
    acceptor->async_accept([this](const asio::error_code& ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted)
            return;
        std::lock_guard lock(mutex);
        // closeAll may have run between the completion and this handler, and then there is no
        // acceptor to go on with.
        if (!acceptor)
            return;
        if (!ec) {
            asio::error_code ignore;
            // Sends small messages at once instead of holding them back to fill a segment.
            s.set_option(tcp::no_delay(true), ignore);
            auto c = std::make_shared<TcpConn>(this, std::move(s));
            conns.push_back(c);
            // The pending read now owns the connection; without it the object would go at the end
            // of this block.
            c->read();
        }
        accept();
    });
}

void RelayServer::Impl::sendTo(const End& to, const std::uint8_t* p, std::size_t n)
{
    if (to.tcp) {
        if (auto c = to.conn.lock())
            c->write(p, n);
    } else if (usock) {
        // A failed send is ignored: the datagram is lost, as it could be on the way.
        asio::error_code ec;
        usock->send_to(asio::buffer(p, n), to.addr, 0, ec);
    }
}

void RelayServer::Impl::reply(const End& to, pj_relay_msg& m)
{
    std::uint8_t buf[RELAY_MSG_MAX_LEN];
    pj_relay_msg_meta meta{buf, 0, sizeof buf};
    if (pj_relay_msg_encode(&m, &meta) == PJ_SUCCESS)
        sendTo(to, buf, meta.len);
}

void RelayServer::Impl::dropConn(TcpConn* c)
{
    asio::error_code ec;
    c->sock.close(ec);
    // The list keeps no closed connection: a weak reference to one still holds its memory (its buffers).
    std::erase_if(conns, [c](const std::weak_ptr<TcpConn>& w) {
        const auto held = w.lock();
        return !held || held.get() == c;
    });
    for (auto& [w, a] : allocs)
        for (auto& [key, ends] : a.ends) {
            bool had = false;
            for (auto it = ends.begin(); it != ends.end();) {
                // Ends whose connection has already gone are cleared along with those of `c`.
                if (it->tcp && (it->conn.expired() || it->conn.lock().get() == c)) {
                    it = ends.erase(it);
                    had = true;
                } else {
                    ++it;
                }
            }
            if (!had)
                continue;
            for (const End& other : ends) {
                pj_relay_msg m{};
                pj_relay_msg_create(&m, key, RELAY_DISCONNECT_REQUEST, 0, other.tcp ? 1 : 0, false, false, false);
                // Only TCP peers are told; a UDP peer gets nothing and keeps its place in the
                // component.
                if (other.tcp)
                    reply(other, m);
            }
        }
}

void RelayServer::Impl::onMessage(const std::uint8_t* p, std::size_t n, const End& from)
{
    pj_relay_msg m{};
    pj_relay_msg_next next{};
    if (pj_relay_msg_decode(&m, p, n, &next) != PJ_SUCCESS)
        return;
    const std::uint8_t tp = from.tcp ? 1 : 0;
    switch (m.hdr.type) {
    case RELAY_PUBADDR_REQUEST: {
        pj_relay_msg r{};
        pj_relay_msg_create(&r, m.hdr.key, RELAY_PUBADDR_RESPONSE, 0, tp, false, false, false);
        r.seq = m.seq;
        if (!from.tcp) {
            r.pub_ip = from.addr.address().to_v4().to_uint();
            r.pub_port = from.addr.port();
        }
        reply(from, r);
        return;
    }
    case RELAY_MULTI_ALLOC_REQUEST: {
        const std::uint32_t w = m.hdr.key;
        std::vector<std::uint32_t> keys;
        if (const auto* known = expected.find(w, Clock::now()))
            keys = *known;
        pj_relay_msg r{};
        pj_relay_msg_create(&r, w, RELAY_ALLOC_RESPONSE, 0, tp, false, false, false);
        if (keys.empty()) {
            r.result = 0;
        } else {
            // A repeated request finds the same allocation and leaves its confirmed ends in place.
            Allocation& a = allocs[w];
            a.keys = keys;
            a.last = Clock::now();
            for (std::uint32_t k : keys)
                compIndex[k] = w;
            r.result = 1;
            // The test control shortens only the answer; the allocation keeps all keys. With 4
            // keys and tooFewKeys 1 the answer holds 3; with 2 keys and tooFewKeys 3 the check
            // gives 0 where the unsigned subtraction would wrap.
            std::size_t count = keys.size() > controls.tooFewKeys ? keys.size() - controls.tooFewKeys : 0;
            for (std::size_t i = 0; i < count && i < RELAY_MSG_MAX_KEYS; ++i)
                r.keys[r.key_count++] = keys[i];
        }
        // The allocation stands even when its answer is held back, so a client that asks again
        // meets it.
        if (!controls.dropAllocResponses)
            reply(from, r);
        return;
    }
    case RELAY_ALLOC_CONFIRM_REQUEST: {
        const std::uint32_t w = m.hdr.key;
        pj_relay_msg r{};
        pj_relay_msg_create(&r, w, RELAY_ALLOC_CONFIRM_RESPONSE, 0, tp, false, false, false);
        r.result = 0;
        // the allocation exists once the edge has seen the offer's keys (the called side may come first)
        if (!allocs.count(w))
            if (const auto* known = expected.find(w, Clock::now())) {
                // Sets up what a multi alloc would have, so a confirm works without one before it.
                allocs[w].keys = *known;
                for (std::uint32_t k : *known)
                    compIndex[k] = w;
            }
        auto it = allocs.find(w);
        if (it != allocs.end()) {
            Allocation& a = it->second;
            a.last = Clock::now();
            bool known = false;
            // The key must belong to this W; one taken from another call's offer leaves the result
            // at 0.
            for (std::uint32_t k : a.keys)
                known = known || k == m.component_key;
            if (known) {
                auto& ends = a.ends[m.component_key];
                bool present = false, added = false;
                for (const End& e : ends)
                    present = present || sameEnd(e, from);
                // A repeated confirm from the same end succeeds again without adding it twice or
                // sending new connect requests. A third address or connection finds two ends and
                // gets result 0.
                if (!present && ends.size() < 2) {
                    added = true;
                    ends.push_back(from);
                    ++stats.ends;
                    // Both ends are there, so each TCP end hears the connect request, including
                    // the one confirming now; that one gets it before its own confirm response,
                    // which is sent last.
                    if (ends.size() == 2)
                        for (const End& e : ends)
                            if (e.tcp) {
                                pj_relay_msg c{};
                                pj_relay_msg_create(&c, m.component_key, RELAY_CONNECT_REQUEST, 0, 1, false, false,
                                                    false);
                                reply(e, c);
                            }
                }
                r.result = present || added ? 1 : 0;
            }
        }
        reply(from, r);
        return;
    }
    case RELAY_DEALLOC_REQUEST: {
        auto it = allocs.find(m.hdr.key);
        if (it == allocs.end())
            return;
        auto e = it->second.ends.find(m.component_key);
        if (e == it->second.ends.end())
            return;
        // Removes only the sender's own end, so nobody can release the other side. No answer is
        // sent, and the allocation itself stays until the sweep.
        auto& ends = e->second;
        for (auto x = ends.begin(); x != ends.end(); ++x)
            if (sameEnd(*x, from)) {
                ends.erase(x);
                break;
            }
        return;
    }
    case RELAY_E2E_HEARTBEAT_REQUEST:
    case RELAY_E2E_HEARTBEAT_RESPONSE:
    case RELAY_DATA: {
        // The path is component key, W, allocation, ends. A gap anywhere leaves `ends` null, and
        // the message is counted as refused like one from a stranger.
        auto w = compIndex.find(m.hdr.key);
        Allocation* a = nullptr;
        if (w != compIndex.end())
            if (auto it = allocs.find(w->second); it != allocs.end())
                a = &it->second;
        const std::vector<End>* ends = nullptr;
        if (a)
            if (auto e = a->ends.find(m.hdr.key); e != a->ends.end())
                ends = &e->second;
        bool confirmed = false;
        if (ends)
            for (const End& e : *ends)
                confirmed = confirmed || sameEnd(e, from);
        if (!confirmed) {
            ++stats.refused;
            return;
        }
        a->last = Clock::now();
        const bool replay = m.hdr.type == RELAY_DATA && controls.replayData > 0;
        for (const End& e : *ends)
            if (!sameEnd(e, from)) {
                // The received bytes go on as they came, not encoded again, and only as many as
                // the header's length states.
                sendTo(e, p, m.hdr.length);
                ++stats.forwarded;
                if (replay) {
                    sendTo(e, p, m.hdr.length);
                    ++stats.replayed;
                }
            }
        // Counted once per data message: with replayData 1 the next one goes out twice and the one
        // after it once. Heartbeats do not use up the count.
        if (replay)
            --controls.replayData;
        return;
    }
    default:
        return;
    }
}

void RelayServer::Impl::startSweep()
{
    sweep.expires_after(std::chrono::seconds(1));
    sweep.async_wait([this](const asio::error_code& ec) {
        // Cancelling the timer in closeAll arrives here as an error and ends the chain.
        if (ec)
            return;
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        for (auto it = allocs.begin(); it != allocs.end();) {
            if (now - it->second.last > kIdle) {
                // The index entries go first, while the key list that names them still exists.
                for (std::uint32_t k : it->second.keys)
                    compIndex.erase(k);
                it = allocs.erase(it);
            } else {
                ++it;
            }
        }
        startSweep();
    });
}

RelayServer::RelayServer() : impl_(std::make_unique<Impl>()) {}
RelayServer::~RelayServer() = default;

int RelayServer::start(int port)
{
    std::lock_guard lock(impl_->mutex);
    Impl& d = *impl_;
    if (d.running)
        return d.port;
    // On the first start this is still 0 and the system picks a port; after a stop it is the
    // earlier one.
    if (port == 0)
        port = d.port;
    for (int attempt = 0; attempt < 20; ++attempt) {
        asio::error_code ec;
        udp::socket us(d.io);
        us.open(udp::v4(), ec);
        if (!ec)
            us.bind(udp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
        if (ec) {
            // When the previous port is wanted back, another number would not do, so a failure is
            // final.
            if (port != 0 && port == d.port)
                return 0;
            continue;
        }
        const int chosen = us.local_endpoint(ec).port();
        tcp::acceptor acc(d.io);
        acc.open(tcp::v4(), ec);
        // Lets the listener take its port again while connections of the previous run linger in
        // TIME_WAIT.
        if (!ec)
            acc.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec)
            acc.bind(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(chosen)), ec);
        if (!ec)
            acc.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            if (port != 0)
                return 0;
            // The system chose a port whose TCP side is taken. Both sockets close at the end of
            // this pass, and the next one gets a new choice.
            continue;
        }
        d.usock.emplace(std::move(us));
        d.acceptor.emplace(std::move(acc));
        d.port = chosen;
        d.running = true;
        // The first operations start on the io thread, where all later ones run.
        asio::post(d.io, [&d] {
            std::lock_guard l(d.mutex);
            // A stop queued ahead of this may have closed the sockets again.
            if (!d.usock)
                return;
            d.readUdp();
            d.accept();
            d.startSweep();
        });
        return chosen;
    }
    return 0;
}

// Returns once closeAll has run on the io thread. It must therefore not be called from that
// thread, which would wait for itself; without a start before it, there is simply nothing to
// close.
void RelayServer::stop()
{
    Impl& d = *impl_;
    std::promise<void> done;
    auto f = done.get_future();
    asio::post(d.io, [&d, &done] {
        d.closeAll();
        done.set_value();
    });
    f.wait();
}

bool RelayServer::running() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->running;
}

int RelayServer::port() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->port;
}

void RelayServer::expectKeys(std::uint32_t sessionKey, const std::vector<std::uint32_t>& componentKeys)
{
    std::lock_guard lock(impl_->mutex);
    impl_->expected.put(sessionKey, componentKeys, Clock::now());
}

// Replaces all controls at once, including what is left of a running replay count.
void RelayServer::setControls(const RelayControls& c)
{
    std::lock_guard lock(impl_->mutex);
    impl_->controls = c;
}

RelayStats RelayServer::stats()
{
    std::lock_guard lock(impl_->mutex);
    RelayStats s = impl_->stats;
    s.allocations = unsigned(impl_->allocs.size());
    s.connections = unsigned(impl_->conns.size());
    // Aged keys are dropped before the listing, which gives each W followed by its component keys.
    impl_->expected.expire(Clock::now());
    impl_->expected.forEach([&](std::uint32_t w, const std::vector<std::uint32_t>& keys) {
        s.keys.push_back(w);
        s.keys.insert(s.keys.end(), keys.begin(), keys.end());
    });
    return s;
}

} // namespace devserver::relay
