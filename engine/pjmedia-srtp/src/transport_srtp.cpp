// The SRTP media transport over libsrtp2: two libsrtp sessions (send, receive) keyed by the SDES
// negotiation, around a member transport that carries the protected packets.
#include "pjmedia-srtp/transport_srtp.h"

#include "pjlib/log.h"
#include "pjlib/string.h"
#include "pjmedia-sdp/sdp.h"

#include <srtp2/srtp.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* THIS_FILE = "transport_srtp";
constexpr std::string_view ID_RTP_AVP = "RTP/AVP";
constexpr std::string_view ID_RTP_SAVP = "RTP/SAVP";
constexpr std::string_view ID_CRYPTO = "crypto";
constexpr size_t kMaxPacket = 2048;          // the largest RTP or RTCP packet handed through
constexpr unsigned kMaxCryptoLines = 64;     // crypto lines read from one offered line

pj_status_t libsrtp_status(srtp_err_status_t err)
{
    return err == srtp_err_status_ok ? PJ_SUCCESS : PJMEDIA_LIBSRTP_ERRNO_START + static_cast<pj_status_t>(err);
}

// A name without a key, or a key without a name, counts as no crypto at all. get_srtp_info() uses
// this for "inactive" and media_start() for "nothing negotiated".
bool crypto_empty(const pjmedia_srtp_crypto& c) { return c.name.empty() || c.key.empty(); }
bool crypto_equal(const pjmedia_srtp_crypto& a, const pjmedia_srtp_crypto& b)
{
    return a.name == b.name && a.key == b.key;
}

// The libsrtp policy of a suite for one direction. RTCP always gets the 80-bit tag (RFC 4568).
bool make_policy(const pjmedia_srtp_crypto& c, bool outbound, srtp_policy_t* p)
{
    // Fails for an unknown suite as well as for a key of the wrong length; start() looks the
    // suites up first to tell the two apart. The policy points into c's key instead of copying it,
    // so c must stay alive and unchanged until srtp_create has returned.
    const pjmedia_srtp_suite* s = pjmedia_srtp_find_suite(c.name);
    if (!s || c.key.size() != s->key_len)
        return false;
    std::memset(p, 0, sizeof *p);
    // The tag length is in octets: 4 selects the 32-bit tag, and any other value the 80-bit one
    // (10 octets).
    if (s->rtp_tag_len == 4)
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&p->rtp);
    else
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&p->rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&p->rtcp);
    // A wildcard instead of a fixed SSRC: libsrtp sets up a stream when it meets a new SSRC, so
    // the session needs no knowledge of the SSRCs the attached stream or the peer will use.
    p->ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    p->key = reinterpret_cast<unsigned char*>(const_cast<char*>(c.key.data()));
    // a retransmission (video NACK) sends a packet again with its sequence number
    p->allow_repeat_tx = 1;
    p->next = nullptr;
    return true;
}

bool has_crypto(const pjmedia_sdp_media* m) { return pjmedia_sdp_media_find_attr(m, ID_CRYPTO) != nullptr; }

// Sits between a stream and the member transport. Negotiation leaves its result in tx_neg_ and
// rx_neg_; media_start() hands that to start(), which builds the sessions that send() and
// receive() use. A null session means packets pass unchanged in that direction. Each session is
// used and swapped only under its own lock, and the running suites and keys have a third lock, so
// reading the info does not wait for packets.
class TransportSrtp final : public pjmedia_transport {
public:
    TransportSrtp(pjmedia_transport* member, const pjmedia_srtp_setting& s) : member_(member), setting_(s)
    {
        name_ = std::string("srtp:") + (member ? member->name() : "");
    }
    ~TransportSrtp() override
    {
        // The member's callbacks carry this object as their user data, so they have to end before
        // anything here is torn down. The member itself is closed last, and only when the setting
        // says it belongs to the wrapper.
        if (member_)
            member_->detach(this);
        stop();
        if (setting_.close_member_tp)
            pjmedia_transport_close(member_);
    }

    const pjmedia_srtp_setting& setting() const { return setting_; }
    pjmedia_transport* member() const { return member_; }

    // ---- protection ----------------------------------------------------------------------------------

