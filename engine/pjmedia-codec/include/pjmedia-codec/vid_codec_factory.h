#pragma once
// The video codec factory: its descriptor table (H.264 over libavcodec and the pass-through
// "PSEUDO"; the other entries are listed but never usable here), the allocation test, default
// attributes, enumeration, and the first-frame query of the codec objects it makes.
#include "pjmedia-codec/h264_packetizer.h"

#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <string_view>
#include <utility>

inline constexpr unsigned PJMEDIA_VID_PACKING_WHOLE = 1;
inline constexpr unsigned PJMEDIA_VID_PACKING_PACKETS = 2;
inline constexpr unsigned PJMEDIA_CODEC_FFMPEG_MAX_CODECS = 6;

struct pjmedia_vid_codec_info {
    std::string_view encoding_name;
    unsigned pt = 0;
    std::string_view description;
    unsigned width = 0, height = 0;
    unsigned fps_num = 0, fps_den = 1;
    unsigned avg_bps = 0, max_bps = 0;
    unsigned clock_rate = 90000;
    unsigned dir = 0;      // 1 encoder, 2 decoder
    unsigned packings = 0; // PJMEDIA_VID_PACKING_*
    bool enabled = false;
};

struct pjmedia_vid_codec_default_param {
    pjmedia_vid_codec_info info;
    unsigned packing = 0;
    unsigned enc_mtu = PJMEDIA_H264_DEFAULT_MTU;
    // Decoding fmtp pairs; the second name keeps the leading blank peers of this system send.
    std::pair<std::string_view, std::string_view> dec_fmtp[2];
    unsigned dec_fmtp_count = 0;
};

// Builds the table once (a second call returns 0); looks up which coders libavcodec has.
pj_status_t pjmedia_codec_ffmpeg_vid_init();
pj_status_t pjmedia_codec_ffmpeg_vid_deinit();

// 0 when an enabled descriptor has this encoding name and payload type, else 220080.
pj_status_t pjmedia_codec_ffmpeg_test_alloc(std::string_view encoding_name, unsigned pt);
// The first packing (bit 0 to 14) both the descriptor and wanted_packings allow (220080 when none).
pj_status_t pjmedia_codec_ffmpeg_default_attr(std::string_view encoding_name, unsigned pt, unsigned wanted_packings,
                                              pjmedia_vid_codec_default_param* out);
// Copies the enabled descriptors (at most max and 6) into out; returns how many.
unsigned pjmedia_codec_ffmpeg_enum_codecs(pjmedia_vid_codec_info* out, unsigned max);
// The three capability flags the factory announces for a codec it makes ("efr", "dfr", "dadr" of the
// offer): 0, 0 and 1 for every enabled descriptor; 220080 when the factory does not make the codec.
pj_status_t pjmedia_codec_ffmpeg_get_capability(std::string_view encoding_name, unsigned pt, int* efr, int* dfr,
                                                int* dadr);

// The first query after each open or close of a codec answers true, later ones false.
struct pjmedia_first_frame_alarm {
    bool armed = true;
    void reset() { armed = true; }
    bool query()
    {
        const bool r = armed;
        armed = false;
        return r;
    }
};
