// The backend holder, the null media backend and its stream information readers.
#include "pjsua/pjsua_media_backend.h"

#include "pjsua_call_rec.h"
#include "pjsua_media.h"

#include "pjmedia-sdp/sdp_ktrl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>

namespace {

// Stands in for a media engine: it turns a negotiated pair of descriptions into stream information
// and hands out plain objects that remember what they were given, without coding or moving any
// media. The information readers share one path: read_pair matches the two lines and finds the
// peer's addresses, then, for audio and video, choose_codec picks the codec and read_fmtp collects
// its parameters. A create or update call stores that information in the stream object, and the
// matching get_info call returns it, which lets the media update compare old with new. One
// process-wide pointer selects the backend in use; null means the one implemented here.
std::string media_strerror(pj_status_t status)
{
    if (status == PJMEDIA_EINVALIMEDIATYPE)
        return "Invalid media type (PJMEDIA_EINVALIMEDIATYPE)";
    return {};
}

// Called from both the setter and the getter, so the error text is registered whichever of them
// runs first. The function-local static makes the registration happen once, even with concurrent
// callers.
void register_texts()
{
    static const pj_status_t once = pj_register_strerror(PJMEDIA_ERRNO_START + 100, 10, &media_strerror);
    (void)once;
}

// Built on first use, so it does not depend on the initialisation order of other globals, and it
// is never handed over to be deleted.
pjsua_null_media_backend& null_backend()
{
    static pjsua_null_media_backend b;
    return b;
}

// Not owned: replacing the pointer does not delete the previous backend. Null selects
// null_backend(). It is atomic, so that a reader on another thread sees either the old or the new
// pointer.
std::atomic<pjsua_media_backend*> g_backend{nullptr};

// Encoding and parameter names compare without regard to case, so "pcmu" matches "PCMU". The casts
// to unsigned char are needed because std::tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Static payload types a line may use without "rtpmap".
bool static_codec(unsigned pt, std::string_view* name, unsigned* clock)
{
    struct Entry {
        unsigned pt;
        std::string_view name;
        unsigned clock;
    };
    // The clock is the RTP clock and not necessarily the sampling rate: G722 stands at 8000
    // although it samples at 16 kHz. A wrong value here would make choose_codec miss the peer's
    // rtpmap, since it compares clocks too.
    static constexpr Entry table[] = {{0, "PCMU", 8000},   {3, "GSM", 8000},     {4, "G723", 8000},
                                      {8, "PCMA", 8000},   {9, "G722", 8000},    {18, "G729", 8000},
                                      {26, "JPEG", 90000}, {31, "H261", 90000},  {34, "H263", 90000}};
    for (const Entry& e : table) {
        if (e.pt == pt) {
            *name = e.name;
            *clock = e.clock;
            return true;
        }
    }
    return false;
}

// The whole string must be a decimal number of at most 127, the largest value of the 7-bit RTP
// payload type field: "96" passes, while "", "96x" and "128" fail. *pt may have been written even
// when the result is false, so use it only on success.
bool parse_pt(std::string_view s, unsigned* pt)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), *pt);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && *pt <= 127;
}

// The codec of format fmt on a line: its rtpmap, or the static table.
bool line_codec(const pjmedia_sdp_media* m, std::string_view fmt, pjmedia_sdp_rtpmap* out)
{
    // An rtpmap takes precedence over the static table, as it may redefine a number. One that
    // cannot be parsed falls through to the table, so format "0" with a broken rtpmap still reads
    // as PCMU/8000.
    if (const pjmedia_sdp_attr* a = pjmedia_sdp_media_find_attr(m, "rtpmap", fmt)) {
        if (pjmedia_sdp_attr_get_rtpmap(a, out) == PJ_SUCCESS)
            return true;
    }
    // A dynamic payload type such as 96 has no table entry and therefore fails here when it has no
    // usable rtpmap.
    unsigned pt = 0;
    std::string_view name;
    unsigned clock = 0;
    if (!parse_pt(fmt, &pt) || !static_codec(pt, &name, &clock))
        return false;
    out->pt = fmt;
    out->enc_name = name;
    out->clock_rate = clock;
    out->param = {};
    return true;
}

