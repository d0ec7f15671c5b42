/*
 * Encodes pictures with libx264 and decodes H.264 units, both through libavcodec and behind the
 * one interface the two create functions return. A coder is created, which allocates its context,
 * frame and packet, and must be opened before it takes pictures or units. Encoder settings wait in
 * members and in the context until open() turns them into context fields and an x264 option
 * string. Later rate changes are seen by the next encode, which may replace the library encoder.
 * The decoder copies each unit into a padded buffer and hands out pointers to the planes of its
 * own frame.
 */
#include "pjmedia-codec/vid_codec_ffmpeg.h"

#include "pjmedia/log.h"

#include <cstdint>

#include "pjmedia-av/av_calls.h"

#include <algorithm>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {
constexpr const char* THIS_FILE = "VideoCodecFFMPEG";

// Opening a library context is not safe to run concurrently; every open goes through this lock.
std::mutex& open_mutex()
{
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe, so the lock exists for whichever coder opens first.
    static std::mutex m;
    return m;
}

// The lock is held for the whole avcodec_open2 call, so a slow open in one coder delays an open in
// another.
int serialised_open(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** opts)
{
    std::lock_guard lock(open_mutex());
    return lav::avcodec_open2(ctx, codec, opts);
}

// Speed settings by complexity level. libavcodec 5.1 no longer has the context fields coder_type,
// me_method, partitions, the flags2 bits for fast P-skip and 8x8 DCT, nor the DCT-decimation field, and
// libx264 ignores the loop-filter flag, me_range, me_subpel_quality, refs, trellis and me_cmp's chroma
// bit; all of them go to libx264 through "x264-params":
//   loop filter -> deblock, coder type -> cabac, intra/inter partitions -> partitions,
//   motion-estimation method -> me (dia / umh), motion range -> merange, sub-pixel quality -> subme,
//   reference frames -> ref, trellis -> trellis, chroma motion (me_cmp 0x100) -> chroma-me,
//   fast P-skip -> fast-pskip, 8x8 DCT -> 8x8dct, DCT decimation -> dct-decimate.
// The slice size limit goes as "slice-max-size"; profile, preset, tune and intra refresh are libx264's
// private options of those names.
constexpr const char* complexity_rows[12] = {
    "deblock=0:cabac=0:partitions=none:me=dia:merange=16:subme=0:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=0:cabac=0:partitions=none:me=dia:merange=16:subme=0:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=0:partitions=none:me=umh:merange=16:subme=0:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=1:partitions=none:me=umh:merange=16:subme=0:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=1:partitions=i4x4:me=umh:merange=20:subme=3:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=1:partitions=i4x4,p8x8:me=umh:merange=20:subme=1:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=1:partitions=i4x4,p8x8:me=umh:merange=20:subme=2:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=1:partitions=i4x4,p8x8:me=umh:merange=24:subme=3:ref=1:trellis=0:chroma-me=1:fast-pskip=1:8x8dct=0:dct-decimate=0",
    "deblock=1:cabac=1:partitions=i4x4,p8x8:me=umh:merange=24:subme=4:ref=1:trellis=2:chroma-me=1:fast-pskip=1:8x8dct=0:dct-decimate=1",
    "deblock=1:cabac=1:partitions=i4x4,p8x8:me=umh:merange=24:subme=5:ref=1:trellis=2:chroma-me=1:fast-pskip=1:8x8dct=0:dct-decimate=1",
    "deblock=1:cabac=1:partitions=i4x4,i8x8,p8x8:me=umh:merange=24:subme=10:ref=1:trellis=2:chroma-me=1:fast-pskip=1:8x8dct=1:dct-decimate=1",
    "deblock=1:cabac=0:partitions=i4x4,p8x8:me=dia:merange=16:subme=1:ref=1:trellis=0:chroma-me=0:fast-pskip=1:8x8dct=0:dct-decimate=0",
};

