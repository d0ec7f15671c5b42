#pragma once
// The H.264 encoder and decoder of libavcodec (libx264 out, h264 in) behind a small interface chosen
// by name: "FFEncoder" and "FFDecoder". Run-time settings go by numeric id (4097 to 4116); opening a
// library context is serialised process-wide by a mutex. One instance is used by one thread at a
// time; instances are independent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Parameter ids.
enum : int {
    VCF_PARAM_WIDTH = 4097,
    VCF_PARAM_HEIGHT = 4098,
    VCF_PARAM_FLAG = 4100,
    VCF_PARAM_FPS = 4101,
    VCF_PARAM_LAST_QP = 4102,   // quantiser of the last coded picture + 1 (get only)
    VCF_PARAM_BITRATE = 4103,   // below 4000: kbit/s; else bit/s
    VCF_PARAM_KEYFRAME = 4105,  // request a key frame (set only)
    VCF_PARAM_GOP_RAISE = 4106, // raise the GOP to the value, never lower it
    VCF_PARAM_GOP = 4107,
    VCF_PARAM_COMPLEXITY = 4108,
    VCF_PARAM_SLICE_MAX = 4109,
    VCF_PARAM_QP_RATIO = 4110,
    VCF_PARAM_QP_RATIO2 = 4111,
    VCF_PARAM_TOLERANCE = 4112,
    VCF_PARAM_GOOD_SHARE = 4113, // decoder: share of the unit's packets that arrived, per mille
    VCF_PARAM_DECODED_MB = 4114, // decoder: macroblocks decoded intact in the last picture (get only)
    VCF_PARAM_SECOND_COUNT = 4115,
    VCF_PARAM_THREADS = 4116,
};

// A picture in planar YUV 4:2:0 (in for encoding; out for decoding, pointing into the decoder's
// picture until its next decode).
struct VideoCodecFFMPEG_picture {
    int size = 88;
    std::uint8_t* plane[3] = {};
    int stride[3] = {};
    int width = 0;
    int height = 0;
    std::int64_t pts = 0;
    unsigned flags = 0; // bit 0: key frame
    bool present = false;
};

// Decoder input: data[offset..offset+size); decode consumes it.
struct VideoCodecFFMPEG_input {
    const std::uint8_t* data = nullptr;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::int64_t pts = 0;
};

class VideoCodecFFMPEG {
public:
    virtual ~VideoCodecFFMPEG() = default;
    virtual std::string_view name() const = 0;
    virtual int open(int width, int height) = 0;
    // Encoder: the coded picture into out (capacity bytes); returns its size, 0 when the encoder
    // holds it back, or -1. out_flags bit 0 marks a key frame.
    virtual int encode(std::uint8_t* out, std::size_t capacity, const VideoCodecFFMPEG_picture& in,
                       unsigned* out_flags);
    // Decoder: one access unit; returns the library status (0 with out.present when a picture came).
    virtual int decode(VideoCodecFFMPEG_picture* out, VideoCodecFFMPEG_input* in);
    virtual int close() = 0;
    virtual int set_param(int id, int value) = 0;
    virtual int get_param(int id, int* value) const = 0;
    std::uint64_t frames_coded() const { return frames_; }

protected:
    std::uint64_t frames_ = 0;
};

// type_id 0 and the names "FFEncoder" / "FFDecoder"; null for another name or when libavcodec lacks
// the coder.
std::unique_ptr<VideoCodecFFMPEG> VideoCodecFFMPEG_create_encoder(int type_id, std::string_view name);
std::unique_ptr<VideoCodecFFMPEG> VideoCodecFFMPEG_create_decoder(int type_id, std::string_view name);

// Encoder rules, exposed for tests and set-up code.
int VideoCodecFFMPEG_h264_level(int width, int height, long long bit_rate);
int VideoCodecFFMPEG_auto_complexity(int width, int height);
// The libx264 settings ("key=value:..." for x264-params) of a complexity level (levels above 10 use
// the last row of the table).
const char* VideoCodecFFMPEG_complexity_params(int level);

// Decoder state for tests: whether a sequence parameter set has been seen.
bool VideoCodecFFMPEG_sps_seen(const VideoCodecFFMPEG& decoder);
