// Media side of the user agent before any stream runs: the media subsystem with the process-wide
// locks of the paced sender, the media lines of a call for an offer or an answer, one transport per
// line (relay, ICE or plain UDP), the completion of the set-up, the local session description with
// the service attributes, and the tear-down.
//
// Locks: everything here runs under the user-agent lock (and the call's dialog lock once the call
// has one), except the completions of asynchronous transports, which take the call's completion
// mutex. The three process-wide locks are only created and destroyed here.
#include "pjsua_media.h"

#include "pjsua_internal.h"
#include "pjsua_ice.h"
#include "pjsua_relay.h"
#include "pjsua_vid_int.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjmedia-bitrate/bitrate.h"
#include "pjmedia-ice/transport_ice.h"
#include "pjmedia/global_locks.h"
#include "pjmedia/transport_udp.h"
#include "pjnath/ice_strans.h"
#include "pjmedia-srtp/srtp_lib.h"
#include "pjmedia-srtp/transport_srtp.h"
#include "pjrelay/transport_relay.h"
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_errno.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <random>

namespace pjsua_detail {
namespace {

constexpr const char* THIS_FILE = "pjsua_media.c";
constexpr int SC_NOT_ACCEPTABLE = 406;
constexpr int SC_TEMPORARILY_UNAVAILABLE = 480;
constexpr int SC_NOT_ACCEPTABLE_HERE = 488;
constexpr int SC_INTERNAL_SERVER_ERROR = 500;
constexpr int SC_SERVICE_UNAVAILABLE = 503;
constexpr unsigned DEFAULT_RTP_PORT = 40000;
constexpr unsigned RTP_PORT_ATTEMPTS = 100;
constexpr int RTCP_SOCK_BUF = 2048;
constexpr unsigned kTpReadyWaitMs = 30000;

struct MediaVar {
    pjsua_media_config cfg;
    bool inited = false;
    unsigned next_rtp_port = 0; // under the user-agent lock
    int nat_type = 0;           // detected NAT type (no detection yet: unknown)
};

MediaVar& mv()
{
    static MediaVar v;
    return v;
}

std::string status_text(pj_status_t st) { return pj_strerror(st); }

void log_error(const char* what, pj_status_t st)
{
    PJ_LOG(1, (THIS_FILE, "%s: %s", what, status_text(st).c_str()));
}

const Account* account_of(const Call& c)
{
    if (c.acc_id < 0 || c.acc_id >= PJSUA_MAX_ACC || !var().acc[c.acc_id].valid)
        return nullptr;
    return &var().acc[c.acc_id];
}

// The relay session key: from the system's cryptographic random source.
std::uint32_t draw_relay_session_key() { return pj_relay_random_key(); }

void create_global_lock(const char* name, pj_mutex_t** lock, const char* failure)
{
    if (*lock)
        return;
    if (pj_mutex_create_simple(nullptr, name, lock) != PJ_SUCCESS) {
        *lock = nullptr;
        PJ_LOG(3, (THIS_FILE, "%s", failure));
    }
}

void destroy_global_lock(pj_mutex_t** lock)
{
    if (*lock)
        pj_mutex_destroy(*lock);
    *lock = nullptr;
}

void release_globals()
{
    destroy_global_lock(&gb_au_tp_lock);
    destroy_global_lock(&gb_vids_tp_lock);
    destroy_global_lock(&tbuf_opkey_lock);
    delete tbuf_opkey_list;
    tbuf_opkey_list = nullptr;
    gb_au_tp = nullptr;
    gb_vids = nullptr;
}

std::string dotted(const sockaddr_in& a)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

// ---- UDP transport ------------------------------------------------------------------------------

// The announced host address (network byte order), 0 until read; see media_forget_host_addr.
std::atomic<std::uint32_t> g_host_addr{0};
// The host candidates' addresses of the ICE transports, empty until read; see media_forget_host_addr.
std::mutex g_ice_hosts_mutex;
std::vector<in_addr> g_ice_hosts;

in_addr host_addr()
{
    in_addr a{g_host_addr.load(std::memory_order_relaxed)};
    if (a.s_addr == 0) {
        a = pjmedia_host_ipv4();
        g_host_addr.store(a.s_addr, std::memory_order_relaxed);
    }
    return a;
}

// Binds an RTP and an RTCP socket (port + 1) from the next RTP port, up to 100 attempts moving by 2. The ports
// run from the configured port (else 40000) to the top of the port space and then start over at the bottom, so a
// long-lived process keeps finding pairs as earlier calls free theirs; a pair still in use is skipped, and one lap
// of a small range is the most that is tried.
pj_status_t create_udp_media_transport(const pjsua_transport_config& cfg, pjmedia_sock_info* si)
{
    MediaVar& v = mv();
    const unsigned first = cfg.port ? cfg.port : DEFAULT_RTP_PORT;
    const unsigned pairs = first <= 65534 ? (65536 - first) / 2 : 0; // the range's pairs (port + 1 <= 65535)
    if (pairs == 0) {
        log_error("Unable to find appropriate RTP/RTCP ports combination", PJ_ETOOMANY);
        return PJ_ETOOMANY;
    }
    const auto wrap = [first](unsigned port) { return port < first || port + 1 > 65535 ? first : port; };
    v.next_rtp_port = wrap(v.next_rtp_port);

    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!cfg.bound_addr.empty() && inet_pton(AF_INET, cfg.bound_addr.c_str(), &bound.sin_addr) != 1) {
        log_error("Unable to resolve transport bound address", PJ_EINVAL);
        return PJ_EINVAL;
    }
    in_addr announced = bound.sin_addr;
    if (!cfg.public_addr.empty()) {
        if (inet_pton(AF_INET, cfg.public_addr.c_str(), &announced) != 1) {
            log_error("Unable to resolve transport public address", PJ_EINVAL);
            return PJ_EINVAL;
        }
    } else if (announced.s_addr == htonl(INADDR_ANY)) {
        announced = host_addr();
    }
    if (cfg.qos_type != 0)
        PJ_LOG(4, (THIS_FILE, "RTP socket: QoS type %d is not applied", cfg.qos_type));

