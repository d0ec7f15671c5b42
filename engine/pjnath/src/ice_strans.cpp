#include "pjnath/ice_strans.h"

#include "pjlib/log.h"
#include "pjnath/errno.h"
#include "obj_name.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

struct pj_ice_strans::comp : std::enable_shared_from_this<pj_ice_strans::comp> {
    pj_ice_strans* ice_st = nullptr;
    unsigned comp_id = 0;
    asio::ip::udp::socket sock;
    int fd = -1;
    sockaddr_in bound{};
    std::vector<pj_ice_sess_cand> cands;
    unsigned default_cand = 0;
    pj_stun_session* stun = nullptr; // the server-reflexive binding
    pj_turn_sock* turn = nullptr;
    unsigned turn_err_cnt = 0;
    bool turn_log_off = false;
    std::vector<pj_uint8_t> rx = std::vector<pj_uint8_t>(4096);
    asio::ip::udp::endpoint rx_from;
    // The socket's life: handlers keep it, the transport's destruction ends it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit comp(pj_stun_config* cfg) : sock(cfg->ioqueue) {}
};

namespace {

using comp_t = pj_ice_strans::comp;

const char* name_of(pj_ice_strans* s) { return s->obj_name.c_str(); }

std::string foundation_of(char prefix, const sockaddr_in& base)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%x", prefix, ntohl(base.sin_addr.s_addr));
    return buf;
}

// The addresses of the host candidates: the bound one, else the caller's list, else the interfaces'.
std::vector<in_addr> host_addresses(const pj_ice_strans_cfg& cfg)
{
    if (cfg.bound_addr.sin_addr.s_addr != htonl(INADDR_ANY))
        return {cfg.bound_addr.sin_addr};
    return cfg.host_addrs.empty() ? pj_ice_strans_interface_addrs() : cfg.host_addrs;
}

void report(pj_ice_strans* s, pj_ice_strans_op op, pj_status_t status)
{
    if (s->cb.on_ice_complete && !s->destroying)
        s->cb.on_ice_complete(s, op, status);
}

pj_status_t make_session(pj_ice_strans* s, pj_ice_sess_role role, std::string_view local_ufrag,
                         std::string_view local_passwd, bool ahead);

// Runs whenever a candidate's gathering state changes; reports the end of gathering once.
void sess_init_update(pj_ice_strans* s)
{
    if (s->cb_called || !s->gathering)
        return;
    bool reflexive_or_relayed = false;
    for (auto& c : s->comps) {
        for (const auto& cand : c->cands) {
            if (cand.status == PJ_EPENDING)
                return;
        }
    }
    for (auto& c : s->comps) {
        for (const auto& cand : c->cands) {
            if (cand.type == PJ_ICE_CAND_TYPE_HOST && cand.status != PJ_SUCCESS) {
                PJ_LOG(4, (name_of(s), "host candidates are failed"));
                s->cb_called = true;
                {
                    std::lock_guard<std::mutex> g(s->lock);
                    s->state = PJ_ICE_STRANS_STATE_FAILED;
                }
                report(s, PJ_ICE_STRANS_OP_INIT, PJ_ENOHOSTADDR);
                return;
            }
            if (cand.type != PJ_ICE_CAND_TYPE_HOST && cand.status == PJ_SUCCESS)
                reflexive_or_relayed = true;
        }
    }
    s->cb_called = true;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->state = PJ_ICE_STRANS_STATE_READY;
        if (!reflexive_or_relayed)
            s->host_cand_only = true;
    }
    PJ_LOG(4, (name_of(s), "ICE stream transport ready%s", reflexive_or_relayed ? "" : " (host candidates only)"));
    // The session the transport's user makes next, made here while the loop runs anyway: the user's request for
    // it then needs no trip to the loop. One that cannot be made now is made on that request, as without this.
    if (s->cfg.session_role != PJ_ICE_SESS_ROLE_UNKNOWN) {
        const pj_status_t st = make_session(s, s->cfg.session_role, {}, {}, true);
        if (st != PJ_SUCCESS)
            PJ_LOG(4, (name_of(s), "ICE session not made ahead: %s", pj_strerror(st).c_str()));
    }
    report(s, PJ_ICE_STRANS_OP_INIT, PJ_SUCCESS);
}

bool allowed(const pj_ice_strans* s, const sockaddr_in& a)
{
    if (s->cfg.test_allow.empty())
        return true;
    const pj_uint16_t port = ntohs(a.sin_port);
    for (const auto& r : s->cfg.test_allow)
        if (r.addr.s_addr == a.sin_addr.s_addr && port >= r.port_lo && port <= r.port_hi)
            return true;
    return false;
}

