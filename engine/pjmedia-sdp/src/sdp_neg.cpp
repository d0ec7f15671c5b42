// Offer/answer negotiator (RFC 3264) with the service's video clamp on answers.
#include "pjmedia-sdp/sdp_neg.h"

#include "pjlib/log.h"
#include "pjlib/string.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "sdp_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace pjsdp;

// Runs SDP offer/answer exchanges as a state machine kept in one struct. An exchange starts from a
// local or a remote offer, waits until the other side's description has been stored, and is
// settled by pjmedia_sdp_neg_negotiate. With a remote answer, processAnswer cuts the local offer
// down to what was accepted; with a remote offer, createAnswer builds an answer from the local
// description and limits its video lines. Both rely on LineFormats and sameFormat to pair codecs
// whose payload numbers may differ. A success replaces the active pair of descriptions, while a
// failure leaves the previous pair in force. Descriptions are allocated from the pool passed to
// each call, so those pools must outlive the negotiator.
struct pjmedia_sdp_neg {
    pjmedia_sdp_neg_state state = PJMEDIA_SDP_NEG_STATE_NULL;
    // Read when an answer is created: true lists the matched formats in the offer's order, false
    // in the local description's order.
    bool prefer_remote_codec_order = true;
    // Tells negotiate which way the exchange runs: true means neg_remote_sdp answers
    // neg_local_sdp, false means neg_local_sdp is to answer neg_remote_sdp.
    bool has_remote_answer = false;
    // Direction of the last negotiation that ran, copied from has_remote_answer just before that
    // flag is cleared. It is updated after a failed negotiation too.
    bool answer_was_remote = false;
    pjmedia_sdp_session* initial_sdp = nullptr;
    // The active pair is replaced together, on success. A non-null local half is what lets a
    // failed or cancelled exchange return to DONE rather than NULL.
    pjmedia_sdp_session* active_local_sdp = nullptr;
    pjmedia_sdp_session* active_remote_sdp = nullptr;
    // The pair under negotiation. Both are cleared when an exchange ends, so the getters for them
    // then report PJMEDIA_SDPNEG_ENONEG.
    pjmedia_sdp_session* neg_local_sdp = nullptr;
    pjmedia_sdp_session* neg_remote_sdp = nullptr;
};

namespace {

constexpr const char* THIS_FILE = "sdp_neg.cpp";

// Validates and copies a description handed in.
pj_status_t takeCopy(pj_pool_t* pool, const pjmedia_sdp_session* sdp, pjmedia_sdp_session** out)
{
    if (!sdp)
        return PJ_EINVAL;
    // Validation comes before the copy, so a description that is refused leaves *out as it was.
    pj_status_t st = pjmedia_sdp_validate(sdp);
    if (st != PJ_SUCCESS)
        return st;
    *out = pjmedia_sdp_session_clone(pool, sdp);
    return *out ? PJ_SUCCESS : PJ_ENOMEM;
}

// ---- format matching ----------------------------------------------------------------------------

bool isStaticPt(std::string_view fmt)
{
    unsigned pt = 0;
    // Payload numbers from 96 to 127 are dynamic and mean nothing without an rtpmap. "0" and "95"
    // give true; "96", "128" and "abc" give false, the last two because parsing fails.
    return parseUnsigned(fmt, &pt, 127u) && pt < 96;
}

struct FmtInfo {
    bool has_rtpmap = false;
    pjmedia_sdp_rtpmap rtpmap;
    std::string_view fmtp; // parameter text, empty when none
};

FmtInfo fmtInfo(const pjmedia_sdp_media* m, std::string_view fmt)
{
    FmtInfo info;
    const pjmedia_sdp_attr* a = pjmedia_sdp_media_find_attr(m, "rtpmap", fmt);
    // An rtpmap that is present but does not parse counts as absent, so such a dynamic format
    // matches nothing on an RTP line.
    info.has_rtpmap = a && pjmedia_sdp_attr_get_rtpmap(a, &info.rtpmap) == PJ_SUCCESS;
    pjmedia_sdp_fmtp f;
    if (const pjmedia_sdp_attr* fa = pjmedia_sdp_media_find_attr(m, "fmtp", fmt))
        if (pjmedia_sdp_attr_get_fmtp(fa, &f) == PJ_SUCCESS)
            info.fmtp = f.fmt_param;
    return info;
}

// A missing channel count means one channel, so "PCMU/8000" and "PCMU/8000/1" compare equal. The
// comparison is made on the text.
std::string_view channels(const pjmedia_sdp_rtpmap& r) { return r.param.empty() ? std::string_view("1") : r.param; }

// What the matching reads of each format of one media line, looked up once per line: comparing every offered
// format with every local one would otherwise scan the line's attributes (its ICE candidates among them) four
// times for each pair.
struct LineFormats {
    explicit LineFormats(const pjmedia_sdp_media* line) : m(line), rtp(pjmedia_sdp_transport_is_rtp(line->desc.transport))
    {
        // The arrays below hold PJMEDIA_MAX_SDP_FMT entries, so the count is capped before
        // anything is written into them.
        const unsigned n = std::min(line->desc.fmt_count, PJMEDIA_MAX_SDP_FMT);
        for (unsigned i = 0; i < n; ++i) {
            const std::string_view fmt = line->desc.fmt[i];
            isStatic[i] = isStaticPt(fmt);
            // Static and non-RTP formats are compared by their text alone, so info stays empty for
            // them. Code that needs their attributes has to look them up itself, as
            // isTelephoneEvent does.
            if (!rtp || isStatic[i])
                continue;
            info[i] = fmtInfo(line, fmt);
            // packetizationMode keeps its initial 0 when the parameter is missing, which makes an
            // H264 format without it equal to one that says packetization-mode=0.
            if (info[i].has_rtpmap && pj_iequals(info[i].rtpmap.enc_name, "H264"))
                pjmedia_sdp_fmtp_get_uint(info[i].fmtp, "packetization-mode", &packetizationMode[i]);
        }
    }
    std::string_view fmt(unsigned i) const { return m->desc.fmt[i]; }
    bool isTelephoneEvent(unsigned i) const
    {
        // Uses the stored lookup where the constructor filled one and otherwise searches the
        // line's attributes, since an empty info entry would look like a format without an rtpmap.
        const FmtInfo f = rtp && !isStatic[i] ? info[i] : fmtInfo(m, fmt(i));
        return f.has_rtpmap && pj_iequals(f.rtpmap.enc_name, "telephone-event");
    }

