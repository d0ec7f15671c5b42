#pragma once
// The video path of a call: the user agent's media backend with the voice path and real video streams,
// ports and tees on the virtual video device (pjmedia-videodev). The application pushes its camera
// pictures into the device (pjsua_video_push_picture) and gets each call's decoded pictures through the
// render callback (pjsua_video_set_render_cb).
//
// Threads: the user agent calls the backend from its threads (see pjsua_media_backend.h); pictures move
// on the ports' threads and the streams' threads (see vid_stream.h and vid_port.h).
#include "pjsua-media/data_stream.h"
#include "pjsua-media/vid_stream.h"
#include "pjsua-media/voice_path.h"

#include <functional>

// Stream options for the streams made from now on (the engine JSON's "video_fec").
void pjsua_video_set_options(const pjmedia_vid_stream_opts& opts);
pjmedia_vid_stream_opts pjsua_video_get_options();

// An application picture (format code as in pjmedia_vid_app_format): PJ_EINVAL (70004) when the byte
// count does not fit the format and size, PJ_ENOTFOUND while no capture port takes pictures.
pj_status_t pjsua_video_push_picture(int app_code, unsigned width, unsigned height, unsigned rotation,
                                     const std::uint8_t* data, std::size_t size);
// Where rendered pictures go (null: nowhere); called on the render ports' clocks.
void pjsua_video_set_render_cb(pjmedia_vid_render_cb cb);

// What the newest video stream counted (the last one's figures once it is gone); zeros before the first.
struct pjsua_video_stats {
    unsigned pictures_in = 0, pictures_encoded = 0, key_frames = 0, packets_sent = 0, max_packet = 0,
             oversize = 0, encoder_reopens = 0;
    unsigned packets_received = 0, malformed = 0, pictures_decoded = 0, pictures_complete = 0,
             pictures_with_loss = 0, decode_errors = 0, low_score_drops = 0, fir_sent = 0, fir_received = 0;
    unsigned nack_resent = 0, nacks_sent = 0, fec_rebuilt = 0, fec_packets_sent = 0;
    unsigned target_kbps = 0, target_changes = 0;  // the bit-rate controller's target for the encoder
    unsigned streams_created = 0;
};
pjsua_video_stats pjsua_video_get_stats();

// The data channel of a call's pseudo line (the newest one of that call): send bytes, drain what arrived.
// PJ_ENOTFOUND when the call has none; the send's own results otherwise (see data_stream.h).
pj_status_t pjsua_data_send(int call_index, const std::uint8_t* data, std::size_t len);
// Bytes copied into buf (whole chunks in order); 0 when none or the call has no data channel.
std::size_t pjsua_data_drain(int call_index, std::uint8_t* buf, std::size_t cap);

class pjsua_video_media_backend : public pjsua_voice_media_backend {
public:
    pj_status_t pjmedia_vid_dev_get_info(int id, pjmedia_vid_dev_info* info) override;
    pj_status_t pjmedia_vid_dev_lookup_default(int default_id, int* id) override;
    pj_status_t pjmedia_vid_codec_mgr_get_capability(const pjmedia_vid_codec_info* info, int* efr, int* dfr,
                                                     int* dadr) override;
    // From the codec manager (H.264 of libavcodec; the pass-through codec only on the pseudo line).
    pj_status_t pjmedia_endpt_create_video_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind,
                                               int enabled, const pjmedia_sdp_fmtp_params* extra,
                                               pjmedia_sdp_media** p_m) override;

    bool pjmedia_vid_stream_get_info(const pjmedia_vid_stream* stream, pjmedia_vid_stream_info* si) override;
    pj_status_t pjmedia_vid_stream_create(pj_pool_t* pool, const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                          const pjmedia_vid_stream_cb* cb, pjmedia_vid_stream** p_stream) override;
    pj_status_t pjmedia_vid_stream_start(pjmedia_vid_stream* stream) override;
    pj_status_t pjmedia_vid_stream_stop(pjmedia_vid_stream* stream) override;
    pj_status_t pjmedia_vid_stream_destroy(pjmedia_vid_stream* stream) override;
    pj_status_t pjmedia_vid_stream_pause(pjmedia_vid_stream* stream, pjmedia_dir dir) override;
    pj_status_t pjmedia_vid_stream_resume(pjmedia_vid_stream* stream, pjmedia_dir dir) override;
    pj_status_t pjmedia_vid_stream_get_port(pjmedia_vid_stream* stream, pjmedia_dir dir,
                                            pjmedia_port** p_port) override;
    pj_status_t pjmedia_vid_stream_set_rend_port(pjmedia_vid_stream* stream, pjmedia_vid_port* port) override;
    pj_status_t pjmedia_vid_stream_set_cap_port(pjmedia_vid_stream* stream, pjmedia_vid_port* port) override;
    pj_status_t pjmedia_vid_stream_update_transport(const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                                    pjmedia_vid_stream* stream) override;
    pj_status_t pjmedia_vid_stream_get_stat(const pjmedia_vid_stream* stream, pjmedia_vid_stream_stat* stat) override;
    pj_status_t pjmedia_vid_stream_send_keyframe(pjmedia_vid_stream* stream) override;
    int pjmedia_vid_stream_send_pause_resume_cmd(pjmedia_vid_stream* stream, int cmd) override;

    pj_status_t pjmedia_data_stream_update(int call_index, pjmedia_dat_stream** p_stream,
                                           pjmedia_transport* tp) override;
    pj_status_t pjmedia_data_stream_update_transport(const pjmedia_dat_stream_info* si, pjmedia_transport* tp,
                                                     pjmedia_dat_stream* stream) override;
    void pjmedia_data_stream_destroy(pjmedia_dat_stream* stream) override;

    pj_status_t pjmedia_vid_port_create(pj_pool_t* pool, const pjmedia_vid_port_param* param,
                                        pjmedia_vid_port** p_port) override;
    pj_status_t pjmedia_vid_port_connect(pjmedia_vid_port* vp, pjmedia_port* port, bool destroy) override;
    pj_status_t pjmedia_vid_port_disconnect(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_start(pjmedia_vid_port* vp) override;
    bool pjmedia_vid_port_is_running(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_stop_fast(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_pause(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_resume(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_get_render_stat(pjmedia_vid_port* vp, pjmedia_vid_render_stat* stat) override;
    void pjmedia_vid_port_destroy_converter(pjmedia_vid_port* vp) override;
    bool pjmedia_vid_port_has_event_thread(pjmedia_vid_port* vp) override;
    void pjmedia_vid_port_destroy(pjmedia_vid_port* vp) override;

    pj_status_t pjmedia_vid_tee_create(pj_pool_t* pool, const pjmedia_format* fmt, unsigned max_dst,
                                       const std::string& dev_model, int engine_value,
                                       pjmedia_vid_tee** p_tee) override;
    pj_status_t pjmedia_vid_tee_add_dst_port2(pjmedia_vid_tee* tee, const pjmedia_vid_tee_dst_param* param,
                                              pjmedia_port* port) override;
    pj_status_t pjmedia_vid_tee_remove_dst_port(pjmedia_vid_tee* tee, pjmedia_port* port) override;
    void pjmedia_tee_data_conv_destroy(pjmedia_vid_tee* tee) override;
    void pjmedia_vid_tee_destroy(pjmedia_vid_tee* tee) override;
};
