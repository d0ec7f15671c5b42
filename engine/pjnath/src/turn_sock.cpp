/*
 * Connects a TURN session to a real UDP or TCP socket driven by the asio loop. Bytes read are
 * passed to the session, on TCP after being cut into whole messages, and packets the session
 * builds come back through its callbacks to impl::send. UDP packets normally go straight out on
 * the caller's thread, while TCP packets are queued and written one at a time on the loop. Pending
 * handlers share ownership of impl and check its owner pointer, which destruction clears, before
 * using the sock.
 */
#include "pjnath/turn_sock.h"

#include "pjlib/log.h"
#include "pjnath/errno.h"

#include <sys/socket.h>

// Separate from pj_turn_sock so that handlers still pending, each holding a shared pointer, keep
// the buffers and sockets alive after the sock is deleted.
struct pj_turn_sock::impl : std::enable_shared_from_this<pj_turn_sock::impl> {
    pj_stun_config* cfg = nullptr;
    pj_turn_sock* owner = nullptr; // null once destroyed
    pj_turn_sock_cb cb;
    pj_turn_tp_type type = PJ_TURN_TP_UDP;
    asio::ip::udp::socket udp;
    asio::ip::tcp::socket tcp;
    int fd = -1;
    sockaddr_in bound{};
    // The size also limits a TCP message: one longer than 4096 bytes ends the connection in
    // consume_tcp.
    std::vector<pj_uint8_t> rx = std::vector<pj_uint8_t>(4096);
    pj_size_t rx_len = 0;
    asio::ip::udp::endpoint rx_from;
    std::deque<std::vector<pj_uint8_t>> tx; // TCP writes in order
    bool writing = false;
    bool connected = false;
    unsigned lifetime = 0;

    explicit impl(pj_stun_config* c) : cfg(c), udp(c->ioqueue), tcp(c->ioqueue) {}

    // Keeps one receive outstanding, because rx and rx_from are reused. An error other than an
    // abort skips the packet but keeps the loop going.
    void read_udp()
    {
        auto self = shared_from_this();
        udp.async_receive_from(asio::buffer(rx), rx_from, [self](const asio::error_code& ec, std::size_t n) {
            if (ec == asio::error::operation_aborted || !self->owner)
                return;
            if (!ec) {
                pj_size_t parsed = 0;
                pj_turn_session_on_rx_pkt(self->owner->sess, self->rx.data(), n, &parsed);
            }
            // Checked again because a callback run by the session may have destroyed the sock.
            if (self->owner)
                self->read_udp();
        });
    }

    // Appends behind the rx_len bytes left over from before. There is room for at least one byte:
    // what remains is an incomplete message, and consume_tcp refuses any that would not fit in rx.
    void read_tcp()
    {
        auto self = shared_from_this();
        tcp.async_read_some(asio::buffer(rx.data() + rx_len, rx.size() - rx_len),
                            [self](const asio::error_code& ec, std::size_t n) {
                                if (ec == asio::error::operation_aborted || !self->owner)
                                    return;
                                if (ec) {
                                    self->on_tcp_closed(ec);
                                    return;
                                }
                                self->rx_len += n;
                                if (!self->consume_tcp())
                                    return;
                                if (self->owner)
                                    self->read_tcp();
                            });
    }

    // Hands every whole message of the stream to the session; false when the stream cannot be framed.
    bool consume_tcp()
    {
        pj_size_t at = 0;
        while (owner) {
            const pj_ssize_t need = pj_turn_stream_msg_len(rx.data() + at, rx_len - at);
            if (need < 0 || static_cast<pj_size_t>(need) > rx.size()) {
                PJ_LOG(3, ("turn_sock", "TCP stream from the TURN server cannot be framed, closing"));
                on_tcp_closed(asio::error::invalid_argument);
                return false;
            }
            // Zero means too few bytes to tell the length yet. With 30 bytes buffered and messages
            // of 20 and 28, the first is handed over and the loop stops, as only 10 of 28 are
            // there.
            if (need == 0 || static_cast<pj_size_t>(need) > rx_len - at)
                break;
            pj_size_t parsed = 0;
            pj_turn_session_on_rx_pkt(owner->sess, rx.data() + at, static_cast<pj_size_t>(need), &parsed);
            at += static_cast<pj_size_t>(need); // always moves on, whatever the session made of it
        }
        // Moves the incomplete tail to the front, 10 bytes in that example, where the next read
        // continues it. The ranges may overlap, hence memmove.
        std::memmove(rx.data(), rx.data() + at, rx_len - at);
        rx_len -= at;
        return owner != nullptr;
    }

