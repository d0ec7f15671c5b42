#pragma once
// The engine's control state that the user agent, the registration client and the call layer read:
// network type and quality, audio sampling, device profile, capture size, economic traffic mode, the
// feature list of "P-KTRL-Feature" and the forced relay path. The engine frame writes it through the
// setters below; every access is under one lock.
#include "pjlib/types.h"

#include <functional>
#include <string>
#include <vector>

// Local device profile values the setters fill (the rest of the video profile belongs to the call layer).
struct pjsua_ktrl_profile {
    int version = 1;
    int mcr = 0;  // maximum capture resolution id
    int mrr = 0;  // maximum render resolution id
};

struct pjsua_ktrl_state {
    pjsua_ktrl_profile profile;
    std::string device_name = "defaultName";   // at most 128 characters
    int net_type = 0;                          // "P-SDK-NetType" code 0..7 ("nt_unknown" first)
    int net_quality = 0;
    unsigned audio_sampling = 0;
    int tuning[3] = {1, 1000, 400};
    int audio_stat_interval_ms = 10000;
    int video_stat_interval_ms = 10000;
    int capture_width = 0, capture_height = 0, capture_front = 0;
    int economic_traffic_mode = 0;
};

constexpr size_t PJSUA_KTRL_MAX_DEVICE_NAME = 128;
constexpr size_t PJSUA_KTRL_MAX_FEATURES = 32;

// Back to the values after creation (the user agent calls it when it is created).
void pjsua_ktrl_reset();
pjsua_ktrl_state pjsua_ktrl_get_state();

void pjsua_ktrl_set_net_type(int code);
int pjsua_ktrl_get_net_type();
void pjsua_ktrl_set_net_quality(int quality);
void pjsua_ktrl_set_audio_sampling(unsigned mask);
void pjsua_ktrl_set_device_name(const char* model);
void pjsua_ktrl_change_capture_resolution(int width, int height, int front_camera);
void pjsua_ktrl_set_product_economic_traffic_mode(int mode);
// Stores the ids as the profile's mcr and mrr and hands the render id to the H.264 format hook.
void pjsua_ktrl_set_device_max_resolution(int capture_id, int render_id);
void pjsua_ktrl_set_tuning(int a, int b, int c);

// Installed by the layers that act on the values (the transport manager, the H.264 codec).
void pjsua_ktrl_set_tcp_ka_hook(std::function<void(long seconds)> hook);
void pjsua_ktrl_set_h264_fmtp_hook(std::function<void(int render_resolution_id)> hook);
// Sets the keep-alive interval of every TCP listener and connection through the transport manager.
void pjsua_ktrl_apply_tcp_ka(long seconds);

// "P-KTRL-Feature": appends NAME unless present (exact compare) or the list holds 32 names.
void API_PJ_AddFeature(const char* name);
std::vector<std::string> pjsua_ktrl_features();
// The relay path that overrides every call's; kept for the life of the engine.
void API_PJ_SetForcedRelayPath(const char* path);
std::string pjsua_ktrl_forced_relay_path();

// Engine network type (0 unknown, 1 ADSL, 2 Wi-Fi, 3 FDDI, 4 GPRS, 5..7 3G, 8) to the "P-SDK-NetType" code.
int ktrl_engine_net_type_to_sip(int engine_net_type);
