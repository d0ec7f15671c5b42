// The relay media transport (see the header).
#include "pjrelay/transport_relay.h"

#include "pjlib/log.h"
#include "pjmedia-sdp/sdp.h"
#include "pjmedia-sdp/sdp_errno.h"
#include "pjmedia-sdp/sdp_ktrl.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

// Carries a call's RTP and RTCP over a pj_relay_session, as a media transport. The factory builds
// the object and its session together; local candidates then go out as relay-cand lines in the
// SDP, the peer's lines are fed back into the session, and media_start sets both P2P and relay
// going. Outgoing packets pass straight to the session, while incoming ones come back through
// static callbacks to whoever is attached. Relay addresses offered by the peer count only if they
// are on the trusted list, so that list has to be set before the remote SDP is read.
#define THIS_FILE "transport_relay"

namespace {

// Largest RTP packet accepted, in bytes: 1000 passes, 1001 is refused with PJ_ETOOBIG. RTCP is not
// held to it.
constexpr pj_size_t kMaxRtp = 1000;

// Owns one session for its whole life. Two locks split the state: mutex_ covers the trusted list,
// cb_mutex_ covers the attached user and its callbacks.
class TransportRelay final : public pjmedia_transport {
public:
    explicit TransportRelay(const pjmedia_relay_options& opt) : opt_(opt)
    {
        // The name is copied into name_, so the string behind opt.name is not needed for it later.
        // Without one, the object's own address tells instances apart in the log.
        if (opt.name) {
            name_ = opt.name;
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "relay%p", static_cast<void*>(this));
            name_ = buf;
        }
    }
    ~TransportRelay() override
    {
        // sess_ is still null when create_session failed. Destroying in the destructor body means
        // the mutexes and callback fields still exist while the session shuts down.
        if (sess_)
            pj_relay_session_destroy(sess_);
    }

    // Must succeed before any other method is used, since they hand sess_ to the session API
    // unchecked. The object passes itself as the session's user data, which is how the static
    // callbacks find it again through of().
    pj_status_t create_session()
    {
        pj_relay_session_cb cb;
        cb.on_state = &TransportRelay::on_state;
        cb.on_rx_pkt = &TransportRelay::on_rx_pkt;
        cb.on_channel_switch = &TransportRelay::on_channel_switch;
        return pj_relay_session_create(&opt_.cfg, opt_.comp_cnt, this, &cb, opt_.gslb_pubaddr, &opt_.pub_srv,
                                       &opt_.alt_srv, &opt_.call, opt_.last_msg_time, &sess_);
    }

    pj_relay_session* session() const { return sess_; }
    // Replaces the whole list rather than adding to it. Addresses are IPv4 in host byte order,
    // because trusted() applies ntohl before comparing. Candidates that were already read are not
    // checked again.
    void set_trusted(const std::vector<std::uint32_t>& relays)
    {
        std::lock_guard lock(mutex_);
        trusted_ = relays;
    }

    pj_status_t send_rtp(const void* pkt, pj_size_t size) override { return send(0, pkt, size, nullptr, true); }
    pj_status_t send_rtcp(const void* pkt, pj_size_t size) override { return send(1, pkt, size, nullptr, false); }
    // The caller's key storage is reinterpreted as an ioqueue key. A null key ends up in the plain
    // send path.
    pj_status_t send_rtp_with_opkey(op_key* key, const void* pkt, pj_size_t size) override
    {
        return send(0, pkt, size, reinterpret_cast<pj_ioqueue_op_key_t*>(key), true);
    }