    pj_status_t start(const pjmedia_srtp_crypto& tx, const pjmedia_srtp_crypto& rx)
    {
        // Both sessions are built before the running ones are touched, so a failure anywhere in
        // here leaves the current protection, and the suites and keys reported for it, as they
        // were.
        srtp_policy_t ptx, prx;
        if (!pjmedia_srtp_find_suite(tx.name) || !pjmedia_srtp_find_suite(rx.name))
            return PJMEDIA_SRTP_ENOTSUPCRYPTO;
        if (!make_policy(tx, true, &ptx) || !make_policy(rx, false, &prx))
            return PJMEDIA_SRTP_EINKEYLEN;
        srtp_t tx_ses = nullptr, rx_ses = nullptr;
        pj_status_t st = libsrtp_status(srtp_create(&tx_ses, &ptx));
        if (st == PJ_SUCCESS)
            st = libsrtp_status(srtp_create(&rx_ses, &prx));
        if (st != PJ_SUCCESS) {
            // When only the receive session fails, the send session already exists and no field
            // owns it yet, so it is freed here.
            if (tx_ses)
                srtp_dealloc(tx_ses);
            PJ_LOG(1, (THIS_FILE, "%s: unable to create SRTP sessions: %s", name_.c_str(), pj_strerror(st).c_str()));
            return st;
        }
        replace_sessions(tx_ses, rx_ses);
        {
            std::lock_guard lk(info_mu_);
            tx_cur_ = tx;
            rx_cur_ = rx;
        }
        PJ_LOG(3, (THIS_FILE, "%s: SRTP started, send %s key %s, receive %s key %s", name_.c_str(), tx.name.c_str(),
                   pjmedia_srtp_key_tag(tx.key).c_str(), rx.name.c_str(), pjmedia_srtp_key_tag(rx.key).c_str()));
        return PJ_SUCCESS;
    }

    void stop()
    {
        // Does no harm when nothing runs. The negotiated pair in tx_neg_ and rx_neg_ is kept, but
        // the running pair is cleared; media_start() then sees a difference and builds new
        // sessions even if the same keys are negotiated again.
        replace_sessions(nullptr, nullptr);
        std::lock_guard lk(info_mu_);
        tx_cur_ = {};
        rx_cur_ = {};
    }

    void get_srtp_info(pjmedia_srtp_info* info) const
    {
        {
            // The lock covers the suites, keys and peer use. The counters below are atomics read
            // one by one, so under traffic they may belong to slightly different moments. They run
            // for the life of the transport: start() and stop() do not reset them.
            std::lock_guard lk(info_mu_);
            info->active = !crypto_empty(tx_cur_);
            info->tx_suite = tx_cur_.name;
            info->rx_suite = rx_cur_.name;
            info->peer_use = peer_use_;
        }
        info->use = setting_.use;
        info->tx_protected = tx_protected_;
        info->rx_unprotected = rx_unprotected_;
        info->rx_auth_failed = rx_auth_failed_;
        info->rx_replayed = rx_replayed_;
        info->rx_other_failed = rx_other_failed_;
    }

    // ---- sends ---------------------------------------------------------------------------------------

    pj_status_t send_rtp(const void* pkt, pj_size_t size) override { return send(pkt, size, false); }
    pj_status_t send_rtcp(const void* pkt, pj_size_t size) override { return send(pkt, size, true); }
    // The protected copy lives on this call's stack, so the member sends it at once (never pending).
    pj_status_t send_rtp_with_opkey(op_key*, const void* pkt, pj_size_t size) override { return send(pkt, size, false); }

    // ---- the rest goes to the member -----------------------------------------------------------------

    pjmedia_transport_type type() const override { return PJMEDIA_TRANSPORT_TYPE_SRTP; }
    const char* name() const override { return name_.c_str(); }
    pj_status_t get_info(pjmedia_transport_info* info) const override { return member_->get_info(info); }
    int channel_type() const override { return member_->channel_type(); }
    pj_status_t simulate_lost(pjmedia_dir dir, unsigned pct) override { return member_->simulate_lost(dir, pct); }

    pj_status_t attach(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp, unsigned addr_len,
                       pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb) override
    {
        {
            // One stream at a time: a second attach gets PJ_EINVALIDOP until the first has
            // detached. The callbacks are stored before the member is attached, because its
            // receive thread may deliver a packet before attach() has returned.
            std::lock_guard lk(rx_mu_);
            if (attached_)
                return PJ_EINVALIDOP;
            user_data_ = user_data;
            rtp_cb_ = rtp_cb;
            rtcp_cb_ = rtcp_cb;
            chan_cb_ = chan_cb;
            attached_ = true;
        }
        // The member sees this wrapper as its stream. rx_mu_ is already released here, since the
        // lock order puts the member's lock before it. A refusal rolls the stored stream back, so
        // attach can be tried again.
        pj_status_t st = member_->attach(this, rem_rtp, rem_rtcp, addr_len, &on_rtp, &on_rtcp, &on_chan);
        if (st != PJ_SUCCESS)
            clear_stream();
        return st;
    }

