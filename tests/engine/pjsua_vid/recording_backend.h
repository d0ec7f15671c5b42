/*
 * Sits between the engine and the null backend: an overridden call notes its name or its
 * arguments, may return a status the test has scripted, and otherwise goes on to the null
 * implementation or answers from a field. The names in ops and the keys of fail are the same
 * strings, joined in rec(). A test sets fail and the answer fields before it drives the engine,
 * then reads the recorded lists. The lists grow until they are emptied, so a test that loops over
 * cases must clear what it compares between rows.
 */
#pragma once
// A media backend that records what the user agent asks of it (over the null backend, so streams,
// ports and tees behave as the null ones) and fails or answers the operations a test chooses.
#include "pjsua/pjsua_media_backend.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class RecordingBackend : public pjsua_null_media_backend {
public:
    std::vector<std::string> ops;                     // operation names in call order
    // An entry stays in force for later calls of that operation until the test erases it. It works
    // for overrides that return the result of rec(); those that drop it record the call and carry
    // on.
    std::map<std::string, pj_status_t> fail;          // operation name -> status to return
    std::vector<pjmedia_vid_stream_info> created;     // stream information of each created video stream
    pjmedia_vid_stream_cb last_cb;                    // callbacks handed to the last created stream
    std::vector<pjmedia_vid_port_param> port_params;  // parameters of each created video port
    // Holds (resolution id, fps, kbps). The limits set on this side by
    // pjmedia_vid_stream_set_local_video land here too, so the order between remote requests and
    // local limits can be checked in one list.
    std::vector<std::tuple<int, int, int>> bit_ctrl;  // send_bit_ctrl requests
    std::vector<std::pair<pjmedia_vid_stream*, pjmedia_stream*>> sync;
    std::vector<pjmedia_dir> paused, resumed;
    std::map<pjmedia_vid_port*, int> stopped;        // stop_fast count by port
    // When true, the video stream information is handed over without its codec parameters,
    // whatever the null backend filled in.
    bool no_codec_param = false;
    pjmedia_vid_stream_stat stat;
    pjmedia_vid_render_stat render;
    int bi_delay = 0, bi_bitrate = 0;
    float bi_loss = 0;
    // Answer of pjmedia_vid_stream_send_pause_resume_cmd, which is a plain number and not a
    // pj_status_t.
    int cmd_result = 1;

    size_t count(const std::string& op) const
    {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& o : ops)
            n += o == op;
        return n;
    }
    // Empties the operation names alone. Scripted failures, paused, resumed, bit_ctrl and the
    // other lists stay as they are.
    void clear() { ops.clear(); }
    // Back to a fresh backend (the test loops over cases with one fixture).
    void reset()
    {
        ops.clear();
        fail.clear();
        created.clear();
        last_cb = {};
        port_params.clear();
        bit_ctrl.clear();
        sync.clear();
        paused.clear();
        resumed.clear();
        stopped.clear();
        tee_enc_sizes.clear();
        no_codec_param = false;
        stat = {};
        render = {};
        bi_delay = bi_bitrate = 0;
        bi_loss = 0;
        cmd_result = 1;
    }

private:
    // Writes the name down before looking for a scripted status, so a call that is made to fail
    // still counts in ops. The callers' test "if (st = rec(...))" relies on PJ_SUCCESS being zero:
    // a non-zero status leaves the override before the null backend is reached.
    pj_status_t rec(const char* op)
    {
        ops.emplace_back(op);
        auto it = fail.find(op);
        return it == fail.end() ? PJ_SUCCESS : it->second;
    }

