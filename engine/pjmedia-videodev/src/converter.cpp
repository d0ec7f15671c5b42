/*
 * Converts a raw picture to another pixel format and size with libswscale. The source is checked
 * first, then the destination gets its size and buffer, and the pixels are either copied or
 * scaled. The scaling context is kept between calls and rebuilt when a format or visible size
 * differs from the last one used, so a steady stream pays for its setup once. That cached state
 * makes one converter belong to one stream of pictures at a time.
 */
#include "pjmedia-videodev/converter.h"

#include "pjlib/log.h"

#include <cstring>

#include "pjmedia-av/av_calls.h"

namespace {
constexpr const char* THIS_FILE = "converter";

// AV_PIX_FMT_NONE marks an id without a raw counterpart; convert() turns it into PJ_ENOTSUP before
// any size is worked out.
AVPixelFormat av_format(pj_uint32_t fmt)
{
    switch (fmt) {
    case PJMEDIA_VID_FMT_I420: return AV_PIX_FMT_YUV420P;
    case PJMEDIA_VID_FMT_J420: return AV_PIX_FMT_YUVJ420P;
    case PJMEDIA_VID_FMT_I422: return AV_PIX_FMT_YUV422P;
    case PJMEDIA_VID_FMT_J422: return AV_PIX_FMT_YUVJ422P;
    case PJMEDIA_VID_FMT_NV21: return AV_PIX_FMT_NV21;
    case PJMEDIA_VID_FMT_YUY2: return AV_PIX_FMT_YUYV422;
    case PJMEDIA_VID_FMT_UYVY: return AV_PIX_FMT_UYVY422;
    case PJMEDIA_VID_FMT_RGBA: return AV_PIX_FMT_RGBA;
    case PJMEDIA_VID_FMT_BGRA: return AV_PIX_FMT_BGRA;
    case PJMEDIA_VID_FMT_RGB24: return AV_PIX_FMT_RGB24;
    default: return AV_PIX_FMT_NONE;
    }
}

// Plane pointers and strides of a tightly packed w x h picture.
void planes(pj_uint32_t fmt, const std::uint8_t* buf, unsigned w, unsigned h, std::uint8_t* data[4], int stride[4])
{
    // Alignment 1 means rows without padding, the same layout that pjmedia_vid_picture_bytes()
    // counts.
    lav::av_image_fill_arrays(data, stride, buf, av_format(fmt), int(w), int(h), 1);
}
} // namespace

// The formats and visible sizes the context was made for; they are compared with each picture that
// needs scaling.
struct pjmedia_converter::impl {
    SwsContext* ctx = nullptr;
    pj_uint32_t src_fmt = 0, dst_fmt = 0;
    unsigned sw = 0, sh = 0, dw = 0, dh = 0;
};

pjmedia_converter::pjmedia_converter() : d_(std::make_unique<impl>()) {}

pjmedia_converter::~pjmedia_converter()
{
    lav::sws_freeContext(d_->ctx);
}

pj_status_t pjmedia_converter::convert(const pjmedia_frame& src, pjmedia_frame& dst)
{
    // A visible size of 0 stands for the whole picture.
    const unsigned sw = src.vis_width ? src.vis_width : src.width;
    const unsigned sh = src.vis_height ? src.vis_height : src.height;
    if (av_format(src.fmt_id) == AV_PIX_FMT_NONE || av_format(dst.fmt_id) == AV_PIX_FMT_NONE)
        return PJ_ENOTSUP;
    const std::size_t src_need = pjmedia_vid_picture_bytes(src.fmt_id, src.width, src.height);
    // The visible area must lie inside the picture, because the strides come from the full width
    // and sws_scale reads sh rows.
    if (!src.buf || src_need == 0 || src.size < src_need || sw == 0 || sh == 0 || sw > src.width || sh > src.height)
        return PJ_EINVAL;
    // An unset destination takes the visible source size rounded down to even, as 4:2:0 needs:
    // 641x481 becomes 640x480. The size is stored in dst, so a caller that reuses the frame keeps
    // it unless it sets another.
    if (dst.width == 0 || dst.height == 0) {
        dst.width = sw & ~1u;
        dst.height = sh & ~1u;
    }
    const unsigned dw = dst.vis_width && dst.vis_width <= dst.width ? dst.vis_width : dst.width;
    const unsigned dh = dst.vis_height && dst.vis_height <= dst.height ? dst.vis_height : dst.height;
    const std::size_t dst_need = pjmedia_vid_picture_bytes(dst.fmt_id, dst.width, dst.height);
    if (dst_need == 0 || dw == 0 || dh == 0)
        return PJ_EINVAL;
    std::uint8_t* out = dst.reserve(dst_need);
    dst.size = dst_need;
    dst.type = PJMEDIA_FRAME_TYPE_VIDEO;

    // The same format at the same size is a copy.
    if (src.fmt_id == dst.fmt_id && sw == src.width && sh == src.height && dw == dst.width && dh == dst.height &&
        sw == dw && sh == dh) {
        std::memcpy(out, src.buf, dst_need);
        return PJ_SUCCESS;
    }
    impl& d = *d_;
    if (!d.ctx || d.src_fmt != src.fmt_id || d.dst_fmt != dst.fmt_id || d.sw != sw || d.sh != sh || d.dw != dw ||
        d.dh != dh) {
        // The first context is not reported as a size change, nor is a change of format alone. The
        // flag is not cleared here; that is up to the caller.
        if (d.ctx && (d.sw != sw || d.sh != sh || d.dw != dw || d.dh != dh))
            dst.size_changed = true;
        lav::sws_freeContext(d.ctx);
        d.ctx = lav::sws_getContext(int(sw), int(sh), av_format(src.fmt_id), int(dw), int(dh), av_format(dst.fmt_id),
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
        // The context is null after a failure, so the next call tries to make it again.
        if (!d.ctx) {
            PJ_LOG(2, (THIS_FILE, "no scaling context for %ux%u -> %ux%u", sw, sh, dw, dh));
            return PJ_EUNKNOWN;
        }
        ++contexts_made_;
        d.src_fmt = src.fmt_id;
        d.dst_fmt = dst.fmt_id;
        d.sw = sw, d.sh = sh, d.dw = dw, d.dh = dh;
        if (dw != dst.width || dh != dst.height)
            std::memset(out, 0, dst_need);
    }
    // Visible regions start at the top-left corner: the picture's own strides walk them in place.
    std::uint8_t* sp[4];
    int ss[4];
    std::uint8_t* dp[4];
    int ds[4];
    planes(src.fmt_id, src.buf, src.width, src.height, sp, ss);
    planes(dst.fmt_id, out, dst.width, dst.height, dp, ds);
    // sws_scale returns the number of rows written; zero or a negative value counts as failure.
    const int rows = lav::sws_scale(d.ctx, sp, ss, 0, int(sh), dp, ds);
    return rows > 0 ? PJ_SUCCESS : PJ_EUNKNOWN;
}