// A missing or unreadable fmtp gives an empty parameter list, not an error. Names and values are
// copied into strings, so the result stays usable after the description's memory is gone.
pjmedia_codec_fmtp read_fmtp(const pjmedia_sdp_media* m, std::string_view fmt)
{
    pjmedia_codec_fmtp out;
    const pjmedia_sdp_attr* a = pjmedia_sdp_media_find_attr(m, "fmtp", fmt);
    pjmedia_sdp_fmtp f;
    if (!a || pjmedia_sdp_attr_get_fmtp(a, &f) != PJ_SUCCESS)
        return out;
    pjmedia_sdp_fmtp_params params;
    pjmedia_sdp_fmtp_params_parse(f.fmt_param, &params); // more than 16 pairs: the first 16 are kept
    for (unsigned i = 0; i < params.count; ++i)
        out.param.emplace_back(std::string(params.param[i].name), std::string(params.param[i].value));
    return out;
}

// An absent parameter, an empty value and "0" count as off; other text, such as "1", counts as on.
int fmtp_flag(const pjmedia_codec_fmtp& fmtp, std::string_view name)
{
    const std::string* v = fmtp.find(name);
    return v && *v != "0" && !v->empty() ? 1 : 0;
}

// Directions are seen from this side: sendonly means that this side only encodes, recvonly that it
// only decodes. An inactive line gives no direction, which callers treat as a line without a
// stream.
pjmedia_dir dir_of(const pjmedia_sdp_session* sdp, const pjmedia_sdp_media* m)
{
    switch (pjmedia_sdp_media_get_dir(sdp, m)) {
    case PJMEDIA_SDP_DIR_SENDRECV: return PJMEDIA_DIR_ENCODING_DECODING;
    case PJMEDIA_SDP_DIR_SENDONLY: return PJMEDIA_DIR_ENCODING;
    case PJMEDIA_SDP_DIR_RECVONLY: return PJMEDIA_DIR_DECODING;
    default: return PJMEDIA_DIR_NONE;
    }
}

// What every stream information shares: the two lines, the direction and the peer's addresses.
struct LinePair {
    const pjmedia_sdp_media* local = nullptr;
    const pjmedia_sdp_media* remote = nullptr;
    pjmedia_dir dir = PJMEDIA_DIR_NONE;
    pj_sockaddr_in rem_addr;
    pj_sockaddr_in rem_rtcp;
};

pj_status_t read_pair(const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote, unsigned idx,
                      LinePair* out)
{
    // The index must exist in both descriptions, because lines are paired by position.
    if (!local || !remote || idx >= local->media_count || idx >= remote->media_count)
        return PJ_EINVAL;
    out->local = local->media[idx];
    out->remote = remote->media[idx];
    if (out->local->desc.media != out->remote->desc.media)
        return PJMEDIA_EINVALIMEDIATYPE;
    // Port 0 on either side means the line is declined. That is a success with no direction, and
    // the two addresses stay at their defaults, so callers must look at dir before using them.
    if (out->local->desc.port == 0 || out->remote->desc.port == 0) {
        out->dir = PJMEDIA_DIR_NONE;
        return PJ_SUCCESS;
    }
    // A connection on the media line overrides the one of the session; one of the two has to be
    // present on the peer's side.
    const pjmedia_sdp_conn* conn = out->remote->conn ? out->remote->conn : remote->conn;
    if (!conn)
        return PJMEDIA_SDP_EMISSINGCONN;
    if (!pj_sockaddr_in_init(&out->rem_addr, conn->addr, static_cast<int>(out->remote->desc.port)))
        return PJ_EAFNOTSUP;
    // Without an "rtcp" attribute RTCP goes to the port after RTP on the same host: RTP on 4000
    // gives RTCP on 4001.
    out->rem_rtcp = out->rem_addr;
    out->rem_rtcp.port = static_cast<pj_uint16_t>(out->rem_addr.port + 1);
    if (const pjmedia_sdp_attr* a = pjmedia_sdp_media_find_attr(out->remote, "rtcp")) {
        pjmedia_sdp_rtcp_attr rtcp;
        // An attribute with a port alone keeps the RTP host, so "rtcp:53020" changes just the
        // port. One with an address replaces both. If its address cannot be read, the default set
        // above stays in place.
        if (pjmedia_sdp_attr_get_rtcp(a, &rtcp) == PJ_SUCCESS && rtcp.port > 0 && rtcp.port <= 65535) {
            pj_sockaddr_in addr = out->rem_addr;
            if (rtcp.addr.empty() || pj_sockaddr_in_init(&addr, rtcp.addr, static_cast<int>(rtcp.port)))
                out->rem_rtcp = pj_sockaddr_in{addr.addr, static_cast<pj_uint16_t>(rtcp.port)};
        }
    }
    out->dir = dir_of(local, out->local);
    return PJ_SUCCESS;
}