    // Kept as a pointer and read again by fmt() and isTelephoneEvent(), so the media line must
    // outlive this object and its format list must not change meanwhile.
    const pjmedia_sdp_media* m;
    bool rtp;
    bool isStatic[PJMEDIA_MAX_SDP_FMT] = {};
    FmtInfo info[PJMEDIA_MAX_SDP_FMT];
    pj_uint32_t packetizationMode[PJMEDIA_MAX_SDP_FMT] = {}; // H.264's; absent is mode 0
};

// Whether format ia of line a and format ib of line b carry the same codec: equal static payload
// numbers, or equal encoding name (ignoring case), clock rate and channel count; H.264 must also
// agree on its packetization mode (absent is mode 0). Line a's transport says whether the lines are RTP.
bool sameFormat(const LineFormats& a, unsigned ia, const LineFormats& b, unsigned ib)
{
    if (!a.rtp)
        return a.fmt(ia) == b.fmt(ib);
    // One static number is enough to decide by number alone. Static 0 does not match dynamic 96
    // even when 96 is mapped to PCMU/8000.
    if (a.isStatic[ia] || b.isStatic[ib])
        return a.fmt(ia) == b.fmt(ib);
    const FmtInfo& fa = a.info[ia];
    // Line b may be non-RTP while line a is RTP. Its info entries were then not filled in, so the
    // attributes are looked up here.
    const FmtInfo fb = b.rtp ? b.info[ib] : fmtInfo(b.m, b.fmt(ib));
    if (!fa.has_rtpmap || !fb.has_rtpmap)
        return false;
    if (!pj_iequals(fa.rtpmap.enc_name, fb.rtpmap.enc_name) || fa.rtpmap.clock_rate != fb.rtpmap.clock_rate ||
        channels(fa.rtpmap) != channels(fb.rtpmap))
        return false;
    // The two packetization modes describe different ways of splitting the stream into packets, so
    // H264 formats that differ in it are treated as different codecs.
    if (pj_iequals(fa.rtpmap.enc_name, "H264")) {
        pj_uint32_t mb = b.packetizationMode[ib];
        // For a non-RTP line b the stored mode is just the initial 0, so the real value is read
        // from the fmtp text fetched above.
        if (!b.rtp) {
            mb = 0;
            pjmedia_sdp_fmtp_get_uint(fb.fmtp, "packetization-mode", &mb);
        }
        return a.packetizationMode[ia] == mb;
    }
    return true;
}

// The format's attribute with the format number replaced: "<newFmt> <rest>".
pjmedia_sdp_attr* renamedFormatAttr(pj_pool_t* pool, const pjmedia_sdp_attr* a, std::string_view newFmt)
{
    std::string value(newFmt);
    // The rest starts at the blank after the old number, so no separator is added: "100
    // H264/90000" with new format 96 becomes "96 H264/90000".
    value += a->value.substr(firstWord(a->value).size());
    return pjmedia_sdp_attr_create(pool, a->name, value);
}

// The first format of a value of an rtpmap or fmtp attribute.
std::string_view attrFormat(const pjmedia_sdp_attr* a)
{
    return firstWord(a->value);
}

bool isFormatAttr(const pjmedia_sdp_attr* a) { return a->name == "rtpmap" || a->name == "fmtp"; }

// ---- the video clamp on answers -----------------------------------------------------------------

// Brings one answered video line down to what the offered line allows: bandwidth values by position,
// and the H.264 parameters "resolution" and "fps" of every format with fmtp on both sides, unless
// both sides set "level-asymmetry-allowed". An absent value counts as larger than any present one.
void clampVideoAnswer(pj_pool_t* pool, pjmedia_sdp_media* answer, const pjmedia_sdp_media* offer)
{
    // Entries are paired by index and their modifiers are not compared. With two entries in the
    // answer and one in the offer, the second keeps its value.
    unsigned nb = std::min(answer->bandw_count, offer->bandw_count);
    for (unsigned i = 0; i < nb; ++i) {
        if (offer->bandw[i]->value < answer->bandw[i]->value) {
            // The lower value goes into a fresh clone that replaces the pointer, so the entry the
            // line held before is not altered.
            pjmedia_sdp_bandw* b = pjmedia_sdp_bandw_clone(pool, answer->bandw[i]);
            if (!b)
                return;
            b->value = offer->bandw[i]->value;
            answer->bandw[i] = b;
        }
    }
    for (unsigned f = 0; f < answer->desc.fmt_count; ++f) {
        std::string_view fmt = answer->desc.fmt[f];
        // One format number serves for both lookups because matchOffer has already renamed the
        // answer's formats to the offer's numbers. Clamping before that renaming would compare
        // unrelated formats.
        pjmedia_sdp_attr* ours = pjmedia_sdp_media_find_attr(answer, "fmtp", fmt);
        const pjmedia_sdp_attr* theirs = pjmedia_sdp_media_find_attr(offer, "fmtp", fmt);
        pjmedia_sdp_fmtp of, af;
        if (!ours || !theirs || pjmedia_sdp_attr_get_fmtp(ours, &af) != PJ_SUCCESS ||
            pjmedia_sdp_attr_get_fmtp(theirs, &of) != PJ_SUCCESS)
            continue;
        struct Value {
            bool present = false;
            pj_uint32_t v = 0;
        };
        auto read = [](std::string_view text, const char* name) {
            Value r;
            r.present = pjmedia_sdp_fmtp_get_uint(text, name, &r.v);
            return r;
        };
        // An absent side yields the other one, so a limit found just in the offer is added to the
        // answer. With fps=30 here and fps=15 offered the result is 15; with no fps here and 15
        // offered it is also 15.
        auto smaller = [](Value a, Value b) {
            if (!a.present)
                return b;
            if (!b.present)
                return a;
            return a.v <= b.v ? a : b;
        };
        Value res = read(af.fmt_param, "resolution"), fps = read(af.fmt_param, "fps");
        Value lasym = read(af.fmt_param, "level-asymmetry-allowed");
        Value offerLasym = read(of.fmt_param, "level-asymmetry-allowed");
        pjmedia_sdp_fmtp_params offerParams;
        pjmedia_sdp_fmtp_params_parse(of.fmt_param, &offerParams);
        // Both sides must carry a non-zero level-asymmetry-allowed for the answer to keep its own
        // values; one side alone is not enough. An offer without any parameters sets no limit
        // either.
        bool keepOwn = offerParams.count == 0 || (lasym.present && lasym.v != 0 && offerLasym.present && offerLasym.v != 0);
        if (!keepOwn) {
            res = smaller(res, read(of.fmt_param, "resolution"));
            fps = smaller(fps, read(of.fmt_param, "fps"));
        }
        // Write the results back into the answer's own pairs; a text that cannot be rewritten
        // whole (too many pairs, too long) stays as it was.
        pjmedia_sdp_fmtp_params params;
        if (pjmedia_sdp_fmtp_params_parse(af.fmt_param, &params) != PJ_SUCCESS)
            continue;
        // Just values that are present are written, so a parameter missing on both sides is not
        // invented.
        if (res.present && pjmedia_sdp_fmtp_params_set_uint(pool, &params, "resolution", res.v) != PJ_SUCCESS)
            continue;
        if (fps.present && pjmedia_sdp_fmtp_params_set_uint(pool, &params, "fps", fps.v) != PJ_SUCCESS)
            continue;
        char text[PJMEDIA_SDP_FMTP_MAX_LEN + 1];
        int n = pjmedia_sdp_fmtp_params_print(&params, text, sizeof text);
        if (n < 0) {
            PJ_LOG(4, (THIS_FILE, "fmtp of format %.*s too long to rewrite; kept", static_cast<int>(fmt.size()),
                       fmt.data()));
            continue;
        }
        std::string value(fmt);
        value += ' ';
        value.append(text, static_cast<size_t>(n));
        pjmedia_sdp_attr* a = pjmedia_sdp_attr_create(pool, "fmtp", value);
        if (!a)
            continue;
        // The attribute is found by pointer rather than by name and number, so exactly the one
        // that was read above is replaced and its position in the list is kept.
        for (unsigned i = 0; i < answer->attr_count; ++i)
            if (answer->attr[i] == ours)
                answer->attr[i] = a;
    }
}

// ---- answer creation ------------------------------------------------------------------------------

pjmedia_sdp_dir mirror(pjmedia_sdp_dir offered, pjmedia_sdp_dir local)
{
    // The offered direction is seen from the other side and has to be turned round. An offer of
    // sendonly with local sendrecv gives recvonly, but with local sendonly it gives inactive, as
    // neither side would receive. An offer of sendrecv leaves the local direction unchanged.
    bool canSend = local == PJMEDIA_SDP_DIR_SENDRECV || local == PJMEDIA_SDP_DIR_SENDONLY;
    bool canRecv = local == PJMEDIA_SDP_DIR_SENDRECV || local == PJMEDIA_SDP_DIR_RECVONLY;
    switch (offered) {
    case PJMEDIA_SDP_DIR_SENDONLY: return canRecv ? PJMEDIA_SDP_DIR_RECVONLY : PJMEDIA_SDP_DIR_INACTIVE;
    case PJMEDIA_SDP_DIR_RECVONLY: return canSend ? PJMEDIA_SDP_DIR_SENDONLY : PJMEDIA_SDP_DIR_INACTIVE;
    case PJMEDIA_SDP_DIR_INACTIVE: return PJMEDIA_SDP_DIR_INACTIVE;
    default: return local;
    }
}

// Answers one offered line with one local line; PJ_SUCCESS and *answer, or the reason no format
// matched.
pj_status_t matchOffer(pj_pool_t* pool, bool preferRemote, const pjmedia_sdp_session* offerSdp,
                       const pjmedia_sdp_media* offer, const pjmedia_sdp_session* localSdp,
                       const pjmedia_sdp_media* local, pjmedia_sdp_media** answer)
{
    bool rtp = pjmedia_sdp_transport_is_rtp(offer->desc.transport);
    const LineFormats offerFormats(offer), localFormats(local);
    // Pairs (offered format, local format) in the preferred order.
    std::string_view offered[PJMEDIA_MAX_SDP_FMT], mine[PJMEDIA_MAX_SDP_FMT];
    unsigned matched = 0;
    bool codecMatched = false;
    auto take = [&](unsigned oi, unsigned li) {
        const std::string_view o = offer->desc.fmt[oi], l = local->desc.fmt[li];
        // Each number may appear in one pair at most, because the renaming below needs a
        // one-to-one mapping. If offered 96 and 97 both match local 100 alone, the pair 96/100 is
        // kept and 97 is left out.
        for (unsigned i = 0; i < matched; ++i)
            if (offered[i] == o || mine[i] == l)
                return;
        offered[matched] = o;
        mine[matched] = l;
        ++matched;
        // A telephone-event match is kept in the list but does not count as a codec, so a line on
        // which just DTMF events match is refused.
        if (!rtp || !localFormats.isTelephoneEvent(li))
            codecMatched = true;
    };
    // The outer loop sets the order of the answer. If the offer lists 0, 8 and the local line
    // lists 8, 0, this branch yields 0, 8 and the other yields 8, 0.
    if (preferRemote) {
        for (unsigned i = 0; i < offer->desc.fmt_count; ++i)
            for (unsigned j = 0; j < local->desc.fmt_count; ++j)
                if (sameFormat(offerFormats, i, localFormats, j)) {
                    take(i, j);
                    break;
                }
    } else {
        for (unsigned j = 0; j < local->desc.fmt_count; ++j)
            for (unsigned i = 0; i < offer->desc.fmt_count; ++i)
                if (sameFormat(offerFormats, i, localFormats, j)) {
                    take(i, j);
                    break;
                }
    }
    if (!codecMatched) {
        if (!rtp)
            return PJMEDIA_SDPNEG_NOANSUNKNOWN;
        // Separates two reasons for refusal: the offer had real codecs and none matched, or it
        // held nothing but telephone-event.
        bool offerHasCodec = false;
        for (unsigned i = 0; i < offer->desc.fmt_count; ++i)
            offerHasCodec = offerHasCodec || !offerFormats.isTelephoneEvent(i);
        return offerHasCodec ? PJMEDIA_SDPNEG_NOANSCODEC : PJMEDIA_SDPNEG_NOANSTELEVENT;
    }

    pjmedia_sdp_media* m = pjmedia_sdp_media_clone(pool, local);
    if (!m)
        return PJ_ENOMEM;
    m->desc.fmt_count = matched;
    // The answer uses the offer's numbers, even where the local description numbers the same codec
    // differently.
    for (unsigned i = 0; i < matched; ++i)
        m->desc.fmt[i] = pj_strdup_sv(pool, offered[i]);
    // Format attributes of matched formats are renamed to the offer's numbers; the others go.
    unsigned kept = 0;
    for (unsigned i = 0; i < m->attr_count; ++i) {
        pjmedia_sdp_attr* a = m->attr[i];
        if (rtp && isFormatAttr(a)) {
            std::string_view f = attrFormat(a);
            // Looks the attribute up by its local number, since the cloned line still carries
            // local numbering. With the pair 96/100, "rtpmap:100" is found at that pair and
            // rewritten for 96.
            unsigned k = 0;
            while (k < matched && mine[k] != f)
                ++k;
            if (k == matched)
                continue;
            a = mine[k] == offered[k] ? a : renamedFormatAttr(pool, a, offered[k]);
            if (!a)
                return PJ_ENOMEM;
        }
        // The list is compacted in place. This works because kept cannot run ahead of i, so no
        // entry is overwritten before it has been read.
        m->attr[kept++] = a;
    }
    m->attr_count = kept;
    pjmedia_sdp_dir localDir = pjmedia_sdp_media_get_dir(localSdp, local);
    pjmedia_sdp_dir dir = mirror(pjmedia_sdp_media_get_dir(offerSdp, offer), localDir);
    // Written also when the direction is unchanged but the line has no attribute for it, for
    // example when it was set at session level. The answered line then states its own direction.
    if (dir != localDir || pjmedia_sdp_media_find_attr(m, pjmedia_sdp_dir_name(localDir)) == nullptr) {
        pj_status_t st = pjmedia_sdp_media_set_dir(pool, m, dir);
        if (st != PJ_SUCCESS)
            return st;
    }
    *answer = m;
    return PJ_SUCCESS;
}

pj_status_t createAnswer(pj_pool_t* pool, bool preferRemote, const pjmedia_sdp_session* local,
                         const pjmedia_sdp_session* offer, pjmedia_sdp_session** p_answer)
{
    // The clone supplies the session-level fields. Its media list is emptied and refilled from the
    // offer, so the answer has one line for each offered line, in the same order, as RFC 3264
    // requires.
    pjmedia_sdp_session* answer = pjmedia_sdp_session_clone(pool, local);
    if (!answer)
        return PJ_ENOMEM;
    answer->media_count = 0;
    // Marks local lines already spent, so two offered audio lines cannot both be answered by the
    // same local one.
    bool used[PJMEDIA_MAX_SDP_MEDIA] = {};
    bool offeredActive = false, answeredActive = false;
    pj_status_t lastError = PJMEDIA_SDPNEG_NOANSCODEC;
    for (unsigned i = 0; i < offer->media_count; ++i) {
        const pjmedia_sdp_media* om = offer->media[i];
        pjmedia_sdp_media* am = nullptr;
        if (om->desc.port != 0) {
            offeredActive = true;
            for (unsigned j = 0; j < local->media_count && !am; ++j) {
                const pjmedia_sdp_media* lm = local->media[j];
                // Port 0 marks a disabled line, which cannot answer anything. Media type and
                // transport have to agree before formats are compared.
                if (used[j] || lm->desc.port == 0 || lm->desc.media != om->desc.media ||
                    pjmedia_sdp_transport_cmp(lm->desc.transport, om->desc.transport) != PJ_SUCCESS)
                    continue;
                pj_status_t st = matchOffer(pool, preferRemote, offer, om, local, lm, &am);
                if (st == PJ_SUCCESS)
                    used[j] = true;
                else
                    lastError = st;
            }
        }
        if (am) {
            answeredActive = true;
            if (am->desc.media == "video")
                clampVideoAnswer(pool, am, om);
        } else {
            am = pjmedia_sdp_media_clone_deactivate(pool, om); // rejected: same line with port 0
            if (!am)
                return PJ_ENOMEM;
        }
        answer->media[answer->media_count++] = am;
    }
    // Refusing some lines is a normal answer: an offer of audio and video against local audio
    // succeeds with video at port 0. An offer whose lines are all disabled succeeds too.
    if (offeredActive && !answeredActive)
        return lastError;
    *p_answer = answer;
    return PJ_SUCCESS;
}

// ---- answer processing ----------------------------------------------------------------------------

pj_status_t processAnswer(pj_pool_t* pool, const pjmedia_sdp_session* offer, const pjmedia_sdp_session* answer,
                          bool allowAsym, pjmedia_sdp_session** p_active)
{
    // Answer lines belong to offer lines by position, so a different count leaves no way to pair
    // them.
    if (answer->media_count != offer->media_count)
        return PJMEDIA_SDPNEG_EMISMEDIA;
    // The result starts as a copy of the offer and is narrowed line by line, which keeps this
    // side's own payload numbers and attributes.
    pjmedia_sdp_session* active = pjmedia_sdp_session_clone(pool, offer);
    if (!active)
        return PJ_ENOMEM;
    bool offeredActive = false, anyActive = false;
    for (unsigned i = 0; i < offer->media_count; ++i) {
        const pjmedia_sdp_media* om = offer->media[i];
        const pjmedia_sdp_media* am = answer->media[i];
        pjmedia_sdp_media* lm = active->media[i];
        if (am->desc.media != om->desc.media)
            return PJMEDIA_SDPNEG_EINVANSMEDIA;
        if (pjmedia_sdp_transport_cmp(am->desc.transport, om->desc.transport) != PJ_SUCCESS)
            return PJMEDIA_SDPNEG_EINVANSTP;
        // A line this side offered as disabled stays disabled whatever port the answer gives. Its
        // media type and transport have been checked by then all the same.
        if (om->desc.port == 0)
            continue;
        offeredActive = true;
        if (am->desc.port == 0) {
            pjmedia_sdp_media_deactivate(pool, lm);
            continue;
        }
        // Formats the answer accepted, in its order; with allow_asym the rest follow.
        std::string_view kept[PJMEDIA_MAX_SDP_FMT];
        unsigned n = 0;
        const LineFormats answerFormats(am), offerFormats(om);
        // The outer loop runs over the answer, so its preference decides. An offer of 96, 0, 8
        // answered with 8, 0 gives kept = 8, 0; with allowAsym the remaining 96 is added behind
        // them.
        for (unsigned a = 0; a < am->desc.fmt_count; ++a)
            for (unsigned o = 0; o < om->desc.fmt_count; ++o)
                if (sameFormat(answerFormats, a, offerFormats, o) &&
                    std::find(kept, kept + n, om->desc.fmt[o]) == kept + n) {
                    kept[n++] = om->desc.fmt[o];
                    break;
                }
        // An accepted port without a common format disables this line and is not an error in
        // itself; the other lines may still succeed.
        if (n == 0) {
            pjmedia_sdp_media_deactivate(pool, lm);
            continue;
        }
        if (allowAsym)
            for (unsigned o = 0; o < om->desc.fmt_count && n < PJMEDIA_MAX_SDP_FMT; ++o)
                if (std::find(kept, kept + n, om->desc.fmt[o]) == kept + n)
                    kept[n++] = om->desc.fmt[o];
        lm->desc.fmt_count = n;
        for (unsigned k = 0; k < n; ++k)
            lm->desc.fmt[k] = pj_strdup_sv(pool, kept[k]);
        if (pjmedia_sdp_transport_is_rtp(lm->desc.transport)) {
            unsigned keptAttr = 0;
            for (unsigned a = 0; a < lm->attr_count; ++a) {
                pjmedia_sdp_attr* at = lm->attr[a];
                // The rtpmap and fmtp attributes of dropped formats go with them; other attributes
                // stay on the line.
                if (isFormatAttr(at) && std::find(kept, kept + n, attrFormat(at)) == kept + n)
                    continue;
                lm->attr[keptAttr++] = at;
            }
            lm->attr_count = keptAttr;
        }
        pjmedia_sdp_dir localDir = pjmedia_sdp_media_get_dir(offer, om);
        // The answer's direction is the remote view, so it is mirrored against what was offered:
        // sendrecv answered with recvonly becomes sendonly here.
        pjmedia_sdp_dir dir = mirror(pjmedia_sdp_media_get_dir(answer, am), localDir);
        if (dir != localDir) {
            pj_status_t st = pjmedia_sdp_media_set_dir(pool, lm, dir);
            if (st != PJ_SUCCESS)
                return st;
        }
        anyActive = true;
    }
    // Fails when at least one enabled line was offered and none survived, whether through port 0
    // or for lack of a common format.
    if (offeredActive && !anyActive)
        return PJMEDIA_SDPNEG_EANSNOMEDIA;
    *p_active = active;
    return PJ_SUCCESS;
}

} // namespace

