#pragma once
// The H.264 codec object a video stream holds: opens the registry's "FFEncoder"/"FFDecoder" (id 0)
// under one factory lock, encodes a picture and hands it out as RTP payloads (RFC 6184), takes a
// picture's payloads back, decodes and scores the result and copies it into the caller's frame.
// Encoding and decoding run on the stream's threads without the lock; one thread per direction.
#include "pjmedia-codec/h264_packetizer.h"
#include "pjmedia-codec/vid_codec_factory.h"
#include "pjmedia-codec/vid_codec_util.h"
#include "pjmedia-codec/vid_codec_plugin.h"

#include "pjlib/types.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Codec status bits ("%04x" in the log).
enum : std::uint16_t {
    PJMEDIA_CODEC_ENCODER_OPENING = 0x0001,
    PJMEDIA_CODEC_ENCODER_OPENED = 0x0002,
    PJMEDIA_CODEC_ENCODER_ENCODING = 0x0004,
    PJMEDIA_CODEC_ENCODER_CLOSING = 0x0008,
    PJMEDIA_CODEC_DECODER_OPENING = 0x0100,
    PJMEDIA_CODEC_DECODER_OPENED = 0x0200,
    PJMEDIA_CODEC_DECODER_DECODING = 0x0400,
    PJMEDIA_CODEC_DECODER_CLOSING = 0x0800,
};

inline constexpr unsigned PJMEDIA_DIR_ENCODING = 1;
inline constexpr unsigned PJMEDIA_DIR_DECODING = 2;

struct pjmedia_h264_codec_param {
    unsigned dir = PJMEDIA_DIR_ENCODING | PJMEDIA_DIR_DECODING;
    unsigned enc_width = 640, enc_height = 480;
    unsigned fps_num = 15, fps_den = 1;
    unsigned avg_bps = 1024000, max_bps = 1024000;
    unsigned dec_width = 640, dec_height = 480;
    unsigned enc_mtu = PJMEDIA_H264_DEFAULT_MTU;
    pjmedia_vid_codec_device device; // only logged: the encoder's settings come from the plug-in
};

// A decoded picture copied out: planar 4:2:0, tightly packed.
struct pjmedia_h264_frame {
    std::uint8_t* buf = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    unsigned width = 0, height = 0;
    bool size_changed = false;
    int quality = 0;
};

class pjmedia_h264_codec {
public:
    pjmedia_h264_codec() = default;
    ~pjmedia_h264_codec();
    pjmedia_h264_codec(const pjmedia_h264_codec&) = delete;
    pjmedia_h264_codec& operator=(const pjmedia_h264_codec&) = delete;

    pj_status_t open(const pjmedia_h264_codec_param& param);
    pj_status_t close(unsigned dir);

    // Encodes one picture into the codec's buffer (applying the encoder parameter store first).
    pj_status_t encode_whole(bool force_keyframe, const VideoCodecFFMPEG_picture& in, std::size_t* out_size,
                             bool* out_key);
    // The same for a tightly packed 4:2:0 frame of the encoding size; a buffer shorter than that size is
    // refused with PJ_EINVAL (counted and logged), never read past.
    pj_status_t encode_frame(bool force_keyframe, const std::uint8_t* buf, std::size_t len, std::size_t* out_size,
                             bool* out_key);
    unsigned short_frames() const { return short_frames_; }

    // The encoded picture's payloads, one per call: PJ_EEOF after the last, PJMEDIA_CODEC_EFRMTOOSHORT
    // when one is larger than capacity. payload stays valid until the next call.
    pj_status_t encode_begin(std::size_t capacity, const std::uint8_t** payload, std::size_t* len, bool* has_more);
    pj_status_t encode_more(std::size_t capacity, const std::uint8_t** payload, std::size_t* len, bool* has_more);

    // The payloads of one picture, in order; an empty payload marks a lost packet.
    struct packet {
        const std::uint8_t* data;
        std::size_t len;
    };
    pj_status_t decode(const packet* packets, unsigned count, pjmedia_vid_decoded* out);
    // Scores the decoded picture (decoder quality, or good/expected packets when the decoder saw no
    // loss) and copies it into frame. PJ_ETOOSMALL when frame is too small.
    pj_status_t convert_and_score(const pjmedia_vid_decoded& decoded, pjmedia_h264_frame* frame);

    // True for the first query after each open or close.
    bool first_frame_query() { return alarm_.query(); }
    std::uint16_t status() const { return status_.load(); }
    unsigned expected_packets() const { return expected_; }
    unsigned good_packets() const { return good_; }
    unsigned unpacketize_errors() const { return unpack_errors_; }

private:
    void set_bits(std::uint16_t bits);
    void clear_bits(std::uint16_t bits);
    void apply_param_store();

    pjmedia_h264_codec_param param_;
    pjmedia_first_frame_alarm alarm_;
    std::atomic<std::uint16_t> status_{0}; // the decode thread marks DECODING while others may close
    std::unique_ptr<pjmedia_vid_codec_handle> enc_, dec_;
    pjmedia_h264_packetizer pktz_;
    std::vector<std::uint8_t> enc_buf_, dec_buf_;
    std::size_t enc_size_ = 0, enc_pos_ = 0;
    bool enc_key_ = false;
    unsigned enc_kbps_ = 0, enc_fps_ = 0;
    int last_gop_min_ = -1, last_gop_ = -1;
    unsigned expected_ = 0, good_ = 0, unpack_errors_ = 0, short_frames_ = 0;
    unsigned last_w_ = 0, last_h_ = 0;
};