    // Ends the session locally, without a Refresh, since the connection to the server is lost. It
    // sets the state itself and reports it directly, not through the session's event queue.
    void on_tcp_closed(const asio::error_code& ec)
    {
        if (!owner)
            return;
        PJ_LOG(3, ("turn_sock", "TURN TCP connection ended: %s", ec.message().c_str()));
        pj_turn_session* s = owner->sess;
        std::unique_lock<std::recursive_mutex> lk(s->lock);
        s->last_status = PJ_STATUS_FROM_OS(ec.value() ? ec.value() : ECONNRESET);
        const pj_turn_state_t old = s->state;
        // A read and a write can both fail on one broken connection; the owner is told only the
        // first time.
        if (old < PJ_TURN_STATE_DEALLOCATED) {
            s->state = PJ_TURN_STATE_DEALLOCATED;
            lk.unlock();
            if (cb.on_state)
                cb.on_state(owner, old, PJ_TURN_STATE_DEALLOCATED);
        }
    }

    // Allows a single write in flight, as overlapping async_write calls could mix their bytes in
    // the stream. Packets queued before the connection is up wait until it is.
    void write_next()
    {
        if (writing || tx.empty() || !connected)
            return;
        writing = true;
        auto self = shared_from_this();
        asio::async_write(tcp, asio::buffer(tx.front()), [self](const asio::error_code& ec, std::size_t) {
            self->writing = false;
            if (ec == asio::error::operation_aborted)
                return;
            // The packet stays in the queue until here because the write reads from its memory;
            // push_back on a deque leaves that memory in place.
            if (!self->tx.empty())
                self->tx.pop_front();
            if (ec) {
                self->on_tcp_closed(ec);
                return;
            }
            self->write_next();
        });
    }

    // PJ_SUCCESS means sent on UDP but only queued on TCP, where a later failure shows up through
    // on_tcp_closed. PJ_EPENDING means the key will be completed later.
    pj_status_t send(const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst, pj_ioqueue_op_key_t* key)
    {
        if (type == PJ_TURN_TP_UDP) {
            ssize_t n = ::sendto(fd, pkt, len, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&dst), sizeof dst);
            if (n >= 0)
                return PJ_SUCCESS;
            // Only a caller with a key can be told of a late result; without one, a full socket is
            // returned as the OS error.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && key && pj_ioqueue_op_key_start(key) == PJ_SUCCESS) {
                // The socket is full: the send finishes on the loop and completes the caller's key.
                auto self = shared_from_this();
                // The packet sits in a stack buffer of the session, so the delayed send needs its
                // own copy.
                auto copy = std::make_shared<std::vector<pj_uint8_t>>(pkt, pkt + len);
                asio::ip::udp::endpoint ep(asio::ip::address_v4(ntohl(dst.sin_addr.s_addr)), ntohs(dst.sin_port));
                asio::post(cfg->ioqueue, [self, copy, ep, key] {
                    self->udp.async_send_to(asio::buffer(*copy), ep, [self, copy, key](const asio::error_code& ec, std::size_t n2) {
                        // The result is a negative status or the size of the whole TURN packet,
                        // which is larger than the caller's payload.
                        const pj_ssize_t r = ec ? -PJ_STATUS_FROM_OS(ec.value()) : static_cast<pj_ssize_t>(n2);
                        pj_ioqueue_op_key_complete(key, r);
                        if (self->owner && self->cb.on_data_sent)
                            self->cb.on_data_sent(self->owner, key, r);
                    });
                });
                return PJ_EPENDING;
            }
            return PJ_STATUS_FROM_OS(errno);
        }
        // Sends can come from any thread, so the packet is posted to the loop, where tx and
        // writing are used.
        auto self = shared_from_this();
        std::vector<pj_uint8_t> copy(pkt, pkt + len);
        asio::post(cfg->ioqueue, [self, copy = std::move(copy)]() mutable {
            if (!self->owner)
                return;
            self->tx.push_back(std::move(copy));
            self->write_next();
        });
        return PJ_SUCCESS;
    }
};

