// Audio side of the user agent: the voice path of the media backend does the work; these are the
// user agent's entry points to it.
#include "pjsua_vid_int.h"

namespace pjsua_detail {

pj_status_t aud_subsys_init() { return pjsua_media_backend_get().pjsua_aud_subsys_init(); }
pj_status_t aud_subsys_start() { return pjsua_media_backend_get().pjsua_aud_subsys_start(); }
pj_status_t aud_subsys_destroy() { return pjsua_media_backend_get().pjsua_aud_subsys_destroy(); }
void aud_stop_stream(CallMedia* m) { pjsua_media_backend_get().pjsua_aud_stop_stream(m); }

} // namespace pjsua_detail

pj_status_t pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t* pool, const pjmedia_stream_info* si,
                                     const pjmedia_sdp_session* local_sdp, const pjmedia_sdp_session* remote_sdp,
                                     bool start_now)
{
    return pjsua_media_backend_get().pjsua_aud_channel_update(call_med, pool, si, local_sdp, remote_sdp, start_now);
}

pj_status_t pjsua_aud_channel_update_transport(pjsua_call_media* call_med, const pjmedia_stream_info* si)
{
    return pjsua_media_backend_get().pjsua_aud_channel_update_transport(call_med, si);
}

pj_status_t pjsua_aud_channel_update_showup(pjsua_call_media* call_med)
{
    return pjsua_media_backend_get().pjsua_aud_channel_update_showup(call_med);
}

pj_status_t pjsua_aud_channel_start_stream(pjsua_call_media* call_med)
{
    return pjsua_media_backend_get().pjsua_aud_channel_start_stream(call_med);
}
