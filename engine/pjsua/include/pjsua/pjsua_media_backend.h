#pragma once
// The media pipeline as the user agent's media update and video channels see it: stream information
// read from a negotiated pair of descriptions, audio channels, video streams, video ports (capture and
// render), the capture tee, data streams of the pseudo role, video devices and codecs.
//
// The user agent holds one backend (`pjsua_set_media_backend`). The default is the null backend:
// every stream, port and tee is a small object that accepts each operation and does nothing, so a
// call connects with its negotiated lines and transports and no encoder. The media pipeline replaces
// it with real streams by implementing this interface.
//
// Threads: the user agent calls the backend from the SIP worker handling a call, holding the
// user-agent lock, or from the threads of the operations in pjsua_vid.h; the stream callbacks come
// from the media threads.
//
// Handles (streams, ports, tees) are created by the backend's create operations and freed by its
// destroy operations; between the two the caller owns them.
#include "pjmedia-sdp/sdp.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "pjmedia/transport.h"
#include "pjmedia/types.h"
#include "pjsip/sip_transport.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class pjmedia_transport;
namespace pjsua_detail {
struct CallMedia;
}
// A media line of a call (the user agent's record).
using pjsua_call_media = pjsua_detail::CallMedia;

// ---- formats and codec parameters -----------------------------------------------------------------
// A raw picture format as a four-character code.
using pjmedia_format_id = pj_uint32_t;
constexpr pjmedia_format_id PJMEDIA_FORMAT_PACK(char a, char b, char c, char d)
{
    return static_cast<pj_uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<pj_uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<pj_uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<pj_uint32_t>(static_cast<unsigned char>(d)) << 24;
}
inline constexpr pjmedia_format_id PJMEDIA_FORMAT_I420 = PJMEDIA_FORMAT_PACK('I', '4', '2', '0');
inline constexpr pjmedia_format_id PJMEDIA_FORMAT_NV12 = PJMEDIA_FORMAT_PACK('N', 'V', '1', '2');
inline constexpr pjmedia_format_id PJMEDIA_FORMAT_BGRA = PJMEDIA_FORMAT_PACK('B', 'G', 'R', 'A');

struct pjmedia_rect_size {
    unsigned w = 0;
    unsigned h = 0;
    bool operator==(const pjmedia_rect_size&) const = default;
};

struct pjmedia_ratio {
    int num = 0;
    int denum = 1;
    bool operator==(const pjmedia_ratio&) const = default;
};

// Size, frame rate and bit rates of a video format.
struct pjmedia_video_format_detail {
    pjmedia_rect_size size;
    pjmedia_ratio fps;
    pj_uint32_t avg_bps = 0;
    pj_uint32_t max_bps = 0;
    bool operator==(const pjmedia_video_format_detail&) const = default;
};

// A picture format: raw format id plus its detail.
struct pjmedia_format {
    pjmedia_format_id id = PJMEDIA_FORMAT_I420;
    pjmedia_video_format_detail det;
    bool operator==(const pjmedia_format&) const = default;
};

// Format parameters of a codec ("fmtp" pairs), in their order; a bare value has an empty name.
struct pjmedia_codec_fmtp {
    std::vector<std::pair<std::string, std::string>> param;
    bool operator==(const pjmedia_codec_fmtp&) const = default;
    // The value of the first pair named name (case ignored); nullptr when absent.
    const std::string* find(std::string_view name) const;
};

// ---- audio ---------------------------------------------------------------------------------------------
struct pjmedia_codec_info {
    pjmedia_type type = PJMEDIA_TYPE_NONE;
    unsigned pt = 0;
    std::string encoding_name;
    unsigned clock_rate = 0;
    unsigned channel_cnt = 1;
};

struct pjmedia_codec_param {
    unsigned frm_per_pkt = 1;
    bool vad = false;
    bool cng = false;
    bool penh = false;
    bool plc = false;
    pjmedia_codec_fmtp enc_fmtp; // the peer's "fmtp" (what this side encodes for it)
    pjmedia_codec_fmtp dec_fmtp; // this side's "fmtp"
};

// Jitter-buffer settings of the media configuration (-1: the stream's default).
struct pjmedia_jb_setting {
    int init = -1;
    int min_pre = -1;
    int max_pre = -1;
    int max = -1;
};

