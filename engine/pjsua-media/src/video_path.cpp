/*
 * Serves a user agent's video and data-channel media calls with concrete stream, port, tee and
 * data-stream objects. Opaque handles come in, a dynamic_cast finds the object behind each one,
 * and a handle that is null or of another kind gets a neutral answer, an error or the voice
 * backend's version of the call. Video streams and data channels are also listed in global
 * registries, so that the free functions can read statistics or send data without holding a
 * handle. Options, streams and data channels each have their own mutex, and no function here takes
 * two of them at once. Stream options are read at creation, so they must be set before the stream
 * they are meant for is created.
 */
#include "pjsua-media/video_path.h"

#include "pjlib/log.h"

#include <algorithm>
#include <mutex>

namespace {
constexpr const char* THIS_FILE = "alt_pjsua_vid";
constexpr int kCaptureDev = 0;  // the virtual device's capture side
constexpr int kRenderDev = 1;   // ... and its render side

// Guards g_opts, which is copied in and out whole, so a reader gets one consistent set even while
// another thread replaces it.
std::mutex g_opts_mu;
pjmedia_vid_stream_opts g_opts;

// The live streams (the newest last) and the figures of the last one that went.
std::mutex g_streams_mu;
// These pointers do not own the streams: the handle given out by pjmedia_vid_stream_create does.
// An entry must therefore leave the list before its stream is deleted, or a statistics call would
// read freed memory.
std::vector<pjmedia_vid_stream_impl*> g_streams;
pjsua_video_stats g_last;
// Counts successful creations and is not lowered on destroy, so it can exceed the size of
// g_streams.
unsigned g_created = 0;

// The live data channels: the user agent holds the raw records, sends hold a share while they run.
std::mutex g_data_mu;
std::vector<std::shared_ptr<pjmedia_data_stream_impl>> g_data;

// Searches from the back, so if two records carry the same call index the newer one wins. The
// share is copied under the lock, which keeps the record alive for the caller even if it is
// removed from g_data right afterwards.
std::shared_ptr<pjmedia_data_stream_impl> data_of_call(int call_index)
{
    std::lock_guard l(g_data_mu);
    for (auto it = g_data.rbegin(); it != g_data.rend(); ++it)
        if ((*it)->call_index() == call_index)
            return *it;
    return nullptr;
}

// Both callers hold g_streams_mu, which keeps the stream from being unlisted and deleted during
// the copy. streams_created is left for pjsua_video_get_stats to fill, as it belongs to no single
// stream.
pjsua_video_stats snapshot(const pjmedia_vid_stream_impl& s)
{
    const pjmedia_vid_stream_counters& c = s.counters();
    pjsua_video_stats v;
    v.pictures_in = c.pictures_in;
    v.pictures_encoded = c.pictures_encoded;
    v.key_frames = c.key_frames;
    v.packets_sent = c.packets_sent;
    v.max_packet = c.max_packet;
    v.oversize = c.oversize;
    v.encoder_reopens = c.encoder_reopens;
    v.packets_received = c.packets_received;
    v.malformed = c.malformed;
    v.pictures_decoded = c.pictures_decoded;
    v.pictures_complete = c.pictures_complete;
    v.pictures_with_loss = c.pictures_with_loss;
    v.decode_errors = c.decode_errors;
    v.low_score_drops = c.low_score_drops;
    v.fir_sent = c.fir_sent;
    v.fir_received = c.fir_received;
    v.nack_resent = s.nack_resent();
    v.nacks_sent = s.nacks_sent();
    v.fec_rebuilt = s.fec_rebuilt();
    v.fec_packets_sent = s.fec_packets_sent();
    v.target_kbps = s.target_kbps();
    v.target_changes = s.target_changes();
    return v;
}

// Handles of the user agent's view.
struct VidPort : pjmedia_vid_port {
    std::unique_ptr<pjmedia_vid_port_impl> impl;
};
// One object with two faces: a pjmedia_port that can be handed out as the tee's port, and the tee
// logic that keeps the destinations.
struct TeePort : pjmedia_port, pjmedia_vid_tee_impl {
    using pjmedia_vid_tee_impl::pjmedia_vid_tee_impl;
};
struct VidTee : pjmedia_vid_tee {
    std::unique_ptr<TeePort> tee;
};

// dynamic_cast gives null both for a null handle and for a stream of another class, so callers
// need just one test before they choose their fallback.
pjmedia_vid_stream_impl* stream_of(pjmedia_vid_stream* s) { return dynamic_cast<pjmedia_vid_stream_impl*>(s); }
const pjmedia_vid_stream_impl* stream_of(const pjmedia_vid_stream* s)
{
    return dynamic_cast<const pjmedia_vid_stream_impl*>(s);
}
pjmedia_vid_port_impl* port_of(pjmedia_vid_port* vp)
{
    auto* p = dynamic_cast<VidPort*>(vp);
    return p ? p->impl.get() : nullptr;
}
TeePort* tee_of(pjmedia_vid_tee* t)
{
    auto* v = dynamic_cast<VidTee*>(t);
    return v ? v->tee.get() : nullptr;
}
} // namespace