    void detach(void* user_data) override
    {
        {
            // Only the stream that attached can detach; a call with other user data changes
            // nothing. The lock is dropped before calling the member: a callback on its receive
            // thread may be waiting for rx_mu_, and holding it while the member waits for that
            // callback would deadlock.
            std::lock_guard lk(rx_mu_);
            if (!attached_ || user_data != user_data_)
                return;
        }
        member_->detach(this); // no member callback runs after this
        clear_stream();
    }

    pj_status_t media_create(pj_pool_t* pool, unsigned options, const pjmedia_sdp_session* rem_sdp,
                             unsigned media_index) override;
    pj_status_t encode_sdp(pj_pool_t* pool, pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session* rem_sdp,
                           unsigned media_index) override;
    pj_status_t media_start(pj_pool_t* pool, const pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session* rem_sdp,
                            unsigned media_index) override;
    pj_status_t media_stop() override
    {
        stop();
        return member_->media_stop();
    }

private:
    pj_status_t send(const void* pkt, pj_size_t size, bool rtcp)
    {
        // Protection works in place and appends to the packet, so the caller's const data is
        // copied into a buffer with room for libsrtp's largest trailer.
        unsigned char buf[kMaxPacket + SRTP_MAX_TRAILER_LEN];
        int len = static_cast<int>(size);
        {
            // Held for the protection only, not for the member's send. replace_sessions() swaps
            // the session under the same lock, so it cannot be freed while a packet is being
            // protected.
            std::lock_guard lk(tx_mu_);
            if (!tx_session_) {
                // plain RTP (no negotiation chose SRTP)
            } else {
                // The limit belongs to the protected path, whose copy has to fit buf. Plain
                // packets are handed on from the caller's own memory.
                if (!pkt || size > kMaxPacket)
                    return PJ_EINVAL;
                std::memcpy(buf, pkt, size);
                // len goes in as the plain size and comes back as the protected one: a 172-octet
                // RTP packet with an 80-bit tag leaves as 182 octets.
                srtp_err_status_t err = rtcp ? srtp_protect_rtcp(tx_session_, buf, &len) : srtp_protect(tx_session_, buf, &len);
                if (err != srtp_err_status_ok) {
                    // Only the first three failures are logged; RTP and RTCP share the count.
                    if (++tx_failed_ <= 3)
                        PJ_LOG(3, (THIS_FILE, "%s: %s protect failed (%d), packet dropped", name_.c_str(),
                                   rtcp ? "RTCP" : "RTP", static_cast<int>(err)));
                    return libsrtp_status(err);
                }
                pkt = buf;
                ++tx_protected_;
            }
        }
        return rtcp ? member_->send_rtcp(pkt, static_cast<pj_size_t>(len))
                    : member_->send_rtp(pkt, static_cast<pj_size_t>(len));
    }

    // A packet from the member: unprotected (when protection runs) into this transport's buffer and
    // handed to the stream; a packet that fails is dropped and counted.
    void receive(void* pkt, pj_ssize_t size, bool rtcp)
    {
        // Held until the stream's callback returns, so no other thread can swap the session, reuse
        // rx_buf_ or clear the callbacks meanwhile. The mutex is recursive, which lets a callback
        // come back into this transport on the same thread.
        std::lock_guard lk(rx_mu_);
        if (!attached_)
            return;
        void* out = pkt;
        if (rx_session_) {
            // With a session running, empty, negative and oversized sizes are counted and go no
            // further. Without one, the size reaches the stream just as the member gave it.
            if (size <= 0 || static_cast<size_t>(size) > kMaxPacket) {
                ++rx_other_failed_;
                return;
            }
            // libsrtp unprotects in place, so the work is done on a copy and the member's buffer
            // stays as received. len shrinks by the trailer, for example from 182 to 172, and the
            // stream is given the shorter size.
            std::memcpy(rx_buf_, pkt, static_cast<size_t>(size));
            int len = static_cast<int>(size);
            srtp_err_status_t err = rtcp ? srtp_unprotect_rtcp(rx_session_, rx_buf_, &len)
                                         : srtp_unprotect(rx_session_, rx_buf_, &len);
            if (err != srtp_err_status_ok) {
                count_rx_failure(err, rtcp);
                return;
            }
            ++rx_unprotected_;
            out = rx_buf_;
            size = len;
        }
        if (rtcp) {
            if (rtcp_cb_)
                rtcp_cb_(user_data_, out, size);
        } else if (rtp_cb_) {
            rtp_cb_(user_data_, out, size);
        }
    }

