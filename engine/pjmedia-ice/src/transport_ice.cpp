/*
 * Adapts an ICE stream transport to the media transport interface. pjmedia_ice_create builds the
 * object and starts gathering; the other free functions reach it again through a checked cast.
 * media_create needs gathering to have ended, encode_sdp needs the session's credentials, and
 * media_start needs the peer's SDP. Incoming data passes through on_rx to the attached stream or,
 * before the first attach, into a bounded queue. cb_mutex_ guards the stream's callbacks and that
 * queue, and addr_mutex_ the peer's addresses.
 */
#include "pjmedia-ice/transport_ice.h"

#include "pjlib/log.h"
#include "pjmedia-sdp/sdp.h"
#include "pjmedia/transport_base.h"
#include "pjnath/errno.h"

#include <arpa/inet.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

class transport_ice final : public pjmedia_transport_base {
public:
    transport_ice(std::string_view name, unsigned comp_cnt, const pjmedia_ice_cb& cb)
        : name_(name), comp_cnt_(comp_cnt), cb_(cb)
    {
    }
    // Done in the destructor body, while the members and the base's mutex that the callbacks use
    // still exist.
    ~transport_ice() override
    {
        pj_ice_strans_destroy(ice_st_); // no callback after this
    }

    // Both callbacks capture this, so the object must stay at its address for as long as the
    // stream transport lives.
    pj_status_t create(const pj_ice_strans_cfg& cfg)
    {
        pj_ice_strans_cb scb;
        scb.on_rx_data = [this](pj_ice_strans*, unsigned comp_id, void* pkt, pj_size_t size, const sockaddr_in& src) {
            on_rx(comp_id, pkt, size, src);
        };
        scb.on_ice_complete = [this](pj_ice_strans*, pj_ice_strans_op op, pj_status_t status) {
            // The stream learns the channel type under the callback lock, so it cannot be detached
            // halfway through the call. The lock is released before the application's callback
            // runs, which can then attach a stream without waiting for a lock its own thread
            // holds.
            if (op == PJ_ICE_STRANS_OP_NEGOTIATION && status == PJ_SUCCESS) {
                std::lock_guard g(cb_mutex_);
                if (chan_cb_ && attached_)
                    chan_cb_(user_data_, pj_ice_strans_channel_type(ice_st_));
            }
            if (cb_.on_ice_complete)
                cb_.on_ice_complete(this, op, status);
        };
        return pj_ice_strans_create(name_.c_str(), cfg, comp_cnt_, this, scb, &ice_st_);
    }

    pj_ice_strans* strans() const { return ice_st_; }
    // Locks because the receiving thread may be adding to the queue.
    std::size_t held_count()
    {
        std::lock_guard g(cb_mutex_);
        return held_.size();
    }

    // When the checks have ended but this component has no valid pair, the default candidate is
    // used. On failure *addr is not written.
    pj_status_t default_addr(unsigned comp_id, sockaddr_in* addr) const
    {
        pj_ice_sess_cand local, remote;
        if (pj_ice_strans_sess_is_complete(ice_st_) && pj_ice_strans_get_valid_pair(ice_st_, comp_id, &local, &remote)) {
            *addr = local.addr;
            return PJ_SUCCESS;
        }
        pj_ice_sess_cand def;
        pj_status_t st = pj_ice_strans_get_def_cand(ice_st_, comp_id, &def);
        if (st == PJ_SUCCESS)
            *addr = def.addr;
        return st;
    }

    pjmedia_transport_type type() const override { return PJMEDIA_TRANSPORT_TYPE_ICE; }
    const char* name() const override { return name_.c_str(); }

    // Reports success even when an address cannot be had: that field then keeps what the caller
    // put there, as does the RTCP one with a single component.
    pj_status_t get_info(pjmedia_transport_info* info) const override
    {
        info->type = PJMEDIA_TRANSPORT_TYPE_ICE;
        default_addr(1, &info->sock_info.rtp_addr_name);
        if (comp_cnt_ > 1)
            default_addr(2, &info->sock_info.rtcp_addr_name);
        return PJ_SUCCESS;
    }

    pj_status_t attach(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp, unsigned addr_len,
                       pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb) override
    {
        return attach_impl(user_data, rem_rtp, rem_rtcp, addr_len, rtp_cb, rtcp_cb, chan_cb, false);
    }
    pj_status_t attach_taking_held(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp,
                                   unsigned addr_len, pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb,
                                   pjmedia_tp_chan_cb chan_cb) override
    {
        return attach_impl(user_data, rem_rtp, rem_rtcp, addr_len, rtp_cb, rtcp_cb, chan_cb, true);
    }
    int channel_type() const override { return pj_ice_strans_channel_type(ice_st_); }