pj_status_t udp_send(comp_t* c, const void* data, pj_size_t size, const sockaddr_in& dst, pj_ice_strans_op_key* key)
{
    if (!allowed(c->ice_st, dst))
        return PJ_SUCCESS; // blocked on purpose: lost on the way, as a filtering network loses it

    ssize_t n = ::sendto(c->fd, data, size, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&dst), sizeof dst);
    if (n >= 0)
        return PJ_SUCCESS;
    const int err = errno;
    if ((err == EAGAIN || err == EWOULDBLOCK) && key && pj_ioqueue_op_key_start(key) == PJ_SUCCESS) {
        // The socket is full: the send finishes on the loop and completes the caller's key there.
        auto copy = std::make_shared<std::vector<pj_uint8_t>>(static_cast<const pj_uint8_t*>(data),
                                                              static_cast<const pj_uint8_t*>(data) + size);
        auto self = c->shared_from_this();
        asio::ip::udp::endpoint ep(asio::ip::address_v4(ntohl(dst.sin_addr.s_addr)), ntohs(dst.sin_port));
        asio::post(c->sock.get_executor(), [self, copy, ep, key] {
            self->sock.async_send_to(asio::buffer(*copy), ep, [copy, key](const asio::error_code& ec, std::size_t sent) {
                const pj_ssize_t r = ec ? -PJ_STATUS_FROM_OS(ec.value()) : static_cast<pj_ssize_t>(sent);
                PJ_LOG(3, ("ice_strans", "stun_on_data_sent  send_key %p type:%d status:%d", static_cast<void*>(key),
                           key->type, static_cast<int>(r)));
                key->pending = false;
                if (key->type == 1 && key->cb)
                    key->cb(key, 0, r);
            });
        });
        return PJ_EPENDING;
    }
    return PJ_STATUS_FROM_OS(err);
}

void on_sock_rx(comp_t* c, pj_uint8_t* pkt, pj_size_t n, const sockaddr_in& src)
{
    pj_ice_strans* s = c->ice_st;
    if (!allowed(s, src))
        return;
    if (pj_stun_msg_check(pkt, n, PJ_STUN_IS_DATAGRAM) == PJ_SUCCESS) {
        // An answer to the server-reflexive binding goes to its session, everything else to ICE.
        if (c->stun && n >= 20 && pj_stun_is_response(static_cast<pj_uint16_t>((pkt[0] << 8) | pkt[1])) &&
            c->stun->tsxs.count(std::string(reinterpret_cast<const char*>(pkt + 8), 12))) {
            pj_stun_session_on_rx_pkt(c->stun, pkt, n, PJ_STUN_IS_DATAGRAM, nullptr, src);
            return;
        }
        if (s->ice) {
            pj_ice_sess_on_rx_pkt(s->ice, c->comp_id, PJ_ICE_TP_STUN, pkt, n, src);
            return;
        }
        return; // STUN before the session exists: nothing can answer it
    }
    if (s->ice)
        pj_ice_sess_on_rx_pkt(s->ice, c->comp_id, PJ_ICE_TP_STUN, pkt, n, src);
    else if (s->cb.on_rx_data)
        s->cb.on_rx_data(s, c->comp_id, pkt, n, src);
}

void read_sock(const std::shared_ptr<comp_t>& c)
{
    std::weak_ptr<bool> alive = c->alive;
    c->sock.async_receive_from(asio::buffer(c->rx), c->rx_from, [c, alive](const asio::error_code& ec, std::size_t n) {
        if (ec == asio::error::operation_aborted || alive.expired())
            return;
        if (!ec) {
            sockaddr_in src{};
            src.sin_family = AF_INET;
            src.sin_port = htons(c->rx_from.port());
            src.sin_addr.s_addr = htonl(c->rx_from.address().to_v4().to_uint());
            on_sock_rx(c.get(), c->rx.data(), n, src);
        }
        if (!alive.expired())
            read_sock(c);
    });
}

int find_cand(comp_t* c, pj_ice_cand_type type)
{
    for (size_t i = 0; i < c->cands.size(); ++i)
        if (c->cands[i].type == type)
            return static_cast<int>(i);
    return -1;
}

void start_turn(pj_ice_strans* s, comp_t* c);