    int rtp = -1, rtcp = -1;
    pj_status_t st = PJ_SUCCESS;
    const unsigned attempts = std::min(RTP_PORT_ATTEMPTS, pairs);
    for (unsigned i = 0; i < attempts; ++i, v.next_rtp_port = wrap(v.next_rtp_port + 2)) {
        sockaddr_in a = bound;
        a.sin_port = htons(static_cast<uint16_t>(v.next_rtp_port));
        st = pjmedia_udp_sock_bind(a, &rtp);
        if (st != PJ_SUCCESS)
            continue;
        a.sin_port = htons(static_cast<uint16_t>(v.next_rtp_port + 1));
        st = pjmedia_udp_sock_bind(a, &rtcp);
        if (st != PJ_SUCCESS) {
            pjmedia_udp_sock_close(rtp);
            rtp = -1;
            continue;
        }
        bool snd_failed = false, rcv_failed = false;
        pjmedia_udp_sock_set_buf(rtcp, RTCP_SOCK_BUF, RTCP_SOCK_BUF, &snd_failed, &rcv_failed);
        if (snd_failed)
            PJ_LOG(4, (THIS_FILE, "Error setting SO_SNDVBUF"));
        if (rcv_failed)
            PJ_LOG(4, (THIS_FILE, "Error setting SO_RCVBUF"));
        break;
    }
    if (rtp < 0) {
        log_error("Unable to find appropriate RTP/RTCP ports combination", st);
        return st == PJ_SUCCESS ? PJ_EUNKNOWN : st;
    }
    si->rtp_sock = rtp;
    si->rtcp_sock = rtcp;
    si->rtp_addr_name.sin_family = AF_INET;
    si->rtp_addr_name.sin_addr = announced;
    si->rtp_addr_name.sin_port = htons(static_cast<uint16_t>(v.next_rtp_port));
    si->rtcp_addr_name = si->rtp_addr_name;
    si->rtcp_addr_name.sin_port = htons(static_cast<uint16_t>(v.next_rtp_port + 1));
    PJ_LOG(4, (THIS_FILE, "RTP socket reachable at %s:%u, RTCP socket at port %u", dotted(si->rtp_addr_name).c_str(),
               v.next_rtp_port, v.next_rtp_port + 1));
    v.next_rtp_port = wrap(v.next_rtp_port + 2);
    return PJ_SUCCESS;
}

void close_line_transport(CallMedia* m)
{
    const bool owned = media_tp_owns(m->tp, m->tp_orig);
    if (m->tp) {
        if (m->tp_st == PJSUA_MED_TP_INIT || m->tp_st == PJSUA_MED_TP_RUNNING)
            m->tp->media_stop();
        pjmedia_transport_close(m->tp);
    }
    if (m->tp_orig && m->tp_orig != m->tp && !owned)
        pjmedia_transport_close(m->tp_orig);
    m->tp = nullptr;
    m->tp_orig = nullptr;
    // A readiness report that came before the transport went must not complete a line without one.
    if (pjsip_endpoint* endpt = pjsua_get_pjsip_endpt()) {
        pj_timer_heap_cancel(pjsip_endpt_get_timer_heap(endpt), &m->tp_timer);
        pj_timer_heap_cancel(pjsip_endpt_get_timer_heap(endpt), &m->ice_timer);
    }
    set_media_tp_state(m, PJSUA_MED_TP_NULL);
}

// Completion step of one line (directly after a synchronous creation, or from the readiness timer).
pj_status_t call_media_init_cb(CallMedia* m, pj_status_t status, int security_level, int* sip_err_code)
{
    int err_code = 0;
    const Account* acc = m->call ? account_of(*m->call) : nullptr;
    // The call ended while the line's transport was being made: the transport went, nothing is left to complete.
    if (status == PJ_SUCCESS && !m->tp)
        status = PJ_ECANCELLED;

    if (status == PJ_SUCCESS && m->tp_st == PJSUA_MED_TP_CREATING && m->state == PJSUA_CALL_MEDIA_NONE) {
        // An ICE path with nothing but host candidates cannot cross a NAT: the line is refused.
        pjmedia_transport* ice = m->tp_orig ? m->tp_orig : m->tp;
        if (ice->type() == PJMEDIA_TRANSPORT_TYPE_ICE && pjmedia_ice_is_hostcand_only(ice)) {
            PJ_LOG(1, (THIS_FILE, "Call media %u: ICE found only host candidates: Network service is unusable", m->idx));
            err_code = SC_SERVICE_UNAVAILABLE;
            status = PJ_ESOCKETSTOP;
        }
    }
    if (status == PJ_SUCCESS && m->tp_st == PJSUA_MED_TP_CREATING) {
        m->tp->simulate_lost(PJMEDIA_DIR_ENCODING, mv().cfg.tx_drop_pct);
        m->tp->simulate_lost(PJMEDIA_DIR_DECODING, mv().cfg.rx_drop_pct);
        set_media_tp_state(m, PJSUA_MED_TP_IDLE);
        if (var().cfg.cb.on_create_media_transport && !m->tp_orig)
            m->use_custom_med_tp = true;
    }
    if (status == PJ_SUCCESS && !m->tp_orig && acc && acc->cfg.use_srtp != MEDIA_SRTP_DISABLED) {
        if (security_level < acc->cfg.srtp_secure_signaling) {
            err_code = SC_NOT_ACCEPTABLE;
            status = PJSIP_ESESSIONINSECURE;
        } else {
            // The SRTP wrapper takes the stricter of the peer's use (known once a session ran) and
            // ours, and owns the transport it wraps. A disabled account gets none: its lines and
            // packets would pass it unchanged anyway.
            pjmedia_srtp_setting opt;
            opt.use = static_cast<pjmedia_srtp_use>(std::max(m->rem_srtp_use, acc->cfg.use_srtp));
            opt.close_member_tp = true;
            pjmedia_transport* srtp = nullptr;
            status = pjmedia_transport_srtp_create(m->tp, &opt, &srtp);
            if (status != PJ_SUCCESS) {
                m->tp = nullptr; // closed by the failed creation
                err_code = SC_INTERNAL_SERVER_ERROR;
                log_error("Error creating SRTP media transport", status);
            } else {
                m->tp_orig = m->tp;
                m->tp = srtp;
            }
        }
    }
    if (status == PJ_SUCCESS) {
        pjmedia_transport_info info;
        if (m->tp->get_info(&info) != PJ_SUCCESS) {
            PJ_LOG(1, (THIS_FILE, "pjmedia_transport_get_info fail "));
            err_code = SC_INTERNAL_SERVER_ERROR;
            status = PJ_EINVALIDOP;
        } else {
            pj_sockaddr_in_init(&m->rtp_addr, dotted(info.sock_info.rtp_addr_name),
                                ntohs(info.sock_info.rtp_addr_name.sin_port));
        }
    }
    if (status != PJ_SUCCESS)
        close_line_transport(m);
    if (sip_err_code && err_code)
        *sip_err_code = err_code;
    if (m->med_init_cb)
        m->med_init_cb(m, status, err_code);
    return status;
}

// The readiness timer of an asynchronous creation: runs the line's completion function.
// The transport may report while its creator still makes it (the creator holds the call, and stores the
// transport on the line when the creation returns): the completion waits for the call, as every call operation
// does, so it never finds the line without its transport. When the call is gone the completion runs anyway, so
// the set-up a hang-up waits for still ends.
void med_tp_timer_cb(pj_timer_heap_t*, pj_timer_entry* e)
{
    auto* m = static_cast<CallMedia*>(e->user_data);
    if (!m || !m->call)
        return;
    pjsip_dialog* dlg = call_hold_dialog("med_tp_timer_cb", m->call->index);
    if (m->med_create_cb)
        m->med_create_cb(m, m->tp_ready, m->call->secure_level, nullptr);
    if (dlg)
        pjsip_dlg_dec_lock(dlg);
}

// A line's asynchronous creation completed: hand its result to the channel set-up's completion.
void media_line_completed(CallMedia* m, pj_status_t status, int sip_err_code)
{
    pjsua_med_tp_state_info info;
    info.med_idx = m->idx;
    info.state = m->tp_st;
    info.status = status;
    info.sip_err_code = sip_err_code;
    media_channel_init_cb(m->call->index, &info);
}

bool shares_line_transport(const Call& c, const pjmedia_transport* tp)
{
    for (unsigned j = 0; j < c.med_cnt; ++j)
        if (c.media[j].tp == tp)
            return true;
    return false;
}

// ---- session description -------------------------------------------------------------------------

// The codecs offered until the media engine brings its codec list.
struct StaticCodec {
    std::string_view name;
    unsigned pt, clock_rate, channels;
    pj_uint32_t max_bps;
};
constexpr StaticCodec kAudioCodecs[] = {
    {"opus", 83, 16000, 1, 32000},
    {"opus", 82, 8000, 1, 13000},
    {"opus", 120, 48000, 1, 32000},
};
constexpr StaticCodec kVideoCodecs[] = {
    {"H264", 97, 90000, 1, 1024000},
};

pj_status_t line_opts(const CallMedia& m, pjmedia_sdp_line_opts* opts, std::string* addr)
{
    pjmedia_transport_info info;
    pj_status_t st = m.tp->get_info(&info);
    if (st != PJ_SUCCESS)
        return st;
    *addr = dotted(info.sock_info.rtp_addr_name);
    opts->port = ntohs(info.sock_info.rtp_addr_name.sin_port);
    opts->addr = *addr;
    opts->addr_type = "IP4";
    // Our audio payload numbers lie below 96, where no number has a fixed meaning for these codecs: a
    // peer can only know them from their rtpmap.
    opts->always_rtpmap = true;
    return PJ_SUCCESS;
}

// The enabled value of a video role: the last (role, enabled) pair of the call setting with that role.
int video_role_enabled(const Call& c, int role)
{
    int enabled = 0;
    unsigned n = std::min<unsigned>(c.opt.vid_cnt, PJSUA_MAX_VID_CHANNELS);
    for (unsigned i = 0; i < n; ++i)
        if (c.opt.vid[i].role == role)
            enabled = c.opt.vid[i].enabled;
    return enabled;
}

pj_status_t disabled_line(pj_pool_t* pool, const Call& c, const CallMedia& m, const pjmedia_sdp_session* rem_sdp,
                          unsigned mi, bool ipv6, pjmedia_sdp_media** p_m)
{
    if (rem_sdp) {
        *p_m = pjmedia_sdp_media_clone_deactivate(pool, rem_sdp->media[mi]);
        if (*p_m)
            (*p_m)->bandw_count = 0; // the peer's bandwidth is not ours to announce
        return *p_m ? PJ_SUCCESS : PJ_ENOMEM;
    }
    if (m.type == PJMEDIA_TYPE_AUDIO)
        return pjmedia_sdp_ktrl_create_disabled_line(pool, "audio", ipv6, p_m);
    if (m.type == PJMEDIA_TYPE_VIDEO)
        return pjmedia_sdp_ktrl_create_disabled_line(pool, "video", ipv6, p_m);
    // Another type copies the active local line (it exists once a negotiation finished).
    const pjmedia_sdp_session* active = nullptr;
    if (!c.inv || !c.inv->neg || pjmedia_sdp_neg_get_active_local(c.inv->neg, &active) != PJ_SUCCESS || !active ||
        mi >= active->media_count)
        return PJ_EINVALIDOP;
    *p_m = pjmedia_sdp_media_clone_deactivate(pool, active->media[mi]);
    return *p_m ? PJ_SUCCESS : PJ_ENOMEM;
}

} // namespace