    pj_status_t send_rtp(const void* pkt, pj_size_t size) override
    {
        // Simulated loss returns success, just as a sender is not told of a packet lost on the
        // network.
        if (drop_tx()) {
            PJ_LOG(5, (name_.c_str(), "TX RTP packet dropped because of pkt lost simulation"));
            return PJ_SUCCESS;
        }
        return pj_ice_strans_sendto(ice_st_, 1, pkt, size, peer(false));
    }
    pj_status_t send_rtcp(const void* pkt, pj_size_t size) override
    {
        // With one component RTCP shares component 1 and the RTP peer address; with two it has its
        // own of both.
        return pj_ice_strans_sendto(ice_st_, comp_cnt_ > 1 ? 2 : 1, pkt, size, peer(comp_cnt_ > 1));
    }
    pj_status_t media_create(pj_pool_t*, unsigned, const pjmedia_sdp_session* rem_sdp, unsigned) override
    {
        // A SESS_READY session that was made ahead passes the first test and is initialized again
        // below, now with the role that rem_sdp decides. The >= test depends on the order of the
        // state enumerators.
        const pj_ice_strans_state st = pj_ice_strans_get_state(ice_st_);
        if ((st == PJ_ICE_STRANS_STATE_SESS_READY && !pj_ice_strans_made_ahead(ice_st_)) ||
            st >= PJ_ICE_STRANS_STATE_NEGO)
            return PJ_SUCCESS; // a re-offer keeps the session
        if (st != PJ_ICE_STRANS_STATE_READY && st != PJ_ICE_STRANS_STATE_SESS_READY)
            return PJ_EINVALIDOP; // still gathering, or failed
        return pj_ice_strans_init_ice(ice_st_, rem_sdp ? PJ_ICE_SESS_ROLE_CONTROLLED : PJ_ICE_SESS_ROLE_CONTROLLING,
                                      "", "");
    }

    pj_status_t encode_sdp(pj_pool_t* pool, pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session*,
                           unsigned media_index) override
    {
        if (!local_sdp || media_index >= local_sdp->media_count)
            return PJ_EINVAL;
        pjmedia_sdp_media* m = local_sdp->media[media_index];
        std::string ufrag, pwd;
        // Fetched before m is touched, so without credentials the media line stays as it was. A
        // failure further down leaves it partly filled.
        pj_status_t st = pj_ice_strans_get_ufrag_pwd(ice_st_, &ufrag, &pwd);
        if (st != PJ_SUCCESS)
            return st;
        sockaddr_in def{};
        if (default_addr(1, &def) == PJ_SUCCESS) {
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &def.sin_addr, ip, sizeof ip);
            m->desc.port = ntohs(def.sin_port);
            // A media line without its own connection gets one, so the address applies to this
            // line and not to the whole session.
            if (!m->conn)
                m->conn = pj_pool_new<pjmedia_sdp_conn>(pool);
            m->conn->net_type = "IN";
            m->conn->addr_type = "IP4";
            m->conn->addr = pj_strdup_sv(pool, ip);
        }
        if (comp_cnt_ > 1 && default_addr(2, &def) == PJ_SUCCESS) {
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &def.sin_addr, ip, sizeof ip);
            const std::string rtcp = std::to_string(ntohs(def.sin_port)) + " IN IP4 " + ip;
            // An older rtcp attribute is removed so that the line announces a single RTCP address.
            // The ICE attributes below are appended without such a search, so the line should not
            // carry any yet.
            if (pjmedia_sdp_attr* old = pjmedia_sdp_media_find_attr(m, "rtcp"))
                pjmedia_sdp_attr_remove(&m->attr_count, m->attr, old);
            pjmedia_sdp_media_add_attr(m, pjmedia_sdp_attr_create(pool, "rtcp", rtcp));
        }
        if ((st = pjmedia_sdp_media_add_attr(m, pjmedia_sdp_attr_create(pool, "ice-ufrag", ufrag))) != PJ_SUCCESS ||
            (st = pjmedia_sdp_media_add_attr(m, pjmedia_sdp_attr_create(pool, "ice-pwd", pwd))) != PJ_SUCCESS)
            return st;
        // Component numbers start at 1; a component without candidates adds no lines.
        for (unsigned comp = 1; comp <= comp_cnt_; ++comp) {
            std::vector<pj_ice_sess_cand> cands;
            pj_ice_strans_enum_cands(ice_st_, comp, &cands, nullptr);
            for (const auto& c : cands)
                if ((st = pjmedia_sdp_media_add_attr(m, pjmedia_sdp_attr_create(pool, "candidate",
                                                                                  pj_ice_cand_to_sdp(c)))) != PJ_SUCCESS)
                    return st;
        }
        return PJ_SUCCESS;
    }

    pj_status_t media_start(pj_pool_t*, const pjmedia_sdp_session*, const pjmedia_sdp_session* rem_sdp,
                            unsigned media_index) override
    {
        if (!rem_sdp || media_index >= rem_sdp->media_count)
            return PJ_EINVAL;
        const pjmedia_sdp_media* m = rem_sdp->media[media_index];
        const pjmedia_sdp_attr* ufrag = pjmedia_sdp_media_find_attr(m, "ice-ufrag");
        const pjmedia_sdp_attr* pwd = pjmedia_sdp_media_find_attr(m, "ice-pwd");
        // Each credential is looked up separately, on the media line first and then on the
        // session, so a value on the media line wins.
        if (!ufrag)
            ufrag = pjmedia_sdp_session_find_attr(rem_sdp, "ice-ufrag");
        if (!pwd)
            pwd = pjmedia_sdp_session_find_attr(rem_sdp, "ice-pwd");
        // One missing credential is enough to count as no ICE. It is not an error, since sends can
        // use the address given to attach.
        if (!ufrag || !pwd) {
            PJ_LOG(4, (name_.c_str(), "Remote has no ICE: media goes to its plain address"));
            return PJ_SUCCESS;
        }
        std::vector<pj_ice_sess_cand> rem;
        for (unsigned i = 0; i < m->attr_count; ++i) {
            if (m->attr[i]->name != "candidate")
                continue;
            pj_ice_sess_cand c;
            // A transport created with one component skips the peer's candidates for component 2,
            // as it has nothing to pair them with.
            if (pj_ice_cand_from_sdp(m->attr[i]->value, &c) == PJ_SUCCESS && c.comp_id <= comp_cnt_)
                rem.push_back(c);
            else
                PJ_LOG(4, (name_.c_str(), "Remote candidate ignored: %.*s", static_cast<int>(m->attr[i]->value.size()),
                           m->attr[i]->value.data()));
        }
        // Credentials without a usable candidate are an error: the checks would have no address to
        // try.
        if (rem.empty())
            return PJNATH_EICEMISSINGSDP;
        // A session that is already negotiating keeps its credentials and candidates; the values
        // just read are not applied to it.
        if (pj_ice_strans_get_state(ice_st_) >= PJ_ICE_STRANS_STATE_NEGO)
            return PJ_SUCCESS; // already checking or running
        return pj_ice_strans_start_ice(ice_st_, ufrag->value, pwd->value, rem);
    }

