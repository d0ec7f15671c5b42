// Service extensions of the call layer without state: relay path text, peer profile, sampling
// letter, INVITE service headers, media-control documents.
#include "pjsua_call_ktrl.h"
#include "pjsua_internal.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjsip/sip_service_hdr.h"

#include <arpa/inet.h>
#include <cstring>
#include <tinyxml2.h>

namespace {

// Turns call signalling into plain values and back: relay path text into a RelayPath record,
// network state into a sampling letter, call settings into INVITE headers, and an XML body into a
// MediaControl value. For a call, the relay path source is chosen first, then the text is parsed
// into a local record and copied out only when everything in it was accepted. The outcome is
// written to the caller's Call, where has_relay_path tells whether the record may be used. Apart
// from the forced relay path and the network state, which are fetched from the engine, the
// functions work on their arguments alone.
constexpr const char* THIS_FILE = "pjsua_call.c";

constexpr std::size_t kMaxPathList = 200; // the path list is shorter than this
constexpr std::size_t kMaxPath = 64;      // each path is shorter than this
constexpr std::size_t kMaxAddr = 15;      // "255.255.255.255"

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number with an optional sign at text[*pos], at most 9 digits; false when there is none.
bool read_int(std::string_view text, std::size_t* pos, int* value)
{
    // Work on a copy of the position, so that a failed read leaves both *pos and *value as they
    // were.
    std::size_t i = *pos;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    std::size_t start = i;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9)
        v = v * 10 + (text[i++] - '0');
    // A digit still waiting after nine were taken means the number is too long, and it is refused
    // rather than cut. The largest accepted value, 999999999, therefore fits an int with either
    // sign. A sign without digits is refused too.
    if (i == start || (i < text.size() && text[i] >= '0' && text[i] <= '9'))
        return false;
    *value = static_cast<int>(neg ? -v : v);
    *pos = i;
    return true;
}

} // namespace

using namespace pjsua_detail;

// The text is " %d;%d;%s": the strategy, the path count and the path list (up to the first blank).
// Every field is read with its bound; nothing outside text[0..len) is read.
int pjsua_parse_relaypath(const char* text, std::size_t len, RelayPath* rp)
{
    *rp = RelayPath{};
    if (!text || len == 0) {
        PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath path is zero "));
        return 0;
    }
    // strnlen ends the view at an embedded zero byte or at len, whichever comes first, so the text
    // needs no terminator.
    std::string_view t(text, strnlen(text, len));
    std::size_t pos = 0;
    while (pos < t.size() && is_blank(t[pos]))
        ++pos;
    // fields counts how far the text matched, and the error log prints it. " 1;2;A,B;C" gives
    // strategy 1, count 2 and fields 3, with pos left on "A". "1;2;" stops at 2 because no list
    // follows the second separator.
    int strategy = 0, count = 0, fields = 0;
    if (read_int(t, &pos, &strategy)) {
        ++fields;
        if (pos < t.size() && t[pos] == ';' && read_int(t, &++pos, &count)) {
            ++fields;
            if (pos < t.size() && t[pos] == ';' && ++pos < t.size() && !is_blank(t[pos]))
                ++fields;
        }
    }
    if (fields != 3) {
        PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath  path error %d ", fields));
        return 0;
    }
    if (strategy != 0 && strategy != 1) {
        PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath parse strategy failed to %d ", strategy));
        return 0;
    }
    if (count < 1 || count > 4) {
        PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath parse path_cnt failed to %d ", count));
        return 0;
    }
    std::size_t end = pos;
    while (end < t.size() && !is_blank(t[end]))
        ++end;
    std::string_view list = t.substr(pos, end - pos);
    // This limit can be reached before the limit on a single path: four paths of 63 characters
    // with three separators would make 255.
    if (list.size() >= kMaxPathList) {
        PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath path list too long (%u)", static_cast<unsigned>(list.size())));
        return 0;
    }
    // Filled separately from *rp, which was cleared on entry, so each refusal below leaves the
    // caller with an empty record and not a half-filled one.
    RelayPath out;
    out.strategy = strategy;
    out.path_cnt = count;
    for (int i = 0; i < count; ++i) {
        // A list with fewer paths than announced is accepted, but path_cnt keeps the announced
        // number: "0;3;A;B" fills two paths and leaves path_cnt at 3. Paths beyond the count are
        // ignored. An empty first path gets past this check and is refused by the address loop.
        if (list.empty() && i > 0) {
            PJ_LOG(4, (THIS_FILE, "Dastro pjsua_parse_relaypath  parse is over."));
            break;
        }
        std::size_t cut = list.find(';');
        std::string_view path = list.substr(0, cut);
        list = cut == std::string_view::npos ? std::string_view() : list.substr(cut + 1);
        if (path.size() >= kMaxPath) {
            PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath the path %d is too long", i));
            return 0;
        }
        // No terminator is copied. The log line below and the view built from path[0] both read up
        // to a zero byte, so they depend on the record starting zero-filled.
        std::memcpy(out.path[i], path.data(), path.size());
        PJ_LOG(4, (THIS_FILE, "Dastro pjsua_parse_relaypath the path %d is %s", i, out.path[i]));
    }
    std::string_view first(out.path[0]);
    // Only the first path is split into addresses, and at most four are taken; a fifth is ignored.
    // Four addresses of 15 characters with three commas make 63, which just fits the path limit.
    // One bad address, or an empty one after a trailing comma, refuses the whole text.
    for (unsigned k = 0; k < 4; ++k) {
        std::size_t cut = first.find(',');
        std::string_view addr = first.substr(0, cut);
        char buf[kMaxAddr + 1] = {};
        in_addr a{};
        // The length test must come before the copy, since buf holds 15 characters and the zero
        // that inet_pton needs.
        if (addr.empty() || addr.size() > kMaxAddr ||
            (std::memcpy(buf, addr.data(), addr.size()), inet_pton(AF_INET, buf, &a) != 1)) {
            PJ_LOG(3, (THIS_FILE, "Dastro pjsua_parse_relaypath  parse 1st path for IP error at index %u ", k));
            return 0;
        }
        // Kept in host byte order, which the range test in relay_path_addresses_unicast relies on
        // when it looks at the top bits.
        out.first_path_ip[k] = ntohl(a.s_addr);
        out.first_path_ip_cnt = k + 1;
        PJ_LOG(4, (THIS_FILE, "Dastro pjsua_parse_relaypath  1st path index %u IP %s value %u ", k, buf,
                   out.first_path_ip[k]));
        if (cut == std::string_view::npos)
            break;
        first.remove_prefix(cut + 1);
    }
    *rp = out;
    return 1;
}