// Continuation of a previous stream's RTP sequence and timestamp.
struct pjmedia_rtp_seq_ts {
    bool set = false;
    pj_uint16_t seq = 0;
    pj_uint32_t ts = 0;
};

struct pjmedia_stream_info {
    pjmedia_type type = PJMEDIA_TYPE_AUDIO;
    pjmedia_dir dir = PJMEDIA_DIR_NONE;
    pj_sockaddr_in rem_addr;
    pj_sockaddr_in rem_rtcp;
    pjmedia_codec_info fmt;
    std::optional<pjmedia_codec_param> param;
    unsigned tx_pt = 0;
    unsigned rx_pt = 0;
    int tx_event_pt = -1; // telephone-event payload types (-1 none)
    int rx_event_pt = -1;
    pjmedia_jb_setting jb;
    pjmedia_rtp_seq_ts rtp;
};

// ---- video -----------------------------------------------------------------------------------------------
struct pjmedia_vid_codec_info {
    unsigned pt = 0;
    std::string encoding_name;
    unsigned clock_rate = 90000;
    pjmedia_dir dir = PJMEDIA_DIR_ENCODING_DECODING;
    std::vector<pjmedia_format_id> dec_fmt_id; // raw formats the codec takes, in preference order
};

// What the encoder is told of the processor it runs on.
struct pjmedia_vid_codec_cpu {
    unsigned field_mask = 0;     // 15: every field below is set
    int tuning[3] = {0, 0, 0};   // three numbers of the local profile
    std::string family;          // "neon", "armv5te", "armv6", "armv6t2", "intelx86", "unknown"
    std::string vendor;          // "mtk", "qcom", "intel", "unknown"
};

struct pjmedia_vid_codec_param {
    pjmedia_dir dir = PJMEDIA_DIR_ENCODING_DECODING;
    pjmedia_format_id raw_fmt = PJMEDIA_FORMAT_I420; // what the encoder takes from the camera
    pjmedia_video_format_detail enc_fmt;
    pjmedia_video_format_detail dec_fmt;
    pjmedia_codec_fmtp enc_fmtp; // the peer's "fmtp"
    pjmedia_codec_fmtp dec_fmtp; // this side's "fmtp"
    pjmedia_vid_codec_cpu cpu;
};

// One side's video profile and capabilities as the resolution negotiation uses them.
struct pjmedia_vid_ktrl_side {
    int dev_class = 0;
    pj_uint64_t ver = 0;
    pjmedia_rect_size cap;   // capture size
    pjmedia_rect_size ren;   // render size
    pj_uint8_t net = 0;      // network type
    unsigned kbps = 0;       // bandwidth of the line
    int efr = 0;             // capability flags of the codec
    int dfr = 0;
    int dadr = 0;
};

// Rate control of the account handed to the stream.
struct pjmedia_vid_stream_rc_config {
    int method = 1;
    unsigned bandwidth = 0;
};

struct pjmedia_vid_stream_info {
    pjmedia_type type = PJMEDIA_TYPE_VIDEO;
    pjmedia_dir dir = PJMEDIA_DIR_NONE;
    pj_sockaddr_in rem_addr;
    pj_sockaddr_in rem_rtcp;
    pjmedia_vid_codec_info codec_info;
    std::optional<pjmedia_vid_codec_param> codec_param; // none: the codec is not known
    unsigned tx_pt = 0;
    unsigned rx_pt = 0;
    pjmedia_jb_setting jb;
    pjmedia_rtp_seq_ts rtp;
    pjmedia_vid_stream_rc_config rc_cfg;
    int target_values[2] = {0, 0};  // handed to the capture tee with the stream's encoding port

    // Resolution negotiation.
    pjmedia_vid_ktrl_side ktrl_local;
    pjmedia_vid_ktrl_side ktrl_remote;
    bool mcr_present = false;          // the peer announced its capture size
    pjmedia_rect_size nego_cap;        // negotiated capture size (multiples of 4)
    pjmedia_rect_size nego_ren;        // negotiated render size (multiples of 4)
    pjmedia_rect_size enc_size;
    pjmedia_rect_size dec_size;
    bool no_adaptive_dec = true;       // the peer cannot take a changing picture size
};

