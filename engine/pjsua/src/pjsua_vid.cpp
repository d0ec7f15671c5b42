// Video channels of the user agent: the video subsystem, the 16 windows (capture previews shared by
// every stream of one camera, and render windows), a call's video stream with its capture and
// decoding sides, the stream callbacks, the operations on a call's video and the call report values.
#include "pjsua_internal.h"
#include "pjsua_media.h"
#include "pjsua_vid_int.h"

#include "pjlib/log.h"
#include "pjlib/os.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "pjmedia-sdp/sdp_neg.h"
#include "pjmedia/transport.h"
#include "pjmedia/vid_resolution.h"

#include <array>
#include <mutex>

namespace pjsua_detail {
namespace {

// Module name given to the log calls here. It is a constant rather than __FILE__, so the log lines
// carry this text whatever the source file is called.
constexpr const char* THIS_FILE = "pjsua_vid.c";

// One slot of the window table. A preview holds a capture port, a tee that hands the camera's
// frames to several streams and, unless the preview is native, a render port. A stream window
// holds a render port alone. The slot owns its ports and tee, and free_vid_win destroys them.
struct VidWin {
    // PJSUA_WND_TYPE_NONE marks the slot as free: create_vid_win takes the first such slot, and
    // free_vid_win puts the value back.
    pjsua_vid_win_type type = PJSUA_WND_TYPE_NONE;
    // Memory for the slot's ports and tee. It outlives the window: freeing a window resets the
    // pool, and vid_subsys_destroy releases it.
    pj_pool_t* pool = nullptr;
    pjmedia_vid_port* vp_cap = nullptr;
    pjmedia_vid_port* vp_rend = nullptr;
    pjmedia_vid_tee* tee = nullptr;
    // True when the capture device draws its own preview. The window then has no render port, so
    // showing or hiding it goes through vp_cap.
    bool preview_native = false;
    // Number of streams using the window. A new window starts at 0, and its creator must call
    // inc_vid_win once set-up has succeeded; dec_vid_win frees the window when the count falls
    // back to 0.
    int ref_cnt = 0;
    // Camera of a preview, matched for equality by vid_preview_get_win. It must therefore be a
    // resolved device id and not the "default camera" id.
    int preview_cap_id = PJMEDIA_VID_INVALID_DEV;
};

// State of the module. The windows are guarded by the user-agent lock, while the report values
// have a mutex of their own, so that reading them does not have to wait for call handling.
struct VidState {
    VidWin win[PJSUA_MAX_VID_WINS];
    // Call report values, overwritten by each stopped video stream (and the voice path's).
    std::mutex stat_mutex;
    pjmedia_vid_render_stat render_stat;
    int vid_delay = 0;
    float vid_loss = 0;
    int vid_bitrate = 0;
    int aud_delay = 0;
    float aud_loss = 0;
};

// The function-local static is built on first use, and the language makes that construction
// thread-safe, so no start-up order has to be kept.
VidState& vs()
{
    static VidState s;
    return s;
}

// Fetched on each call instead of being cached, so the media functions used here are those of the
// backend in place at that moment.
pjsua_media_backend& be() { return pjsua_media_backend_get(); }

const char* win_type_name(pjsua_vid_win_type t)
{
    switch (t) {
    case PJSUA_WND_TYPE_PREVIEW: return "preview";
    case PJSUA_WND_TYPE_STREAM: return "stream";
    default: return "none";
    }
}

// Account settings of the call. A line without a call, or a call without an account configuration,
// gets default-constructed settings, so callers can use the reference without a null check.
const pjsua_acc_config& acc_of(const Call* call)
{
    static const pjsua_acc_config defaults;
    const pjsua_acc_config* c = call ? call_acc_cfg(call) : nullptr;
    return c ? *c : defaults;
}

// Creates the slot's pool when the subsystem has not (pools are kept for the process).
bool win_pool(pjsua_vid_win_id wid)
{
    // The caller must have range-checked wid, since the table is indexed directly. An existing
    // pool is kept, which makes repeated calls harmless. False means the pool could not be
    // created.
    VidWin& w = vs().win[wid];
    if (!w.pool) {
        char name[32];
        std::snprintf(name, sizeof name, "win%p", static_cast<void*>(&w));
        w.pool = pj_pool_create(nullptr, name, 512, 512, nullptr);
    }
    return w.pool != nullptr;
}

// Destroys the window whatever its reference count, so the caller must hold the user-agent lock
// and know that no stream still uses it. It also serves half-built windows after a failed
// creation, which is why the ports and the tee are tested for null one by one.
void free_vid_win(pjsua_vid_win_id wid)
{
    VidWin& w = vs().win[wid];
    PJ_LOG(4, (THIS_FILE, "Window %d: destroying..", wid));
    // The capture port is stopped and disconnected from the tee first, so no frame can be pushed
    // into the tee while it is being destroyed further down.
    if (w.vp_cap) {
        be().pjmedia_vid_port_stop_fast(w.vp_cap);
        be().pjmedia_vid_port_disconnect(w.vp_cap);
        be().pjmedia_vid_port_destroy(w.vp_cap);
    }
    if (w.vp_rend) {
        be().pjmedia_vid_port_stop_fast(w.vp_rend);
        be().pjmedia_vid_port_destroy(w.vp_rend);
    }
    if (w.tee)
        be().pjmedia_vid_tee_destroy(w.tee);
    // The pool is reset after the ports and the tee are gone, because they were created from it.
    // The slot is then cleared to its defaults, which makes it free again, and the pool pointer is
    // put back for the next window.
    pj_pool_t* pool = w.pool;
    if (pool)
        pj_pool_reset(pool);
    w = VidWin{};
    w.pool = pool;
}

// Declared ahead of its definition because create_vid_win hands it to the ports it makes.
void on_first_frame(void*);

// Picture size for a preview created without a format, looked up from the mcr value of the current
// control profile.
pjmedia_rect_size mcr_size()
{
    pjmedia_rect_size s;
    pjmedia_resolution_id_to_size(pjsua_ktrl_get_state().profile.mcr, &s.w, &s.h);
    return s;
}

// ---- stream callbacks (media threads) ------------------------------------------------------------------
// The stream's callbacks name their line through a fixed record (call slot, line index) rather than the
// line record itself: a re-offer copies the call's line records over while the stream runs, so reading
// them from a media thread would race with the call layer. The records never change once the table is
// made.
struct StreamLine {
    // The defaults are what an entry holds before the table is filled; the entries handed out
    // carry a real slot and index.
    pjsua_call_id call = PJSUA_INVALID_ID;
    unsigned idx = 0;
};

const StreamLine* stream_line(pjsua_call_id call_id, unsigned idx)
{
    // Filled once, on first use, under the language's guard for local statics. Media threads can
    // then read it without a lock, and the addresses stay valid until the process ends.
    static const auto table = [] {
        std::array<std::array<StreamLine, PJSUA_MAX_CALL_MEDIA>, PJSUA_MAX_CALLS> t{};
        for (int c = 0; c < PJSUA_MAX_CALLS; ++c)
            for (unsigned i = 0; i < PJSUA_MAX_CALL_MEDIA; ++i)
                t[static_cast<unsigned>(c)][i] = StreamLine{c, i};
        return t;
    }();
    if (call_id < 0 || call_id >= PJSUA_MAX_CALLS || idx >= PJSUA_MAX_CALL_MEDIA)
        return nullptr;
    return &table[static_cast<unsigned>(call_id)][idx];
}

// Reports a stream's network level to the application through on_call_sdp_neg_failed, with a code
// from the table and then the raw level. Level 1, for example, arrives as code 4 and level 1.
// Levels outside 0 to 4 are dropped, since they would index past the table.
void strm_network_indication(void* user_data, int level)
{
    static constexpr int codes[] = {2, 4, 3, 5, 6};
    const auto* l = static_cast<const StreamLine*>(user_data);
    if (level < 0 || level > 4 || !l)
        return;
    if (const auto cb = var().cfg.cb.on_call_sdp_neg_failed)
        cb(l->call, codes[level], level);
}

// Routes events 1, 2 and 3 to their own application callbacks with the call, the line index and
// the value. Other event numbers select no callback and are dropped, as is an event whose callback
// is not set.
void strm_event(void* user_data, int event, int value)
{
    const auto* l = static_cast<const StreamLine*>(user_data);
    if (!l)
        return;
    const pjsua_callback& cb = var().cfg.cb;
    auto fn = event == 1 ? cb.on_vid_stream_event1 : event == 2 ? cb.on_vid_stream_event2
                                                   : event == 3 ? cb.on_vid_stream_event3 : nullptr;
    if (fn)
        fn(l->call, l->idx, value);
}

// Writes the stream's measurements to the log as one line and then passes the same structure on to
// the application. The format string and the argument list must stay in step, because the
// arguments are matched by position.
void strm_bi_info(void* user_data, const pjmedia_vid_bi_info* i)
{
    const auto* l = static_cast<const StreamLine*>(user_data);
    if (!l || !i)
        return;
    PJ_LOG(2, ("video",
               "[bitrate_control] [video] fps: c%d s%d e%d - d%d r%d | kbps: s%d e%d n%d - n%d d%d | rtcp: ls%d rtt%d "
               "ji%d - ls%d ji%d | net: t%d d%d | reso: c%dx%d s%dx%d e%dx%d - d%dx%d r%dx%d \n",
               i->fps_capture, i->fps_send, i->fps_encode, i->fps_decode, i->fps_render, i->kbps_send, i->kbps_encode,
               i->kbps_net_local, i->kbps_net_remote, i->kbps_decode, i->loss_local, i->rtt, i->jitter_local,
               i->loss_remote, i->jitter_remote, i->net_type, i->net_delay, i->w_capture, i->h_capture, i->w_send,
               i->h_send, i->w_encode, i->h_encode, i->w_decode, i->h_decode, i->w_render, i->h_render));
    if (const auto cb = var().cfg.cb.on_vid_bi_info)
        cb(l->call, i);
}

// This and the next four functions answer a running stream's questions. They read the setting when
// asked instead of at stream creation, so a change made during a call can reach the stream without
// a restart.
int strm_query_strategy() { return media_update_settings().vid_strategy; }
int strm_query_net_type() { return pjsua_ktrl_get_net_type(); }
int strm_query_adjust_resolution() { return media_update_settings().vid_adjust_resolution; }
int strm_query_economic() { return pjsua_ktrl_get_state().economic_traffic_mode; }
pj_int64_t strm_query_bi_period() { return pjsua_ktrl_get_state().video_stat_interval_ms; }

// The first video line of the call (with a direction when asked); -1 when none.
int first_vid_line(const Call* call, bool with_dir)
{
    for (unsigned i = 0; i < call->med_cnt; ++i) {
        const CallMedia& m = call->media[i];
        if (m.type == PJMEDIA_TYPE_VIDEO && (!with_dir || m.dir != PJMEDIA_DIR_NONE))
            return static_cast<int>(i);
    }
    return -1;
}

// Turns the two "default device" ids into a concrete id; other ids pass through unchanged. Preview
// windows are found by comparing camera ids, so an unresolved default would miss the window
// already open on that same camera.
int resolve_dev(int id)
{
    if (id == PJMEDIA_VID_DEFAULT_CAPTURE_DEV || id == PJMEDIA_VID_DEFAULT_RENDER_DEV)
        be().pjmedia_vid_dev_lookup_default(id, &id);
    return id;
}

} // namespace

// ---- subsystem --------------------------------------------------------------------------------------------
pj_status_t vid_subsys_init()
{
    // Builds the video managers, the codec library and the device layer, then a pool for each
    // window slot. The first failing status is returned.
    PJ_LOG(4, (THIS_FILE, "Initializing video subsystem.."));
    struct Step {
        pj_status_t st;
        const char* text;
    };
    // The calls run while the array is being initialised, and a braced list is evaluated from
    // first to last, so the order of the entries is the order of initialisation. Keep it:
    // vid_subsys_destroy undoes these steps in exactly the reverse order.
    const Step steps[] = {
        {be().pjmedia_video_format_mgr_create(64), "Error creating PJMEDIA video format manager"},
        {be().pjmedia_converter_mgr_create(), "Error creating PJMEDIA converter manager"},
        {be().pjmedia_vid_codec_mgr_create(), "Error creating PJMEDIA video codec manager"},
        {be().pjmedia_vid_codec_platform_init(), "Error initializing platform video codec library"},
        {be().pjmedia_vid_dev_subsys_init(), "Error creating PJMEDIA video subsystem"},
    };
    // Looks at the results in the same order, so the status returned and logged is that of the
    // earliest failure.
    for (const Step& s : steps) {
        if (s.st != PJ_SUCCESS) {
            PJ_LOG(1, (THIS_FILE, "%s: %s", s.text, pj_strerror(s.st).c_str()));
            return s.st;
        }
    }
    for (pjsua_vid_win_id i = 0; i < PJSUA_MAX_VID_WINS; ++i) {
        if (!win_pool(i)) {
            PJ_LOG(1, (THIS_FILE, "Not enough memory"));
            return PJ_ENOMEM;
        }
    }
    return PJ_SUCCESS;
}

pj_status_t vid_subsys_start() { return PJ_SUCCESS; }

// Takes everything down in reverse: the windows first, because their ports still use the device
// layer, then the device layer, codecs, converters and formats.
pj_status_t vid_subsys_destroy()
{
    PJ_LOG(4, (THIS_FILE, "Destroying video subsystem.."));
    for (pjsua_vid_win_id i = 0; i < PJSUA_MAX_VID_WINS; ++i) {
        VidWin& w = vs().win[i];
        if (!w.pool)
            continue;
        // Frees the window even if its reference count is above 0, so the calls' video streams
        // must have been stopped beforehand.
        if (w.type != PJSUA_WND_TYPE_NONE)
            free_vid_win(i);
        pj_pool_release(w.pool);
        // Cleared so that win_pool creates a new pool if the subsystem is started again.
        w.pool = nullptr;
    }
    be().pjmedia_vid_dev_subsys_shutdown();
    be().pjmedia_vid_codec_platform_deinit();
    be().pjmedia_vid_codec_mgr_destroy();
    be().pjmedia_converter_mgr_destroy();
    be().pjmedia_video_format_mgr_destroy();
    return PJ_SUCCESS;
}

// Lets the call layer stop a line's video through the internal name; the whole teardown is in
// pjsua_vid_stop_stream.
void vid_stop_stream(CallMedia* m) { pjsua_vid_stop_stream(m); }

// ---- windows ------------------------------------------------------------------------------------------------
pjsua_vid_win_id vid_preview_get_win(int cap_dev)
{
    // Returns the lowest window that previews this camera, or PJSUA_INVALID_ID. No reference is
    // taken, so a caller that wants to keep the window must call inc_vid_win before letting go of
    // the user-agent lock. create_vid_win calls this with the lock already held, which needs the
    // lock to be re-entrant.
    PJSUA_LOCK();
    pjsua_vid_win_id found = PJSUA_INVALID_ID;
    for (pjsua_vid_win_id i = 0; i < PJSUA_MAX_VID_WINS; ++i) {
        const VidWin& w = vs().win[i];
        if (w.type == PJSUA_WND_TYPE_PREVIEW && w.preview_cap_id == cap_dev) {
            found = i;
            break;
        }
    }
    PJSUA_UNLOCK();
    return found;
}

// Makes a window in the first free slot, or returns the camera's existing preview. A preview is
// built as a capture port feeding a tee, plus a renderer if the device does not draw the preview
// itself; a stream window is a renderer only. The new window is neither started nor referenced:
// the caller starts its port, then calls inc_vid_win, or free_vid_win if a later step fails.
pj_status_t create_vid_win(pjsua_vid_win_type type, const pjmedia_format* fmt, int rend_id, int cap_id, bool show,
                           unsigned wnd_flags, pjsua_vid_win_id* id, bool size_from_mcr)
{
    PJ_LOG(4, (THIS_FILE, "Creating video window: type=%s, cap_id=%d, rend_id=%d", win_type_name(type), cap_id,
               rend_id));
    PJSUA_LOCK();
    const MediaUpdateSettings& cfg = media_update_settings();
    // One camera normally has one preview, whose tee feeds all streams that send from it. With
    // no_preview_reuse set, the search is skipped and another window is made for the same camera.
    if (type == PJSUA_WND_TYPE_PREVIEW && !cfg.no_preview_reuse) {
        const pjsua_vid_win_id wid = vid_preview_get_win(cap_id);
        if (wid != PJSUA_INVALID_ID) {
            VidWin& w = vs().win[wid];
            // The port that shows the picture depends on the kind of preview: the capture port
            // when it is native, the renderer otherwise. An existing window takes on the
            // visibility and flags of the latest request.
            if (pjmedia_vid_port* vp = w.preview_native ? w.vp_cap : w.vp_rend)
                be().pjmedia_vid_port_set_hidden(vp, !show, wnd_flags);
            // The reference count is left as it is, so reused and new windows look alike to the
            // caller, who takes its own reference in both cases.
            PJ_LOG(4, (THIS_FILE, "Window already exists for cap_dev=%d, returning wid=%d", cap_id, wid));
            *id = wid;
            PJSUA_UNLOCK();
            return PJ_SUCCESS;
        }
    }

    // Looks for a free slot. When all PJSUA_MAX_VID_WINS slots are taken the request fails with
    // PJ_ETOOMANY and nothing has been changed.
    pjsua_vid_win_id wid = PJSUA_INVALID_ID;
    for (pjsua_vid_win_id i = 0; i < PJSUA_MAX_VID_WINS; ++i) {
        if (vs().win[i].type == PJSUA_WND_TYPE_NONE) {
            wid = i;
            break;
        }
    }
    if (wid == PJSUA_INVALID_ID) {
        PJ_LOG(1, (THIS_FILE, "Creating video window(type=%s, cap_id=%d, rend_id=%d) Fail: Too many window alloced",
                   win_type_name(type), cap_id, rend_id));
        PJSUA_UNLOCK();
        return PJ_ETOOMANY;
    }
    if (!win_pool(wid)) {
        PJSUA_UNLOCK();
        return PJ_ENOMEM;
    }
    VidWin& w = vs().win[wid];
    // Setting the type claims the slot. From here on a failure has to go through free_vid_win,
    // which gives the slot back along with whatever was already built.
    w.type = type;
    w.ref_cnt = 0;

    pjmedia_vid_port_param vp;
    vp.on_first_frame = &on_first_frame;
    vp.user_data = nullptr;
    pj_status_t st = PJ_SUCCESS;
    pjmedia_format cap_fmt;

    if (type == PJSUA_WND_TYPE_PREVIEW) {
        pjmedia_vid_dev_info info;
        st = be().pjmedia_vid_dev_get_info(cap_id, &info);
        if (st == PJ_SUCCESS) {
            // Native preview needs both the configuration and the device to allow it; otherwise a
            // renderer is added below.
            w.preview_native = cfg.native_preview && info.native_preview;
            if (fmt)
                cap_fmt = *fmt;
            else if (size_from_mcr)
                cap_fmt.det.size = mcr_size();
            // cap_fmt now holds the caller's format, or the default format with the mcr size, and
            // the tee below is made with the same one so that capture port and tee agree.
            vp.role = PJMEDIA_VID_PORT_CAPTURE;
            vp.dev_id = cap_id;
            vp.fmt = cap_fmt;
            vp.native_preview = w.preview_native;
            // With a software preview the capture port itself stays hidden and gets no window
            // flags, because the renderer is what shows the picture.
            vp.hidden = w.preview_native ? !show : true;
            vp.window_flags = w.preview_native ? wnd_flags : 0;
            st = be().pjmedia_vid_port_create(w.pool, &vp, &w.vp_cap);
        }
        if (st == PJ_SUCCESS) {
            // Recorded once the capture port exists, so that later searches for this camera find
            // the window.
            w.preview_cap_id = cap_id;
            // The tee copies the camera's frames to several destinations, which is what lets
            // streams share one camera. PJMEDIA_VID_TEE_MAX_DST is the number of destinations it
            // is made for.
            st = be().pjmedia_vid_tee_create(w.pool, &cap_fmt, PJMEDIA_VID_TEE_MAX_DST,
                                             pjsua_ktrl_get_state().device_name, 0, &w.tee);
        }
        if (st == PJ_SUCCESS)
            st = be().pjmedia_vid_port_connect(w.vp_cap, w.tee->port, false);
        // A refused native preview is not an error: st stays PJ_SUCCESS, and clearing the flag
        // makes the next block create a renderer instead.
        if (st == PJ_SUCCESS && w.preview_native &&
            be().pjmedia_vid_port_set_native_preview(w.vp_cap, true) != PJ_SUCCESS) {
            PJ_LOG(4, (THIS_FILE, "Error activating native preview, falling back to software preview.."));
            w.preview_native = false;
        }
    }

    // Reached for stream windows and for software previews. A native preview skips it and keeps
    // vp_rend null.
    if (st == PJ_SUCCESS && !w.preview_native) {
        pjmedia_vid_port_param rp;
        rp.on_first_frame = &on_first_frame;
        rp.role = PJMEDIA_VID_PORT_RENDER;
        rp.dev_id = rend_id;
        // Without a format from the caller the renderer takes the capture format, so a preview is
        // drawn in the format it is captured in.
        rp.fmt = fmt ? *fmt : cap_fmt;
        rp.hidden = !show;
        rp.window_flags = wnd_flags;
        st = be().pjmedia_vid_port_create(w.pool, &rp, &w.vp_rend);
        // The ports are linked only for a preview whose capture port has an event thread of its
        // own.
        if (st == PJ_SUCCESS && type == PJSUA_WND_TYPE_PREVIEW && be().pjmedia_vid_port_has_event_thread(w.vp_cap))
            be().pjmedia_vid_port_set_linked_port(w.vp_cap, w.vp_rend);
    }

    // Covers a failure at whichever step: free_vid_win skips the parts that were not created, and
    // *id is left untouched.
    if (st != PJ_SUCCESS) {
        free_vid_win(wid);
        PJSUA_UNLOCK();
        return st;
    }
    PJ_LOG(4, (THIS_FILE, "%s window id %d created for cap_dev=%d rend_dev=%d", win_type_name(type), wid, cap_id,
               rend_id));
    PJ_LOG(4, (THIS_FILE, "Window %d created", wid));
    *id = wid;
    PJSUA_UNLOCK();
    return PJ_SUCCESS;
}

// Takes a reference for a stream. An id out of range is ignored, so a line without a window can be
// passed in as it is.
void inc_vid_win(pjsua_vid_win_id wid)
{
    if (wid < 0 || wid >= PJSUA_MAX_VID_WINS)
        return;
    PJSUA_LOCK();
    ++vs().win[wid].ref_cnt;
    PJSUA_UNLOCK();
}

// Gives up a reference. A camera shared by two calls goes from 2 to 1 and keeps running; the last
// release takes it from 1 to 0 and destroys the window. A count already at 0 is left alone, so a
// window that was never referenced has to be freed with free_vid_win.
void dec_vid_win(pjsua_vid_win_id wid)
{
    if (wid < 0 || wid >= PJSUA_MAX_VID_WINS)
        return;
    PJSUA_LOCK();
    VidWin& w = vs().win[wid];
    if (w.ref_cnt > 0 && --w.ref_cnt == 0)
        free_vid_win(wid);
    PJSUA_UNLOCK();
}

// Copies a window's fields under the lock for code outside this module. No reference is taken, so
// the port and tee pointers remain usable only while someone else keeps the window referenced. An
// id out of range gives a default view.
VidWinView vid_win_view(pjsua_vid_win_id wid)
{
    VidWinView v;
    if (wid < 0 || wid >= PJSUA_MAX_VID_WINS)
        return v;
    PJSUA_LOCK();
    const VidWin& w = vs().win[wid];
    v.type = w.type;
    v.ref_cnt = w.ref_cnt;
    v.preview_cap_id = w.preview_cap_id;
    v.vp_cap = w.vp_cap;
    v.vp_rend = w.vp_rend;
    v.tee = w.tee;
    v.preview_native = w.preview_native;
    PJSUA_UNLOCK();
    return v;
}

// ---- first decoded frame -----------------------------------------------------------------------------
namespace {
// Runs when a port reports its first frame. It does not look at its argument, so it cannot tell
// windows apart: the time is stamped on each call slot that has an INVITE session.
void on_first_frame(void*)
{
    PJ_LOG(4, (THIS_FILE, "==========on_first_frame_trigger===decoded first frame====="));
    ktrl_engine_log_write(2, "$1stDecFrame$0$1", THIS_FILE, "decoded first frame");
    pj_time_val now{};
    pj_gettimeofday(&now);
    PJSUA_LOCK();
    for (pjsua_call_id i = 0; i < PJSUA_MAX_CALLS; ++i) {
        Call& c = call(i);
        if (c.inv)
            c.first_frame_time = now;
    }
    // The lock is released before the application's callback runs, so that the callback does not
    // execute with the user-agent lock held.
    PJSUA_UNLOCK();
    if (const auto cb = var().cfg.cb.on_first_frame)
        cb(0);
}
} // namespace

} // namespace pjsua_detail

