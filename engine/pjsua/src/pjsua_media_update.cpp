// The media update after an offer/answer exchange: per line, stream information from the negotiated
// descriptions; a stream is restarted only when something that matters changed, otherwise it is
// moved to the peer's new address. Video lines get their encoding and decoding sizes from the two
// sides' video profiles first.
#include "pjsua_internal.h"
#include "pjsua_media.h"
#include "pjsua_vid_int.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjmedia-sdp/sdp_ktrl.h"
#include "pjmedia-sdp/sdp_neg.h"
#include "pjmedia-srtp/transport_srtp.h"
#include "pjmedia/transport.h"
#include "pjmedia/vid_resolution.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pjsua_detail {
namespace {

// Brings the streams of a call in line with a finished offer/answer exchange.
// media_channel_update_call first reads the line roles and drops surplus lines, then handles the
// provisional lines one by one as audio, video or data. While it works, call->media still
// describes the previous state, which the change tests compare against; at the end the provisional
// lines are copied over it. For a line, the old stream stops before its transport is started, and
// a new stream is created after that. A failing line is reported and the others go on; the whole
// update fails when no line succeeded.
constexpr const char* THIS_FILE = "pjsua_media.c";

const char* dir_name(pjmedia_dir dir)
{
    switch (dir) {
    case PJMEDIA_DIR_ENCODING: return "sendonly";
    case PJMEDIA_DIR_DECODING: return "recvonly";
    case PJMEDIA_DIR_ENCODING_DECODING: return "sendrecv";
    default: return "inactive";
    }
}

// The media names must match exactly. An "application" line gets a type of its own, but the update
// has no branch for it and logs it like an unknown one.
pjmedia_type line_type(const pjmedia_sdp_media* m)
{
    if (m->desc.media == "audio")
        return PJMEDIA_TYPE_AUDIO;
    if (m->desc.media == "video")
        return PJMEDIA_TYPE_VIDEO;
    if (m->desc.media == "application")
        return PJMEDIA_TYPE_APPLICATION;
    return PJMEDIA_TYPE_UNKNOWN;
}

// The guards both change tests share: a new line, another type or direction, or no stream yet.
bool line_is_new(const Call* call, unsigned mi, pjmedia_type type, pjmedia_dir dir, bool has_stream)
{
    // Entries from med_cnt on are not in use, so their contents must not be compared.
    if (mi >= call->med_cnt)
        return true;
    const CallMedia& old = call->media[mi];
    // A missing stream counts as new only when the line has a direction; an inactive line without
    // a stream is in its proper state.
    return old.type != type || old.dir != dir || (!has_stream && dir != PJMEDIA_DIR_NONE);
}

// A set of parameters on one side alone is a change, and none on both sides is not. The format
// parameters are compared too, so a different fmtp restarts the audio even when the codec stays
// the same.
bool codec_param_changed(const std::optional<pjmedia_codec_param>& a, const std::optional<pjmedia_codec_param>& b)
{
    if (a.has_value() != b.has_value())
        return true;
    if (!a)
        return false;
    return a->frm_per_pkt != b->frm_per_pkt || a->vad != b->vad || a->cng != b->cng || a->plc != b->plc ||
           a->penh != b->penh || a->dec_fmtp != b->dec_fmtp || a->enc_fmtp != b->enc_fmtp;
}

// Makes a peer that spells a codec "pcmu" in one description and "PCMU" in the next count as
// unchanged, so the audio is not interrupted for it.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Audio: what makes a running stream restart (the remote address does not).
bool aud_changed(const Call* call, unsigned mi, const CallMedia* m, const pjmedia_stream_info& si, bool* tp_changed)
{
    *tp_changed = false;
    if (line_is_new(call, mi, PJMEDIA_TYPE_AUDIO, si.dir, m->aud_stream != nullptr))
        return true;
    // Reached without a stream only when the line was inactive and stays so: there is nothing to
    // restart or to move.
    if (!m->aud_stream)
        return false;
    pjmedia_stream_info old;
    // If the backend cannot tell what the stream was started with, the stream is restarted, as it
    // cannot be shown to match.
    if (!pjsua_media_backend_get().pjmedia_stream_get_info(m->aud_stream, &old))
        return true;
    *tp_changed = !(old.rem_addr == si.rem_addr);
    return !iequals(old.fmt.encoding_name, si.fmt.encoding_name) || old.fmt.clock_rate != si.fmt.clock_rate ||
           old.fmt.channel_cnt != si.fmt.channel_cnt || old.tx_pt != si.tx_pt || old.rx_pt != si.rx_pt ||
           old.tx_event_pt != si.tx_event_pt || old.rx_event_pt != si.rx_event_pt ||
           codec_param_changed(old.param, si.param);
}

// Video: codec name, payload types, the encoding format detail and both format parameters.
bool vid_changed(const Call* call, unsigned mi, const CallMedia* m, const pjmedia_vid_stream_info& si,
                 bool* tp_changed)
{
    *tp_changed = false;
    if (line_is_new(call, mi, PJMEDIA_TYPE_VIDEO, si.dir, m->vid_stream != nullptr))
        return true;
    // As for audio: an inactive line that stays inactive has nothing to restart.
    if (!m->vid_stream)
        return false;
    pjmedia_vid_stream_info old;
    if (!pjsua_media_backend_get().pjmedia_vid_stream_get_info(m->vid_stream, &old))
        return true;
    *tp_changed = !(old.rem_addr == si.rem_addr);
    // The has_value comparison also protects the code below: once it has passed and the new
    // information has parameters, the old one has them too and both can be dereferenced.
    if (!iequals(old.codec_info.encoding_name, si.codec_info.encoding_name) || old.tx_pt != si.tx_pt ||
        old.rx_pt != si.rx_pt || old.codec_param.has_value() != si.codec_param.has_value())
        return true;
    if (!si.codec_param)
        return false;
    const pjmedia_vid_codec_param& a = *old.codec_param;
    const pjmedia_vid_codec_param& b = *si.codec_param;
    // enc_fmt holds the size, frame rate and bit rates, so a newly negotiated encoding size
    // restarts the stream. The decoding format is not compared; a change of the decoding size
    // alone leaves the stream running.
    return !(a.enc_fmt == b.enc_fmt) || a.dec_fmtp != b.dec_fmtp || a.enc_fmtp != b.enc_fmtp;
}

// A local hold takes precedence over the direction. Receiving only, without a local hold, means
// that the peer does not take this side's media, which is shown as a remote hold. Lines without
// direction do not come here, they go through set_line_none.
pjsua_call_media_status media_state(const Call* call, pjmedia_dir dir)
{
    if (call->local_hold)
        return PJSUA_CALL_MEDIA_LOCAL_HOLD;
    if (dir == PJMEDIA_DIR_DECODING)
        return PJSUA_CALL_MEDIA_REMOTE_HOLD;
    return PJSUA_CALL_MEDIA_ACTIVE;
}

pjmedia_rect_size res_size(int res_id)
{
    pjmedia_rect_size s;
    pjmedia_resolution_id_to_size(res_id, &s.w, &s.h);
    return s;
}

// Width and height are limited separately, so the result can have another shape than both inputs:
// 1280x720 and 720x1280 give 720x720.
pjmedia_rect_size min_size(pjmedia_rect_size a, pjmedia_rect_size b) { return {std::min(a.w, b.w), std::min(a.h, b.h)}; }
// Rounds both sides down to a multiple of 4, so a limit is not exceeded: 405x720 becomes 404x720.
pjmedia_rect_size round4(pjmedia_rect_size a) { return {a.w / 4 * 4, a.h / 4 * 4}; }

const char* cpu_family_name(int family)
{
    switch (family) {
    case 1: return "neon";
    case 2: return "armv5te";
    case 3: return "armv6";
    case 4: return "armv6t2";
    case 5: return "intelx86";
    default: return "unknown";
    }
}

const char* chip_vendor_name(int vendor)
{
    switch (vendor) {
    case 1: return "mtk";
    case 2: return "qcom";
    case 3: return "intel";
    default: return "unknown";
    }
}

// The whole value must be a number: "30" is accepted, "30fps" and an empty value are not. On false
// *value may still have been overwritten, so callers must test the result before using it.
bool fmtp_uint(const pjmedia_codec_fmtp& fmtp, std::string_view name, unsigned* value)
{
    const std::string* v = fmtp.find(name);
    if (!v || v->empty())
        return false;
    auto r = std::from_chars(v->data(), v->data() + v->size(), *value);
    return r.ec == std::errc() && r.ptr == v->data() + v->size();
}

// Stops the stream of line mi in use. The provisional line may hold the same stream handles under
// another transport (then the stop does not hand them over): they are gone with the stream.
void stop_line(Call* call, unsigned mi)
{
    CallMedia& used = call->media[mi];
    // The handles are remembered before the stop, because the stop may clear them and the
    // provisional line has to be compared with what was there.
    const auto aud = used.aud_stream;
    const auto vid = used.vid_stream;
    const auto dat = used.dat_stream;
    stop_media_stream(call, mi);
    // The line may exist only among the lines in use, when the call now has fewer lines; then
    // there is no provisional copy to clean.
    if (mi >= call->med_prov_cnt)
        return;
    CallMedia& prov = call->media_prov[mi];
    // The provisional handle is dropped only if it is the same stream and the stop really removed
    // it from the line in use. Without this the provisional line would keep a pointer to a
    // destroyed stream, and the change test or the channel update would use it.
    if (aud && prov.aud_stream == aud && !used.aud_stream)
        prov.aud_stream = nullptr;
    if (vid && prov.vid_stream == vid && !used.vid_stream) {
        prov.vid_stream = nullptr;
        // The window ids belong to the stopped video and must not be taken for windows of the next
        // stream.
        prov.vid_cap_win = prov.vid_rdr_win = PJSUA_INVALID_ID;
    }
    if (dat && prov.dat_stream == dat && !used.dat_stream)
        prov.dat_stream = nullptr;
}

// The line's transport is told of the negotiated pair and runs; false after a reported failure.
bool start_transport(Call* call, unsigned mi, CallMedia* m, pj_pool_t* pool, const pjmedia_sdp_session* local,
                     const pjmedia_sdp_session* remote, int kind)
{
    // Runs for inactive lines too, and before a new stream is created. On failure the caller
    // leaves the line at once; its old stream may already be stopped by then.
    const pj_status_t st = pjsua_media_backend_get().pjmedia_transport_media_start(m->tp, pool, local, remote, mi);
    if (st != PJ_SUCCESS) {
        media_failure(call, mi, kind, kind == 0 ? "audio_transport_media_start" : "video_transport_media_start",
                      "Failed|", st, "pjmedia_transport_media_start() failed for call_id %d media %d");
        return false;
    }
    m->tp_st = PJSUA_MED_TP_RUNNING;
    // The peer's SRTP use, for a transport this line may get later (the stricter use wins).
    pjmedia_srtp_info srtp;
    if (pjmedia_transport_srtp_get_info(m->tp, &srtp) == PJ_SUCCESS)
        m->rem_srtp_use = srtp.peer_use;
    return true;
}

// A line without a direction: no stream, state none.
void set_line_none(CallMedia* m)
{
    m->dir = PJMEDIA_DIR_NONE;
    m->state = PJSUA_CALL_MEDIA_NONE;
}

// Audio line of the update.
void update_audio(Call* call, unsigned mi, CallMedia* m, pj_pool_t* pool, const pjmedia_sdp_session* local,
                  const pjmedia_sdp_session* remote, bool* updated)
{
    pjsua_media_backend& be = pjsua_media_backend_get();
    pjmedia_stream_info si;
    pj_status_t st = be.pjmedia_stream_info_from_sdp(&si, pool, local, remote, mi);
    if (st != PJ_SUCCESS) {
        media_failure(call, mi, 0, "audio_stream_info_from_sdp", "Failed|", st,
                      "pjmedia_stream_info_from_sdp() failed for call_id %d media %d");
        return;
    }
    bool tp_changed = false;
    // With force_restart set the comparison is skipped and tp_changed stays false, which does no
    // harm because a restarted stream takes the new address anyway.
    const bool changed = media_update_settings().force_restart || aud_changed(call, mi, m, si, &tp_changed);
    if (changed)
        stop_line(call, mi);
    else
        PJ_LOG(4, (THIS_FILE, "Call %d: stream #%d (audio) unchanged.", call->index, mi));

    if (!start_transport(call, mi, m, pool, local, remote, 0))
        return;
    // An inactive line is a valid result: it reaches the end of the function and counts as
    // updated.
    if (si.dir == PJMEDIA_DIR_NONE) {
        set_line_none(m);
    } else {
        if (changed) {
            // The last argument tells whether media may start at once or the call is still being
            // set up.
            st = pjsua_aud_channel_update(m, pool, &si, local, remote, call_media_start_now(call));
            if (st != PJ_SUCCESS) {
                media_failure(call, mi, 0, "audio_channel_update", "", st,
                              "pjsua_aud_channel_update() failed for call_id %d media %d");
                return;
            }
        } else if (tp_changed) {
            // The codec is the same and just the peer moved, so the running stream gets the new
            // address and the audio goes on without a restart.
            st = pjsua_aud_channel_update_transport(m, &si);
            if (st != PJ_SUCCESS) {
                media_failure(call, mi, 0, "audio_channel_update_transport", "", st,
                              "pjsua aud transport update failed for call_id %d media %d");
                return;
            }
        }
        m->dir = si.dir;
        m->state = media_state(call, si.dir);
        PJ_LOG(4, (THIS_FILE, "Audio updated, stream #%d: %s (%s)", mi, si.fmt.encoding_name.c_str(),
                   dir_name(si.dir)));
        // The first active audio line becomes the call's audio line. This relies on audio_idx
        // having been set to -1 at the start of the update.
        if (call->audio_idx < 0)
            call->audio_idx = static_cast<int>(mi);
    }
    *updated = true;
}

// Data line of the pseudo role.
void update_data(Call* call, unsigned mi, CallMedia* m, pj_pool_t* pool, const pjmedia_sdp_session* local,
                 const pjmedia_sdp_session* remote, bool* updated)
{
    pjsua_media_backend& be = pjsua_media_backend_get();
    pjmedia_dat_stream_info si;
    pj_status_t st = be.pjmedia_dat_stream_info_from_sdp(&si, pool, local, remote, mi);
    if (st != PJ_SUCCESS) {
        media_failure(call, mi, 1, "video_stream_info_from_sdp", "Failed|", st,
                      "pjmedia_dat_stream_info_from_sdp() failed for call_id %d media %d");
        return;
    }
    // Unlike audio and video, a data line is not tested for changes beforehand and no stream is
    // stopped here; the existing one is kept and redirected below.
    if (!start_transport(call, mi, m, pool, local, remote, 1))
        return;
    if (si.dir == PJMEDIA_DIR_NONE) {
        set_line_none(m);
        *updated = true;
        return;
    }
    m->dir = si.dir;
    m->state = media_state(call, si.dir);
    *updated = true;
    // A stream that already sends to this address needs nothing more, and the ready callback is
    // not repeated. The line was marked as updated above, so this return counts as a success.
    if (m->dat_stream && m->dat_stream->info.rem_addr == si.rem_addr)
        return;
    // Creates the stream when the line has none and otherwise works on the existing one, which is
    // why the pointer is passed by address.
    st = be.pjmedia_data_stream_update(call->index, &m->dat_stream, m->tp);
    if (st == PJ_SUCCESS && m->dat_stream) {
        m->dat_stream->info = si;
        st = pjsua_dat_channel_update_transport(m, &si);
    } else if (st == PJ_SUCCESS) {
        // A backend that reports success but leaves no stream is turned into an error, so the
        // failure is reported and the ready callback does not get a null stream.
        st = PJ_ENOTFOUND;
    }
    if (st != PJ_SUCCESS) {
        media_failure(call, mi, 1, "video_channel_update_transport", "Failed|", st,
                      "pjsua vid transport update failed for call_id %d media %d");
        return;
    }
    // Called for a new stream and after a change of address, once the stream has its new
    // information and has been pointed at the peer.
    if (const auto cb = var().cfg.cb.on_dat_channel_ready)
        cb(call->index, m->dat_stream);
}

// The video part of one main or slides line: returns 0, or -1 after a failure already reported.
int update_video_line(Call* call, unsigned mi, CallMedia* m, pj_pool_t* pool, pjmedia_vid_stream_info* si,
                      const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote)
{
    // Must come before the change test, which compares the encoding format written here. With the
    // order reversed, the raw size from the description would be compared with the negotiated one
    // and the video could restart without need. It also requires si->codec_param to be set.
    vid_negotiate_resolution(call, si);

    bool tp_changed = false;
    const bool changed = vid_changed(call, mi, m, *si, &tp_changed);
    if (changed)
        stop_line(call, mi);
    else
        PJ_LOG(4, (THIS_FILE, "Call %d: stream #%d (video) unchanged.", call->index, mi));

    if (!start_transport(call, mi, m, pool, local, remote, 1))
        return -1;
    // If the line was active before, the change of direction has already stopped its stream above,
    // so just the state is left to set.
    if (si->dir == PJMEDIA_DIR_NONE) {
        set_line_none(m);
        return 0;
    }
    pj_status_t st = PJ_SUCCESS;
    if (changed) {
        st = pjsua_vid_channel_update(m, pool, si, local, remote, call_media_start_now(call));
        if (st != PJ_SUCCESS) {
            media_failure(call, mi, 1, "video_channel_update", "Failed|", st,
                          "pjsua_vid_channel_update() failed for call_id %d media %d");
            return -1;
        }
    } else if (tp_changed) {
        // Only the peer's address differs, so encoder, decoder and windows stay as they are.
        PJ_LOG(4, (THIS_FILE, "pjsua_vid_channel_update_transport called -- call:0x%p  mi:%d", static_cast<void*>(call),
                   mi));
        st = pjsua_vid_channel_update_transport(m, si);
        if (st != PJ_SUCCESS) {
            media_failure(call, mi, 1, "video_channel_update_transport", "Failed|", st,
                          "pjsua vid transport update failed for call_id %d media %d");
            return -1;
        }
    }
    // Direction and state are set only after the stream calls succeeded; a failed line keeps the
    // values it had.
    m->dir = si->dir;
    m->state = media_state(call, si->dir);
    PJ_LOG(4, (THIS_FILE, "Video updated, stream #%d: %s (%s)", mi, si->codec_info.encoding_name.c_str(),
               dir_name(si->dir)));
    return 0;
}

// Reads the roles into the call setting and, when the description has
// more usable lines than the call uses, a copy of it with the surplus lines deactivated (else null).
pjmedia_sdp_session* read_roles_and_reduce(Call* call, pj_pool_t* pool, const pjmedia_sdp_session* local)
{
    const pjsua_acc_config* acc = call_acc_cfg(call);
    // Without a valid account the lines are ranked for SRTP disabled, which is 0.
    const int srtp = acc ? acc->use_srtp : 0;
    unsigned aud_idx[PJSUA_MAX_CALL_MEDIA], vid_idx[PJSUA_MAX_CALL_MEDIA];
    unsigned aud_cnt = 0, aud_total = 0, vid_cnt = 0, vid_total = 0;
    sort_media(local, PJMEDIA_TYPE_AUDIO, srtp, aud_idx, &aud_cnt, &aud_total);
    sort_media(local, PJMEDIA_TYPE_VIDEO, srtp, vid_idx, &vid_cnt, &vid_total);

    // The roles start from the call's current setting, so an entry the description says nothing
    // about keeps its value when everything is written back below.
    pjmedia_sdp_ktrl_roles roles;
    roles.aud_enabled = static_cast<int>(call->opt.aud_enabled);
    for (unsigned i = 0; i < PJSUA_MAX_VID_CHANNELS; ++i) {
        roles.vid[i].role = call->opt.vid[i].role;
        roles.vid[i].enabled = call->opt.vid[i].enabled;
    }
    pjmedia_sdp_ktrl_read_roles(local, &roles);
    call->opt.aud_enabled = static_cast<std::uint32_t>(roles.aud_enabled);
    for (unsigned i = 0; i < PJSUA_MAX_VID_CHANNELS; ++i) {
        call->opt.vid[i].role = roles.vid[i].role;
        call->opt.vid[i].enabled = roles.vid[i].enabled;
    }

    // Usable lines are compared with the counts the call wants. Two usable audio lines with
    // aud_cnt 1 lead to a reduced copy; one audio and one video line with both counts 1 return
    // null, and the description is used as it is.
    if (aud_cnt <= call->opt.aud_cnt && vid_cnt <= call->opt.vid_cnt)
        return nullptr;
    // The negotiated description must stay unchanged, so the lines are deactivated in a copy made
    // from pool. If the copy fails, null makes the caller go on with the full description.
    pjmedia_sdp_session* copy = pjmedia_sdp_session_clone(pool, local);
    if (!copy)
        return nullptr;
    // Lines start as not kept. Once a reduction is made, it therefore also deactivates lines that
    // are neither audio nor video, and those ranked as unusable.
    bool keep[PJMEDIA_MAX_SDP_MEDIA] = {};
    for (unsigned i = 0; i < std::min<unsigned>(aud_cnt, call->opt.aud_cnt); ++i)
        keep[aud_idx[i]] = true;
    for (unsigned i = 0; i < std::min<unsigned>(vid_cnt, call->opt.vid_cnt); ++i)
        keep[vid_idx[i]] = true;
    for (unsigned i = 0; i < copy->media_count; ++i) {
        // A line with port 0 is already inactive and is left alone.
        if (!keep[i] && copy->media[i]->desc.port != 0)
            pjmedia_sdp_media_deactivate(pool, copy->media[i]);
    }
    return copy;
}

// Answers the peer's offer again with the reduced description.
pj_status_t renegotiate(Call* call, pj_pool_t* pool, const pjmedia_sdp_session* remote,
                        const pjmedia_sdp_session* reduced)
{
    pjmedia_sdp_neg* neg = call->inv ? call->inv->neg : nullptr;
    // If the peer gave the answer, this side made the offer and there is nothing to answer again.
    // That case and a call without a negotiator count as success.
    if (!neg || pjmedia_sdp_neg_was_answer_remote(neg))
        return PJ_SUCCESS;
    // The negotiator has to be taken through its full cycle: the same remote offer, the reduced
    // local answer, then the negotiation. A step runs only if the one before succeeded, and tag
    // names the step that failed for the log.
    pj_status_t st = pjmedia_sdp_neg_set_remote_offer(pool, neg, remote);
    const char* tag = "pjmedia_sdp_neg_set_remote_offer";
    if (st == PJ_SUCCESS) {
        st = pjmedia_sdp_neg_set_local_answer(pool, neg, reduced);
        tag = "pjmedia_sdp_neg_set_local_answer";
    }
    if (st == PJ_SUCCESS) {
        st = pjmedia_sdp_neg_negotiate(pool, neg, 0);
        tag = "pjmedia_sdp_neg_negotiate";
    }
    if (st != PJ_SUCCESS)
        ktrl_engine_log_write(3, tag, THIS_FILE, "Faled|call_id(%d), ret(%d)", call->index, st);
    return st;
}

} // namespace

