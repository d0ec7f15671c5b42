/*
 * Keeps one process-wide descriptor table behind a mutex and answers queries from it.
 * Initialisation fills the table and enables entries according to the coders libavcodec reports;
 * until then, and again after deinit, no entry is enabled and lookups fail. Each query takes the
 * lock, searches and copies its answer out, so callers never hold a pointer into the table.
 */
#include "pjmedia-codec/vid_codec_factory.h"

#include "pjmedia-codec/vid_codec_plugin.h"
#include "pjmedia/log.h"

#include "pjmedia-av/av_calls.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {
constexpr const char* THIS_FILE = "ffmpeg_vid_codecs";

struct Factory {
    std::mutex lock;
    bool initialised = false;
    std::array<pjmedia_vid_codec_info, PJMEDIA_CODEC_FFMPEG_MAX_CODECS> table{};
};

// The function-local static is built on first use, and the language makes that construction
// thread-safe.
Factory& factory()
{
    static Factory f;
    return f;
}

std::array<pjmedia_vid_codec_info, PJMEDIA_CODEC_FFMPEG_MAX_CODECS> base_table()
{
    std::array<pjmedia_vid_codec_info, PJMEDIA_CODEC_FFMPEG_MAX_CODECS> t{};
    // Direction, packings and the enabled flag keep their defaults here; init sets them for slots
    // 0 and 5 by index, so the order of the table matters.
    auto entry = [](std::string_view name, unsigned pt, std::string_view description, unsigned w, unsigned h,
                    unsigned fps, unsigned bps) {
        pjmedia_vid_codec_info i;
        i.encoding_name = name;
        i.pt = pt;
        i.description = description;
        i.width = w;
        i.height = h;
        i.fps_num = fps;
        i.avg_bps = i.max_bps = bps;
        return i;
    };
    t[0] = entry("H264", 97, "Main (level=31, pack=1)", 640, 480, 15, 1024000);
    t[1] = entry("H263", 34, {}, 0, 0, 0, 0);
    t[2] = entry("H261", 31, {}, 0, 0, 0, 0);
    t[3] = entry("JPEG", 26, {}, 640, 480, 25, 0);
    t[4] = entry("MP4V", 0, {}, 640, 480, 25, 0);
    t[5] = entry("PSEUDO", 102, {}, 0, 0, 0, 0);
    return t;
}

// The caller must hold the factory lock, and may use the returned pointer only while holding it,
// since deinit clears the table.
const pjmedia_vid_codec_info* find(std::string_view name, unsigned pt)
{
    for (const auto& d : factory().table)
        if (d.enabled && d.encoding_name == name && d.pt == pt)
            return &d;
    return nullptr;
}
} // namespace

pj_status_t pjmedia_codec_ffmpeg_vid_init()
{
    Factory& f = factory();
    std::lock_guard g(f.lock);
    if (f.initialised)
        return PJ_SUCCESS;
    f.table = base_table();
    auto& h264 = f.table[0];
    const bool enc = lav::avcodec_find_encoder_by_name("libx264") != nullptr;
    const bool dec = lav::avcodec_find_decoder_by_name("h264") != nullptr;
    PJ_LOG(5, (THIS_FILE, "Encode %s,Decode %s, %s", enc ? "ok" : "err", dec ? "ok" : "err", "H264"));
    if (!enc)
        PJ_LOG(4, (THIS_FILE, "Cannot find %.*s encoder in ffmpeg library", 4, "H264"));
    if (!dec)
        PJ_LOG(4, (THIS_FILE, "Cannot find %.*s decoder in ffmpeg library", 4, "H264"));
    h264.dir = (enc ? 1u : 0u) | (dec ? 2u : 0u);
    // The decoder alone decides: without libx264 the entry is still offered with dir 2, while with
    // only the encoder present dir is 1 but lookups fail.
    h264.enabled = dec;
    h264.packings = PJMEDIA_VID_PACKING_WHOLE | PJMEDIA_VID_PACKING_PACKETS;
    auto& pseudo = f.table[5];
    pseudo.dir = 3;
    pseudo.enabled = true;
    pseudo.packings = PJMEDIA_VID_PACKING_WHOLE | PJMEDIA_VID_PACKING_PACKETS;
    // Deinit does not remove these entries, so a second init relies on repeated registration being
    // accepted.
    pjmedia_vid_codec_h264_plugin_register();
    f.initialised = true;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_codec_ffmpeg_vid_deinit()
{
    Factory& f = factory();
    std::lock_guard g(f.lock);
    f.initialised = false;
    // The names handed out earlier are views of string literals, so copied descriptors stay valid
    // after this.
    f.table = {};
    return PJ_SUCCESS;
}

pj_status_t pjmedia_codec_ffmpeg_test_alloc(std::string_view name, unsigned pt)
{
    std::lock_guard g(factory().lock);
    return find(name, pt) ? PJ_SUCCESS : PJMEDIA_CODEC_EUNSUP;
}

pj_status_t pjmedia_codec_ffmpeg_default_attr(std::string_view name, unsigned pt, unsigned wanted,
                                              pjmedia_vid_codec_default_param* out)
{
    if (!out)
        return PJ_EINVAL;
    std::lock_guard g(factory().lock);
    const pjmedia_vid_codec_info* d = find(name, pt);
    if (!d)
        return PJMEDIA_CODEC_EUNSUP;
    unsigned packing = 0;
    // The lowest common bit wins: packings of 3 and a wanted mask of 6 share only bit 1, so
    // packing is 2; a wanted mask of 4 shares nothing and is refused.
    for (unsigned bit = 0; bit < 15 && !packing; ++bit)
        if ((d->packings & wanted) & (1u << bit))
            packing = 1u << bit;
    if (!packing)
        return PJMEDIA_CODEC_EUNSUP;
    *out = pjmedia_vid_codec_default_param{};
    out->info = *d;
    out->packing = packing;
    if (d->encoding_name == "H264") {
        // In 4d401f, 4d is 77, the Main profile, and 1f is 31, level 3.1, in step with the table's
        // description.
        out->dec_fmtp[0] = {"profile-level-id", "4d401f"};
        out->dec_fmtp[1] = {" packetization-mode", "1"};
        out->dec_fmtp_count = 2;
    }
    return PJ_SUCCESS;
}

unsigned pjmedia_codec_ffmpeg_enum_codecs(pjmedia_vid_codec_info* out, unsigned max)
{
    if (!out)
        return 0;
    std::lock_guard g(factory().lock);
    unsigned n = 0;
    // Enabled entries are packed from out[0] in table order, so disabled slots leave no gaps.
    for (const auto& d : factory().table)
        if (d.enabled && n < std::min(max, PJMEDIA_CODEC_FFMPEG_MAX_CODECS))
            out[n++] = d;
    return n;
}

pj_status_t pjmedia_codec_ffmpeg_get_capability(std::string_view name, unsigned pt, int* efr, int* dfr, int* dadr)
{
    if (!efr || !dfr || !dadr)
        return PJ_EINVAL;
    std::lock_guard g(factory().lock);
    // On failure the three outputs are left untouched.
    if (!find(name, pt))
        return PJMEDIA_CODEC_EUNSUP;
    *efr = 0;
    *dfr = 0;
    *dadr = 1;
    return PJ_SUCCESS;
}
