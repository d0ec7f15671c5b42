// Service attributes of session descriptions: format parameters, device profile, NAT type, session
// bandwidth, media-line builders, channel roles and relay candidates.
#include "pjmedia-sdp/sdp_ktrl.h"

#include "pjlib/log.h"
#include "pjlib/string.h"
#include "sdp_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

using namespace pjsdp;

namespace {
constexpr const char* THIS_FILE = "sdp_ktrl.cpp";

// Splits text at ';' and calls f(name, value, bare) for each non-empty piece until f returns false.
template <typename F>
void forEachPair(std::string_view text, F&& f)
{
    pj::Scanner sc(text);
    while (!sc.eof()) {
        std::string_view piece = trim(sc.until(';'));
        // until stops before the ';', so it has to be stepped over here; otherwise the loop would
        // read the same empty piece forever.
        sc.accept(';');
        if (piece.empty())
            continue;
        pj::Scanner ps(piece);
        std::string_view name = ps.until('=');
        // Only the first '=' splits, so a=b=c gives name a and value b=c. A piece without '=' is
        // passed as bare, with an empty name and the whole piece as value. The text "x=1;
        // 0-15;;y=2" leads to three calls: x with 1, bare 0-15, and y with 2.
        bool more = !ps.accept('=') ? f(std::string_view(), piece, true) : f(trim(name), trim(ps.rest()), false);
        if (!more)
            return;
    }
}

// Formats into a stack buffer and copies the result into the pool, so the returned view does not
// depend on this call's stack. Text beyond 255 characters is cut, and a formatting error gives an
// empty view.
std::string_view formatted(pj_pool_t* pool, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
std::string_view formatted(pj_pool_t* pool, const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return {};
    // vsnprintf returns the length the whole text would have had, so a return of 300 has to be
    // lowered to 255, the number of characters really in buf.
    return pj_strdup_sv(pool, std::string_view(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)));
}

pj_status_t addAttr(pj_pool_t* pool, pjmedia_sdp_media* m, std::string_view name, std::string_view value)
{
    return pjmedia_sdp_media_add_attr(m, pjmedia_sdp_attr_create(pool, name, value));
}

pj_status_t addFlag(pj_pool_t* pool, pjmedia_sdp_media* m, std::string_view name)
{
    return pjmedia_sdp_media_add_attr(m, pjmedia_sdp_attr_create_flag(pool, name));
}

// Allocates a line with transport RTP/AVP and adds no format yet. Null opts leave the port at its
// default, and an empty address adds no connection data. media is stored without the pool copy
// that the address gets, so the callers here pass string literals. A failed allocation gives null.
pjmedia_sdp_media* newLine(pj_pool_t* pool, std::string_view media, const pjmedia_sdp_line_opts* opts)
{
    auto* m = pj_pool_new<pjmedia_sdp_media>(pool);
    if (!m)
        return nullptr;
    m->desc.media = media;
    m->desc.transport = "RTP/AVP";
    if (opts) {
        m->desc.port = opts->port;
        if (!opts->addr.empty()) {
            m->conn = pj_pool_new<pjmedia_sdp_conn>(pool);
            if (!m->conn)
                return nullptr;
            m->conn->net_type = "IN";
            m->conn->addr_type = pj_strdup_sv(pool, opts->addr_type);
            m->conn->addr = pj_strdup_sv(pool, opts->addr);
        }
    }
    return m;
}

pj_status_t addFormat(pj_pool_t* pool, pjmedia_sdp_media* m, unsigned pt)
{
    // Testing before the write keeps fmt within its array; a full line is left as it was.
    if (m->desc.fmt_count >= PJMEDIA_MAX_SDP_FMT)
        return PJ_ETOOMANY;
    m->desc.fmt[m->desc.fmt_count++] = formatted(pool, "%u", pt);
    return PJ_SUCCESS;
}

pj_status_t addRtpmap(pj_pool_t* pool, pjmedia_sdp_media* m, const pjmedia_sdp_codec_desc& c, bool audio)
{
    pjmedia_sdp_rtpmap map;
    // The payload type is taken from the format added last, so addFormat must have succeeded for
    // this same codec just before. On a line without formats the index would wrap around.
    map.pt = m->desc.fmt[m->desc.fmt_count - 1];
    map.enc_name = c.enc_name;
    map.clock_rate = c.clock_rate;
    std::string_view channels = formatted(pool, "%u", c.channel_cnt);
    // One channel is the default in an rtpmap and is left out. A two-channel audio codec gets the
    // parameter "2"; video never gets one.
    if (audio && c.channel_cnt > 1)
        map.param = channels;
    pjmedia_sdp_attr* a = nullptr;
    pj_status_t st = pjmedia_sdp_rtpmap_to_attr(pool, &map, &a);
    return st == PJ_SUCCESS ? pjmedia_sdp_media_add_attr(m, a) : st;
}

pj_status_t addBandwidth(pj_pool_t* pool, pjmedia_sdp_media* m, std::string_view modifier, pj_uint32_t value)
{
    if (m->bandw_count >= PJMEDIA_MAX_SDP_BANDW)
        return PJ_ETOOMANY;
    auto* b = pj_pool_new<pjmedia_sdp_bandw>(pool);
    if (!b)
        return PJ_ENOMEM;
    // Stored without a pool copy, so the modifier should be a literal such as "TIAS".
    b->modifier = modifier;
    b->value = value;
    m->bandw[m->bandw_count++] = b;
    return PJ_SUCCESS;
}

// The common start of the audio and video builders: arguments checked, a line with its direction.
pj_status_t beginLine(pj_pool_t* pool, const pjmedia_sdp_codec_desc* codecs, unsigned count, pjmedia_sdp_media** p_m,
                      std::string_view media, bool enabled, const pjmedia_sdp_line_opts** opts,
                      pjmedia_sdp_media** line)
{
    pjmedia_sdp_errno_init();
    static const pjmedia_sdp_line_opts defaults;
    // A null codec list is accepted only together with a count of 0.
    if (!pool || !p_m || (!codecs && count))
        return PJ_EINVAL;
    // Writing the defaults back through opts lets both builders read opts->always_rtpmap and
    // opts->add_tias without a null test, provided this function returned success.
    if (!*opts)
        *opts = &defaults;
    *line = newLine(pool, media, *opts);
    if (!*line)
        return PJ_ENOMEM;
    return addFlag(pool, *line, enabled ? "sendrecv" : "inactive");
}

bool isPseudo(const pjmedia_sdp_codec_desc& c) { return pj_iequals(c.enc_name, "PSEUDO"); }

} // namespace