void on_turn_state(pj_ice_strans* s, comp_t* c, pj_turn_state_t old_state, pj_turn_state_t new_state)
{
    PJ_LOG(5, (name_of(s), "TURN client state changed %s --> %s", pj_turn_state_name(old_state),
               pj_turn_state_name(new_state)));
    const int ri = find_cand(c, PJ_ICE_CAND_TYPE_RELAYED);
    if (ri < 0)
        return;
    auto& cand = c->cands[static_cast<size_t>(ri)];
    if (new_state == PJ_TURN_STATE_READY) {
        c->turn_err_cnt = 0;
        pj_turn_session_info info;
        pj_turn_sock_get_info(c->turn, &info);
        {
            std::lock_guard<std::mutex> g(s->lock);
            cand.addr = info.relay_addr;
            cand.base_addr = info.relay_addr;
            cand.rel_addr = info.mapped_addr;
            cand.foundation = foundation_of('R', info.relay_addr);
            cand.status = PJ_SUCCESS;
            c->default_cand = static_cast<unsigned>(ri);
        }
        PJ_LOG(4, (name_of(s), "Comp %u: TURN allocation complete, relay address is %s", c->comp_id,
                   pj_sockaddr_print(info.relay_addr).c_str()));
        sess_init_update(s);
        return;
    }
    if (new_state < PJ_TURN_STATE_DEALLOCATING)
        return;
    ++c->turn_err_cnt;
    pj_turn_sock* old = c->turn;
    {
        std::lock_guard<std::mutex> g(s->lock);
        c->turn = nullptr;
        cand.status = PJ_ETIMEDOUT;
    }
    pj_turn_sock_destroy(old); // from inside its callback: freed once the loop is done with it
    if (s->cb_called && s->state != PJ_ICE_STRANS_STATE_FAILED) {
        if (c->turn_err_cnt < 2) {
            PJ_LOG(4, (name_of(s), "Comp %u: TURN allocation failed, retrying", c->comp_id));
            cand.status = PJ_EPENDING;
            start_turn(s, c);
        } else {
            report(s, PJ_ICE_STRANS_OP_KEEP_ALIVE, PJ_ETIMEDOUT); // "TURN refresh failed"
        }
        return;
    }
    if (s->cfg.turn.ignore_error) {
        PJ_LOG(4, (name_of(s), "TURN error is ignored for comp %u", c->comp_id));
        if (c->default_cand == static_cast<unsigned>(ri)) {
            std::lock_guard<std::mutex> g(s->lock);
            c->default_cand = ri == 0 ? 1 : 0;
        }
        sess_init_update(s);
        return;
    }
    PJ_LOG(3, (name_of(s), "TURN allocation failed"));
    s->cb_called = true;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->state = PJ_ICE_STRANS_STATE_FAILED;
    }
    report(s, PJ_ICE_STRANS_OP_INIT, PJ_ETIMEDOUT);
}

void start_turn(pj_ice_strans* s, comp_t* c)
{
    pj_turn_sock_cb tcb;
    tcb.on_rx_data = [s, c](pj_turn_sock*, void* pkt, pj_size_t len, const sockaddr_in& peer) {
        if (s->ice)
            pj_ice_sess_on_rx_pkt(s->ice, c->comp_id, PJ_ICE_TP_TURN, pkt, len, peer);
        else if (s->cb.on_rx_data)
            s->cb.on_rx_data(s, c->comp_id, pkt, len, peer);
    };
    tcb.on_state = [s, c](pj_turn_sock*, pj_turn_state_t o, pj_turn_state_t n) { on_turn_state(s, c, o, n); };
    sockaddr_in bound = s->cfg.bound_addr;
    bound.sin_port = 0;
    pj_turn_sock* t = nullptr;
    pj_status_t st = pj_turn_sock_create(s->cfg_loop, s->cfg.turn.conn_type, tcb, bound, s, &t);
    if (st == PJ_SUCCESS) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            c->turn = t;
            c->turn_log_off = false;
        }
        st = pj_turn_sock_alloc(t, s->cfg.turn.server, s->cfg.turn.username, s->cfg.turn.password, s->cfg.turn.lifetime);
    }
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (name_of(s), "Comp %u: TURN socket failed: %s", c->comp_id, pj_strerror(st).c_str()));
        const int ri = find_cand(c, PJ_ICE_CAND_TYPE_RELAYED);
        if (ri >= 0) {
            std::lock_guard<std::mutex> g(s->lock);
            c->cands[static_cast<size_t>(ri)].status = st;
        }
    }
}

