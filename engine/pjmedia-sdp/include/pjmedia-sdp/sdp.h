#pragma once
// Session descriptions (RFC 4566): the model, the text parser and printer, and helpers for the
// attributes the media layer reads (rtpmap, fmtp, rtcp, direction).
//
// A description and all its texts live in one pool; the parser copies the input into that pool, so
// the caller's buffer may go away after parsing. Objects are plain and trivially destructible.
// Nothing here locks: a description is owned by one negotiator or one call at a time.
#include "pjlib/pool.h"
#include "pjmedia-sdp/sdp_errno.h"

#include <string_view>

// Capacities of one description (a line beyond them fails parsing with PJ_ETOOMANY).
inline constexpr unsigned PJMEDIA_MAX_SDP_FMT = 32;
inline constexpr unsigned PJMEDIA_MAX_SDP_BANDW = 4;
inline constexpr unsigned PJMEDIA_MAX_SDP_ATTR = PJMEDIA_MAX_SDP_FMT * 2 + 4;
inline constexpr unsigned PJMEDIA_MAX_SDP_MEDIA = 16;

// ---- attributes ------------------------------------------------------------------------------------
// "a=name" (empty value, has_value false) or "a=name:value".
struct pjmedia_sdp_attr {
    std::string_view name;
    std::string_view value;
    bool has_value = false;
};

pjmedia_sdp_attr* pjmedia_sdp_attr_create(pj_pool_t* pool, std::string_view name, std::string_view value);
pjmedia_sdp_attr* pjmedia_sdp_attr_create_flag(pj_pool_t* pool, std::string_view name); // "a=name"
pjmedia_sdp_attr* pjmedia_sdp_attr_clone(pj_pool_t* pool, const pjmedia_sdp_attr* attr);

// Attribute lists (arrays of count pointers with room for PJMEDIA_MAX_SDP_ATTR).
// find: the first attribute named name (case-sensitive, as RFC 4566 has it) whose value begins
// with the format fmt followed by a blank or the end, when fmt is not empty; null when none.
pjmedia_sdp_attr* pjmedia_sdp_attr_find(unsigned count, pjmedia_sdp_attr* const attr[], std::string_view name,
                                        std::string_view fmt = {});
pj_status_t pjmedia_sdp_attr_add(unsigned* count, pjmedia_sdp_attr* attr[], pjmedia_sdp_attr* a); // PJ_ETOOMANY
unsigned pjmedia_sdp_attr_remove_all(unsigned* count, pjmedia_sdp_attr* attr[], std::string_view name);
pj_status_t pjmedia_sdp_attr_remove(unsigned* count, pjmedia_sdp_attr* attr[], const pjmedia_sdp_attr* a);

// "a=rtpmap:<pt> <encoding>/<clock rate>[/<parameter>]".
struct pjmedia_sdp_rtpmap {
    std::string_view pt;
    std::string_view enc_name;
    unsigned clock_rate = 0;
    std::string_view param; // channel count for audio, may be empty
};
pj_status_t pjmedia_sdp_attr_get_rtpmap(const pjmedia_sdp_attr* attr, pjmedia_sdp_rtpmap* rtpmap);
pj_status_t pjmedia_sdp_rtpmap_to_attr(pj_pool_t* pool, const pjmedia_sdp_rtpmap* rtpmap, pjmedia_sdp_attr** attr);

// "a=fmtp:<format> <parameters>": the format and the parameter text after the first blank.
struct pjmedia_sdp_fmtp {
    std::string_view fmt;
    std::string_view fmt_param;
};
pj_status_t pjmedia_sdp_attr_get_fmtp(const pjmedia_sdp_attr* attr, pjmedia_sdp_fmtp* fmtp);

// "a=rtcp:<port> [IN IP4 <address>]" (RFC 3605).
struct pjmedia_sdp_rtcp_attr {
    unsigned port = 0;
    std::string_view net_type;
    std::string_view addr_type;
    std::string_view addr;
};
pj_status_t pjmedia_sdp_attr_get_rtcp(const pjmedia_sdp_attr* attr, pjmedia_sdp_rtcp_attr* rtcp);

// ---- connection and bandwidth ----------------------------------------------------------------------
struct pjmedia_sdp_conn {
    std::string_view net_type;  // "IN"
    std::string_view addr_type; // "IP4" or "IP6"
    std::string_view addr;
};
pjmedia_sdp_conn* pjmedia_sdp_conn_clone(pj_pool_t* pool, const pjmedia_sdp_conn* conn);

struct pjmedia_sdp_bandw {
    std::string_view modifier; // "AS", "CT", "TIAS"...
    pj_uint32_t value = 0;
};
pjmedia_sdp_bandw* pjmedia_sdp_bandw_clone(pj_pool_t* pool, const pjmedia_sdp_bandw* b);

// ---- media lines -----------------------------------------------------------------------------------
struct pjmedia_sdp_media {
    struct {
        std::string_view media;     // "audio", "video"...
        unsigned port = 0;          // 0: the line is disabled
        unsigned port_count = 0;    // 0 when not written ("m=audio 4000/2 ..." gives 2)
        std::string_view transport; // "RTP/AVP"...
        unsigned fmt_count = 0;
        std::string_view fmt[PJMEDIA_MAX_SDP_FMT];
    } desc;
    pjmedia_sdp_conn* conn = nullptr;
    unsigned bandw_count = 0;
    pjmedia_sdp_bandw* bandw[PJMEDIA_MAX_SDP_BANDW] = {};
    unsigned attr_count = 0;
    pjmedia_sdp_attr* attr[PJMEDIA_MAX_SDP_ATTR] = {};
};