// ---- format parameters --------------------------------------------------------------------------

pj_status_t pjmedia_sdp_fmtp_params_parse(std::string_view text, pjmedia_sdp_fmtp_params* params)
{
    params->count = 0;
    // The walk itself returns nothing, so this flag carries the overflow out. Exactly
    // PJMEDIA_SDP_FMTP_MAX_PARAMS pieces are accepted; one more ends the walk with PJ_ETOOMANY,
    // and the pieces before it stay in params.
    bool tooMany = false;
    forEachPair(text, [&](std::string_view name, std::string_view value, bool bare) {
        if (params->count >= PJMEDIA_SDP_FMTP_MAX_PARAMS) {
            tooMany = true;
            return false;
        }
        // The pieces are stored as they come, with no pool copy, so text should stay alive as long
        // as params is used.
        params->param[params->count++] = {name, value, bare};
        return true;
    });
    return tooMany ? PJ_ETOOMANY : PJ_SUCCESS;
}

// The first parameter with this name decides, compared without regard to case. Its match ends the
// search even when the value is not a number, so looking up n in "n=x;n=5" returns false and does
// not go on to 5.
bool pjmedia_sdp_fmtp_get_uint(std::string_view text, std::string_view name, pj_uint32_t* value)
{
    bool found = false;
    forEachPair(text, [&](std::string_view n, std::string_view v, bool bare) {
        if (bare || !pj_iequals(n, name))
            return true;
        found = parseUnsigned(v, value);
        return false;
    });
    return found;
}

pj_status_t pjmedia_sdp_fmtp_params_set_uint(pj_pool_t* pool, pjmedia_sdp_fmtp_params* params, std::string_view name,
                                             pj_uint32_t value)
{
    // Both the number's text and, for an appended entry, the name are put in the pool, so params
    // does not rely on the caller's strings.
    std::string_view text = formatted(pool, "%u", value);
    for (unsigned i = 0; i < params->count; ++i) {
        if (!params->param[i].bare && pj_iequals(params->param[i].name, name)) {
            params->param[i].value = text;
            return PJ_SUCCESS;
        }
    }
    if (params->count >= PJMEDIA_SDP_FMTP_MAX_PARAMS)
        return PJ_ETOOMANY;
    params->param[params->count++] = {pj_strdup_sv(pool, name), text, false};
    return PJ_SUCCESS;
}

// Overlays extra on params: a named entry replaces the value of the first entry with the same
// name, and the rest is appended. Merging "A=3;c=4;0-15" into "a=1;b=2" gives "a=3;b=2;c=4;0-15",
// with the old spelling of the name kept. A null extra changes nothing and succeeds.
pj_status_t pjmedia_sdp_fmtp_params_merge(pjmedia_sdp_fmtp_params* params, const pjmedia_sdp_fmtp_params* extra)
{
    if (!params)
        return PJ_EINVAL;
    for (unsigned k = 0; extra && k < extra->count; ++k) {
        const pjmedia_sdp_fmtp_param& e = extra->param[k];
        bool replaced = false;
        // Bare entries have no name to match on, so they skip this search and are appended even if
        // the same text is already present.
        for (unsigned i = 0; i < params->count && !e.bare && !replaced; ++i) {
            pjmedia_sdp_fmtp_param& p = params->param[i];
            if (!p.bare && pj_iequals(trim(p.name), trim(e.name))) {
                p.value = e.value;
                replaced = true;
            }
        }
        if (replaced)
            continue;
        // Reached only when an entry has to be appended, so replacements still work on a full
        // list. On PJ_ETOOMANY the entries merged before this one remain.
        if (params->count >= PJMEDIA_SDP_FMTP_MAX_PARAMS)
            return PJ_ETOOMANY;
        params->param[params->count++] = e;
    }
    return PJ_SUCCESS;
}