pj_status_t pj_turn_sock_create(pj_stun_config* cfg, pj_turn_tp_type conn_type, const pj_turn_sock_cb& cb,
                                const sockaddr_in& bound_addr, void* user_data, pj_turn_sock** p_sock)
{
    if (!cfg || !p_sock)
        return PJ_EINVAL;
    auto* sock = new pj_turn_sock;
    sock->user_data = user_data;
    sock->d = std::make_shared<pj_turn_sock::impl>(cfg);
    auto& d = *sock->d;
    d.owner = sock;
    d.cb = cb;
    d.type = conn_type;
    d.bound = bound_addr;
    asio::error_code ec;
    const asio::ip::address_v4 ip(ntohl(bound_addr.sin_addr.s_addr));
    if (conn_type == PJ_TURN_TP_UDP) {
        d.udp.open(asio::ip::udp::v4(), ec);
        if (!ec)
            d.udp.bind({ip, ntohs(bound_addr.sin_port)}, ec);
        if (!ec)
            d.fd = d.udp.native_handle();
    } else {
        d.tcp.open(asio::ip::tcp::v4(), ec);
        // On TCP only the IP of bound_addr is used; port 0 lets the system choose.
        if (!ec)
            d.tcp.bind({ip, 0}, ec);
    }
    if (ec) {
        d.owner = nullptr;
        delete sock;
        return PJ_STATUS_FROM_OS(ec.value());
    }
    pj_turn_session_cb scb;
    // The session callbacks keep the bare sock pointer, which holds because destroy frees the
    // session before the sock.
    scb.on_send_pkt = [sock](pj_turn_session*, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst) {
        return sock->d->send(pkt, len, dst, nullptr);
    };
    scb.on_send_pkt_with_opkey = [sock](pj_turn_session*, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst,
                                        pj_ioqueue_op_key_t* key) { return sock->d->send(pkt, len, dst, key); };
    scb.on_rx_data = [sock](pj_turn_session*, void* pkt, pj_size_t len, const sockaddr_in& peer) {
        if (sock->d->cb.on_rx_data && !sock->is_destroying)
            sock->d->cb.on_rx_data(sock, pkt, len, peer);
    };
    scb.on_state = [sock](pj_turn_session*, pj_turn_state_t o, pj_turn_state_t n) {
        if (sock->d->cb.on_state && !sock->is_destroying)
            sock->d->cb.on_state(sock, o, n);
    };
    pj_turn_session_create(cfg, nullptr, conn_type, scb, user_data, &sock->sess);
    // Starts after the session exists, since the read handler passes packets to it. On TCP,
    // reading starts once connected.
    if (conn_type == PJ_TURN_TP_UDP)
        d.read_udp();
    *p_sock = sock;
    return PJ_SUCCESS;
}

// Does the teardown through pj_stun_config_run. Once is_destroying is set, the owner gets no more
// data or state callbacks through the session.
void pj_turn_sock_destroy(pj_turn_sock* sock)
{
    if (!sock)
        return;
    pj_stun_config* cfg = sock->d->cfg;
    pj_stun_config_run(cfg, [sock] {
        {
            // Taking the lock waits for a sendto in progress; later ones see the flag and return
            // PJ_EIGNORED before they reach the session.
            std::lock_guard<std::recursive_mutex> g(sock->lock);
            sock->is_destroying = true;
        }
        pj_turn_session_info info;
        pj_turn_session_get_info(sock->sess, &info);
        if (info.state == PJ_TURN_STATE_READY)
            pj_turn_session_shutdown(sock->sess); // the Refresh with lifetime 0 goes out, its answer is not awaited
        auto d = sock->d;
        // Cleared before the sockets close, so handlers that still run find no owner and stop.
        d->owner = nullptr;
        asio::error_code ec;
        d->udp.close(ec);
        d->tcp.close(ec);
        pj_turn_session_destroy(sock->sess);
        // Handlers still queued hold d; sock itself goes after the current callback, if any, returned.
        asio::post(d->cfg->ioqueue, [sock] { delete sock; });
    });
}