// A data stream of the pseudo role.
struct pjmedia_dat_stream_info {
    pjmedia_dir dir = PJMEDIA_DIR_NONE;
    pj_sockaddr_in rem_addr;
    pj_sockaddr_in rem_rtcp;
    unsigned pt = 0;
};

// RTP statistics of a video stream, as the stream stop reads them.
struct pjmedia_vid_stream_stat {
    pj_int64_t duration_msec = 0;       // since the stream started
    pj_uint16_t rtp_tx_last_seq = 0;
    pj_uint32_t rtp_tx_last_ts = 0;
};

// Bit-rate statistics of a video stream: 27 values in this order.
struct pjmedia_vid_bi_info {
    pj_int32_t fps_capture = 0, fps_send = 0, fps_encode = 0, fps_decode = 0, fps_render = 0;
    pj_int32_t kbps_send = 0, kbps_encode = 0, kbps_net_local = 0, kbps_net_remote = 0, kbps_decode = 0;
    pj_int32_t loss_local = 0, loss_remote = 0, rtt = 0, jitter_local = 0, jitter_remote = 0;
    pj_int32_t net_type = 0, net_delay = 0;
    pj_int32_t w_capture = 0, w_send = 0, w_encode = 0, w_decode = 0, w_render = 0;
    pj_int32_t h_capture = 0, h_send = 0, h_encode = 0, h_decode = 0, h_render = 0;
};

// Callbacks a video stream calls (from the media threads); user_data is the stream's media line.
struct pjmedia_vid_stream_cb {
    void* user_data = nullptr;
    void (*on_network_indication)(void* user_data, int level) = nullptr;       // level 0..4
    void (*on_stream_event)(void* user_data, int event, int value) = nullptr;  // event 1..3
    void (*on_bi_info)(void* user_data, const pjmedia_vid_bi_info* info) = nullptr;
    // Settings the stream (its bit-rate controller) reads from the user agent.
    int (*on_query_strategy)() = nullptr;
    int (*on_query_net_type)() = nullptr;            // 0 nt_unknown .. 7 nt_4gmobile
    int (*on_query_adjust_resolution)() = nullptr;
    int (*on_query_economic)() = nullptr;
    pj_int64_t (*on_query_bi_period)() = nullptr;    // call-report period in ms
    // The engine's own network-indication callback, handed over as it is (may be null).
    void (*engine_network_indication)(int level) = nullptr;
};

// Handles of the pipeline; each backend derives its own objects from them.
class pjmedia_stream {
public:
    virtual ~pjmedia_stream() = default;
};
class pjmedia_port {
public:
    virtual ~pjmedia_port() = default;
    pjmedia_format fmt; // the port's picture format
};
class pjmedia_vid_stream {
public:
    virtual ~pjmedia_vid_stream() = default;
    int call_index = -1;
};
class pjmedia_dat_stream {
public:
    virtual ~pjmedia_dat_stream() = default;
    pjmedia_dat_stream_info info;
};
class pjmedia_vid_port {
public:
    virtual ~pjmedia_vid_port() = default;
};
class pjmedia_vid_tee {
public:
    virtual ~pjmedia_vid_tee() = default;
    pjmedia_port* port = nullptr; // the tee's own port (what the capture port feeds)
};

// Called when a render port shows its first decoded frame.
using pjmedia_vid_first_frame_cb = void (*)(void* user_data);

enum pjmedia_vid_port_role { PJMEDIA_VID_PORT_CAPTURE = 1, PJMEDIA_VID_PORT_RENDER = 2 };

struct pjmedia_vid_port_param {
    pjmedia_vid_port_role role = PJMEDIA_VID_PORT_RENDER;
    int dev_id = 0;
    pjmedia_format fmt;
    bool active = true;
    bool hidden = true;
    unsigned window_flags = 0;
    bool native_preview = false;
    pjmedia_vid_first_frame_cb on_first_frame = nullptr;
    void* user_data = nullptr;
};

struct pjmedia_vid_dev_info {
    int id = 0;
    std::string name;
    bool native_preview = false;          // the device can show its own preview
    std::vector<pjmedia_format_id> fmt;   // raw formats it delivers
};

// Destination entry of a capture tee.
struct pjmedia_vid_tee_dst_param {
    unsigned options = 0;
    int target_values[2] = {0, 0};
    pjmedia_rect_size enc_size;
};