static bool valid_call_id(pjsua_call_id id)
{
    return id >= 0 && id < static_cast<int>(std::min<unsigned>(var().cfg.max_calls, PJSUA_MAX_CALLS));
}

// ---- shared helpers ----------------------------------------------------------------------------------

bool media_tp_owns(pjmedia_transport* tp, const pjmedia_transport* member)
{
    return tp && member && pjmedia_transport_srtp_get_member(tp) == member;
}

void set_media_tp_state(CallMedia* m, pjsua_med_tp_st st)
{
    if (m->tp_st == st)
        return;
    m->tp_st = st;
    if (var().cfg.cb.on_call_media_transport_state && m->call) {
        pjsua_med_tp_state_info info;
        info.med_idx = m->idx;
        info.state = st;
        info.status = PJ_SUCCESS;
        var().cfg.cb.on_call_media_transport_state(m->call->index, &info);
    }
}

const pjsua_media_config& media_cfg() { return mv().cfg; }

pj_status_t media_video_line(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind, int enabled,
                             pjmedia_sdp_media** p_m)
{
    // Every video codec announces the resolution this device renders (the profile's "mrr").
    pjmedia_sdp_fmtp_params extra;
    pj_status_t st = pjmedia_sdp_fmtp_params_set_uint(pool, &extra, "resolution",
                                                      static_cast<pj_uint32_t>(pjsua_ktrl_get_state().profile.mrr));
    if (st != PJ_SUCCESS)
        return st;
    return pjsua_media_backend_get().pjmedia_endpt_create_video_sdp(pool, opts, kind, enabled, &extra, p_m);
}

unsigned media_next_rtp_port() { return mv().next_rtp_port; }

void media_forget_host_addr()
{
    g_host_addr.store(0, std::memory_order_relaxed);
    std::lock_guard lock(g_ice_hosts_mutex);
    g_ice_hosts.clear();
}

std::vector<in_addr> media_ice_host_addrs()
{
    std::lock_guard lock(g_ice_hosts_mutex);
    if (g_ice_hosts.empty())
        g_ice_hosts = pj_ice_strans_interface_addrs();
    return g_ice_hosts;
}

unsigned media_local_codecs(pjmedia_type type, pj_pool_t* pool, pjmedia_sdp_codec_desc* out, unsigned max)
{
    const bool video = type == PJMEDIA_TYPE_VIDEO;
    if (type == PJMEDIA_TYPE_AUDIO) {
        // the voice path's own list when it has one
        std::vector<pjmedia_codec_info> info(max);
        unsigned got = pjsua_media_backend_get().pjsua_aud_codec_enum(info.data(), max);
        for (unsigned i = 0; i < got; ++i) {
            pjmedia_sdp_codec_desc d;
            // the descriptor keeps a view of the name: the pool holds the text for the description's life
            d.enc_name = pj_strdup_sv(pool, info[i].encoding_name);
            d.pt = info[i].pt;
            d.clock_rate = info[i].clock_rate;
            d.channel_cnt = info[i].channel_cnt;
            out[i] = d;
        }
        if (got) return got;
    }
    const StaticCodec* list = video ? kVideoCodecs : kAudioCodecs;
    unsigned count = video ? std::size(kVideoCodecs) : type == PJMEDIA_TYPE_AUDIO ? std::size(kAudioCodecs) : 0;
    unsigned n = 0;
    for (; n < count && n < max; ++n) {
        pjmedia_sdp_codec_desc d;
        d.enc_name = list[n].name;
        d.pt = list[n].pt;
        d.clock_rate = list[n].clock_rate;
        d.channel_cnt = list[n].channels;
        d.max_bps = list[n].max_bps;
        if (video)
            pjmedia_sdp_fmtp_params_set_uint(pool, &d.fmtp, "packetization-mode", 1);
        out[n] = d;
    }
    return n;
}

void sort_media(const pjmedia_sdp_session* sdp, pjmedia_type type, int use_srtp, unsigned idx[PJSUA_MAX_CALL_MEDIA],
                unsigned* count, unsigned* total, int score_out[PJSUA_MAX_CALL_MEDIA])
{
    constexpr int kOtherType = -22000;
    const std::string_view type_name = type == PJMEDIA_TYPE_AUDIO ? "audio" : type == PJMEDIA_TYPE_VIDEO ? "video" : "";
    int score[PJSUA_MAX_CALL_MEDIA] = {};
    unsigned n = std::min<unsigned>(sdp ? sdp->media_count : 0, PJSUA_MAX_CALL_MEDIA);
    auto ieq = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
    };
    for (unsigned i = 0; i < n; ++i) {
        const pjmedia_sdp_media* m = sdp->media[i];
        if (type_name.empty() || m->desc.media != type_name) {
            score[i] = kOtherType;
            continue;
        }
        score[i] = 1;
        if (ieq(m->desc.transport, "RTP/SAVP"))
            score[i] += use_srtp != MEDIA_SRTP_DISABLED ? 1 : -5;
        else if (ieq(m->desc.transport, "RTP/AVP"))
            score[i] += use_srtp == MEDIA_SRTP_DISABLED ? 1 : use_srtp == MEDIA_SRTP_MANDATORY ? -5 : 0;
        else
            score[i] -= 10;
        if (m->desc.port == 0)
            score[i] -= 10;
        const pjmedia_sdp_conn* conn = m->conn ? m->conn : sdp->conn;
        if (pjmedia_sdp_media_find_attr(m, "inactive") || (conn && conn->addr == "0.0.0.0"))
            score[i] -= 1;
    }
    if (score_out)
        std::copy(score, score + PJSUA_MAX_CALL_MEDIA, score_out);
    *count = 0;
    *total = 0;
    bool taken[PJSUA_MAX_CALL_MEDIA] = {};
    for (unsigned k = 0; k < n; ++k) {
        int best = -1;
        for (unsigned i = 0; i < n; ++i)
            if (!taken[i] && (best < 0 || score[i] > score[best]))
                best = static_cast<int>(i);
        if (best < 0 || score[best] <= kOtherType)
            break;
        taken[best] = true;
        idx[*total] = static_cast<unsigned>(best);
        ++*total;
        if (score[best] >= 0)
            ++*count;
    }
}

// A caller that cannot complete later waits for an asynchronous transport's readiness, in 100 ms steps,
// with the user-agent lock let go so that the transport's reports can run; at most kTpReadyWaitMs.
pj_status_t wait_transport_ready(CallMedia* m)
{
    const bool had_lock = pj_mutex_is_locked(var().mutex);
    if (had_lock)
        PJSUA_UNLOCK();
    AtomicStatus& ready = m->tp_ready;
    for (unsigned waited = 0; ready.load() == PJ_EPENDING && waited < kTpReadyWaitMs; waited += 100)
        busy_sleep(100);
    if (had_lock)
        PJSUA_LOCK();
    pj_timer_heap_cancel(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), &m->tp_timer);
    const pj_status_t st = ready.load();
    return st == PJ_EPENDING ? PJ_ETIMEDOUT : st;
}

