/*
 * Simulates a video stream from sender to receiver and reports what was lost, rebuilt, resent and
 * played. Media goes through the FEC producer onto a lossy forward channel, then through the FEC
 * receiver into the jitter buffer, from which playout takes it. NACKs travel back over a lossless
 * channel and trigger resends on the forward one. Time moves in steps of 1 ms on a single manual
 * clock, so a run can be repeated from its seed. The nested adapters connect the components and
 * note results on the way.
 */
#pragma once
// A sender and a receiver of one video stream wired through FEC, NACK retransmission and the
// jitter buffer over the loss simulator, all on one manual clock. Used by the combined test and by
// the media benchmark.
#include "loss_sim.h"
#include "pjmedia-fec/fec.h"

#include <memory>
#include <set>

namespace mediasim {

// A stream side that sends nothing on its own and keeps no timers.
struct mediatest_stream_base : pjmedia_rtcp_stream_if {
    pjm::manual_clock* clock = nullptr;
    bool has_transport() override { return true; }
    pj_status_t send_rtcp(const void*, unsigned) override { return PJ_SUCCESS; }
    bool schedule_timer(unsigned, unsigned) override { return false; }
    void cancel_timer(unsigned) override {}
};

struct pipeline_config {
    channel_config forward;
    unsigned rtt_ms = 100;
    int fec_mode = 1;           // 0 off, 1 groups of 4, 2 four interleaved groups of 4
    bool nack = true;
    unsigned packets = 2000;
    unsigned interval_ms = 10;  // one packet every interval
    unsigned payload = 600;
    unsigned playout_ms = 400;  // a hole at the head is skipped once this much is buffered behind it
};

struct pipeline_result {
    unsigned media_sent = 0;
    std::set<pj_uint16_t> lost;        // media numbers lost on their first transmission
    std::set<pj_uint16_t> rebuilt;     // numbers rebuilt by FEC
    std::set<pj_uint16_t> reached;     // numbers that reached the jitter buffer
    std::vector<pj_uint16_t> played;   // numbers taken from the jitter buffer, in order
    unsigned skipped = 0;              // holes given up at playout
    unsigned single_loss_groups = 0;   // FEC groups with one lost media packet and their parity received
    unsigned single_loss_rebuilt = 0;  // ... of which the lost packet was rebuilt or had already been resent
    bool in_order = true;
    unsigned recovered() const
    {
        // Counts lost numbers that reached the jitter buffer in the end, whether by FEC or by a
        // resend.
        unsigned n = 0;
        for (pj_uint16_t s : lost)
            n += reached.count(s) ? 1u : 0u;
        return n;
    }
};

class pipeline {
public:
    // Both channels are provisional: setup() replaces the return channel, and the forward one too
    // when its delay is 0.
    explicit pipeline(const pipeline_config& cfg) : cfg_(cfg), fwd_(cfg.forward), back_(channel_config{}) {}