    void count_rx_failure(srtp_err_status_t err, bool rtcp)
    {
        // n is the count of this failure's own class, so each class has its own log limit: a flood
        // of replays does not hide the first authentication failures. Lines appear at 1, 2, 3,
        // 100, 200 and so on.
        unsigned long long n;
        const char* what;
        if (err == srtp_err_status_replay_fail || err == srtp_err_status_replay_old) {
            n = ++rx_replayed_;
            what = "replayed";
        } else if (err == srtp_err_status_auth_fail) {
            n = ++rx_auth_failed_;
            what = "failed its authentication";
        } else {
            n = ++rx_other_failed_;
            what = "could not be unprotected";
        }
        // the first few and then every hundredth: a flood must not flood the log
        if (n <= 3 || n % 100 == 0)
            PJ_LOG(3, (THIS_FILE, "%s: a received %s packet %s (libsrtp %d), dropped (%llu so far)", name_.c_str(),
                       rtcp ? "RTCP" : "RTP", what, static_cast<int>(err), n));
    }

    static void on_rtp(void* ud, void* pkt, pj_ssize_t size) { static_cast<TransportSrtp*>(ud)->receive(pkt, size, false); }
    static void on_rtcp(void* ud, void* pkt, pj_ssize_t size) { static_cast<TransportSrtp*>(ud)->receive(pkt, size, true); }
    static void on_chan(void* ud, int event)
    {
        auto* self = static_cast<TransportSrtp*>(ud);
        // Channel events take the receive lock too, so after clear_stream() no event can reach the
        // old stream.
        std::lock_guard lk(self->rx_mu_);
        if (self->attached_ && self->chan_cb_)
            self->chan_cb_(self->user_data_, event);
    }

    void clear_stream()
    {
        // Waits for a callback running on another thread, because receive() holds the same lock
        // around it. Once this returns, later packets find attached_ false and are ignored.
        std::lock_guard lk(rx_mu_);
        attached_ = false;
        user_data_ = nullptr;
        rtp_cb_ = nullptr;
        rtcp_cb_ = nullptr;
        chan_cb_ = nullptr;
    }

    void replace_sessions(srtp_t tx, srtp_t rx)
    {
        // Takes ownership of both sessions; null turns protection off. The locks are taken one
        // after the other, never together, so for a moment one direction may already be new while
        // the other is still old. The old sessions can be freed outside the locks, because every
        // use of the pointers is under them and none can be left after the swap.
        srtp_t old_tx, old_rx;
        {
            std::lock_guard lk(tx_mu_);
            old_tx = tx_session_;
            tx_session_ = tx;
        }
        {
            std::lock_guard lk(rx_mu_);
            old_rx = rx_session_;
            rx_session_ = rx;
        }
        if (old_tx)
            srtp_dealloc(old_tx);
        if (old_rx)
            srtp_dealloc(old_rx);
    }

    // Whether the line is to pass unchanged: protection stops and the peer counts as plain.
    void bypass()
    {
        // stop() takes info_mu_, which is not recursive, so a caller must not hold it and it is
        // locked here only afterwards. Clearing the negotiated pair is what makes a later
        // media_start() on the answering side stay plain.
        stop();
        tx_neg_ = {};
        rx_neg_ = {};
        std::lock_guard lk(info_mu_);
        peer_use_ = PJMEDIA_SRTP_DISABLED;
    }

    pjmedia_transport* member_;
    pjmedia_srtp_setting setting_;
    std::string name_;

    // negotiation state, on the call layer's thread
    bool offerer_side_ = true;
    // The last negotiated pair, possibly not running yet. The answering side fills it in
    // encode_sdp(), the offering side in media_start(), which then compares it with the running
    // pair below.
    pjmedia_srtp_crypto tx_neg_, rx_neg_;

    mutable std::mutex info_mu_; // the running suites and keys, the peer's use
    pjmedia_srtp_crypto tx_cur_, rx_cur_;
    pjmedia_srtp_use peer_use_ = PJMEDIA_SRTP_DISABLED;

    std::mutex tx_mu_;
    srtp_t tx_session_ = nullptr;

    // Order: the member's callback lock, then rx_mu_, then (a stream callback sending) tx_mu_.
    std::recursive_mutex rx_mu_; // the receive session and buffer, the attached stream
    srtp_t rx_session_ = nullptr;
    // Needs no room for a trailer, since unprotecting only shortens a packet.
    unsigned char rx_buf_[kMaxPacket];
    bool attached_ = false;
    void* user_data_ = nullptr;
    pjmedia_tp_rtp_cb rtp_cb_ = nullptr;
    pjmedia_tp_rtcp_cb rtcp_cb_ = nullptr;
    pjmedia_tp_chan_cb chan_cb_ = nullptr;

