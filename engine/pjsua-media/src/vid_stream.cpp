#include "pjsua-media/vid_stream.h"
#include "pjsua-media/voice_path.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjmedia-arq/arq.h"
#include "pjmedia-bitrate/bitrate.h"
#include "pjmedia-fec/fec.h"
#include "pjmedia-tbuf/tbuf.h"
#include "pjmedia/vid_enc_param.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace {
constexpr const char* THIS_FILE = "vid_stream";
// Room left in a packet of 1000 bytes: RTP header (12), picture extension (16), and with FEC the RED byte,
// and a parity packet over it (RTP 12, RED 1, FEC header up to 19 and its level header).
constexpr unsigned kExtBytes = 16;
constexpr unsigned kFecOverhead = 40;
constexpr pj_int64_t kWaitLossMs = 500;       // a picture missing packets is waited for this long
constexpr pj_int64_t kNoPictureMs = 5200;     // no scored picture for this long posts level 2
constexpr unsigned kMaxPictures = 60;         // packets of one picture (the receive-frame array)

// The producer's packets leave through the stream's transmit path.
class fec_target : public pj_fec_send_target {
public:
    explicit fec_target(pjmedia_vid_stream_impl* s) : s_(s) {}
    int send(const pj_uint8_t* pkt, unsigned len) override;

private:
    pjmedia_vid_stream_impl* s_;
};

void rx_rtp_cb(void* user, void* pkt, pj_ssize_t size)
{
    static_cast<pjmedia_vid_stream_impl*>(user)->on_rx_rtp(pkt, size);
}
void rx_rtcp_cb(void* user, void* pkt, pj_ssize_t size)
{
    static_cast<pjmedia_vid_stream_impl*>(user)->on_rx_rtcp(pkt, size);
}
void chan_cb(void*, int event)
{
    PJ_LOG(4, (THIS_FILE, "video transport path %d", event));
}

} // namespace

// What the bit-rate controller reaches of its stream: the new target and the call it belongs to. The picture
// size stays with the capture canvas (the controller's size target is not followed).
struct pjmedia_vid_stream_impl::bitctrl_link : pjmedia_vid_bitctrl_stream {
    explicit bitctrl_link(pjmedia_vid_stream_impl* s) : s_(s) {}
    int capture_fps() override { return int(s_->fps_num_ / std::max(1u, s_->fps_den_)); }
    void on_send_bitrate(unsigned kbps) override
    {
        if (s_->target_kbps_.exchange(kbps) != kbps) {
            ++s_->target_changes_;
            PJ_LOG(4, (THIS_FILE, "encoder target %u kbps", kbps));
        }
    }
    int call_id() override { return s_->call_index; }

private:
    pjmedia_vid_stream_impl* s_;
};

int fec_target::send(const pj_uint8_t* pkt, unsigned len)
{
    // RED-wrapped media, or a parity packet (its block header names the FEC payload type).
    pjmedia_rtp_hdr hdr;
    unsigned hl = 0, plen = 0;
    const pj_uint8_t* payload = nullptr;
    const bool parity = pjmedia_rtp_decode_rtp(nullptr, pkt, len, &hdr, &hl, &payload, &plen, nullptr) == PJ_SUCCESS &&
                        plen > 0 && (payload[0] & 0x7f) == PJMEDIA_VID_FEC_PT;
    s_->transmit(pkt, len, parity);
    return 0;
}

unsigned pjmedia_vid_frame_ts_len(unsigned fps_num, unsigned fps_den)
{
    if (fps_num == 0 || fps_den == 0)
        return 90000 / 20;
    return unsigned(90000ull * fps_den / fps_num);
}

pj_status_t pjmedia_vid_stream_impl::create(const pjmedia_vid_stream_info& si, pjmedia_transport* tp,
                                            const pjmedia_vid_stream_cb* cb, const pjmedia_vid_stream_opts& opts,
                                            std::unique_ptr<pjmedia_vid_stream_impl>* out)
{
    if (si.type != PJMEDIA_TYPE_VIDEO || !out)
        return PJ_EINVAL;
    std::unique_ptr<pjmedia_vid_stream_impl> s(new pjmedia_vid_stream_impl);
    pj_status_t st = s->init(si, tp, cb, opts);
    if (st != PJ_SUCCESS)
        return st;
    *out = std::move(s);
    return PJ_SUCCESS;
}

