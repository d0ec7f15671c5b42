/*
 * Keeps two registries of video coders, one for encoding and one for decoding, and runs a coder
 * chosen by id through a handle that owns it. Registration comes first, then creation, init,
 * encode or decode calls, close and destroy; the calls on a handle forward to its coder. The
 * built-in H.264 pair adapts the VideoCodecFFMPEG wrapper: the encoder collects run-time settings
 * and applies them at the next picture, and the decoder turns macroblock counts into a quality
 * from 0 to 100. A mutex guards the registries, but not the handles or the state inside the
 * coders.
 */
#include "pjmedia-codec/vid_codec_plugin.h"

#include "pjmedia-codec/h264_parser.h"
#include "pjmedia-codec/vid_codec_util.h"
#include "pjmedia/log.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {
constexpr const char* THIS_FILE = "vid_codec_plugin";

// The lists borrow their entries. A registered plug-in must stay alive until the reset, and longer
// while a handle made from it exists, because the handle keeps the pointer.
struct Registry {
    std::mutex lock;
    std::vector<const pjmedia_vid_codec_plugin*> encoders; // newest first
    std::vector<const pjmedia_vid_codec_plugin*> decoders;
};

Registry& registry()
{
    static Registry r;
    return r;
}

int register_entry(std::vector<const pjmedia_vid_codec_plugin*>& list, const pjmedia_vid_codec_plugin* e)
{
    if (!e || !e->create)
        return PJMEDIA_VID_PLUGIN_EMISSING;
    std::lock_guard g(registry().lock);
    for (auto* x : list)
        if (x->id == e->id)
            return PJMEDIA_VID_PLUGIN_EDUP;
    list.insert(list.begin(), e);
    return 0;
}

// The handle is written to out only on success; on an error the caller's pointer keeps its old
// value.
int create_from(std::vector<const pjmedia_vid_codec_plugin*>& list, int id, const void* arg, std::string_view name,
                std::unique_ptr<pjmedia_vid_codec_handle>* out)
{
    if (!out)
        return PJMEDIA_VID_PLUGIN_EMISSING;
    const pjmedia_vid_codec_plugin* entry = nullptr;
    {
        // The lock covers the search alone. The create function runs after its release, so it may
        // call registry functions itself without locking this non-recursive mutex twice.
        std::lock_guard g(registry().lock);
        for (auto* x : list)
            if (x->id == id) {
                entry = x;
                break;
            }
    }
    if (!entry)
        return PJMEDIA_VID_PLUGIN_ENOENTRY;
    auto coder = entry->create(arg, name);
    if (!coder)
        return PJMEDIA_VID_PLUGIN_EDUP;
    *out = std::make_unique<pjmedia_vid_codec_handle>(pjmedia_vid_codec_handle{entry, std::move(coder)});
    return 0;
}

// ---- the H.264 plug-in ------------------------------------------------------------------------------

// Run-time values asked for since the last picture; -1 when none.
struct Pending {
    int fps = -1, kbps = -1, keyframe = -1, gop_raise = -1, gop = -1;
};

class H264Encoder final : public pjmedia_vid_coder {
public:
    explicit H264Encoder(std::unique_ptr<VideoCodecFFMPEG> w) : wrapper_(std::move(w)) {}

    int configure(const void* cfg, std::size_t len) override
    {
        // A device record of 32 bytes; its fourth word, when 2 or more, marks a multi-core device.
        if (!cfg || len < 32)
            return PJ_EINVAL;
        std::int32_t words[8];
        // A byte copy, so the caller's record needs no particular alignment.
        std::copy_n(static_cast<const std::uint8_t*>(cfg), sizeof words, reinterpret_cast<std::uint8_t*>(words));
        // Only init reads this flag, so configure has to run before init to affect the complexity.
        multi_core_ = words[3] >= 2;
        return 0;
    }