pj_status_t call_media_init(CallMedia* m, pjmedia_type type, int security_level, int* sip_err_code, bool async,
                            void (*cb)(CallMedia* m, pj_status_t status, int sip_err_code))
{
    Call& c = *m->call;
    const Account* acc = account_of(c);
    if (!acc)
        return PJ_EINVAL;
    m->type = type;
    m->med_init_cb = nullptr;
    m->med_create_cb = nullptr;

    // A disabled line's transport is not used again: it goes, and the line gets a new one.
    if (m->tp && m->tp_st == PJSUA_MED_TP_DISABLED) {
        PJ_LOG(4, (THIS_FILE, "Call %d media %u: replacing the transport of a disabled line", c.index, m->idx));
        close_line_transport(m);
    }
    if (m->tp)
        return call_media_init_cb(m, PJ_SUCCESS, security_level, sip_err_code);

    if (type == PJMEDIA_TYPE_VIDEO) {
        vid_transport_ready = 0;
        m->vid_cap_dev = acc->cfg.vid_cap_dev;
        m->vid_rdr_dev = acc->cfg.vid_rend_dev;
    }
    m->use_custom_med_tp = false;
    m->tp_ready = PJ_SUCCESS;
    set_media_tp_state(m, PJSUA_MED_TP_CREATING);

    // Relay first (no UDP or ICE transport stands in for it), then ICE, then plain UDP. The relay and ICE
    // transports report their readiness later (the public address known, the candidates gathered)
    // through the line's readiness timer, possibly before their creation returns: the timer and the
    // completion are ready before they are made.
    const bool relay = relay_strategy_on(acc);
    const bool ice = !relay && ice_strategy_on(acc);
    if (relay || ice) {
        m->tp_timer.set(m, &med_tp_timer_cb);
        if (async) {
            m->med_create_cb = &call_media_init_cb;
            m->med_init_cb = cb;
        }
    }
    pj_status_t st;
    if (relay) {
        // Its readiness waits for the public address (PJ_EPENDING until the transport reports it).
        st = relay_line_transport_create(m, &m->tp);
        if (st != PJ_SUCCESS)
            log_error("Unable to create RELAY media transport", st);
    } else if (ice) {
        st = ice_line_transport_create(m, acc, &m->tp);
        if (st != PJ_SUCCESS)
            log_error("Unable to create ICE media transport", st);
    } else if (acc->cfg.ipv6_media) {
        st = PJ_EIPV6NOTSUP;
        log_error("Unable to create RTP/RTCP socket", st);
    } else {
        pjmedia_sock_info si;
        st = create_udp_media_transport(mv().cfg.rtp_cfg, &si);
        if (st == PJ_SUCCESS) {
            char name[16];
            std::snprintf(name, sizeof name, "udp%02u", m->idx);
            st = pjmedia_transport_udp_attach(name, si, &m->tp);
            if (st != PJ_SUCCESS)
                log_error("Unable to create media transport", st);
        }
    }
    if (st == PJ_SUCCESS) {
        if (m->call)
            m->tp->set_rx_count(&m->call->media_rx.n);
        m->tp->simulate_lost(PJMEDIA_DIR_ENCODING, mv().cfg.tx_drop_pct);
        m->tp->simulate_lost(PJMEDIA_DIR_DECODING, mv().cfg.rx_drop_pct);
        if (type == PJMEDIA_TYPE_VIDEO) {
            // A plain UDP path has nothing further to wait for: it can carry video once it exists.
            vid_transport_ready = 1;
        }
    }
    if (st == PJ_SUCCESS && (relay || ice)) {
        if (async)
            return PJ_EPENDING; // the readiness timer completes the line
        st = wait_transport_ready(m);
    }
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Error creating media transport: %s", status_text(st).c_str()));
        m->med_create_cb = nullptr;
        m->med_init_cb = nullptr;
        close_line_transport(m);
        return st;
    }
    return call_media_init_cb(m, PJ_SUCCESS, security_level, sip_err_code);
}

pj_status_t media_channel_init_cb(pjsua_call_id call_id, const pjsua_med_tp_state_info* info)
{
    Call& c = call(call_id);
    pj_status_t status = info ? info->status : PJ_SUCCESS;

    if (info) {
        pj_mutex_lock(c.med_ch_mutex);
        c.media_prov[info->med_idx].med_init_cb = nullptr;
        if (info->status != PJ_SUCCESS)
            c.med_ch_info = *info;
        for (unsigned mi = 0; mi < c.med_prov_cnt; ++mi) {
            const CallMedia& pm = c.media_prov[mi];
            if (pm.med_init_cb) {
                pj_mutex_unlock(c.med_ch_mutex);
                return PJ_SUCCESS; // another line still runs: the last one reports
            }
            if (pm.tp_ready != PJ_SUCCESS && pm.tp_ready != PJ_EPENDING)
                status = pm.tp_ready;
        }
        pj_mutex_unlock(c.med_ch_mutex);
        // A line that failed earlier keeps the whole set-up failed even when the last one succeeded.
        if (status == PJ_SUCCESS && c.med_ch_info.status != PJ_SUCCESS)
            status = c.med_ch_info.status;
    }
    if (c.med_ch_mutex) {
        pj_mutex_destroy(c.med_ch_mutex);
        c.med_ch_mutex = nullptr;
    }

    // A hang-up or reset waits for this completion: it finishes the call, the transports stay as they are.
    if (c.hangup_pending || c.med_ch_deinit_pending) {
        c.med_ch_info.status = PJ_SUCCESS;
        if (c.med_ch_cb)
            c.med_ch_cb(c.index, &c.med_ch_info);
        return PJ_SUCCESS;
    }

    if (status != PJ_SUCCESS) {
        if (c.med_ch_info.status == PJ_SUCCESS) {
            c.med_ch_info.status = status;
            c.med_ch_info.sip_err_code = SC_TEMPORARILY_UNAVAILABLE;
        }
        media_prov_clean_up(call_id);
    } else {
        pj_pool_t* pool = c.inv ? c.inv->pool : c.aux_pool;
        for (unsigned mi = 0; mi < c.med_prov_cnt && status == PJ_SUCCESS; ++mi) {
            CallMedia& pm = c.media_prov[mi];
            if (!pm.tp || pm.tp_st != PJSUA_MED_TP_IDLE)
                continue;
            if (pm.use_custom_med_tp) {
                pjmedia_transport* wrapped = var().cfg.cb.on_create_media_transport(c.index, mi, pm.tp, 0);
                pm.use_custom_med_tp = false;
                if (!wrapped) {
                    status = PJSIP_ERRNO_FROM_SIP_STATUS(SC_TEMPORARILY_UNAVAILABLE);
                } else if (wrapped != pm.tp) {
                    pm.tp_orig = pm.tp;
                    pm.tp = wrapped;
                }
            }
            if (status == PJ_SUCCESS)
                status = pm.tp->media_create(pool, 0, c.async_rem_sdp, mi);
            if (status != PJ_SUCCESS) {
                c.med_ch_info.status = status;
                c.med_ch_info.med_idx = mi;
                c.med_ch_info.state = pm.tp_st;
                c.med_ch_info.sip_err_code = SC_TEMPORARILY_UNAVAILABLE;
                media_prov_clean_up(call_id);
                break;
            }
            set_media_tp_state(&pm, PJSUA_MED_TP_INIT);
        }
        if (status == PJ_SUCCESS)
            c.med_ch_info.status = PJ_SUCCESS;
    }
    if (c.med_ch_cb)
        c.med_ch_cb(c.index, &c.med_ch_info);
    return status;
}

// ---- media subsystem ---------------------------------------------------------------------------------