pj_status_t pjmedia_vid_stream_impl::init(const pjmedia_vid_stream_info& si, pjmedia_transport* tp,
                                          const pjmedia_vid_stream_cb* cb, const pjmedia_vid_stream_opts& opts)
{
    info_ = si;
    if (cb)
        cb_ = *cb;
    opts_ = opts;
    pjmedia_vid_codec_param param;
    if (si.codec_param)
        param = *si.codec_param;
    else {
        param.enc_fmt.size = param.dec_fmt.size = {352, 288};
        param.enc_fmt.fps = param.dec_fmt.fps = {20, 1};
        param.enc_fmt.avg_bps = param.enc_fmt.max_bps = 256000;
    }
    info_.codec_param = param;
    if (param.enc_fmt.fps.num > 0 && param.enc_fmt.fps.denum > 0)
        fps_num_ = unsigned(param.enc_fmt.fps.num), fps_den_ = unsigned(param.enc_fmt.fps.denum);
    enc_w_ = param.enc_fmt.size.w;
    enc_h_ = param.enc_fmt.size.h;

    enc_port_.s = this;
    enc_port_.fmt.det = param.enc_fmt;
    // The encoding port takes I420 of any size: the capture port has already fitted the picture into the
    // encoder canvas, and a new size opens the encoder again.
    enc_port_.fmt_id = PJMEDIA_VID_FMT_I420;
    enc_port_.width = enc_port_.height = 0;
    dec_port_.s = this;
    dec_port_.fmt.det = param.dec_fmt;
    dec_port_.fmt_id = PJMEDIA_VID_FMT_I420;
    dec_port_.width = param.dec_fmt.size.w;
    dec_port_.height = param.dec_fmt.size.h;

    ssrc_ = pj_uint32_t(pj_rand()) ^ (pj_uint32_t(pj_rand()) << 16);
    pjmedia_rtp_session_init(&tx_rtp_, int(si.tx_pt), ssrc_);
    if (si.rtp.set) {
        tx_rtp_.out_seq = si.rtp.seq;
        tx_rtp_.out_ts = si.rtp.ts;
    }
    pjmedia_rtp_session_init(&rx_rtp_, int(si.rx_pt), 0);
    pjmedia_rtcp_session_setting rs;
    pjmedia_rtcp_session_setting_default(&rs);
    rs.name = "vstrm";
    rs.ssrc = ssrc_;
    rs.samples_per_frame = pjmedia_vid_frame_ts_len(fps_num_, fps_den_);
    pjmedia_rtcp_session_init(&rtcp_, &pjm::system_clock(), this, rs);

    const unsigned ptime = std::max(1u, 1000u * fps_den_ / std::max(1u, fps_num_));
    pj_status_t st = pjmedia_jbuf_create(pjm::system_clock(), "vid_jb", 2000, ptime, 1000, &jb_);
    if (st != PJ_SUCCESS)
        return st;
    pjmedia_jbuf_set_adaptive(jb_, 6, 15, 45);
    pjmedia_jbuf_set_discard(jb_, PJMEDIA_JB_DISCARD_NONE);
    tp_field_ = tp;
    st = pjmedia_rbwe_create(pjm::system_clock(), &rtcp_, &tp_field_, jb_, &rbwe_);
    if (st != PJ_SUCCESS)
        return st;
    jb_target_ = std::make_unique<pj_fec_jbuf_target>(jb_);
    // Without NACKs the receiver asks for nothing again; the sent history still answers the peer's NACKs.
    st = pj_fec_receiver_create(&receiver_, jb_target_.get(), opts.nack ? rbwe_ : nullptr);
    if (st != PJ_SUCCESS)
        return st;
    fec_out_ = std::make_unique<fec_target>(this);
    st = pj_fec_producer_create(&producer_, fec_out_.get(), rbwe_, PJMEDIA_VID_RED_PT, PJMEDIA_VID_FEC_PT, 1);
    if (st != PJ_SUCCESS)
        return st;
    pj_fec_producer_set_media(producer_, int(si.tx_pt), ssrc_);

    if (si.dir & PJMEDIA_DIR_DECODING) {
        st = dec_.open_decoder(std::max(16u, param.dec_fmt.size.w), std::max(16u, param.dec_fmt.size.h),
                               PJMEDIA_VID_STREAM_MAX_PKT);
        if (st != PJ_SUCCESS)
            return st;
    }
    if (si.dir & PJMEDIA_DIR_ENCODING) {
        st = open_encoder(enc_w_, enc_h_);
        if (st != PJ_SUCCESS)
            return st;
    }
    if (si.dir & PJMEDIA_DIR_ENCODING) {
        // The controller starts from its own start rate and never goes above the negotiated bit rate.
        pjmedia_vid_bitctrl_cb bc;
        const pjmedia_vid_stream_cb c = cb_;
        bc.on_query_strategy = [c] { return c.on_query_strategy ? c.on_query_strategy() : 0; };
        bc.on_query_net_type = [c] { return c.on_query_net_type ? c.on_query_net_type() : 0; };
        bc.on_query_transport_channel_type = [this] {
            pjmedia_transport* t = tp_.load();
            return t ? t->channel_type() : 0;
        };
        bc.on_query_adjust_resolution = [] { return false; };
        bc.on_query_economic = [c] { return c.on_query_economic ? c.on_query_economic() : 0; };
        bc.on_query_bi_period = [c] { return c.on_query_bi_period ? c.on_query_bi_period() : pj_int64_t(10000); };
        bitctrl_link_ = std::make_unique<bitctrl_link>(this);
        std::lock_guard r(rtcp_m_);
        st = pjmedia_vid_bitctrl_create(pjm::system_clock(), bitctrl_link_.get(), enc_w_, enc_h_, 0, 0, bc, &bitctrl_);
        if (st != PJ_SUCCESS)
            return st;
        const unsigned kbps = (param.enc_fmt.max_bps ? param.enc_fmt.max_bps : param.enc_fmt.avg_bps) / 1000;
        pjmedia_vid_bitctrl_set_video_schema(bitctrl_, 0, int(fps_num_ / std::max(1u, fps_den_)), int(kbps));
        pjmedia_vid_bitctrl_update(bitctrl_);
        rtcp_.bit_ctrl_on_reports = true;  // usable receiver reports reach on_rx_report
    }
    if (opts.pacing && (si.dir & PJMEDIA_DIR_ENCODING)) {
        pjmedia_tbuf_links links;
        links.tp = &tp_field_;
        links.locked = [this](const std::function<void()>& fn) {
            std::lock_guard r(rtcp_m_);
            fn();
        };
        links.tx_fail = &tbuf_tx_fail_;
        links.enc_paused = &enc_paused_;
        links.rtcp = &rtcp_;
        tbuf_timers_ = std::make_unique<pjmedia_tbuf_thread_timers>(pjm::system_clock());
        st = pjmedia_tbuf_create(pjm::system_clock(), links, tbuf_timers_.get(), true, &tbuf_);
        if (st != PJ_SUCCESS)
            return st;
        tbuf_timers_->bind(tbuf_);
    }
    tp_ = tp;
    if (tp) {
        st = attach(si);
        if (st != PJ_SUCCESS)
            return st;
    }
    last_report_ms_ = pjm::system_clock().now_ms();  // before the clock's thread reads it
    report_clock_ = std::make_unique<pjmedia_clock>(1000000, [this] { report_tick(); });
    report_clock_->start();
    PJ_LOG(4, (THIS_FILE, "video stream created: tx pt %u rx pt %u %ux%u @%u/%u fec %d", si.tx_pt, si.rx_pt, enc_w_.load(),
               enc_h_.load(), fps_num_, fps_den_, int(opts.fec)));
    return PJ_SUCCESS;
}