    int init(int width, int height) override
    {
        // Values requested before init are dropped here.
        pending_ = Pending{};
        static constexpr int setup[][2] = {
            {4099, 1}, {VCF_PARAM_FLAG, 1}, {VCF_PARAM_FPS, 12}, {VCF_PARAM_BITRATE, 400},
            {VCF_PARAM_GOP_RAISE, 5}, {VCF_PARAM_GOP, 100}, {VCF_PARAM_SLICE_MAX, 900},
            {VCF_PARAM_TOLERANCE, 20}, {VCF_PARAM_QP_RATIO, 70},
        };
        for (const auto& s : setup)
            wrapper_->set_param(s[0], s[1]); // 4099 is not the wrapper's: ignored
        // Negative sizes become 0 before the conversion to unsigned, where -1 would turn into a
        // huge picture and select the row for the largest sizes.
        wrapper_->set_param(VCF_PARAM_COMPLEXITY, pjmedia_vid_encoder_complexity(static_cast<unsigned>(std::max(width, 0)),
                                                                                 static_cast<unsigned>(std::max(height, 0)),
                                                                                 multi_core_ ? 1 : 0));
        return wrapper_->open(width, height);
    }

    // Only notes the value; the wrapper sees it at the next encode, and of several values for one
    // id the last wins. Unknown ids are accepted without effect, and a negative value counts as no
    // request.
    int set_param(int id, int value) override
    {
        switch (id) {
        case 1005: pending_.fps = value; break;
        case 1006: pending_.kbps = value; break;
        case 1007: pending_.keyframe = value; break;
        case 1008: pending_.gop_raise = value; break;
        case 1009: pending_.gop = value; break;
        default: break;
        }
        return 0;
    }

    int encode(const VideoCodecFFMPEG_picture& in, std::uint8_t* out, std::size_t capacity, bool* out_key) override
    {
        // The upper bound keeps the product inside a 32-bit int: 2000000 * 1000 is 2000000000,
        // below 2147483647. At the lower end a request of 1 becomes 4 and is passed on as 4000.
        if (pending_.kbps >= 0)
            wrapper_->set_param(VCF_PARAM_BITRATE, std::clamp(pending_.kbps, 4, 2000000) * 1000);
        if (pending_.fps >= 0)
            wrapper_->set_param(VCF_PARAM_FPS, pending_.fps);
        if (pending_.keyframe > 0)
            wrapper_->set_param(VCF_PARAM_KEYFRAME, 1);
        if (pending_.gop_raise >= 0)
            wrapper_->set_param(VCF_PARAM_GOP_RAISE, pending_.gop_raise);
        if (pending_.gop >= 0)
            wrapper_->set_param(VCF_PARAM_GOP, pending_.gop);
        // Cleared before encoding, so a keyframe request acts on one picture and is not repeated,
        // even if that encode fails.
        pending_ = Pending{};
        unsigned flags = 0;
        const int n = wrapper_->encode(out, capacity, in, &flags);
        if (out_key)
            *out_key = flags & 1;
        return n < 0 ? PJMEDIA_CODEC_EFAILED : n;
    }

    int close() override { return wrapper_->close(); }

private:
    std::unique_ptr<VideoCodecFFMPEG> wrapper_;
    Pending pending_;
    bool multi_core_ = false;
};

class H264Decoder final : public pjmedia_vid_coder {
public:
    explicit H264Decoder(std::unique_ptr<VideoCodecFFMPEG> w) : wrapper_(std::move(w)) {}

    int init(int width, int height) override
    {
        parser_ = pjmedia_h264_parser_create();
        quality_ = baseline_ = 100;
        return wrapper_->open(width, height);
    }