// One instance for the whole process, returned by reference, so a change applies to the calls
// updated afterwards.
MediaUpdateSettings& media_update_settings()
{
    static MediaUpdateSettings s;
    return s;
}

// True once the INVITE session is connecting or confirmed. A call without a session and one in an
// earlier state give false, and the channel update is then told not to start yet.
bool call_media_start_now(const Call* call)
{
    return call->inv &&
           (call->inv->state == PJSIP_INV_STATE_CONNECTING || call->inv->state == PJSIP_INV_STATE_CONFIRMED);
}

// Null for an index out of range or an unused account slot, so callers need a default of their
// own. The pointer refers to the account's live configuration and not to a copy.
const pjsua_acc_config* call_acc_cfg(const Call* call)
{
    if (call->acc_id < 0 || call->acc_id >= PJSUA_MAX_ACC || !var().acc[call->acc_id].valid)
        return nullptr;
    return &var().acc[call->acc_id].cfg;
}

// The one place where a failed line is logged and reported to the application. It does not change
// the line or end the update; the caller has to return by itself. log_fmt must take two integers,
// the call index and the media index, in that order. media_kind is 0 for audio and 1 for video and
// data lines.
void media_failure(const Call* call, unsigned med_idx, int media_kind, const char* tag, const char* event_text,
                   pj_status_t status, const char* log_fmt)
{
    ktrl_engine_log_write(3, tag, THIS_FILE, "%scall_id(%d), media(%d), ret(%d)", event_text, call->index,
                          static_cast<int>(med_idx), status);
    std::string text = ktrl::format(log_fmt, call->index, static_cast<int>(med_idx));
    PJ_LOG(1, (THIS_FILE, "%s: %s", text.c_str(), pj_strerror(status).c_str()));
    if (const auto cb = var().cfg.cb.on_call_sdp_neg_failed)
        cb(call->index, media_kind, 1);
}