private:
    // One stream at a time: an attach is refused while another stream is attached. The whole
    // change happens under the callback lock, so on_rx sees the state either before or after it.
    pj_status_t attach_impl(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp, unsigned addr_len,
                            pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb,
                            bool take_held)
    {
        std::lock_guard g(cb_mutex_);
        if (attached_)
            return PJ_EINVALIDOP;
        // The addresses matter only before the checks end (a peer without ICE); then the valid pair decides.
        if (rem_rtp && addr_len >= sizeof(sockaddr_in)) {
            // The order is cb_mutex_ first, then addr_mutex_; code that needs both must keep to
            // it, or two threads could block each other. A null or too short rem_rtp leaves the
            // earlier addresses in place.
            std::lock_guard a(addr_mutex_);
            set_peer_locked(rem_rtp, rem_rtcp);
        }
        // Installs the callbacks before the held packets are delivered, which need a stream to go
        // to.
        take_stream(user_data, rtp_cb, rtcp_cb, chan_cb);
        // The first attach ends the holding; the held packets go to this stream only when it asks for them.
        // They are handed over under the callback lock, so none of the packets after them overtakes them.
        attached_once_ = true;
        std::deque<held_packet> held;
        // Empties the queue for either kind of attach. After a plain one the packets are freed on
        // return, so a later attach_taking_held finds none.
        held.swap(held_);
        if (take_held)
            for (held_packet& h : held)
                deliver(h.comp_id, h.bytes.data(), h.bytes.size());
        return PJ_SUCCESS;
    }
    void on_rx(unsigned comp_id, void* pkt, pj_size_t size, const sockaddr_in&)
    {
        // Simulated loss comes before the holding, so a packet dropped here is not queued either.
        if (drop_rx())
            return;
        std::lock_guard g(cb_mutex_);
        if (!attached_) {
            // A peer may send as soon as it has our answer, before this side's stream is there: until the first
            // attach the packets are kept (a bounded number), for a stream that must not lose them.
            if (!attached_once_ && held_.size() < kHeldMax && size > 0) {
                // Copies the bytes, since pkt belongs to the caller. A full queue keeps its oldest
                // packets: with 128 held, the 129th is dropped.
                const auto* p = static_cast<const std::uint8_t*>(pkt);
                held_.push_back({comp_id, std::vector<std::uint8_t>(p, p + size)});
            }
            return;
        }
        deliver(comp_id, pkt, size);
    }
    // With the callback lock held and a stream attached: component 1 carries RTP, component 2 RTCP.
    void deliver(unsigned comp_id, void* pkt, pj_size_t size)
    {
        // The base name is needed: a plain deliver would convert the arguments, pick this same
        // function and recurse without end. With a single component the flag is true for all
        // packets, RTCP included.
        pjmedia_transport_base::deliver(comp_id == 1, pkt, static_cast<pj_ssize_t>(size));
    }

    // Owns its bytes and remembers the component, so that a late delivery takes the same route as
    // a direct one.
    struct held_packet {
        unsigned comp_id;
        std::vector<std::uint8_t> bytes;
    };
    // Bounds the memory used while no stream attaches.
    static constexpr std::size_t kHeldMax = 128;

    // A copy of the string_view given at creation, so name() and the log lines do not depend on
    // the caller's text.
    std::string name_;
    unsigned comp_cnt_;
    pjmedia_ice_cb cb_;
    pj_ice_strans* ice_st_ = nullptr;
    // Set by the first attach and not cleared afterwards, unlike attached_: packets that arrive
    // between two streams are dropped, not held.
    bool attached_once_ = false;      // under cb_mutex_
    std::deque<held_packet> held_;     // under cb_mutex_: what arrived before the first attach
    // The peer's addresses (the base's) are from the last attach; the senders (stream and pacing threads) read
    // them while a media update may attach a new stream.
};

} // namespace