pj_status_t media_subsys_init(const pjsua_media_config* cfg)
{
    MediaVar& v = mv();
    v.cfg = cfg ? *cfg : pjsua_media_config{};
    v.cfg.tx_drop_pct = std::min(v.cfg.tx_drop_pct, 100u);
    v.cfg.rx_drop_pct = std::min(v.cfg.rx_drop_pct, 100u);
    if (v.cfg.rtp_cfg.port > 65534) {
        log_error("Media stack initialization has returned error (RTP port)", PJ_EINVAL);
        return PJ_EINVAL;
    }
    v.next_rtp_port = 0;
    v.nat_type = 0;

    // The SRTP library sets itself up once per process: its crypto kernel tests every cipher, and the crypto
    // library it was built with loads its modules, which can take seconds on a slow machine. Done here, so the
    // first SRTP call's set-up does not do it while it holds the user-agent and dialog locks (an answer or
    // hang-up from the application would time out on the dialog meanwhile). A failure only fails SRTP lines
    // later, with the same status.
    if (pj_status_t srtp = pjmedia_srtp_init_lib(); srtp != PJ_SUCCESS)
        log_error("SRTP library initialization has returned error", srtp);

    create_global_lock("gb_au_tp_lock", &gb_au_tp_lock, "create  global transport lock failed\n");
    create_global_lock("gb_vids_tp_lock", &gb_vids_tp_lock, "create  global vidstream lock failed\n");
    create_global_lock("tbuf_opkey_lock", &tbuf_opkey_lock, "create  global tbuf_op_key_list lock failed\n");
    if (!tbuf_opkey_list)
        tbuf_opkey_list = new std::list<op_key*>();
    gb_au_tp = nullptr;
    gb_vids = nullptr;
    vid_transport_ready = 0;

    pj_status_t st = aud_subsys_init();
    if (st == PJ_SUCCESS)
        st = vid_subsys_init();
    if (st != PJ_SUCCESS) {
        log_error("Media stack initialization has returned error", st);
        aud_subsys_destroy();
        release_globals();
        return st;
    }
    v.inited = true;
    return PJ_SUCCESS;
}

pj_status_t media_subsys_start()
{
    pj_status_t st = aud_subsys_start();
    if (st != PJ_SUCCESS)
        return st;
    st = vid_subsys_start();
    if (st != PJ_SUCCESS) {
        vid_subsys_destroy();
        return st;
    }
    return PJ_SUCCESS;
}

pj_status_t media_subsys_destroy()
{
    MediaVar& v = mv();
    if (!v.inited)
        return PJ_SUCCESS;
    PJ_LOG(4, (THIS_FILE, "Shutting down media.."));
    aud_subsys_destroy();
    unsigned max_calls = std::min<unsigned>(var().cfg.max_calls, PJSUA_MAX_CALLS);
    // The call slots belong to the user-agent lock (a worker may still be dropping a call).
    PJSUA_LOCK();
    for (unsigned i = 0; i < max_calls; ++i) {
        Call& c = call(static_cast<pjsua_call_id>(i));
        if (c.med_cnt || c.med_prov_cnt)
            media_channel_deinit(static_cast<pjsua_call_id>(i));
        if (c.aux_pool) {
            pj_pool_release(c.aux_pool);
            c.aux_pool = nullptr;
        }
    }
    PJSUA_UNLOCK();
    vid_subsys_destroy();
    ice_subsys_destroy(); // every call's transports are closed by now
    release_globals();
    v.next_rtp_port = 0;
    v.inited = false;
    return PJ_SUCCESS;
}

// ---- channel set-up ------------------------------------------------------------------------------------