    pjmedia_transport_type type() const override { return PJMEDIA_TRANSPORT_TYPE_RELAY; }
    const char* name() const override { return name_.c_str(); }
    pj_status_t get_info(pjmedia_transport_info* info) const override
    {
        info->type = PJMEDIA_TRANSPORT_TYPE_RELAY;
        // The sockets belong to the session, so -1 is reported and only the addresses are filled
        // in.
        info->sock_info.rtp_sock = -1;
        info->sock_info.rtcp_sock = -1;
        if (pj_relay_session_get_local_private_addr(sess_, 0, &info->sock_info.rtp_addr_name) != PJ_SUCCESS) {
            PJ_LOG(2, (THIS_FILE, "transport_get_info fail to get rtp addr of component 0"));
            return PJ_EINVALIDOP;
        }
        // With a single component there is no RTCP address to ask for, and rtcp_addr_name is left
        // as the caller had it.
        if (pj_relay_session_get_comp_cnt(sess_) > 1 &&
            pj_relay_session_get_local_private_addr(sess_, 1, &info->sock_info.rtcp_addr_name) != PJ_SUCCESS) {
            PJ_LOG(2, (THIS_FILE, "transport_get_info fail to get rtp addr of component 1"));
            return PJ_EINVALIDOP;
        }
        return PJ_SUCCESS;
    }

    pj_status_t attach(void* user_data, const sockaddr*, const sockaddr*, unsigned, pjmedia_tp_rtp_cb rtp_cb,
                       pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb) override
    {
        std::lock_guard lock(cb_mutex_);
        // One user at a time: a second attach fails until the first has detached, and leaves the
        // current callbacks as they are.
        if (attached_.load())
            return PJ_EINVALIDOP;
        user_data_ = user_data;
        rtp_cb_ = rtp_cb;
        rtcp_cb_ = rtcp_cb;
        chan_cb_ = chan_cb;
        attached_.store(true);
        return PJ_SUCCESS;
    }
    void detach(void* user_data) override
    {
        std::lock_guard lock(cb_mutex_);
        // Only the user that attached can detach. A late call with another pointer, or a second
        // call, does nothing.
        if (!attached_.load() || user_data != user_data_)
            return;
        attached_.store(false);
        user_data_ = nullptr;
        rtp_cb_ = nullptr;
        rtcp_cb_ = nullptr;
        chan_cb_ = nullptr;
    }
    int channel_type() const override
    {
        return pjmedia_relay_channel_event(pj_relay_session_get_channel_type(sess_));
    }