    // Atomic because they are counted under different locks and read by get_srtp_info() under
    // neither.
    std::atomic<unsigned long long> tx_protected_{0}, tx_failed_{0}, rx_unprotected_{0}, rx_auth_failed_{0},
        rx_replayed_{0}, rx_other_failed_{0};

    friend pj_status_t answer_crypto(TransportSrtp*, pj_pool_t*, pjmedia_sdp_media*, const pjmedia_sdp_media*);
};

// ---- offer and answer ------------------------------------------------------------------------------

// Told of the remote offer (answering) or of none (offering): a remote line's profile must agree with
// the SRTP use before this side answers it.
pj_status_t TransportSrtp::media_create(pj_pool_t* pool, unsigned options, const pjmedia_sdp_session* rem_sdp,
                                        unsigned media_index)
{
    // The check runs before the member is told anything, so a refused profile has no effect there.
    // With the optional use both profiles pass; without an offer, or when it has no such line,
    // there is nothing to check.
    if (rem_sdp && media_index < rem_sdp->media_count) {
        const bool savp = pj_iequals(rem_sdp->media[media_index]->desc.transport, ID_RTP_SAVP);
        if (setting_.use == PJMEDIA_SRTP_DISABLED && savp)
            return PJMEDIA_SRTP_ESDPINTRANSPORT;
        if (setting_.use == PJMEDIA_SRTP_MANDATORY && !savp)
            return PJMEDIA_SRTP_ESDPINTRANSPORT;
    }
    return member_->media_create(pool, options, rem_sdp, media_index);
}

pj_status_t answer_crypto(TransportSrtp* t, pj_pool_t* pool, pjmedia_sdp_media* m_loc, const pjmedia_sdp_media* m_rem);

pj_status_t TransportSrtp::encode_sdp(pj_pool_t* pool, pjmedia_sdp_session* local_sdp,
                                      const pjmedia_sdp_session* rem_sdp, unsigned media_index)
{
    if (!local_sdp || media_index >= local_sdp->media_count)
        return PJ_EINVAL;
    pjmedia_sdp_media* m_loc = local_sdp->media[media_index];
    const pjmedia_sdp_media* m_rem =
        rem_sdp && media_index < rem_sdp->media_count ? rem_sdp->media[media_index] : nullptr;
    if (!pj_iequals(m_loc->desc.transport, ID_RTP_AVP) && !pj_iequals(m_loc->desc.transport, ID_RTP_SAVP))
        return PJMEDIA_SRTP_ESDPINTRANSPORT;
    // Remembered for media_start(), where the offering side still has to read the answer's keys
    // while the answering side already has both.
    offerer_side_ = rem_sdp == nullptr;
    // An inactive line is keyed like any other: its transport stays up (a call on hold) and must not
    // fall back to plain RTP when the line comes back.
    if (setting_.use == PJMEDIA_SRTP_DISABLED) {
        if (!offerer_side_ && m_rem && pj_iequals(m_rem->desc.transport, ID_RTP_SAVP))
            return PJMEDIA_SRTP_ESDPINTRANSPORT;
        bypass();
    } else if (offerer_side_) {
        // Our crypto lines carry the keys we send with, tagged 1.. in the order of the setting.
        std::lock_guard lk(info_mu_);
        // An optional side raises its offer to "RTP/SAVP" once the peer has been seen using that
        // profile, so a later offer does not step back to "RTP/AVP". peer_use_ is why the lock is
        // held.
        m_loc->desc.transport = setting_.use == PJMEDIA_SRTP_MANDATORY || peer_use_ == PJMEDIA_SRTP_MANDATORY
                                    ? ID_RTP_SAVP
                                    : ID_RTP_AVP;
        // Crypto lines already in the local description are left alone, so encoding the same line
        // twice does not repeat the tags.
        if (!has_crypto(m_loc)) {
            for (size_t i = 0; i < setting_.crypto.size(); ++i) {
                const pjmedia_srtp_crypto& c = setting_.crypto[i];
                // The tag is the index plus one, and media_start() turns the answer's tag back
                // into that index. The keys were fixed when the transport was created, so each new
                // offer repeats them and an unchanged renegotiation can be recognised.
                std::string value = pjmedia_sdes_print(static_cast<unsigned>(i + 1), c.name, c.key);
                pjmedia_sdp_attr* a = pjmedia_sdp_attr_create(pool, ID_CRYPTO, value);
                std::memset(value.data(), 0, value.size());
                if (!a)
                    return PJ_ENOMEM;
                if (pj_status_t st = pjmedia_sdp_media_add_attr(m_loc, a); st != PJ_SUCCESS)
                    return st;
            }
        }
    } else {
        if (pj_status_t st = answer_crypto(this, pool, m_loc, m_rem); st != PJ_SUCCESS)
            return st;
    }
    // The member goes last and sees the line with its final profile and crypto lines. It is not
    // called when anything above refused the line.
    return member_->encode_sdp(pool, local_sdp, rem_sdp, media_index);
}

