#pragma once
// Pictures as the video ports, the tee and the streams hand them on: the picture record with its buffer,
// the raw formats by four-character code, the application's format codes and the byte counts of each
// format. A picture's buffer grows in place: a larger picture reallocates it once, later pictures of that
// size or smaller reuse it.
#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr pj_uint32_t pjmedia_fourcc(char a, char b, char c, char d)
{
    return static_cast<pj_uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<pj_uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<pj_uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<pj_uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Raw picture formats (the same codes as the user agent's pjmedia_format_id).
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_I420 = pjmedia_fourcc('I', '4', '2', '0');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_I422 = pjmedia_fourcc('I', '4', '2', '2');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_J420 = pjmedia_fourcc('J', '4', '2', '0');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_J422 = pjmedia_fourcc('J', '4', '2', '2');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_NV21 = pjmedia_fourcc('N', 'V', '2', '1');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_YUY2 = pjmedia_fourcc('Y', 'U', 'Y', '2');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_UYVY = pjmedia_fourcc('U', 'Y', 'V', 'Y');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_RGBA = pjmedia_fourcc('R', 'G', 'B', 'A');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_BGRA = pjmedia_fourcc('B', 'G', 'R', 'A');
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_RGB24 = pjmedia_fourcc('R', 'G', 'B', '3');
// Pictures already encoded: handed on without conversion.
inline constexpr pj_uint32_t PJMEDIA_VID_FMT_H264 = pjmedia_fourcc('H', '2', '6', '4');

// The application's format codes (EngineSdk_MainVideoDataSend and the render callback): RGBA 1, RGB3 2,
// BGRA 3, YUY2 4, UYVY 5, I420 6, I422 7, NV21 8, J420 9, J422 10. 0 for an unknown code.
pj_uint32_t pjmedia_vid_app_format(int app_code);
int pjmedia_vid_app_code(pj_uint32_t fmt);

// Bytes of a w x h picture of fmt, 0 for an unknown format or a size the format cannot hold (4:2:0 and
// 4:2:2 formats need an even width, 4:2:0 also an even height).
std::size_t pjmedia_vid_picture_bytes(pj_uint32_t fmt, unsigned w, unsigned h);
// Whether fmt is an encoded format that passes through the ports as it is.
bool pjmedia_vid_fmt_is_encoded(pj_uint32_t fmt);

enum pjmedia_frame_type { PJMEDIA_FRAME_TYPE_NONE = 0, PJMEDIA_FRAME_TYPE_VIDEO = 3 };

// A picture. buf points either into own (the record's buffer) or at a caller's memory.
struct pjmedia_frame {
    int type = PJMEDIA_FRAME_TYPE_NONE;
    const std::uint8_t* buf = nullptr;
    std::size_t size = 0;
    pj_uint64_t timestamp = 0;
    unsigned bit_info = 0;
    pj_uint32_t fmt_id = PJMEDIA_VID_FMT_I420;
    unsigned width = 0, height = 0;          // the picture
    unsigned vis_width = 0, vis_height = 0;  // the visible region from the top-left corner (0: the picture)
    unsigned disp_width = 0, disp_height = 0;
    bool size_changed = false;
    bool key_frame = false;  // decoded pictures: an intra picture that refers to no earlier one
    int quality_score = 100;
    unsigned angle = 0;  // rotation code 0..3
    std::uint8_t side[6] = {};
    bool side_present = false;
    int call_index = -1;  // render side: the call the picture belongs to

    // Grows own to at least n bytes (plus the converter's slack), never shrinks; buf points into it.
    std::uint8_t* reserve(std::size_t n);
    std::vector<std::uint8_t> own;
    // Copies everything but the buffer.
    void copy_attrs(const pjmedia_frame& o);
};

// Bytes the converter may touch past a picture's last row (its vector code works in whole blocks).
inline constexpr std::size_t PJMEDIA_VID_BUF_SLACK = 4096;

// What a port offers to the port driving it: pictures put into it, pictures taken from it.
class pjmedia_frame_port {
public:
    virtual ~pjmedia_frame_port() = default;
    virtual pj_status_t put_frame(const pjmedia_frame& frame)
    {
        (void)frame;
        return PJ_ENOTSUP;
    }
    // Fills frame (its type NONE when there is no picture).
    virtual pj_status_t get_frame(pjmedia_frame& frame)
    {
        frame.type = PJMEDIA_FRAME_TYPE_NONE;
        return PJ_ENOTSUP;
    }
    pj_uint32_t fmt_id = PJMEDIA_VID_FMT_I420;
    unsigned width = 0, height = 0;  // 0 x 0: pictures of fmt_id at any size
};