// Joins the entries with ';' and returns the length without the terminating zero. Nothing is
// written unless the whole text fits, so a result of 10 characters needs a size of at least 11. An
// empty list prints as an empty string and returns 0.
int pjmedia_sdp_fmtp_params_print(const pjmedia_sdp_fmtp_params* params, char* buf, pj_size_t size)
{
    std::string out;
    for (unsigned i = 0; i < params->count; ++i) {
        const auto& p = params->param[i];
        if (i)
            out += ';';
        if (!p.bare) {
            out += p.name;
            out += '=';
        }
        out += p.value;
    }
    if (out.size() >= size)
        return -1;
    std::memcpy(buf, out.data(), out.size());
    buf[out.size()] = '\0';
    return static_cast<int>(out.size());
}

// ---- profile, NAT, bandwidth ------------------------------------------------------------------------

const std::string_view pjmedia_sdp_ktrl_large_screen_models[2] = {"TabletLarge10", "TabletLarge12"};

// An exact, case-sensitive match in the model list gives 4 and outranks the CPU family; otherwise
// Intel x86 gives 2 and any other family 3. A null list is treated as having no models.
pj_int32_t pjmedia_sdp_ktrl_device_class(std::string_view model, const std::string_view* large_screen_models,
                                         unsigned model_count, pj_int32_t cpu_family)
{
    for (unsigned i = 0; large_screen_models && i < model_count; ++i)
        if (model == large_screen_models[i])
            return 4;
    return cpu_family == PJMEDIA_KTRL_CPU_INTELX86 ? 2 : 3;
}

std::string_view pjmedia_sdp_ktrl_profile_text(pj_pool_t* pool, const pjmedia_sdp_ktrl_local_profile* p)
{
    char buf[80]; // the value holds at most 79 characters; snprintf cuts a longer text there
    // The class, one space, then the pairs: pjmedia_sdp_ktrl_parse_profile relies on this layout.
    // The 64-bit fields are cast because %llu requires unsigned long long.
    int n = std::snprintf(buf, sizeof buf, "%d ver=%llu;mcr=%d;mrr=%d;net=%d;lon=%llu;lat=%llu", p->dev_class,
                          static_cast<unsigned long long>(p->ver), p->mcr, p->mrr, p->net,
                          static_cast<unsigned long long>(p->lon), static_cast<unsigned long long>(p->lat));
    if (n < 0)
        return {};
    return pj_strdup_sv(pool, std::string_view(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)));
}

void pjmedia_sdp_ktrl_parse_profile(std::string_view value, pjmedia_sdp_ktrl_remote_profile* profile)
{
    *profile = pjmedia_sdp_ktrl_remote_profile{};
    pj::Scanner sc(value);
    pj_uint32_t cls = 0;
    // The class counts only when a space follows the number, and only then is value moved past it.
    // "3 ver=7;mcr=2" gives class 3, ver 7 and mcr 2, while in "3;ver=7" the 3 is walked as a bare
    // piece and skipped, so dev_class keeps its default.
    if (sc.number(&cls, 0x7fffffffu) && sc.accept(' ')) {
        profile->dev_class = static_cast<pj_int32_t>(cls);
        value = sc.rest();
    }
    unsigned pairs = 0;
    forEachPair(value, [&](std::string_view name, std::string_view v, bool bare) {
        // The limit covers every non-empty piece, bare and unknown ones included, which bounds the
        // work done on a long remote value. The seventeenth piece ends the walk, and what was read
        // before it is kept.
        if (++pairs > 16)
            return false;
        if (bare)
            return true;
        pj_uint32_t i32 = 0;
        pj_uint64_t u64 = 0;
        constexpr pj_uint32_t kIntMax = 0x7fffffffu;
        // Names are case-sensitive here, unlike format parameters. A value that does not parse
        // leaves its field unchanged, and when a name is repeated the last valid value wins.
        if (name == "ver" && parseUnsigned(v, &u64))
            profile->ver = u64;
        else if (name == "mcr" && parseUnsigned(v, &i32, kIntMax)) {
            profile->mcr = static_cast<pj_int32_t>(i32);
            // Lets a reader tell an mcr of 0 that was sent from one that was absent.
            profile->mcr_present = true;
        } else if (name == "mrr" && parseUnsigned(v, &i32, kIntMax))
            profile->mrr = static_cast<pj_int32_t>(i32);
        else if (name == "net" && parseUnsigned(v, &i32, kIntMax))
            profile->net = static_cast<pj_int32_t>(i32);
        else if (name == "lon" && parseUnsigned(v, &u64))
            profile->lon = u64;
        else if (name == "lat" && parseUnsigned(v, &u64))
            profile->lat = u64;
        return true;
    });
}