// Answering: mirror or require the offer's profile, pick the first offered suite this side speaks,
// take its key for receiving and answer with the same tag and our own key of that suite.
pj_status_t answer_crypto(TransportSrtp* t, pj_pool_t* pool, pjmedia_sdp_media* m_loc, const pjmedia_sdp_media* m_rem)
{
    // Null here means the offer has no line at this index.
    if (!m_rem)
        return PJ_EINVAL;
    const pjmedia_srtp_setting& s = t->setting_;
    const bool rem_avp = pj_iequals(m_rem->desc.transport, ID_RTP_AVP);
    const bool rem_savp = pj_iequals(m_rem->desc.transport, ID_RTP_SAVP);
    if (s.use == PJMEDIA_SRTP_MANDATORY && !rem_savp)
        return PJMEDIA_SRTP_ESDPINTRANSPORT;
    m_loc->desc.transport = s.use == PJMEDIA_SRTP_MANDATORY ? ID_RTP_SAVP : m_rem->desc.transport;
    // The line was answered before: the pair chosen then still stands and no second crypto line is
    // added.
    if (has_crypto(m_loc))
        return PJ_SUCCESS;

    bool has_crypto_attr = false;
    int matched = -1;
    unsigned chosen_tag = 0;
    unsigned tags[kMaxCryptoLines];
    unsigned tag_count = 0;
    pjmedia_sdes_crypto offered, chosen;
    for (unsigned i = 0; i < m_rem->attr_count; ++i) {
        if (m_rem->attr[i]->name != ID_CRYPTO)
            continue;
        has_crypto_attr = true;
        // Lines after a match are still parsed, so a malformed line or a repeated tag anywhere in
        // the offer refuses the media line, even if an earlier suite would do.
        pj_status_t st = pjmedia_sdes_parse(m_rem->attr[i]->value, &offered);
        if (st != PJ_SUCCESS) {
            pjmedia_sdp_media_deactivate(pool, m_loc);
            return st;
        }
        for (unsigned j = 0; j < tag_count; ++j) {
            if (tags[j] == offered.tag) {
                pjmedia_sdp_media_deactivate(pool, m_loc);
                return PJMEDIA_SRTP_ESDPDUPCRYPTOTAG;
            }
        }
        // 64 crypto lines are accepted; the 65th ends the negotiation instead of writing past
        // tags.
        if (tag_count == kMaxCryptoLines) {
            pjmedia_sdp_media_deactivate(pool, m_loc);
            return PJ_ETOOMANY;
        }
        tags[tag_count++] = offered.tag;
        // The offer's order decides, not the setting's. If tag 1 offers suite A and tag 2 suite B
        // while the setting lists B, then A, the answer takes tag 1 with suite A.
        if (matched >= 0)
            continue;
        for (size_t j = 0; j < s.crypto.size(); ++j) {
            if (s.crypto[j].name == offered.suite) {
                matched = static_cast<int>(j);
                chosen_tag = offered.tag;
                chosen = offered;
                break;
            }
        }
    }
    std::memset(offered.key.data(), 0, offered.key.size());
    // Falling back to plain needs both the optional use and an offer of exactly "RTP/AVP". Any
    // other profile ends in one of the two refusals below when it has no crypto line or no suite
    // in common.
    if (s.use == PJMEDIA_SRTP_OPTIONAL && rem_avp && (!has_crypto_attr || matched < 0)) {
        // a plain offer, or nothing we speak in an offer that allows plain RTP
        t->bypass();
        return PJ_SUCCESS;
    }
    if (!has_crypto_attr) {
        pjmedia_sdp_media_deactivate(pool, m_loc);
        return PJMEDIA_SRTP_ESDPREQCRYPTO;
    }
    if (matched < 0) {
        pjmedia_sdp_media_deactivate(pool, m_loc);
        return PJMEDIA_SRTP_ENOTSUPCRYPTO;
    }
    // Each side sends with its own key: ours comes from the setting, and the peer's, taken from
    // the offer, serves to unprotect what arrives.
    t->tx_neg_ = s.crypto[static_cast<size_t>(matched)];
    t->rx_neg_ = {chosen.suite, chosen.key};
    std::memset(chosen.key.data(), 0, chosen.key.size());
    // The tag is the offer's, not our index: if the offer's tag 2 matched our first suite, the
    // answer still says 2, which is how the offerer finds its own key.
    std::string value = pjmedia_sdes_print(chosen_tag, t->tx_neg_.name, t->tx_neg_.key);
    pjmedia_sdp_attr* a = pjmedia_sdp_attr_create(pool, ID_CRYPTO, value);
    std::memset(value.data(), 0, value.size());
    if (!a)
        return PJ_ENOMEM;
    {
        std::lock_guard lk(t->info_mu_);
        t->peer_use_ = rem_savp ? PJMEDIA_SRTP_MANDATORY : PJMEDIA_SRTP_OPTIONAL;
    }
    return pjmedia_sdp_media_add_attr(m_loc, a);
}