// A component's socket, bound, and its candidates (the host ones, the others pending), on the creating thread:
// nothing here is seen by the loop before the transport's binding requests are sent.
// `hosts`: the host addresses of the transport (read once for all its components: reading the interfaces costs
// tens of microseconds).
pj_status_t create_comp(pj_ice_strans* s, unsigned comp_id, const std::vector<in_addr>& hosts)
{
    auto c = std::make_shared<comp_t>(s->cfg_loop);
    c->ice_st = s;
    c->comp_id = comp_id;
    asio::error_code ec;
    const sockaddr_in& b = s->cfg.bound_addr;
    c->sock.open(asio::ip::udp::v4(), ec);
    if (!ec)
        c->sock.bind({asio::ip::address_v4(ntohl(b.sin_addr.s_addr)), ntohs(b.sin_port)}, ec);
    if (ec)
        return PJ_STATUS_FROM_OS(ec.value());
    c->fd = c->sock.native_handle();
    const auto ep = c->sock.local_endpoint(ec);
    c->bound.sin_family = AF_INET;
    c->bound.sin_port = htons(ep.port());
    c->bound.sin_addr = b.sin_addr;

    pj_uint16_t pref = 65535;
    for (const in_addr& ip : hosts) {
        if (c->cands.size() >= PJ_ICE_ST_MAX_CAND - 2) {
            PJ_LOG(4, (name_of(s), "Too many host candidates"));
            break;
        }
        pj_ice_sess_cand h;
        h.type = PJ_ICE_CAND_TYPE_HOST;
        h.comp_id = comp_id;
        h.transport_id = PJ_ICE_TP_STUN;
        h.local_pref = pref--;
        h.addr.sin_family = AF_INET;
        h.addr.sin_addr = ip;
        h.addr.sin_port = c->bound.sin_port;
        h.base_addr = h.addr;
        h.foundation = foundation_of('H', h.addr);
        h.status = PJ_SUCCESS;
        c->cands.push_back(h);
    }
    if (pj_sockaddr_has_addr(s->cfg.stun_server)) {
        pj_ice_sess_cand r;
        r.type = PJ_ICE_CAND_TYPE_SRFLX;
        r.comp_id = comp_id;
        r.transport_id = PJ_ICE_TP_STUN;
        r.local_pref = 65535;
        r.base_addr = c->cands.front().addr;
        r.status = PJ_EPENDING;
        c->cands.push_back(r);
        pj_stun_session_cb scb;
        comp_t* cp = c.get();
        scb.on_send_msg = [cp](void*, const pj_uint8_t* pkt, pj_size_t len, const sockaddr_in& dst) {
            return udp_send(cp, pkt, len, dst, nullptr);
        };
        scb.on_request_complete = [s, cp](pj_status_t status, void*, const pj_stun_msg&, const pj_stun_msg* resp,
                                          const sockaddr_in&) {
            if (status == PJ_EPENDING) {
                PJ_LOG(1, (name_of(s), "Comp %u: Unexpected Pending status received on STUN transport. The stun "
                                      "transaction shall not be pended.", cp->comp_id));
                status = PJ_EBUG;
            }
            const int ri = find_cand(cp, PJ_ICE_CAND_TYPE_SRFLX);
            if (ri < 0)
                return;
            auto& cand = cp->cands[static_cast<size_t>(ri)];
            const pj_stun_attr* m = resp ? resp->find(PJ_STUN_ATTR_XOR_MAPPED_ADDR) : nullptr;
            if (!m && resp)
                m = resp->find(PJ_STUN_ATTR_MAPPED_ADDR);
            {
                std::lock_guard<std::mutex> g(s->lock);
                if (status == PJ_SUCCESS && m) {
                    cand.addr = m->addr;
                    cand.rel_addr = cand.base_addr;
                    cand.foundation = foundation_of('S', cand.base_addr);
                    cand.status = PJ_SUCCESS;
                    if (find_cand(cp, PJ_ICE_CAND_TYPE_RELAYED) < 0 ||
                        cp->cands[cp->default_cand].type != PJ_ICE_CAND_TYPE_RELAYED)
                        cp->default_cand = static_cast<unsigned>(ri);
                } else {
                    cand.status = status != PJ_SUCCESS ? status : PJNATH_ESTUNNOMAPPEDADDR;
                }
            }
            if (cand.status == PJ_SUCCESS)
                PJ_LOG(4, (name_of(s), "Comp %u: server-reflexive address %s", cp->comp_id,
                           pj_sockaddr_print(cand.addr).c_str()));
            else
                PJ_LOG(4, (name_of(s), "Comp %u: STUN binding failed: %s", cp->comp_id,
                           pj_strerror(cand.status).c_str()));
            sess_init_update(s);
        };
        pj_stun_session_create(s->cfg_loop, name_of(s), scb, true, &c->stun);
    }
    if (s->cfg.use_turn) {
        pj_ice_sess_cand r;
        r.type = PJ_ICE_CAND_TYPE_RELAYED;
        r.comp_id = comp_id;
        r.transport_id = PJ_ICE_TP_TURN;
        r.local_pref = 65535;
        r.status = PJ_EPENDING;
        c->cands.push_back(r);
    }
    s->comps.push_back(c);
    return PJ_SUCCESS;
}

// The component's binding request to the STUN server, sent by the thread that makes the transport once all its
// components exist: the answer waits in the socket until the loop reads it, and the retransmissions run on the
// loop's timers (its heap takes entries from any thread).
void send_binding(pj_ice_strans* s, comp_t* c)
{
    if (!c->stun)
        return;
    pj_stun_msg req;
    pj_stun_msg_create(pj_stun_msg_type(PJ_STUN_BINDING_METHOD, PJ_STUN_REQUEST_CLASS), &req);
    pj_status_t st = pj_stun_session_send_msg(c->stun, nullptr, false, s->cfg.stun_server, req);
    if (st != PJ_SUCCESS) {
        std::lock_guard<std::mutex> g(s->lock);
        c->cands[static_cast<size_t>(find_cand(c, PJ_ICE_CAND_TYPE_SRFLX))].status = st;
    }
}