namespace {

// The lines a set-up works on: the media indexes of the audio and of the video lines, best first.
struct LinePlan {
    unsigned aud_idx[PJSUA_MAX_CALL_MEDIA] = {};
    unsigned vid_idx[PJSUA_MAX_CALL_MEDIA] = {};
    unsigned aud_cnt = 0;
    unsigned vid_cnt = 0;
    // Answering: the call setting's video pair that each line of the offer describes (its place among the
    // offer's video lines, as the roles were read), -1 for other lines. Without it the video lines take the
    // pairs in the order they are set up.
    int vid_pair[PJSUA_MAX_CALL_MEDIA];
    LinePlan() { std::fill(std::begin(vid_pair), std::end(vid_pair), -1); }
};

// Provisional lines: a new media session starts from the call's lines, a running one from the
// lines in use (the provisional transports no line uses are dropped first).
void start_provisional_lines(Call& c, pjsua_call_id call_id)
{
    for (unsigned i = 0; i < PJSUA_MAX_CALL_MEDIA; ++i) {
        c.media[i].call = &c;
        c.media[i].idx = i;
    }
    if (c.med_cnt == 0) {
        for (unsigned i = 0; i < PJSUA_MAX_CALL_MEDIA; ++i)
            c.media_prov[i] = c.media[i];
    } else {
        media_prov_clean_up(call_id);
        for (unsigned i = 0; i < c.med_cnt; ++i)
            c.media_prov[i] = c.media[i];
    }
    c.med_prov_cnt = c.med_cnt;
}

// Answering an offer: its lines by type, and its roles update the call setting in place (an
// any-channel call also takes its line counts).
void plan_answer(Call& c, const pjmedia_sdp_session* rem_sdp, int use_srtp, LinePlan& plan)
{
    unsigned tot_aud = 0, tot_vid = 0;
    sort_media(rem_sdp, PJMEDIA_TYPE_AUDIO, use_srtp, plan.aud_idx, &plan.aud_cnt, &tot_aud);
    sort_media(rem_sdp, PJMEDIA_TYPE_VIDEO, use_srtp, plan.vid_idx, &plan.vid_cnt, &tot_vid);
    pjmedia_sdp_ktrl_roles roles;
    roles.aud_enabled = static_cast<int>(c.opt.aud_enabled);
    for (unsigned i = 0; i < PJSUA_MAX_VID_CHANNELS; ++i) {
        roles.vid[i].role = c.opt.vid[i].role;
        roles.vid[i].enabled = c.opt.vid[i].enabled;
    }
    pjmedia_sdp_ktrl_read_roles(rem_sdp, &roles);
    c.opt.aud_enabled = static_cast<std::uint32_t>(roles.aud_enabled);
    for (unsigned i = 0; i < PJSUA_MAX_VID_CHANNELS; ++i) {
        c.opt.vid[i].role = roles.vid[i].role;
        c.opt.vid[i].enabled = roles.vid[i].enabled;
    }
    // The roles were read from the offer's video lines in order, skipping rejected ones: each line keeps its
    // own pair, so that a data line answered before a disabled main line stays a data line.
    for (unsigned i = 0, k = 0; i < rem_sdp->media_count && i < PJSUA_MAX_CALL_MEDIA; ++i) {
        const pjmedia_sdp_media* m = rem_sdp->media[i];
        if (m->desc.media != "video" || m->desc.port == 0)
            continue;
        if (k < PJSUA_MAX_VID_CHANNELS && k < PJMEDIA_KTRL_MAX_VID_CHANNELS)
            plan.vid_pair[i] = static_cast<int>(k);
        ++k;
    }
    if (plan.aud_cnt == 0)
        PJ_LOG(4, (THIS_FILE, "Ignore the missing of audio in ANY chan feature"));
    if (c.any_channel) {
        c.opt.aud_cnt = roles.audio_lines;
        c.opt.vid_cnt = roles.other_lines;
    }
    if (c.med_prov_cnt < rem_sdp->media_count)
        c.med_prov_cnt = std::min<unsigned>(rem_sdp->media_count, PJSUA_MAX_CALL_MEDIA);
    c.is_answering = true;
    c.rem_aud_cnt = plan.aud_cnt;
    c.rem_vid_cnt = plan.vid_cnt;
}

// A new offer in a confirmed call: the lines of the active local description count as they are;
// lines the call setting asks for beyond them are added at the end.
pj_status_t plan_reoffer(Call& c, int use_srtp, LinePlan& plan)
{
    const pjmedia_sdp_session* active = nullptr;
    pj_status_t st = pjmedia_sdp_neg_get_active_local(c.inv->neg, &active);
    if (st != PJ_SUCCESS || !active) {
        log_error("Error getting the active local description", st ? st : PJ_EINVALIDOP);
        return st ? st : PJ_EINVALIDOP;
    }
    unsigned tot_aud = 0, tot_vid = 0;
    sort_media(active, PJMEDIA_TYPE_AUDIO, use_srtp, plan.aud_idx, &plan.aud_cnt, &tot_aud);
    if (plan.aud_cnt == 0) {
        log_error("The active local description has no audio line", PJ_EINVALIDOP);
        return PJ_EINVALIDOP;
    }
    sort_media(active, PJMEDIA_TYPE_VIDEO, use_srtp, plan.vid_idx, &plan.vid_cnt, &tot_vid);
    plan.aud_cnt = tot_aud;
    plan.vid_cnt = tot_vid;
    c.med_prov_cnt = std::max<unsigned>(c.med_prov_cnt, std::min<unsigned>(active->media_count, PJSUA_MAX_CALL_MEDIA));
    while (plan.aud_cnt < c.opt.aud_cnt && c.med_prov_cnt < PJSUA_MAX_CALL_MEDIA)
        plan.aud_idx[plan.aud_cnt++] = c.med_prov_cnt++;
    while (plan.vid_cnt < c.opt.vid_cnt && c.med_prov_cnt < PJSUA_MAX_CALL_MEDIA)
        plan.vid_idx[plan.vid_cnt++] = c.med_prov_cnt++;
    c.is_answering = false;
    return PJ_SUCCESS;
}

// A first offer: the call setting's audio lines, then its video lines (a disabled line of each type
// when the setting asks to include disabled media).
void plan_first_offer(Call& c, LinePlan& plan)
{
    plan.aud_cnt = std::min<unsigned>(c.opt.aud_cnt, PJSUA_MAX_CALL_MEDIA);
    for (unsigned i = 0; i < plan.aud_cnt; ++i)
        plan.aud_idx[i] = i;
    plan.vid_cnt = std::min<unsigned>(c.opt.vid_cnt, PJSUA_MAX_CALL_MEDIA - plan.aud_cnt);
    for (unsigned i = 0; i < plan.vid_cnt; ++i)
        plan.vid_idx[i] = plan.aud_cnt + i;
    c.med_prov_cnt = plan.aud_cnt + plan.vid_cnt;
    if (c.opt.flag & PJSUA_CALL_INCLUDE_DISABLED_MEDIA) {
        if (plan.aud_cnt == 0 && c.med_prov_cnt < PJSUA_MAX_CALL_MEDIA) {
            plan.aud_idx[0] = c.med_prov_cnt++;
            plan.aud_cnt = 1;
        }
        if (plan.vid_cnt == 0 && c.med_prov_cnt < PJSUA_MAX_CALL_MEDIA) {
            plan.vid_idx[0] = c.med_prov_cnt++;
            plan.vid_cnt = 1;
        }
    }
    c.is_answering = false;
}

void destroy_med_ch_mutex(Call& c)
{
    if (c.med_ch_mutex) {
        pj_mutex_destroy(c.med_ch_mutex);
        c.med_ch_mutex = nullptr;
    }
}

// Sets up every provisional line of the plan: lines beyond the call setting's counts are disabled,
// the others get their transport (the video ones their channel's role in order). PJ_EPENDING when
// a transport completes later (also when a later line then fails: the failure is reported with the
// completion); on a failure before that, the provisional lines are dropped. Once all lines are
// set up (or pending) the first audio line becomes the call's audio line.
pj_status_t init_planned_lines(Call& c, pjsua_call_id call_id, const LinePlan& plan, int security_level,
                               int* sip_err_code, bool async)
{
    unsigned acount = std::min<unsigned>(plan.aud_cnt, c.opt.aud_cnt);
    unsigned vcount = std::min<unsigned>(plan.vid_cnt, c.opt.vid_cnt);
    auto in = [](const unsigned* list, unsigned n, unsigned v) { return std::find(list, list + n, v) != list + n; };
    unsigned next_vid = 0;
    bool pending = false;
    for (unsigned mi = 0; mi < c.med_prov_cnt; ++mi) {
        CallMedia& pm = c.media_prov[mi];
        pm.call = &c;
        pm.idx = mi;
        pjmedia_type type = PJMEDIA_TYPE_UNKNOWN;
        bool enabled = false;
        if (in(plan.aud_idx, plan.aud_cnt, mi)) {
            type = PJMEDIA_TYPE_AUDIO;
            enabled = c.opt.aud_cnt && in(plan.aud_idx, acount, mi);
        } else if (in(plan.vid_idx, plan.vid_cnt, mi)) {
            type = PJMEDIA_TYPE_VIDEO;
            enabled = c.opt.vid_cnt && in(plan.vid_idx, vcount, mi);
        }
        if (!enabled) {
            pm.type = type;
            if (type == PJMEDIA_TYPE_VIDEO)
                pm.vid_role = PJMEDIA_KTRL_ROLE_NONE;
            if (pm.tp)
                set_media_tp_state(&pm, PJSUA_MED_TP_DISABLED);
            continue;
        }
        if (type == PJMEDIA_TYPE_AUDIO) {
            pm.aud_enabled = static_cast<int>(c.opt.aud_enabled);
        } else if (plan.vid_pair[mi] >= 0) {
            pm.vid_role = c.opt.vid[plan.vid_pair[mi]].role;
            pm.vid_enabled = c.opt.vid[plan.vid_pair[mi]].enabled;
        } else if (next_vid < PJSUA_MAX_VID_CHANNELS) {
            pm.vid_role = c.opt.vid[next_vid].role;
            pm.vid_enabled = c.opt.vid[next_vid].enabled;
            ++next_vid;
        }
        pj_status_t st = call_media_init(&pm, type, security_level, sip_err_code, async,
                                         async ? &media_line_completed : nullptr);
        if (st == PJ_EPENDING) {
            pending = true;
        } else if (st != PJ_SUCCESS) {
            if (pending) {
                pm.tp_ready = st;
                c.med_ch_info.status = st;
                c.med_ch_info.state = pm.tp_st;
                c.med_ch_info.med_idx = pm.idx;
                if (sip_err_code)
                    c.med_ch_info.sip_err_code = *sip_err_code;
                return PJ_EPENDING;
            }
            media_prov_clean_up(call_id);
            destroy_med_ch_mutex(c);
            log_error("Error initializing media channel", st);
            return st;
        }
    }
    c.audio_idx = plan.aud_cnt > 0 ? static_cast<int>(plan.aud_idx[0]) : -1;
    PJ_LOG(4, (THIS_FILE, "Media index %d selected for audio call %d", c.audio_idx, call_id));
    return pending ? PJ_EPENDING : PJ_SUCCESS;
}

} // namespace