    int decode(const std::uint8_t* unit, std::size_t len, unsigned good, unsigned expected,
               pjmedia_vid_decoded* out) override
    {
        if (!out)
            return PJMEDIA_VID_PLUGIN_EMISSING;
        *out = pjmedia_vid_decoded{};
        // The parser runs ahead of the decoder so that an IDR lifts the baseline before this same
        // picture is rated. Without a parser the baseline can only fall until the next init.
        if (parser_) {
            int found = 0, idr = 0, mb = 0;
            pjmedia_h264_parser_parse(parser_.get(), unit, len, &found, &idr, &mb);
            if (found && idr)
                baseline_ = 100; // an IDR picture restores full quality
        }
        // The share of packets that arrived, in thousandths: 9 of 10 gives 900. An expected count
        // of 0 is treated as complete, which also avoids a division by zero.
        wrapper_->set_param(VCF_PARAM_GOOD_SHARE, expected ? static_cast<int>(1000ull * std::min(good, expected) / expected) : 1000);
        VideoCodecFFMPEG_input in{unit, 0, len, 0};
        const int rc = wrapper_->decode(&out->picture, &in);
        // A failed unit reports 0 but leaves quality_ and baseline_ alone, so later pictures are
        // rated from the state before it.
        if (rc < 0) {
            out->quality = 0;
            return PJMEDIA_CODEC_EBADBITSTREAM;
        }
        int mbs = -1;
        wrapper_->get_param(VCF_PARAM_DECODED_MB, &mbs);
        // A negative count means none was reported, so the last known one is used; if there has
        // been none, -1 is rated as 100.
        if (mbs >= 0)
            last_mb_ = mbs;
        else
            mbs = last_mb_;
        out->got_picture = out->picture.present;
        if (out->got_picture) {
            const int q = pjmedia_h264_mb_quality(mbs, out->picture.width, out->picture.height);
            // Damage carries over, since later pictures can be predicted from a damaged one. After
            // a picture rated 75, a fully decoded one still scores 75 until an IDR resets the
            // baseline.
            quality_ = std::clamp(std::min(q, baseline_), 0, 100);
            baseline_ = quality_;
        }
        // When the unit completed no picture, this repeats the previous rating.
        out->quality = quality_;
        return 0;
    }

    int close() override
    {
        parser_.reset();
        return wrapper_->close();
    }

private:
    std::unique_ptr<VideoCodecFFMPEG> wrapper_;
    std::unique_ptr<pjmedia_h264_parser> parser_;
    int quality_ = 100;
    int baseline_ = 100;
    int last_mb_ = -1;
};

std::unique_ptr<pjmedia_vid_coder> create_h264_encoder(const void*, std::string_view name)
{
    auto w = VideoCodecFFMPEG_create_encoder(0, name);
    if (!w)
        return nullptr;
    return std::make_unique<H264Encoder>(std::move(w));
}

std::unique_ptr<pjmedia_vid_coder> create_h264_decoder(const void*, std::string_view name)
{
    auto w = VideoCodecFFMPEG_create_decoder(0, name);
    if (!w)
        return nullptr;
    return std::make_unique<H264Decoder>(std::move(w));
}

const pjmedia_vid_codec_plugin h264_encoder_entry{0, &create_h264_encoder};
const pjmedia_vid_codec_plugin h264_decoder_entry{0, &create_h264_decoder};
} // namespace

// Defaults for coders that work in one direction: settings are accepted and ignored, while encode
// and decode report the operation as missing, so a subclass overrides only the direction it
// supports.
int pjmedia_vid_coder::configure(const void*, std::size_t) { return 0; }
int pjmedia_vid_coder::encode(const VideoCodecFFMPEG_picture&, std::uint8_t*, std::size_t, bool*)
{
    return PJMEDIA_VID_PLUGIN_EMISSING;
}
int pjmedia_vid_coder::decode(const std::uint8_t*, std::size_t, unsigned, unsigned, pjmedia_vid_decoded*)
{
    return PJMEDIA_VID_PLUGIN_EMISSING;
}
int pjmedia_vid_coder::set_param(int, int) { return 0; }

int pjmedia_vid_codec_plugin_register_encoder(const pjmedia_vid_codec_plugin* e)
{
    return register_entry(registry().encoders, e);
}

int pjmedia_vid_codec_plugin_register_decoder(const pjmedia_vid_codec_plugin* e)
{
    return register_entry(registry().decoders, e);
}

// Handles created earlier keep working, as they hold their own entry pointer and coder.
void pjmedia_vid_codec_plugin_reset()
{
    std::lock_guard g(registry().lock);
    registry().encoders.clear();
    registry().decoders.clear();
}

