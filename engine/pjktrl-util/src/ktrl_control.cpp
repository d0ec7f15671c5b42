/*
 * Keeps one process-wide control record behind a single mutex: setters overwrite fields and
 * getters hand out copies, so a reader holds nothing that a later setter can change under it.
 * Numbers are stored as given, without range checks. The maximum resolution and the keep-alive
 * interval also travel on to hooks that other layers install. Such a hook is copied under the lock
 * and called after the lock is released.
 */
#include "pjktrl-util/ktrl_control.h"

#include "pjlib/log.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr const char* kSender = "pjsua_ktrl.c";

// The mutex guards the hooks as well as the values, because installing one may race with a call
// that uses it.
struct Control {
    std::mutex mutex;
    pjsua_ktrl_state state;
    std::vector<std::string> features;
    std::string forced_relay_path;
    std::function<void(long)> tcp_ka_hook;
    std::function<void(int)> h264_hook;
};

Control& ctl()
{
    // Built on first use, which the language makes thread-safe, so callers do not depend on the
    // initialization order of other globals.
    static Control c;
    return c;
}

} // namespace

void pjsua_ktrl_reset()
{
    std::lock_guard lock(ctl().mutex);
    // Only the state and the feature list go back to their defaults. The installed hooks and the
    // forced relay path survive a reset.
    ctl().state = pjsua_ktrl_state{};
    ctl().features.clear();
}

pjsua_ktrl_state pjsua_ktrl_get_state()
{
    std::lock_guard lock(ctl().mutex);
    return ctl().state;
}

void pjsua_ktrl_set_net_type(int code)
{
    std::lock_guard lock(ctl().mutex);
    ctl().state.net_type = code;
}

int pjsua_ktrl_get_net_type()
{
    std::lock_guard lock(ctl().mutex);
    return ctl().state.net_type;
}

void pjsua_ktrl_set_net_quality(int quality)
{
    std::lock_guard lock(ctl().mutex);
    ctl().state.net_quality = quality;
}

void pjsua_ktrl_set_audio_sampling(unsigned mask)
{
    std::lock_guard lock(ctl().mutex);
    ctl().state.audio_sampling = mask;
}

void pjsua_ktrl_set_device_name(const char* model)
{
    std::lock_guard lock(ctl().mutex);
    // Null gives an empty name, not the initial "defaultName".
    std::string name = model ? model : "";
    if (name.size() > PJSUA_KTRL_MAX_DEVICE_NAME)
        name.resize(PJSUA_KTRL_MAX_DEVICE_NAME);
    ctl().state.device_name = name;
}

void pjsua_ktrl_change_capture_resolution(int width, int height, int front_camera)
{
    // All three values change under one lock, so a copy of the state holds a width, height and
    // camera from the same call.
    std::lock_guard lock(ctl().mutex);
    ctl().state.capture_width = width;
    ctl().state.capture_height = height;
    ctl().state.capture_front = front_camera;
}

void pjsua_ktrl_set_product_economic_traffic_mode(int mode)
{
    std::lock_guard lock(ctl().mutex);
    ctl().state.economic_traffic_mode = mode;
}

void pjsua_ktrl_set_device_max_resolution(int capture_id, int render_id)
{
    std::function<void(int)> hook;
    {
        std::lock_guard lock(ctl().mutex);
        ctl().state.profile.mcr = capture_id;
        ctl().state.profile.mrr = render_id;
        // The hook runs on a copy outside this block: the mutex is not recursive, so a hook that
        // called a getter here would deadlock with the lock held. With no hook installed the ids
        // are just stored.
        hook = ctl().h264_hook;
    }
    if (hook)
        hook(render_id);
}

void pjsua_ktrl_set_tuning(int a, int b, int c)
{
    std::lock_guard lock(ctl().mutex);
    ctl().state.tuning[0] = a;
    ctl().state.tuning[1] = b;
    ctl().state.tuning[2] = c;
}

void pjsua_ktrl_set_tcp_ka_hook(std::function<void(long)> hook)
{
    std::lock_guard lock(ctl().mutex);
    ctl().tcp_ka_hook = std::move(hook);
}

void pjsua_ktrl_set_h264_fmtp_hook(std::function<void(int)> hook)
{
    std::lock_guard lock(ctl().mutex);
    ctl().h264_hook = std::move(hook);
}

void pjsua_ktrl_apply_tcp_ka(long seconds)
{
    std::function<void(long)> hook;
    {
        std::lock_guard lock(ctl().mutex);
        hook = ctl().tcp_ka_hook;
    }
    PJ_LOG(3, (kSender, "[ktrl] pjsua_ktrl_apply_tcp_ka to %ld start", seconds));
    if (hook)
        hook(seconds);
    PJ_LOG(3, (kSender, "[ktrl] pjsua_ktrl_apply_tcp_ka to %ld end", seconds));
}

void API_PJ_AddFeature(const char* name)
{
    if (!name || !*name)
        return;
    std::lock_guard lock(ctl().mutex);
    auto& f = ctl().features;
    if (f.size() >= PJSUA_KTRL_MAX_FEATURES || std::find(f.begin(), f.end(), name) != f.end())
        return;
    f.emplace_back(name);
}

std::vector<std::string> pjsua_ktrl_features()
{
    std::lock_guard lock(ctl().mutex);
    return ctl().features;
}

void API_PJ_SetForcedRelayPath(const char* path)
{
    std::lock_guard lock(ctl().mutex);
    ctl().forced_relay_path = path ? path : "";
}

std::string pjsua_ktrl_forced_relay_path()
{
    std::lock_guard lock(ctl().mutex);
    return ctl().forced_relay_path;
}

int ktrl_engine_net_type_to_sip(int engine_net_type)
{
    // Wi-Fi is reported as ADSL; every later type moves down by one code.
    static constexpr int table[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
    // Bounds the table index. For example, 2 (Wi-Fi) gives 1, 4 (GPRS) gives 3 and 8 gives 7,
    // while -1 or 9 gives 0, unknown.
    if (engine_net_type < 0 || engine_net_type > 8)
        return 0;
    return table[engine_net_type];
}