// On the loop: the component's reads and its TURN allocation.
void start_comp(pj_ice_strans* s, const std::shared_ptr<comp_t>& c)
{
    read_sock(c);
    if (s->cfg.use_turn)
        start_turn(s, c.get());
}

// On the loop: the gathering of every component.
void start_gathering(pj_ice_strans* s)
{
    s->gathering = true;
    for (auto& c : s->comps)
        start_comp(s, c);
    sess_init_update(s);
}

} // namespace

std::vector<in_addr> pj_ice_strans_interface_addrs()
{
    std::vector<in_addr> out;
    ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) == 0) {
        for (ifaddrs* i = ifs; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
                (i->ifa_flags & IFF_LOOPBACK))
                continue;
            out.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
        }
        freeifaddrs(ifs);
    }
    if (out.empty()) {
        in_addr lo{};
        lo.s_addr = htonl(INADDR_LOOPBACK);
        out.push_back(lo);
    }
    return out;
}

pj_status_t pj_ice_strans_create(const char* name, const pj_ice_strans_cfg& cfg, unsigned comp_cnt, void* user_data,
                                 const pj_ice_strans_cb& cb, pj_ice_strans** p_ice_st)
{
    if (!cfg.stun_cfg || comp_cnt < 1 || comp_cnt > PJ_ICE_MAX_COMP || !p_ice_st)
        return PJ_EINVAL;
    auto* s = new pj_ice_strans;
    s->cfg_loop = cfg.stun_cfg;
    s->obj_name = pjnath_detail::obj_name(name, "icstr", s);
    s->cfg = cfg;
    if (s->cfg.bound_addr.sin_family != AF_INET)
        s->cfg.bound_addr.sin_family = AF_INET;
    s->cb = cb;
    s->user_data = user_data;
    s->comp_cnt = comp_cnt;
    s->state = PJ_ICE_STRANS_STATE_INIT;
    // The sockets are opened and bound here, so a port that cannot be had fails the creation, and the binding
    // requests to the STUN server leave from here too. The rest of the gathering (the reads, the TURN allocation)
    // starts on the loop. With a server to ask, the creator does not wait for it: the end of the gathering is
    // reported either way, and a call's set-up goes on with its next line or its other work meanwhile. With none,
    // the host candidates are all there is, and the transport is ready when its creation returns.
    pj_status_t st = PJ_SUCCESS;
    const std::vector<in_addr> hosts = host_addresses(s->cfg);
    for (unsigned i = 1; i <= comp_cnt && st == PJ_SUCCESS; ++i)
        st = create_comp(s, i, hosts);
    if (st != PJ_SUCCESS) {
        // Nothing of it reached the loop yet (no read started, no request sent): it goes without a trip there.
        for (auto& c : s->comps) {
            pj_stun_session_destroy(c->stun);
            c->stun = nullptr;
        }
        delete s;
        return st;
    }
    *p_ice_st = s; // before the loop may report to a callback that reads it
    for (auto& c : s->comps)
        send_binding(s, c.get());
    if (!pj_sockaddr_has_addr(s->cfg.stun_server) && !s->cfg.use_turn) {
        pj_stun_config_run(s->cfg_loop, [s] { start_gathering(s); });
        return PJ_SUCCESS;
    }
    pj_stun_config_post(s->cfg_loop, [s] {
        {
            // a destruction that ran on the loop before this (from one of its callbacks) ends the transport
            std::lock_guard<std::mutex> g(s->lock);
            if (s->destroying)
                return;
        }
        start_gathering(s);
    });
    return PJ_SUCCESS;
}

void pj_ice_strans_destroy(pj_ice_strans* s)
{
    if (!s)
        return;
    pj_stun_config* loop = s->cfg_loop;
    pj_stun_config_run(loop, [s, loop] {
        pj_ice_sess* ice = nullptr;
        std::vector<pj_turn_sock*> turns;
        {
            std::lock_guard<std::mutex> g(s->lock);
            s->destroying = true;
            ice = s->ice;
            s->ice = nullptr;
            for (auto& c : s->comps) {
                if (c->turn)
                    turns.push_back(c->turn);
                c->turn = nullptr;
            }
        }
        pj_ice_sess_destroy(ice);
        for (pj_turn_sock* t : turns)
            pj_turn_sock_destroy(t);
        for (auto& c : s->comps) {
            pj_stun_session_destroy(c->stun);
            c->stun = nullptr;
            c->alive.reset();
            asio::error_code ec;
            c->sock.close(ec);
        }
        // The components stay until their cancelled reads have run.
        asio::post(loop->ioqueue, [s] { delete s; });
    });
}

pj_ice_strans_state pj_ice_strans_get_state(pj_ice_strans* s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->state;
}

pj_bool_t pj_ice_strans_is_hostcand_only(pj_ice_strans* s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->host_cand_only ? PJ_TRUE : PJ_FALSE;
}