namespace pjsua_detail {

std::string forced_relay_path()
{
    std::string f = pjsua_ktrl_forced_relay_path();
    return f.empty() ? var().cfg.forced_relay_path : f;
}

bool relay_path_addresses_unicast(const RelayPath& rp)
{
    // Without this test a record with no addresses would pass the loop and count as acceptable.
    if (rp.first_path_ip_cnt == 0)
        return false;
    for (unsigned i = 0; i < rp.first_path_ip_cnt && i < 4; ++i) {
        std::uint32_t ip = rp.first_path_ip[i];
        // The top four bits equal 0xe for first octets 224 to 239, the multicast range.
        if (ip == 0 || ip == 0xffffffffu || (ip >> 28) == 0xe)
            return false;
    }
    return true;
}

} // namespace pjsua_detail

// Where relay addresses may come from. The forced relay path is a local setting and is trusted. A
// "VR" attribute comes from the peer's description; it is read only when the service marked the
// exchange ("GSLBRelayPath" on the incoming INVITE, or on our own INVITE for its answer:
// call->relay_flag), and only when every address of its first path is a unicast IPv4 address.
// Anything else is refused like a malformed text: has_relay_path stays 0 and the call goes on the
// ordinary path, where the calling side asks the discovery service for relay paths.
void pjsua_call_apply_relay_path(Call* call, const pjmedia_sdp_session* sdp)
{
    std::string forced = forced_relay_path();
    // A forced path that parses ends the function before the description is looked at, so neither
    // relay_flag nor the unicast test applies to it. One that does not parse falls through to the
    // "VR" attribute.
    if (!forced.empty()) {
        if (pjsua_parse_relaypath(forced.data(), forced.size(), &call->relay_path)) {
            call->has_relay_path = true;
            PJ_LOG(3, (THIS_FILE, "Dastro Parse forced relay path %s succss, will discard noraml process flow.",
                       forced.c_str()));
            return;
        }
        PJ_LOG(3, (THIS_FILE, "Dastro Parse relay path %s failure from local forced setting. Continue the next normal flow.",
                   forced.c_str()));
    }
    call->has_relay_path = false;
    const pjmedia_sdp_attr* vr = sdp ? pjmedia_sdp_session_find_attr(sdp, "VR") : nullptr;
    if (!vr) {
        PJ_LOG(3, (THIS_FILE, "Dastro Didn't get relay path from remote SDP answer. remote is old version or server "
                              "get_relay_path failed"));
        return;
    }
    // A copy cut to 512 characters for the log lines only; the parser below gets the full value.
    std::string value(vr->value.substr(0, 512));
    if (!call->relay_flag) {
        PJ_LOG(3, (THIS_FILE, "Dastro Parse relay path %s refused: the exchange was not marked by the service",
                   value.c_str()));
        call->relay_path = RelayPath{};
        return;
    }
    if (pjsua_parse_relaypath(vr->value.data(), vr->value.size(), &call->relay_path) &&
        relay_path_addresses_unicast(call->relay_path)) {
        call->has_relay_path = true;
        PJ_LOG(3, (THIS_FILE, "Dastro Parse  relay path %s succss ", value.c_str()));
        return;
    }
    // The parser may have succeeded and filled the record before the unicast test failed, so it
    // has to be cleared here as well.
    call->relay_path = RelayPath{};
    PJ_LOG(3, (THIS_FILE, "Dastro Parse relay path %s failure from remote SDP revert to old version process.",
               value.c_str()));
}

