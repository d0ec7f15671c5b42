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
#include "pjsip/sip_dialog.h"
#include "pjsua/pjsua_call.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* THIS_FILE = "pjsua_ice.c";
constexpr unsigned kStunPort = 3478;
constexpr unsigned kTurnPort = 3479;
constexpr unsigned kStunRtoMsec = 200;
constexpr unsigned kNominatedOfferTries = 30;
constexpr unsigned kNominatedOfferRetryMs = 300;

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

// The transport under a line's SRTP, else its own: the ICE one when the line has ICE.
pjmedia_transport* member_tp(const CallMedia& l)
{
    return l.tp_orig ? l.tp_orig : l.tp;
}

// The RTP address a line's ICE transport gives now: the nominated pair's local candidate once its checks have
// ended, else the default candidate. False for a line without ICE.
bool line_ice_addr(const CallMedia& l, pj_sockaddr_in* out)
{
    sockaddr_in a{};
    if (pjmedia_ice_get_default_addr(member_tp(l), 1, &a) != PJ_SUCCESS)
        return false;
    *out = {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    return true;
}

} // namespace

bool nominated_offer_due(const Call& c)
{
    bool due = false;
    for (unsigned j = 0; j < c.med_cnt; ++j) {
        const CallMedia& l = c.media[j];
        pj_ice_strans* st = pjmedia_ice_get_strans(member_tp(l));
        if (!st)
            continue;
        const pj_ice_strans_state state = pj_ice_strans_get_state(st);
        if (state == PJ_ICE_STRANS_STATE_NEGO)
            return false;
        pj_sockaddr_in nominated;
        if (state == PJ_ICE_STRANS_STATE_RUNNING && line_ice_addr(l, &nominated) && !(nominated == l.rtp_addr))
            due = true;
    }
    return due;
}

namespace {

// On the NAT traversal loop. The call layer may copy the line meanwhile, so only its atomic fields and timers
// are touched here; its index is the one it had when its transport was made.
void on_ice_tp_complete(CallMedia* m, unsigned idx, pjmedia_transport* tp, pj_ice_strans_op op, pj_status_t status)
{
    switch (op) {
    case PJ_ICE_STRANS_OP_INIT:
        PJ_LOG(4, (THIS_FILE, "ICE transport of media %u gathered its candidates: %s", idx, pj_strerror(status).c_str()));
        m->tp_ready.store(status);
        if (m->type == PJMEDIA_TYPE_VIDEO)
            vid_transport_ready = 1;
        {
            pj_time_val d{0, 0};
            pj_timer_heap_schedule(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), &m->tp_timer, &d);
        }
        break;
    case PJ_ICE_STRANS_OP_NEGOTIATION:
        if (status == PJ_SUCCESS) {
            PJ_LOG(4, (THIS_FILE, "ICE negotiation of media %u complete", idx));
            if (m->type == PJMEDIA_TYPE_VIDEO)
                vid_transport_ready = 1;
        } else {
            PJ_LOG(1, (THIS_FILE, "ICE session failed! (media %u: %s)", idx, pj_strerror(status).c_str()));
        }
        // the line and the call are touched only by the timer, which holds the call
        m->ice.result.store(status);
        m->ice.tp.store(tp);
        {
            pj_time_val d{0, 0};
            pj_timer_heap_schedule(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), &m->ice_timer, &d);
        }
        break;
    case PJ_ICE_STRANS_OP_KEEP_ALIVE:
        PJ_LOG(2, (THIS_FILE, "ICE keep alive failure for transport %u: %s", idx, pj_strerror(status).c_str()));
        break;
    }
}

// Sends the offer with the nominated addresses: an UPDATE, else (the peer takes none, or one cannot go now)
// a re-INVITE.
bool send_nominated_offer(pjsua_call_id id)
{
    if (pjsua_call_update2(id, nullptr, nullptr) == PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "ICE default transport address has changed for call %d, sending %s", id, "UPDATE"));
        return true;
    }
    if (pjsua_call_reinvite2(id, nullptr, nullptr) == PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "ICE default transport address has changed for call %d, sending %s", id, "re-INVITE"));
        return true;
    }
    return false;
}

// The line in use whose transport (or SRTP member) is tp; null when none holds it (held: the call).
CallMedia* line_of(Call& c, const pjmedia_transport* tp)
{
    for (unsigned j = 0; tp && j < c.med_cnt; ++j)
        if (c.media[j].tp == tp || c.media[j].tp_orig == tp)
            return &c.media[j];
    return nullptr;
}