namespace {

// On the loop: the ICE session over the gathered candidates, published as the transport's. AHEAD: made by the
// transport itself when its gathering ended, waiting for the first pj_ice_strans_init_ice.
pj_status_t make_session(pj_ice_strans* s, pj_ice_sess_role role, std::string_view local_ufrag,
                         std::string_view local_passwd, bool ahead)
{
    pj_ice_sess_cb icb;
    icb.on_tx_pkt = [s](pj_ice_sess*, unsigned comp_id, unsigned transport_id, const void* pkt, pj_size_t size,
                        const sockaddr_in& dst) -> pj_status_t {
        comp_t* c = s->comps[comp_id - 1].get();
        if (transport_id == PJ_ICE_TP_STUN)
            return udp_send(c, pkt, size, dst, nullptr);
        if (transport_id == PJ_ICE_TP_TURN)
            return c->turn ? pj_turn_sock_sendto(c->turn, pkt, size, dst) : PJ_EINVALIDOP;
        return PJ_EBUG;
    };
    icb.on_tx_pkt_with_opkey = [s](pj_ice_sess*, unsigned comp_id, unsigned transport_id, const void* pkt,
                                   pj_size_t size, const sockaddr_in& dst, unsigned addr_len,
                                   pj_ioqueue_op_key_t* key) -> pj_status_t {
        comp_t* c = s->comps[comp_id - 1].get();
        if (transport_id == PJ_ICE_TP_STUN)
            return udp_send(c, pkt, size, dst, static_cast<pj_ice_strans_op_key*>(key));
        if (transport_id != PJ_ICE_TP_TURN)
            return PJ_EBUG;
        pj_turn_sock* t = c->turn;
        if (!t)
            return PJ_EINVALIDOP;
        if (t->is_destroying)
            return PJ_EIGNORED;
        std::lock_guard<std::recursive_mutex> g(t->lock);
        if (t->is_destroying)
            return PJ_EIGNORED;
        return pj_turn_sock_sendto_with_opkey(t, pkt, size, dst, addr_len, key);
    };
    icb.on_rx_data = [s](pj_ice_sess*, unsigned comp_id, unsigned, void* pkt, pj_size_t size,
                         const sockaddr_in& src) {
        if (s->cb.on_rx_data && !s->destroying)
            s->cb.on_rx_data(s, comp_id, pkt, size, src);
    };
    icb.on_ice_complete = [s](pj_ice_sess* ice, pj_status_t status) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            s->state = status == PJ_SUCCESS ? PJ_ICE_STRANS_STATE_RUNNING : PJ_ICE_STRANS_STATE_FAILED;
        }
        // Data on a relayed pair goes over a channel: 4 bytes of overhead instead of 36.
        for (unsigned i = 1; status == PJ_SUCCESS && i <= s->comp_cnt; ++i) {
            pj_ice_sess_cand l, r;
            comp_t* c = s->comps[i - 1].get();
            if (pj_ice_sess_get_valid_pair(ice, i, &l, &r) && l.transport_id == PJ_ICE_TP_TURN && c->turn)
                pj_turn_session_bind_channel(c->turn->sess, r.addr);
        }
        report(s, PJ_ICE_STRANS_OP_NEGOTIATION, status);
    };
    pj_ice_sess* ice = nullptr;
    pj_status_t st = pj_ice_sess_create(s->cfg_loop, s->obj_name.c_str(), role, s->comp_cnt, icb, local_ufrag,
                                        local_passwd, &ice);
    if (st != PJ_SUCCESS)
        return st;
    for (auto& c : s->comps) {
        for (const auto& cand : c->cands) {
            if (cand.status != PJ_SUCCESS)
                continue;
            pj_ice_sess_add_cand(ice, c->comp_id, cand.transport_id, cand.type, cand.local_pref, cand.foundation,
                                 cand.addr, cand.base_addr,
                                 cand.type == PJ_ICE_CAND_TYPE_HOST ? nullptr : &cand.rel_addr, nullptr);
        }
    }
    std::lock_guard<std::mutex> g(s->lock);
    s->ice = ice;
    s->state = PJ_ICE_STRANS_STATE_SESS_READY;
    s->made_ahead = ahead;
    return PJ_SUCCESS;
}

} // namespace

