#pragma once
// The call layer's service extensions that keep no state of their own: the relay path text, the
// peer's video profile, the audio sampling letter, the service headers of an outgoing INVITE and
// the media-control documents of INFO requests. The call flows are in pjsua_call.cpp.
#include "pjsua_call_rec.h"

#include <cstddef>
#include <string_view>

// Reads a relay path text " <strategy>;<count>;<path>[;<path>...]" (a path: dotted IPv4
// addresses separated by ",") into the record. Returns 1 when the record was filled, 0 when the text
// is refused (the record is then cleared). Reads only the len bytes of text.
int pjsua_parse_relaypath(const char* text, std::size_t len, pjsua_detail::RelayPath* rp);
// Sets has_relay_path and the relay path record from the forced relay path, else from the
// description's "VR" attribute (see the rule in the definition).
void pjsua_call_apply_relay_path(pjsua_detail::Call* call, const pjmedia_sdp_session* sdp);
// Fills the call's remote video profile from the description's "X-ktrl" (cleared when none).
void update_remote_ktrl_profile(pjsua_detail::Call* call, const pjmedia_sdp_session* sdp);

// Relay end of a call. init_relay_end_info writes the user parts (at most 63 characters) of the
// caller's and the destination's URIs; -1 when either does not parse. The relay session is not part
// of this build: both starts log that and return PJ_ENOTSUP.
int init_relay_end_info(pjsua_call_id call_id, const std::string& caller_uri, const std::string& dest_uri);
pj_status_t start_relay_end(pjsua_call_id call_id);
pj_status_t start_relay_end_without_GetRelayPath(pjsua_call_id call_id, const pjmedia_sdp_session* answer);

namespace pjsua_detail {

// The relay path that overrides every call's: the engine's setting, else the user agent's
// configuration.
std::string forced_relay_path();
// Whether every address of the first path is a unicast IPv4 address (not 0.0.0.0, multicast or the
// broadcast address).
bool relay_path_addresses_unicast(const RelayPath& rp);

// The sampling letter from explicit values: network type (0..7), network quality and the mask of
// allowed letters (8: 'x', 4: 'S').
char audio_sampling_mode(int net_type, int net_quality, unsigned sampling_mask);

// Adds to an outgoing INVITE, in this order: "ReqAutoAnswer" (when req_auto_answer is 1), one
// "P-KTRL-Flag" ("AudioCall" or "VideoCall", "GSLBRelayPath", then "randomcall" for a random call)
// and "P-SDK-NetType" with the name of the network type.
void add_invite_service_headers(pj_pool_t* pool, pjsip_msg* msg, const pjsua_call_setting& opt, int net_type);
// True when the setting has no video: no pair, or one main pair that is disabled.
bool setting_has_no_video(const pjsua_call_setting& opt);

// The decimal value of a received header (kept as text by the parser); false when absent or not a
// number.
bool read_int_header(const pjsip_msg* msg, std::string_view name, int* value);
// An INFO request received in the call's INVITE session: an "app_info+json" body goes to the
// application, a "media_control+xml" document pauses or resumes receiving video, "picture_fast_update"
// asks for a key frame; answered within the dialog (nothing is answered for a request without a
// transaction).
void handle_rx_info(Call& c, pjsip_inv_session* inv, pjsip_rx_data* rdata);

// What a "media_control+xml" INFO body asks for.
enum class MediaControl { None, Pause, Resume };
inline constexpr std::size_t MEDIA_CONTROL_MAX_LEN = 512;
// The decoder primitive (pause checked before resume) of a document shorter than 512 bytes with the
// root "media_control" holding "vc_primitive" holding "to_decoder". None for anything else.
MediaControl parse_media_control(std::string_view body);

} // namespace pjsua_detail