// On UDP the status covers sending the Allocate. On TCP it says only that connecting has begun;
// the rest arrives through on_state.
pj_status_t pj_turn_sock_alloc(pj_turn_sock* sock, const sockaddr_in& server, std::string_view username,
                               std::string_view password, unsigned lifetime)
{
    pj_status_t st = PJ_SUCCESS;
    pj_stun_config_run(sock->d->cfg, [&] {
        // Credentials and server come first because the session accepts an allocation only in the
        // Resolved state.
        pj_turn_session_set_credential(sock->sess, username, password);
        st = pj_turn_session_set_server(sock->sess, server);
        if (st != PJ_SUCCESS)
            return;
        auto d = sock->d;
        d->lifetime = lifetime;
        if (d->type == PJ_TURN_TP_UDP) {
            st = pj_turn_session_alloc(sock->sess, lifetime);
            return;
        }
        asio::ip::tcp::endpoint ep(asio::ip::address_v4(ntohl(server.sin_addr.s_addr)), ntohs(server.sin_port));
        // The handler holds d, not the sock, which may be destroyed while the connection is being
        // set up.
        d->tcp.async_connect(ep, [d](const asio::error_code& ec) {
            if (ec == asio::error::operation_aborted || !d->owner)
                return;
            if (ec) {
                d->on_tcp_closed(ec);
                return;
            }
            // Must be set before anything is written, as write_next does nothing until then. The
            // Allocate is requested last and goes out through the same queue.
            d->connected = true;
            d->read_tcp();
            d->write_next();
            pj_turn_session_alloc(d->owner->sess, d->lifetime);
        });
    });
    return st;
}

pj_status_t pj_turn_sock_get_info(pj_turn_sock* sock, pj_turn_session_info* info)
{
    return pj_turn_session_get_info(sock->sess, info);
}

// The lambda refers to the caller's peers array, which must stay valid until this returns.
pj_status_t pj_turn_sock_set_perm(pj_turn_sock* sock, const sockaddr_in* peers, unsigned count)
{
    pj_status_t st = PJ_SUCCESS;
    pj_stun_config_run(sock->d->cfg, [&] { st = pj_turn_session_set_perm(sock->sess, peers, count); });
    return st;
}

pj_status_t pj_turn_sock_bind_channel(pj_turn_sock* sock, const sockaddr_in& peer)
{
    pj_status_t st = PJ_SUCCESS;
    pj_stun_config_run(sock->d->cfg, [&] { st = pj_turn_session_bind_channel(sock->sess, peer); });
    return st;
}

pj_status_t pj_turn_sock_sendto(pj_turn_sock* sock, const void* pkt, pj_size_t len, const sockaddr_in& peer)
{
    if (!sock || !pkt || !len)
        return PJ_EINVAL;
    // Held during the whole send, so the session cannot be destroyed underneath it.
    std::lock_guard<std::recursive_mutex> g(sock->lock);
    if (sock->is_destroying)
        return PJ_EIGNORED;
    return pj_turn_session_sendto(sock->sess, pkt, len, peer);
}

// PJ_EPENDING means the key is in use until its completion, so it has to stay valid and must not
// be reused before that.
pj_status_t pj_turn_sock_sendto_with_opkey(pj_turn_sock* sock, const void* pkt, pj_size_t len,
                                           const sockaddr_in& peer, unsigned addr_len, pj_ioqueue_op_key_t* key)
{
    if (!sock || !pkt || !len || !key)
        return PJ_EINVAL;
    if (!sock->sess)
        return PJ_EINVALIDOP;
    std::lock_guard<std::recursive_mutex> g(sock->lock);
    if (sock->is_destroying)
        return PJ_EIGNORED;
    return pj_turn_session_sendto_with_opkey(sock->sess, pkt, len, peer, addr_len, key);
}

// The flag is atomic and affects logging alone, so it can be switched from any thread without
// taking a lock.
void pj_turn_sock_set_log_indications(pj_turn_sock* sock, bool on)
{
    sock->sess->log_indications.store(on, std::memory_order_relaxed);
}