// The render port's four frame counters.
struct pjmedia_vid_render_stat {
    pj_uint32_t counter[4] = {0, 0, 0, 0};
};

constexpr int PJMEDIA_VID_DEFAULT_CAPTURE_DEV = -1;
constexpr int PJMEDIA_VID_DEFAULT_RENDER_DEV = -2;
constexpr int PJMEDIA_VID_INVALID_DEV = -3;
constexpr unsigned PJMEDIA_VID_TEE_MAX_DST = 65;

// ---- the interface ----------------------------------------------------------------------------------------
class pjsua_media_backend {
public:
    virtual ~pjsua_media_backend() = default;

    // Audio side.
    virtual pj_status_t pjsua_aud_subsys_init() = 0;
    virtual pj_status_t pjsua_aud_subsys_start() = 0;
    virtual pj_status_t pjsua_aud_subsys_destroy() = 0;
    virtual pj_status_t pjmedia_stream_info_from_sdp(pjmedia_stream_info* si, pj_pool_t* pool,
                                                     const pjmedia_sdp_session* local,
                                                     const pjmedia_sdp_session* remote, unsigned med_idx) = 0;
    // The running stream's information (for the change test); false when there is none.
    virtual bool pjmedia_stream_get_info(const pjmedia_stream* stream, pjmedia_stream_info* si) = 0;
    // (Re)starts the voice channel of the line (setting its aud_stream); start_now: connect at once.
    virtual pj_status_t pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t* pool,
                                                 const pjmedia_stream_info* si, const pjmedia_sdp_session* local,
                                                 const pjmedia_sdp_session* remote, bool start_now) = 0;
    virtual pj_status_t pjsua_aud_channel_update_transport(pjsua_call_media* call_med,
                                                           const pjmedia_stream_info* si) = 0;
    virtual pj_status_t pjsua_aud_channel_start_stream(pjsua_call_media* call_med) = 0;
    virtual pj_status_t pjsua_aud_channel_update_showup(pjsua_call_media* call_med) = 0;
    // Stops the voice stream (clearing the line's aud_stream).
    virtual void pjsua_aud_stop_stream(pjsua_call_media* call_med) = 0;
    // The audio codecs the voice path offers, in the order of the offer; 0: the user agent's built-in list.
    virtual unsigned pjsua_aud_codec_enum(pjmedia_codec_info* out, unsigned max)
    {
        (void)out, (void)max;
        return 0;
    }

    // The line's transport is told of the negotiated descriptions.
    virtual pj_status_t pjmedia_transport_media_start(pjmedia_transport* tp, pj_pool_t* pool,
                                                      const pjmedia_sdp_session* local,
                                                      const pjmedia_sdp_session* remote, unsigned med_idx) = 0;

    // Video subsystem.
    virtual pj_status_t pjmedia_video_format_mgr_create(unsigned max_fmt) = 0;
    virtual pj_status_t pjmedia_converter_mgr_create() = 0;
    virtual pj_status_t pjmedia_vid_codec_mgr_create() = 0;
    virtual pj_status_t pjmedia_vid_codec_platform_init() = 0;
    virtual pj_status_t pjmedia_vid_dev_subsys_init() = 0;
    virtual void pjmedia_vid_dev_subsys_shutdown() = 0;
    virtual void pjmedia_vid_codec_platform_deinit() = 0;
    virtual void pjmedia_vid_codec_mgr_destroy() = 0;
    virtual void pjmedia_converter_mgr_destroy() = 0;
    virtual void pjmedia_video_format_mgr_destroy() = 0;

    // Video devices and codecs.
    virtual pj_status_t pjmedia_vid_dev_get_info(int id, pjmedia_vid_dev_info* info) = 0;
    // Resolves PJMEDIA_VID_DEFAULT_CAPTURE_DEV / PJMEDIA_VID_DEFAULT_RENDER_DEV to a device id.
    virtual pj_status_t pjmedia_vid_dev_lookup_default(int default_id, int* id) = 0;
    virtual pj_status_t pjmedia_vid_codec_mgr_get_capability(const pjmedia_vid_codec_info* info, int* efr, int* dfr,
                                                             int* dadr) = 0;
    // The video line of a call's offer or answer for content kind 0 (main), 1 (slides) or -1 (none): direction
    // ("sendrecv" when enabled), the codecs the backend offers with their default "fmtp" (each also given the
    // pairs of extra, replacing same-named ones) and capability flags, and "TIAS".
    virtual pj_status_t pjmedia_endpt_create_video_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind,
                                                       int enabled, const pjmedia_sdp_fmtp_params* extra,
                                                       pjmedia_sdp_media** p_m) = 0;
    // Fits width x height into the limit keeping the aspect ratio; both results are multiples of 4.
    virtual void pjmedia_clamp_canvas_size(unsigned w, unsigned h, unsigned limit_w, unsigned limit_h,
                                           unsigned* out_w, unsigned* out_h) = 0;

    // Video streams.
    virtual pj_status_t pjmedia_vid_stream_info_from_sdp(pjmedia_vid_stream_info* si, pj_pool_t* pool,
                                                         const pjmedia_sdp_session* local,
                                                         const pjmedia_sdp_session* remote, unsigned med_idx) = 0;
    virtual bool pjmedia_vid_stream_get_info(const pjmedia_vid_stream* stream, pjmedia_vid_stream_info* si) = 0;
    virtual pj_status_t pjmedia_vid_stream_create(pj_pool_t* pool, const pjmedia_vid_stream_info* si,
                                                  pjmedia_transport* tp, const pjmedia_vid_stream_cb* cb,
                                                  pjmedia_vid_stream** p_stream) = 0;
    virtual pj_status_t pjmedia_vid_stream_start(pjmedia_vid_stream* stream) = 0;
    virtual pj_status_t pjmedia_vid_stream_stop(pjmedia_vid_stream* stream) = 0;
    virtual pj_status_t pjmedia_vid_stream_destroy(pjmedia_vid_stream* stream) = 0;
    virtual pj_status_t pjmedia_vid_stream_pause(pjmedia_vid_stream* stream, pjmedia_dir dir) = 0;
    virtual pj_status_t pjmedia_vid_stream_resume(pjmedia_vid_stream* stream, pjmedia_dir dir) = 0;
    virtual pj_status_t pjmedia_vid_stream_get_port(pjmedia_vid_stream* stream, pjmedia_dir dir,
                                                    pjmedia_port** p_port) = 0;
    virtual pj_status_t pjmedia_vid_stream_set_rend_port(pjmedia_vid_stream* stream, pjmedia_vid_port* port) = 0;
    virtual pj_status_t pjmedia_vid_stream_set_cap_port(pjmedia_vid_stream* stream, pjmedia_vid_port* port) = 0;
    virtual void pjmedia_vid_stream_set_sync_audio(pjmedia_vid_stream* stream, pjmedia_stream* aud_stream) = 0;
    virtual pj_status_t pjmedia_vid_stream_update_transport(const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                                            pjmedia_vid_stream* stream) = 0;
    virtual pj_status_t pjmedia_vid_stream_get_stat(const pjmedia_vid_stream* stream,
                                                    pjmedia_vid_stream_stat* stat) = 0;
    virtual pj_status_t pjmedia_vid_stream_send_keyframe(pjmedia_vid_stream* stream) = 0;
    // 1 sent, 2 the stream cannot send commands yet, 0 for commands above 11.
    virtual int pjmedia_vid_stream_send_pause_resume_cmd(pjmedia_vid_stream* stream, int cmd) = 0;
    virtual pj_status_t pjmedia_vid_stream_send_video_filter(pjmedia_vid_stream* stream, int filter_type) = 0;
    virtual pj_status_t pjmedia_vid_stream_send_bit_ctrl(pjmedia_vid_stream* stream, pj_uint8_t res_id, int fps,
                                                         int kbps) = 0;
    virtual pj_status_t pjmedia_vid_stream_set_local_video(pjmedia_vid_stream* stream, int res_id, int fps,
                                                           int kbps) = 0;
    // The stream's bit-rate controller values for the call report; outputs left as they are when zero.
    virtual void pjmedia_vid_bitctrl_get_bi_info(pjmedia_vid_stream* stream, int* delay, float* loss,
                                                 int* bitrate) = 0;

    // Data streams of the pseudo role.
    virtual pj_status_t pjmedia_dat_stream_info_from_sdp(pjmedia_dat_stream_info* si, pj_pool_t* pool,
                                                         const pjmedia_sdp_session* local,
                                                         const pjmedia_sdp_session* remote, unsigned med_idx) = 0;
    // Attaches the call's data stream to the transport, creating it when *p_stream is none.
    virtual pj_status_t pjmedia_data_stream_update(int call_index, pjmedia_dat_stream** p_stream,
                                                   pjmedia_transport* tp) = 0;
    virtual pj_status_t pjmedia_data_stream_update_transport(const pjmedia_dat_stream_info* si, pjmedia_transport* tp,
                                                             pjmedia_dat_stream* stream) = 0;
    virtual void pjmedia_data_stream_destroy(pjmedia_dat_stream* stream) = 0;

    // Video ports.
    virtual pj_status_t pjmedia_vid_port_create(pj_pool_t* pool, const pjmedia_vid_port_param* param,
                                                pjmedia_vid_port** p_port) = 0;
    virtual pj_status_t pjmedia_vid_port_connect(pjmedia_vid_port* vp, pjmedia_port* port, bool destroy) = 0;
    virtual pj_status_t pjmedia_vid_port_disconnect(pjmedia_vid_port* vp) = 0;
    virtual pj_status_t pjmedia_vid_port_start(pjmedia_vid_port* vp) = 0;
    virtual bool pjmedia_vid_port_is_running(pjmedia_vid_port* vp) = 0;
    virtual pj_status_t pjmedia_vid_port_stop_fast(pjmedia_vid_port* vp) = 0;
    virtual pj_status_t pjmedia_vid_port_pause(pjmedia_vid_port* vp) = 0;
    virtual pj_status_t pjmedia_vid_port_resume(pjmedia_vid_port* vp) = 0;
    virtual pj_status_t pjmedia_vid_port_set_hidden(pjmedia_vid_port* vp, bool hidden, unsigned window_flags) = 0;
    // Switches the device's own preview on; an error leaves the port in software preview.
    virtual pj_status_t pjmedia_vid_port_set_native_preview(pjmedia_vid_port* vp, bool on) = 0;
    virtual pj_status_t pjmedia_vid_port_get_render_stat(pjmedia_vid_port* vp, pjmedia_vid_render_stat* stat) = 0;
    virtual void pjmedia_vid_port_destroy_converter(pjmedia_vid_port* vp) = 0;
    virtual bool pjmedia_vid_port_has_event_thread(pjmedia_vid_port* vp) = 0;
    virtual void pjmedia_vid_port_set_linked_port(pjmedia_vid_port* vp, pjmedia_vid_port* linked) = 0;
    virtual void pjmedia_vid_port_destroy(pjmedia_vid_port* vp) = 0;

    // The capture tee.
    virtual pj_status_t pjmedia_vid_tee_create(pj_pool_t* pool, const pjmedia_format* fmt, unsigned max_dst,
                                               const std::string& dev_model, int engine_value,
                                               pjmedia_vid_tee** p_tee) = 0;
    virtual pj_status_t pjmedia_vid_tee_add_dst_port2(pjmedia_vid_tee* tee, const pjmedia_vid_tee_dst_param* param,
                                                      pjmedia_port* port) = 0;
    virtual pj_status_t pjmedia_vid_tee_remove_dst_port(pjmedia_vid_tee* tee, pjmedia_port* port) = 0;
    virtual void pjmedia_tee_data_conv_destroy(pjmedia_vid_tee* tee) = 0;
    virtual void pjmedia_vid_tee_destroy(pjmedia_vid_tee* tee) = 0;
};

