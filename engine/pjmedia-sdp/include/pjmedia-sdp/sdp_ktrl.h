#pragma once
// The service's own parts of a session description:
// - format parameters of a codec ("fmtp" pairs such as "resolution" and "fps"),
// - the device video profile "X-ktrl", the NAT type "X-nat" and the session bandwidth "AS",
// - media-line builders for audio, video (channel roles "content"/"label", capability flags) and
//   the pseudo data line, and disabled placeholder lines,
// - the channel roles read back from a description,
// - relay candidates "relay-cand".
// Everything here reads peer text with bounds; nothing keeps state between calls.
#include "pjmedia-sdp/sdp.h"

#include <string_view>

// ---- format parameters --------------------------------------------------------------------------
inline constexpr unsigned PJMEDIA_SDP_FMTP_MAX_PARAMS = 16;
inline constexpr unsigned PJMEDIA_SDP_FMTP_MAX_LEN = 159; // longest parameter text this side writes

// One "name=value" pair, or a bare value (bare true, name empty).
struct pjmedia_sdp_fmtp_param {
    std::string_view name;
    std::string_view value;
    bool bare = false;
};

struct pjmedia_sdp_fmtp_params {
    unsigned count = 0;
    pjmedia_sdp_fmtp_param param[PJMEDIA_SDP_FMTP_MAX_PARAMS];
};

// Splits a parameter text (the part after the format number) at ";"; blanks and tabs around names
// and values are dropped, empty pieces skipped. Returns PJ_ETOOMANY when there are more than 16
// pairs (the first 16 are kept).
pj_status_t pjmedia_sdp_fmtp_params_parse(std::string_view text, pjmedia_sdp_fmtp_params* params);
// The unsigned decimal value of the first pair named name (case-insensitive) anywhere in the text.
// False when absent or not a number.
bool pjmedia_sdp_fmtp_get_uint(std::string_view text, std::string_view name, pj_uint32_t* value);
// Replaces the value of the pair named name, or appends the pair (PJ_ETOOMANY when full). The
// value text is kept in pool.
pj_status_t pjmedia_sdp_fmtp_params_set_uint(pj_pool_t* pool, pjmedia_sdp_fmtp_params* params, std::string_view name,
                                             pj_uint32_t value);
// "name=value;..." (a bare value alone); returns the length, or -1 when it does not fit in size bytes.
int pjmedia_sdp_fmtp_params_print(const pjmedia_sdp_fmtp_params* params, char* buf, pj_size_t size);
// Each named pair of extra replaces the value of the pair of that name in params (names compared without
// blanks around them, case-insensitive) or is appended (PJ_ETOOMANY when full); bare values are appended.
// The texts of extra must outlive params.
pj_status_t pjmedia_sdp_fmtp_params_merge(pjmedia_sdp_fmtp_params* params, const pjmedia_sdp_fmtp_params* extra);

// ---- video profile, NAT type, session bandwidth --------------------------------------------------
// This device's profile as announced in "X-ktrl".
struct pjmedia_sdp_ktrl_local_profile {
    pj_uint64_t ver = 1;
    pj_int32_t mcr = 0; // maximum capture resolution id
    pj_int32_t mrr = 0; // maximum render resolution id
    pj_int32_t net = 0; // network type 0..7
    pj_uint64_t lon = 0;
    pj_uint64_t lat = 0;
    pj_int32_t dev_class = 0; // set by pjmedia_sdp_ktrl_finish_session
};

// The peer's profile read from its "X-ktrl"; all zero when it sent none.
struct pjmedia_sdp_ktrl_remote_profile {
    pj_int32_t dev_class = 0;
    pj_uint64_t ver = 0;
    pj_int32_t mcr = 0;
    bool mcr_present = false;
    pj_int32_t mrr = 0;
    pj_int32_t net = 0;
    pj_uint64_t lon = 0;
    pj_uint64_t lat = 0;
};

// Device class: 4 when model equals an entry of the large-screen list, else 2 for processor family
// 5 (intelx86), else 3.
inline constexpr pj_int32_t PJMEDIA_KTRL_CPU_INTELX86 = 5;
pj_int32_t pjmedia_sdp_ktrl_device_class(std::string_view model, const std::string_view* large_screen_models,
                                         unsigned model_count, pj_int32_t cpu_family);
// The default large-screen (tablet) model list.
extern const std::string_view pjmedia_sdp_ktrl_large_screen_models[2];

// "<class> ver=%llu;mcr=%d;mrr=%d;net=%d;lon=%llu;lat=%llu", cut at 79 characters.
std::string_view pjmedia_sdp_ktrl_profile_text(pj_pool_t* pool, const pjmedia_sdp_ktrl_local_profile* profile);

