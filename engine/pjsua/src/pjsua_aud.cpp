// Audio side of the user agent: the voice path of the media backend does the work; these are the
// user agent's entry points to it.
#include "pjsua/pjsua.h"
#include "pjsua_vid_int.h"

#include <pjmedia-audiodev/audiodev.h>

#include <algorithm>
#include <vector>

namespace pjsua_detail {

// Passes the user agent's audio calls on to the media backend, which holds the streams and the
// sound state; arguments and results go through unchanged. The device listing is the exception: it
// asks the audio device library directly and converts the result into the caller's array.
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

// On entry count is the room in info, on return the number of entries filled. With room for 2 and
// 5 devices present, 2 are copied and count stays 2, so the total is not reported.
pj_status_t pjsua_aud_enum_devs(pjmedia_aud_dev_info info[], unsigned* count)
{
    // A null array is accepted when the room is 0.
    if (!count || (!info && *count > 0))
        return PJ_EINVAL;
    const std::vector<audiodev::device_info> devices = audiodev::enum_devices();
    const unsigned n = std::min<unsigned>(*count, unsigned(devices.size()));
    for (unsigned i = 0; i < n; ++i) {
        const audiodev::device_info& d = devices[i];
        info[i].name = d.name;
        info[i].driver = d.driver;
        // A negative channel count or rate becomes 0; converted directly to unsigned it would turn
        // into a huge number.
        info[i].input_count = unsigned(std::max(0, d.input_channels));
        info[i].output_count = unsigned(std::max(0, d.output_channels));
        info[i].default_samples_per_sec = unsigned(std::max(0, d.default_rate));
    }
    *count = n;
    return PJ_SUCCESS;
}