pj_status_t media_channel_init(pjsua_call_id call_id, pjsip_role_e role, int security_level, pj_pool_t* tmp_pool,
                               const pjmedia_sdp_session* rem_sdp, int* sip_err_code, bool async, pjsua_med_ch_cb cb)
{
    (void)tmp_pool;
    if (!valid_call_id(call_id))
        return PJ_EINVAL;
    Call& c = call(call_id);
    if (sip_err_code)
        *sip_err_code = SC_TEMPORARILY_UNAVAILABLE;

    if (role == PJSIP_ROLE_UAC) {
        c.is_outgoing = true;
        c.relay_session_key = draw_relay_session_key();
        PJ_LOG(3, (THIS_FILE, "Dastro generate_relay_session_key")); // never the key itself
    } else {
        c.is_outgoing = false;
    }
    if (pjsua_get_state() != PJSUA_STATE_RUNNING) {
        ktrl_engine_log_write(3, "media_channel_init", THIS_FILE, "Failed|pjsua_get_state(%d) != PJSUA_STATE_RUNNING",
                              static_cast<int>(pjsua_get_state()));
        return PJ_EBUSY;
    }
    const Account* acc = account_of(c);
    if (!acc)
        return PJ_EINVAL;
    if (!c.aux_pool)
        c.aux_pool = pj_pool_create(nullptr, "med_aux", 1000, 1000, nullptr);

    if (async && !c.med_ch_mutex && pj_mutex_create_simple(nullptr, "med_ch_mutex", &c.med_ch_mutex) != PJ_SUCCESS)
        return PJ_ENOMEM;

    bool reinit = c.inv && c.inv->state == PJSIP_INV_STATE_CONFIRMED;
    PJ_LOG(4, (THIS_FILE, "Call %d: %sinitializing media..", call_id, reinit ? "re-" : ""));
    start_provisional_lines(c, call_id);

    LinePlan plan;
    bool nothing_usable = false;
    if (rem_sdp) {
        plan_answer(c, rem_sdp, acc->cfg.use_srtp, plan);
        // An offer none of whose lines this account can take (a profile against its SRTP use, every
        // line disabled) is refused as a whole rather than answered without media.
        nothing_usable = plan.aud_cnt == 0 && plan.vid_cnt == 0;
    } else if (reinit && c.inv->neg) {
        if (pj_status_t st = plan_reoffer(c, acc->cfg.use_srtp, plan); st != PJ_SUCCESS)
            return st;
    } else {
        plan_first_offer(c, plan);
    }

    if (c.med_prov_cnt == 0 || nothing_usable) {
        if (sip_err_code)
            *sip_err_code = SC_NOT_ACCEPTABLE_HERE;
        destroy_med_ch_mutex(c);
        pj_status_t st = PJSIP_ERRNO_FROM_SIP_STATUS(SC_NOT_ACCEPTABLE_HERE);
        log_error("Error initializing media channel", st);
        return st;
    }

    if (async) {
        c.med_ch_cb = cb;
        c.async_rem_sdp = rem_sdp && c.aux_pool ? pjmedia_sdp_session_clone(c.aux_pool, rem_sdp) : nullptr;
    } else {
        c.med_ch_cb = nullptr;
        c.async_rem_sdp = rem_sdp;
    }
    c.med_ch_info = pjsua_med_tp_state_info{};

    pj_status_t st = init_planned_lines(c, call_id, plan, security_level, sip_err_code, async);
    if (st != PJ_SUCCESS)
        return st;
    c.med_ch_cb = nullptr; // a synchronous set-up answers through its return value
    st = media_channel_init_cb(call_id, nullptr);
    if (st != PJ_SUCCESS && sip_err_code)
        *sip_err_code = c.med_ch_info.sip_err_code;
    return st;
}

void media_prov_clean_up(pjsua_call_id call_id)
{
    if (!valid_call_id(call_id))
        return;
    Call& c = call(call_id);
    for (unsigned i = 0; i < c.med_prov_cnt; ++i) {
        CallMedia& pm = c.media_prov[i];
        if (pm.tp && !shares_line_transport(c, pm.tp))
            close_line_transport(&pm);
        pm.tp = nullptr;
        pm.tp_orig = nullptr;
    }
}

void stop_media_stream(Call* c, unsigned med_idx)
{
    CallMedia& m = c->media[med_idx];
    if (m.type == PJMEDIA_TYPE_VIDEO) {
        PJ_LOG(3, (THIS_FILE, "stop_media_stream -- call %p media_start:0x%p media_1:0x%p  media_2:0x%p  index:%u media:%p",
                   static_cast<void*>(c), static_cast<void*>(&c->media[0]), static_cast<void*>(&c->media[1]),
                   static_cast<void*>(&c->media[2]), med_idx, static_cast<void*>(&m)));
        vid_stop_stream(&m);
    } else if (m.type == PJMEDIA_TYPE_AUDIO) {
        PJ_LOG(4, (THIS_FILE, "stop_audio_stream start"));
        aud_stop_stream(&m);
        PJ_LOG(4, (THIS_FILE, "stop_audio_stream end"));
    }
    PJ_LOG(4, (THIS_FILE, "Media stream call%02d:%u is destroyed", c->index, med_idx));
    m.prev_state = m.state;
    m.state = PJSUA_CALL_MEDIA_NONE;

    // The provisional line on the same transport continues where this one stopped.
    if (med_idx < c->med_prov_cnt && c->media_prov[med_idx].tp == m.tp) {
        CallMedia& pm = c->media_prov[med_idx];
        pm.state = m.state;
        pm.prev_state = m.prev_state;
        pm.rtp_tx_seq_ts_set = m.rtp_tx_seq_ts_set;
        pm.rtp_tx_seq = m.rtp_tx_seq;
        pm.rtp_tx_ts = m.rtp_tx_ts;
        if (m.type == PJMEDIA_TYPE_AUDIO) {
            pm.aud_stream = m.aud_stream;
            pm.aud_conf_slot = m.aud_conf_slot;
        } else if (m.type == PJMEDIA_TYPE_VIDEO) {
            pm.vid_stream = m.vid_stream;
            pm.vid_cap_win = m.vid_cap_win;
            pm.vid_rdr_win = m.vid_rdr_win;
        }
    }
}

pj_status_t media_channel_deinit(pjsua_call_id call_id)
{
    if (!valid_call_id(call_id))
        return PJ_EINVAL;
    Call& c = call(call_id);
    c.med_deinit_requested = true;
    PJ_LOG(4, (THIS_FILE, "Call %d: deinitializing media..", call_id));
    relay_end_stop(c); // before the relay transports it writes to go
    c.med_stopping_for_good = true;
    for (unsigned mi = 0; mi < c.med_cnt; ++mi)
        stop_media_stream(&c, mi);
    c.med_stopping_for_good = false;
    // The scratch pool goes with the media (the next set-up makes a new one), so that a call record
    // reset after the tear-down holds nothing.
    if (c.aux_pool) {
        pj_pool_release(c.aux_pool);
        c.aux_pool = nullptr;
    }
    c.async_rem_sdp = nullptr;
    media_prov_clean_up(call_id);
    c.med_prov_cnt = 0;
    for (unsigned mi = 0; mi < c.med_cnt; ++mi) {
        CallMedia& m = c.media[mi];
        if (m.tp_st > PJSUA_MED_TP_IDLE) {
            if (m.tp)
                m.tp->media_stop();
            set_media_tp_state(&m, PJSUA_MED_TP_IDLE);
        }
        if (m.tp) {
            const bool owned = media_tp_owns(m.tp, m.tp_orig);
            pjmedia_transport_close(m.tp);
            if (m.tp_orig && m.tp_orig != m.tp && !owned)
                pjmedia_transport_close(m.tp_orig);
            m.tp = nullptr;
            m.tp_orig = nullptr;
        }
        set_media_tp_state(&m, PJSUA_MED_TP_NULL);
    }
    // Provisional lines that shared those transports must not keep pointers to them.
    for (CallMedia& pm : c.media_prov) {
        pm.tp = nullptr;
        pm.tp_orig = nullptr;
    }
    c.med_cnt = 0;
    PJ_LOG(4, (THIS_FILE, "Exit pjsua_media_channel_deinit."));
    return PJ_SUCCESS;
}

pj_status_t media_rx_keyframe_request(pjsua_call_id call_id, std::string_view body)
{
    if (body.find("picture_fast_update") == std::string_view::npos)
        return PJ_ENOTSUP;
    if (!valid_call_id(call_id))
        return PJ_EINVAL;
    PJ_LOG(4, (THIS_FILE, "Received keyframe request via SIP INFO"));
    Call& c = call(call_id);
    for (unsigned mi = 0; mi < c.med_cnt; ++mi) {
        CallMedia& m = c.media[mi];
        if (m.type == PJMEDIA_TYPE_VIDEO && m.vid_stream)
            pjsua_media_backend_get().pjmedia_vid_stream_send_keyframe(m.vid_stream);
    }
    return PJ_SUCCESS;
}

