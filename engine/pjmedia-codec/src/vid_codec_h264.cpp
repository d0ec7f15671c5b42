/*
 * Carries video between raw I420 pictures and H.264 packet payloads, with one object holding an
 * encoder, a decoder or both. Sending runs from encode_frame through encode_whole, which leaves
 * the coded picture in enc_buf_, to encode_begin and encode_more, which cut it into payloads.
 * Receiving joins payloads in dec_buf_ and decodes them; convert_and_score then copies the picture
 * out and rates it with the packet counts the last decode left behind. An atomic status word
 * records the state of both directions, and one lock shared by all objects covers creating and
 * closing coders but not coding itself.
 */
#include "pjmedia-codec/vid_codec_h264.h"

#include "pjmedia/log.h"
#include "pjmedia/vid_enc_param.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
constexpr const char* THIS_FILE = "vid_codec_h264";
constexpr const char* STATUS_SENDER = "lumast";

// Creating, initialising, closing and destroying coders runs under this lock.
std::mutex& factory_mutex()
{
    static std::mutex m;
    return m;
}

// Expects a single bit; a combination of bits gives "?", which is why the callers go through a
// mask one bit at a time.
const char* bit_name(std::uint16_t bit)
{
    switch (bit) {
    case PJMEDIA_CODEC_ENCODER_OPENING: return "ENCODER_OPENING";
    case PJMEDIA_CODEC_ENCODER_OPENED: return "ENCODER_OPENED";
    case PJMEDIA_CODEC_ENCODER_ENCODING: return "ENCODER_ENCODING";
    case PJMEDIA_CODEC_ENCODER_CLOSING: return "ENCODER_CLOSING";
    case PJMEDIA_CODEC_DECODER_OPENING: return "DECODER_OPENING";
    case PJMEDIA_CODEC_DECODER_OPENED: return "DECODER_OPENED";
    case PJMEDIA_CODEC_DECODER_DECODING: return "DECODER_DECODING";
    case PJMEDIA_CODEC_DECODER_CLOSING: return "DECODER_CLOSING";
    default: return "?";
    }
}

// Chroma sides are rounded up, so odd sizes work: 5x3 needs 15 + 2 * (3 * 2) = 27 bytes. Widening
// to size_t first keeps the products from wrapping in unsigned.
std::size_t i420_size(unsigned w, unsigned h)
{
    return std::size_t{w} * h + 2 * (std::size_t{(w + 1) / 2} * ((h + 1) / 2));
}
} // namespace

pjmedia_h264_codec::~pjmedia_h264_codec()
{
    // close() acts only on coders that still exist, so this does nothing after an explicit close
    // of both directions.
    close(PJMEDIA_DIR_ENCODING | PJMEDIA_DIR_DECODING);
}

// Every transition is logged; transitions out of order are logged as errors but still made.
void pjmedia_h264_codec::set_bits(std::uint16_t bits)
{
    // Ends when the top bit is shifted out: 0x8000 << 1 cast back to 16 bits is 0.
    for (std::uint16_t bit = 1; bit; bit = static_cast<std::uint16_t>(bit << 1)) {
        if (!(bits & bit))
            continue;
        const std::uint16_t before = status_.load();
        // Encoder states sit in the low byte and decoder states in the high byte, so the bit's
        // value tells which group's opened, busy and closing bits to check against.
        const bool enc = bit < 0x100;
        const std::uint16_t opened = enc ? PJMEDIA_CODEC_ENCODER_OPENED : PJMEDIA_CODEC_DECODER_OPENED;
        const std::uint16_t busy = enc ? PJMEDIA_CODEC_ENCODER_ENCODING : PJMEDIA_CODEC_DECODER_DECODING;
        const std::uint16_t closing = enc ? PJMEDIA_CODEC_ENCODER_CLOSING : PJMEDIA_CODEC_DECODER_CLOSING;
        // Three orders are reported: setting a bit that is already set, coding or closing without
        // being opened, and closing while still coding.
        if (before & bit)
            PJ_LOG(3, (STATUS_SENDER, "xx error: set status... codec_status(%04x-%04x)", before, before | bit));
        else if ((bit == busy || bit == closing) && !(before & opened))
            PJ_LOG(3, (STATUS_SENDER, "xx error: !%s -> %s codec_status(%04x-%04x)", bit_name(opened), bit_name(bit),
                       before, before | bit));
        else if (bit == closing && (before & busy))
            PJ_LOG(3, (STATUS_SENDER, "xx error: %s -> %s codec_status(%04x-%04x)", bit_name(busy), bit_name(bit),
                       before, before | bit));
        // The atomic OR keeps a bit that another thread sets between the load above and this line.
        const std::uint16_t after = static_cast<std::uint16_t>(status_.fetch_or(bit) | bit);
        PJ_LOG(3, (STATUS_SENDER, "set %s... codec_status(%04x-%04x)", bit_name(bit), before, after));
    }
}