// Reads an "X-ktrl" value: an optional device class (decimal digits and one blank), then at most 16
// pairs name=value separated by ";". Unknown names and values that are not decimal numbers of the
// field's width are ignored. The profile is cleared first.
void pjmedia_sdp_ktrl_parse_profile(std::string_view value, pjmedia_sdp_ktrl_remote_profile* profile);
// The same for the session-level "X-ktrl" of a description (cleared profile when there is none).
void pjmedia_sdp_ktrl_read_profile(const pjmedia_sdp_session* sdp, pjmedia_sdp_ktrl_remote_profile* profile);

// The detected NAT type of the session-level "X-nat" (its leading decimal number); PJ_ENOTFOUND
// when absent or not a number.
pj_status_t pjmedia_sdp_ktrl_read_nat(const pjmedia_sdp_session* sdp, int* nat_type);

// "AS" in kbit/s for a payload rate sum in bit/s: (T + 16000 + (T + 16000) * 5 / 100) / 1000.
pj_uint32_t pjmedia_sdp_ktrl_session_as(pj_uint64_t tias_sum);

// What the session-level service attributes are made from.
struct pjmedia_sdp_ktrl_session_cfg {
    int nat_type_in_sdp = 0;            // 0: no "X-nat"; 1: the number only; other: number and name
    int nat_type = 0;                   // the detected NAT type
    std::string_view nat_type_name;     // its name
    std::string_view device_model = "defaultName";
    const std::string_view* large_screen_models = pjmedia_sdp_ktrl_large_screen_models;
    unsigned large_screen_count = 2;
    pj_int32_t cpu_family = 0;
};

// Adds, in this order, "X-nat" (when configured), "X-ktrl" (always) and the session bandwidth "AS"
// (when the first "TIAS" values of the media lines sum above zero). The device class is computed
// and stored in profile.
pj_status_t pjmedia_sdp_ktrl_finish_session(pj_pool_t* pool, pjmedia_sdp_session* sdp,
                                            const pjmedia_sdp_ktrl_session_cfg* cfg,
                                            pjmedia_sdp_ktrl_local_profile* profile);

// ---- media lines ------------------------------------------------------------------------------------
// Channel roles of video lines.
inline constexpr int PJMEDIA_KTRL_ROLE_NONE = -1;
inline constexpr int PJMEDIA_KTRL_ROLE_MAIN = 0;
inline constexpr int PJMEDIA_KTRL_ROLE_SLIDES = 1;
inline constexpr int PJMEDIA_KTRL_ROLE_PSEUDO = 2;
inline constexpr unsigned PJMEDIA_KTRL_PSEUDO_PT = 102;

// A codec as the media endpoint describes it to the line builders.
struct pjmedia_sdp_codec_desc {
    std::string_view enc_name;  // "H264", "opus", "PSEUDO"...
    unsigned pt = 0;
    unsigned clock_rate = 0;
    unsigned channel_cnt = 1;   // audio: written in rtpmap when above 1
    unsigned priority = 1;      // 0 ends the list
    bool rtp_packing = true;    // false: skipped
    bool enc_and_dec = true;    // false (cannot both encode and decode): skipped
    pjmedia_sdp_fmtp_params fmtp; // default format parameters
    pj_uint32_t max_bps = 0;
    bool efr = false, dfr = false, dadr = false; // video capability flags
};

// Where a line is and what the endpoint's switches say.
struct pjmedia_sdp_line_opts {
    unsigned port = 0;            // the transport's port (the transport may still change it)
    std::string_view addr;        // connection address; none when empty
    std::string_view addr_type = "IP4";
    bool always_rtpmap = false;   // rtpmap also for static payload types
    bool add_tias = true;         // "TIAS" with the highest codec bit rate
};

// Audio: direction "sendrecv" when enabled is 1, else "inactive"; each codec's rtpmap and fmtp;
// "101 telephone-event/8000" with "101 0-15"; "TIAS".
pj_status_t pjmedia_sdp_ktrl_create_audio_line(pj_pool_t* pool, const pjmedia_sdp_codec_desc* codecs, unsigned count,
                                               int enabled, const pjmedia_sdp_line_opts* opts,
                                               pjmedia_sdp_media** p_m);