void pjmedia_sdp_ktrl_read_profile(const pjmedia_sdp_session* sdp, pjmedia_sdp_ktrl_remote_profile* profile)
{
    *profile = pjmedia_sdp_ktrl_remote_profile{};
    // The profile has been reset by now, so a null session or a missing attribute leaves the
    // defaults and not values from an earlier read.
    const pjmedia_sdp_attr* a = sdp ? pjmedia_sdp_session_find_attr(sdp, "X-ktrl") : nullptr;
    if (a)
        pjmedia_sdp_ktrl_parse_profile(a->value, profile);
}

// Reads the leading number of X-nat and ignores what follows it, so both forms written by
// pjmedia_sdp_ktrl_finish_session are understood: "2" and "2 name" each give 2. If there is no
// usable number the result is PJ_ENOTFOUND and *nat_type is untouched.
pj_status_t pjmedia_sdp_ktrl_read_nat(const pjmedia_sdp_session* sdp, int* nat_type)
{
    const pjmedia_sdp_attr* a = sdp ? pjmedia_sdp_session_find_attr(sdp, "X-nat") : nullptr;
    if (!a)
        return PJ_ENOTFOUND;
    pj::Scanner sc(trim(a->value));
    pj_uint32_t t = 0;
    if (!sc.number(&t, 0x7fffffffu))
        return PJ_ENOTFOUND;
    *nat_type = static_cast<int>(t);
    return PJ_SUCCESS;
}

pj_uint32_t pjmedia_sdp_ktrl_session_as(pj_uint64_t tias_sum)
{
    // Adds a fixed 16000 and then 5 percent, and converts bit/s to the kbit/s of an AS line,
    // rounding down. A sum of 1000000 becomes 1016000, plus 50800 is 1066800, which gives 1066.
    // The arithmetic is done in 64 bits and narrowed only at the end.
    pj_uint64_t total = tias_sum + 16000;
    return static_cast<pj_uint32_t>((total + total * 5 / 100) / 1000);
}

// Call this after the media lines are in the session, since the AS value is computed from their
// TIAS values. Attributes are added one after another and not taken back, so a failure part way
// leaves the earlier ones in sdp.
pj_status_t pjmedia_sdp_ktrl_finish_session(pj_pool_t* pool, pjmedia_sdp_session* sdp,
                                            const pjmedia_sdp_ktrl_session_cfg* cfg,
                                            pjmedia_sdp_ktrl_local_profile* profile)
{
    if (!pool || !sdp || !cfg || !profile)
        return PJ_EINVAL;
    pj_status_t st = PJ_SUCCESS;
    // 0 leaves the attribute out, 1 writes the number alone, and any other setting writes the
    // number and the name. The name is printed with an explicit length because a string view need
    // not end in a zero.
    if (cfg->nat_type_in_sdp != 0) {
        std::string_view v = cfg->nat_type_in_sdp == 1
                                 ? formatted(pool, "%d", cfg->nat_type)
                                 : formatted(pool, "%d %.*s", cfg->nat_type, static_cast<int>(cfg->nat_type_name.size()),
                                             cfg->nat_type_name.data());
        st = pjmedia_sdp_session_add_attr(sdp, pjmedia_sdp_attr_create(pool, "X-nat", v));
        if (st != PJ_SUCCESS)
            return st;
    }
    // Overwrites the class in the caller's profile, and must come before the profile is turned
    // into text below.
    profile->dev_class = pjmedia_sdp_ktrl_device_class(cfg->device_model, cfg->large_screen_models,
                                                       cfg->large_screen_count, cfg->cpu_family);
    st = pjmedia_sdp_session_add_attr(sdp,
                                      pjmedia_sdp_attr_create(pool, "X-ktrl", pjmedia_sdp_ktrl_profile_text(pool, profile)));
    if (st != PJ_SUCCESS)
        return st;
    pj_uint64_t sum = 0;
    for (unsigned i = 0; i < sdp->media_count; ++i)
        sum += pjmedia_sdp_media_get_bandw(sdp->media[i], "TIAS");
    // With no TIAS on any line there is no AS line at all, so the fixed part of the calculation is
    // never announced by itself.
    if (sum > 0) {
        if (sdp->bandw_count >= PJMEDIA_MAX_SDP_BANDW)
            return PJ_ETOOMANY;
        auto* b = pj_pool_new<pjmedia_sdp_bandw>(pool);
        if (!b)
            return PJ_ENOMEM;
        b->modifier = "AS";
        b->value = pjmedia_sdp_ktrl_session_as(sum);
        sdp->bandw[sdp->bandw_count++] = b;
    }
    return PJ_SUCCESS;
}