pj_status_t pjmedia_vid_stream_impl::attach(const pjmedia_vid_stream_info& si)
{
    pjmedia_transport* tp = tp_.load();
    sockaddr_in rtp = pjsua_media_sockaddr(si.rem_addr), rtcp = pjsua_media_sockaddr(si.rem_rtcp);
    pj_status_t st = tp->attach(this, reinterpret_cast<const sockaddr*>(&rtp),
                                si.rem_rtcp.port ? reinterpret_cast<const sockaddr*>(&rtcp) : nullptr, sizeof rtp,
                                &rx_rtp_cb, &rx_rtcp_cb, &chan_cb);
    attached_ = st == PJ_SUCCESS;
    return st;
}

// The report clock and the paced sender stop, a BYE goes out and the stream leaves its transport, which waits for
// a receive callback in progress: after this no other thread reaches the stream through its packets.
void pjmedia_vid_stream_impl::stop_receive()
{
    if (report_clock_)
        report_clock_->stop_fast();
    // The paced sender stops first: its thread and its timers are joined before anything it reaches goes.
    if (tbuf_timers_)
        tbuf_timers_->stop();
    if (tbuf_)
        pjmedia_tbuf_destroy(&tbuf_);
    pjmedia_transport* tp = tp_.load();
    if (tp && attached_) {
        // a BYE while the transport is still attached
        pj_uint8_t buf[200];
        unsigned len = 0, blen = 0;
        std::lock_guard r(rtcp_m_);
        if (pjmedia_rtcp_build_report(&rtcp_, buf, sizeof buf, &len) == PJ_SUCCESS &&
            pjmedia_rtcp_build_rtcp_bye(&rtcp_, buf + len, unsigned(sizeof buf - len), &blen, "") == PJ_SUCCESS)
            tp->send_rtcp(buf, len + blen);
    }
    if (tp && attached_)
        tp->detach(this);  // no receive callback runs after this
    attached_ = false;
    tp_ = nullptr;
}

pjmedia_vid_stream_impl::~pjmedia_vid_stream_impl()
{
    PJ_LOG(4, (THIS_FILE, "[vid_stream_destroy] enter"));
    stop_receive();
    {
        std::lock_guard l(enc_m_);
        pj_fec_producer_destroy(&producer_);
        enc_.close_encoder();
    }
    {
        std::lock_guard l(jb_m_);
        pj_fec_receiver_destroy(&receiver_);
        dec_.close_decoder();
        if (jb_)
            pjmedia_jbuf_destroy(jb_);
        jb_ = nullptr;
    }
    {
        std::lock_guard r(rtcp_m_);
        pjmedia_rtcp_stop_rrmc(&rtcp_);
        pjmedia_vid_bitctrl_destroy(bitctrl_);
        bitctrl_ = nullptr;
    }
    if (rbwe_)
        pjmedia_rbwe_destroy(rbwe_);
    PJ_LOG(4, (THIS_FILE, "[vid_stream_destroy] rtcp bye"));
}

