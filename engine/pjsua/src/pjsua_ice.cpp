// ICE side of the calls: the ICE settings, the NAT traversal loop the calls' ICE transports share, and
// one ICE transport per media line (RTP on component 1, RTCP on 2) with host, server-reflexive and
// relayed candidates.
//
// Threads: the transports' reports arrive on the NAT traversal loop's thread; they only note the line's
// readiness and schedule its readiness timer on the SIP endpoint's timer heap (a leaf lock), so they
// never wait for the user-agent or a dialog lock.
#include "pjsua_ice.h"

#include "pjsua_internal.h"
#include "pjsua_media.h"

#include "pjlib/log.h"
#include "pjmedia-ice/transport_ice.h"
#include "pjmedia/global_locks.h"
#include "pjmedia/media_allow.h"
#include "pjnath/stun_config.h"
#include "pjsip/sip_endpoint.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* THIS_FILE = "pjsua_ice.c";
constexpr unsigned kStunPort = 3478;
constexpr unsigned kTurnPort = 3479;
constexpr unsigned kStunRtoMsec = 200;

std::mutex g_settings_mutex;
pjsua_ice_settings g_settings;

// The loop of every ICE transport of the calls: made with the first one, gone with the media subsystem.
std::mutex g_loop_mutex;
pj_stun_config* g_loop = nullptr;

pj_stun_config* ice_loop()
{
    std::lock_guard lock(g_loop_mutex);
    if (!g_loop && pj_stun_config_create("pjsua", &g_loop) == PJ_SUCCESS)
        g_loop->rto_msec = kStunRtoMsec;
    return g_loop;
}

// "a.b.c.d[:port]" into an address (IPv4 literals: the servers come from discovery as addresses).
pj_status_t server_addr(const std::string& text, unsigned default_port, sockaddr_in* out)
{
    std::string host;
    unsigned port = 0;
    pj_status_t st = pjsua_media_parse_turn_server(text, &host, &port);
    if (st != PJ_SUCCESS)
        return st;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
        return PJ_EINVAL;
    a.sin_port = htons(static_cast<std::uint16_t>(port ? port : default_port));
    *out = a;
    return PJ_SUCCESS;
}

} // namespace

void pjsua_media_set_ice_settings(const pjsua_ice_settings& s)
{
    std::lock_guard lock(g_settings_mutex);
    g_settings = s;
}

pjsua_ice_settings pjsua_media_get_ice_settings()
{
    std::lock_guard lock(g_settings_mutex);
    return g_settings;
}

namespace pjsua_detail {

namespace {

void on_ice_tp_complete(CallMedia* m, pj_ice_strans_op op, pj_status_t status)
{
    switch (op) {
    case PJ_ICE_STRANS_OP_INIT:
        PJ_LOG(4, (THIS_FILE, "ICE transport of media %u gathered its candidates: %s", m->idx,
                   pj_strerror(status).c_str()));
        std::atomic_ref<pj_status_t>(m->tp_ready).store(status);
        if (m->type == PJMEDIA_TYPE_VIDEO)
            vid_transport_ready = 1;
        {
            pj_time_val d{0, 1};
            pj_timer_heap_schedule(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), &m->tp_timer, &d);
        }
        break;
    case PJ_ICE_STRANS_OP_NEGOTIATION:
        if (status == PJ_SUCCESS) {
            PJ_LOG(4, (THIS_FILE, "ICE negotiation of media %u complete", m->idx));
            if (m->type == PJMEDIA_TYPE_VIDEO)
                vid_transport_ready = 1;
        } else {
            PJ_LOG(1, (THIS_FILE, "ICE session failed! (media %u: %s)", m->idx, pj_strerror(status).c_str()));
        }
        break;
    case PJ_ICE_STRANS_OP_KEEP_ALIVE:
        PJ_LOG(2, (THIS_FILE, "ICE keep alive failure for transport %u: %s", m->idx, pj_strerror(status).c_str()));
        break;
    }
}

} // namespace

bool ice_strategy_on(const Account* acc)
{
    return (acc && acc->cfg.ice_enabled) || pjsua_media_get_ice_settings().enabled;
}

pj_status_t ice_line_transport_create(CallMedia* m, const Account* acc, pjmedia_transport** p_tp)
{
    const pjsua_ice_settings s = pjsua_media_get_ice_settings();
    pj_ice_strans_cfg cfg;
    cfg.stun_cfg = ice_loop();
    if (!cfg.stun_cfg)
        return PJ_ENOMEM;
    if (!s.stun.empty() && server_addr(s.stun, kStunPort, &cfg.stun_server) != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Error resolving STUN server \"%s\"", s.stun.c_str()));
        return PJ_ERESOLVE;
    }
    const std::string turn = acc && acc->cfg.turn_enabled && !acc->cfg.turn_server.empty() ? acc->cfg.turn_server : s.turn;
    if (!turn.empty()) {
        if (server_addr(turn, kTurnPort, &cfg.turn.server) != PJ_SUCCESS) {
            PJ_LOG(1, (THIS_FILE, "Invalid TURN server setting \"%s\"", turn.c_str()));
            return PJ_EINVAL;
        }
        cfg.use_turn = true;
        cfg.turn.conn_type = s.turn_proto == 1 ? PJ_TURN_TP_TCP : PJ_TURN_TP_UDP;
        cfg.turn.username = media_cfg().turn_username;
        cfg.turn.password = media_cfg().turn_password;
    }
    for (const auto& r : pjmedia_media_allow_ranges())
        cfg.test_allow.push_back({r.addr, r.port_lo, r.port_hi});

    pjmedia_ice_cb cb;
    cb.on_ice_complete = [m](pjmedia_transport*, pj_ice_strans_op op, pj_status_t status) {
        on_ice_tp_complete(m, op, status);
    };
    char name[16];
    std::snprintf(name, sizeof name, "icetp%02u", m->idx);
    // The gathering may end before the creation returns (no server to ask): the line waits from here on.
    std::atomic_ref<pj_status_t>(m->tp_ready).store(PJ_EPENDING);
    pj_status_t st = pjmedia_ice_create(name, cfg, 2, cb, p_tp);
    if (st != PJ_SUCCESS) {
        std::atomic_ref<pj_status_t>(m->tp_ready).store(st);
        PJ_LOG(1, (THIS_FILE, "Error initializing ICE media transport: %s", pj_strerror(st).c_str()));
    }
    return st;
}

void ice_subsys_destroy()
{
    std::lock_guard lock(g_loop_mutex);
    pj_stun_config_destroy(g_loop);
    g_loop = nullptr;
}

} // namespace pjsua_detail
