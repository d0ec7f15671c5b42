/*
 * Describes raw pictures: it translates between application format codes and internal format ids,
 * works out the bytes of a packed picture, and handles the buffer and attributes of a frame. The
 * lookups and the size function answer 0 for input they do not support, which callers test instead
 * of a separate error.
 */
#include "pjmedia-videodev/vid_frame.h"

#include <cstring>

namespace {
struct app_row {
    int code;
    pj_uint32_t fmt;
};
// Codes start at 1, which leaves 0 free to mean "unknown" in both directions.
constexpr app_row kAppFormats[] = {
    {1, PJMEDIA_VID_FMT_RGBA}, {2, PJMEDIA_VID_FMT_RGB24}, {3, PJMEDIA_VID_FMT_BGRA}, {4, PJMEDIA_VID_FMT_YUY2},
    {5, PJMEDIA_VID_FMT_UYVY}, {6, PJMEDIA_VID_FMT_I420},  {7, PJMEDIA_VID_FMT_I422}, {8, PJMEDIA_VID_FMT_NV21},
    {9, PJMEDIA_VID_FMT_J420}, {10, PJMEDIA_VID_FMT_J422},
};
} // namespace

pj_uint32_t pjmedia_vid_app_format(int app_code)
{
    for (const app_row& r : kAppFormats)
        if (r.code == app_code)
            return r.fmt;
    return 0;
}

int pjmedia_vid_app_code(pj_uint32_t fmt)
{
    for (const app_row& r : kAppFormats)
        if (r.fmt == fmt)
            return r.code;
    return 0;
}

std::size_t pjmedia_vid_picture_bytes(pj_uint32_t fmt, unsigned w, unsigned h)
{
    // With this limit the largest result is 16384 x 16384 x 4 = 2^30 bytes, which fits even a
    // 32-bit size_t.
    if (w == 0 || h == 0 || w > 16384 || h > 16384)
        return 0;
    const std::size_t px = std::size_t{w} * h;
    switch (fmt) {
    case PJMEDIA_VID_FMT_I420:
    case PJMEDIA_VID_FMT_J420:
    case PJMEDIA_VID_FMT_NV21:
        // Chroma is halved in both directions, so both sides must be even: 640x480 gives 307200 x
        // 3 / 2 = 460800 bytes.
        return (w % 2 || h % 2) ? 0 : px * 3 / 2;
    case PJMEDIA_VID_FMT_I422:
    case PJMEDIA_VID_FMT_J422:
    case PJMEDIA_VID_FMT_YUY2:
    case PJMEDIA_VID_FMT_UYVY:
        // Chroma is halved across the row alone, so an odd height is fine.
        return w % 2 ? 0 : px * 2;
    case PJMEDIA_VID_FMT_RGBA:
    case PJMEDIA_VID_FMT_BGRA:
        return px * 4;
    case PJMEDIA_VID_FMT_RGB24:
        return px * 3;
    default:
        return 0;
    }
}

bool pjmedia_vid_fmt_is_encoded(pj_uint32_t fmt)
{
    return fmt == PJMEDIA_VID_FMT_H264 || fmt == pjmedia_fourcc('D', 'R', 'C', 'T') ||
           fmt == pjmedia_fourcc('H', '2', '6', '1') || fmt == pjmedia_fourcc('H', '2', '6', '3') ||
           fmt == pjmedia_fourcc('P', '2', '6', '3');
}

// The buffer grows but does not shrink, and has slack behind the n bytes asked for. Growing may
// move it, so pointers from an earlier call become invalid; size is left to the caller.
std::uint8_t* pjmedia_frame::reserve(std::size_t n)
{
    if (own.size() < n + PJMEDIA_VID_BUF_SLACK)
        own.resize(n + PJMEDIA_VID_BUF_SLACK);
    buf = own.data();
    return own.data();
}

// Copies everything that describes the picture but not buf or own. size is included, so a caller
// whose buffer holds a converted picture must put its own size, format and dimensions back
// afterwards.
void pjmedia_frame::copy_attrs(const pjmedia_frame& o)
{
    type = o.type;
    size = o.size;
    timestamp = o.timestamp;
    bit_info = o.bit_info;
    fmt_id = o.fmt_id;
    width = o.width;
    height = o.height;
    vis_width = o.vis_width;
    vis_height = o.vis_height;
    disp_width = o.disp_width;
    disp_height = o.disp_height;
    size_changed = o.size_changed;
    key_frame = o.key_frame;
    quality_score = o.quality_score;
    angle = o.angle;
    std::memcpy(side, o.side, sizeof side);
    side_present = o.side_present;
    call_index = o.call_index;
}