void pjsua_video_set_options(const pjmedia_vid_stream_opts& opts)
{
    std::lock_guard l(g_opts_mu);
    g_opts = opts;
}

pjmedia_vid_stream_opts pjsua_video_get_options()
{
    std::lock_guard l(g_opts_mu);
    return g_opts;
}

pj_status_t pjsua_video_push_picture(int app_code, unsigned width, unsigned height, unsigned rotation,
                                     const std::uint8_t* data, std::size_t size)
{
    return virtual_vid::instance().push(app_code, width, height, rotation, data, size);
}

void pjsua_video_set_render_cb(pjmedia_vid_render_cb cb) { virtual_vid::instance().set_render_cb(std::move(cb)); }

pjsua_video_stats pjsua_video_get_stats()
{
    std::lock_guard l(g_streams_mu);
    // The newest live stream is reported, not a sum. With streams A and then B alive the figures
    // are B's; once B is destroyed they are A's again, and only when A has gone too does g_last
    // answer, holding A's final figures.
    pjsua_video_stats v = g_streams.empty() ? g_last : snapshot(*g_streams.back());
    // Set after the choice above because neither a snapshot nor g_last carries this count.
    v.streams_created = g_created;
    return v;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_dev_get_info(int id, pjmedia_vid_dev_info* info)
{
    // Only ids 0 and 1 exist. For any other id the caller's info is left untouched.
    if (id != kCaptureDev && id != kRenderDev)
        return PJ_ENOTFOUND;
    *info = pjmedia_vid_dev_info{};
    info->id = id;
    info->name = "Virtual video device";
    info->fmt = {PJMEDIA_FORMAT_I420};
    return PJ_SUCCESS;
}

// Every id except the default render constant resolves to the capture side, even a concrete id
// such as 1.
pj_status_t pjsua_video_media_backend::pjmedia_vid_dev_lookup_default(int default_id, int* id)
{
    *id = default_id == PJMEDIA_VID_DEFAULT_RENDER_DEV ? kRenderDev : kCaptureDev;
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_codec_mgr_get_capability(const pjmedia_vid_codec_info*, int* efr,
                                                                             int* dfr, int* dadr)
{
    // The H.264 factory's answer.
    *efr = 0;
    *dfr = 0;
    *dadr = 1;
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_endpt_create_video_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts,
                                                                    int kind, int enabled,
                                                                    const pjmedia_sdp_fmtp_params* extra,
                                                                    pjmedia_sdp_media** p_m)
{
    // The descriptions live on this call's stack, so the parameters merged into them below affect
    // this one media line and do not carry over to the next.
    pjmedia_sdp_codec_desc codecs[PJMEDIA_MAX_SDP_FMT];
    const unsigned n = pjmedia_vid_codec_mgr_sdp_codecs(codecs, PJMEDIA_MAX_SDP_FMT);
    for (unsigned i = 0; i < n; ++i) {
        // The same extra parameters go into every codec. The first merge that fails ends the call
        // before a media line is built.
        pj_status_t st = pjmedia_sdp_fmtp_params_merge(&codecs[i].fmtp, extra);
        if (st != PJ_SUCCESS)
            return st;
    }
    return pjmedia_sdp_ktrl_create_video_line(pool, codecs, n, kind, enabled, opts, p_m);
}

bool pjsua_video_media_backend::pjmedia_vid_stream_get_info(const pjmedia_vid_stream* stream,
                                                            pjmedia_vid_stream_info* si)
{
    // A stream of another kind is passed to the voice backend, and its result is returned as it
    // is.
    const pjmedia_vid_stream_impl* s = stream_of(stream);
    if (!s)
        return pjsua_voice_media_backend::pjmedia_vid_stream_get_info(stream, si);
    *si = s->info();
    return true;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_create(pj_pool_t*, const pjmedia_vid_stream_info* si,
                                                                 pjmedia_transport* tp,
                                                                 const pjmedia_vid_stream_cb* cb,
                                                                 pjmedia_vid_stream** p_stream)
{
    std::unique_ptr<pjmedia_vid_stream_impl> s;
    // A stream with direction none is created without a transport, even if the caller supplied
    // one. The options are a copy taken now, and a later pjsua_video_set_options is not forwarded
    // to this stream by anything here.
    pj_status_t st = pjmedia_vid_stream_impl::create(*si, si->dir == PJMEDIA_DIR_NONE ? nullptr : tp, cb,
                                                     pjsua_video_get_options(), &s);
    if (st != PJ_SUCCESS) {
        PJ_LOG(2, (THIS_FILE, "video stream not created: %d", st));
        return st;
    }
    {
        std::lock_guard l(g_streams_mu);
        // The unique_ptr still owns the stream here, so if push_back throws, the stream is freed
        // and nothing stays listed. Ownership passes to the caller only after the lock is
        // released.
        g_streams.push_back(s.get());
        ++g_created;
    }
    *p_stream = s.release();
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_start(pjmedia_vid_stream* stream)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    // For a handle that is not one of these streams, start reports success and does nothing;
    // pause, resume, transport update and key-frame requests follow the same rule.
    return s ? s->start() : PJ_SUCCESS;
}

// Stopping has no effect on its own: reception is ended by pjmedia_vid_stream_destroy.
pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_stop(pjmedia_vid_stream*) { return PJ_SUCCESS; }

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_destroy(pjmedia_vid_stream* stream)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    if (!s)
        return pjsua_voice_media_backend::pjmedia_vid_stream_destroy(stream);
    s->stop_receive();  // no packet reaches the stream while its last counters are read
    {
        // Saving the final figures and unlisting the stream happen under one lock, so a concurrent
        // pjsua_video_get_stats sees either the live stream or a state without it, never a pointer
        // about to be freed.
        std::lock_guard l(g_streams_mu);
        g_last = snapshot(*s);
        std::erase(g_streams, s);
    }
    // Deleted after the lock is released, so the destructor's work does not hold up statistics
    // readers or the creation of other streams.
    delete s;
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_pause(pjmedia_vid_stream* stream, pjmedia_dir dir)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    return s ? s->pause(dir) : PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_resume(pjmedia_vid_stream* stream, pjmedia_dir dir)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    return s ? s->resume(dir) : PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_get_port(pjmedia_vid_stream* stream, pjmedia_dir dir,
                                                                   pjmedia_port** p_port)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    if (!s)
        return pjsua_voice_media_backend::pjmedia_vid_stream_get_port(stream, dir, p_port);
    // Exactly one direction must be named. A value combining both matches neither test, returns
    // PJ_EINVAL and leaves *p_port unwritten.
    if (dir == PJMEDIA_DIR_ENCODING)
        *p_port = s->enc_port();
    else if (dir == PJMEDIA_DIR_DECODING)
        *p_port = s->dec_port();
    else
        return PJ_EINVAL;
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_set_rend_port(pjmedia_vid_stream* stream,
                                                                        pjmedia_vid_port* port)
{
    if (pjmedia_vid_stream_impl* s = stream_of(stream))
        s->set_rend_port(port_of(port));
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_set_cap_port(pjmedia_vid_stream* stream,
                                                                       pjmedia_vid_port* port)
{
    // A null or foreign port handle becomes a null implementation pointer and is still passed on
    // to the stream.
    if (pjmedia_vid_stream_impl* s = stream_of(stream))
        s->set_cap_port(port_of(port));
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_update_transport(const pjmedia_vid_stream_info* si,
                                                                           pjmedia_transport* tp,
                                                                           pjmedia_vid_stream* stream)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    return s ? s->update_transport(*si, tp) : PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_get_stat(const pjmedia_vid_stream* stream,
                                                                   pjmedia_vid_stream_stat* stat)
{
    // Without a stream of this class the caller gets a value-initialised stat and success, not an
    // error.
    const pjmedia_vid_stream_impl* s = stream_of(stream);
    *stat = s ? s->stat() : pjmedia_vid_stream_stat{};
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_stream_send_keyframe(pjmedia_vid_stream* stream)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    return s ? s->send_keyframe() : PJ_SUCCESS;
}

int pjsua_video_media_backend::pjmedia_vid_stream_send_pause_resume_cmd(pjmedia_vid_stream* stream, int cmd)
{
    pjmedia_vid_stream_impl* s = stream_of(stream);
    // Without a stream of this class the answer depends on the command alone: 11 gives 1, 12 gives
    // 0.
    return s ? s->send_pause_resume_cmd(cmd) : (cmd > 11 ? 0 : 1);
}

// ---- ports and tees ---------------------------------------------------------------------------------------
pj_status_t pjsua_video_media_backend::pjmedia_vid_port_create(pj_pool_t*, const pjmedia_vid_port_param* param,
                                                               pjmedia_vid_port** p_port)
{
    pjmedia_vid_port_cfg p;
    // Any role other than capture is treated as render.
    p.dir = param->role == PJMEDIA_VID_PORT_CAPTURE ? PJMEDIA_VID_PORT_DIR_CAPTURE : PJMEDIA_VID_PORT_DIR_RENDER;
    p.fmt_id = PJMEDIA_VID_FMT_I420;
    // Width and height fall back independently, so a requested 640x0 becomes 640x288.
    p.width = param->fmt.det.size.w ? param->fmt.det.size.w : 352;
    p.height = param->fmt.det.size.h ? param->fmt.det.size.h : 288;
    // The rate is taken only as a whole pair. With 30/0 neither number is copied, and the
    // configuration keeps the rate it was constructed with, which avoids a zero denominator from
    // the caller.
    if (param->fmt.det.fps.num > 0 && param->fmt.det.fps.denum > 0) {
        p.fps_num = unsigned(param->fmt.det.fps.num);
        p.fps_den = unsigned(param->fmt.det.fps.denum);
    }
    // The handle is owned by the caller until pjmedia_vid_port_destroy, and it in turn owns the
    // implementation.
    auto* vp = new VidPort;
    vp->impl = std::make_unique<pjmedia_vid_port_impl>(p);
    *p_port = vp;
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_connect(pjmedia_vid_port* vp, pjmedia_port* port, bool)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    if (!p)
        return pjsua_voice_media_backend::pjmedia_vid_port_connect(vp, port, false);
    auto* client = dynamic_cast<pjmedia_frame_port*>(port);
    // A null port is allowed and reaches connect as a null client. A port that exists but lacks
    // the frame interface is refused, since the null left by its failed cast would otherwise look
    // the same.
    if (port && !client)
        return PJ_EINVAL;
    p->connect(client);
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_disconnect(pjmedia_vid_port* vp)
{
    if (pjmedia_vid_port_impl* p = port_of(vp))
        p->disconnect();
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_start(pjmedia_vid_port* vp)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    return p ? p->start() : pjsua_voice_media_backend::pjmedia_vid_port_start(vp);
}

bool pjsua_video_media_backend::pjmedia_vid_port_is_running(pjmedia_vid_port* vp)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    return p ? p->is_running() : pjsua_voice_media_backend::pjmedia_vid_port_is_running(vp);
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_stop_fast(pjmedia_vid_port* vp)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    return p ? p->stop_fast() : pjsua_voice_media_backend::pjmedia_vid_port_stop_fast(vp);
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_pause(pjmedia_vid_port* vp)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    // Unlike start, is_running and stop_fast, which hand a foreign port to the voice backend,
    // pause and resume simply report success for it.
    return p ? p->pause() : PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_resume(pjmedia_vid_port* vp)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    return p ? p->resume() : PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_port_get_render_stat(pjmedia_vid_port* vp,
                                                                        pjmedia_vid_render_stat* stat)
{
    *stat = pjmedia_vid_render_stat{};
    if (pjmedia_vid_port_impl* p = port_of(vp)) {
        // One copy is taken and all four counters come from it. They stay zero when the handle is
        // not one of these ports.
        const pjmedia_vid_port_render_stat r = p->render_stat();
        stat->counter[0] = r.rendered;
        stat->counter[1] = r.low_fps_episodes;
        stat->counter[2] = r.low_fps_seconds;
        // The average rate is carried as an integer in hundredths, with any further fraction cut
        // off: 14.5 frames per second becomes 1450.
        stat->counter[3] = pj_uint32_t(r.avg_fps * 100);
    }
    return PJ_SUCCESS;
}

void pjsua_video_media_backend::pjmedia_vid_port_destroy_converter(pjmedia_vid_port* vp)
{
    if (pjmedia_vid_port_impl* p = port_of(vp))
        p->destroy_converter();
}

bool pjsua_video_media_backend::pjmedia_vid_port_has_event_thread(pjmedia_vid_port* vp)
{
    pjmedia_vid_port_impl* p = port_of(vp);
    return p && p->has_event_thread();
}

void pjsua_video_media_backend::pjmedia_vid_port_destroy(pjmedia_vid_port* vp)
{
    // Tests the handle's own type instead of using port_of, because what gets deleted is the
    // handle and not just its implementation.
    if (!dynamic_cast<VidPort*>(vp)) {
        pjsua_voice_media_backend::pjmedia_vid_port_destroy(vp);
        return;
    }
    delete vp;  // stops the port's threads first
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_tee_create(pj_pool_t*, const pjmedia_format* fmt, unsigned max_dst,
                                                              const std::string&, int, pjmedia_vid_tee** p_tee)
{
    auto* t = new VidTee;
    t->tee = std::make_unique<TeePort>(max_dst);
    // A null format leaves the port with a default one. The qualified name selects the format
    // field of the pjmedia_port base.
    t->tee->pjmedia_port::fmt = fmt ? *fmt : pjmedia_format{};
    // A borrowed pointer to the object that t->tee owns, so it is valid only as long as the tee
    // handle itself.
    t->port = t->tee.get();
    *p_tee = t;
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_tee_add_dst_port2(pjmedia_vid_tee* tee,
                                                                     const pjmedia_vid_tee_dst_param* param,
                                                                     pjmedia_port* port)
{
    TeePort* t = tee_of(tee);
    auto* dst = dynamic_cast<pjmedia_frame_port*>(port);
    // The destination must offer the frame interface, as it is stored and later removed through
    // that type; a null tee or port fails here too.
    if (!t || !dst)
        return PJ_EINVAL;
    return t->add_dst(dst, param ? param->options : 0);
}

pj_status_t pjsua_video_media_backend::pjmedia_vid_tee_remove_dst_port(pjmedia_vid_tee* tee, pjmedia_port* port)
{
    TeePort* t = tee_of(tee);
    auto* dst = dynamic_cast<pjmedia_frame_port*>(port);
    if (!t || !dst)
        return PJ_EINVAL;
    return t->remove_dst(dst);
}

void pjsua_video_media_backend::pjmedia_tee_data_conv_destroy(pjmedia_vid_tee* tee)
{
    if (TeePort* t = tee_of(tee))
        t->destroy_converters();
}

void pjsua_video_media_backend::pjmedia_vid_tee_destroy(pjmedia_vid_tee* tee)
{
    if (!dynamic_cast<VidTee*>(tee)) {
        pjsua_voice_media_backend::pjmedia_vid_tee_destroy(tee);
        return;
    }
    // The TeePort goes with the handle, so a copy of tee->port kept elsewhere is dangling from
    // here on.
    delete tee;
}

// ---- data channels ------------------------------------------------------------------------------------------
pj_status_t pjsua_data_send(int call_index, const std::uint8_t* data, std::size_t len)
{
    // The local share keeps the record alive through the send, which runs without g_data_mu held.
    // A slow send therefore does not block lookups for other calls.
    auto s = data_of_call(call_index);
    return s ? s->send(data, len) : PJ_ENOTFOUND;
}

std::size_t pjsua_data_drain(int call_index, std::uint8_t* buf, std::size_t cap)
{
    auto s = data_of_call(call_index);
    // Zero is also the answer when the call has no data channel, so it does not tell that case
    // apart from an empty one.
    return s ? s->drain(buf, cap) : 0;
}

pj_status_t pjsua_video_media_backend::pjmedia_data_stream_update(int call_index, pjmedia_dat_stream** p_stream,
                                                                  pjmedia_transport*)
{
    if (!p_stream)
        return PJ_EINVAL;
    // A slot that is already filled is kept as it is, which makes repeated updates harmless. The
    // transport is not used here; it is handed over in pjmedia_data_stream_update_transport.
    if (*p_stream)
        return PJ_SUCCESS;
    std::unique_ptr<pjmedia_data_stream_impl> s;
    // Whatever the cause of a failed creation, the caller sees -1 and its slot stays null.
    if (pjmedia_data_stream_impl::create(call_index, &s) != PJ_SUCCESS)
        return -1;
    *p_stream = s.get();
    std::lock_guard l(g_data_mu);
    // The registry becomes the owner here. The pointer in *p_stream is only a handle, to be given
    // back through pjmedia_data_stream_destroy and not deleted directly.
    g_data.emplace_back(s.release());
    return PJ_SUCCESS;
}

pj_status_t pjsua_video_media_backend::pjmedia_data_stream_update_transport(const pjmedia_dat_stream_info* si,
                                                                            pjmedia_transport* tp,
                                                                            pjmedia_dat_stream* stream)
{
    auto* s = dynamic_cast<pjmedia_data_stream_impl*>(stream);
    if (!s)
        return pjsua_voice_media_backend::pjmedia_data_stream_update_transport(si, tp, stream);
    return s->update_transport(*si, tp);
}

void pjsua_video_media_backend::pjmedia_data_stream_destroy(pjmedia_dat_stream* stream)
{
    auto* s = dynamic_cast<pjmedia_data_stream_impl*>(stream);
    if (!s) {
        pjsua_voice_media_backend::pjmedia_data_stream_destroy(stream);
        return;
    }
    // Holds the registry's share beyond the locked block, so that closing, and possibly the
    // destructor, run with g_data_mu free.
    std::shared_ptr<pjmedia_data_stream_impl> gone;
    {
        std::lock_guard l(g_data_mu);
        auto it = std::find_if(g_data.begin(), g_data.end(), [s](const auto& p) { return p.get() == s; });
        // A record that is not listed is neither closed nor released.
        if (it == g_data.end())
            return;
        gone = std::move(*it);
        // From here a new pjsua_data_send can no longer find this record; only calls that already
        // took a share still use it.
        g_data.erase(it);
    }
    gone->close();  // a send still holding its share ends; the record goes with the last share
}