void pjmedia_h264_codec::clear_bits(std::uint16_t bits)
{
    for (std::uint16_t bit = 1; bit; bit = static_cast<std::uint16_t>(bit << 1)) {
        if (!(bits & bit))
            continue;
        // fetch_and returns the earlier word, so one atomic step both clears the bit and shows
        // whether it was set.
        const std::uint16_t before = status_.fetch_and(static_cast<std::uint16_t>(~bit));
        if (!(before & bit))
            PJ_LOG(3, (STATUS_SENDER, "xx error: clear status... codec_status(%04x-%04x)", before, before));
        PJ_LOG(3, (STATUS_SENDER, "clear %s... codec_status(%04x-%04x)", bit_name(bit), before,
                   static_cast<std::uint16_t>(before & ~bit)));
    }
}

// Checks the sizes, makes the packetizer, creates and initialises the coders under the lock, then
// sizes the buffers. Each step runs only while st reports success, and a failure in either
// direction releases both coders.
pj_status_t pjmedia_h264_codec::open(const pjmedia_h264_codec_param& param)
{
    // A size is required only for a direction that is being opened.
    if ((param.dir & PJMEDIA_DIR_ENCODING) && (param.enc_width == 0 || param.enc_height == 0))
        return PJ_EINVAL;
    if ((param.dir & PJMEDIA_DIR_DECODING) && (param.dec_width == 0 || param.dec_height == 0))
        return PJ_EINVAL;
    alarm_.reset();
    param_ = param;
    const bool enc = param.dir & PJMEDIA_DIR_ENCODING;
    const bool dec = param.dir & PJMEDIA_DIR_DECODING;
    set_bits(static_cast<std::uint16_t>((enc ? PJMEDIA_CODEC_ENCODER_OPENING : 0) |
                                        (dec ? PJMEDIA_CODEC_DECODER_OPENING : 0)));
    // A payload limit below 3, including 0, is raised to 3. The result is examined only inside the
    // locked block, where a failure skips both coders.
    pj_status_t st = pjmedia_h264_packetizer_create(std::max(param.enc_mtu, 3u), 1, &pktz_);
    {
        std::lock_guard g(factory_mutex());
        pjmedia_vid_codec_h264_plugin_register();
        if (st == PJ_SUCCESS && enc) {
            int threads = 0;
            const int level = pjmedia_vid_codec_device_level(param.device, param.enc_width, param.enc_height, &threads);
            PJ_LOG(4, (THIS_FILE, "ffmpeg encode level and thread, max_fps %u, cpu_core %u, cpu_frequency_MHz %u, cpu_mips %u",
                       param.device.max_fps, param.device.cpu_cores, param.device.cpu_mhz, param.device.mips));
            PJ_LOG(4, (THIS_FILE, "ffmpeg encode level and thread %d %d", level, threads));
            st = pjmedia_vid_codec_plugin_create_encoder(0, nullptr, "FFEncoder", &enc_);
            if (st == 0)
                st = pjmedia_vid_codec_plugin_init(enc_.get(), static_cast<int>(param.enc_width),
                                                   static_cast<int>(param.enc_height));
            if (st == 0) {
                // 512000 bit/s is kept as 512, the value apply_param_store() later compares with
                // to spot a change.
                enc_kbps_ = param.avg_bps / 1000;
                // Integer division: 30000/1001 gives 29. A zero denominator gives 0, and then no
                // frame rate is passed on.
                enc_fps_ = param.fps_den ? param.fps_num / param.fps_den : 0;
                pjmedia_vid_codec_plugin_set_param(enc_.get(), 1006, static_cast<int>(enc_kbps_));
                if (enc_fps_)
                    pjmedia_vid_codec_plugin_set_param(enc_.get(), 1005, static_cast<int>(enc_fps_));
            }
        }
        if (st == 0 && dec) {
            st = pjmedia_vid_codec_plugin_create_decoder(0, nullptr, "FFDecoder", &dec_);
            if (st == 0)
                st = pjmedia_vid_codec_plugin_init(dec_.get(), static_cast<int>(param.dec_width),
                                                   static_cast<int>(param.dec_height));
        }
    }
    if (st != 0) {
        PJ_LOG(3, (THIS_FILE, "H.264 codec open failed: %d", st));
        // Masked with the current status so that only bits really set are cleared; clearing an
        // unset one would be logged as an error.
        clear_bits(static_cast<std::uint16_t>(status_.load() & (PJMEDIA_CODEC_ENCODER_OPENING | PJMEDIA_CODEC_DECODER_OPENING)));
        // The earlier guard ended with its block. The mutex is not recursive, so taking it again
        // inside that block would deadlock.
        std::lock_guard g(factory_mutex());
        enc_.reset();
        dec_.reset();
        // Negative codes from the coder layer become PJ_EUNKNOWN; positive ones are passed on as
        // they are.
        return st < 0 ? PJ_EUNKNOWN : st;
    }
    // Room for one raw picture but at least 4096 bytes: 16x16 needs only 384, and a small coded
    // picture can be larger than its raw form.
    if (enc)
        enc_buf_.assign(std::max<std::size_t>(i420_size(param.enc_width, param.enc_height), 4096), 0);
    if (dec)
        dec_buf_.assign(std::max<std::size_t>(i420_size(param.dec_width, param.dec_height), 4096), 0);
    // -1 makes the first GOP values read from the store count as changed, so a newly opened
    // encoder receives them.
    last_gop_min_ = last_gop_ = -1;
    enc_size_ = enc_pos_ = 0;
    if (enc) {
        clear_bits(PJMEDIA_CODEC_ENCODER_OPENING);
        set_bits(PJMEDIA_CODEC_ENCODER_OPENED);
    }
    if (dec) {
        clear_bits(PJMEDIA_CODEC_DECODER_OPENING);
        set_bits(PJMEDIA_CODEC_DECODER_OPENED);
    }
    return PJ_SUCCESS;
}