// Video of role main (0), slides (1) or none (-1): direction, "content", "label", then per codec
// rtpmap and fmtp with the capability flags "efr", "dfr", "dadr" (and "level-asymmetry-allowed=1"
// when dadr). At most 32 codecs; codecs named "PSEUDO" are left out (role 2 lists only them).
// An fmtp longer than 159 characters fails with PJ_ETOOBIG.
pj_status_t pjmedia_sdp_ktrl_create_video_line(pj_pool_t* pool, const pjmedia_sdp_codec_desc* codecs, unsigned count,
                                               int role, int enabled, const pjmedia_sdp_line_opts* opts,
                                               pjmedia_sdp_media** p_m);
// The fixed data line of the pseudo kind (no codec manager involved): payload 102 "PSEUDO/90000",
// "fmtp:102 packetization-mode=1;resolution=6", and the kind's "content" and "label" ("pseudo", "3" for
// kind 2; none for kind -1).
pj_status_t pjmedia_endpt_create_app_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind, int enabled,
                                         pjmedia_sdp_media** p_m);
// A disabled line of an offer: port 0, "RTP/AVP", format "0" (audio) or "31" (video), connection
// "IN IP4 127.0.0.1" ("IN IP6 ::1" when ipv6). PJ_EINVAL for another media type.
pj_status_t pjmedia_sdp_ktrl_create_disabled_line(pj_pool_t* pool, std::string_view media, bool ipv6,
                                                  pjmedia_sdp_media** p_m);

// ---- channel roles read from a description ------------------------------------------------------
inline constexpr unsigned PJMEDIA_KTRL_MAX_VID_CHANNELS = 16;

// In/out: the call's audio enabled value and (role, enabled) pairs are updated in place; the line
// counts are always set.
struct pjmedia_sdp_ktrl_roles {
    int aud_enabled = 1;
    struct {
        int role = PJMEDIA_KTRL_ROLE_NONE;
        int enabled = 0;
    } vid[PJMEDIA_KTRL_MAX_VID_CHANNELS];
    unsigned vid_read = 0;   // entries written (k at the end)
    unsigned audio_lines = 0; // audio lines of the description
    unsigned other_lines = 0; // every other line
};

// The first enabled audio line sets aud_enabled (0 when it has "inactive"); each enabled video line
// sets entry k from "content" ("main", "slides", "pseudo", case-insensitive) and "inactive"; a line
// without "content" is a main channel, enabled, and does not advance k. Lines past 16 entries are
// not read.
void pjmedia_sdp_ktrl_read_roles(const pjmedia_sdp_session* sdp, pjmedia_sdp_ktrl_roles* roles);

// ---- relay candidates -----------------------------------------------------------------------------
enum pjmedia_sdp_relay_cand_type {
    PJMEDIA_RELAY_CAND_PRIVATE,
    PJMEDIA_RELAY_CAND_PUBLIC,
    PJMEDIA_RELAY_CAND_RELAY_LOCAL,
    PJMEDIA_RELAY_CAND_RELAY_REMOTE,
};

inline constexpr unsigned PJMEDIA_RELAY_CAND_MAX_LEN = 63;

struct pjmedia_sdp_relay_cand {
    pjmedia_sdp_relay_cand_type type = PJMEDIA_RELAY_CAND_PRIVATE;
    unsigned comp_id = 0;     // 0 RTP, 1 RTCP (written as comp_id + 1)
    char addr[16] = {};       // dotted IPv4 address
    pj_uint16_t port = 0;
    bool has_keys = false;    // private: server key and local key follow the tag
    pj_uint32_t server_key = 0;
    pj_uint32_t local_key = 0;
    pj_uint32_t alloc_num1 = 0; // relay-local / relay-remote: first allocation number
    pj_uint32_t alloc_key = 0;  // the local key
    pj_int32_t alloc_num2 = 0;  // second allocation number
};

// The value text; -1 when it would exceed 63 characters or the buffer, or the address is not a
// dotted IPv4 address.
int pjmedia_sdp_relay_cand_print(const pjmedia_sdp_relay_cand* cand, char* buf, pj_size_t size);
// Appends "a=relay-cand:<value>" to the line.
pj_status_t pjmedia_sdp_relay_cand_add(pj_pool_t* pool, pjmedia_sdp_media* m, const pjmedia_sdp_relay_cand* cand);
// Reads a peer's value with bounded fields: component 1..65535, "UDP", a dotted IPv4 address, a
// port 1..65535, then the tag ("private" optionally followed by two keys, "public"), or three
// numbers and the tag "relay-local"/"relay-remote". PJMEDIA_SDP_EINRELAYCAND for anything else.
pj_status_t pjmedia_sdp_relay_cand_parse(std::string_view value, pjmedia_sdp_relay_cand* cand);