// The null backend: accepts everything, streams and ports do nothing. Its stream information readers
// read the descriptions fully (codec, payload types, format parameters, direction, remote address,
// bandwidth and capability flags), so the update logic above it behaves as with real streams.
class pjsua_null_media_backend : public pjsua_media_backend {
public:
    pj_status_t pjsua_aud_subsys_init() override { return PJ_SUCCESS; }
    pj_status_t pjsua_aud_subsys_start() override { return PJ_SUCCESS; }
    pj_status_t pjsua_aud_subsys_destroy() override { return PJ_SUCCESS; }
    pj_status_t pjmedia_stream_info_from_sdp(pjmedia_stream_info* si, pj_pool_t* pool,
                                             const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                             unsigned med_idx) override;
    bool pjmedia_stream_get_info(const pjmedia_stream* stream, pjmedia_stream_info* si) override;
    pj_status_t pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t* pool, const pjmedia_stream_info* si,
                                         const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                         bool start_now) override;
    pj_status_t pjsua_aud_channel_update_transport(pjsua_call_media* call_med, const pjmedia_stream_info* si) override;
    pj_status_t pjsua_aud_channel_start_stream(pjsua_call_media*) override { return PJ_SUCCESS; }
    pj_status_t pjsua_aud_channel_update_showup(pjsua_call_media*) override { return PJ_SUCCESS; }
    void pjsua_aud_stop_stream(pjsua_call_media* call_med) override;

    // The transport itself is told: an SRTP wrapper starts its protection here, a relay transport its paths.
    pj_status_t pjmedia_transport_media_start(pjmedia_transport* tp, pj_pool_t* pool, const pjmedia_sdp_session* local,
                                              const pjmedia_sdp_session* remote, unsigned med_idx) override
    {
        return tp ? tp->media_start(pool, local, remote, med_idx) : PJ_SUCCESS;
    }

    pj_status_t pjmedia_video_format_mgr_create(unsigned) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_converter_mgr_create() override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_codec_mgr_create() override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_codec_platform_init() override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_dev_subsys_init() override { return PJ_SUCCESS; }
    void pjmedia_vid_dev_subsys_shutdown() override {}
    void pjmedia_vid_codec_platform_deinit() override {}
    void pjmedia_vid_codec_mgr_destroy() override {}
    void pjmedia_converter_mgr_destroy() override {}
    void pjmedia_video_format_mgr_destroy() override {}

    pj_status_t pjmedia_vid_dev_get_info(int id, pjmedia_vid_dev_info* info) override;
    pj_status_t pjmedia_vid_dev_lookup_default(int default_id, int* id) override;
    pj_status_t pjmedia_vid_codec_mgr_get_capability(const pjmedia_vid_codec_info* info, int* efr, int* dfr,
                                                     int* dadr) override;
    // H.264 payload 97 of the built-in list.
    pj_status_t pjmedia_endpt_create_video_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind,
                                               int enabled, const pjmedia_sdp_fmtp_params* extra,
                                               pjmedia_sdp_media** p_m) override;
    void pjmedia_clamp_canvas_size(unsigned w, unsigned h, unsigned limit_w, unsigned limit_h, unsigned* out_w,
                                   unsigned* out_h) override;

    pj_status_t pjmedia_vid_stream_info_from_sdp(pjmedia_vid_stream_info* si, pj_pool_t* pool,
                                                 const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                                 unsigned med_idx) override;
    bool pjmedia_vid_stream_get_info(const pjmedia_vid_stream* stream, pjmedia_vid_stream_info* si) override;
    pj_status_t pjmedia_vid_stream_create(pj_pool_t* pool, const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                          const pjmedia_vid_stream_cb* cb, pjmedia_vid_stream** p_stream) override;
    pj_status_t pjmedia_vid_stream_start(pjmedia_vid_stream*) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_stream_stop(pjmedia_vid_stream*) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_stream_destroy(pjmedia_vid_stream* stream) override;
    pj_status_t pjmedia_vid_stream_pause(pjmedia_vid_stream*, pjmedia_dir) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_stream_resume(pjmedia_vid_stream*, pjmedia_dir) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_stream_get_port(pjmedia_vid_stream* stream, pjmedia_dir dir,
                                            pjmedia_port** p_port) override;
    pj_status_t pjmedia_vid_stream_set_rend_port(pjmedia_vid_stream*, pjmedia_vid_port*) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_stream_set_cap_port(pjmedia_vid_stream*, pjmedia_vid_port*) override { return PJ_SUCCESS; }
    void pjmedia_vid_stream_set_sync_audio(pjmedia_vid_stream*, pjmedia_stream*) override {}
    pj_status_t pjmedia_vid_stream_update_transport(const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                                    pjmedia_vid_stream* stream) override;
    pj_status_t pjmedia_vid_stream_get_stat(const pjmedia_vid_stream*, pjmedia_vid_stream_stat* stat) override
    {
        *stat = pjmedia_vid_stream_stat{};
        return PJ_SUCCESS;
    }
    pj_status_t pjmedia_vid_stream_send_keyframe(pjmedia_vid_stream*) override { return PJ_SUCCESS; }
    int pjmedia_vid_stream_send_pause_resume_cmd(pjmedia_vid_stream*, int cmd) override { return cmd > 11 ? 0 : 1; }
    pj_status_t pjmedia_vid_stream_send_video_filter(pjmedia_vid_stream*, int) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_stream_send_bit_ctrl(pjmedia_vid_stream*, pj_uint8_t, int, int) override
    {
        return PJ_SUCCESS;
    }
    pj_status_t pjmedia_vid_stream_set_local_video(pjmedia_vid_stream*, int, int, int) override { return PJ_SUCCESS; }
    void pjmedia_vid_bitctrl_get_bi_info(pjmedia_vid_stream*, int*, float*, int*) override {}

    pj_status_t pjmedia_dat_stream_info_from_sdp(pjmedia_dat_stream_info* si, pj_pool_t* pool,
                                                 const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                                 unsigned med_idx) override;
    pj_status_t pjmedia_data_stream_update(int call_index, pjmedia_dat_stream** p_stream,
                                           pjmedia_transport* tp) override;
    pj_status_t pjmedia_data_stream_update_transport(const pjmedia_dat_stream_info* si, pjmedia_transport* tp,
                                                     pjmedia_dat_stream* stream) override;
    void pjmedia_data_stream_destroy(pjmedia_dat_stream* stream) override;

    pj_status_t pjmedia_vid_port_create(pj_pool_t* pool, const pjmedia_vid_port_param* param,
                                        pjmedia_vid_port** p_port) override;
    pj_status_t pjmedia_vid_port_connect(pjmedia_vid_port*, pjmedia_port*, bool) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_port_disconnect(pjmedia_vid_port*) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_port_start(pjmedia_vid_port* vp) override;
    bool pjmedia_vid_port_is_running(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_stop_fast(pjmedia_vid_port* vp) override;
    pj_status_t pjmedia_vid_port_pause(pjmedia_vid_port*) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_port_resume(pjmedia_vid_port*) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_port_set_hidden(pjmedia_vid_port*, bool, unsigned) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_port_set_native_preview(pjmedia_vid_port*, bool) override { return PJ_SUCCESS; }
    pj_status_t pjmedia_vid_port_get_render_stat(pjmedia_vid_port*, pjmedia_vid_render_stat* stat) override
    {
        *stat = pjmedia_vid_render_stat{};
        return PJ_SUCCESS;
    }
    void pjmedia_vid_port_destroy_converter(pjmedia_vid_port*) override {}
    bool pjmedia_vid_port_has_event_thread(pjmedia_vid_port*) override { return false; }
    void pjmedia_vid_port_set_linked_port(pjmedia_vid_port*, pjmedia_vid_port*) override {}
    void pjmedia_vid_port_destroy(pjmedia_vid_port* vp) override;

    pj_status_t pjmedia_vid_tee_create(pj_pool_t* pool, const pjmedia_format* fmt, unsigned max_dst,
                                       const std::string& dev_model, int engine_value,
                                       pjmedia_vid_tee** p_tee) override;
    pj_status_t pjmedia_vid_tee_add_dst_port2(pjmedia_vid_tee*, const pjmedia_vid_tee_dst_param*,
                                              pjmedia_port*) override
    {
        return PJ_SUCCESS;
    }
    pj_status_t pjmedia_vid_tee_remove_dst_port(pjmedia_vid_tee*, pjmedia_port*) override { return PJ_SUCCESS; }
    void pjmedia_tee_data_conv_destroy(pjmedia_vid_tee*) override {}
    void pjmedia_vid_tee_destroy(pjmedia_vid_tee* tee) override;
};

// Installs the backend the user agent uses from now on (null: the null backend again). Set it while
// no call has media; the caller keeps it alive until it is replaced.
void pjsua_set_media_backend(pjsua_media_backend* backend);
pjsua_media_backend& pjsua_media_backend_get();

// Media status codes of the user agent's media layer.
inline constexpr pj_status_t PJMEDIA_EINVALIMEDIATYPE = PJMEDIA_ERRNO_START + 107; // 220107