// *p_tp is written only on success, and the caller then owns the transport. On failure the
// unique_ptr deletes the object, whose destructor ends the stream transport.
pj_status_t pjmedia_ice_create(std::string_view name, const pj_ice_strans_cfg& cfg, unsigned comp_cnt,
                               const pjmedia_ice_cb& cb, pjmedia_transport** p_tp)
{
    if (!p_tp || comp_cnt < 1 || comp_cnt > 2)
        return PJ_EINVAL;
    auto tp = std::make_unique<transport_ice>(name, comp_cnt, cb);
    pj_status_t st = tp->create(cfg);
    if (st != PJ_SUCCESS)
        return st;
    *p_tp = tp.release();
    return PJ_SUCCESS;
}

// The cast also covers a different class that reports the ICE type. The result stays owned by the
// media transport and must not be used after it is gone.
pj_ice_strans* pjmedia_ice_get_strans(pjmedia_transport* tp)
{
    auto* ice = tp && tp->type() == PJMEDIA_TRANSPORT_TYPE_ICE ? dynamic_cast<transport_ice*>(tp) : nullptr;
    return ice ? ice->strans() : nullptr;
}

int pjmedia_ice_is_hostcand_only(pjmedia_transport* tp)
{
    pj_ice_strans* st = pjmedia_ice_get_strans(tp);
    // The || binds tighter than the ?:, so a missing stream transport gives 1 as well.
    return !st || pj_ice_strans_is_hostcand_only(st) ? 1 : 0;
}

int transport_get_ice_channel_type(pjmedia_transport* tp)
{
    pj_ice_strans* st = pjmedia_ice_get_strans(tp);
    // A transport that is not ICE stops here when assertions are on; with NDEBUG the function
    // returns 0.
    assert(st && "transport_get_ice_channel_type on a transport that is not ICE");
    return st ? pj_ice_strans_channel_type(st) : 0;
}

pj_status_t pjmedia_ice_get_default_addr(pjmedia_transport* tp, unsigned comp_id, sockaddr_in* addr)
{
    auto* ice = tp && tp->type() == PJMEDIA_TRANSPORT_TYPE_ICE ? dynamic_cast<transport_ice*>(tp) : nullptr;
    // A null addr is refused here too, because default_addr writes through it.
    if (!ice || !addr)
        return PJ_EINVAL;
    return ice->default_addr(comp_id, addr);
}

bool pjmedia_ice_is_controlling(pjmedia_transport* tp)
{
    pj_ice_strans* st = pjmedia_ice_get_strans(tp);
    return st && pj_ice_strans_get_role(st) == PJ_ICE_SESS_ROLE_CONTROLLING;
}

std::size_t pjmedia_ice_held_count(pjmedia_transport* tp)
{
    // dynamic_cast of a null pointer gives null, so tp may be null.
    auto* ice = dynamic_cast<transport_ice*>(tp);
    return ice ? ice->held_count() : 0;
}