const char* pjmedia_sdp_neg_state_str(pjmedia_sdp_neg_state state)
{
    switch (state) {
    case PJMEDIA_SDP_NEG_STATE_NULL: return "STATE_NULL";
    case PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER: return "STATE_LOCAL_OFFER";
    case PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER: return "STATE_REMOTE_OFFER";
    case PJMEDIA_SDP_NEG_STATE_WAIT_NEGO: return "STATE_WAIT_NEGO";
    case PJMEDIA_SDP_NEG_STATE_DONE: return "STATE_DONE";
    }
    return "<?UNKNOWN?>";
}

pj_status_t pjmedia_sdp_neg_create_w_local_offer(pj_pool_t* pool, const pjmedia_sdp_session* local,
                                                 pjmedia_sdp_neg** p_neg)
{
    pjmedia_sdp_errno_init();
    if (!pool || !p_neg)
        return PJ_EINVAL;
    auto* neg = pj_pool_new<pjmedia_sdp_neg>(pool);
    if (!neg)
        return PJ_ENOMEM;
    pj_status_t st = takeCopy(pool, local, &neg->initial_sdp);
    if (st != PJ_SUCCESS)
        return st;
    neg->neg_local_sdp = pjmedia_sdp_session_clone(pool, neg->initial_sdp);
    neg->state = PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER;
    *p_neg = neg;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_neg_create_w_remote_offer(pj_pool_t* pool, const pjmedia_sdp_session* initial,
                                                  const pjmedia_sdp_session* remote, pjmedia_sdp_neg** p_neg)
{
    pjmedia_sdp_errno_init();
    if (!pool || !p_neg)
        return PJ_EINVAL;
    auto* neg = pj_pool_new<pjmedia_sdp_neg>(pool);
    if (!neg)
        return PJ_ENOMEM;
    pj_status_t st = takeCopy(pool, remote, &neg->neg_remote_sdp);
    if (st != PJ_SUCCESS)
        return st;
    if (initial) {
        st = takeCopy(pool, initial, &neg->initial_sdp);
        if (st != PJ_SUCCESS)
            return st;
        neg->neg_local_sdp = pjmedia_sdp_session_clone(pool, neg->initial_sdp);
        // Both sides are already known, so negotiate can follow at once. Without an initial
        // description the caller must first supply one through pjmedia_sdp_neg_set_local_answer.
        neg->state = PJMEDIA_SDP_NEG_STATE_WAIT_NEGO;
    } else {
        neg->state = PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER;
    }
    *p_neg = neg;
    return PJ_SUCCESS;
}

void pjmedia_sdp_neg_set_prefer_remote_codec_order(pjmedia_sdp_neg* neg, bool prefer_remote)
{
    if (neg)
        neg->prefer_remote_codec_order = prefer_remote;
}

pjmedia_sdp_neg_state pjmedia_sdp_neg_get_state(const pjmedia_sdp_neg* neg)
{
    return neg ? neg->state : PJMEDIA_SDP_NEG_STATE_NULL;
}

namespace {
// Shared tail of the four getters. The caller receives the negotiator's own pointer, not a copy,
// and *out is left untouched when the description is missing.
pj_status_t answerWith(const pjmedia_sdp_session* s, pj_status_t missing, const pjmedia_sdp_session** out)
{
    pjmedia_sdp_errno_init();
    if (!out)
        return PJ_EINVAL;
    if (!s)
        return missing;
    *out = s;
    return PJ_SUCCESS;
}
} // namespace

pj_status_t pjmedia_sdp_neg_get_active_local(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp)
{
    return neg ? answerWith(neg->active_local_sdp, PJMEDIA_SDPNEG_ENOACTIVE, sdp) : PJ_EINVAL;
}

pj_status_t pjmedia_sdp_neg_get_active_remote(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp)
{
    return neg ? answerWith(neg->active_remote_sdp, PJMEDIA_SDPNEG_ENOACTIVE, sdp) : PJ_EINVAL;
}

pj_status_t pjmedia_sdp_neg_get_neg_local(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp)
{
    return neg ? answerWith(neg->neg_local_sdp, PJMEDIA_SDPNEG_ENONEG, sdp) : PJ_EINVAL;
}

pj_status_t pjmedia_sdp_neg_get_neg_remote(const pjmedia_sdp_neg* neg, const pjmedia_sdp_session** sdp)
{
    return neg ? answerWith(neg->neg_remote_sdp, PJMEDIA_SDPNEG_ENONEG, sdp) : PJ_EINVAL;
}

bool pjmedia_sdp_neg_was_answer_remote(const pjmedia_sdp_neg* neg) { return neg && neg->answer_was_remote; }

bool pjmedia_sdp_neg_has_local_answer(const pjmedia_sdp_neg* neg)
{
    // True while a local description waits to be matched against a remote offer, and false when
    // the stored answer came from the remote side.
    return neg && neg->state == PJMEDIA_SDP_NEG_STATE_WAIT_NEGO && !neg->has_remote_answer && neg->neg_local_sdp;
}

pj_status_t pjmedia_sdp_neg_modify_local_offer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* local)
{
    pjmedia_sdp_errno_init();
    if (!pool || !neg)
        return PJ_EINVAL;
    if (neg->state != PJMEDIA_SDP_NEG_STATE_DONE)
        return PJMEDIA_SDPNEG_EINSTATE;
    if (!neg->active_local_sdp)
        return PJMEDIA_SDPNEG_ENOACTIVE;
    pjmedia_sdp_session* offer = nullptr;
    if (pj_status_t st = takeCopy(pool, local, &offer); st != PJ_SUCCESS)
        return st;
    // A new offer within a session keeps the origin that identifies it and raises the version by
    // one, so active version 5 is offered as 6. The identity in the caller's description is
    // overwritten.
    const pjmedia_sdp_session* old = neg->active_local_sdp;
    offer->origin.user = old->origin.user;
    offer->origin.id = old->origin.id;
    offer->origin.net_type = old->origin.net_type;
    offer->origin.addr_type = old->origin.addr_type;
    offer->origin.addr = old->origin.addr;
    offer->origin.version = old->origin.version + 1;
    // A later offer may not have fewer media lines than the session already has. With three active
    // lines and two handed in, the third is appended as a disabled line so positions stay aligned.
    for (unsigned i = offer->media_count; i < old->media_count; ++i) {
        pjmedia_sdp_media* m = pjmedia_sdp_media_clone_deactivate(pool, old->media[i]);
        if (!m)
            return PJ_ENOMEM;
        offer->media[offer->media_count++] = m;
    }
    // The negotiator is changed from here on, after the steps that can fail, so an error above
    // leaves it in DONE. The active pair stays in place until the new exchange succeeds.
    neg->neg_local_sdp = offer;
    neg->neg_remote_sdp = nullptr;
    neg->has_remote_answer = false;
    neg->state = PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_neg_send_local_offer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session** offer)
{
    pjmedia_sdp_errno_init();
    if (!pool || !neg || !offer)
        return PJ_EINVAL;
    // An offer that is already pending is handed out again unchanged, so repeated calls return the
    // same description.
    if (neg->state == PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER) {
        *offer = neg->neg_local_sdp;
        return PJ_SUCCESS;
    }
    if (neg->state != PJMEDIA_SDP_NEG_STATE_DONE)
        return PJMEDIA_SDPNEG_EINSTATE;
    if (!neg->active_local_sdp)
        return PJMEDIA_SDPNEG_ENOACTIVE;
    // Offers the active description again as it stands; unlike pjmedia_sdp_neg_modify_local_offer,
    // the origin version is not raised.
    neg->neg_local_sdp = pjmedia_sdp_session_clone(pool, neg->active_local_sdp);
    if (!neg->neg_local_sdp)
        return PJ_ENOMEM;
    neg->neg_remote_sdp = nullptr;
    neg->has_remote_answer = false;
    neg->state = PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER;
    *offer = neg->neg_local_sdp;
    return PJ_SUCCESS;
}