pj_status_t pjmedia_vid_stream_impl::open_encoder(unsigned w, unsigned h)
{
    enc_open_ = false;
    const pjmedia_vid_codec_param& p = *info_.codec_param;
    const unsigned avg = p.enc_fmt.avg_bps ? p.enc_fmt.avg_bps : 512000;
    const unsigned max = p.enc_fmt.max_bps ? p.enc_fmt.max_bps : avg;
    // Payloads leave room for the headers of the largest packet the stream may send.
    pj_status_t st = enc_.open_encoder(w, h, fps_num_, fps_den_, avg, max,
                                       PJMEDIA_VID_STREAM_MAX_PKT - PJMEDIA_RTP_HDR_LEN - kExtBytes - kFecOverhead);
    if (st != PJ_SUCCESS) {
        PJ_LOG(2, (THIS_FILE, "encoder open %ux%u failed: %d", w, h, st));
        return st;
    }
    enc_open_ = true;
    enc_w_ = w;
    enc_h_ = h;
    pjmedia_rtp_set_ext_size(&tx_rtp_, pj_uint16_t(w), pj_uint16_t(h));
    pjmedia_rtp_set_ext_frame_class(&tx_rtp_, 1u << 1);
    force_key_ = true;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_vid_stream_impl::start()
{
    start_ms_ = pjm::system_clock().now_ms();
    if (info_.dir & PJMEDIA_DIR_ENCODING) {
        enc_paused_ = false;
        PJ_LOG(4, (THIS_FILE, "Encoder stream started"));
    } else {
        PJ_LOG(4, (THIS_FILE, "Encoder stream paused"));
    }
    if (info_.dir & PJMEDIA_DIR_DECODING) {
        const pj_int64_t now = pjm::system_clock().now_ms();
        std::lock_guard l(jb_m_);
        candidate_ms_ = last_scored_ms_ = now;
        dec_paused_ = false;
        PJ_LOG(4, (THIS_FILE, "Decoder stream started"));
    } else {
        PJ_LOG(4, (THIS_FILE, "Decoder stream paused"));
    }
    return PJ_SUCCESS;
}

pj_status_t pjmedia_vid_stream_impl::pause(unsigned dir)
{
    if ((dir & PJMEDIA_DIR_ENCODING) && (info_.dir & PJMEDIA_DIR_ENCODING)) {
        enc_paused_ = true;
        PJ_LOG(4, (THIS_FILE, "Encoder stream paused"));
    }
    if ((dir & PJMEDIA_DIR_DECODING) && (info_.dir & PJMEDIA_DIR_DECODING)) {
        std::lock_guard l(jb_m_);
        dec_paused_ = true;
        pjmedia_jbuf_reset(jb_);
        const pj_int64_t now = pjm::system_clock().now_ms();
        candidate_ms_ = last_scored_ms_ = now;
        confirmed_ = candidate_ = 2;
        PJ_LOG(4, (THIS_FILE, "Decoder stream paused"));
    }
    return PJ_SUCCESS;
}

pj_status_t pjmedia_vid_stream_impl::resume(unsigned dir)
{
    if ((dir & PJMEDIA_DIR_ENCODING) && (info_.dir & PJMEDIA_DIR_ENCODING)) {
        enc_paused_ = false;
        force_key_ = true;
        PJ_LOG(4, (THIS_FILE, "Encoder stream resumed"));
    }
    if ((dir & PJMEDIA_DIR_DECODING) && (info_.dir & PJMEDIA_DIR_DECODING)) {
        std::lock_guard l(jb_m_);
        const pj_int64_t now = pjm::system_clock().now_ms();
        candidate_ms_ = last_scored_ms_ = now;
        confirmed_ = candidate_ = 0;
        dec_paused_ = false;
        PJ_LOG(4, (THIS_FILE, "Decoder stream resumed"));
    }
    return PJ_SUCCESS;
}

bool pjmedia_vid_stream_impl::is_running(unsigned dir) const
{
    if ((dir & PJMEDIA_DIR_ENCODING) && (!(info_.dir & PJMEDIA_DIR_ENCODING) || enc_paused_))
        return false;
    if ((dir & PJMEDIA_DIR_DECODING) && (!(info_.dir & PJMEDIA_DIR_DECODING) || dec_paused_))
        return false;
    return dir != 0;
}

pj_status_t pjmedia_vid_stream_impl::send_keyframe()
{
    if (!is_running(PJMEDIA_DIR_ENCODING))
        return PJ_EINVALIDOP;
    force_key_ = true;
    return PJ_SUCCESS;
}

int pjmedia_vid_stream_impl::send_pause_resume_cmd(int cmd)
{
    if (cmd < 0 || cmd > 11)
        return 0;
    std::lock_guard r(rtcp_m_);
    if (rtcp_.peer_ssrc == 0)
        return 2;  // nothing heard from the peer yet: it could not answer
    int a = 0, b = 0, c = 0, d = 0;
    pjmedia_rtcp_pause_resume_codes(cmd, &a, &b, &c, &d);
    return pjmedia_rtcp_send_pause_resume(&rtcp_, a, b, c, d) != PJMEDIA_RTCP_RRMC_INVALID ? 1 : 2;
}

pj_status_t pjmedia_vid_stream_impl::update_transport(const pjmedia_vid_stream_info& si, pjmedia_transport* tp)
{
    pjmedia_transport* old = tp_.load();
    if (old && attached_)
        old->detach(this);
    attached_ = false;
    {
        std::lock_guard s(report_send_m_);
        std::scoped_lock l(enc_m_, jb_m_);
        std::lock_guard r(rtcp_m_);
        tp_field_ = tp;
        tp_ = tp;
    }
    info_.rem_addr = si.rem_addr;
    info_.rem_rtcp = si.rem_rtcp;
    return tp ? attach(si) : PJ_SUCCESS;
}

pjmedia_vid_stream_stat pjmedia_vid_stream_impl::stat() const
{
    pjmedia_vid_stream_stat s;
    s.duration_msec = start_ms_ ? pjm::system_clock().now_ms() - start_ms_ : 0;
    std::lock_guard r(rtcp_m_);
    s.rtp_tx_last_seq = rtcp_.stat.rtp_tx_last_seq;
    s.rtp_tx_last_ts = rtcp_.stat.rtp_tx_last_ts;
    return s;
}

void pjmedia_vid_stream_impl::set_rend_port(pjmedia_vid_port_impl* port)
{
    rend_port_ = port;
    if (port && info_.codec_param)
        port->set_max_render_size(std::max(1280u, info_.codec_param->dec_fmt.size.w),
                                  std::max(720u, info_.codec_param->dec_fmt.size.h));
    if (port)
        port->set_call_index(call_index);
}

void pjmedia_vid_stream_impl::set_cap_port(pjmedia_vid_port_impl* port)
{
    cap_port_ = port;
    if (port)
        port->set_enc_canvas(info_.codec_param->enc_fmt.size.w, info_.codec_param->enc_fmt.size.h, false,
                             PJMEDIA_VID_FMT_I420, false);
}

unsigned pjmedia_vid_stream_impl::nack_resent() const
{
    std::lock_guard r(rtcp_m_);  // NACKs are answered under it
    return rbwe_ ? rbwe_->sent.resent() : 0;
}
unsigned pjmedia_vid_stream_impl::nacks_sent() const
{
    std::lock_guard l(jb_m_);
    return rbwe_ ? rbwe_->nack.nacks_sent() : 0;
}
unsigned pjmedia_vid_stream_impl::fec_rebuilt() const
{
    std::lock_guard l(jb_m_);
    return receiver_ ? receiver_->rebuilt : 0;
}
unsigned pjmedia_vid_stream_impl::fec_packets_sent() const
{
    if (!producer_)
        return 0;
    std::lock_guard g(producer_->lock);
    return producer_->fec_sent;
}

// ---- sending ------------------------------------------------------------------------------------------------
pj_status_t pjmedia_vid_stream_impl::put_frame(const pjmedia_frame& frame)
{
    if (enc_paused_ || frame.type != PJMEDIA_FRAME_TYPE_VIDEO)
        return PJ_SUCCESS;
    ++counters_.pictures_in;
    std::lock_guard l(enc_m_);
    if (!(info_.dir & PJMEDIA_DIR_ENCODING))
        return PJ_EINVALIDOP;
    const bool encoded = pjmedia_vid_fmt_is_encoded(frame.fmt_id);
    if (!encoded) {
        if (frame.fmt_id != PJMEDIA_VID_FMT_I420)
            return PJ_ENOTSUP;
        // A new capture size opens the encoder again at that size.
        if (frame.width != enc_w_ || frame.height != enc_h_ || !enc_open_) {
            if (pjmedia_vid_picture_bytes(PJMEDIA_VID_FMT_I420, frame.width, frame.height) == 0)
                return PJ_EINVAL;
            PJ_LOG(4, (THIS_FILE, "encoder size %ux%u -> %ux%u", enc_w_.load(), enc_h_.load(), frame.width,
                       frame.height));
            ++counters_.encoder_reopens;
            pj_status_t st = open_encoder(frame.width, frame.height);
            if (st != PJ_SUCCESS)
                return st;
        }
        std::size_t size = 0;
        bool key = false;
        pj_status_t st = enc_.encode(force_key_.exchange(false), frame.buf, frame.size, &size, &key);
        if (st != PJ_SUCCESS)
            return st;
        if (size == 0)
            return PJ_SUCCESS;  // the encoder holds the picture back
        ++counters_.pictures_encoded;
        counters_.bytes_encoded += unsigned(size);
        if (key)
            ++counters_.key_frames;
    }
    pjmedia_rtp_set_ext_angle(&tx_rtp_, frame.angle & 3);
    // The first picture has timestamp 0, each later one a picture's length more.
    const unsigned ts_len = first_picture_ ? 0 : pjmedia_vid_frame_ts_len(fps_num_, fps_den_);
    first_picture_ = false;
    const unsigned cap = PJMEDIA_VID_STREAM_MAX_PKT - PJMEDIA_RTP_HDR_LEN - kExtBytes - kFecOverhead;
    const std::uint8_t* payload = nullptr;
    std::size_t len = 0;
    bool more = false;
    bool first = true;
    std::size_t pos = 0;
    for (;;) {
        if (encoded) {
            if (pos >= frame.size)
                break;
            payload = frame.buf + pos;
            len = std::min<std::size_t>(cap, frame.size - pos);
            pos += len;
            more = pos < frame.size;
        } else {
            pj_status_t st = enc_.next_payload(first, cap, &payload, &len, &more);
            if (st == PJ_EEOF)
                break;
            if (st != PJ_SUCCESS) {
                PJ_LOG(3, (THIS_FILE, "packetising failed: %d", st));
                break;
            }
        }
        const unsigned hl = pjmedia_rtp_encode_rtp(&tx_rtp_, int(info_.tx_pt), more ? 0 : 1, unsigned(len),
                                                   first ? ts_len : 0, pkt_buf_, sizeof pkt_buf_);
        first = false;
        if (hl == 0 || hl + len > sizeof pkt_buf_) {
            ++counters_.oversize;
            continue;
        }
        std::memcpy(pkt_buf_ + hl, payload, len);
        const unsigned total = hl + unsigned(len);
        if (!tbuf_) {  // the paced sender books what it sends
            std::lock_guard r(rtcp_m_);
            pjmedia_rtcp_tx_rtp(&rtcp_, unsigned(len), tx_rtp_.out_ts, pj_uint16_t(tx_rtp_.out_seq - 1));
        }
        if (opts_.fec) {
            pj_fec_producer_produce(producer_, pkt_buf_, unsigned(len), hl, 0, !more);
        } else {
            pjmedia_rbwe_put_sent(pkt_buf_, total, rbwe_);
            transmit(pkt_buf_, total, false);
        }
        if (!more)
            break;
    }
    return PJ_SUCCESS;
}

void pjmedia_vid_stream_impl::transmit(const pj_uint8_t* pkt, unsigned len, bool parity)
{
    if (len > PJMEDIA_VID_STREAM_MAX_PKT) {
        ++counters_.oversize;
        PJ_LOG(2, (THIS_FILE, "packet of %u bytes not sent", len));
        return;
    }
    unsigned prev = counters_.max_packet.load();
    while (len > prev && !counters_.max_packet.compare_exchange_weak(prev, len)) {
    }
    if (tbuf_) {
        // Queued for the paced sender; refused while the encoder is paused or the queue is full.
        if (pjmedia_tbuf_put(tbuf_, pkt, len) != 0) {
            ++counters_.pacing_refused;
            return;
        }
    } else if (pjmedia_transport* tp = tp_.load()) {
        tp->send_rtp(pkt, len);
    }
    ++counters_.packets_sent;
    counters_.bytes_sent += len;
    if (parity)
        counters_.fec_bytes_sent += len;
}

// ---- receiving ------------------------------------------------------------------------------------------------
void pjmedia_vid_stream_impl::on_rx_rtp(const void* data, pj_ssize_t size)
{
    if (size <= 0)
        return;
    const auto* pkt = static_cast<const pj_uint8_t*>(data);
    pjmedia_rtp_hdr hdr;
    unsigned hl = 0, plen = 0;
    const pj_uint8_t* payload = nullptr;
    std::lock_guard l(jb_m_);
    if (!jb_)
        return;
    if (pjmedia_rtp_decode_rtp(&rx_rtp_, pkt, unsigned(size), &hdr, &hl, &payload, &plen, nullptr) != PJ_SUCCESS) {
        ++counters_.malformed;
        return;
    }
    ++counters_.packets_received;
    rx_ssrc_ = hdr.ssrc;
    std::lock_guard r(rtcp_m_);
    if (hdr.pt == PJMEDIA_VID_RED_PT) {
        // RED: media inside, or parity; the receiver unwraps, rebuilds and delivers into the jitter buffer.
        pj_fec_insert_packet(receiver_, pkt, unsigned(size), pkt, hl, payload, plen);
        pj_fec_recover(receiver_, jb_target_.get());
        // The receive loss counter behind the reports' loss: media in its first window, parity in its second.
        if (plen > 0 && (payload[0] & 0x7f) != PJMEDIA_VID_FEC_PT) {
            pjmedia_rtcp_note_rx_rtp(&rtcp_, hdr.seq, hdr.ts, plen);
            pjsua_vid_loss_rt_add(&rtcp_.loss_rt, hdr.seq);
        } else if (plen > 0) {
            pjsua_vid_loss_rt_add2(&rtcp_.loss_rt, hdr.seq);
        }
        return;
    }
    if (hdr.pt != info_.rx_pt)
        return;
    pjmedia_rtcp_note_rx_rtp(&rtcp_, hdr.seq, hdr.ts, plen);
    pjsua_vid_loss_rt_add(&rtcp_.loss_rt, hdr.seq);
    jb_target_->deliver(pkt, unsigned(size));
    if (opts_.nack)
        pjmedia_rbwe_on_received(hdr.seq, hdr.ssrc, rbwe_);
}

void pjmedia_vid_stream_impl::on_rx_rtcp(const void* pkt, pj_ssize_t size)
{
    if (size <= 0)
        return;
    std::lock_guard r(rtcp_m_);
    pjmedia_rtcp_parse(&rtcp_, pkt, unsigned(size));
}

pj_status_t pjmedia_vid_stream_impl::send_rtcp(const void* pkt, unsigned len)
{
    pjmedia_transport* tp = tp_.load();
    return tp ? tp->send_rtcp(pkt, len) : PJ_EINVALIDOP;
}

void pjmedia_vid_stream_impl::on_pause_resume(int command)
{
    PJ_LOG(4, (THIS_FILE, "peer pause/resume command %d", command));
    if (cb_.on_stream_event)
        cb_.on_stream_event(cb_.user_data, 1, command);
}

void pjmedia_vid_stream_impl::on_rx_nack(pj_uint32_t media_ssrc, const pj_uint16_t* list, unsigned count)
{
    pjmedia_rbwe_on_nack(media_ssrc, list, count, rbwe_);
}

// A receiver report of the peer (under the RTCP lock): the controller's estimate follows its loss and
// round-trip time.
void pjmedia_vid_stream_impl::on_rx_report(const pjmedia_rtcp_rr_info& info)
{
    if (bitctrl_)
        pjmedia_vid_bitctrl_on_rx_report(bitctrl_, info.ssrc, info.fraction_lost, info.rtt_ms, info.jitter_ms,
                                         info.ext_highest_seq, info.arrival);
}

void pjmedia_vid_stream_impl::on_rx_fir()
{
    ++counters_.fir_received;
    force_key_ = true;
}

void pjmedia_vid_stream_impl::request_keyframe_from_peer()
{
    const pj_int64_t now = pjm::system_clock().now_ms();
    if (now - last_fir_ms_ < 1000)
        return;
    last_fir_ms_ = now;
    std::lock_guard r(rtcp_m_);
    pj_uint8_t buf[32];
    unsigned len = 0;
    // The sender is known from its media before its first report arrives.
    const pj_uint32_t media_ssrc = rtcp_.peer_ssrc ? rtcp_.peer_ssrc : rx_ssrc_;
    if (media_ssrc && pjmedia_rtcp_build_fir(&rtcp_, media_ssrc, buf, &len) == PJ_SUCCESS) {
        send_rtcp(buf, len);
        ++counters_.fir_sent;
    }
}

// One picture from the head of the jitter buffer, when one is ready: its packets in order, a lost packet as an
// empty payload. Called with the jitter-buffer lock.
bool pjmedia_vid_stream_impl::assemble(pjmedia_frame& frame)
{
    const pj_int64_t now = pjm::system_clock().now_ms();
    for (int guard = 0; guard < 256; ++guard) {
        pjmedia_jb_slot_desc d;
        int seq = 0;
        int type = pjmedia_jbuf_peek2(jb_, 0, &d, &seq);
        if (type == PJMEDIA_JB_ZERO_EMPTY_FRAME || type == PJMEDIA_JB_ZERO_PREFETCH_FRAME)
            return false;
        if (type == PJMEDIA_JB_MISSING_FRAME) {
            // A hole at the head: wait for its retransmission while the packets behind it are young.
            unsigned k = 1;
            pjmedia_jb_slot_desc next;
            int t = PJMEDIA_JB_MISSING_FRAME;
            for (; k < 400; ++k) {
                t = pjmedia_jbuf_peek2(jb_, k, &next, &seq);
                if (t != PJMEDIA_JB_MISSING_FRAME)
                    break;
            }
            if (t != PJMEDIA_JB_NORMAL_FRAME || (now - next.arrival_ms < kWaitLossMs && k <= 200))
                return false;
            pjmedia_jbuf_remove_frame(jb_, k);
            awaiting_key_ = true;  // whatever the lost packets carried, the pictures after them lack it
            continue;
        }
        // A picture that does not start where the last one ended follows packets that never came.
        if (next_seq_ >= 0 && seq != next_seq_)
            awaiting_key_ = true;
        const int head_seq = seq;
        // Walk the picture: packets of the head's timestamp up to its marker.
        const pj_uint32_t ts = d.ts;
        const pj_int64_t first_arrival = d.arrival_ms;
        unsigned count = 0;
        bool complete = false, lost = false;
        for (unsigned k = 0; k < 400; ++k) {
            pjmedia_jb_slot_desc e;
            int t = pjmedia_jbuf_peek2(jb_, k, &e, &seq);
            if (t == PJMEDIA_JB_MISSING_FRAME) {
                lost = true;
                count = k + 1;
                continue;
            }
            if (t != PJMEDIA_JB_NORMAL_FRAME)
                break;
            if (e.ts != ts)
                break;  // the next picture began: this one ended without its marker
            count = k + 1;
            if (e.marker) {
                complete = !lost;
                break;
            }
        }
        // A picture with losses waits for retransmissions, then goes to the decoder with what arrived.
        if (!complete && now - first_arrival < kWaitLossMs)
            return false;
        if (count == 0) {
            pjmedia_jbuf_remove_frame(jb_, 1);
            continue;
        }
        std::vector<pjmedia_vid_coder_glue::packet> pkts;
        pkts.reserve(std::min(count, kMaxPictures));
        unsigned angle = 0, w = 0, h = 0;
        for (unsigned k = 0; k < count && k < kMaxPictures; ++k) {
            const pj_uint8_t* p = nullptr;
            pjmedia_jb_slot_desc e;
            int t = pjmedia_jbuf_peek(jb_, k, &p, &e);
            if (t == PJMEDIA_JB_NORMAL_FRAME && p) {
                pkts.push_back({p, e.len});
                if (!w && e.width) {
                    w = e.width, h = e.height, angle = e.angle;
                }
            } else {
                pkts.push_back({nullptr, 0});
            }
        }
        if (count > kMaxPictures)
            PJ_LOG(3, (THIS_FILE, "Discarding %u frames because array is full!", count - kMaxPictures));
        unsigned bytes = 0;
        for (const auto& p : pkts)
            bytes += unsigned(p.len);
        bool got = false;
        pj_status_t st = dec_.decode(pkts.data(), unsigned(pkts.size()), frame, &got);
        pjmedia_jbuf_remove_frame(jb_, count);
        next_seq_ = int((unsigned(head_seq) + count) & 0xffffu);
        if (st != PJ_SUCCESS || !got) {
            frame.type = PJMEDIA_FRAME_TYPE_NONE;
            frame.size = 0;
            if (st != PJ_SUCCESS) {
                ++counters_.decode_errors;
                PJ_LOG(4, (THIS_FILE, "[no-video] decode_frame in vid_stream failed: %d", st));
                request_keyframe_from_peer();
            }
            continue;
        }
        counters_.bytes_decoded += bytes;
        ++counters_.pictures_decoded;
        if (complete)
            ++counters_.pictures_complete;
        else
            ++counters_.pictures_with_loss;
        any_decoded_ = true;
        frame.disp_width = w ? w : frame.width;
        frame.disp_height = h ? h : frame.height;
        frame.timestamp = ts;
        frame.angle = angle;
        frame.call_index = call_index;
        const int quality = frame.quality_score;
        score(quality);
        // Pictures scoring below the threshold are not shown; the peer is asked for a key frame.
        if (quality < 80) {
            ++counters_.low_score_drops;
            PJ_LOG(4, (THIS_FILE, "[no-video] frame score is too low(%d < %d)", quality, 80));
            frame.type = PJMEDIA_FRAME_TYPE_NONE;
            frame.size = 0;
            request_keyframe_from_peer();
            return false;
        }
        // A picture decoded with packets missing is concealed, and every picture after it refers to it: none of
        // them is shown until a key frame decodes whole, which the peer is asked for (again each second).
        if (!complete)
            awaiting_key_ = true;
        else if (frame.key_frame)
            awaiting_key_ = false;
        if (awaiting_key_) {
            ++counters_.broken_chain_drops;
            frame.type = PJMEDIA_FRAME_TYPE_NONE;
            frame.size = 0;
            request_keyframe_from_peer();
            return false;
        }
        return true;
    }
    return false;
}

void pjmedia_vid_stream_impl::post_level(unsigned level, const char* why)
{
    if (level == posted_)
        return;
    PJ_LOG(4, (THIS_FILE, "post network indication:%u as %s.", level, why));
    posted_ = level;
    if (cb_.on_network_indication)
        cb_.on_network_indication(cb_.user_data, int(level));
}

// The network level of the received pictures: a level must hold for 2 s (levels 0 and 1) or 4 s (2 and 3)
// before it is posted.
void pjmedia_vid_stream_impl::score(int quality)
{
    const pj_int64_t now = pjm::system_clock().now_ms();
    last_scored_ms_ = now;
    unsigned level = quality > 90 ? 0 : quality > 50 ? 1 : quality > 20 ? 2 : 3;
    if (level != candidate_) {
        confirmed_ = candidate_;
        candidate_ = level;
        candidate_ms_ = now;
        return;
    }
    const pj_int64_t hold = candidate_ <= 1 ? 2000 : 4000;
    if (candidate_ != posted_ && now - candidate_ms_ > hold) {
        post_level(candidate_, "remote video quality");
        candidate_ms_ = now;
    }
}

pj_status_t pjmedia_vid_stream_impl::get_frame(pjmedia_frame& frame)
{
    frame.type = PJMEDIA_FRAME_TYPE_NONE;
    frame.size = 0;
    if (dec_paused_)
        return PJ_SUCCESS;
    std::lock_guard l(jb_m_);
    if (!jb_)
        return PJ_SUCCESS;
    const bool got = assemble(frame);
    if (!got && pjm::system_clock().now_ms() - last_scored_ms_ > kNoPictureMs) {
        candidate_ = 2;
        post_level(2, "no frame arrived");
        last_scored_ms_ = candidate_ms_ = pjm::system_clock().now_ms();
    }
    return PJ_SUCCESS;
}

// ---- reports --------------------------------------------------------------------------------------------------
void pjmedia_vid_stream_impl::report_tick()
{
    pj_uint8_t buf[400];
    unsigned len = 0;
    bool report = false;
    {
        std::lock_guard r(rtcp_m_);
        if (bitctrl_) {
            pjmedia_vid_bitctrl_on_tick(bitctrl_);  // reports that stop coming lower the target too
            // A change of bit rate alone goes straight into the encoder parameter store.
            int kbps = 0;
            if (get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KBPS, &kbps) == 0 && kbps > 0)
                bitctrl_link_->on_send_bitrate(unsigned(kbps));
        }
        if (tp_.load() && pjmedia_rtcp_build_report(&rtcp_, buf, sizeof buf, &len) == PJ_SUCCESS) {
            unsigned slen = 0;
            if (pjmedia_rtcp_build_rtcp_sdes(&rtcp_, buf + len, unsigned(sizeof buf - len), &slen, "vstrm@pj.org") ==
                PJ_SUCCESS)
                len += slen;
            report = true;
        }
    }
    // Sent with the statistics lock let go: a transport may hand the packet on at once (a loopback, a
    // peer stream in the same process), whose receive takes that stream's statistics lock; two streams
    // reporting to each other would otherwise each hold their own lock and wait for the other's. The send
    // lock is never taken under the statistics lock, so it closes no such cycle.
    if (report) {
        std::lock_guard s(report_send_m_);
        send_rtcp(buf, len);
    }
    const pj_int64_t now = pjm::system_clock().now_ms();
    const pj_int64_t span = std::max<pj_int64_t>(1, now - last_report_ms_);
    last_report_ms_ = now;
    const unsigned enc = counters_.pictures_encoded, dec = counters_.pictures_decoded;
    const unsigned sent = counters_.bytes_sent, decb = counters_.bytes_decoded;
    pjmedia_vid_bi_info bi;
    bi.fps_encode = bi.fps_send = pj_int32_t((enc - last_encoded_) * 1000 / span);
    bi.fps_decode = bi.fps_render = pj_int32_t((dec - last_decoded_) * 1000 / span);
    bi.kbps_send = bi.kbps_encode = pj_int32_t(pj_int64_t(sent - last_bytes_sent_) * 8 / span);
    bi.kbps_decode = pj_int32_t(pj_int64_t(decb - last_bytes_decoded_) * 8 / span);
    bi.w_encode = bi.w_send = pj_int32_t(enc_w_);
    bi.h_encode = bi.h_send = pj_int32_t(enc_h_);
    {
        std::lock_guard r(rtcp_m_);
        bi.rtt = pj_int32_t(pjmedia_rtcp_avg_rtt_us(&rtcp_) / 1000);
        bi.loss_remote = rtcp_.stat.peer_fraction_lost;
        bi.loss_local = rtcp_.last_fraction_lost;
    }
    last_encoded_ = enc, last_decoded_ = dec, last_bytes_sent_ = sent, last_bytes_decoded_ = decb;
    if (cb_.on_bi_info)
        cb_.on_bi_info(cb_.user_data, &bi);
}