    // Results add up in res_ and are not cleared, so use one object for one run.
    pipeline_result run()
    {
        setup();
        const pj_uint16_t first = 1000;
        tx_rtp_.out_seq = first;
        pj_int64_t start = clock_.now_ms();
        // The extra 2000 ms let late packets and resends arrive after the last send. With the
        // defaults the run lasts 2000 * 10 + 2000 = 22000 simulated ms.
        pj_int64_t end = start + pj_int64_t(cfg_.packets) * cfg_.interval_ms + 2000;
        pj_int64_t next_send = start;
        unsigned sent = 0;
        while (clock_.now_ms() < end) {
            pj_int64_t now = clock_.now_ms();
            // NACKs are handled first in each step, then arrivals at the receiver, then the next
            // media packet. Changing this order changes the results for a given seed.
            back_.deliver(now, [this](const bytes& p) { pjmedia_rtcp_parse(tx_rtcp_.get(), p.data(), unsigned(p.size())); });
            fwd_.deliver(now, [this](const bytes& p) { receive(p); });
            if (sent < cfg_.packets && now >= next_send) {
                send_media(sent);
                ++sent;
                next_send += cfg_.interval_ms;
            }
            if (now % 10 == 0)
                playout(false);
            clock_.advance_ms(1);
        }
        // The last playout waits for nothing. Groups are counted after it and before teardown,
        // when all results are in.
        playout(true);
        count_groups(first);
        teardown();
        return res_;
    }

private:
    struct sender_stream : mediatest_stream_base {
        pjmedia_rbwe* rbwe = nullptr;
        void on_rx_nack(pj_uint32_t ssrc, const pj_uint16_t* list, unsigned n) override
        {
            // Closes the NACK loop: parsing a NACK in run() leads here, and the resend then leaves
            // through out_.send_rtp().
            pjmedia_rbwe_on_nack(ssrc, list, n, rbwe);
        }
    };
    struct to_channel : pj_fec_send_target, pjmedia_transport {
        pipeline* p = nullptr;
        // Packets from the FEC producer, media and parity alike, count as first transmissions;
        // those sent through send_rtp() below count as resends and do not touch the loss records.
        int send(const pj_uint8_t* pkt, unsigned len) override { return p->transmit(bytes(pkt, pkt + len), true); }
        pj_status_t send_rtp(const void* pkt, pj_size_t len) override
        {
            const auto* b = static_cast<const pj_uint8_t*>(pkt);
            p->transmit(bytes(b, b + len), false);
            return PJ_SUCCESS;
        }
        pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    };
    struct to_sender : pjmedia_transport {
        pipeline* p = nullptr;
        pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
        pj_status_t send_rtcp(const void* pkt, pj_size_t len) override
        {
            const auto* b = static_cast<const pj_uint8_t*>(pkt);
            p->back_.send(p->clock_.now_ms(), bytes(b, b + len));
            return PJ_SUCCESS;
        }
    };
    struct recording_target : pj_fec_delivery_target {
        pipeline* p = nullptr;
        std::unique_ptr<pj_fec_jbuf_target> jb;
        int deliver(const pj_uint8_t* pkt, unsigned len) override
        {
            pj_uint16_t seq = pjm::get_be16(pkt + 2);
            p->res_.reached.insert(seq);
            // Rebuilt packets are told apart by their SSRC, which is one above that of the sender:
            // 0x1112 instead of 0x1111.
            if (pjm::get_be32(pkt + 8) == kSsrc + 1)
                p->res_.rebuilt.insert(seq);
            return jb->deliver(pkt, len);
        }
    };

    static constexpr pj_uint32_t kSsrc = 0x1111;
    static constexpr unsigned kMinDelayMs = 60;

    void setup()
    {
        pjmedia_rtp_session_init(&tx_rtp_, 97, kSsrc);
        pjmedia_rtp_session_init(&rx_rtp_, 100, 0);
        pjmedia_rtcp_session_setting st;
        st.ssrc = kSsrc;
        tx_rtcp_ = std::make_unique<pjmedia_rtcp_session>();
        rx_rtcp_ = std::make_unique<pjmedia_rtcp_session>();
        tx_stream_.clock = &clock_;
        rx_stream_.clock = &clock_;
        pjmedia_rtcp_session_init(tx_rtcp_.get(), &clock_, &tx_stream_, st);
        st.ssrc = 0x2222;
        pjmedia_rtcp_session_init(rx_rtcp_.get(), &clock_, &rx_stream_, st);
        // The round-trip time is set by hand on both sides, in microseconds: 100 ms becomes
        // 100000.
        tx_rtcp_->stat.rtt.update(pj_int64_t(cfg_.rtt_ms) * 1000);
        rx_rtcp_->stat.rtt.update(pj_int64_t(cfg_.rtt_ms) * 1000);
        // The values go by position: only the delay, half the round trip, and the seed 7 are set.
        // A field added in front of delay_ms would shift them.
        back_ = loss_channel(channel_config{0, 0, 0, 0, 0, 0, cfg_.rtt_ms / 2, 0, 7});
        // A forward delay of 0 means "not set" and becomes half the round trip, so 100 ms is split
        // into 50 each way. A delay given by the caller is kept.
        if (cfg_.forward.delay_ms == 0) {
            channel_config f = cfg_.forward;
            f.delay_ms = cfg_.rtt_ms / 2;
            fwd_ = loss_channel(f);
        }
        // The adapters keep a pointer to this object, so it must not be copied or moved from here
        // on.
        out_.p = this;
        back_tp_.p = this;
        tx_tp_ = &out_;
        rx_tp_ = &back_tp_;
        pjmedia_jbuf_create(clock_, "sim", 2000, 10, 1000, &jb_);
        pjmedia_jbuf_set_discard(jb_, PJMEDIA_JB_DISCARD_NONE);
        target_.p = this;
        target_.jb = std::make_unique<pj_fec_jbuf_target>(jb_);
        pjmedia_rbwe_create(clock_, tx_rtcp_.get(), &tx_tp_, nullptr, &tx_rbwe_);
        tx_stream_.rbwe = tx_rbwe_;
        // With NACK off rx_rbwe_ stays null, and the FEC receiver is created with that null.
        if (cfg_.nack)
            pjmedia_rbwe_create(clock_, rx_rtcp_.get(), &rx_tp_, jb_, &rx_rbwe_);
        // 100 is the payload type that receive() accepts, and 127 is the type by which transmit()
        // recognises parity.
        pj_fec_producer_create(&producer_, &out_, tx_rbwe_, 100, 127, cfg_.fec_mode);
        pj_fec_receiver_create(&receiver_, &target_, rx_rbwe_);
    }