void vid_negotiate_resolution(const Call* call, pjmedia_vid_stream_info* si)
{
    // The parameters must exist, including for an inactive line; the caller creates empty ones
    // where the backend gave none.
    pjmedia_vid_codec_param& param = *si->codec_param;
    const pjsua_ktrl_state ks = pjsua_ktrl_get_state();
    const pjmedia_sdp_ktrl_remote_profile& rp = call->rem_profile;

    pjmedia_vid_ktrl_side& loc = si->ktrl_local;
    pjmedia_vid_ktrl_side& rem = si->ktrl_remote;
    // Both sides are described in the same terms, capture and render size, so the rules below work
    // alike whether the peer's values come from its profile or are derived from its fmtp.
    loc.dev_class = pjmedia_sdp_ktrl_device_class(ks.device_name, pjmedia_sdp_ktrl_large_screen_models, 2, 0);
    loc.ver = static_cast<pj_uint64_t>(ks.profile.version);
    loc.cap = res_size(ks.profile.mcr);
    loc.ren = res_size(ks.profile.mrr);
    loc.net = static_cast<pj_uint8_t>(ks.net_type);
    rem.dev_class = rp.dev_class;
    rem.ver = rp.ver;
    rem.cap = res_size(rp.mcr);
    rem.ren = res_size(rp.mrr);
    rem.net = static_cast<pj_uint8_t>(rp.net);
    si->mcr_present = rp.mcr_present;

    if (!rp.mcr_present) {
        // A peer without a profile: its flags count only when both sides allow level asymmetry.
        unsigned asym = 0;
        // The parameter has to be present and not 0 on both sides; missing on one side counts as
        // not allowed.
        const bool local_asym = fmtp_uint(param.dec_fmtp, "level-asymmetry-allowed", &asym) && asym != 0;
        const bool remote_asym = fmtp_uint(param.enc_fmtp, "level-asymmetry-allowed", &asym) && asym != 0;
        if (local_asym && remote_asym) {
            // With asymmetry agreed, the peer counts as able to follow a changing picture size
            // (dadr), which allows the encoder to follow the real capture size if this side has
            // efr set.
            rem.efr = rem.dfr = 0;
            rem.dadr = 1;
        } else {
            // With all flags cleared the test for adaptive encoding below fails, and the fixed
            // negotiated size is used.
            loc.efr = loc.dfr = loc.dadr = 0;
            rem.efr = rem.dfr = rem.dadr = 0;
        }
        // The peer's "resolution" and frame rate ("fps") set what this side encodes for it.
        unsigned value = 0;
        // A missing or unreadable "resolution" keeps the size the backend put into enc_fmt; the
        // null backend starts at 352x288.
        if (fmtp_uint(param.enc_fmtp, "resolution", &value))
            param.enc_fmt.size = res_size(static_cast<int>(value));
        // A frame rate of 0 is ignored, so the rate stays a usable number.
        if (fmtp_uint(param.enc_fmtp, "fps", &value) && value > 0)
            param.enc_fmt.fps = {static_cast<int>(value), 1};
        // These replace the sizes read from the absent profile: the peer can show what it asked
        // for, and it is taken to send no more than this side can render.
        rem.ren = param.enc_fmt.size;
        rem.cap = min_size(param.enc_fmt.size, loc.ren);
    }

    PJ_LOG(1, (THIS_FILE, "[si-ktrl] local: cap(%dx%d), ren(%dx%d), net(%d), kbpd(%d), efr(%d), dfr(%d), dadr(%d)",
               loc.cap.w, loc.cap.h, loc.ren.w, loc.ren.h, loc.net, loc.kbps, loc.efr, loc.dfr, loc.dadr));
    PJ_LOG(1, (THIS_FILE, "[si-ktrl] remote: cap(%dx%d), ren(%dx%d), net(%d), kbpd(%d), efr(%d), dfr(%d), dadr(%d)",
               rem.cap.w, rem.cap.h, rem.ren.w, rem.ren.h, rem.net, rem.kbps, rem.efr, rem.dfr, rem.dadr));

    // What one side captures is limited by what the other can show. Capturing 1280x720 for a peer
    // that renders 640x360 gives 640x360 for encoding; the next line does the same for the
    // opposite direction.
    si->nego_cap = round4(min_size(loc.cap, rem.ren));
    si->nego_ren = round4(min_size(loc.ren, rem.cap));
    // Two ways to choose the encoding size. If this side can encode adaptively and the peer can
    // decode that, the real capture size is fitted into the negotiated one, so 640x480 within
    // 1280x720 stays 640x480 in the null backend. Otherwise the negotiated size is used, whatever
    // the camera delivers.
    if (loc.efr && rem.dadr) {
        // Negative capture sizes become 0 before the conversion to unsigned, where they would turn
        // into huge numbers. The null backend answers a size of 0 with the full limits.
        const pjmedia_rect_size curr{static_cast<unsigned>(std::max(ks.capture_width, 0)),
                                     static_cast<unsigned>(std::max(ks.capture_height, 0))};
        pjsua_media_backend_get().pjmedia_clamp_canvas_size(curr.w, curr.h, si->nego_cap.w, si->nego_cap.h,
                                                            &si->enc_size.w, &si->enc_size.h);
        PJ_LOG(1, (THIS_FILE, "[si-ktrl] enc 2 curr(%dx%d) nego(%dx%d) enc(%dx%d)", curr.w, curr.h, si->nego_cap.w,
                   si->nego_cap.h, si->enc_size.w, si->enc_size.h));
        si->no_adaptive_dec = false;
    } else {
        si->enc_size = si->nego_cap;
        PJ_LOG(1, (THIS_FILE, "[si-ktrl] enc 1 nego(%dx%d) enc(%dx%d)", si->nego_cap.w, si->nego_cap.h,
                   si->enc_size.w, si->enc_size.h));
        si->no_adaptive_dec = true;
    }
    si->dec_size = si->nego_ren;

    // The result goes back into the codec parameters, because the change test compares the
    // encoding size there and the backend reads its formats from there.
    param.enc_fmt.size = si->enc_size;
    param.dec_fmt.size = si->nego_ren;
    param.cpu.field_mask = 15;
    std::copy(std::begin(ks.tuning), std::end(ks.tuning), param.cpu.tuning);
    param.cpu.family = cpu_family_name(0);
    param.cpu.vendor = chip_vendor_name(0);
    PJ_LOG(1, (THIS_FILE, "[si-ktrl] pjmedia_media_channel_update with enc_res: %dx%d, dec_res: %dx%d",
               param.enc_fmt.size.w, param.enc_fmt.size.h, param.dec_fmt.size.w, param.dec_fmt.size.h));
}