// ---- media lines ------------------------------------------------------------------------------------

pj_status_t pjmedia_sdp_ktrl_create_audio_line(pj_pool_t* pool, const pjmedia_sdp_codec_desc* codecs, unsigned count,
                                               int enabled, const pjmedia_sdp_line_opts* opts, pjmedia_sdp_media** p_m)
{
    pjmedia_sdp_media* m = nullptr;
    // Only an enabled value of 1 gives "sendrecv" here. When this call fails, the st tests below
    // skip all the remaining steps, so neither m nor opts is read.
    pj_status_t st = beginLine(pool, codecs, count, p_m, "audio", enabled == 1, &opts, &m);
    pj_uint32_t maxBps = 0;
    for (unsigned i = 0; i < count && st == PJ_SUCCESS; ++i) {
        const pjmedia_sdp_codec_desc& c = codecs[i];
        // The first entry with priority 0 ends the list, so usable codecs must come before it;
        // entries after it are not looked at.
        if (c.priority == 0)
            break;
        if (!c.rtp_packing || !c.enc_and_dec || pj_iequals(c.enc_name, "telephone-event"))
            continue; // telephone events are added once below
        st = addFormat(pool, m, c.pt);
        // Payload types from 96 up are dynamic and mean nothing without an rtpmap. Lower ones are
        // statically assigned and get one only on request.
        if (st == PJ_SUCCESS && (c.pt >= 96 || opts->always_rtpmap))
            st = addRtpmap(pool, m, c, true);
        if (st == PJ_SUCCESS && c.fmtp.count) {
            char text[PJMEDIA_SDP_FMTP_MAX_LEN + 1];
            int n = pjmedia_sdp_fmtp_params_print(&c.fmtp, text, sizeof text);
            if (n < 0)
                return PJ_ETOOBIG;
            st = addAttr(pool, m, "fmtp", formatted(pool, "%u %s", c.pt, text));
        }
        // TIAS is the largest rate among the listed codecs, not their sum: rates of 64000 and
        // 32000 announce 64000.
        if (c.max_bps > maxBps)
            maxBps = c.max_bps;
    }
    // Telephone events (RFC 4733) on payload type 101.
    if (st == PJ_SUCCESS)
        st = addFormat(pool, m, 101);
    if (st == PJ_SUCCESS)
        st = addAttr(pool, m, "rtpmap", "101 telephone-event/8000");
    if (st == PJ_SUCCESS)
        st = addAttr(pool, m, "fmtp", "101 0-15");
    if (st == PJ_SUCCESS && opts->add_tias && maxBps > 0)
        st = addBandwidth(pool, m, "TIAS", maxBps);
    if (st != PJ_SUCCESS)
        return st;
    *p_m = m;
    return PJ_SUCCESS;
}

namespace {
// "content" and "label" of a video line's kind (main 0, slides 1, pseudo 2); none for -1 or another kind.
pj_status_t addKindAttrs(pj_pool_t* pool, pjmedia_sdp_media* m, int kind)
{
    // The range test guards the two tables below, which are indexed by kind and must keep the
    // order of the role constants.
    if (kind < PJMEDIA_KTRL_ROLE_MAIN || kind > PJMEDIA_KTRL_ROLE_PSEUDO)
        return PJ_SUCCESS;
    static const char* const kContent[] = {"main", "slides", "pseudo"};
    static const char* const kLabel[] = {"1", "2", "3"};
    pj_status_t st = addAttr(pool, m, "content", kContent[kind]);
    return st == PJ_SUCCESS ? addAttr(pool, m, "label", kLabel[kind]) : st;
}
} // namespace