// The ICE checks of a line ended (the outcome in its ice report). A failure puts the line in error and tells the
// application through the media-state callback. Once the checks of every line have ended, the controlling side
// offers the nominated addresses when they differ from the ones its last offer or answer announced (RFC 8445:
// the peer and any middle box then see the paths in use); while another offer/answer exchange runs it tries
// again later. The timer belongs to the line the transport was made on; the call's lines in use may be copies
// of it.
void ice_result_timer_cb(pj_timer_heap_t* heap, pj_timer_entry* e)
{
    auto* made_on = static_cast<CallMedia*>(e->user_data);
    // The slot comes from the line's place in the table: its fields belong to the call's lock, and a new call
    // of the slot may be writing them.
    const pjsua_call_id id = call_of_line(made_on);
    if (id == PJSUA_INVALID_ID)
        return;
    pjsip_dialog* dlg = call_hold_dialog("ice_result_timer_cb", id);
    if (!dlg)
        return; // the call is gone
    if (!made_on->call) {
        pjsip_dlg_dec_lock(dlg);
        return;
    }
    Call& c = *made_on->call;
    const pj_status_t result = made_on->ice.result.load();
    pjmedia_transport* ice_tp = made_on->ice.tp.load();
    CallMedia* m = line_of(c, ice_tp);
    bool failed = false, offer = false;
    if (m && pjmedia_ice_get_strans(ice_tp)) { // else no line in use holds the transport any more
        if (result != PJ_SUCCESS) {
            m->state = PJSUA_CALL_MEDIA_ERROR;
            m->dir = PJMEDIA_DIR_NONE;
            failed = true;
        }
        // a failed line may have been the last one checking: the others' nominated addresses are due then
        offer = pjmedia_ice_is_controlling(ice_tp) && nominated_offer_due(c);
    }
    pjsip_dlg_dec_lock(dlg);

    if (failed && var().cfg.cb.on_call_media_state)
        var().cfg.cb.on_call_media_state(id);
    if (!offer)
        return;
    const bool sent = send_nominated_offer(id);
    pjsip_dialog* again = call_hold_dialog("ice_result_timer_cb", id);
    if (!again)
        return;
    if (sent) {
        // the offer announced every line's nominated address: those are the lines' addresses from now on
        // (so the other lines' reports send no offer of their own)
        for (unsigned j = 0; j < c.med_cnt; ++j) {
            CallMedia& l = c.media[j];
            pj_sockaddr_in nominated;
            if (line_ice_addr(l, &nominated))
                l.rtp_addr = nominated;
        }
        made_on->ice_offer_tries = 0;
    } else if (++made_on->ice_offer_tries < kNominatedOfferTries) {
        pj_time_val d{0, long(kNominatedOfferRetryMs)};
        pj_timer_heap_schedule(heap, e, &d);
    } else {
        PJ_LOG(2, (THIS_FILE, "Call %d: the offer with the nominated ICE addresses could not be sent", id));
    }
    pjsip_dlg_dec_lock(again);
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
    // The interface list read for every transport costs a netlink exchange (about 50-100 us) on the call's set-up.
    cfg.host_addrs = media_ice_host_addrs();
    // The session the line's first media creation asks for, made by the loop when the gathering ends: an answer to
    // the peer's offer is the controlled side, our own offer the controlling one (RFC 8445 6.1.1). The call's
    // set-up then does not wait for a trip to the loop between the gathering and its description.
    cfg.session_role = m->call && m->call->async_rem_sdp ? PJ_ICE_SESS_ROLE_CONTROLLED : PJ_ICE_SESS_ROLE_CONTROLLING;

    pjmedia_ice_cb cb;
    cb.on_ice_complete = [m, idx = m->idx](pjmedia_transport* tp, pj_ice_strans_op op, pj_status_t status) {
        on_ice_tp_complete(m, idx, tp, op, status);
    };
    char name[16];
    std::snprintf(name, sizeof name, "icetp%02u", m->idx);
    // The gathering may end before the creation returns (no server to ask): the line waits from here on.
    m->tp_ready.store(PJ_EPENDING);
    pj_timer_heap_cancel(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), &m->ice_timer);
    m->ice_timer.set(m, &ice_result_timer_cb);
    m->ice.tp.store(nullptr);
    m->ice_offer_tries = 0;
    pj_status_t st = pjmedia_ice_create(name, cfg, 2, cb, p_tp);
    if (st != PJ_SUCCESS) {
        m->tp_ready.store(st);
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