pj_status_t pjmedia_h264_codec::close(unsigned dir)
{
    const bool enc = (dir & PJMEDIA_DIR_ENCODING) && enc_;
    const bool dec = (dir & PJMEDIA_DIR_DECODING) && dec_;
    // Leaves before the status is touched, so closing twice succeeds and logs no false transition.
    if (!enc && !dec)
        return PJ_SUCCESS;
    alarm_.reset();
    set_bits(static_cast<std::uint16_t>((enc ? PJMEDIA_CODEC_ENCODER_CLOSING : 0) |
                                        (dec ? PJMEDIA_CODEC_DECODER_CLOSING : 0)));
    {
        std::lock_guard g(factory_mutex());
        if (enc) {
            pjmedia_vid_codec_plugin_close(enc_.get());
            pjmedia_vid_codec_plugin_destroy(&enc_);
        }
        if (dec) {
            pjmedia_vid_codec_plugin_close(dec_.get());
            pjmedia_vid_codec_plugin_destroy(&dec_);
        }
    }
    // Opened is cleared together with closing, and only after the coder is gone, so the status
    // shows both bits while the close is running.
    const std::uint16_t enc_bits = PJMEDIA_CODEC_ENCODER_CLOSING | PJMEDIA_CODEC_ENCODER_OPENED;
    const std::uint16_t dec_bits = PJMEDIA_CODEC_DECODER_CLOSING | PJMEDIA_CODEC_DECODER_OPENED;
    clear_bits(static_cast<std::uint16_t>(status_.load() & ((enc ? enc_bits : 0) | (dec ? dec_bits : 0))));
    return PJ_SUCCESS;
}