// The negotiated pair: the offerer reads the answer's crypto line (its tag names our suite and key, its
// key is the peer's), the answerer already holds both; then protection starts (or goes on unchanged
// when the keys are the same as before, as in a re-INVITE that changed nothing of them).
pj_status_t TransportSrtp::media_start(pj_pool_t* pool, const pjmedia_sdp_session* local_sdp,
                                       const pjmedia_sdp_session* rem_sdp, unsigned media_index)
{
    if (!local_sdp || !rem_sdp || media_index >= local_sdp->media_count || media_index >= rem_sdp->media_count)
        return PJ_EINVAL;
    const pjmedia_sdp_media* m_rem = rem_sdp->media[media_index];
    bool plain = setting_.use == PJMEDIA_SRTP_DISABLED;

    // The answering side skips this block, having stored both keys in encode_sdp().
    if (!plain && offerer_side_) {
        const bool rem_savp = pj_iequals(m_rem->desc.transport, ID_RTP_SAVP);
        if (setting_.use == PJMEDIA_SRTP_MANDATORY && !rem_savp)
            return PJMEDIA_SDP_EINPROTO;
        bool has_crypto_attr = false;
        pjmedia_sdes_crypto answered;
        for (unsigned i = 0; i < m_rem->attr_count; ++i) {
            if (m_rem->attr[i]->name != ID_CRYPTO)
                continue;
            if (has_crypto_attr)
                return PJMEDIA_SRTP_ESDPAMBIGUEANS;
            has_crypto_attr = true;
            if (pj_status_t st = pjmedia_sdes_parse(m_rem->attr[i]->value, &answered); st != PJ_SUCCESS)
                return st;
            // Guards the index below. With two suites offered, tags 1 and 2 are valid and 3 gives
            // PJMEDIA_SRTP_ESDPINCRYPTOTAG.
            if (answered.tag < 1 || answered.tag > setting_.crypto.size())
                return PJMEDIA_SRTP_ESDPINCRYPTOTAG;
            if (answered.suite != setting_.crypto[answered.tag - 1].name)
                return PJMEDIA_SRTP_ECRYPTONOTMATCH;
            // The answered tag picks which of our offered keys we send with, so it has to be the
            // key the peer read under that tag.
            tx_neg_ = setting_.crypto[answered.tag - 1];
            rx_neg_ = {answered.suite, answered.key};
            std::memset(answered.key.data(), 0, answered.key.size());
        }
        if (!has_crypto_attr) {
            if (setting_.use == PJMEDIA_SRTP_MANDATORY)
                return PJMEDIA_SRTP_ESDPREQCRYPTO;
            // Only the optional use gets here: an answer without keys also ends a protection that
            // was running from an earlier negotiation.
            plain = true;
        } else {
            std::lock_guard lk(info_mu_);
            peer_use_ = rem_savp ? PJMEDIA_SRTP_MANDATORY : PJMEDIA_SRTP_OPTIONAL;
        }
    } else if (plain && offerer_side_ && setting_.use == PJMEDIA_SRTP_DISABLED && has_crypto(m_rem)) {
        // we offered plain RTP and the answer brings keys: a broken answer
        return PJMEDIA_SRTP_ESDPINCRYPTO;
    }

    // An empty pair is what bypass() leaves when the answering side settled on plain RTP.
    if (plain || crypto_empty(tx_neg_) || crypto_empty(rx_neg_)) {
        bypass();
    } else {
        bool same;
        {
            std::lock_guard lk(info_mu_);
            // Equal pairs keep their sessions, and with them libsrtp's rollover counter and replay
            // window. New sessions would count rollovers from zero, and after a sequence number
            // wrap they would no longer agree with a peer that kept its own.
            same = crypto_equal(tx_neg_, tx_cur_) && crypto_equal(rx_neg_, rx_cur_);
        }
        if (!same)
            if (pj_status_t st = start(tx_neg_, rx_neg_); st != PJ_SUCCESS)
                return st;
    }
    // The member starts only once protection is in place; a failure above returns before it is
    // reached.
    return member_->media_start(pool, local_sdp, rem_sdp, media_index);
}