// The pair of one media type: PJMEDIA_EINVALIMEDIATYPE for a line of another type.
pj_status_t read_typed_pair(const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote, unsigned idx,
                            std::string_view media, LinePair* out)
{
    // The shared checks run first, so two lines of different types fail there, and the test below
    // then needs to look at the local side alone.
    if (pj_status_t st = read_pair(local, remote, idx, out); st != PJ_SUCCESS)
        return st;
    return out->local->desc.media == media ? PJ_SUCCESS : PJMEDIA_EINVALIMEDIATYPE;
}

// The negotiated codec: the local line's first format, and the peer's payload type for it.
struct ChosenCodec {
    pjmedia_sdp_rtpmap map;
    unsigned rx_pt = 0;
    unsigned tx_pt = 0;
    std::string_view tx_fmt;
};

// Relies on the negotiation having put the agreed codec first on the local line. The result keeps
// views into the descriptions and not copies, so they must outlive it.
pj_status_t choose_codec(const LinePair& p, ChosenCodec* c)
{
    if (p.local->desc.fmt_count == 0)
        return PJMEDIA_SDP_ENOFMT;
    std::string_view fmt = p.local->desc.fmt[0];
    if (!parse_pt(fmt, &c->rx_pt) || !line_codec(p.local, fmt, &c->map))
        return PJMEDIA_SDP_EINPT;
    // The local number is the fallback for sending, used when the loop below finds no matching
    // format at the peer.
    c->tx_pt = c->rx_pt;
    c->tx_fmt = fmt;
    // The two sides may number the same codec differently. With H264/90000 as 96 here and 97 at
    // the peer, rx_pt is 96 and tx_pt is 97. Name and clock decide, and the first match wins;
    // tx_fmt then points to the peer's fmtp for that number.
    for (unsigned i = 0; i < p.remote->desc.fmt_count; ++i) {
        pjmedia_sdp_rtpmap r;
        unsigned pt = 0;
        if (parse_pt(p.remote->desc.fmt[i], &pt) && line_codec(p.remote, p.remote->desc.fmt[i], &r) &&
            iequals(r.enc_name, c->map.enc_name) && r.clock_rate == c->map.clock_rate) {
            c->tx_pt = pt;
            c->tx_fmt = p.remote->desc.fmt[i];
            break;
        }
    }
    return PJ_SUCCESS;
}

// Returns the payload type of the first telephone-event format on the line, or -1 when it has
// none. Audio calls it once per side, as the two numbers may differ.
int event_pt(const pjmedia_sdp_media* m)
{
    for (unsigned i = 0; i < m->desc.fmt_count; ++i) {
        pjmedia_sdp_rtpmap r;
        unsigned pt = 0;
        if (parse_pt(m->desc.fmt[i], &pt) && line_codec(m, m->desc.fmt[i], &r) &&
            iequals(r.enc_name, "telephone-event"))
            return static_cast<int>(pt);
    }
    return -1;
}

// Holds its own copy of the stream information, which pjmedia_stream_get_info returns, so the next
// media update has something to compare the new negotiation with.
struct NullStream : pjmedia_stream {
    pjmedia_stream_info info;
};
// The two ports are members of the stream. Pointers given out by pjmedia_vid_stream_get_port
// therefore become invalid when the stream is destroyed.
struct NullVidStream : pjmedia_vid_stream {
    pjmedia_vid_stream_info info;
    pjmedia_port enc_port;
    pjmedia_port dec_port;
};
struct NullDatStream : pjmedia_dat_stream {};
struct NullVidPort : pjmedia_vid_port {
    bool running = false;
};
// The base's port pointer is set to own_port at creation, so the port lives and dies with the tee.
struct NullTee : pjmedia_vid_tee {
    pjmedia_port own_port;
};

} // namespace