    pj_status_t media_create(pj_pool_t*, unsigned options, const pjmedia_sdp_session* rem_sdp,
                             unsigned media_index) override
    {
        options_ = options;
        // A side that makes the offer has no remote SDP yet; its peer's candidates are read in
        // media_start instead.
        if (rem_sdp)
            read_cands(rem_sdp, media_index);
        return PJ_SUCCESS;
    }
    pj_status_t encode_sdp(pj_pool_t* pool, pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session*,
                           unsigned media_index) override
    {
        if (!local_sdp || media_index >= local_sdp->media_count)
            return PJMEDIA_SDP_EINSDP;
        pjmedia_sdp_media* m = local_sdp->media[media_index];
        // Clears earlier candidates first, so encoding the same media twice does not leave
        // duplicate or stale lines.
        pjmedia_sdp_media_remove_all_attr(m, "relay-cand");
        const bool grp = pj_relay_session_is_getrelaypath_enabled(sess_);
        const int role = pj_relay_session_get_local_session_role(sess_);
        PJ_LOG(4, (THIS_FILE, "relay session role %d, get relay path %d", role, grp ? 1 : 0));
        for (unsigned c = 0; c < pj_relay_session_get_comp_cnt(sess_); ++c) {
            sockaddr_in a{};
            if (pj_relay_session_get_local_private_addr(sess_, c, &a) == PJ_SUCCESS) {
                pjmedia_sdp_relay_cand cand = make_cand(PJMEDIA_RELAY_CAND_PRIVATE, c, a);
                // With relay path lookup enabled, the role 1 side sends its server and local keys
                // along with the private candidate. The role 0 side picks them up in read_cands.
                if (role == 1 && grp) {
                    cand.has_keys = true;
                    pj_relay_session_get_component_server_key(sess_, c, &cand.server_key);
                    pj_relay_session_get_component_relay_local_key(sess_, c, &cand.local_key);
                }
                pjmedia_sdp_relay_cand_add(pool, m, &cand);
            }
            // A zero port means no public address is known yet, so nothing is advertised for it.
            if (pj_relay_session_get_local_public_addr(sess_, c, &a) == PJ_SUCCESS && a.sin_port != 0) {
                pjmedia_sdp_relay_cand cand = make_cand(PJMEDIA_RELAY_CAND_PUBLIC, c, a);
                pjmedia_sdp_relay_cand_add(pool, m, &cand);
            }
            // Relay addresses travel in the SDP only when relay path lookup is off. Each component
            // then adds up to two lines, its local and its remote relay, and a relay that is unset
            // or has a zero address is left out.
            if (!grp) {
                std::uint32_t ck = 0, wk = 0;
                int strategy = 0;
                for (bool local : {true, false}) {
                    pj_status_t st = local ? pj_relay_session_get_local_relay_addr(sess_, c, &a, &ck, &wk, &strategy)
                                           : pj_relay_session_get_remote_relay_addr(sess_, c, &a, &ck, &wk, &strategy);
                    if (st != PJ_SUCCESS || a.sin_addr.s_addr == 0)
                        continue;
                    pjmedia_sdp_relay_cand cand = make_cand(
                        local ? PJMEDIA_RELAY_CAND_RELAY_LOCAL : PJMEDIA_RELAY_CAND_RELAY_REMOTE, c, a);
                    // These three values go out with the address and are handed to the peer's
                    // session in the same order by read_cands, so both ends must keep the mapping:
                    // ck in alloc_num1, wk in alloc_key, strategy in alloc_num2.
                    cand.alloc_num1 = ck;
                    cand.alloc_key = wk;
                    cand.alloc_num2 = strategy;
                    pjmedia_sdp_relay_cand_add(pool, m, &cand);
                }
            }
        }
        return PJ_SUCCESS;
    }
    pj_status_t media_start(pj_pool_t*, const pjmedia_sdp_session*, const pjmedia_sdp_session* rem_sdp,
                            unsigned media_index) override
    {
        // Read before the start calls below, so the session already has the peer's addresses when
        // P2P and relay begin.
        if (rem_sdp)
            read_cands(rem_sdp, media_index);
        PJ_LOG(4, (THIS_FILE, "transport_media_start start P2P and relay session"));
        for (unsigned c = 0; c < pj_relay_session_get_comp_cnt(sess_); ++c) {
            pj_relay_session_start_p2p(sess_, c);
            pj_relay_session_start_relay(sess_, c);
        }
        return PJ_SUCCESS;
    }
    pj_status_t simulate_lost(pjmedia_dir, unsigned pct) override { return pct > 100 ? PJ_EINVAL : PJ_SUCCESS; }

private:
    // Turns a network-order socket address into the text and host-order port used in SDP: port
    // bytes 0x1F 0x90 become 8080. read_cands does the reverse.
    static pjmedia_sdp_relay_cand make_cand(pjmedia_sdp_relay_cand_type type, unsigned comp, const sockaddr_in& a)
    {
        pjmedia_sdp_relay_cand cand;
        cand.type = type;
        cand.comp_id = comp;
        inet_ntop(AF_INET, &a.sin_addr, cand.addr, sizeof cand.addr);
        cand.port = ntohs(a.sin_port);
        return cand;
    }

    // An exact match on the address alone; the port is not compared. An empty list matches
    // nothing, so every relay candidate from the peer is then ignored.
    bool trusted(const sockaddr_in& a)
    {
        std::lock_guard lock(mutex_);
        return std::find(trusted_.begin(), trusted_.end(), ntohl(a.sin_addr.s_addr)) != trusted_.end();
    }