public:
    pj_status_t pjmedia_stream_info_from_sdp(pjmedia_stream_info* si, pj_pool_t* pool, const pjmedia_sdp_session* l,
                                             const pjmedia_sdp_session* r, unsigned idx) override
    {
        if (pj_status_t st = rec("stream_info_from_sdp"))
            return st;
        return pjsua_null_media_backend::pjmedia_stream_info_from_sdp(si, pool, l, r, idx);
    }
    pj_status_t pjsua_aud_channel_update(pjsua_call_media* m, pj_pool_t* pool, const pjmedia_stream_info* si,
                                         const pjmedia_sdp_session* l, const pjmedia_sdp_session* r,
                                         bool start_now) override
    {
        if (pj_status_t st = rec("aud_channel_update"))
            return st;
        return pjsua_null_media_backend::pjsua_aud_channel_update(m, pool, si, l, r, start_now);
    }
    pj_status_t pjsua_aud_channel_update_transport(pjsua_call_media* m, const pjmedia_stream_info* si) override
    {
        if (pj_status_t st = rec("aud_channel_update_transport"))
            return st;
        return pjsua_null_media_backend::pjsua_aud_channel_update_transport(m, si);
    }
    void pjsua_aud_stop_stream(pjsua_call_media* m) override
    {
        // Stopping a line that has no audio stream is not recorded, so the count tells how many
        // live streams were stopped. The test must come before the base call, which is given the
        // same media object.
        if (m->aud_stream)
            rec("aud_stop_stream");
        pjsua_null_media_backend::pjsua_aud_stop_stream(m);
    }
    pj_status_t pjmedia_transport_media_start(pjmedia_transport*, pj_pool_t*, const pjmedia_sdp_session*,
                                              const pjmedia_sdp_session*, unsigned) override
    {
        // Does not go on to the null backend: the recorded or scripted status is the whole answer.
        return rec("transport_media_start");
    }
    pj_status_t pjmedia_vid_stream_info_from_sdp(pjmedia_vid_stream_info* si, pj_pool_t* pool,
                                                 const pjmedia_sdp_session* l, const pjmedia_sdp_session* r,
                                                 unsigned idx) override
    {
        if (pj_status_t st = rec("vid_stream_info_from_sdp"))
            return st;
        pj_status_t st = pjsua_null_media_backend::pjmedia_vid_stream_info_from_sdp(si, pool, l, r, idx);
        // Must follow the base call, which would otherwise be free to fill the parameters in
        // again. The status of the base call is returned unchanged.
        if (no_codec_param)
            si->codec_param.reset();
        return st;
    }
    pj_status_t pjmedia_vid_stream_create(pj_pool_t* pool, const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                          const pjmedia_vid_stream_cb* cb, pjmedia_vid_stream** p) override
    {
        if (pj_status_t st = rec("vid_stream_create"))
            return st;
        // Copies are taken of the stream information and of the callbacks, so a test can read them
        // and fire the callbacks after the engine's own objects are gone. A creation with a
        // scripted failure returns above and leaves neither.
        created.push_back(*si);
        last_cb = *cb;
        return pjsua_null_media_backend::pjmedia_vid_stream_create(pool, si, tp, cb, p);
    }
    pj_status_t pjmedia_vid_stream_start(pjmedia_vid_stream*) override { return rec("vid_stream_start"); }
    pj_status_t pjmedia_vid_stream_destroy(pjmedia_vid_stream* s) override
    {
        // The result of rec() is dropped: a scripted failure cannot keep the stream from being
        // destroyed.
        rec("vid_stream_destroy");
        return pjsua_null_media_backend::pjmedia_vid_stream_destroy(s);
    }
    pj_status_t pjmedia_vid_stream_pause(pjmedia_vid_stream*, pjmedia_dir dir) override
    {
        // Noted before the status is chosen, so a pause that is made to fail still shows its
        // direction. Resume works the same way.
        paused.push_back(dir);
        return rec("vid_stream_pause");
    }
    pj_status_t pjmedia_vid_stream_resume(pjmedia_vid_stream*, pjmedia_dir dir) override
    {
        resumed.push_back(dir);
        return rec("vid_stream_resume");
    }
    void pjmedia_vid_stream_set_sync_audio(pjmedia_vid_stream* v, pjmedia_stream* a) override
    {
        rec("vid_stream_set_sync_audio");
        sync.emplace_back(v, a);
    }
    pj_status_t pjmedia_vid_stream_update_transport(const pjmedia_vid_stream_info* si, pjmedia_transport* tp,
                                                    pjmedia_vid_stream* s) override
    {
        if (pj_status_t st = rec("vid_stream_update_transport"))
            return st;
        return pjsua_null_media_backend::pjmedia_vid_stream_update_transport(si, tp, s);
    }
    pj_status_t pjmedia_vid_stream_get_stat(const pjmedia_vid_stream*, pjmedia_vid_stream_stat* s) override
    {
        *s = stat;
        return PJ_SUCCESS;
    }
    pj_status_t pjmedia_vid_stream_send_keyframe(pjmedia_vid_stream*) override { return rec("vid_stream_send_keyframe"); }
    int pjmedia_vid_stream_send_pause_resume_cmd(pjmedia_vid_stream*, int) override
    {
        rec("vid_stream_send_pause_resume_cmd");
        return cmd_result;
    }
    pj_status_t pjmedia_vid_stream_send_bit_ctrl(pjmedia_vid_stream*, pj_uint8_t res, int fps, int kbps) override
    {
        // res arrives as 8 bits, so an id of 263 given by the application is seen here as 263 -
        // 256 = 7.
        bit_ctrl.emplace_back(res, fps, kbps);
        return rec("vid_stream_send_bit_ctrl");
    }
    pj_status_t pjmedia_vid_stream_set_local_video(pjmedia_vid_stream*, int res, int fps, int kbps) override
    {
        bit_ctrl.emplace_back(res, fps, kbps);
        return rec("vid_stream_set_local_video");
    }
    void pjmedia_vid_bitctrl_get_bi_info(pjmedia_vid_stream*, int* delay, float* loss, int* bitrate) override
    {
        *delay = bi_delay;
        *loss = bi_loss;
        *bitrate = bi_bitrate;
    }
    pj_status_t pjmedia_data_stream_update(int call_index, pjmedia_dat_stream** p, pjmedia_transport* tp) override
    {
        if (pj_status_t st = rec("data_stream_update"))
            return st;
        return pjsua_null_media_backend::pjmedia_data_stream_update(call_index, p, tp);
    }
    pj_status_t pjmedia_vid_port_create(pj_pool_t* pool, const pjmedia_vid_port_param* param,
                                        pjmedia_vid_port** p) override
    {
        // The role picks the name, which lets a test fail the opening of a camera while render
        // ports are still created, or the reverse.
        if (pj_status_t st = rec(param->role == PJMEDIA_VID_PORT_CAPTURE ? "vid_port_create_cap" : "vid_port_create_rend"))
            return st;
        // Reached when no failure is scripted, so the list has no entry for a port refused above.
        // The copy keeps on_first_frame and user_data for the test to call.
        port_params.push_back(*param);
        return pjsua_null_media_backend::pjmedia_vid_port_create(pool, param, p);
    }
    pj_status_t pjmedia_vid_port_stop_fast(pjmedia_vid_port* vp) override
    {
        // A port not seen before starts at zero, so reading a missing key in a test gives 0 as
        // well.
        ++stopped[vp];
        return pjsua_null_media_backend::pjmedia_vid_port_stop_fast(vp);
    }
    pj_status_t pjmedia_vid_port_get_render_stat(pjmedia_vid_port*, pjmedia_vid_render_stat* s) override
    {
        *s = render;
        return PJ_SUCCESS;
    }
    std::vector<pjmedia_rect_size> tee_enc_sizes; // encoding size of each entry added to a tee
    pj_status_t pjmedia_vid_tee_add_dst_port2(pjmedia_vid_tee*, const pjmedia_vid_tee_dst_param* param,
                                              pjmedia_port*) override
    {
        // A call without parameters is kept as 0x0, so that the entries stay in step with the
        // calls. The size is stored even when the call is scripted to fail.
        tee_enc_sizes.push_back(param ? param->enc_size : pjmedia_rect_size{0, 0});
        return rec("vid_tee_add_dst_port2");
    }
    pj_status_t pjmedia_vid_tee_remove_dst_port(pjmedia_vid_tee*, pjmedia_port*) override
    {
        return rec("vid_tee_remove_dst_port");
    }
};