pjmedia_sdp_media* pjmedia_sdp_media_clone(pj_pool_t* pool, const pjmedia_sdp_media* m);
pjmedia_sdp_attr* pjmedia_sdp_media_find_attr(const pjmedia_sdp_media* m, std::string_view name,
                                              std::string_view fmt = {});
pj_status_t pjmedia_sdp_media_add_attr(pjmedia_sdp_media* m, pjmedia_sdp_attr* attr);
unsigned pjmedia_sdp_media_remove_all_attr(pjmedia_sdp_media* m, std::string_view name);
// Disables a line in place: port 0 and no attributes; formats are kept (a line needs one).
void pjmedia_sdp_media_deactivate(pj_pool_t* pool, pjmedia_sdp_media* m);
pjmedia_sdp_media* pjmedia_sdp_media_clone_deactivate(pj_pool_t* pool, const pjmedia_sdp_media* m);
// The value of the line's first bandwidth entry with this modifier, or 0.
pj_uint32_t pjmedia_sdp_media_get_bandw(const pjmedia_sdp_media* m, std::string_view modifier);

// Direction of a line from its attributes "sendrecv", "sendonly", "recvonly", "inactive" (the
// media-level one, else the session-level one, else send and receive).
enum pjmedia_sdp_dir {
    PJMEDIA_SDP_DIR_INACTIVE = 0,
    PJMEDIA_SDP_DIR_SENDONLY = 1,
    PJMEDIA_SDP_DIR_RECVONLY = 2,
    PJMEDIA_SDP_DIR_SENDRECV = 3,
};
struct pjmedia_sdp_session;
pjmedia_sdp_dir pjmedia_sdp_media_get_dir(const pjmedia_sdp_session* sdp, const pjmedia_sdp_media* m);
const char* pjmedia_sdp_dir_name(pjmedia_sdp_dir dir); // "sendrecv"...
// Sets the line's direction: the first direction attribute is replaced in place and any others
// removed; a line without one gets it as its first attribute.
pj_status_t pjmedia_sdp_media_set_dir(pj_pool_t* pool, pjmedia_sdp_media* m, pjmedia_sdp_dir dir);

// Whether two transport texts are compatible: equal ignoring case, or both RTP profiles of the same
// family ("RTP/AVP" and "RTP/AVPF"; "RTP/SAVP" and "RTP/SAVPF"). PJMEDIA_SDP_EINPROTO when not.
pj_status_t pjmedia_sdp_transport_cmp(std::string_view t1, std::string_view t2);
bool pjmedia_sdp_transport_is_rtp(std::string_view t); // "RTP/..." ignoring case

// ---- session -----------------------------------------------------------------------------------------
struct pjmedia_sdp_session {
    struct {
        std::string_view user;
        pj_uint64_t id = 0;
        pj_uint64_t version = 0;
        std::string_view net_type;
        std::string_view addr_type;
        std::string_view addr;
    } origin;
    std::string_view name; // "s="
    pjmedia_sdp_conn* conn = nullptr;
    unsigned bandw_count = 0;
    pjmedia_sdp_bandw* bandw[PJMEDIA_MAX_SDP_BANDW] = {};
    struct {
        pj_uint64_t start = 0;
        pj_uint64_t stop = 0;
    } time;
    unsigned attr_count = 0;
    pjmedia_sdp_attr* attr[PJMEDIA_MAX_SDP_ATTR] = {};
    unsigned media_count = 0;
    pjmedia_sdp_media* media[PJMEDIA_MAX_SDP_MEDIA] = {};
};

// Parses len bytes of text (lines ending in CRLF or LF). The description is validated
// (pjmedia_sdp_validate) before it is returned. Lines "i=", "u=", "e=", "p=", "r=", "z=", "k=" and
// unknown types are skipped; only the first "t=" is kept. On failure *p_sdp is left null and the
// status names the first bad line's kind.
pj_status_t pjmedia_sdp_parse(pj_pool_t* pool, const char* buf, pj_size_t len, pjmedia_sdp_session** p_sdp);

// Prints the description; returns the length written (a terminating zero follows when there is
// room) or -1 when it does not fit in size bytes.
int pjmedia_sdp_print(const pjmedia_sdp_session* sdp, char* buf, pj_size_t size);

// Checks what the parser and the builders must guarantee: version 0, an origin, a name, a time,
// known address types in connections, a connection for every enabled media line, numeric payload
// types 0..127 on RTP lines, and an rtpmap for each dynamic payload type (96 and above).
pj_status_t pjmedia_sdp_validate(const pjmedia_sdp_session* sdp);

// A new description with no media: "o=- <id> <id> IN IP4|IP6 <addr>", "s=-", "t=0 0", and the
// connection "c=IN IP4|IP6 <addr>" when addr is not empty.
pjmedia_sdp_session* pjmedia_sdp_session_create_base(pj_pool_t* pool, std::string_view addr, bool ipv6, pj_uint64_t id);

pjmedia_sdp_session* pjmedia_sdp_session_clone(pj_pool_t* pool, const pjmedia_sdp_session* sdp);
pj_status_t pjmedia_sdp_session_add_attr(pjmedia_sdp_session* sdp, pjmedia_sdp_attr* attr);
pjmedia_sdp_attr* pjmedia_sdp_session_find_attr(const pjmedia_sdp_session* sdp, std::string_view name);

// Compare two descriptions or lines; PJ_SUCCESS when equal (origin, name, connection, time,
// attributes in order, media lines with their formats, connections and attributes), otherwise the
// status of the first difference (PJMEDIA_SDP_EINORIGIN, ..._EINMEDIA, ..._EINATTR...).
pj_status_t pjmedia_sdp_session_cmp(const pjmedia_sdp_session* a, const pjmedia_sdp_session* b);
pj_status_t pjmedia_sdp_media_cmp(const pjmedia_sdp_media* a, const pjmedia_sdp_media* b);
