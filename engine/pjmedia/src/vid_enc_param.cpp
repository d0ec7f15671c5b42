/*
 * Holds one process-wide set of video encoder settings in atomics, so threads can read and write
 * them without a lock. Settings arrive one at a time by id or together as a schema; both paths
 * write the same fields, so the later write wins. A keyframe request also ends in the id path,
 * after a one-second limit on unforced ones.
 */
#include "pjmedia/vid_enc_param.h"

#include "pjmedia/log.h"

#include <atomic>

#define THIS_FILE "adaptive_bandwidth"

namespace {

struct store {
    std::atomic<int> width{320}, height{240}, fps{6}, kbps{225}, keyframe{0}, gop_min{10}, gop{10};
    std::atomic<int> bps{225000};
    std::atomic<bool> active{false};
    std::atomic<pj_int64_t> last_keyframe_ns{0};
    std::atomic<unsigned> keyframe_requests{0};
};

store& the_store()
{
    static store s;
    return s;
}

// Null marks an unknown id, which the setter and getter turn into -1.
std::atomic<int>* slot(int id)
{
    store& s = the_store();
    switch (id) {
    case PJMEDIA_VID_ENC_PARAM_WIDTH: return &s.width;
    case PJMEDIA_VID_ENC_PARAM_HEIGHT: return &s.height;
    case PJMEDIA_VID_ENC_PARAM_FPS: return &s.fps;
    case PJMEDIA_VID_ENC_PARAM_KBPS: return &s.kbps;
    case PJMEDIA_VID_ENC_PARAM_KEYFRAME: return &s.keyframe;
    case PJMEDIA_VID_ENC_PARAM_GOP_MIN: return &s.gop_min;
    case PJMEDIA_VID_ENC_PARAM_GOP: return &s.gop;
    default: return nullptr;
    }
}

} // namespace

int set_video_encoder_param(int id, int value)
{
    PJ_LOG(4, (THIS_FILE, "[set_video_encoder_param] type(%d) value(%d)", id, value));
    std::atomic<int>* p = slot(id);
    if (!p)
        return -1;
    *p = value;
    return 0;
}

int get_video_encoder_param(int id, int* value)
{
    std::atomic<int>* p = slot(id);
    if (!p || !value)
        return -1;
    *value = *p;
    return 0;
}

// A value below 1 leaves its field as it was: 640, 0, 15, 0, 0 changes only width and fps.
void pjmedia_vid_enc_set_schema(int width, int height, int fps, int kbps, int bps)
{
    store& s = the_store();
    if (width >= 1)
        s.width = width;
    if (height >= 1)
        s.height = height;
    if (fps >= 1)
        s.fps = fps;
    if (kbps >= 1)
        s.kbps = kbps;
    if (bps >= 1)
        s.bps = bps;
    // Stored last, so a reader that sees it true also finds the values written above.
    s.active = true;
}

// Returns 0 with the outputs untouched until a schema is set; active stays on, so later calls
// succeed too.
int pjmedia_vid_enc_take_schema(int* width, int* height, int* fps, int* kbps)
{
    store& s = the_store();
    if (!s.active)
        return 0;
    if (width)
        *width = s.width;
    if (height)
        *height = s.height;
    if (fps)
        *fps = s.fps;
    if (kbps)
        *kbps = s.kbps;
    return 1;
}

int pjmedia_vid_enc_prefetch_limits(int* min_prefetch, int* max_prefetch)
{
    if (min_prefetch)
        *min_prefetch = 2;
    if (max_prefetch)
        *max_prefetch = 30;
    return 1;
}

int pjmedia_vid_enc_sleep_interval() { return 2; }

void pjmedia_vid_enc_request_keyframe(const pjm::engine_clock& clock, bool forced)
{
    store& s = the_store();
    pj_int64_t now = clock.now_ns();
    // Zero means no request yet. After one at 5.0 s, an unforced request at exactly 6.0 s is still
    // dropped; a forced one passes and restarts the second.
    if (!forced && s.last_keyframe_ns.load() != 0 && now - s.last_keyframe_ns.load() <= 1000LL * 1000000)
        return;
    ++s.keyframe_requests;
    s.last_keyframe_ns = now;
    set_video_encoder_param(PJMEDIA_VID_ENC_PARAM_KEYFRAME, 1);
}

unsigned pjmedia_vid_enc_keyframe_requests() { return the_store().keyframe_requests; }

namespace pjm {
// Keep these values equal to the initialisers in store.
void enc_param_store_reset()
{
    store& s = the_store();
    s.width = 320;
    s.height = 240;
    s.fps = 6;
    s.kbps = 225;
    s.keyframe = 0;
    s.gop_min = 10;
    s.gop = 10;
    s.bps = 225000;
    s.active = false;
    s.last_keyframe_ns = 0;
    s.keyframe_requests = 0;
}
} // namespace pjm