using namespace pjsua_detail;

// Shows or hides a window through its render port. A native preview has no such port, so it gets
// PJ_EINVAL, as does an unused slot.
pj_status_t pjsua_vid_win_set_show(pjsua_vid_win_id wid, bool show)
{
    if (wid < 0 || wid >= PJSUA_MAX_VID_WINS)
        return PJ_EINVAL;
    PJSUA_LOCK();
    VidWin& w = vs().win[wid];
    if (!w.vp_rend) {
        PJSUA_UNLOCK();
        return PJ_EINVAL;
    }
    // A renderer that is not yet running is started before it is revealed. Hiding leaves it
    // running, so showing it again needs no restart.
    if (show && !be().pjmedia_vid_port_is_running(w.vp_rend))
        be().pjmedia_vid_port_start(w.vp_rend);
    const pj_status_t st = be().pjmedia_vid_port_set_hidden(w.vp_rend, !show, 0);
    PJSUA_UNLOCK();
    return st;
}

// ---- a call's video stream -------------------------------------------------------------------------------------
namespace {

// The stream's callbacks and the settings it takes from the media configuration, the line's RTP
// state and the account's rate control.
void fill_stream_settings(pjsua_call_media* call_med, const pjsua_acc_config& acc, pjmedia_vid_stream_info* si,
                          pjmedia_vid_stream_cb& cb)
{
    // The cast is needed only because user_data is a plain void pointer; the callbacks turn it
    // back into a pointer to const and do not write to the record. A line without a call yields
    // null here.
    cb.user_data = const_cast<StreamLine*>(stream_line(call_med->call ? call_med->call->index : PJSUA_INVALID_ID,
                                                       call_med->idx));
    cb.on_network_indication = &strm_network_indication;
    cb.on_stream_event = &strm_event;
    cb.on_bi_info = &strm_bi_info;
    cb.on_query_strategy = &strm_query_strategy;
    cb.on_query_net_type = &strm_query_net_type;
    cb.on_query_adjust_resolution = &strm_query_adjust_resolution;
    cb.on_query_economic = &strm_query_economic;
    cb.on_query_bi_period = &strm_query_bi_period;
    // This callback goes straight to the application's function, unlike on_network_indication
    // above, which first maps the level to a code.
    cb.engine_network_indication = var().cfg.cb.on_network_indication;
    const pjsua_media_config& mc = media_cfg();
    si->jb = pjmedia_jb_setting{mc.jb_init, mc.jb_min_pre, mc.jb_max_pre, mc.jb_max};
    // Continues the RTP numbering. pjsua_vid_stop_stream saves the last sequence number and
    // timestamp on the line, so a stream rebuilt by a re-offer carries on from them instead of
    // starting at new values.
    si->rtp.set = call_med->rtp_tx_seq_ts_set;
    si->rtp.seq = call_med->rtp_tx_seq;
    si->rtp.ts = call_med->rtp_tx_ts;
    si->rc_cfg.method = acc.vid_stream_rc_cfg.method;
    si->rc_cfg.bandwidth = acc.vid_stream_rc_cfg.bandwidth;
}

// The encoder's raw picture format: the first one both the codec and the camera handle.
void pick_raw_format(pjsua_call_media* call_med, pjmedia_vid_stream_info* si, int cid, int mi)
{
    // The caller must have checked that si->codec_param is set, since it is written below. If the
    // camera cannot be queried, the format already in codec_param stays.
    pjmedia_vid_dev_info info;
    const pj_status_t st = be().pjmedia_vid_dev_get_info(call_med->vid_cap_dev, &info);
    if (st != PJ_SUCCESS) {
        ktrl_engine_log_write(3, "capture_channel_update", THIS_FILE,
                              "pjmedia_vid_dev_get_info failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
        return;
    }
    // The codec's order decides, not the camera's: if the codec lists A then B and the camera
    // offers B then A, A is chosen. With no common format raw_fmt keeps its value.
    for (pjmedia_format_id f : si->codec_info.dec_fmt_id) {
        if (std::find(info.fmt.begin(), info.fmt.end(), f) != info.fmt.end()) {
            si->codec_param->raw_fmt = f;
            break;
        }
    }
}

// The stream's port of direction DIR; a failure goes to the event log under TAG.
pj_status_t stream_port(pjmedia_vid_stream* stream, pjmedia_dir dir, const char* tag, int cid, int mi,
                        pjmedia_port** port)
{
    // The status is returned as it is, and *port must not be used unless it is PJ_SUCCESS.
    pj_status_t st = be().pjmedia_vid_stream_get_port(stream, dir, port);
    if (st != PJ_SUCCESS)
        ktrl_engine_log_write(3, tag, THIS_FILE, "pjmedia_vid_stream_get_port failed|call_id(%d), media(%d), ret(%d)",
                              cid, mi, st);
    return st;
}

// Receiving: a stream window on the renderer, connected to the stream's decoding port and started.
pj_status_t start_receiving(pjsua_call_media* call_med, pjmedia_vid_stream* stream, const pjsua_acc_config& acc,
                            bool pseudo, int cid, int mi)
{
    PJ_LOG(4, (THIS_FILE, "Setting up RX.."));
    // The port comes first because its format sets that of the window.
    pjmedia_port* port = nullptr;
    pj_status_t st = stream_port(stream, PJMEDIA_DIR_DECODING, "decoding_channel_update", cid, mi, &port);
    if (st != PJ_SUCCESS)
        return st;
    pjsua_vid_win_id wid = PJSUA_INVALID_ID;
    // A stream window has no camera, hence the invalid capture device. vid_in_auto_show decides
    // whether it is visible from the start.
    st = create_vid_win(PJSUA_WND_TYPE_STREAM, &port->fmt, call_med->vid_rdr_dev, PJMEDIA_VID_INVALID_DEV,
                        acc.vid_in_auto_show, 0, &wid, false);
    if (st != PJ_SUCCESS) {
        ktrl_engine_log_write(3, "decoding_channel_update", THIS_FILE,
                              "create_vid_win failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
        return st;
    }
    // The application hears of the window before the renderer is connected and started, so it can
    // prepare its view before pictures arrive.
    if (const auto fn = var().cfg.cb.on_vid_dec_stream_created)
        fn(cid, stream, call_med->idx, wid, port);
    pjmedia_vid_port* vp = vs().win[wid].vp_rend;
    // A pseudo line's renderer drops its format converter, and this is done before the port is
    // connected and begins to run.
    if (pseudo)
        be().pjmedia_vid_port_destroy_converter(vp);
    be().pjmedia_vid_stream_set_rend_port(stream, vp);
    const char* failed = nullptr;
    // The two steps share one error path, and failed names the step that went wrong. Starting
    // comes last, since the renderer needs its source in place.
    st = be().pjmedia_vid_port_connect(vp, port, false);
    if (st != PJ_SUCCESS)
        failed = "pjmedia_vid_port_connect";
    else if ((st = be().pjmedia_vid_port_start(vp)) != PJ_SUCCESS)
        failed = "pjmedia_vid_port_start";
    if (failed) {
        ktrl_engine_log_write(3, "decoding_channel_update", THIS_FILE, "%s failed|call_id(%d), media(%d), ret(%d)",
                              failed, cid, mi, st);
        // Freed directly because no reference has been taken yet: with a count of 0, dec_vid_win
        // would leave the window in place.
        free_vid_win(wid);
        return st;
    }
    // The line takes its reference and records the window once everything works, so after a
    // failure vid_rdr_win does not point at a freed window.
    inc_vid_win(wid);
    call_med->vid_rdr_win = wid;
    ktrl_engine_log_write(2, "$MediaRenStart$0$1", THIS_FILE, "wid: %d", wid);
    return PJ_SUCCESS;
}

// Sending: the camera's preview window (created and started when there is none yet) feeds the
// stream's encoding port through its tee. When no window can be made the call goes on without
// sending video: PJ_SUCCESS with *WINDOWLESS set.
pj_status_t start_sending(pjsua_call_media* call_med, pjmedia_vid_stream* stream, const pjmedia_vid_stream_info* si,
                          bool pseudo, int cid, int mi, bool* windowless)
{
    PJ_LOG(4, (THIS_FILE, "Setting up TX.."));
    pjmedia_port* port = nullptr;
    pj_status_t st = stream_port(stream, PJMEDIA_DIR_ENCODING, "capture_channel_update", cid, mi, &port);
    if (st != PJ_SUCCESS)
        return st;
    // Another stream may already be using this camera. just_created remembers who made the window,
    // which decides below whether it has to be started and whether it may be freed on failure.
    pjsua_vid_win_id wid = vid_preview_get_win(call_med->vid_cap_dev);
    const bool just_created = wid == PJSUA_INVALID_ID;
    if (just_created) {
        // The preview is made hidden and with the mcr size. Showing the user their own picture is
        // a separate decision.
        st = create_vid_win(PJSUA_WND_TYPE_PREVIEW, nullptr, call_med->vid_rdr_dev, call_med->vid_cap_dev, false, 0,
                            &wid, true);
        if (st != PJ_SUCCESS) {
            // The call goes on without sending video.
            ktrl_engine_log_write(3, "capture_channel_update", THIS_FILE,
                                  "create_vid_win failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
            *windowless = true;
            return PJ_SUCCESS;
        }
        // Reported for a newly made preview only; joining an existing one does not trigger the
        // callback.
        if (const auto fn = var().cfg.cb.on_vid_enc_stream_created)
            fn(cid, stream, call_med->idx, wid, port);
    }
    VidWin& w = vs().win[wid];
    be().pjmedia_vid_stream_set_cap_port(stream, w.vp_cap);
    pjmedia_vid_tee_dst_param dst;
    // The tee entry tells which picture this stream wants: its two target values and, if the codec
    // parameters are known, the encoder's size. Streams with different sizes can thus hang on the
    // same tee.
    dst.target_values[0] = si->target_values[0];
    dst.target_values[1] = si->target_values[1];
    if (si->codec_param)
        dst.enc_size = si->codec_param->enc_fmt.size;
    st = be().pjmedia_vid_tee_add_dst_port2(w.tee, &dst, port);
    if (st != PJ_SUCCESS) {
        ktrl_engine_log_write(3, "capture_channel_update", THIS_FILE,
                              "pjmedia_vid_tee_add_dst_port2 failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
        // A preview that was already there belongs to other users too, so only a window made in
        // this call is freed.
        if (just_created)
            free_vid_win(wid);
        return st;
    }
    // The camera is started after the stream's port is on the tee, so the first frames already
    // have somewhere to go. A reused preview was started by whoever created it.
    if (just_created) {
        st = be().pjmedia_vid_port_start(w.vp_cap);
        if (st != PJ_SUCCESS) {
            ktrl_engine_log_write(3, "capture_channel_update", THIS_FILE,
                                  "pjmedia_vid_port_start failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
            // The stream's port is taken off before the window goes, because the stream lives on
            // and the tee does not.
            be().pjmedia_vid_tee_remove_dst_port(w.tee, port);
            free_vid_win(wid);
            return st;
        }
    }
    // Sending now holds a reference, which pjsua_vid_stop_stream or a change of camera gives back
    // through vid_cap_win.
    inc_vid_win(wid);
    call_med->vid_cap_win = wid;
    if (pseudo) {
        be().pjmedia_vid_port_destroy_converter(w.vp_cap);
        be().pjmedia_tee_data_conv_destroy(w.tee);
    }
    ktrl_engine_log_write(2, "$MediaCapStart$0$1", THIS_FILE, "wid: %d", wid);
    return PJ_SUCCESS;
}

} // namespace

// Builds the video side of a line after negotiation: it resolves the devices, creates the stream,
// starts it if tx_now is set, then connects receiving and sending as si->dir asks. After creation
// the stream is stored on the line, so a later failure returns without destroying it;
// pjsua_vid_stop_stream finds it there and cleans up.
pj_status_t pjsua_vid_channel_update(pjsua_call_media* call_med, pj_pool_t* pool, pjmedia_vid_stream_info* si,
                                     const pjmedia_sdp_session*, const pjmedia_sdp_session*, bool tx_now)
{
    Call* call = call_med->call;
    const pjsua_acc_config& acc = acc_of(call);
    const int cid = call ? call->index : PJSUA_INVALID_ID;
    const int mi = static_cast<int>(call_med->idx);
    PJ_LOG(4, (THIS_FILE, "Video channel update.."));
    // The resolved ids are written back to the line, because later window searches and
    // change_cap_dev compare against them.
    call_med->vid_cap_dev = resolve_dev(call_med->vid_cap_dev);
    call_med->vid_rdr_dev = resolve_dev(call_med->vid_rdr_dev);

    pjmedia_vid_stream_cb cb;
    // For an inactive line the callbacks and settings keep their defaults.
    if (si->dir != PJMEDIA_DIR_NONE)
        fill_stream_settings(call_med, acc, si, cb);
    // Has to come before the stream is created, since the encoder takes its raw format from
    // codec_param.
    if ((si->dir & PJMEDIA_DIR_ENCODING) && si->codec_param)
        pick_raw_format(call_med, si, cid, mi);

    pjmedia_vid_stream* stream = nullptr;
    pj_status_t st = be().pjmedia_vid_stream_create(pool, si, call_med->tp, &cb, &stream);
    if (st != PJ_SUCCESS) {
        ktrl_engine_log_write(3, "video_channel_update", THIS_FILE,
                              "pjmedia_vid_stream_create failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
        return st;
    }
    stream->call_index = cid;
    // Stored before anything else can fail, so the line owns the stream from here on.
    call_med->vid_stream = stream;
    if (tx_now) {
        st = be().pjmedia_vid_stream_start(stream);
        if (st != PJ_SUCCESS) {
            ktrl_engine_log_write(3, "video_channel_update", THIS_FILE,
                                  "pjmedia_vid_stream_start failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
            return st;
        }
    }

    // Role 2 is the pseudo line, whose ports have their format converters removed. Its transport
    // updates go to a data stream instead of the video stream.
    const bool pseudo = call_med->vid_role == 2;
    if (si->dir & PJMEDIA_DIR_DECODING) {
        st = start_receiving(call_med, stream, acc, pseudo, cid, mi);
        if (st != PJ_SUCCESS)
            return st;
    }
    // While the call is on local hold no camera is attached, even if the negotiated direction
    // includes sending.
    if ((si->dir & PJMEDIA_DIR_ENCODING) && !(call && call->local_hold)) {
        bool windowless = false;
        st = start_sending(call_med, stream, si, pseudo, cid, mi, &windowless);
        if (st != PJ_SUCCESS || windowless)
            return st; // without a preview window nothing is sent, so nothing is paused either

    }

    // With automatic sending switched off, the capture side is fully set up and then paused, so
    // that PJSUA_CALL_VID_STRM_START_TRANSMIT can resume it without a new offer.
    if (!acc.vid_out_auto_transmit && stream) {
        st = be().pjmedia_vid_stream_pause(stream, PJMEDIA_DIR_ENCODING);
        if (st != PJ_SUCCESS) {
            ktrl_engine_log_write(3, "video_channel_update", THIS_FILE,
                                  "pjmedia_vid_stream_pause failed|call_id(%d), media(%d), ret(%d)", cid, mi, st);
            return st;
        }
    }
    return PJ_SUCCESS;
}

// Moves a pseudo line's data stream to the line's current transport. Inactive lines and lines with
// another role have nothing to move, which counts as success.
pj_status_t pjsua_dat_channel_update_transport(pjsua_call_media* call_med, const pjmedia_dat_stream_info* si)
{
    if (si->dir == PJMEDIA_DIR_NONE || call_med->vid_role != 2)
        return PJ_SUCCESS;
    PJ_LOG(4, (THIS_FILE, "pjmedia_data_stream_update_transport called: media:0x%p  stream:0x%p",
               static_cast<void*>(call_med), static_cast<void*>(call_med->dat_stream)));
    return be().pjmedia_data_stream_update_transport(si, call_med->tp, call_med->dat_stream);
}

// Applies new addresses to a running line without rebuilding its stream. An inactive line succeeds
// with nothing done, a role 2 line is passed to the data stream, and a video line without a stream
// gets PJ_ENOTFOUND.
pj_status_t pjsua_vid_channel_update_transport(pjsua_call_media* call_med, const pjmedia_vid_stream_info* si)
{
    PJ_LOG(4, (THIS_FILE, "Video channel transport update.."));
    if (si->dir == PJMEDIA_DIR_NONE)
        return PJ_SUCCESS;
    ktrl_engine_log_write(2, "$UpdateTran$0$1", THIS_FILE, "pjsua_vid_channel_update_transport()");
    if (call_med->vid_role == 2) {
        // Only the fields a data stream needs are carried over: direction, the remote RTP and RTCP
        // addresses, and the received payload type.
        pjmedia_dat_stream_info di;
        di.dir = si->dir;
        di.rem_addr = si->rem_addr;
        di.rem_rtcp = si->rem_rtcp;
        di.pt = si->rx_pt;
        return pjsua_dat_channel_update_transport(call_med, &di);
    }
    if (!call_med->vid_stream)
        return PJ_ENOTFOUND;
    return be().pjmedia_vid_stream_update_transport(si, call_med->tp, call_med->vid_stream);
}

// Ends a line's video. The statistics are read first, while the stream and its renderer still
// exist; then the windows are released, the RTP position is saved for a successor, and the stream
// is destroyed last, since the tee refers to its encoding port. Calling it again on a stopped line
// does nothing.
void pjsua_vid_stop_stream(pjsua_call_media* call_med)
{
    if (call_med->type != PJMEDIA_TYPE_VIDEO)
        return;
    PJSUA_LOCK();
    // A role 2 line may have a data stream without a video stream, so it is destroyed before the
    // early return below.
    if (call_med->vid_role == 2 && call_med->dat_stream) {
        PJ_LOG(4, (THIS_FILE, "pjmedia_data_stream_destroy called: media -- 0x%p media_idx:%d stream:0x%p",
                   static_cast<void*>(call_med), call_med->idx, static_cast<void*>(call_med->dat_stream)));
        be().pjmedia_data_stream_destroy(call_med->dat_stream);
        call_med->dat_stream = nullptr;
    }
    pjmedia_vid_stream* strm = call_med->vid_stream;
    if (!strm) {
        PJSUA_UNLOCK();
        return;
    }
    PJ_LOG(4, (THIS_FILE, "Stopping video stream.."));
    pjmedia_vid_stream_stat stat;
    // Used twice further down: the duration for the render statistics, and the last RTP numbers
    // for the line.
    be().pjmedia_vid_stream_get_stat(strm, &stat);

    // Call report values.
    {
        VidState& s = vs();
        // Taken inside the user-agent lock. Code that needs both must keep this order, or two
        // threads could end up waiting for each other.
        std::lock_guard lock(s.stat_mutex);
        if (call_med->vid_rdr_win >= 0 && s.win[call_med->vid_rdr_win].vp_rend) {
            pjmedia_vid_render_stat rs;
            if (be().pjmedia_vid_port_get_render_stat(s.win[call_med->vid_rdr_win].vp_rend, &rs) == PJ_SUCCESS) {
                const pj_int64_t secs = stat.duration_msec / 1000;
                // Turns a total into a rate per second, scaled by 100 to keep two decimals. With a
                // count of 45 over 3500 ms, secs is 3 and the result is 4500 / 3 = 1500, that is
                // 15.00 per second. Under one second secs would be 0, so the rate is set to 0
                // instead of dividing.
                rs.counter[3] = stat.duration_msec >= 1000 ? static_cast<pj_uint32_t>(100LL * rs.counter[3] / secs) : 0;
                s.render_stat = rs;
            }
        }
        // Writes straight into the shared report values, so the call has to stay within the mutex.
        be().pjmedia_vid_bitctrl_get_bi_info(strm, &s.vid_delay, &s.vid_loss, &s.vid_bitrate);
    }

    if (call_med->vid_cap_win >= 0) {
        VidWin& w = vs().win[call_med->vid_cap_win];
        PJ_LOG(4, (THIS_FILE, "pjmedia_vid_port_pause result: %d", be().pjmedia_vid_port_pause(w.vp_cap)));
        pjmedia_port* port = nullptr;
        // Takes just this stream off the tee; other streams on the same camera keep their entries.
        if (be().pjmedia_vid_stream_get_port(strm, PJMEDIA_DIR_ENCODING, &port) == PJ_SUCCESS && w.tee)
            be().pjmedia_vid_tee_remove_dst_port(w.tee, port);
        if (w.ref_cnt < 2)
            PJ_LOG(4, (THIS_FILE, "pjmedia_vid_port_stop_fast vp_cap result: %d", be().pjmedia_vid_port_stop_fast(w.vp_cap)));
        else
            be().pjmedia_vid_port_resume(w.vp_cap);
        PJ_LOG(4, (THIS_FILE, "dec_vid_win cap wid=%d", call_med->vid_cap_win));
        // Destroys the preview if this was the last stream using it. The reference w must not be
        // relied on to describe a live window after this.
        dec_vid_win(call_med->vid_cap_win);
        call_med->vid_cap_win = PJSUA_INVALID_ID;
    }
    if (call_med->vid_rdr_win >= 0) {
        VidWin& w = vs().win[call_med->vid_rdr_win];
        PJ_LOG(4, (THIS_FILE, "pjmedia_vid_port_stop_fast vp_rend result: %d", be().pjmedia_vid_port_stop_fast(w.vp_rend)));
        PJ_LOG(4, (THIS_FILE, "dec_vid_win rend wid=%d", call_med->vid_rdr_win));
        dec_vid_win(call_med->vid_rdr_win);
        call_med->vid_rdr_win = PJSUA_INVALID_ID;
    }

    // Kept for a successor on this line: fill_stream_settings hands these values to the next
    // stream. A line that did not send has no position worth saving.
    if (call_med->dir & PJMEDIA_DIR_ENCODING) {
        call_med->rtp_tx_seq_ts_set = true;
        call_med->rtp_tx_seq = stat.rtp_tx_last_seq;
        call_med->rtp_tx_ts = stat.rtp_tx_last_ts;
    }
    // By now neither the tee nor a renderer held for this line feeds from the stream, so it can be
    // stopped and destroyed.
    be().pjmedia_vid_stream_stop(strm);
    be().pjmedia_vid_stream_destroy(strm);
    call_med->vid_stream = nullptr;
    PJSUA_UNLOCK();
}

// Reveals the incoming picture of a line if the account shows video automatically. No renderer, or
// the option switched off, is not an error.
pj_status_t pjsua_vid_channel_update_showup(pjsua_call_media* call_med)
{
    if (!acc_of(call_med->call).vid_in_auto_show || call_med->vid_rdr_win < 0)
        return PJ_SUCCESS;
    return pjsua_vid_win_set_show(call_med->vid_rdr_win, true);
}

// ---- operations on a call's video ------------------------------------------------------------------------------
namespace pjsua_detail {

pjmedia_vid_stream* call_find_vid_stream(Call* call, int med_idx)
{
    // A negative index stands for the first video line that has a direction. The result is null if
    // the line is missing, is not video or has no stream, so callers need a single check. The
    // pointer stays owned by the line.
    if (med_idx < 0)
        med_idx = first_vid_line(call, true);
    if (med_idx < 0 || static_cast<unsigned>(med_idx) >= call->med_cnt ||
        call->media[med_idx].type != PJMEDIA_TYPE_VIDEO || !call->media[med_idx].vid_stream) {
        PJ_LOG(3, (THIS_FILE, "pjsua_call_set_local_video Failed. Active media of Call %d not found", call->index));
        return nullptr;
    }
    return call->media[med_idx].vid_stream;
}

namespace {

// Operation 4: the stream's encoding port moves to the preview of another camera.
pj_status_t change_cap_dev(Call* call, CallMedia* m, int cap_dev)
{
    // A camera can be changed only on a line that is sending and already has a preview window;
    // otherwise there is no tee entry to move.
    if (!(m->dir & PJMEDIA_DIR_ENCODING) || !m->vid_stream || m->vid_cap_win < 0)
        return PJ_EINVALIDOP;
    if (m->vid_cap_dev == cap_dev)
        return PJ_SUCCESS;
    VidWin& old = vs().win[m->vid_cap_win];
    if (old.type != PJSUA_WND_TYPE_PREVIEW || !old.vp_cap)
        return PJ_EINVALIDOP;
    // The stream and its encoding port stay the same throughout; only the tee that feeds them
    // changes, so no new offer is needed.
    pjmedia_port* port = nullptr;
    pj_status_t st = be().pjmedia_vid_stream_get_port(m->vid_stream, PJMEDIA_DIR_ENCODING, &port);
    if (st != PJ_SUCCESS)
        return st;
    st = be().pjmedia_vid_tee_remove_dst_port(old.tee, port);
    if (st != PJ_SUCCESS)
        PJ_LOG(4, (THIS_FILE, "Warning: call %d: unable to remove video from tee", call->index));

    // The stream's tee entry, the same on the new tee and, after a failure, back on the old one.
    pjmedia_vid_tee_dst_param dst;
    pjmedia_vid_stream_info si;
    if (be().pjmedia_vid_stream_get_info(m->vid_stream, &si) && si.codec_param) {
        dst.target_values[0] = si.target_values[0];
        dst.target_values[1] = si.target_values[1];
        dst.enc_size = si.codec_param->enc_fmt.size;
    }
    pjsua_vid_win_id new_wid = vid_preview_get_win(cap_dev);
    // As in start_sending, this remembers whether the window is ours to start and, if something
    // fails, to free.
    const bool created = new_wid == PJSUA_INVALID_ID;
    if (created)
        st = create_vid_win(PJSUA_WND_TYPE_PREVIEW, nullptr, m->vid_rdr_dev, cap_dev, false, 0, &new_wid, true);
    if (st == PJ_SUCCESS && created)
        st = be().pjmedia_vid_port_start(vs().win[new_wid].vp_cap);
    if (st == PJ_SUCCESS) {
        // Kept aside because vid_cap_win is overwritten before the old reference is given back.
        pjsua_vid_win_id old_wid = m->vid_cap_win;
        st = be().pjmedia_vid_tee_add_dst_port2(vs().win[new_wid].tee, &dst, port);
        if (st == PJ_SUCCESS) {
            be().pjmedia_vid_stream_set_cap_port(m->vid_stream, vs().win[new_wid].vp_cap);
            // The new window is referenced and recorded before the old one is released, so the
            // line at no point names a window it does not hold. Releasing the old one may stop the
            // previous camera, if no other stream uses it.
            inc_vid_win(new_wid);
            m->vid_cap_dev = cap_dev;
            m->vid_cap_win = new_wid;
            dec_vid_win(old_wid);
            return PJ_SUCCESS;
        }
    }
    // Back to the old preview.
    if (created && new_wid != PJSUA_INVALID_ID && vs().win[new_wid].ref_cnt == 0)
        free_vid_win(new_wid);
    // The old window still exists, because its reference is given up only on success. The stream
    // goes back on its tee with the same parameters, and the line's device and window were not
    // changed.
    be().pjmedia_vid_tee_add_dst_port2(old.tee, &dst, port);
    PJ_LOG(1, (THIS_FILE, "Call %d: error changing capture device to %d", call->index, cap_dev));
    return st;
}

pj_status_t set_stream_dir(CallMedia* m, pjsua_call_vid_strm_op op)
{
    // The four operations split into two questions: start or stop, and sending or receiving.
    const bool start = op == PJSUA_CALL_VID_STRM_START_TRANSMIT || op == PJSUA_CALL_VID_STRM_START_RECEIVE;
    const unsigned want = op == PJSUA_CALL_VID_STRM_START_TRANSMIT || op == PJSUA_CALL_VID_STRM_STOP_TRANSMIT
                              ? PJMEDIA_DIR_ENCODING
                              : PJMEDIA_DIR_DECODING;
    // Starting needs a negotiated direction, whereas stopping an inactive line is let through.
    if (start && m->dir == PJMEDIA_DIR_NONE)
        return PJ_EINVAL;
    if (!m->vid_stream)
        return PJ_ENOTFOUND;
    // The request is limited to what was negotiated. Stopping transmission on a line that sends
    // and receives gives ENCODING, while starting reception on a line that only sends leaves no
    // direction at all.
    const auto dir = static_cast<pjmedia_dir>(want & m->dir);
    return start ? be().pjmedia_vid_stream_resume(m->vid_stream, dir) : be().pjmedia_vid_stream_pause(m->vid_stream, dir);
}

} // namespace

// Entry point for the operations on a call's video. Adding, removing or changing the direction of
// a line alters the SDP and goes out as a re-INVITE; the other operations act on the running
// stream.
pj_status_t call_set_vid_strm(Call* call, pjsua_call_vid_strm_op op, const pjsua_call_vid_strm_op_param* param)
{
    pjsua_call_vid_strm_op_param p = param ? *param : pjsua_call_vid_strm_op_param{};
    // Without parameters the account's camera is used. Given parameters are copied, so resolving
    // the device does not alter the caller's structure.
    if (!param)
        p.cap_dev = acc_of(call).vid_cap_dev;
    p.cap_dev = resolve_dev(p.cap_dev);

    switch (op) {
    case PJSUA_CALL_VID_STRM_ADD:
    case PJSUA_CALL_VID_STRM_REMOVE:
    case PJSUA_CALL_VID_STRM_CHANGE_DIR: return call_reoffer_vid(call, op, p);
    case PJSUA_CALL_VID_STRM_CHANGE_CAP_DEV:
    case PJSUA_CALL_VID_STRM_START_TRANSMIT:
    case PJSUA_CALL_VID_STRM_STOP_TRANSMIT:
    case PJSUA_CALL_VID_STRM_START_RECEIVE:
    case PJSUA_CALL_VID_STRM_STOP_RECEIVE:
    case PJSUA_CALL_VID_STRM_SEND_KEYFRAME: {
        // A negative index picks the first video line with a direction: none gives PJ_ENOTFOUND,
        // whereas an explicit index that is not a video line gives PJ_EINVAL.
        int idx = p.med_idx < 0 ? first_vid_line(call, true) : p.med_idx;
        if (idx < 0)
            return PJ_ENOTFOUND;
        if (static_cast<unsigned>(idx) >= call->med_cnt || call->media[idx].type != PJMEDIA_TYPE_VIDEO)
            return PJ_EINVAL;
        CallMedia* m = &call->media[idx];
        if (op == PJSUA_CALL_VID_STRM_CHANGE_CAP_DEV)
            return change_cap_dev(call, m, p.cap_dev);
        if (op == PJSUA_CALL_VID_STRM_SEND_KEYFRAME)
            return m->vid_stream ? be().pjmedia_vid_stream_send_keyframe(m->vid_stream) : PJ_ENOTFOUND;
        return set_stream_dir(m, op);
    }
    default: return PJ_EINVALIDOP;
    }
}

// Sends the pause or resume command to the other side and applies the matching change to our own
// sending: 2 pauses the encoder, 3 resumes it, and other commands are just sent. The result is
// that of sending the command, or 2 when the line has no stream.
int call_vid_strm_pause(Call* call, int med_idx, int cmd)
{
    pjmedia_vid_stream* strm = call_find_vid_stream(call, med_idx);
    if (!strm)
        return 2;
    const int rc = be().pjmedia_vid_stream_send_pause_resume_cmd(strm, cmd);
    if (cmd == 2)
        be().pjmedia_vid_stream_pause(strm, PJMEDIA_DIR_ENCODING);
    else if (cmd == 3)
        be().pjmedia_vid_stream_resume(strm, PJMEDIA_DIR_ENCODING);
    return rc;
}

// Sends the filter request on the call's first active video line. 65535 is returned when there is
// no stream, the same value the public function gives for a bad call id.
int call_set_remote_video_filter(Call* call, int filter_type)
{
    pjmedia_vid_stream* strm = call_find_vid_stream(call, -1);
    if (!strm)
        return 65535;
    PJ_LOG(4, (THIS_FILE, "Call %d vid_stream %d: set remote video: filtertype=%d", call->index,
               first_vid_line(call, true), filter_type));
    return be().pjmedia_vid_stream_send_video_filter(strm, filter_type);
}

// Asks the other side for a resolution, frame rate and bit rate. The reset flag changes nothing
// but the log text; the reset itself lies in the values the caller passes. The resolution is
// narrowed to eight bits, so 255 is the highest id that arrives unchanged.
pj_status_t call_set_remote_video(Call* call, int res_id, int fps, int kbps, bool reset)
{
    pjmedia_vid_stream* strm = call_find_vid_stream(call, -1);
    if (!strm)
        return PJ_ENOTFOUND;
    const int line = first_vid_line(call, true);
    if (reset)
        PJ_LOG(4, (THIS_FILE, "Call %d vid_stream %d: reset remote video", call->index, line));
    else
        PJ_LOG(4, (THIS_FILE, "Call %d vid_stream %d: set remote video: resolution=%d, fps=%d, kbps=%d", call->index,
                   line, res_id, fps, kbps));
    return be().pjmedia_vid_stream_send_bit_ctrl(strm, static_cast<pj_uint8_t>(res_id), fps, kbps);
}

// Counterpart of call_set_remote_video for our own stream: the values are applied locally and not
// sent as a request. Here too reset affects the log text alone.
pj_status_t call_set_local_video(Call* call, int res_id, int fps, int kbps, bool reset)
{
    pjmedia_vid_stream* strm = call_find_vid_stream(call, -1);
    if (!strm)
        return PJ_ENOTFOUND;
    const int line = first_vid_line(call, true);
    if (reset)
        PJ_LOG(4, (THIS_FILE, "Call %d vid_stream %d: reset local video", call->index, line));
    else
        PJ_LOG(4, (THIS_FILE, "Call %d vid_stream %d: set local video: resolution=%d, fps=%d, kbps=%d", call->index,
                   line, res_id, fps, kbps));
    return be().pjmedia_vid_stream_set_local_video(strm, res_id, fps, kbps);
}

namespace {
// A re-INVITE is sent only once the INVITE session is confirmed. A call without a session is
// refused in the same way.
bool reinvite_allowed(const Call* call)
{
    if (call->inv && call->inv->state == PJSIP_INV_STATE_CONFIRMED)
        return true;
    PJ_LOG(1, (THIS_FILE, "Can not re-INVITE call that is not confirmed"));
    return false;
}
} // namespace

// Offers the given SDP in a re-INVITE. Success means the request was handed over for sending; the
// answer comes later, and the media change with it.
pj_status_t call_reoffer_sdp(Call* call, const pjmedia_sdp_session* sdp)
{
    if (!reinvite_allowed(call))
        return PJSIP_ESESSIONSTATE;
    pjsip_inv_session* inv = call->inv;
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = pjsip_inv_reinvite(inv, {}, sdp, &tdata);
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (THIS_FILE, "Unable to create re-INVITE: %s", pj_strerror(st).c_str()));
        return st;
    }
    st = pjsip_inv_send_msg(inv, tdata);
    if (st != PJ_SUCCESS)
        PJ_LOG(1, (THIS_FILE, "Unable to send re-INVITE: %s", pj_strerror(st).c_str()));
    return st;
}

namespace {

// Directions are seen from our side, so encoding alone becomes sendonly. Whatever is neither
// sending nor receiving is written as inactive.
pjmedia_sdp_dir sdp_dir_of(pjmedia_dir dir)
{
    switch (dir) {
    case PJMEDIA_DIR_ENCODING: return PJMEDIA_SDP_DIR_SENDONLY;
    case PJMEDIA_DIR_DECODING: return PJMEDIA_SDP_DIR_RECVONLY;
    case PJMEDIA_DIR_ENCODING_DECODING: return PJMEDIA_SDP_DIR_SENDRECV;
    default: return PJMEDIA_SDP_DIR_INACTIVE;
    }
}

// A video line of the provisional line m as the offer builder writes it, at the line's address.
pj_status_t build_video_line(pj_pool_t* pool, CallMedia* m, pjmedia_sdp_media** out)
{
    // The line must already have its transport, because the port and address come from rtp_addr.
    // The address text is copied into the pool, as the printed string is temporary and the SDP
    // outlives it.
    pjmedia_sdp_line_opts opts;
    opts.port = m->rtp_addr.port;
    opts.addr = pj_strdup_sv(pool, pj_sockaddr_print(m->rtp_addr));
    // A pseudo line is described as an application line, the other roles as video.
    if (m->vid_role == PJMEDIA_KTRL_ROLE_PSEUDO)
        return pjmedia_endpt_create_app_sdp(pool, &opts, m->vid_role, m->vid_enabled, out);
    return media_video_line(pool, &opts, m->vid_role, m->vid_enabled, out);
}

// Gives the provisional line a transport when it has none.
pj_status_t ensure_transport(Call* call, CallMedia* m)
{
    // A disabled transport counts as none, so a line that was removed earlier gets a new one when
    // it is switched on again.
    if (m->tp && m->tp_st != PJSUA_MED_TP_DISABLED)
        return PJ_SUCCESS;
    int sip_err = 0;
    return call_media_init(m, PJMEDIA_TYPE_VIDEO, call->secure_level, &sip_err, false, nullptr);
}

} // namespace

// Prepares the offer for adding, removing or redirecting a video line, on a clone of the active
// local SDP and on the call's provisional lines. Sending it is left to call_reoffer_sdp. *p_sdp is
// set on success only.
pj_status_t vid_reoffer_sdp(Call* call, pjsua_call_vid_strm_op op, const pjsua_call_vid_strm_op_param& param,
                            pj_pool_t* pool, pjmedia_sdp_session** p_sdp)
{
    if (!call->inv || !call->inv->neg)
        return PJ_EINVALIDOP;
    const pjmedia_sdp_session* active = nullptr;
    pj_status_t st = pjmedia_sdp_neg_get_active_local(call->inv->neg, &active);
    if (st != PJ_SUCCESS)
        return st;
    pjmedia_sdp_session* sdp = pjmedia_sdp_session_clone(pool, active);
    if (!sdp)
        return PJ_ENOMEM;
    // The provisional lines mirror the lines in use; the next media update takes them over.
    for (unsigned i = call->med_prov_cnt; i < call->med_cnt; ++i)
        call->media_prov[i] = call->media[i];
    call->med_prov_cnt = std::max(call->med_prov_cnt, call->med_cnt);

    if (op == PJSUA_CALL_VID_STRM_ADD) {
        // The new line goes to the end of the SDP, and its index must be the same in the SDP and
        // in media_prov. With two lines in both, idx is 2. A smaller idx would hit a provisional
        // line already in use and is refused.
        const unsigned idx = sdp->media_count;
        if (idx >= PJSUA_MAX_CALL_MEDIA || idx < call->med_prov_cnt)
            return PJ_ETOOMANY;
        CallMedia* m = &call->media_prov[idx];
        *m = CallMedia{};
        m->call = call;
        m->idx = idx;
        m->vid_role = PJMEDIA_KTRL_ROLE_MAIN;
        m->vid_enabled = 1;
        m->vid_cap_dev = param.cap_dev;
        m->vid_rdr_dev = acc_of(call).vid_rend_dev;
        call->med_prov_cnt = idx + 1;
        if ((st = ensure_transport(call, m)) != PJ_SUCCESS)
            return st;
        pjmedia_sdp_media* line = nullptr;
        if ((st = build_video_line(pool, m, &line)) != PJ_SUCCESS)
            return st;
        if ((st = pjmedia_sdp_media_set_dir(pool, line, sdp_dir_of(param.dir))) != PJ_SUCCESS)
            return st;
        // The line is appended before encode_sdp runs, because the transport finds its line in the
        // session by idx.
        sdp->media[sdp->media_count++] = line;
        if ((st = m->tp->encode_sdp(pool, sdp, nullptr, idx)) != PJ_SUCCESS)
            return st;
        // Remembers the extra channel in the call's settings. When the list is already full, the
        // line is still offered but not noted there.
        if (call->opt.vid_cnt < PJSUA_MAX_VID_CHANNELS) {
            call->opt.vid[call->opt.vid_cnt].role = PJMEDIA_KTRL_ROLE_MAIN;
            call->opt.vid[call->opt.vid_cnt].enabled = 1;
            ++call->opt.vid_cnt;
        }
        *p_sdp = sdp;
        return PJ_SUCCESS;
    }

    // Lines without a direction count here, unlike in the stream operations, so that an inactive
    // video line can be found and given a direction again.
    const int idx = param.med_idx < 0 ? first_vid_line(call, false) : param.med_idx;
    if (idx < 0)
        return PJ_ENOTFOUND;
    if (static_cast<unsigned>(idx) >= call->med_cnt || static_cast<unsigned>(idx) >= sdp->media_count ||
        call->media[idx].type != PJMEDIA_TYPE_VIDEO)
        return PJ_EINVAL;
    CallMedia* m = &call->media_prov[idx];
    if (op == PJSUA_CALL_VID_STRM_REMOVE) {
        // Marked on both records: the provisional one for the coming update, and the one in use so
        // that its transport already counts as disabled.
        m->tp_st = call->media[idx].tp_st = PJSUA_MED_TP_DISABLED;
        // The line is deactivated but stays in the SDP, since an offer must keep earlier media
        // lines in their positions; dropping it would shift the indexes of those after it.
        pjmedia_sdp_media_deactivate(pool, sdp->media[idx]);
        if (call->opt.vid_cnt > 0)
            --call->opt.vid_cnt;
    } else {
        if ((st = ensure_transport(call, m)) != PJ_SUCCESS)
            return st;
        // Port 0 marks a line that was switched off. It is written anew at the same position, and
        // the transport then adds its own attributes, before the direction is set.
        if (sdp->media[idx]->desc.port == 0) {
            pjmedia_sdp_media* line = nullptr;
            if ((st = build_video_line(pool, m, &line)) != PJ_SUCCESS)
                return st;
            sdp->media[idx] = line;
            if ((st = m->tp->encode_sdp(pool, sdp, nullptr, static_cast<unsigned>(idx))) != PJ_SUCCESS)
                return st;
        }
        if ((st = pjmedia_sdp_media_set_dir(pool, sdp->media[idx], sdp_dir_of(param.dir))) != PJ_SUCCESS)
            return st;
    }
    *p_sdp = sdp;
    return PJ_SUCCESS;
}

// Builds the new offer and sends it. The call's state is checked first because vid_reoffer_sdp
// already changes the provisional lines and the channel count. A call without a session or
// negotiator passes that check and is turned down by vid_reoffer_sdp with PJ_EINVALIDOP.
pj_status_t call_reoffer_vid(Call* call, pjsua_call_vid_strm_op op, const pjsua_call_vid_strm_op_param& param)
{
    // Nothing changes on a call that cannot be re-offered.
    if (call->inv && call->inv->neg && !reinvite_allowed(call))
        return PJSIP_ESESSIONSTATE;
    pjmedia_sdp_session* sdp = nullptr;
    pj_status_t st = vid_reoffer_sdp(call, op, param, call->inv ? call->inv->pool : nullptr, &sdp);
    return st == PJ_SUCCESS ? call_reoffer_sdp(call, sdp) : st;
}

} // namespace pjsua_detail

// ---- the operations by call id ------------------------------------------------------------------------------
namespace {

// Runs fn on the call's record under the user-agent lock; fallback when the id is out of range.
template <typename R, typename F>
R with_call(pjsua_call_id call_id, R fallback, F fn)
{
    // The range check comes before the lock and before the slot is used, so fn can count on a
    // valid record. Whether the slot holds an active call is for fn to find out.
    if (call_id < 0 || call_id >= PJSUA_MAX_CALLS)
        return fallback;
    // Held for the whole of fn, so the call's lines cannot change under it. Functions called from
    // fn take the same lock again, so it must be re-entrant.
    PJSUA_LOCK();
    R r = fn(&call(call_id));
    PJSUA_UNLOCK();
    return r;
}

} // namespace

// NO_OP is refused here, before a call is looked up; unknown operations are refused later, in
// call_set_vid_strm.
pj_status_t pjsua_call_set_vid_strm(pjsua_call_id call_id, pjsua_call_vid_strm_op op,
                                    const pjsua_call_vid_strm_op_param* param)
{
    if (op == PJSUA_CALL_VID_STRM_NO_OP)
        return PJ_EINVAL;
    return with_call(call_id, PJ_EINVAL, [&](Call* c) { return call_set_vid_strm(c, op, param); });
}

// An out-of-range call id gives 2, the same value call_vid_strm_pause returns when there is no
// stream.
int pjsua_call_vid_strm_pause(pjsua_call_id call_id, int med_idx, int cmd)
{
    return with_call(call_id, 2, [&](Call* c) { return call_vid_strm_pause(c, med_idx, cmd); });
}

int pjsua_call_set_remote_video_filter(pjsua_call_id call_id, int filter_type)
{
    return with_call(call_id, 65535, [&](Call* c) { return call_set_remote_video_filter(c, filter_type); });
}

pj_status_t pjsua_call_set_remote_video(pjsua_call_id call_id, int res_id, int fps, int kbps)
{
    return with_call(call_id, PJ_EINVAL, [&](Call* c) { return call_set_remote_video(c, res_id, fps, kbps, false); });
}

// A reset goes the same way as a setting, with 255, 255 and 65535 as the values.
pj_status_t pjsua_call_reset_remote_video(pjsua_call_id call_id)
{
    return with_call(call_id, PJ_EINVAL, [&](Call* c) { return call_set_remote_video(c, 255, 255, 65535, true); });
}

pj_status_t pjsua_call_set_local_video(pjsua_call_id call_id, int res_id, int fps, int kbps)
{
    return with_call(call_id, PJ_EINVAL, [&](Call* c) { return call_set_local_video(c, res_id, fps, kbps, false); });
}

// Uses the same three reset values as the remote side, applied to our own stream.
pj_status_t pjsua_call_reset_local_video(pjsua_call_id call_id)
{
    return with_call(call_id, PJ_EINVAL, [&](Call* c) { return call_set_local_video(c, 255, 255, 65535, true); });
}

// The lock is released before the pointer is returned, so it remains valid only until the line's
// video is stopped.
pjmedia_vid_stream* pjsua_call_find_vid_stream(pjsua_call_id call_id, int med_idx)
{
    return with_call(call_id, static_cast<pjmedia_vid_stream*>(nullptr),
                     [&](Call* c) { return call_find_vid_stream(c, med_idx); });
}

// ---- call report values ----------------------------------------------------------------------------------------
void pjsua_vid_get_bi_info(int* aud_delay, int* vid_delay, float* aud_loss, float* vid_loss, int* vid_bitrate)
{
    // Pointers may be null for values the caller does not want. The video values are those of the
    // stream stopped last, not of one still running, and all are read under one lock so that they
    // belong together.
    VidState& s = vs();
    std::lock_guard lock(s.stat_mutex);
    if (aud_delay)
        *aud_delay = s.aud_delay;
    if (vid_delay)
        *vid_delay = s.vid_delay;
    if (aud_loss)
        *aud_loss = s.aud_loss;
    if (vid_loss)
        *vid_loss = s.vid_loss;
    if (vid_bitrate)
        *vid_bitrate = s.vid_bitrate;
}

// The voice path leaves its delay and loss here for the call report; a later call overwrites them.
void pjsua_export_set_bi_audio_info(int max_delay, float loss)
{
    VidState& s = vs();
    std::lock_guard lock(s.stat_mutex);
    s.aud_delay = max_delay;
    s.aud_loss = loss;
}

// Returns a copy made under the mutex, so a stream stopping at the same moment cannot change it
// while the caller reads. If that stream had no renderer, the values of an earlier one remain.
pjmedia_vid_render_stat pjsua_vid_get_render_stat()
{
    VidState& s = vs();
    std::lock_guard lock(s.stat_mutex);
    return s.render_stat;
}