int pjmedia_vid_codec_plugin_create_encoder(int id, const void* arg, std::string_view name,
                                            std::unique_ptr<pjmedia_vid_codec_handle>* out)
{
    return create_from(registry().encoders, id, arg, name, out);
}

int pjmedia_vid_codec_plugin_create_decoder(int id, const void* arg, std::string_view name,
                                            std::unique_ptr<pjmedia_vid_codec_handle>* out)
{
    return create_from(registry().decoders, id, arg, name, out);
}

int pjmedia_vid_codec_plugin_init(pjmedia_vid_codec_handle* h, int width, int height)
{
    return h && h->coder ? h->coder->init(width, height) : PJMEDIA_VID_PLUGIN_EMISSING;
}

int pjmedia_vid_codec_plugin_encode(pjmedia_vid_codec_handle* h, const VideoCodecFFMPEG_picture& in,
                                    std::uint8_t* out, std::size_t capacity, bool* out_key)
{
    return h && h->coder ? h->coder->encode(in, out, capacity, out_key) : PJMEDIA_VID_PLUGIN_EMISSING;
}

int pjmedia_vid_codec_plugin_decode(pjmedia_vid_codec_handle* h, const std::uint8_t* unit, std::size_t len,
                                    unsigned good, unsigned expected, pjmedia_vid_decoded* out)
{
    return h && h->coder ? h->coder->decode(unit, len, good, expected, out) : PJMEDIA_VID_PLUGIN_EMISSING;
}

int pjmedia_vid_codec_plugin_close(pjmedia_vid_codec_handle* h)
{
    return h && h->coder ? h->coder->close() : PJMEDIA_VID_PLUGIN_EMISSING;
}

// Empties the caller's pointer, so a second call returns an error and does not free twice. It does
// not call close on the coder.
int pjmedia_vid_codec_plugin_destroy(std::unique_ptr<pjmedia_vid_codec_handle>* h)
{
    if (!h || !*h)
        return PJMEDIA_VID_PLUGIN_EMISSING;
    h->reset();
    return 0;
}

int pjmedia_vid_codec_plugin_set_param(pjmedia_vid_codec_handle* h, int id, int value)
{
    return h && h->coder ? h->coder->set_param(id, value) : PJMEDIA_VID_PLUGIN_EMISSING;
}

int pjmedia_vid_codec_h264_plugin_register()
{
    // An id that is already present counts as success, so a repeated call returns 0. Both
    // registrations are tried before either result is checked, so one may stay registered when the
    // other fails.
    const int e = pjmedia_vid_codec_plugin_register_encoder(&h264_encoder_entry);
    const int d = pjmedia_vid_codec_plugin_register_decoder(&h264_decoder_entry);
    if ((e != 0 && e != PJMEDIA_VID_PLUGIN_EDUP) || (d != 0 && d != PJMEDIA_VID_PLUGIN_EDUP)) {
        PJ_LOG(2, (THIS_FILE, "H.264 plug-in registration failed: %d %d", e, d));
        return e != 0 ? e : d;
    }
    return 0;
}

int pjmedia_h264_mb_quality(int decoded_mb, int width, int height)
{
    if (decoded_mb < 0)
        return 100;
    // Partial macroblocks count as whole ones: 1920x1080 gives 120 * 68 = 8160, so 4080 decoded
    // macroblocks score 50.
    const long long total = 1ll * ((std::max(width, 0) + 15) / 16) * ((std::max(height, 0) + 15) / 16);
    if (total <= 0)
        return 100;
    return static_cast<int>(std::clamp<long long>(decoded_mb * 100ll / total, 0, 100));
}

// The packet share replaces only a perfect decoder rating: 100 with 9 of 10 packets gives 90,
// while 75 stays 75 whatever arrived.
int pjmedia_h264_packet_score(int decoder_quality, unsigned good, unsigned expected)
{
    int q = decoder_quality;
    if (q == 100 && expected > 0)
        q = static_cast<int>(100ull * std::min(good, expected) / expected);
    return std::clamp(q, 0, 100);
}