// Run-time values from the encoder parameter store: the bitrate controller's bit rate when it changed,
// a pending key-frame request (taken out of the store), and the GOP values whenever they differ from
// the last ones applied. The controller's frame rate is not given to the encoder: nothing makes the
// pictures follow it (they come at the stream's rate, which the encoder was opened with), and an
// encoder told a lower rate than its pictures come at gives each of them a larger share of the bit
// rate, overshooting it by the ratio of the two.
void pjmedia_h264_codec::apply_param_store()
{
    int w = 0, h = 0, fps = 0, kbps = 0;
    if (pjmedia_vid_enc_take_schema(&w, &h, &fps, &kbps) == 1) {
        // Zero or negative rates are ignored, and an unchanged one is not sent again.
        if (kbps > 0 && static_cast<unsigned>(kbps) != enc_kbps_) {
            enc_kbps_ = static_cast<unsigned>(kbps);
            pjmedia_vid_codec_plugin_set_param(enc_.get(), 1006, kbps);
        }
    }
    int v = 0;
    if (get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KEYFRAME, &v) == 0 && v) {
        pjmedia_vid_codec_plugin_set_param(enc_.get(), 1007, 1);
        // Reset after it is passed on, so one request gives one key frame instead of one at every
        // picture.
        set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KEYFRAME, 0);
    }
    if (get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_GOP_MIN, &v) == 0 && v != last_gop_min_) {
        // Remembered so that the encoder is called when the value changes and not for each
        // picture.
        last_gop_min_ = v;
        pjmedia_vid_codec_plugin_set_param(enc_.get(), 1008, v);
    }
    if (get_video_encoder_param(PJMEDIA_VID_ENC_PARAM_GOP, &v) == 0 && v != last_gop_) {
        last_gop_ = v;
        pjmedia_vid_codec_plugin_set_param(enc_.get(), 1009, v);
    }
}