pj_status_t pj_ice_strans_init_ice(pj_ice_strans* s, pj_ice_sess_role role, std::string_view local_ufrag,
                                   std::string_view local_passwd)
{
    // The first call takes a session the transport made itself once its candidates were gathered: at once when
    // the role is the one it was made with, else with the role changed on the loop. Credentials of the caller's
    // own replace it with a new session.
    const bool drawn = local_ufrag.empty() && local_passwd.empty();
    auto take_ahead = [s] {
        std::lock_guard<std::mutex> g(s->lock);
        const bool ahead = s->ice && s->made_ahead;
        s->made_ahead = false;
        return ahead;
    };
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (drawn && s->ice && s->made_ahead && s->cfg.session_role == role) {
            s->made_ahead = false;
            return PJ_SUCCESS;
        }
    }
    pj_status_t st = PJ_SUCCESS;
    pj_stun_config_run(s->cfg_loop, [&] {
        // Here as well: the session may have been made while this call waited for the loop.
        const bool ahead = take_ahead();
        if (ahead && drawn) {
            st = s->ice->role == role ? PJ_SUCCESS : pj_ice_sess_change_role(s->ice, role);
            return;
        }
        if (ahead) {
            pj_ice_sess* old = nullptr;
            {
                std::lock_guard<std::mutex> g(s->lock);
                old = s->ice;
                s->ice = nullptr;
                s->state = PJ_ICE_STRANS_STATE_READY;
            }
            pj_ice_sess_destroy(old);
        }
        if (s->ice || s->state != PJ_ICE_STRANS_STATE_READY) {
            st = PJ_EINVALIDOP;
            return;
        }
        st = make_session(s, role, local_ufrag, local_passwd, false);
    });
    return st;
}

bool pj_ice_strans_made_ahead(pj_ice_strans* s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->ice && s->made_ahead;
}

pj_status_t pj_ice_strans_get_ufrag_pwd(pj_ice_strans* s, std::string* ufrag, std::string* pwd)
{
    // A session's credentials are fixed when it is made, and the session is published and withdrawn under the
    // lock (its destruction comes after the withdrawal): they are read here without a trip to the loop, which a
    // description of the call would otherwise wait for behind the loop's other work.
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->ice)
        return PJNATH_ENOICE;
    if (ufrag)
        *ufrag = s->ice->lufrag;
    if (pwd)
        *pwd = s->ice->lpass;
    return PJ_SUCCESS;
}

pj_status_t pj_ice_strans_enum_cands(pj_ice_strans* s, unsigned comp_id, std::vector<pj_ice_sess_cand>* cands,
                                     unsigned* default_idx)
{
    if (comp_id < 1 || comp_id > s->comp_cnt)
        return PJNATH_EICEINCOMPID;
    std::lock_guard<std::mutex> g(s->lock);
    comp_t* c = s->comps[comp_id - 1].get();
    cands->clear();
    for (size_t i = 0; i < c->cands.size(); ++i) {
        if (c->cands[i].status != PJ_SUCCESS)
            continue;
        if (default_idx && i == c->default_cand)
            *default_idx = static_cast<unsigned>(cands->size());
        cands->push_back(c->cands[i]);
    }
    return PJ_SUCCESS;
}

pj_status_t pj_ice_strans_get_def_cand(pj_ice_strans* s, unsigned comp_id, pj_ice_sess_cand* cand)
{
    if (comp_id < 1 || comp_id > s->comp_cnt)
        return PJNATH_EICEINCOMPID;
    std::lock_guard<std::mutex> g(s->lock);
    comp_t* c = s->comps[comp_id - 1].get();
    if (c->default_cand >= c->cands.size())
        return PJ_EINVALIDOP;
    *cand = c->cands[c->default_cand];
    return PJ_SUCCESS;
}

pj_status_t pj_ice_strans_start_ice(pj_ice_strans* s, std::string_view rem_ufrag, std::string_view rem_passwd,
                                    const std::vector<pj_ice_sess_cand>& rem_cand)
{
    // What could refuse the start is the peer's part, checked here. The checks themselves start on the loop
    // in its next turn, so a call's media start does not wait for the loop; the transport counts as checking
    // from now on (a call holds a new offer back while one of its lines is checking). The loop runs its work
    // in order, so the start runs before a destruction asked for after it.
    if (rem_ufrag.empty() || rem_passwd.empty())
        return PJ_EINVAL;
    if (rem_cand.size() > PJ_ICE_MAX_CAND * 2)
        return PJ_ETOOMANY;
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->ice)
            return PJNATH_ENOICE;
        if (s->state < PJ_ICE_STRANS_STATE_NEGO)
            s->state = PJ_ICE_STRANS_STATE_NEGO;
    }
    pj_stun_config_post(s->cfg_loop, [s, ufrag = std::string(rem_ufrag), pwd = std::string(rem_passwd), rem_cand] {
        if (s->destroying || !s->ice)
            return;
        pj_status_t st = pj_ice_sess_create_check_list(s->ice, ufrag, pwd, rem_cand);
        if (st == PJ_SUCCESS) {
            // The relay must let the peer's candidates in before checks can pass through it.
            for (auto& c : s->comps) {
                if (!c->turn)
                    continue;
                std::vector<sockaddr_in> peers;
                for (const auto& r : rem_cand)
                    if (r.comp_id == c->comp_id)
                        peers.push_back(r.addr);
                if (!peers.empty())
                    pj_turn_session_set_perm(c->turn->sess, peers.data(), static_cast<unsigned>(peers.size()));
            }
            st = pj_ice_sess_start_check(s->ice);
        }
        if (st != PJ_SUCCESS) {
            {
                std::lock_guard<std::mutex> g(s->lock);
                s->state = PJ_ICE_STRANS_STATE_FAILED;
            }
            report(s, PJ_ICE_STRANS_OP_NEGOTIATION, st);
        }
    });
    return PJ_SUCCESS;
}