TransportSrtp* as_srtp(pjmedia_transport* tp)
{
    // Accepts null. The type check comes first, and the cast still gives null for another class
    // that reports the same type.
    return tp && tp->type() == PJMEDIA_TRANSPORT_TYPE_SRTP ? dynamic_cast<TransportSrtp*>(tp) : nullptr;
}

} // namespace

pj_status_t pjmedia_transport_srtp_create(pjmedia_transport* member, const pjmedia_srtp_setting* opt,
                                          pjmedia_transport** p_tp)
{
    *p_tp = nullptr;
    // Works on a copy, so the keys drawn below do not appear in the caller's setting. A null opt
    // means the defaults: optional use and a member closed with the wrapper.
    pjmedia_srtp_setting s = opt ? *opt : pjmedia_srtp_setting{};
    // Closes the member on failure when the setting hands it over, so the caller must not close it
    // again in that case.
    auto fail = [&](pj_status_t st) {
        if (s.close_member_tp)
            pjmedia_transport_close(member);
        return st;
    };
    if (!member)
        return PJ_EINVAL;
    if (pj_status_t st = pjmedia_srtp_init_lib(); st != PJ_SUCCESS)
        return fail(st);
    // The empty keys added here are drawn in the loop below, together with those the caller left
    // empty.
    if (s.crypto.empty())
        for (const pjmedia_srtp_suite& suite : PJMEDIA_SRTP_SUITES)
            s.crypto.push_back({std::string(suite.name), {}});
    for (pjmedia_srtp_crypto& c : s.crypto) {
        const pjmedia_srtp_suite* suite = pjmedia_srtp_find_suite(c.name);
        if (!suite)
            return fail(PJ_EINVAL);
        if (c.key.empty()) {
            // The string is sized first because the random source writes straight into it. Each
            // entry gets a key of its own, used for the life of the transport.
            c.key.assign(suite->key_len, '\0');
            if (!pjmedia_srtp_random(reinterpret_cast<unsigned char*>(c.key.data()), c.key.size()))
                return fail(PJ_EUNKNOWN);
        } else if (c.key.size() != suite->key_len) {
            return fail(PJMEDIA_SRTP_EINKEYLEN);
        }
    }
    *p_tp = new TransportSrtp(member, s);
    return PJ_SUCCESS;
}

pj_status_t pjmedia_transport_srtp_start(pjmedia_transport* srtp, const pjmedia_srtp_crypto& tx,
                                         const pjmedia_srtp_crypto& rx)
{
    TransportSrtp* t = as_srtp(srtp);
    return t ? t->start(tx, rx) : PJ_EINVAL;
}

pj_status_t pjmedia_transport_srtp_stop(pjmedia_transport* srtp)
{
    TransportSrtp* t = as_srtp(srtp);
    if (!t)
        return PJ_EINVAL;
    t->stop();
    return PJ_SUCCESS;
}

pj_status_t pjmedia_transport_srtp_get_info(const pjmedia_transport* srtp, pjmedia_srtp_info* info)
{
    // The const is cast away only for the type lookup; get_srtp_info() is itself const.
    TransportSrtp* t = as_srtp(const_cast<pjmedia_transport*>(srtp));
    if (!t || !info)
        return PJ_EINVAL;
    t->get_srtp_info(info);
    return PJ_SUCCESS;
}

pjmedia_transport* pjmedia_transport_srtp_get_member(pjmedia_transport* srtp)
{
    TransportSrtp* t = as_srtp(srtp);
    return t ? t->member() : nullptr;
}

pjmedia_srtp_use pjmedia_srtp_remote_use(const pjmedia_sdp_media* m)
{
    if (!m)
        return PJMEDIA_SRTP_DISABLED;
    // The profile alone decides here, even if the line has no crypto attribute. For any other
    // profile only the presence of a crypto line counts, and it is not parsed.
    if (pj_iequals(m->desc.transport, ID_RTP_SAVP))
        return PJMEDIA_SRTP_MANDATORY;
    return has_crypto(m) ? PJMEDIA_SRTP_OPTIONAL : PJMEDIA_SRTP_DISABLED;
}