// Leaves one coded picture in enc_buf_, replacing the one before it, so its payloads must be
// fetched before the next call. The stored parameters are applied first so that they count for
// this picture.
pj_status_t pjmedia_h264_codec::encode_whole(bool force_keyframe, const VideoCodecFFMPEG_picture& in,
                                             std::size_t* out_size, bool* out_key)
{
    if (!enc_)
        return PJ_EINVALIDOP;
    apply_param_store();
    if (force_keyframe)
        pjmedia_vid_codec_plugin_set_param(enc_.get(), 1007, 1);
    bool key = false;
    const int n = pjmedia_vid_codec_plugin_encode(enc_.get(), in, enc_buf_.data(), enc_buf_.size(), &key);
    if (n < 0 || n == PJMEDIA_CODEC_EFAILED) {
        PJ_LOG(5, (THIS_FILE, "ffmpeg err %d", n));
        // With both at 0, encode_more() reports PJ_EEOF instead of handing out bytes of the
        // previous picture.
        enc_size_ = enc_pos_ = 0;
        return PJMEDIA_CODEC_EFAILED;
    }
    // n may be 0 when the encoder produced nothing. That is still success, and encode_more() then
    // answers PJ_EEOF at once.
    enc_size_ = static_cast<std::size_t>(n);
    enc_pos_ = 0;
    enc_key_ = key;
    if (out_size)
        *out_size = enc_size_;
    if (out_key)
        *out_key = key;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_h264_codec::encode_frame(bool force_keyframe, const std::uint8_t* buf, std::size_t len,
                                             std::size_t* out_size, bool* out_key)
{
    if (!enc_)
        return PJ_EINVALIDOP;
    const unsigned w = param_.enc_width, h = param_.enc_height;
    const std::size_t need = i420_size(w, h);
    // The buffer must hold a whole picture of the size given at open; extra bytes at its end are
    // ignored.
    if (!buf || len < need) {
        ++short_frames_;
        PJ_LOG(4, (THIS_FILE, "picture of %zu bytes refused: %ux%u needs %zu", len, w, h, need));
        return PJ_EINVAL;
    }
    const std::size_t luma = std::size_t{w} * h, chroma = std::size_t{(w + 1) / 2} * ((h + 1) / 2);
    VideoCodecFFMPEG_picture pic;
    pic.plane[0] = const_cast<std::uint8_t*>(buf); // read only: the encoder copies the planes
    // The planes lie back to back without row padding: at 640x480 the second starts at 307200 and
    // the third at 384000.
    pic.plane[1] = pic.plane[0] + luma;
    pic.plane[2] = pic.plane[1] + chroma;
    pic.stride[0] = static_cast<int>(w);
    pic.stride[1] = pic.stride[2] = static_cast<int>((w + 1) / 2);
    pic.width = static_cast<int>(w);
    pic.height = static_cast<int>(h);
    return encode_whole(force_keyframe, pic, out_size, out_key);
}

// Starts at the first payload of the picture encode_whole() left; the caller goes on with
// encode_more() while has_more is true.
pj_status_t pjmedia_h264_codec::encode_begin(std::size_t capacity, const std::uint8_t** payload, std::size_t* len,
                                             bool* has_more)
{
    enc_pos_ = 0;
    return encode_more(capacity, payload, len, has_more);
}

pj_status_t pjmedia_h264_codec::encode_more(std::size_t capacity, const std::uint8_t** payload, std::size_t* len,
                                            bool* has_more)
{
    if (!payload || !len)
        return PJ_EINVAL;
    // Set before the early returns, so a caller that looks at it after an error does not go on
    // looping.
    if (has_more)
        *has_more = false;
    if (enc_pos_ >= enc_size_)
        return PJ_EEOF;
    const pj_status_t st = pjmedia_h264_packetize(&pktz_, enc_buf_.data(), enc_size_, &enc_pos_, payload, len);
    if (st != PJ_SUCCESS)
        return st;
    // The payload size follows the limit given at open, not capacity, which is only checked here;
    // callers should therefore offer at least that limit.
    if (*len > capacity)
        return PJMEDIA_CODEC_EFRMTOOSHORT;
    if (has_more)
        *has_more = enc_pos_ < enc_size_;
    return PJ_SUCCESS;
}

// Joins the payloads of one picture, in the order given, and decodes the result. Damaged payloads
// do not stop it: what could be unpacked is still decoded, and the counts kept here lower the
// score later.
pj_status_t pjmedia_h264_codec::decode(const packet* packets, unsigned count, pjmedia_vid_decoded* out)
{
    if (!dec_ || !packets || count == 0 || !out)
        return PJ_EINVAL;
    // A separate packetizer for receiving, so the state of pktz_, used for sending, is not
    // disturbed.
    pjmedia_h264_packetizer rx;
    pjmedia_h264_packetizer_create(std::max(param_.enc_mtu, 3u), 1, &rx);
    std::size_t pos = 0;
    unsigned good = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t before = pos;
        const pj_status_t st = pjmedia_h264_unpacketize(&rx, packets[i].data, packets[i].len, dec_buf_.data(),
                                                        dec_buf_.size(), &pos);
        if (st == PJ_ETOOSMALL) {
            PJ_LOG(5, (THIS_FILE, "Decoding buffer overflow"));
            // Stops at the first payload that does not fit; the bytes gathered before it are still
            // decoded.
            break;
        }
        if (st != PJ_SUCCESS) {
            ++unpack_errors_;
            PJ_LOG(5, (THIS_FILE, "Unpacketize error"));
            continue;
        }
        // Counts only payloads that added bytes: of 10 packets with one refused, good is 9 at
        // most.
        if (pos > before)
            ++good;
    }
    expected_ = count;
    good_ = good;
    set_bits(PJMEDIA_CODEC_DECODER_DECODING);
    const int rc = pjmedia_vid_codec_plugin_decode(dec_.get(), dec_buf_.data(), pos, good, count, out);
    clear_bits(PJMEDIA_CODEC_DECODER_DECODING);
    if (rc != 0) {
        PJ_LOG(2, (THIS_FILE, "[no-video] codec decode failed: %d", rc));
        // Negative decoder results become PJMEDIA_CODEC_EBADBITSTREAM, and positive ones are
        // returned unchanged.
        return rc < 0 ? PJMEDIA_CODEC_EBADBITSTREAM : rc;
    }
    return PJ_SUCCESS;
}