// The free function nulls the pointer whose address it gets; here that is only the deleter's own
// copy. Freeing the context also closes the codec.
struct ContextDeleter {
    void operator()(AVCodecContext* c) const { lav::avcodec_free_context(&c); }
};
// Freeing a frame drops its buffer references, so plane pointers taken from it must not be used
// after that.
struct FrameDeleter {
    void operator()(AVFrame* f) const { lav::av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { lav::av_packet_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// The library's own messages go to the engine log (level 5, or 4 for its errors) instead of stderr.
void av_log_to_engine(void*, int level, const char* fmt, va_list args)
{
    // Library levels grow as messages matter less: this keeps warnings and errors and drops info,
    // verbose and debug text.
    if (level > AV_LOG_WARNING)
        return;
    char line[512];
    // A long message is cut to 511 characters but still ends in a null, which the strlen below
    // relies on.
    std::vsnprintf(line, sizeof line, fmt, args);
    std::size_t n = std::strlen(line);
    // Removes all trailing line ends. The n > 0 test comes first, so a text of nothing but
    // newlines never reads before the buffer.
    while (n > 0 && line[n - 1] == '\n')
        line[--n] = 0;
    PJ_LOG(level <= AV_LOG_ERROR ? 4 : 5, ("libavcodec", "%s", line));
}

void route_library_log()
{
    // The callback is global to the library, so one installation serves every coder; call_once
    // makes simultaneous first callers wait until it is in place.
    static std::once_flag once;
    std::call_once(once, [] { lav::av_log_set_callback(&av_log_to_engine); });
}

// libavcodec only warns about an "x264-params" entry libx264 cannot parse and opens anyway; check
// every entry with libx264 first, so a bad setting fails the open instead of being dropped.
bool x264_params_valid(const std::string& params)
{
    // A scratch parameter set used only for the check. Its contents are thrown away, and the
    // encoder gets the original string.
    x264_param_t p;
    lav::x264_param_default(&p);
    std::size_t start = 0;
    while (start < params.size()) {
        // Walks the colon-separated list: in "deblock=1:cabac=0" the first item ends at 9 and the
        // next starts at 10. The last item ends at the string's size, so start then lies beyond it
        // and the loop stops.
        std::size_t end = params.find(':', start);
        if (end == std::string::npos)
            end = params.size();
        const std::string item = params.substr(start, end - start);
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // Without '=' eq is npos, the key is the whole item and the value "1", so a bare name
        // switches its option on.
        const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (lav::x264_param_parse(&p, key.c_str(), value.c_str()) != 0) {
            PJ_LOG(4, (THIS_FILE, "encoder setting refused by libx264: %s", item.c_str()));
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string av_error_text(int err)
{
    // Zeroed and passed with its size, so the result is a terminated string for any error code.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    lav::av_strerror(err, buf, sizeof buf);
    return buf;
}

// What encoder and decoder share: the library's coder, its context, one frame and one packet.
class FFCoder : public VideoCodecFFMPEG {
public:
    // The context goes as well, so set_param and get_param answer -1 from here on; frame and
    // packet stay until the object is destroyed.
    int close() override
    {
        ctx_.reset();
        opened_ = false;
        return 0;
    }

protected:
    // Has to succeed before anything uses ctx_. A null codec means the linked libavcodec lacks
    // that coder. After a partial failure the smart pointers free what was allocated when the
    // caller drops the object.
    bool alloc(const AVCodec* codec)
    {
        route_library_log();
        codec_ = codec;
        if (!codec_)
            return false;
        ctx_.reset(lav::avcodec_alloc_context3(codec_));
        frame_.reset(lav::av_frame_alloc());
        pkt_.reset(lav::av_packet_alloc());
        return ctx_ && frame_ && pkt_;
    }
    // Width and height, the parameters both sides answer; false for another id.
    bool set_size(int id, int v)
    {
        // The coded size is written along with the visible one so that the two agree until the
        // library sets them itself.
        if (id == VCF_PARAM_WIDTH)
            ctx_->width = ctx_->coded_width = v;
        else if (id == VCF_PARAM_HEIGHT)
            ctx_->height = ctx_->coded_height = v;
        else
            return false;
        return true;
    }
    // False means the id is not a size and *v is untouched, so the caller goes on to its own ids.
    bool get_size(int id, int* v) const
    {
        if (id != VCF_PARAM_WIDTH && id != VCF_PARAM_HEIGHT)
            return false;
        *v = id == VCF_PARAM_WIDTH ? ctx_->width : ctx_->height;
        return true;
    }

    // Kept after alloc() because reopen_for_rate() needs the same codec for a second context.
    const AVCodec* codec_ = nullptr;
    ContextPtr ctx_;
    FramePtr frame_;
    PacketPtr pkt_;
    bool opened_ = false;
};

// The settings live in members, outside the context, so a replacement library encoder can be given
// the same ones.
class FFEncoder final : public FFCoder {
public:
    // Separate from construction so that failure can be reported. Asking for libx264 by name
    // matters because the x264 options set in open() are understood by that encoder, not by
    // another H.264 encoder in the library.
    bool create()
    {
        if (!alloc(lav::avcodec_find_encoder_by_name("libx264")))
            return false;
        set_defaults();
        return true;
    }
    std::string_view name() const override { return "FFEncoder"; }

    // Returns 0 or a negative library error, and refuses a second open while one is in force. The
    // context's size, bit rate and time base must hold their wanted values by now, since the
    // level, the rate limits and the speed row are worked out from them.
    int open(int width, int height) override
    {
        AVCodecContext* c = ctx_.get();
        if (opened_)
            return AVERROR(EINVAL);
        // Sizes below 1 leave those in the context alone; reopen_for_rate() relies on this when it
        // calls open(0, 0).
        if (width >= 1 && height >= 1) {
            c->width = c->coded_width = width;
            c->height = c->coded_height = height;
        }
        // A negative value means none was chosen: 640x360 has 230400 pixels and gets level 7,
        // 1280x720 has 921600 and gets 2. The result is stored, so a reopened encoder uses the
        // same row.
        if (complexity_ < 0)
            complexity_ = VideoCodecFFMPEG_auto_complexity(c->width, c->height);
        std::string params = VideoCodecFFMPEG_complexity_params(complexity_);
        // A limit of 1200 appends ":slice-max-size=1200"; 0 appends nothing.
        if (slice_max_ > 0)
            params += ":slice-max-size=" + std::to_string(slice_max_);
        if (!x264_params_valid(params))
            return AVERROR(EINVAL);
        // Depends on bit rate as well as size: 352x288 at 400000 bit/s gives 22, 640x360 at that
        // rate gives 32.
        c->level = VideoCodecFFMPEG_h264_level(c->width, c->height, c->bit_rate);
        c->thread_count = threads_;
        // The default ratio of 80 gives 100 / 80 = 1.25. set_param keeps the ratio within 50 to
        // 150, so the divisor is never zero.
        c->i_quant_factor = 100.0f / static_cast<float>(qp_ratio_);
        // tolerance_ is a percentage: 20 percent of 400000 is 80000. The product is formed in 64
        // bits and capped because the field is an int.
        c->bit_rate_tolerance = static_cast<int>(std::min<long long>(1ll * tolerance_ * c->bit_rate / 100, INT32_MAX));
        set_vbv(c);
        // The library sees 250 during the open whatever gop_ holds; gop_ is put back straight
        // afterwards, on failure too.
        c->gop_size = 250;
        AVDictionary* opts = nullptr;
        lav::av_dict_set(&opts, "profile", "main", 0);
        lav::av_dict_set(&opts, "preset", "veryfast", 0);
        lav::av_dict_set(&opts, "tune", "animation+zerolatency", 0);
        lav::av_dict_set(&opts, "intra-refresh", "1", 0);
        lav::av_dict_set(&opts, "x264-params", params.c_str(), 0);
        const int rc = serialised_open(c, codec_, &opts);
        // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed on
        // both outcomes.
        lav::av_dict_free(&opts);
        c->gop_size = gop_;
        if (rc < 0) {
            PJ_LOG(4, (THIS_FILE, "encoder open %dx%d failed: %s", c->width, c->height, av_error_text(rc).c_str()));
            return rc;
        }
        opened_ = true;
        // These are the values reopen_for_rate() compares with, so they are recorded only once an
        // open has succeeded.
        open_time_base_ = c->time_base;
        open_bit_rate_ = c->bit_rate;
        open_keyint_min_ = c->keyint_min;
        coded_since_open_ = 0;
        return 0;
    }

private:
    // The context's values at creation.
    void set_defaults()
    {
        AVCodecContext* c = ctx_.get();
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, 10};
        c->framerate = AVRational{10, 1};
        c->bit_rate = 400000;
        // This and the 1.25 below are what the default tolerance_ of 20 and qp_ratio_ of 80 give
        // at 400000 bit/s; open() works both out again from the current settings.
        c->bit_rate_tolerance = 80000;
        c->i_quant_factor = 1.25f;
        c->qcompress = 0.4f;
        c->max_qdiff = 2;
        c->gop_size = gop_;
        c->keyint_min = gop_;
        c->thread_count = threads_;
        c->strict_std_compliance = 1;
        c->workaround_bugs = 1;
        c->opaque = this;
        c->profile = FF_PROFILE_H264_MAIN | FF_PROFILE_H264_CONSTRAINED;
    }

    // libx264 changes its bit rate on an open encoder only in its VBV mode: the buffer holds one second at the
    // bit rate, and libavcodec hands a changed bit rate, maximum and buffer on at the next picture.
    static void set_vbv(AVCodecContext* c)
    {
        c->rc_max_rate = c->bit_rate;
        // rc_buffer_size is an int while bit_rate has 64 bits, hence the cap.
        c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c->bit_rate, INT32_MAX));
    }

    // libx264 takes its frame rate only when it is opened: a frame rate other than the one it was opened with,
    // or, before its first picture, another bit rate, opens a new library encoder with the same settings (its
    // first picture is a key frame, as the first picture after an open is anyway).
    bool reopen_for_rate()
    {
        const AVCodecContext* c = ctx_.get();
        const bool fps_changed = av_cmp_q(c->time_base, open_time_base_) != 0;
        // Opened at 1/10 s, a change to 1/15 s reopens even in mid-stream. A change from 400000 to
        // 600000 bit/s reopens only before the first picture; after that set_vbv() has already
        // prepared it for the running encoder.
        if (!fps_changed && (coded_since_open_ > 0 || c->bit_rate == open_bit_rate_))
            return true;
        PJ_LOG(4, (THIS_FILE, "encoder opened again for %d/%d s pictures at %lld bit/s", c->time_base.num,
                   c->time_base.den, static_cast<long long>(c->bit_rate)));
        // The old context is held until its size and rates are copied, because the new one starts
        // from the defaults.
        ContextPtr old = std::move(ctx_);
        ctx_.reset(lav::avcodec_alloc_context3(codec_));
        if (!ctx_)
            return false;
        set_defaults();
        AVCodecContext* n = ctx_.get();
        n->width = old->width, n->height = old->height;
        n->coded_width = old->coded_width, n->coded_height = old->coded_height;
        n->time_base = old->time_base;
        n->framerate = old->framerate;
        n->bit_rate = old->bit_rate;
        // encode() has already written gop_ into the old context and set_defaults() writes it into
        // the new one, so the value used at the earlier open comes from the saved member.
        n->keyint_min = open_keyint_min_;
        // Releases the old library encoder before the new one opens, so the two do not hold their
        // memory together.
        old.reset();
        // open() refuses while this is true. The size arguments of 0 then keep the dimensions just
        // copied, and a successful open records the new rates and restarts the picture count.
        opened_ = false;
        return open(0, 0) == 0;
    }

public:
    // Returns the number of bytes written to out, 0 when the library has no packet yet, or -1 on
    // failure. Bit 0 of *out_flags marks a key frame.
    int encode(std::uint8_t* out, std::size_t capacity, const VideoCodecFFMPEG_picture& in, unsigned* out_flags) override
    {
        AVCodecContext* c = ctx_.get();
        if (out_flags)
            *out_flags = 0;
        if (!opened_ || !out || !in.plane[0] || !in.plane[1] || !in.plane[2])
            return -1;
        AVFrame* f = frame_.get();
        // Resets the reused frame to its defaults, so nothing from the previous picture, such as a
        // forced type, carries over.
        lav::av_frame_unref(f);
        f->format = c->pix_fmt;
        f->width = c->width;
        f->height = c->height;
        for (int i = 0; i < 3; ++i) {
            // The planes are borrowed: the frame has no buffer reference for them, so
            // av_frame_unref drops the pointers without freeing the caller's memory.
            f->data[i] = in.plane[i];
            f->linesize[i] = in.stride[i];
        }
        // Timestamps are plain picture numbers in time-base units. The counter lives outside the
        // context, so they keep rising across a reopen.
        f->pts = static_cast<std::int64_t>(frames_);
        f->pict_type = AV_PICTURE_TYPE_NONE;
        if (key_request_) {
            // One request marks one picture; the flag is cleared at once so the following pictures
            // are typed by the encoder again.
            f->pict_type = AV_PICTURE_TYPE_I;
            key_request_ = false;
        }
        c->gop_size = gop_;
        c->keyint_min = gop_;
        ++frames_;
        // Must come before the send, so that this picture already goes to an encoder opened with
        // the new rate.
        if (!reopen_for_rate()) {
            lav::av_frame_unref(f);
            last_qp_ = -1;
            return -1;
        }
        // reopen_for_rate() may have freed the context c pointed to, so the pointer is fetched
        // again.
        c = ctx_.get();
        ++coded_since_open_;
        int rc = lav::avcodec_send_frame(c, f);
        lav::av_frame_unref(f);
        if (rc < 0) {
            last_qp_ = -1;
            return -1;
        }
        rc = lav::avcodec_receive_packet(c, pkt_.get());
        // The encoder took the picture but has no packet to give; last_qp_ keeps its earlier
        // value.
        if (rc == AVERROR(EAGAIN))
            return 0;
        // The size is compared with capacity before the copy, so out is never overrun; a packet
        // that does not fit is dropped whole.
        if (rc < 0 || static_cast<std::size_t>(pkt_->size) > capacity) {
            lav::av_packet_unref(pkt_.get());
            last_qp_ = -1;
            return -1;
        }
        const int size = pkt_->size;
        std::memcpy(out, pkt_->data, static_cast<std::size_t>(size));
        std::size_t sd_size = 0;
        const std::uint8_t* sd = lav::av_packet_get_side_data(pkt_.get(), AV_PKT_DATA_QUALITY_STATS, &sd_size);
        if (sd && sd_size >= 4) {
            // The first four bytes of the side data are a little-endian quality in lambda units.
            // FF_QP2LAMBDA is 118, so 2950 gives 2950 / 118 + 1 = 26.
            const std::int32_t quality = static_cast<std::int32_t>(sd[0] | (sd[1] << 8) | (sd[2] << 16) |
                                                                   (std::uint32_t{sd[3]} << 24));
            last_qp_ = quality / FF_QP2LAMBDA + 1;
        } else {
            last_qp_ = -1;
        }
        if (out_flags && (pkt_->flags & AV_PKT_FLAG_KEY))
            *out_flags |= 1;
        lav::av_packet_unref(pkt_.get());
        return size;
    }

    // Out-of-range values are mostly clamped, not refused; a frame rate below 1 gives -1. GOP,
    // key-frame and rate changes reach the next encode, while complexity, slice limit, QP ratio,
    // tolerance and threads are read when the encoder is opened.
    int set_param(int id, int v) override
    {
        AVCodecContext* c = ctx_.get();
        if (!c)
            return -1;
        if (set_size(id, v))
            return 0;
        switch (id) {
        case VCF_PARAM_FLAG: flag_ = v; return 0;
        case VCF_PARAM_FPS:
            if (v < 1)
                return -1;
            // The numerator is 1 from set_defaults(), so 15 turns 1/10 into 1/15 and the frame
            // rate into 15/1. On an open encoder the next encode() notices the difference and
            // reopens.
            c->time_base.den = v * c->time_base.num;
            c->framerate = AVRational{c->time_base.den, c->time_base.num};
            return 0;
        case VCF_PARAM_BITRATE:
            // Values below 4000 are taken as kbit/s and others as bit/s: 500 becomes 500000, 64000
            // stays 64000.
            c->bit_rate = v < 4000 ? 1000ll * v : v;
            if (opened_)
                set_vbv(c);
            return 0;
        case VCF_PARAM_KEYFRAME: key_request_ = v != 0; return 0;
        // This id can only lengthen the GOP: with gop_ at 30, 20 changes nothing and 60 gives 60.
        // The next id sets it outright.
        case VCF_PARAM_GOP_RAISE: gop_ = std::max(gop_, std::clamp(v, 0, 250)); return 0;
        case VCF_PARAM_GOP: gop_ = std::clamp(v, 0, 250); return 0;
        case VCF_PARAM_COMPLEXITY: complexity_ = std::clamp(v, 0, 10); return 0;
        case VCF_PARAM_SLICE_MAX: slice_max_ = std::max(v, 0); return 0;
        case VCF_PARAM_QP_RATIO: qp_ratio_ = std::clamp(v, 50, 150); return 0;
        case VCF_PARAM_QP_RATIO2: qp_ratio2_ = std::clamp(v, 50, 150); return 0;
        case VCF_PARAM_TOLERANCE: tolerance_ = std::clamp(v, 20, 200); return 0;
        case VCF_PARAM_THREADS: threads_ = std::clamp(v, 0, 8); return 0;
        default: return -1;
        }
    }

    int get_param(int id, int* v) const override
    {
        const AVCodecContext* c = ctx_.get();
        if (!c || !v)
            return -1;
        if (get_size(id, v))
            return 0;
        switch (id) {
        case VCF_PARAM_FLAG: *v = flag_; return 0;
        // Whole pictures per second, 1/10 giving 10; the test avoids dividing by a zero numerator.
        case VCF_PARAM_FPS: *v = c->time_base.num ? c->time_base.den / c->time_base.num : 0; return 0;
        case VCF_PARAM_LAST_QP: *v = last_qp_; return 0;
        case VCF_PARAM_BITRATE: *v = static_cast<int>(std::min<std::int64_t>(c->bit_rate, INT32_MAX)); return 0;
        case VCF_PARAM_GOP_RAISE:
        case VCF_PARAM_GOP: *v = gop_; return 0;
        case VCF_PARAM_COMPLEXITY: *v = complexity_; return 0;
        case VCF_PARAM_SLICE_MAX: *v = slice_max_; return 0;
        case VCF_PARAM_QP_RATIO: *v = qp_ratio_; return 0;
        case VCF_PARAM_QP_RATIO2: *v = qp_ratio2_; return 0;
        case VCF_PARAM_TOLERANCE: *v = tolerance_; return 0;
        case VCF_PARAM_THREADS: *v = threads_; return 0;
        default: return -1;
        }
    }

private:
    int flag_ = 1;
    bool key_request_ = false;
    int gop_ = 30;
    int slice_max_ = 0;
    int qp_ratio_ = 80;
    int qp_ratio2_ = 100;
    int tolerance_ = 20;
    // -1 makes open() choose from the picture size.
    int complexity_ = -1;
    int threads_ = 2;
    // -1 until a packet with quality data has been received, and again after a failure.
    int last_qp_ = -1;
    // What the library encoder was opened with, and the pictures it has been given since.
    AVRational open_time_base_{0, 1};
    std::int64_t open_bit_rate_ = 0;
    int open_keyint_min_ = 30;
    std::uint64_t coded_since_open_ = 0;
};

// Turns one H.264 unit per call into at most one picture, and estimates how much of that picture
// arrived intact.
class FFDecoder final : public FFCoder {
public:
    bool create()
    {
        return alloc(lav::avcodec_find_decoder_by_name("h264"));
    }
    std::string_view name() const override { return "FFDecoder"; }

    // The size is only a starting value: an H.264 stream carries its own, and decode() reports the
    // size of the decoded frame.
    int open(int width, int height) override
    {
        AVCodecContext* c = ctx_.get();
        if (opened_)
            return AVERROR(EINVAL);
        if (width >= 1 && height >= 1) {
            c->width = c->coded_width = width;
            c->height = c->coded_height = height;
        }
        c->strict_std_compliance = -2;
        c->workaround_bugs = 1;
        c->opaque = this;
        // One thread rules out the library's frame threading, which would hold pictures back for
        // several calls.
        c->thread_count = 1;
        const int rc = serialised_open(c, codec_, nullptr);
        if (rc < 0) {
            PJ_LOG(4, (THIS_FILE, "decoder open failed: %s", av_error_text(rc).c_str()));
            return rc;
        }
        opened_ = true;
        return 0;
    }

    // A return of 0 does not promise a picture: the caller has to look at out->present. Null or
    // empty input is refused before anything is changed.
    int decode(VideoCodecFFMPEG_picture* out, VideoCodecFFMPEG_input* in) override
    {
        if (!out || !in || !in->data || in->size == 0)
            return -1;
        out->present = false;
        if (!opened_)
            return -1;
        const std::uint8_t* data = in->data + in->offset;
        const std::size_t size = in->size;
        // Looks for a start code of four or three bytes followed by 0x67, an H.264 header of type
        // 7, the sequence parameter set. Only the start of the unit is examined, and once seen the
        // flag stays set.
        if (!sps_seen_ && size >= 9) {
            const bool sc4 = data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1 && data[4] == 0x67;
            const bool sc3 = data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0x67;
            sps_seen_ = sc4 || sc3;
        }
        // -1 stays in both when this call yields no picture, so figures from an earlier picture
        // are not reported for it.
        decoded_mb_ = -1;
        second_count_ = -1;
        // The library reads up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the unit: decode from a copy
        // with that much zero padding.
        if (padded_.size() < size + AV_INPUT_BUFFER_PADDING_SIZE)
            padded_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(padded_.data(), data, size);
        // The buffer only grows, so bytes of a longer earlier unit may lie behind this one; the
        // padding is therefore cleared each time.
        std::memset(padded_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        AVPacket* p = pkt_.get();
        lav::av_packet_unref(p);
        p->data = padded_.data();
        p->size = static_cast<int>(std::min<std::size_t>(size, INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE));
        p->pts = in->pts;
        int rc = lav::avcodec_send_packet(ctx_.get(), p);
        // The packet only borrowed padded_. Clearing the pointer keeps it from pointing at memory
        // that a later resize may move.
        p->data = nullptr;
        p->size = 0;
        if (rc >= 0) {
            lav::av_frame_unref(frame_.get());
            rc = lav::avcodec_receive_frame(ctx_.get(), frame_.get());
        }
        ++frames_;
        // The unit counts as consumed even if the library refused it, so the same input is not
        // decoded twice.
        in->offset += size;
        in->size = 0;
        in->pts = 0;
        if (rc < 0) {
            ++failed_;
            return rc == AVERROR(EAGAIN) ? 0 : rc;
        }
        const AVFrame* f = frame_.get();
        for (int i = 0; i < 3; ++i) {
            // These point into frame_ and hold no reference of their own. They are good only until
            // a later decode() reuses the frame or the decoder is destroyed.
            out->plane[i] = f->data[i];
            out->stride[i] = f->linesize[i];
        }
        out->width = f->width;
        out->height = f->height;
        out->pts = f->pts;
        out->present = true;
        out->flags = f->key_frame ? 1u : 0u;
        // Macroblocks decoded intact: libavcodec reports no count, only whether the picture was
        // concealed. An intact picture counts all its macroblocks; a flagged one the share of its
        // packets that arrived (set before the decode as 4113, per mille).
        const long long mbs = 1ll * ((f->width + 15) / 16) * ((f->height + 15) / 16);
        const bool corrupt = (f->flags & AV_FRAME_FLAG_CORRUPT) || f->decode_error_flags != 0;
        // 640x360 rounds up to 40 x 23 = 920 macroblocks. A corrupt picture with a share of 900
        // counts 920 * 900 / 1000 = 828. The clamp keeps the result between 0 and the full count.
        decoded_mb_ = static_cast<int>(corrupt ? mbs * std::clamp(good_share_, 0, 1000) / 1000 : mbs);
        second_count_ = corrupt ? 1 : 0;
        return 0;
    }

    int set_param(int id, int v) override
    {
        AVCodecContext* c = ctx_.get();
        if (!c)
            return -1;
        if (set_size(id, v))
            return 0;
        switch (id) {
        case VCF_PARAM_GOOD_SHARE: good_share_ = v; return 0;
        default: return -1;
        }
    }

    int get_param(int id, int* v) const override
    {
        const AVCodecContext* c = ctx_.get();
        if (!c || !v)
            return -1;
        if (get_size(id, v))
            return 0;
        switch (id) {
        case VCF_PARAM_DECODED_MB: *v = decoded_mb_; return 0;
        case VCF_PARAM_SECOND_COUNT: *v = second_count_; return 0;
        default: return -1;
        }
    }

    bool sps_seen() const { return sps_seen_; }

private:
    std::vector<std::uint8_t> padded_;
    bool opened_ = false;
    bool sps_seen_ = false;
    int good_share_ = 0;
    int decoded_mb_ = -1;
    int second_count_ = -1;
    std::uint64_t failed_ = 0;
};
} // namespace

// Defaults for the direction a coder does not serve: the encoder overrides only encode and the
// decoder only decode, so the wrong call answers -1.
int VideoCodecFFMPEG::encode(std::uint8_t*, std::size_t, const VideoCodecFFMPEG_picture&, unsigned*) { return -1; }
int VideoCodecFFMPEG::decode(VideoCodecFFMPEG_picture*, VideoCodecFFMPEG_input*) { return -1; }

// Null means either an unknown type or name, or a library without libx264; the caller owns the
// result, which still has to be opened.
std::unique_ptr<VideoCodecFFMPEG> VideoCodecFFMPEG_create_encoder(int type_id, std::string_view name)
{
    if (type_id != 0 || name != "FFEncoder")
        return nullptr;
    auto enc = std::make_unique<FFEncoder>();
    if (!enc->create())
        return nullptr;
    return enc;
}

std::unique_ptr<VideoCodecFFMPEG> VideoCodecFFMPEG_create_decoder(int type_id, std::string_view name)
{
    if (type_id != 0 || name != "FFDecoder")
        return nullptr;
    auto dec = std::make_unique<FFDecoder>();
    if (!dec->create())
        return nullptr;
    return dec;
}

// Both limits must hold along with the bit rate. They are not symmetric: 1280x720 below 20 Mbit/s
// gives 32, but 720x1280 gives 51 because its height exceeds 720.
int VideoCodecFFMPEG_h264_level(int width, int height, long long bit_rate)
{
    if (width < 353 && height < 289 && bit_rate < 4000000)
        return 22;
    if (height < 721 && width < 1281 && bit_rate < 20000000)
        return 32;
    return 51;
}

// Larger pictures get a cheaper row: below 640x480 level 7, from there to just below 1280x720
// level 3, and 2 from 1280x720 upwards. The product is formed in 64 bits.
int VideoCodecFFMPEG_auto_complexity(int width, int height)
{
    const long long px = 1ll * width * height;
    return px < 307200 ? 7 : px < 921600 ? 3 : 2;
}

const char* VideoCodecFFMPEG_complexity_params(int level)
{
    // Any level is accepted, as the clamp keeps the index inside the table. The encoder's own
    // setting stops at 10, so row 11 is reached only by asking for it here.
    return complexity_rows[std::clamp(level, 0, 11)];
}

bool VideoCodecFFMPEG_sps_seen(const VideoCodecFFMPEG& decoder)
{
    // The cast gives null for a coder that is not an FFDecoder, so an encoder answers false.
    const auto* d = dynamic_cast<const FFDecoder*>(&decoder);
    return d && d->sps_seen();
}