// The first entry of that name wins. The returned pointer refers into param and is valid until the
// list is changed or destroyed; null means the name is absent.
const std::string* pjmedia_codec_fmtp::find(std::string_view name) const
{
    for (const auto& [n, v] : param) {
        if (iequals(n, name))
            return &v;
    }
    return nullptr;
}

// Passing null returns to the null backend. Streams that already exist stay objects of the backend
// that made them, so a change belongs before the first stream is created.
void pjsua_set_media_backend(pjsua_media_backend* backend)
{
    register_texts();
    g_backend = backend;
}

pjsua_media_backend& pjsua_media_backend_get()
{
    register_texts();
    pjsua_media_backend* b = g_backend;
    return b ? *b : null_backend();
}

// ---- audio ---------------------------------------------------------------------------------------------
pj_status_t pjsua_null_media_backend::pjmedia_stream_info_from_sdp(pjmedia_stream_info* si, pj_pool_t*,
                                                                   const pjmedia_sdp_session* local,
                                                                   const pjmedia_sdp_session* remote,
                                                                   unsigned med_idx)
{
    *si = pjmedia_stream_info{};
    LinePair p;
    if (pj_status_t st = read_typed_pair(local, remote, med_idx, "audio", &p); st != PJ_SUCCESS)
        return st;
    si->type = PJMEDIA_TYPE_AUDIO;
    si->dir = p.dir;
    // A declined or inactive line ends here with success, before the codec is read, because it
    // needs no usable format. The codec fields and param stay unset.
    if (p.dir == PJMEDIA_DIR_NONE)
        return PJ_SUCCESS;
    si->rem_addr = p.rem_addr;
    si->rem_rtcp = p.rem_rtcp;
    ChosenCodec c;
    if (pj_status_t st = choose_codec(p, &c); st != PJ_SUCCESS)
        return st;
    si->fmt.type = PJMEDIA_TYPE_AUDIO;
    si->fmt.pt = c.rx_pt;
    si->fmt.encoding_name = std::string(c.map.enc_name);
    si->fmt.clock_rate = c.map.clock_rate;
    // The channel count is the optional third part of an audio rtpmap: "opus/48000/2" gives 2. If
    // it is missing or not a number, from_chars leaves the 1 in place.
    unsigned channels = 1;
    if (!c.map.param.empty())
        std::from_chars(c.map.param.data(), c.map.param.data() + c.map.param.size(), channels);
    si->fmt.channel_cnt = channels;
    si->rx_pt = c.rx_pt;
    si->tx_pt = c.tx_pt;
    // Each side announces the numbers it wants to receive, so the local line gives the number to
    // expect and the peer's line the one to send.
    si->rx_event_pt = event_pt(p.local);
    si->tx_event_pt = event_pt(p.remote);
    pjmedia_codec_param param;
    // By the same rule, the local fmtp describes what arrives and is decoded, and the peer's fmtp
    // what this side must encode.
    param.dec_fmtp = read_fmtp(p.local, p.local->desc.fmt[0]);
    param.enc_fmtp = read_fmtp(p.remote, c.tx_fmt);
    si->param = std::move(param);
    return PJ_SUCCESS;
}

bool pjsua_null_media_backend::pjmedia_stream_get_info(const pjmedia_stream* stream, pjmedia_stream_info* si)
{
    // The cast fails for null and for a stream of another backend. The change test treats the
    // resulting false as a changed stream and restarts it.
    const auto* s = dynamic_cast<const NullStream*>(stream);
    if (!s)
        return false;
    *si = s->info;
    return true;
}