pj_status_t media_channel_update_call(Call* call, const pjmedia_sdp_session* local_sdp,
                                      const pjmedia_sdp_session* remote_sdp)
{
    // Nothing of the call has been touched at this point, so a refused update leaves its streams
    // and lines as they were.
    if (pjsua_get_state() != PJSUA_STATE_RUNNING) {
        ktrl_engine_log_write(3, "media_channel_update", THIS_FILE, "Failed|pjsua_get_state(%d) != PJSUA_STATE_RUNNING",
                              static_cast<int>(pjsua_get_state()));
        return PJ_EBUSY;
    }
    PJ_LOG(4, (THIS_FILE, "Call %d: updating media..", call->index));
    // Each local line needs a provisional line, as the loops below use the same index for both.
    if (!local_sdp || !remote_sdp || call->med_prov_cnt < local_sdp->media_count)
        return PJ_EINVAL;
    call->audio_idx = -1;

    // Scratch memory of this update: the INVITE session's pool, else a pool of our own.
    pj::PoolPtr own_pool;
    pj_pool_t* pool = call->inv ? call->inv->pool : nullptr;
    if (!pool) {
        // own_pool lives until the function returns, and the reduced description is allocated from
        // it, so it has to be declared out here and not inside the if.
        own_pool = pj::makePool("med_upd", 4000, 4000);
        pool = own_pool.get();
    }

    pjmedia_sdp_session* reduced = read_roles_and_reduce(call, pool, local_sdp);
    // From here on the lines are read from the reduced description if there is one; a surplus line
    // then has port 0 and is shut down like a declined one.
    const pjmedia_sdp_session* local = reduced ? reduced : local_sdp;

    bool updated = false;
    int main_vid_idx = -1;
    const unsigned both = std::min(local->media_count, remote_sdp->media_count);
    for (unsigned mi = 0; mi < call->med_prov_cnt; ++mi) {
        CallMedia* m = &call->media_prov[mi];
        // A provisional line that one of the descriptions does not have cannot be negotiated. Its
        // stream is stopped first, as it uses the transport that is closed next.
        if (mi >= both) {
            stop_line(call, mi);
            if (m->tp) {
                pjmedia_transport_close(m->tp);
                // Both pointers are cleared together with the close, so that no later step uses or
                // closes the transport again.
                m->tp = m->tp_orig = nullptr;
                m->tp_st = PJSUA_MED_TP_NULL;
            }
            continue;
        }
        switch (line_type(local->media[mi])) {
        case PJMEDIA_TYPE_AUDIO: update_audio(call, mi, m, pool, local, remote_sdp, &updated); break;
        case PJMEDIA_TYPE_VIDEO:
            // On a video line the role decides what it carries: the pseudo role takes the data
            // path, and roles from none to slides the video path. A role outside these is left
            // without an update.
            if (m->vid_role == PJMEDIA_KTRL_ROLE_PSEUDO) {
                update_data(call, mi, m, pool, local, remote_sdp, &updated);
            } else if (m->vid_role >= PJMEDIA_KTRL_ROLE_NONE && m->vid_role <= PJMEDIA_KTRL_ROLE_SLIDES) {
                pjmedia_vid_stream_info si;
                pj_status_t st =
                    pjsua_media_backend_get().pjmedia_vid_stream_info_from_sdp(&si, pool, local, remote_sdp, mi);
                if (st != PJ_SUCCESS) {
                    media_failure(call, mi, 1, "video_stream_info_from_sdp", "Failed|", st,
                                  "pjmedia_vid_stream_info_from_sdp() failed for call_id %d media %d");
                } else if (si.dir != PJMEDIA_DIR_NONE && !si.codec_param) {
                    ktrl_engine_log_write(3, "video_stream_info_from_sdp", THIS_FILE,
                                          "Failed: no codec param|call_id(%d), media(%d), ret(%d)", call->index,
                                          static_cast<int>(mi), st);
                    PJ_LOG(1, (THIS_FILE,
                               "pjmedia_vid_stream_info_from_sdp() has no codec param as no media channel setup "
                               "for call_id %d media %d",
                               call->index, mi));
                } else {
                    // An inactive line may come without parameters, but the size negotiation
                    // dereferences them, so empty ones are created here.
                    if (!si.codec_param)
                        si.codec_param.emplace();
                    if (update_video_line(call, mi, m, pool, &si, local, remote_sdp) == 0)
                        updated = true;
                    // Noted even if the line failed; the synchronisation step below checks that a
                    // stream exists.
                    if (m->vid_role == PJMEDIA_KTRL_ROLE_MAIN)
                        main_vid_idx = static_cast<int>(mi);
                }
            }
            break;
        default:
            ktrl_engine_log_write(3, "Error updating media", THIS_FILE, "Error updating media call%02d:%d",
                                  call->index, mi);
            PJ_LOG(1, (THIS_FILE, "Error updating media call%02d:%d: %s", call->index, mi,
                       pj_strerror(PJMEDIA_EINVALIMEDIATYPE).c_str()));
            break;
        }
        // Comes after the line's own update, which has stopped the stream by then, so the
        // transport is not closed under a running one. This also releases the transports of
        // surplus lines deactivated above.
        if (local->media[mi]->desc.port == 0 && m->tp) {
            pjmedia_transport_close(m->tp);
            m->tp = m->tp_orig = nullptr;
            m->tp_st = PJSUA_MED_TP_NULL;
        }
    }

    // Lines in use that the provisional lines no longer have.
    for (unsigned mi = call->med_prov_cnt; mi < call->med_cnt; ++mi) {
        // Works on call->media, as these lines have no provisional entry. It must happen before
        // med_cnt is lowered, after which nothing would reach their streams and transports.
        stop_line(call, mi);
        if (call->media[mi].tp) {
            pjmedia_transport_close(call->media[mi].tp);
            call->media[mi].tp = call->media[mi].tp_orig = nullptr;
        }
    }

    // The main video follows the audio line's clock.
    if (call->audio_idx >= 0 && main_vid_idx >= 0) {
        CallMedia& a = call->media_prov[call->audio_idx];
        CallMedia& v = call->media_prov[main_vid_idx];
        if (v.vid_stream)
            pjsua_media_backend_get().pjmedia_vid_stream_set_sync_audio(v.vid_stream, a.aud_stream);
    }

    // The provisional lines become the lines in use.
    for (unsigned mi = 0; mi < call->med_prov_cnt; ++mi)
        call->media[mi] = call->media_prov[mi];
    // The count follows the copied entries. Both arrays now hold the same handles, which is why
    // stop_line clears the provisional copy too in the next update.
    call->med_cnt = call->med_prov_cnt;

    // Checked after the copy, so the lines in use match the stopped and closed state even when the
    // update fails as a whole. One updated line is enough for success, and an inactive one counts.
    if (!updated)
        return PJMEDIA_SDPNEG_ENOMEDIA;
    // The media already follows the reduced description; only now is the negotiator brought in
    // line with it, and its result becomes the result of the update.
    if (reduced)
        return renegotiate(call, pool, remote_sdp, reduced);
    return PJ_SUCCESS;
}

pj_status_t media_channel_update(pjsua_call_id call_id, const pjmedia_sdp_session* local_sdp,
                                 const pjmedia_sdp_session* remote_sdp, int)
{
    return media_channel_update_call(&call(call_id), local_sdp, remote_sdp);
}

} // namespace pjsua_detail
