#pragma once
// The coder registry: encoder and decoder entries by id, whose instances the H.264 codec creates by
// name ("FFEncoder", "FFDecoder"). The H.264 plug-in is the only entry: it turns the media layer's
// run-time parameters (1005-1009) into the wrapper's (4101-4107), and scores each decoded picture.
// Registry results: 0 or the entry's status; -1 no entry with the id, -2 a missing handle, pointer or
// operation, -3 a duplicate entry or nothing created.
#include "pjmedia-codec/vid_codec_ffmpeg.h"

#include "pjlib/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

inline constexpr int PJMEDIA_VID_PLUGIN_ENOENTRY = -1;
inline constexpr int PJMEDIA_VID_PLUGIN_EMISSING = -2;
inline constexpr int PJMEDIA_VID_PLUGIN_EDUP = -3;

inline constexpr pj_status_t PJMEDIA_CODEC_EUNSUP = 220080;     // no descriptor for the codec or packing
inline constexpr pj_status_t PJMEDIA_CODEC_EFAILED = 220081;    // encoding failed
inline constexpr pj_status_t PJMEDIA_CODEC_EFRMTOOSHORT = 220082; // payload larger than the capacity
inline constexpr pj_status_t PJMEDIA_CODEC_EBADBITSTREAM = 220087; // bitstream could not be decoded

// What a decode gives back.
struct pjmedia_vid_decoded {
    VideoCodecFFMPEG_picture picture; // planes point into the decoder until its next decode
    bool got_picture = false;
    int quality = 100; // 0 to 100
};

// An instance made by a registry entry's create.
class pjmedia_vid_coder {
public:
    virtual ~pjmedia_vid_coder() = default;
    virtual int configure(const void* cfg, std::size_t len);
    virtual int init(int width, int height) = 0;
    // Encoders: the picture into out; the coded size, or PJMEDIA_CODEC_EFAILED. out_key: key frame.
    virtual int encode(const VideoCodecFFMPEG_picture& in, std::uint8_t* out, std::size_t capacity, bool* out_key);
    // Decoders: one access unit; good and expected packets of the unit score a concealed picture.
    virtual int decode(const std::uint8_t* unit, std::size_t len, unsigned good, unsigned expected,
                       pjmedia_vid_decoded* out);
    virtual int close() = 0;
    virtual int set_param(int id, int value);
};

struct pjmedia_vid_codec_plugin {
    int id = 0;
    // Makes an instance for the name asked for; null when it cannot.
    std::unique_ptr<pjmedia_vid_coder> (*create)(const void* arg, std::string_view name) = nullptr;
};

// A created instance and the entry it came from.
struct pjmedia_vid_codec_handle {
    const pjmedia_vid_codec_plugin* plugin = nullptr;
    std::unique_ptr<pjmedia_vid_coder> coder;
};

// The entry must outlive the registry's use of it (entries are static).
int pjmedia_vid_codec_plugin_register_encoder(const pjmedia_vid_codec_plugin* entry);
int pjmedia_vid_codec_plugin_register_decoder(const pjmedia_vid_codec_plugin* entry);
// Removes every entry (tests start clean).
void pjmedia_vid_codec_plugin_reset();

int pjmedia_vid_codec_plugin_create_encoder(int id, const void* arg, std::string_view name,
                                            std::unique_ptr<pjmedia_vid_codec_handle>* out);
int pjmedia_vid_codec_plugin_create_decoder(int id, const void* arg, std::string_view name,
                                            std::unique_ptr<pjmedia_vid_codec_handle>* out);
int pjmedia_vid_codec_plugin_init(pjmedia_vid_codec_handle* h, int width, int height);
int pjmedia_vid_codec_plugin_encode(pjmedia_vid_codec_handle* h, const VideoCodecFFMPEG_picture& in,
                                    std::uint8_t* out, std::size_t capacity, bool* out_key);
int pjmedia_vid_codec_plugin_decode(pjmedia_vid_codec_handle* h, const std::uint8_t* unit, std::size_t len,
                                    unsigned good, unsigned expected, pjmedia_vid_decoded* out);
int pjmedia_vid_codec_plugin_close(pjmedia_vid_codec_handle* h);
int pjmedia_vid_codec_plugin_destroy(std::unique_ptr<pjmedia_vid_codec_handle>* h);
int pjmedia_vid_codec_plugin_set_param(pjmedia_vid_codec_handle* h, int id, int value);

// Registers the H.264 encoder and decoder entries (id 0); a second call finds them and returns 0.
int pjmedia_vid_codec_h264_plugin_register();

// Picture quality from decoded macroblocks: count x 100 / macroblocks of width x height, with partial
// macroblocks counted and pictures under one macroblock guarded; 100 for an unknown count (-1).
int pjmedia_h264_mb_quality(int decoded_mb, int width, int height);
// A decoder score of 100 is replaced by good x 100 / expected packets; the result is kept in 0-100.
int pjmedia_h264_packet_score(int decoder_quality, unsigned good, unsigned expected);