pj_status_t pjsua_null_media_backend::pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t*,
                                                                const pjmedia_stream_info* si,
                                                                const pjmedia_sdp_session*,
                                                                const pjmedia_sdp_session*, bool)
{
    // A stream already on the line is kept and just gets the new information. It must be a
    // NullStream, since the static_cast below does not check it.
    if (!call_med->aud_stream)
        call_med->aud_stream = new NullStream;
    static_cast<NullStream*>(call_med->aud_stream)->info = *si;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjsua_aud_channel_update_transport(pjsua_call_media* call_med,
                                                                          const pjmedia_stream_info* si)
{
    // Just the addresses are stored and the codec data stays as it was. If they were not stored,
    // the next update would compare with the old address and report a move again.
    if (auto* s = dynamic_cast<NullStream*>(call_med->aud_stream)) {
        s->info.rem_addr = si->rem_addr;
        s->info.rem_rtcp = si->rem_rtcp;
    }
    return PJ_SUCCESS;
}

// Clearing the pointer matters as much as the deletion: stop_line in the media update reads a null
// pointer as the sign that the stream is gone. A line without a stream is left as it is.
void pjsua_null_media_backend::pjsua_aud_stop_stream(pjsua_call_media* call_med)
{
    delete call_med->aud_stream;
    call_med->aud_stream = nullptr;
}

// ---- devices and codecs ---------------------------------------------------------------------------------
pj_status_t pjsua_null_media_backend::pjmedia_vid_dev_get_info(int id, pjmedia_vid_dev_info* info)
{
    *info = pjmedia_vid_dev_info{};
    info->id = id;
    info->name = "null";
    info->fmt = {PJMEDIA_FORMAT_I420};
    return PJ_SUCCESS;
}

// The default renderer is device 1; a request for another default gives device 0.
pj_status_t pjsua_null_media_backend::pjmedia_vid_dev_lookup_default(int default_id, int* id)
{
    *id = default_id == PJMEDIA_VID_DEFAULT_RENDER_DEV ? 1 : 0;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_codec_mgr_get_capability(const pjmedia_vid_codec_info*, int* efr,
                                                                            int* dfr, int* dadr)
{
    *efr = *dfr = *dadr = 0;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_endpt_create_video_sdp(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts,
                                                                   int kind, int enabled,
                                                                   const pjmedia_sdp_fmtp_params* extra,
                                                                   pjmedia_sdp_media** p_m)
{
    // Room for eight codecs; the count passed along keeps media_local_codecs from writing past the
    // array.
    pjmedia_sdp_codec_desc codecs[8];
    const unsigned n = pjsua_detail::media_local_codecs(PJMEDIA_TYPE_VIDEO, pool, codecs, 8);
    // The extra parameters go into every codec before the line is built from them. The first
    // failing merge ends the call, and no line is created.
    for (unsigned i = 0; i < n; ++i) {
        pj_status_t st = pjmedia_sdp_fmtp_params_merge(&codecs[i].fmtp, extra);
        if (st != PJ_SUCCESS)
            return st;
    }
    return pjmedia_sdp_ktrl_create_video_line(pool, codecs, n, kind, enabled, opts, p_m);
}

// Fits a picture into the limits with its aspect ratio kept; a picture that already fits is not
// enlarged. 720x1280 in 1280x720 is bound by its height: 720 * 720 / 1280 gives 405, and rounding
// down to a multiple of 4 makes it 404x720. The products are 64-bit, so large sizes do not
// overflow.
void pjsua_null_media_backend::pjmedia_clamp_canvas_size(unsigned w, unsigned h, unsigned limit_w, unsigned limit_h,
                                                         unsigned* out_w, unsigned* out_h)
{
    unsigned ow = w, oh = h;
    // An unknown picture size takes the full limits.
    if (w == 0 || h == 0) {
        ow = limit_w;
        oh = limit_h;
    } else if (w > limit_w || h > limit_h) {
        // Scale by the tighter of the two ratios (compared in integers: limit_w/w vs limit_h/h).
        if (static_cast<pj_uint64_t>(limit_w) * h <= static_cast<pj_uint64_t>(limit_h) * w) {
            ow = limit_w;
            oh = static_cast<unsigned>(static_cast<pj_uint64_t>(h) * limit_w / w);
        } else {
            oh = limit_h;
            ow = static_cast<unsigned>(static_cast<pj_uint64_t>(w) * limit_h / h);
        }
    }
    *out_w = ow / 4 * 4;
    *out_h = oh / 4 * 4;
}

// ---- video streams ------------------------------------------------------------------------------------------
pj_status_t pjsua_null_media_backend::pjmedia_vid_stream_info_from_sdp(pjmedia_vid_stream_info* si, pj_pool_t*,
                                                                       const pjmedia_sdp_session* local,
                                                                       const pjmedia_sdp_session* remote,
                                                                       unsigned med_idx)
{
    *si = pjmedia_vid_stream_info{};
    LinePair p;
    if (pj_status_t st = read_typed_pair(local, remote, med_idx, "video", &p); st != PJ_SUCCESS)
        return st;
    si->dir = p.dir;
    // codec_param stays empty for a line without direction, so a caller that goes on to use it has
    // to create it first.
    if (p.dir == PJMEDIA_DIR_NONE)
        return PJ_SUCCESS;
    si->rem_addr = p.rem_addr;
    si->rem_rtcp = p.rem_rtcp;
    ChosenCodec c;
    if (pj_status_t st = choose_codec(p, &c); st != PJ_SUCCESS)
        return st;
    si->codec_info.pt = c.rx_pt;
    si->codec_info.encoding_name = std::string(c.map.enc_name);
    si->codec_info.clock_rate = c.map.clock_rate;
    si->codec_info.dec_fmt_id = {PJMEDIA_FORMAT_I420};
    si->rx_pt = c.rx_pt;
    si->tx_pt = c.tx_pt;

    pjmedia_vid_codec_param param;
    param.dir = p.dir;
    param.dec_fmtp = read_fmtp(p.local, p.local->desc.fmt[0]);
    param.enc_fmtp = read_fmtp(p.remote, c.tx_fmt);
    // A stream starts at CIF and 20 frames a second; the negotiation sets the sizes.
    param.enc_fmt.size = {352, 288};
    param.enc_fmt.fps = {20, 1};
    // TIAS is in bits per second, and the peer's value bounds what this side sends. With TIAS
    // 512000 the encoder gets 512000 and ktrl_remote.kbps becomes 512. Without one the encoder
    // gets 256000, while kbps stays 0 and so still shows that nothing was announced.
    const pj_uint32_t tias = pjmedia_sdp_media_get_bandw(p.remote, "TIAS");
    param.enc_fmt.avg_bps = param.enc_fmt.max_bps = tias ? tias : 256000;
    param.dec_fmt = param.enc_fmt;

    si->ktrl_local.kbps = pjmedia_sdp_media_get_bandw(p.local, "TIAS") / 1000;
    // The local flags come from this side's own fmtp and the remote ones from the peer's. They
    // have to be read before param is moved into the result below.
    si->ktrl_local.efr = fmtp_flag(param.dec_fmtp, "efr");
    si->ktrl_local.dfr = fmtp_flag(param.dec_fmtp, "dfr");
    si->ktrl_local.dadr = fmtp_flag(param.dec_fmtp, "dadr");
    si->ktrl_remote.kbps = tias / 1000;
    si->ktrl_remote.efr = fmtp_flag(param.enc_fmtp, "efr");
    si->ktrl_remote.dfr = fmtp_flag(param.enc_fmtp, "dfr");
    si->ktrl_remote.dadr = fmtp_flag(param.enc_fmtp, "dadr");
    si->codec_param = std::move(param);
    return PJ_SUCCESS;
}

bool pjsua_null_media_backend::pjmedia_vid_stream_get_info(const pjmedia_vid_stream* stream,
                                                           pjmedia_vid_stream_info* si)
{
    const auto* s = dynamic_cast<const NullVidStream*>(stream);
    if (!s)
        return false;
    *si = s->info;
    return true;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_stream_create(pj_pool_t*, const pjmedia_vid_stream_info* si,
                                                                pjmedia_transport*, const pjmedia_vid_stream_cb*,
                                                                pjmedia_vid_stream** p_stream)
{
    auto* s = new NullVidStream;
    s->info = *si;
    pjmedia_format f;
    // Without codec parameters both ports keep their default format. Otherwise the encoding port
    // carries the size to send and the decoding port the size to show.
    if (si->codec_param) {
        f.det = si->codec_param->enc_fmt;
        s->enc_port.fmt = f;
        f.det = si->codec_param->dec_fmt;
        s->dec_port.fmt = f;
    }
    *p_stream = s;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_stream_destroy(pjmedia_vid_stream* stream)
{
    delete stream;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_stream_get_port(pjmedia_vid_stream* stream, pjmedia_dir dir,
                                                                  pjmedia_port** p_port)
{
    auto* s = dynamic_cast<NullVidStream*>(stream);
    // A port belongs to exactly one direction, so the combined direction is refused, as is a
    // stream of another backend.
    if (!s || (dir != PJMEDIA_DIR_ENCODING && dir != PJMEDIA_DIR_DECODING))
        return PJ_EINVAL;
    *p_port = dir == PJMEDIA_DIR_ENCODING ? &s->enc_port : &s->dec_port;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_stream_update_transport(const pjmedia_vid_stream_info* si,
                                                                          pjmedia_transport*,
                                                                          pjmedia_vid_stream* stream)
{
    if (auto* s = dynamic_cast<NullVidStream*>(stream)) {
        s->info.rem_addr = si->rem_addr;
        s->info.rem_rtcp = si->rem_rtcp;
    }
    return PJ_SUCCESS;
}

// ---- data streams ----------------------------------------------------------------------------------------------
pj_status_t pjsua_null_media_backend::pjmedia_dat_stream_info_from_sdp(pjmedia_dat_stream_info* si, pj_pool_t*,
                                                                       const pjmedia_sdp_session* local,
                                                                       const pjmedia_sdp_session* remote,
                                                                       unsigned med_idx)
{
    *si = pjmedia_dat_stream_info{};
    LinePair p;
    if (pj_status_t st = read_pair(local, remote, med_idx, &p); st != PJ_SUCCESS)
        return st;
    si->dir = p.dir;
    si->rem_addr = p.rem_addr;
    si->rem_rtcp = p.rem_rtcp;
    // A format that is not a number is no error for a data line, so the result of the parse is not
    // checked.
    if (p.local->desc.fmt_count > 0)
        parse_pt(p.local->desc.fmt[0], &si->pt);
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_data_stream_update(int, pjmedia_dat_stream** p_stream,
                                                                 pjmedia_transport*)
{
    // An existing stream is kept, which makes repeated calls harmless. The caller owns the stream
    // and releases it through pjmedia_data_stream_destroy.
    if (!*p_stream)
        *p_stream = new NullDatStream;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_data_stream_update_transport(const pjmedia_dat_stream_info* si,
                                                                           pjmedia_transport*,
                                                                           pjmedia_dat_stream* stream)
{
    if (!stream)
        return PJ_EINVAL;
    stream->info.rem_addr = si->rem_addr;
    stream->info.rem_rtcp = si->rem_rtcp;
    return PJ_SUCCESS;
}

void pjsua_null_media_backend::pjmedia_data_stream_destroy(pjmedia_dat_stream* stream) { delete stream; }

// ---- ports and tee -----------------------------------------------------------------------------------------------
pj_status_t pjsua_null_media_backend::pjmedia_vid_port_create(pj_pool_t*, const pjmedia_vid_port_param*,
                                                              pjmedia_vid_port** p_port)
{
    *p_port = new NullVidPort;
    return PJ_SUCCESS;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_port_start(pjmedia_vid_port* vp)
{
    // The unchecked cast requires a port made by pjmedia_vid_port_create of this backend; the same
    // holds for the running query and the stop.
    static_cast<NullVidPort*>(vp)->running = true;
    return PJ_SUCCESS;
}

bool pjsua_null_media_backend::pjmedia_vid_port_is_running(pjmedia_vid_port* vp)
{
    return static_cast<NullVidPort*>(vp)->running;
}

pj_status_t pjsua_null_media_backend::pjmedia_vid_port_stop_fast(pjmedia_vid_port* vp)
{
    static_cast<NullVidPort*>(vp)->running = false;
    return PJ_SUCCESS;
}

void pjsua_null_media_backend::pjmedia_vid_port_destroy(pjmedia_vid_port* vp) { delete vp; }

pj_status_t pjsua_null_media_backend::pjmedia_vid_tee_create(pj_pool_t*, const pjmedia_format* fmt, unsigned,
                                                             const std::string&, int, pjmedia_vid_tee** p_tee)
{
    auto* t = new NullTee;
    t->own_port.fmt = *fmt;
    t->port = &t->own_port;
    *p_tee = t;
    return PJ_SUCCESS;
}

void pjsua_null_media_backend::pjmedia_vid_tee_destroy(pjmedia_vid_tee* tee) { delete tee; }