    // Feeds the peer's relay-cand lines into the session. It may run twice in a call, from
    // media_create and media_start, and an index past the last media is silently ignored.
    void read_cands(const pjmedia_sdp_session* sdp, unsigned media_index)
    {
        if (media_index >= sdp->media_count)
            return;
        const pjmedia_sdp_media* m = sdp->media[media_index];
        const bool grp = pj_relay_session_is_getrelaypath_enabled(sess_);
        const int role = pj_relay_session_get_local_session_role(sess_);
        const unsigned n = pj_relay_session_get_comp_cnt(sess_);
        for (unsigned i = 0; i < m->attr_count; ++i) {
            const pjmedia_sdp_attr* at = m->attr[i];
            if (at->name != "relay-cand")
                continue;
            pjmedia_sdp_relay_cand cand;
            // A line that does not parse, or names a component this session lacks, is skipped and
            // the rest are still read. With one component, comp_id 1 is dropped here.
            if (pjmedia_sdp_relay_cand_parse(at->value, &cand) != PJ_SUCCESS || cand.comp_id >= n)
                continue;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            inet_pton(AF_INET, cand.addr, &a.sin_addr);
            a.sin_port = htons(cand.port);
            switch (cand.type) {
            case PJMEDIA_RELAY_CAND_PRIVATE:
                pj_relay_session_set_remote_private_addr(sess_, cand.comp_id, &a);
                // Counterpart of the key export in encode_sdp. The raw attribute text is passed
                // on, not the parsed keys.
                if (role == 0 && grp && cand.has_keys)
                    pj_relay_session_set_server_relay_key_from_remote_private_addr(sess_, cand.comp_id, at->value);
                break;
            case PJMEDIA_RELAY_CAND_PUBLIC:
                pj_relay_session_set_remote_public_addr(sess_, cand.comp_id, &a);
                break;
            case PJMEDIA_RELAY_CAND_RELAY_LOCAL:
            case PJMEDIA_RELAY_CAND_RELAY_REMOTE: {
                // The peer chooses this address, so it is checked before the session is told to
                // use it. Private and public candidates are not checked against the list.
                if (!trusted(a)) {
                    PJ_LOG(2, (THIS_FILE, "%s: peer's relay %s is not on the call's relay path: ignored",
                               name_.c_str(), cand.addr));
                    break;
                }
                // the peer's local relay is this side's remote one, and the other way round
                if (cand.type == PJMEDIA_RELAY_CAND_RELAY_LOCAL)
                    pj_relay_session_set_remote_relay_addr(sess_, cand.comp_id, &a, cand.alloc_num1, cand.alloc_key,
                                                           cand.alloc_num2);
                else
                    pj_relay_session_set_local_relay_addr(sess_, cand.comp_id, &a, cand.alloc_num1, cand.alloc_key,
                                                          cand.alloc_num2);
                break;
            }
            }
        }
        PJ_LOG(4, (THIS_FILE, "relay session role %s", role == 1 ? "UAC" : "UAS"));
    }

    // Sends never take cb_mutex_: a stream sends while holding its own locks (RTCP reports, NACKs), and the
    // receive callback that holds cb_mutex_ takes those same locks.
    pj_status_t send(unsigned comp, const void* pkt, pj_size_t size, pj_ioqueue_op_key_t* key, bool rtp)
    {
        // Reading the atomic flag is enough here, as no callback field is touched. Before attach
        // and after detach, sends fail with PJ_EINVALIDOP.
        if (!attached_.load())
            return PJ_EINVALIDOP;
        if (rtp && size > kMaxRtp)
            return PJ_ETOOBIG;
        if (comp >= pj_relay_session_get_comp_cnt(sess_))
            return PJ_SUCCESS; // one component: RTCP is not carried
        return key ? pj_relay_session_send_pkt_with_opkey(sess_, comp, pkt, size, key)
                   : pj_relay_session_send_pkt(sess_, comp, pkt, size);
    }

    // The cast relies on create_session having stored a TransportRelay pointer, not one to the
    // base class.
    static TransportRelay* of(pj_relay_session* s)
    {
        return static_cast<TransportRelay*>(pj_relay_session_get_user_data(s));
    }
    static void on_state(pj_relay_session* s, int kind, pj_status_t status)
    {
        TransportRelay* tp = of(s);
        // State changes go to the creator of the transport with the user data from the options,
        // not to the attached user. They arrive whether or not anyone is attached, and without
        // cb_mutex_ held.
        if (tp->opt_.on_state)
            tp->opt_.on_state(tp, tp->opt_.user_data, kind, status);
    }
    static void on_rx_pkt(pj_relay_session* s, unsigned comp, const void* pkt, pj_size_t size, const sockaddr_in*)
    {
        TransportRelay* tp = of(s);
        std::lock_guard lock(tp->cb_mutex_);
        // Packets that arrive with nobody attached are dropped before being counted. A null
        // user_data has the same effect, so a user that attaches with null receives no media.
        if (!tp->attached_.load() || !tp->user_data_)
            return;
        tp->count_rx();
        // The lock is held during the call, so the callback may detach but must not destroy the
        // transport: the guard still has to unlock its mutex on return.
        if (comp == 0 && tp->rtp_cb_)
            tp->rtp_cb_(tp->user_data_, const_cast<void*>(pkt), pj_ssize_t(size));
        else if (comp == 1 && tp->rtcp_cb_)
            tp->rtcp_cb_(tp->user_data_, const_cast<void*>(pkt), pj_ssize_t(size));
    }
    static void on_channel_switch(pj_relay_session* s, int type)
    {
        TransportRelay* tp = of(s);
        PJ_LOG(3, (THIS_FILE, "on_channel_switch, changed to type %d", type));
        std::lock_guard lock(tp->cb_mutex_);
        if (tp->attached_.load() && tp->chan_cb_)
            tp->chan_cb_(tp->user_data_, pjmedia_relay_channel_event(type));
    }

