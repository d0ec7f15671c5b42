#pragma once
// The H.264 coder of a video stream (encoder and decoder objects of pjmedia-codec), behind an interface
// that names none of the codec library's types, so that the stream, which also speaks the user agent's
// media types, can hold it.
#include "pjmedia-videodev/vid_frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct pjmedia_sdp_codec_desc;

// The video codecs of the codec manager as a call's offer lists them, in the manager's order (the manager is
// set up on first use): encoding name, payload type, clock rate, the default decoding "fmtp", the capability
// flags the codec's factory announces, the largest bit rate, and whether it packs into RTP and both encodes
// and decodes. Returns how many were written (at most max).
unsigned pjmedia_vid_codec_mgr_sdp_codecs(pjmedia_sdp_codec_desc* out, unsigned max);

class pjmedia_vid_coder_glue {
public:
    pjmedia_vid_coder_glue();
    ~pjmedia_vid_coder_glue();
    pjmedia_vid_coder_glue(const pjmedia_vid_coder_glue&) = delete;
    pjmedia_vid_coder_glue& operator=(const pjmedia_vid_coder_glue&) = delete;

    pj_status_t open_encoder(unsigned w, unsigned h, unsigned fps_num, unsigned fps_den, unsigned avg_bps,
                             unsigned max_bps, unsigned mtu);
    void close_encoder();
    // A tightly packed I420 picture of the encoder's size; out_size 0 when the encoder holds it back.
    pj_status_t encode(bool force_key, const std::uint8_t* buf, std::size_t len, std::size_t* out_size, bool* key);
    // The encoded picture's RTP payloads, one per call (first: from the start); PJ_EEOF after the last.
    pj_status_t next_payload(bool first, std::size_t capacity, const std::uint8_t** payload, std::size_t* len,
                             bool* more);

    pj_status_t open_decoder(unsigned w, unsigned h, unsigned mtu);
    void close_decoder();
    struct packet {
        const std::uint8_t* data;  // null: a lost packet
        std::size_t len;
    };
    // Decodes one picture's payloads into out (I420 in out's own buffer, quality score set); *got false when
    // the decoder gave no picture.
    pj_status_t decode(const packet* packets, unsigned count, pjmedia_frame& out, bool* got);
    unsigned unpacketize_errors() const;

private:
    struct impl;
    std::unique_ptr<impl> d_;
};