void update_remote_ktrl_profile(Call* call, const pjmedia_sdp_session* sdp)
{
    pjmedia_sdp_ktrl_read_profile(sdp, &call->rem_profile);
}

namespace pjsua_detail {

char audio_sampling_mode(int net_type, int net_quality, unsigned sampling_mask)
{
    // The network type gives a first choice, and a quality of 0 to 3 then replaces it; other
    // qualities leave it alone. Type 5 with quality 0 goes from 'R' to 'x'.
    char mode = 'S';
    if (net_type >= 3 && net_type <= 7)
        mode = 'R';
    else if (net_type == 1 || net_type == 2)
        mode = 'x';
    if (net_quality == 0)
        mode = 'x';
    else if (net_quality == 1)
        mode = 'S';
    else if (net_quality == 2 || net_quality == 3)
        mode = 'R';
    // The two mask tests form a chain and must stay in this order: 'x' falls back to 'S', which
    // may in turn fall back to 'R'. With mask 0 an 'x' ends as 'R', with mask 4 as 'S'. 'R' needs
    // no bit, so a letter is always left.
    if (mode == 'x' && !(sampling_mask & 8))
        mode = 'S';
    if (mode == 'S' && !(sampling_mask & 4))
        mode = 'R';
    return mode;
}

bool setting_has_no_video(const pjsua_call_setting& opt)
{
    return opt.vid_cnt == 0 || (opt.vid_cnt == 1 && opt.vid[0].role == 0 && opt.vid[0].enabled == 0);
}

void add_invite_service_headers(pj_pool_t* pool, pjsip_msg* msg, const pjsua_call_setting& opt, int net_type)
{
    if (opt.req_auto_answer == 1)
        pjsip_msg_add_hdr(msg, pjsip_generic_int_hdr_create(pool, "ReqAutoAnswer", 1));
    const char* flags[3];
    unsigned n = 0;
    // "AudioCall" needs both no video and audio enabled; every other combination is announced as
    // "VideoCall".
    flags[n++] = setting_has_no_video(opt) && opt.aud_enabled == 1 ? "AudioCall" : "VideoCall";
    flags[n++] = "GSLBRelayPath";
    if (opt.random_call == 1)
        flags[n++] = "randomcall";
    // Only the first n entries are passed on, because the third is left unset unless the call is
    // random.
    pjsip_msg_add_ktrl_flags(pool, msg, std::span<const char* const>(flags, n));
    std::string_view name = pjsip_sdk_nettype_name(static_cast<unsigned>(net_type));
    pjsip_msg_add_hdr(msg, pjsip_generic_string_hdr_create(pool, PJSIP_SDK_NETTYPE_HDR, name));
}

MediaControl parse_media_control(std::string_view body)
{
    if (body.empty() || body.size() >= MEDIA_CONTROL_MAX_LEN)
        return MediaControl::None;
    tinyxml2::XMLDocument doc;
    // Parsed by length, so the body need not end in a zero byte.
    if (doc.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS)
        return MediaControl::None;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "media_control") != 0)
        return MediaControl::None;
    // Only the first "vc_primitive", and in it the first "to_decoder", is examined; later siblings
    // have no effect.
    const tinyxml2::XMLElement* prim = root->FirstChildElement("vc_primitive");
    if (!prim)
        return MediaControl::None;
    if (const tinyxml2::XMLElement* dec = prim->FirstChildElement("to_decoder")) {
        // A document holding both elements yields Pause.
        if (dec->FirstChildElement("pause"))
            return MediaControl::Pause;
        if (dec->FirstChildElement("resume"))
            return MediaControl::Resume;
    }
    return MediaControl::None;
}

} // namespace pjsua_detail

char pjsua_ktrl_audio_sampling_mode()
{
    // One snapshot supplies all three inputs of the choice.
    pjsua_ktrl_state s = pjsua_ktrl_get_state();
    return audio_sampling_mode(s.net_type, s.net_quality, s.audio_sampling);
}

void pjsua_call_setting_default(pjsua_call_setting* opt)
{
    // The zeroing has to come first: the assignment after it applies the defaults declared in the
    // type, and in the reverse order those would be wiped out.
    std::memset(static_cast<void*>(opt), 0, sizeof *opt);
    *opt = pjsua_call_setting{};
}
