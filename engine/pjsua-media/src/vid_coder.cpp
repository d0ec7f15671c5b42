/*
 * Adapts the H.264 codec to the video stream, with separate codec objects for encoding and
 * decoding, and lists the available codecs for SDP. To send, a picture is encoded first and its
 * payloads are then fetched one by one, the first call starting the packetising and later ones
 * continuing it. To receive, the packets of one picture are decoded together and the result is
 * converted to I420 in the caller's frame. Each direction must be opened before use and can be
 * reopened without touching the other. There is no locking here, so callers must serialise their
 * calls.
 */
#include "pjsua-media/vid_coder.h"

#include "pjmedia-codec/vid_codec_factory.h"
#include "pjmedia-codec/vid_codec_h264.h"
#include "pjmedia-sdp/sdp_ktrl.h"

#include <array>
#include <vector>

struct pjmedia_vid_coder_glue::impl {
    pjmedia_h264_codec enc, dec;
    bool enc_open = false, dec_open = false;
    // Kept between decode calls so that its storage is reused.
    std::vector<pjmedia_h264_codec::packet> pkts;
};

pjmedia_vid_coder_glue::pjmedia_vid_coder_glue() : d_(std::make_unique<impl>()) {}
pjmedia_vid_coder_glue::~pjmedia_vid_coder_glue() = default;

pj_status_t pjmedia_vid_coder_glue::open_encoder(unsigned w, unsigned h, unsigned fps_num, unsigned fps_den,
                                                 unsigned avg_bps, unsigned max_bps, unsigned mtu)
{
    // Opening again is how the picture size changes, so any earlier encoder is closed first. If
    // the open then fails, the old one is gone too and no encoder is open.
    close_encoder();
    pjmedia_h264_codec_param p;
    p.dir = PJMEDIA_DIR_ENCODING;
    p.enc_width = w;
    p.enc_height = h;
    p.fps_num = fps_num;
    p.fps_den = fps_den;
    p.avg_bps = avg_bps;
    p.max_bps = max_bps;
    p.enc_mtu = mtu;
    pj_status_t st = d_->enc.open(p);
    d_->enc_open = st == PJ_SUCCESS;
    return st;
}

void pjmedia_vid_coder_glue::close_encoder()
{
    if (d_->enc_open)
        d_->enc.close(PJMEDIA_DIR_ENCODING);
    d_->enc_open = false;
}

pj_status_t pjmedia_vid_coder_glue::encode(bool force_key, const std::uint8_t* buf, std::size_t len,
                                           std::size_t* out_size, bool* key)
{
    // Yields no payloads itself; an out_size of 0 with success means the encoder held the picture
    // back, and there is nothing to fetch.
    return d_->enc.encode_frame(force_key, buf, len, out_size, key);
}

pj_status_t pjmedia_vid_coder_glue::next_payload(bool first, std::size_t capacity, const std::uint8_t** payload,
                                                 std::size_t* len, bool* more)
{
    return first ? d_->enc.encode_begin(capacity, payload, len, more) : d_->enc.encode_more(capacity, payload, len, more);
}

pj_status_t pjmedia_vid_coder_glue::open_decoder(unsigned w, unsigned h, unsigned mtu)
{
    close_decoder();
    pjmedia_h264_codec_param p;
    p.dir = PJMEDIA_DIR_DECODING;
    p.dec_width = w;
    p.dec_height = h;
    // The codec takes the packet size limit through this field for decoding as well.
    p.enc_mtu = mtu;
    pj_status_t st = d_->dec.open(p);
    d_->dec_open = st == PJ_SUCCESS;
    return st;
}

void pjmedia_vid_coder_glue::close_decoder()
{
    if (d_->dec_open)
        d_->dec.close(PJMEDIA_DIR_DECODING);
    d_->dec_open = false;
}