namespace {
// The common step of the calls that hand in one side of an exchange: the state must be from, and a
// validated copy of sdp goes into *slot.
pj_status_t takeInState(pj_pool_t* pool, pjmedia_sdp_neg* neg, pjmedia_sdp_neg_state from,
                        const pjmedia_sdp_session* sdp, pjmedia_sdp_session* pjmedia_sdp_neg::*slot)
{
    pjmedia_sdp_errno_init();
    if (!pool || !neg)
        return PJ_EINVAL;
    if (neg->state != from)
        return PJMEDIA_SDPNEG_EINSTATE;
    // The state is not advanced here. Callers do that after success, so a refused description can
    // be followed by another attempt in the same state.
    return takeCopy(pool, sdp, &(neg->*slot));
}
} // namespace

pj_status_t pjmedia_sdp_neg_set_remote_answer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* remote)
{
    pj_status_t st = takeInState(pool, neg, PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER, remote, &pjmedia_sdp_neg::neg_remote_sdp);
    if (st != PJ_SUCCESS)
        return st;
    neg->has_remote_answer = true;
    neg->state = PJMEDIA_SDP_NEG_STATE_WAIT_NEGO;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_neg_set_remote_offer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* remote)
{
    pj_status_t st = takeInState(pool, neg, PJMEDIA_SDP_NEG_STATE_DONE, remote, &pjmedia_sdp_neg::neg_remote_sdp);
    if (st != PJ_SUCCESS)
        return st;
    // Drops any local description left over, so the new offer cannot be paired with one from an
    // earlier exchange.
    neg->neg_local_sdp = nullptr;
    neg->has_remote_answer = false;
    neg->state = PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_neg_set_local_answer(pj_pool_t* pool, pjmedia_sdp_neg* neg, const pjmedia_sdp_session* local)
{
    pj_status_t st = takeInState(pool, neg, PJMEDIA_SDP_NEG_STATE_REMOTE_OFFER, local, &pjmedia_sdp_neg::neg_local_sdp);
    if (st != PJ_SUCCESS)
        return st;
    // Filled once, when the negotiator was created from a remote offer without a local
    // description. Later answers leave it alone.
    if (!neg->initial_sdp)
        neg->initial_sdp = pjmedia_sdp_session_clone(pool, neg->neg_local_sdp);
    // The description stored here is the raw material for the answer, not the answer itself.
    // has_remote_answer is still false, so negotiate builds the final one with createAnswer.
    neg->state = PJMEDIA_SDP_NEG_STATE_WAIT_NEGO;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_neg_cancel_offer(pjmedia_sdp_neg* neg)
{
    pjmedia_sdp_errno_init();
    if (!neg)
        return PJ_EINVAL;
    if (neg->state != PJMEDIA_SDP_NEG_STATE_LOCAL_OFFER)
        return PJMEDIA_SDPNEG_EINSTATE;
    neg->neg_local_sdp = nullptr;
    neg->neg_remote_sdp = nullptr;
    neg->has_remote_answer = false;
    // Falls back to the session agreed earlier, if there is one. Otherwise the state is NULL,
    // which none of the calls here leaves again, so a new negotiator is needed.
    neg->state = neg->active_local_sdp ? PJMEDIA_SDP_NEG_STATE_DONE : PJMEDIA_SDP_NEG_STATE_NULL;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_sdp_neg_negotiate(pj_pool_t* pool, pjmedia_sdp_neg* neg, pj_bool_t allow_asym)
{
    pjmedia_sdp_errno_init();
    if (!pool || !neg)
        return PJ_EINVAL;
    if (neg->state != PJMEDIA_SDP_NEG_STATE_WAIT_NEGO)
        return PJMEDIA_SDPNEG_EINSTATE;
    pj_status_t st;
    if (neg->has_remote_answer) {
        pjmedia_sdp_session* active = nullptr;
        st = processAnswer(pool, neg->neg_local_sdp, neg->neg_remote_sdp, allow_asym != 0, &active);
        if (st == PJ_SUCCESS) {
            // The active pair is assigned after success alone, so a rejected renegotiation keeps
            // the running session's descriptions.
            neg->active_local_sdp = active;
            neg->active_remote_sdp = neg->neg_remote_sdp;
        }
    } else {
        pjmedia_sdp_session* answer = nullptr;
        st = createAnswer(pool, neg->prefer_remote_codec_order, neg->neg_local_sdp, neg->neg_remote_sdp, &answer);
        if (st == PJ_SUCCESS) {
            // A later answer is a new version of this side's description.
            if (neg->active_local_sdp) {
                // The first answer keeps the origin of the local description. Later ones take over
                // the user and id in use and add one to the version, so active version 3 leads to
                // 4.
                const auto& o = neg->active_local_sdp->origin;
                answer->origin.user = o.user;
                answer->origin.id = o.id;
                answer->origin.version = o.version + 1;
            }
            neg->active_local_sdp = answer;
            neg->active_remote_sdp = neg->neg_remote_sdp;
        }
    }
    if (st != PJ_SUCCESS)
        PJ_LOG(4, (THIS_FILE, "SDP negotiation failed: %s", pj_strerror(st).c_str()));
    // Whatever the outcome, the exchange is over.
    neg->answer_was_remote = neg->has_remote_answer;
    neg->has_remote_answer = false;
    neg->neg_local_sdp = nullptr;
    neg->neg_remote_sdp = nullptr;
    // After a failure the state is still DONE if an earlier exchange succeeded, so callers must
    // check the returned status and not the state to learn how this one went.
    neg->state = neg->active_local_sdp ? PJMEDIA_SDP_NEG_STATE_DONE : PJMEDIA_SDP_NEG_STATE_NULL;
    return st;
}