// Builds a video line from the codecs that suit the role. *p_m is set only on success, so the
// caller keeps its old pointer on an error. Unlike the audio builder, any nonzero enabled gives
// "sendrecv".
pj_status_t pjmedia_sdp_ktrl_create_video_line(pj_pool_t* pool, const pjmedia_sdp_codec_desc* codecs, unsigned count,
                                               int role, int enabled, const pjmedia_sdp_line_opts* opts,
                                               pjmedia_sdp_media** p_m)
{
    pjmedia_sdp_media* m = nullptr;
    pj_status_t st = beginLine(pool, codecs, count, p_m, "video", enabled != 0, &opts, &m);
    if (st == PJ_SUCCESS)
        st = addKindAttrs(pool, m, role);
    pj_uint32_t maxBps = 0;
    unsigned listed = 0;
    for (unsigned i = 0; i < count && st == PJ_SUCCESS; ++i) {
        const pjmedia_sdp_codec_desc& c = codecs[i];
        if (c.priority == 0)
            break;
        // A pseudo line takes only PSEUDO codecs and other lines take everything but those, so one
        // codec table can serve all roles.
        if (!c.rtp_packing || !c.enc_and_dec || isPseudo(c) != (role == PJMEDIA_KTRL_ROLE_PSEUDO))
            continue;
        // Stopping here, before addFormat could return PJ_ETOOMANY, makes surplus codecs a logged
        // omission and not a failure of the line.
        if (listed == PJMEDIA_MAX_SDP_FMT) {
            PJ_LOG(3, (THIS_FILE, "Skipping some video codecs"));
            break;
        }
        ++listed;
        st = addFormat(pool, m, c.pt);
        if (st == PJ_SUCCESS && (c.pt >= 96 || opts->always_rtpmap))
            st = addRtpmap(pool, m, c, false);
        if (st != PJ_SUCCESS)
            break;
        // Default parameters, then the capability flags this side announces.
        pjmedia_sdp_fmtp_params params = c.fmtp;
        std::string text;
        char tmp[PJMEDIA_SDP_FMTP_MAX_LEN + 2];
        if (params.count) {
            int n = pjmedia_sdp_fmtp_params_print(&params, tmp, sizeof tmp);
            if (n < 0)
                return PJ_ETOOBIG;
            text.assign(tmp, static_cast<size_t>(n));
            // The separator is added only after existing parameters, so the value never starts
            // with ';'. Payload type 97 with "a=1" and only efr set becomes "97
            // a=1;efr=1;dfr=0;dadr=0".
            text += ';';
        }
        text += c.efr ? "efr=1;" : "efr=0;";
        text += c.dfr ? "dfr=1;" : "dfr=0;";
        text += c.dadr ? "dadr=1;level-asymmetry-allowed=1" : "dadr=0";
        std::string value = std::to_string(c.pt) + " " + text;
        // The limit is checked on the finished value, because the payload type and the flags add
        // to a parameter text that had fitted by itself.
        if (value.size() > PJMEDIA_SDP_FMTP_MAX_LEN)
            return PJ_ETOOBIG;
        st = addAttr(pool, m, "fmtp", value);
        if (c.max_bps > maxBps)
            maxBps = c.max_bps;
    }
    // This happens when the codecs were all filtered out or the list was empty; no line is handed
    // out then.
    if (st == PJ_SUCCESS && m->desc.fmt_count == 0)
        st = PJMEDIA_SDP_ENOFMT; // a line needs at least one format
    if (st == PJ_SUCCESS && opts->add_tias && maxBps > 0)
        st = addBandwidth(pool, m, "TIAS", maxBps);
    if (st != PJ_SUCCESS)
        return st;
    *p_m = m;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_endpt_create_app_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind, int enabled,
                                         pjmedia_sdp_media** p_m)
{
    if (!pool || !p_m)
        return PJ_EINVAL;
    // The line is declared as "video", so pjmedia_sdp_ktrl_read_roles handles it as a video
    // channel and learns its kind from "content".
    pjmedia_sdp_media* m = newLine(pool, "video", opts);
    if (!m)
        return PJ_ENOMEM;
    pj_status_t st = addFormat(pool, m, PJMEDIA_KTRL_PSEUDO_PT);
    if (st == PJ_SUCCESS)
        st = addFlag(pool, m, enabled ? "sendrecv" : "inactive");
    if (st == PJ_SUCCESS)
        st = addKindAttrs(pool, m, kind);
    if (st == PJ_SUCCESS)
        st = addAttr(pool, m, "rtpmap", "102 PSEUDO/90000");
    // The rtpmap and fmtp texts spell out payload type 102, so they have to change together with
    // PJMEDIA_KTRL_PSEUDO_PT.
    if (st == PJ_SUCCESS)
        st = addAttr(pool, m, "fmtp", "102 packetization-mode=1;resolution=6");
    if (st != PJ_SUCCESS)
        return st;
    *p_m = m;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_ktrl_create_disabled_line(pj_pool_t* pool, std::string_view media, bool ipv6,
                                                  pjmedia_sdp_media** p_m)
{
    if (!pool || !p_m || (media != "audio" && media != "video"))
        return PJ_EINVAL;
    pjmedia_sdp_line_opts opts;
    // The connection line gets the loopback address of the chosen family. The port is not set here
    // and stays at the default of the options.
    opts.addr = ipv6 ? "::1" : "127.0.0.1";
    opts.addr_type = ipv6 ? "IP6" : "IP4";
    // Picks a literal in place of the caller's view, since newLine stores the media name without
    // copying it.
    pjmedia_sdp_media* m = newLine(pool, media == "audio" ? "audio" : "video", &opts);
    if (!m)
        return PJ_ENOMEM;
    // Both are static payload types, so the line is complete without an rtpmap.
    pj_status_t st = addFormat(pool, m, media == "audio" ? 0 : 31);
    if (st != PJ_SUCCESS)
        return st;
    *p_m = m;
    return PJ_SUCCESS;
}

// ---- roles --------------------------------------------------------------------------------------

void pjmedia_sdp_ktrl_read_roles(const pjmedia_sdp_session* sdp, pjmedia_sdp_ktrl_roles* roles)
{
    // Only these three counters are reset. The channel entries and aud_enabled keep what the
    // caller had in them unless a line below sets them, so use vid_read to see how many channel
    // entries count.
    roles->vid_read = 0;
    roles->audio_lines = 0;
    roles->other_lines = 0;
    if (!sdp)
        return;
    bool audioSeen = false;
    unsigned k = 0;
    for (unsigned i = 0; i < sdp->media_count; ++i) {
        const pjmedia_sdp_media* m = sdp->media[i];
        if (m->desc.media == "audio")
            ++roles->audio_lines;
        else
            ++roles->other_lines;
        // Port 0 marks a refused line in SDP. It is included in the line counts above but sets no
        // role or enabled state.
        if (m->desc.port == 0)
            continue;
        bool inactive = pjmedia_sdp_media_find_attr(m, "inactive") != nullptr;
        if (m->desc.media == "audio") {
            // The first audio line with a nonzero port decides; later ones are only counted.
            if (!audioSeen)
                roles->aud_enabled = inactive ? 0 : 1;
            audioSeen = true;
            continue;
        }
        // Lines beyond PJMEDIA_KTRL_MAX_VID_CHANNELS are passed over to keep k inside the array.
        if (m->desc.media != "video" || k >= PJMEDIA_KTRL_MAX_VID_CHANNELS)
            continue;
        const pjmedia_sdp_attr* content = pjmedia_sdp_media_find_attr(m, "content");
        if (!content) {
            PJ_LOG(4, (THIS_FILE, "Didn't find the media attribute content,handle it as main video."));
            roles->vid[k].role = PJMEDIA_KTRL_ROLE_MAIN;
            roles->vid[k].enabled = 1;
            if (roles->vid_read < k + 1)
                roles->vid_read = k + 1;
            continue;
        }
        std::string_view v = trim(content->value);
        if (pj_iequals(v, "main"))
            roles->vid[k].role = PJMEDIA_KTRL_ROLE_MAIN;
        else if (pj_iequals(v, "slides"))
            roles->vid[k].role = PJMEDIA_KTRL_ROLE_SLIDES;
        else if (pj_iequals(v, "pseudo"))
            roles->vid[k].role = PJMEDIA_KTRL_ROLE_PSEUDO;
        // For a session with one active audio line, a video line on port 0 and an inactive
        // "slides" line, the result is aud_enabled 1, audio_lines 1, other_lines 2, vid_read 1,
        // and vid[0] as slides with enabled 0.
        roles->vid[k].enabled = inactive ? 0 : 1;
        PJ_LOG(4, (THIS_FILE, "The video chan role is %d enabled %s ", roles->vid[k].role,
                   roles->vid[k].enabled ? "yes" : "false"));
        ++k;
        roles->vid_read = k;
    }
}

// ---- relay candidates ---------------------------------------------------------------------------

namespace {

const char* const kCandTags[] = {"private", "public", "relay-local", "relay-remote"};

bool isDottedIp4(std::string_view s)
{
    // 15 characters is the longest dotted form, which with its zero just fills tmp. The copy is
    // needed because inet_pton wants a zero-terminated string and a view into a larger text has
    // none.
    if (s.empty() || s.size() > 15)
        return false;
    char tmp[16];
    std::memcpy(tmp, s.data(), s.size());
    tmp[s.size()] = '\0';
    in_addr a;
    return inet_pton(AF_INET, tmp, &a) == 1;
}

} // namespace

int pjmedia_sdp_relay_cand_print(const pjmedia_sdp_relay_cand* c, char* buf, pj_size_t size)
{
    std::string_view addr(c->addr, strnlen(c->addr, sizeof c->addr));
    // The component is written as comp_id + 1 and read back into 16 bits, so 65534 is the largest
    // comp_id accepted. The type check protects the index into kCandTags.
    if (!isDottedIp4(addr) || c->comp_id >= 65535 || c->type > PJMEDIA_RELAY_CAND_RELAY_REMOTE)
        return -1;
    char tmp[128];
    unsigned comp = c->comp_id + 1;
    const char* tag = kCandTags[c->type];
    int n;
    // The position of the tag differs by layout, and the parser depends on it: relay types have 8
    // tokens with the tag last, a private candidate with keys has 7 with the tag fifth, and the
    // plain form has 5 with the tag fifth.
    if (c->type == PJMEDIA_RELAY_CAND_RELAY_LOCAL || c->type == PJMEDIA_RELAY_CAND_RELAY_REMOTE)
        n = std::snprintf(tmp, sizeof tmp, "%u UDP %s %u %u %u %d %s", comp, c->addr, c->port, c->alloc_num1,
                          c->alloc_key, c->alloc_num2, tag);
    else if (c->type == PJMEDIA_RELAY_CAND_PRIVATE && c->has_keys)
        n = std::snprintf(tmp, sizeof tmp, "%u UDP %s %u %s %u %u", comp, c->addr, c->port, tag, c->server_key,
                          c->local_key);
    else
        n = std::snprintf(tmp, sizeof tmp, "%u UDP %s %u %s", comp, c->addr, c->port, tag);
    // A candidate that would not fit whole is refused rather than cut.
    if (n < 0 || static_cast<unsigned>(n) > PJMEDIA_RELAY_CAND_MAX_LEN || static_cast<pj_size_t>(n) >= size)
        return -1;
    // Copies the terminating zero as well; the size test above guarantees room for it.
    std::memcpy(buf, tmp, static_cast<size_t>(n) + 1);
    return n;
}

pj_status_t pjmedia_sdp_relay_cand_add(pj_pool_t* pool, pjmedia_sdp_media* m, const pjmedia_sdp_relay_cand* cand)
{
    pjmedia_sdp_errno_init();
    char buf[PJMEDIA_RELAY_CAND_MAX_LEN + 1];
    // The buffer has one byte more than the longest permitted candidate, so a refusal comes from
    // the candidate's own content or length and not from the buffer.
    int n = pjmedia_sdp_relay_cand_print(cand, buf, sizeof buf);
    if (n < 0)
        return PJMEDIA_SDP_EINRELAYCAND;
    return addAttr(pool, m, "relay-cand", std::string_view(buf, static_cast<size_t>(n)));
}

pj_status_t pjmedia_sdp_relay_cand_parse(std::string_view value, pjmedia_sdp_relay_cand* cand)
{
    pjmedia_sdp_errno_init();
    std::string_view tok[9];
    unsigned n = 0;
    std::string_view rest = value;
    for (std::string_view t = nextToken(&rest); !t.empty(); t = nextToken(&rest)) {
        // The longest layout has 8 tokens, so a ninth makes the candidate invalid at once.
        if (n == 8)
            return PJMEDIA_SDP_EINRELAYCAND;
        tok[n++] = t;
    }
    pjmedia_sdp_relay_cand c;
    pj_uint16_t comp = 0;
    // The count is tested first, so the tokens used here and tok[4] below are known to exist.
    // Component 0 is refused because comp_id is stored one lower: a written 1 becomes 0.
    if (n < 5 || !parseUnsigned(tok[0], &comp) || comp == 0 || tok[1] != "UDP" || !isDottedIp4(tok[2]) ||
        !parseUnsigned(tok[3], &c.port) || c.port == 0)
        return PJMEDIA_SDP_EINRELAYCAND;
    c.comp_id = comp - 1u;
    std::memcpy(c.addr, tok[2].data(), tok[2].size());
    c.addr[tok[2].size()] = '\0';
    if (n == 5 && tok[4] == "public") {
        c.type = PJMEDIA_RELAY_CAND_PUBLIC;
    } else if (tok[4] == "private" && (n == 5 || n == 7)) {
        // Six tokens match no layout: the two keys come together or not at all.
        c.type = PJMEDIA_RELAY_CAND_PRIVATE;
        if (n == 7) {
            if (!parseUnsigned(tok[5], &c.server_key) || !parseUnsigned(tok[6], &c.local_key))
                return PJMEDIA_SDP_EINRELAYCAND;
            c.has_keys = true;
        }
    } else if (n == 8 && (tok[7] == "relay-local" || tok[7] == "relay-remote")) {
        c.type = tok[7] == "relay-local" ? PJMEDIA_RELAY_CAND_RELAY_LOCAL : PJMEDIA_RELAY_CAND_RELAY_REMOTE;
        std::string_view second = tok[6];
        // The sign is taken off and the digits are parsed as unsigned, with a limit one higher for
        // negatives. "-2147483648" gives magnitude 0x80000000, which is allowed only with the
        // sign; negating it in 64 bits avoids overflow.
        bool negative = !second.empty() && second.front() == '-';
        if (negative)
            second.remove_prefix(1);
        pj_uint32_t magnitude = 0;
        if (!parseUnsigned(tok[4], &c.alloc_num1) || !parseUnsigned(tok[5], &c.alloc_key) ||
            !parseUnsigned(second, &magnitude, negative ? 0x80000000u : 0x7fffffffu))
            return PJMEDIA_SDP_EINRELAYCAND;
        c.alloc_num2 = negative ? static_cast<pj_int32_t>(-static_cast<pj_int64_t>(magnitude))
                                : static_cast<pj_int32_t>(magnitude);
    } else {
        // An unknown tag, or a known one with the wrong number of tokens, ends here. As on the
        // other failures, *cand is not written, because the fields were collected in a local copy.
        return PJMEDIA_SDP_EINRELAYCAND;
    }
    *cand = c;
    return PJ_SUCCESS;
}