    void teardown()
    {
        // The FEC objects go first because they were given the objects destroyed after them; the
        // jitter buffer goes last.
        pj_fec_producer_destroy(&producer_);
        pj_fec_receiver_destroy(&receiver_);
        pjmedia_rbwe_destroy(tx_rbwe_);
        if (rx_rbwe_)
            pjmedia_rbwe_destroy(rx_rbwe_);
        pjmedia_jbuf_destroy(jb_);
    }

    void send_media(unsigned index)
    {
        // The header and cfg_.payload bytes together must fit in this buffer.
        pj_uint8_t pkt[1500];
        bool marker = index % 2 == 1;  // two packets per picture
        // Both packets of a picture share a timestamp: the even one advances it by 3000, the odd
        // one by 0 and carries the marker.
        unsigned hl = pjmedia_rtp_encode_rtp(&tx_rtp_, 97, marker, cfg_.payload, marker ? 0 : 3000, pkt, sizeof(pkt));
        for (unsigned i = 0; i < cfg_.payload; ++i)
            pkt[hl + i] = pj_uint8_t(index * 31 + i);
        ++res_.media_sent;
        pj_fec_producer_produce(producer_, pkt, cfg_.payload, hl, 0, false);
    }

    // Every packet leaves through here; first transmissions of media and parity are noted.
    int transmit(const bytes& pkt, bool first_time)
    {
        bool ok = fwd_.send(clock_.now_ms(), pkt);
        if (first_time) {
            pj_uint16_t seq = pjm::get_be16(pkt.data() + 2);
            // Byte 12 is the first after the fixed RTP header and holds the inner payload type.
            // For parity, the group's first media number is at bytes 2 and 3 of the data after
            // that one byte.
            if (pkt[12] == 127) {
                pj_uint16_t base = pjm::get_be16(pkt.data() + 13 + 2);
                fec_ok_[base] = ok;
            } else if (!ok) {
                res_.lost.insert(seq);
            }
        }
        return 0;
    }

    void receive(const bytes& p)
    {
        pjmedia_rtp_hdr hdr;
        unsigned hl = 0, plen = 0;
        const pj_uint8_t* payload = nullptr;
        if (pjmedia_rtp_decode_rtp(&rx_rtp_, p.data(), unsigned(p.size()), &hdr, &hl, &payload, &plen, nullptr) !=
            PJ_SUCCESS)
            return;
        // Only packets in the outer format of the FEC producer go on to the FEC receiver.
        if (hdr.pt != 100)
            return;
        pj_fec_insert_packet(receiver_, p.data(), unsigned(p.size()), p.data(), hl, payload, plen);
        // Recovery is tried after each packet, since any arrival can be the one that makes a lost
        // packet computable.
        pj_fec_recover(receiver_, &target_);
    }