// Success with got false means no picture came out of these packets, which is not an error. The
// frame is valid only when got is true.
pj_status_t pjmedia_vid_coder_glue::decode(const packet* packets, unsigned count, pjmedia_frame& out, bool* got)
{
    *got = false;
    d_->pkts.clear();
    // A lost packet keeps its place as a null entry of length 0, so the codec can see where the
    // gap is.
    for (unsigned i = 0; i < count; ++i)
        d_->pkts.push_back({packets[i].data, packets[i].data ? packets[i].len : 0});
    pjmedia_vid_decoded decoded;
    pj_status_t st = d_->dec.decode(d_->pkts.data(), count, &decoded);
    if (st != PJ_SUCCESS || !decoded.got_picture)
        return st;
    // The size comes from the decoded picture, not from the size the decoder was opened with,
    // since the peer may change it.
    const auto w = unsigned(decoded.picture.width), h = unsigned(decoded.picture.height);
    pjmedia_h264_frame f;
    // Chroma sides round up, so odd sizes fit: 5x3 needs 15 bytes of luma and twice 3x2 of chroma,
    // 27 in all, where w*h*3/2 would give 22.
    f.capacity = std::size_t{w} * h + 2 * (std::size_t{(w + 1) / 2} * ((h + 1) / 2));
    f.buf = out.reserve(f.capacity);
    st = d_->dec.convert_and_score(decoded, &f);
    if (st != PJ_SUCCESS)
        return st;
    out.type = PJMEDIA_FRAME_TYPE_VIDEO;
    out.buf = out.own.data();
    out.size = f.size;
    out.fmt_id = PJMEDIA_VID_FMT_I420;
    out.width = f.width;
    out.height = f.height;
    out.vis_width = out.vis_height = 0;
    out.size_changed = f.size_changed;
    out.quality_score = f.quality;
    // Bit 0 of the flags marks a key picture; the stream relies on it to end its wait for one
    // after losses.
    out.key_frame = (decoded.picture.flags & 1u) != 0;
    *got = true;
    return PJ_SUCCESS;
}

unsigned pjmedia_vid_coder_glue::unpacketize_errors() const { return d_->dec.unpacketize_errors(); }

// Fills at most max entries and returns how many; 0 for a null array or when the codec factory
// can't start.
unsigned pjmedia_vid_codec_mgr_sdp_codecs(pjmedia_sdp_codec_desc* out, unsigned max)
{
    if (!out || pjmedia_codec_ffmpeg_vid_init() != PJ_SUCCESS)
        return 0;
    std::array<pjmedia_vid_codec_info, PJMEDIA_CODEC_FFMPEG_MAX_CODECS> info;
    const unsigned count = pjmedia_codec_ffmpeg_enum_codecs(info.data(), unsigned(info.size()));
    unsigned n = 0;
    for (unsigned i = 0; i < count && n < max; ++i) {
        const pjmedia_vid_codec_info& c = info[i];
        pjmedia_sdp_codec_desc d;
        d.enc_name = c.encoding_name;  // the factory's table lives as long as the process
        d.pt = c.pt;
        d.clock_rate = c.clock_rate;
        d.rtp_packing = (c.packings & PJMEDIA_VID_PACKING_PACKETS) != 0;
        // An exact match: a codec that works in one direction only doesn't count.
        d.enc_and_dec = c.dir == 3;
        d.max_bps = c.max_bps;
        pjmedia_vid_codec_default_param def;
        // Decoding parameters are used because an SDP fmtp line tells the peer what this side can
        // receive. Without defaults the codec is still listed, with no parameters.
        if (pjmedia_codec_ffmpeg_default_attr(c.encoding_name, c.pt, PJMEDIA_VID_PACKING_PACKETS, &def) == PJ_SUCCESS) {
            for (unsigned k = 0; k < def.dec_fmtp_count && d.fmtp.count < PJMEDIA_SDP_FMTP_MAX_PARAMS; ++k)
                d.fmtp.param[d.fmtp.count++] = {def.dec_fmtp[k].first, def.dec_fmtp[k].second, false};
        }
        int efr = 0, dfr = 0, dadr = 0;
        pjmedia_codec_ffmpeg_get_capability(c.encoding_name, c.pt, &efr, &dfr, &dadr);  // none: all flags off
        d.efr = efr != 0;
        d.dfr = dfr != 0;
        d.dadr = dadr != 0;
        out[n++] = d;
    }
    return n;
}