void media_channel_showup(pjsua_call_id call_id)
{
    if (!valid_call_id(call_id))
        return;
    Call& c = call(call_id);
    for (unsigned mi = 0; mi < c.med_cnt; ++mi) {
        CallMedia& m = c.media[mi];
        if (m.type == PJMEDIA_TYPE_VIDEO && m.state != PJSUA_CALL_MEDIA_NONE && m.state != PJSUA_CALL_MEDIA_ERROR) {
            if (pjsua_vid_channel_update_showup(&m) != PJ_SUCCESS)
                PJ_LOG(1, (THIS_FILE, "pjsua_vid_channel_update_showup() failed for call_id %d media %u", call_id, mi));
        } else if (m.type == PJMEDIA_TYPE_AUDIO) {
            if (pjsua_aud_channel_update_showup(&m) != PJ_SUCCESS)
                PJ_LOG(1, (THIS_FILE, "pjsua_aud_channel_update_showup() failed for call_id %d media %u", call_id, mi));
        }
    }
}

// ---- session description -------------------------------------------------------------------------

pj_status_t media_channel_create_sdp(pjsua_call_id call_id, pj_pool_t* pool, const pjmedia_sdp_session* rem_sdp,
                                     pjmedia_sdp_session** p_sdp, int* sip_err_code)
{
    if (pjsua_get_state() != PJSUA_STATE_RUNNING)
        return PJ_EBUSY;
    if (!valid_call_id(call_id))
        return PJ_EINVAL;
    Call& c = call(call_id);
    const Account* acc = account_of(c);
    if (!acc || !pool || !p_sdp)
        return PJ_EINVAL;
    const bool ipv6 = acc->cfg.ipv6_media;

    // The origin takes the address of the first line that has a transport.
    std::string origin_addr;
    for (unsigned mi = 0; mi < c.med_prov_cnt && origin_addr.empty(); ++mi) {
        pjmedia_transport_info info;
        if (c.media_prov[mi].tp && c.media_prov[mi].tp->get_info(&info) == PJ_SUCCESS)
            origin_addr = dotted(info.sock_info.rtp_addr_name);
    }
    if (origin_addr.empty())
        origin_addr = ipv6 ? "::1" : "127.0.0.1";
    pjmedia_sdp_session* sdp =
        pjmedia_sdp_session_create_base(pool, pj_strdup_sv(pool, origin_addr), ipv6, static_cast<pj_uint64_t>(std::time(nullptr)));
    if (!sdp)
        return PJ_ENOMEM;
    sdp->conn = nullptr; // the first line's connection becomes the session's

    unsigned count = c.med_prov_cnt;
    if (rem_sdp)
        count = std::min(count, rem_sdp->media_count);
    for (unsigned mi = 0; mi < count; ++mi) {
        CallMedia& m = c.media_prov[mi];
        pjmedia_sdp_media* sm = nullptr;
        pj_status_t st;
        if (!m.tp || m.tp_st == PJSUA_MED_TP_DISABLED) {
            st = disabled_line(pool, c, m, rem_sdp, mi, ipv6, &sm);
            if (st != PJ_SUCCESS)
                return st;
            if (!sm->conn && !sdp->conn) {
                sm->conn = pj_pool_new<pjmedia_sdp_conn>(pool);
                if (!sm->conn)
                    return PJ_ENOMEM;
                sm->conn->net_type = "IN";
                sm->conn->addr_type = ipv6 ? "IP6" : "IP4";
                sm->conn->addr = ipv6 ? "::1" : "127.0.0.1";
            }
            if (sdp->media_count >= PJMEDIA_MAX_SDP_MEDIA)
                return PJ_ETOOMANY;
            sdp->media[sdp->media_count++] = sm;
            continue;
        }

        pjmedia_sdp_line_opts opts;
        std::string addr;
        st = line_opts(m, &opts, &addr);
        if (st != PJ_SUCCESS) {
            if (sip_err_code)
                *sip_err_code = SC_INTERNAL_SERVER_ERROR;
            return st;
        }
        opts.addr = pj_strdup_sv(pool, addr);
        pjmedia_sdp_codec_desc codecs[PJMEDIA_MAX_SDP_FMT];
        if (m.type == PJMEDIA_TYPE_AUDIO) {
            m.aud_enabled = static_cast<int>(c.opt.aud_enabled);
            unsigned n = media_local_codecs(PJMEDIA_TYPE_AUDIO, pool, codecs, PJMEDIA_MAX_SDP_FMT);
            st = pjmedia_sdp_ktrl_create_audio_line(pool, codecs, n, m.aud_enabled, &opts, &sm);
        } else if (m.type == PJMEDIA_TYPE_VIDEO) {
            m.vid_enabled = video_role_enabled(c, m.vid_role);
            if (m.vid_role == PJMEDIA_KTRL_ROLE_PSEUDO) {
                PJ_LOG(4, (THIS_FILE, "update app sdp with ktrl config"));
                st = pjmedia_endpt_create_app_sdp(pool, &opts, m.vid_role, m.vid_enabled, &sm);
            } else {
                PJ_LOG(4, (THIS_FILE, "update video sdp with ktrl config"));
                st = media_video_line(pool, &opts, m.vid_role, m.vid_enabled, &sm);
            }
        } else {
            st = PJ_EBUG; // only audio and video lines get transports
        }
        if (st != PJ_SUCCESS) {
            log_error("Error creating the media line", st);
            return st;
        }
        if (sdp->media_count >= PJMEDIA_MAX_SDP_MEDIA)
            return PJ_ETOOMANY;
        sdp->media[sdp->media_count++] = sm;
        st = m.tp->encode_sdp(pool, sdp, rem_sdp, mi);
        if (st != PJ_SUCCESS) {
            if (sip_err_code)
                *sip_err_code = SC_NOT_ACCEPTABLE;
            log_error("Error encoding the media transport's lines", st);
            return st;
        }
        if (!sdp->conn && sm->conn)
            sdp->conn = pjmedia_sdp_conn_clone(pool, sm->conn);
    }

    // Service attributes: "X-nat", "X-ktrl" and the session bandwidth "AS".
    static constexpr std::string_view kNatNames[] = {"Unknown",    "ErrUnknown", "Open",       "Blocked",
                                                     "Symmetric UDP", "Full Cone", "Symmetric", "Restricted",
                                                     "Port Restricted"};
    MediaVar& v = mv();
    pjsua_ktrl_state ks = pjsua_ktrl_get_state();
    pjmedia_sdp_ktrl_session_cfg scfg;
    scfg.nat_type_in_sdp = v.cfg.nat_type_in_sdp;
    scfg.nat_type = v.nat_type;
    scfg.nat_type_name = v.nat_type >= 0 && v.nat_type < 9 ? kNatNames[v.nat_type] : "Unknown";
    scfg.device_model = pj_strdup_sv(pool, ks.device_name);
    pjmedia_sdp_ktrl_local_profile profile;
    profile.ver = static_cast<pj_uint64_t>(ks.profile.version);
    profile.mcr = ks.profile.mcr;
    profile.mrr = ks.profile.mrr;
    profile.net = ks.net_type;
    pj_status_t st = pjmedia_sdp_ktrl_finish_session(pool, sdp, &scfg, &profile);
    if (st != PJ_SUCCESS)
        return st;

    c.is_answering = rem_sdp != nullptr;
    if (var().cfg.cb.on_call_sdp_created)
        var().cfg.cb.on_call_sdp_created(call_id, sdp, pool, rem_sdp);
    *p_sdp = sdp;
    return PJ_SUCCESS;
}

} // namespace pjsua_detail

using namespace pjsua_detail;

int pjsua_media_is_video_path_ready() { return vid_transport_ready.load(); }

void pjsua_media_set_bitctrl_log(int flag) { pjmedia_vid_bitctrl_set_log_enable(flag != 0); }

pj_status_t pjsua_media_parse_turn_server(std::string_view text, std::string* host, unsigned* port)
{
    std::string_view h = text;
    unsigned p = 0;
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        h = text.substr(0, colon);
        std::string_view ps = text.substr(colon + 1);
        if (ps.empty() || ps.size() > 5)
            return PJ_EINVAL;
        for (char ch : ps) {
            if (ch < '0' || ch > '9')
                return PJ_EINVAL;
            p = p * 10 + static_cast<unsigned>(ch - '0');
        }
        if (p < 1 || p > 65535)
            return PJ_EINVAL;
    }
    if (h.empty())
        return PJ_EINVAL;
    if (host)
        host->assign(h);
    if (port)
        *port = p;
    return PJ_SUCCESS;
}