    // Kept for the life of the transport, since on_state reads its callback and user data on each
    // event.
    pjmedia_relay_options opt_;
    std::string name_;
    pj_relay_session* sess_ = nullptr;
    unsigned options_ = 0;
    std::mutex mutex_; // trusted relays
    std::vector<std::uint32_t> trusted_;
    // Callbacks run under cb_mutex_ (recursive: a callback may detach), so that detach waits for one in
    // progress; attach and detach write attached_ under it, sends only read it.
    std::recursive_mutex cb_mutex_;
    std::atomic<bool> attached_{false};
    void* user_data_ = nullptr;
    pjmedia_tp_rtp_cb rtp_cb_ = nullptr;
    pjmedia_tp_rtcp_cb rtcp_cb_ = nullptr;
    pjmedia_tp_chan_cb chan_cb_ = nullptr;
};

} // namespace

// Translates session channel numbers into the media transport's event values, both for
// channel_type() and for switch events. A number not listed becomes the unknown type, so a new
// session channel needs a case here.
int pjmedia_relay_channel_event(int ch)
{
    switch (ch) {
    case PJ_RELAY_CHANNEL_P2P_PRIVATE: return PJMEIDA_TP_CHANNEL_TYPE_P2P_PRIVATE;
    case PJ_RELAY_CHANNEL_P2P_PUBLIC: return PJMEDIA_TP_CHANNEL_TYPE_P2P_PUBLIC;
    case PJ_RELAY_CHANNEL_RELAY: return PJMEIDA_TP_CHANNEL_TYPE_RELAY;
    case PJ_RELAY_CHANNEL_STOPPED: return PJMEIDA_TP_CHANNEL_TYPE_END;
    case PJ_RELAY_CHANNEL_DISCONNECTED: return PJMEIDA_TP_CHANNEL_TYPE_DISCONNECT;
    default: return PJMEIDA_TP_CHANNEL_TYPE_UNKNOWN;
    }
}

pj_status_t pjmedia_relay_create(const pjmedia_relay_options& opt, pjmedia_transport** p_tp)
{
    if (!p_tp)
        return PJ_EINVAL;
    // Until release() the unique_ptr owns the transport, so a failed session creation frees it and
    // leaves *p_tp unwritten. On success the caller owns it.
    auto tp = std::make_unique<TransportRelay>(opt);
    pj_status_t st = tp->create_session();
    if (st != PJ_SUCCESS)
        return st;
    *p_tp = tp.release();
    return PJ_SUCCESS;
}

// Gives null for a null pointer or another kind of transport. The session stays owned by the
// transport, so the pointer must not be destroyed by the caller or used after the transport is
// gone.
pj_relay_session* pjmedia_relay_get_session(pjmedia_transport* tp)
{
    auto* r = dynamic_cast<TransportRelay*>(tp);
    return r ? r->session() : nullptr;
}

// Does nothing for a transport of another kind. Call it before the remote SDP reaches media_create
// or media_start, or the peer's relay candidates are dropped on that pass.
void pjmedia_relay_set_trusted_relays(pjmedia_transport* tp, const std::vector<std::uint32_t>& relays)
{
    if (auto* r = dynamic_cast<TransportRelay*>(tp))
        r->set_trusted(relays);
}