    void playout(bool drain)
    {
        // The hold time as a number of packets: 400 ms at one packet every 10 ms gives 40. The
        // interval must not be 0.
        unsigned hold = cfg_.playout_ms / cfg_.interval_ms;
        for (;;) {
            pjmedia_jb_slot_desc d;
            int seq = 0;
            int type = pjmedia_jbuf_peek2(jb_, 0, &d, &seq);
            if (type == PJMEDIA_JB_ZERO_EMPTY_FRAME)
                return;
            if (type == PJMEDIA_JB_MISSING_FRAME) {
                // A hole at the head blocks playout until enough packets are buffered behind it,
                // which gives FEC and resends time to fill it.
                if (!drain && pjmedia_jbuf_eff_size(jb_) < hold)
                    return;
                ++res_.skipped;
            } else {
                // Packets wait a little before playout so that reordered ones can still join.
                if (!drain && clock_.now_ms() - d.arrival_ms < pj_int64_t(kMinDelayMs))
                    return;
                pj_uint16_t s = pj_uint16_t(seq);
                if (!res_.played.empty() && !pjm::seq_newer(s, res_.played.back()))
                    res_.in_order = false;
                res_.played.push_back(s);
            }
            // Removes the played packet or the skipped hole, so that the loop looks at the next
            // number.
            pjmedia_jbuf_remove_frame(jb_, 1);
        }
    }

    // Groups of four (single-group mode) starting at the first number.
    void count_groups(pj_uint16_t first)
    {
        if (cfg_.fec_mode != 1)
            return;
        unsigned groups = cfg_.packets / 4;
        // Leaves out the first group and the last two. With 2000 packets there are 500 groups and
        // g runs from 1 to 497, the first base being 1004. Writing g + 2 < groups avoids an
        // unsigned underflow when there are fewer than two groups.
        for (unsigned g = 1; g + 2 < groups; ++g) {
            pj_uint16_t base = pj_uint16_t(first + 4 * g);
            unsigned lost = 0;
            pj_uint16_t which = 0;
            for (unsigned k = 0; k < 4; ++k)
                if (res_.lost.count(pj_uint16_t(base + k))) {
                    ++lost;
                    which = pj_uint16_t(base + k);
                }
            auto f = fec_ok_.find(base);
            // Only a group with one loss and its parity received is counted, the case that a
            // single parity packet can repair.
            if (lost != 1 || f == fec_ok_.end() || !f->second)
                continue;
            ++res_.single_loss_groups;
            // With NACK on, a resend can arrive before the parity, leaving nothing to rebuild, so
            // reaching the jitter buffer is enough.
            if (res_.rebuilt.count(which) || (cfg_.nack && res_.reached.count(which)))
                ++res_.single_loss_rebuilt;
        }
    }

    pipeline_config cfg_;
    pjm::manual_clock clock_;
    loss_channel fwd_, back_;
    pjmedia_rtp_session tx_rtp_{}, rx_rtp_{};
    std::unique_ptr<pjmedia_rtcp_session> tx_rtcp_, rx_rtcp_;
    sender_stream tx_stream_;
    mediatest_stream_base rx_stream_;
    to_channel out_;
    to_sender back_tp_;
    pjmedia_transport* tx_tp_ = nullptr;
    pjmedia_transport* rx_tp_ = nullptr;
    pjmedia_jbuf* jb_ = nullptr;
    recording_target target_;
    pjmedia_rbwe* tx_rbwe_ = nullptr;
    pjmedia_rbwe* rx_rbwe_ = nullptr;
    pj_fec_producer* producer_ = nullptr;
    pj_fec_receiver* receiver_ = nullptr;
    // Keyed by a group's first media number; true if its parity packet got through the forward
    // channel.
    std::map<pj_uint16_t, bool> fec_ok_;
    pipeline_result res_;
};

} // namespace mediasim