pj_bool_t pj_ice_strans_sess_is_complete(pj_ice_strans* s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->state == PJ_ICE_STRANS_STATE_RUNNING ? PJ_TRUE : PJ_FALSE;
}

pj_ice_sess_role pj_ice_strans_get_role(pj_ice_strans* s)
{
    pj_ice_sess_role role = PJ_ICE_SESS_ROLE_UNKNOWN;
    pj_stun_config_run(s->cfg_loop, [&] {
        if (s->ice)
            role = s->ice->role;
    });
    return role;
}

bool pj_ice_strans_get_valid_pair(pj_ice_strans* s, unsigned comp_id, pj_ice_sess_cand* lcand, pj_ice_sess_cand* rcand)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->ice && pj_ice_sess_get_valid_pair(s->ice, comp_id, lcand, rcand);
}

void pj_ice_strans_set_media_deadline(pj_ice_strans* s, pj_time_val* deadline)
{
    pj_stun_config_run(s->cfg_loop, [&] {
        if (s->ice)
            s->ice->media_deadline = deadline;
    });
}

namespace {
pj_status_t sendto_impl(pj_ice_strans* s, unsigned comp_id, const void* data, pj_size_t size, const sockaddr_in& dst,
                        pj_ice_strans_op_key* key)
{
    if (comp_id < 1 || comp_id > s->comp_cnt || !data || !size)
        return PJ_EINVAL;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->destroying)
        return PJ_EIGNORED;
    comp_t* c = s->comps[comp_id - 1].get();
    if (s->ice && s->state == PJ_ICE_STRANS_STATE_RUNNING) {
        pj_status_t st = key ? pj_ice_sess_send_data_with_opkey(s->ice, comp_id, data, size, key)
                             : pj_ice_sess_send_data(s->ice, comp_id, data, size);
        return st == PJ_EPENDING ? PJ_SUCCESS : st;
    }
    if (c->default_cand >= c->cands.size())
        return PJ_EINVALIDOP;
    const auto& def = c->cands[c->default_cand];
    if (def.status != PJ_SUCCESS)
        return PJ_EINVALIDOP;
    pj_status_t st;
    if (def.type != PJ_ICE_CAND_TYPE_RELAYED) {
        st = udp_send(c, data, size, dst, key);
    } else {
        if (!c->turn)
            return PJ_EINVALIDOP;
        if (!c->turn_log_off) {
            PJ_LOG(5, (name_of(s), "Disabling STUN Indication logging for component %u", comp_id));
            pj_turn_sock_set_log_indications(c->turn, false);
            c->turn_log_off = true;
        }
        st = key ? pj_turn_sock_sendto_with_opkey(c->turn, data, size, dst, sizeof dst, key)
                 : pj_turn_sock_sendto(c->turn, data, size, dst);
    }
    return st == PJ_EPENDING ? PJ_SUCCESS : st;
}
} // namespace

pj_status_t pj_ice_strans_sendto(pj_ice_strans* s, unsigned comp_id, const void* data, pj_size_t size,
                                 const sockaddr_in& dst)
{
    return sendto_impl(s, comp_id, data, size, dst, nullptr);
}

pj_status_t pj_ice_strans_sendto_with_opkey(pj_ice_strans* s, unsigned comp_id, const void* data, pj_size_t size,
                                            const sockaddr_in& dst, unsigned dst_len, pj_ice_strans_op_key* key)
{
    (void)dst_len;
    return sendto_impl(s, comp_id, data, size, dst, key);
}

int pj_ice_strans_channel_type(pj_ice_strans* s)
{
    pj_ice_sess_cand l, r;
    if (!pj_ice_strans_get_valid_pair(s, 1, &l, &r))
        return 0;
    switch (l.transport_id) {
    case PJ_ICE_TP_TURN: return 3;
    case PJ_ICE_TP_STUN:
        if (r.type == PJ_ICE_CAND_TYPE_RELAYED)
            return 3;
        return (l.type == PJ_ICE_CAND_TYPE_HOST || r.type == PJ_ICE_CAND_TYPE_HOST) ? 1 : 2;
    case 0: return 4;
    default: return 0;
    }
}

pj_turn_sock* pj_ice_strans_get_turn_sock(pj_ice_strans* s, unsigned comp_id)
{
    if (comp_id < 1 || comp_id > s->comp_cnt)
        return nullptr;
    std::lock_guard<std::mutex> g(s->lock);
    return s->comps[comp_id - 1]->turn;
}