// Belongs directly after the decode() that produced d, because good_ and expected_ describe the
// most recent call only.
pj_status_t pjmedia_h264_codec::convert_and_score(const pjmedia_vid_decoded& d, pjmedia_h264_frame* frame)
{
    if (!frame)
        return PJ_EINVAL;
    if (!d.got_picture || d.picture.width < 1 || d.picture.height < 1)
        return PJ_ENOTSUP;
    // A score below 100 from the decoder stands as it is. Only a full score is worked out again
    // from the packet counts, which can reveal loss the decoder did not report.
    int score = d.quality;
    if (score < 100)
        PJ_LOG(5, (THIS_FILE, "[jump-frame] decoded quality:%d", score));
    else {
        score = pjmedia_h264_packet_score(score, good_, expected_);
        if (score < 100)
            PJ_LOG(5, (THIS_FILE, "[jump-frame] recalculate quality:%d", score));
    }
    // Written before the capacity test, so the caller has the quality even when the result is
    // PJ_ETOOSMALL.
    frame->quality = std::clamp(score, 0, 100);
    const auto w = static_cast<unsigned>(d.picture.width), h = static_cast<unsigned>(d.picture.height);
    const std::size_t need = i420_size(w, h);
    if (need > frame->capacity || !frame->buf)
        return PJ_ETOOSMALL;
    std::uint8_t* dst = frame->buf;
    const unsigned pw[3] = {w, (w + 1) / 2, (w + 1) / 2};
    const unsigned ph[3] = {h, (h + 1) / 2, (h + 1) / 2};
    for (int p = 0; p < 3; ++p)
        for (unsigned r = 0; r < ph[p]; ++r) {
            // Copies only the visible width and drops the padding: with width 640 and stride 704,
            // 640 bytes are taken per row. The signed cast keeps the offset right for a negative
            // stride.
            std::memcpy(dst, d.picture.plane[p] + std::ptrdiff_t(r) * d.picture.stride[p], pw[p]);
            dst += pw[p];
        }
    frame->size = need;
    frame->width = w;
    frame->height = h;
    // The first picture is not reported as a change, because both remembered sides are still 0.
    frame->size_changed = (last_w_ || last_h_) && (w != last_w_ || h != last_h_);
    if (frame->size_changed)
        PJ_LOG(4, (THIS_FILE, "decoded video frame size is changed from %ux%u to %ux%u.", last_w_, last_h_, w, h));
    last_w_ = w;
    last_h_ = h;
    return PJ_SUCCESS;
}
