#include "pjsua-media/voice_path.h"

#include <mediaengine/MediaEngineImpl.h>
#include <mediaengine/codecs.h>
#include <pjlib/errno.h>
#include <pjlib/log.h>
#include <pjlib/os.h>
#include <pjmedia/global_locks.h>
#include <pjmedia/transport.h>
#include <pjsua/pjsua_export.h>

#include <arpa/inet.h>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {

constexpr const char* kIfSender = "mediaengine_interface_ios";
constexpr const char* kAudSender = "alt_pjsua_aud";

std::mutex g_engine_mu;
MediaEngineOptions g_options;
std::atomic<MediaEngine*> g_engine{nullptr};
std::atomic<int> g_current_channel{-1};
// The microphone stays muted across the call's channel updates (a re-offer, or a stream restarted for a new
// codec, makes a new channel): the mute belongs to the INVITE session of the newest channel.
std::atomic<bool> g_mic_muted{false};
std::atomic<const void*> g_current_session{nullptr}, g_muted_session{nullptr};
// Orders a mute against a channel update: the update (old channel deleted, new one made, the recorded mute
// applied) runs whole under it, so a mute either reaches the old channel and is recorded before the update
// reads it, or reaches the new channel. A re-offer that changes the line stops the stream first (its channel
// deleted, under this lock too) and makes the new channel in a second step: a mute between the two finds no
// channel, is recorded for the call's session and reaches the new channel. Taken before the media engine's
// own locks, which never call back into this file while they are held.
std::mutex g_mute_mu;

// Media engine threads that called into the voice path, registered with the base library; kept until exit.
struct registered_thread {
    pj_thread_desc desc{};
    pj_thread_t* thread = nullptr;
};
std::mutex g_threads_mu;
std::list<std::unique_ptr<registered_thread>>& registered_threads()
{
    static auto* list = new std::list<std::unique_ptr<registered_thread>>;  // freed with the process
    return *list;
}

void register_this_thread()
{
    if (pj_thread_is_registered()) return;
    auto block = std::make_unique<registered_thread>();
    if (pj_thread_register("voice", block->desc, &block->thread) == PJ_SUCCESS) {
        PJ_LOG(2, (kAudSender, "pj_thread_register: %p threads", (void*)block->thread));
        std::lock_guard lk(g_threads_mu);
        registered_threads().push_back(std::move(block));
    }
}

// The media engine's transport for one call: packets go out through the call's media transport. Removing
// it from the channel (VOE_DeRegisterExternalTransport) waits for a send in progress, so it is deleted only
// after that.
class AltTransport final : public me::Transport {
public:
    // The call's media transport is taken once, on the call layer's thread: the send threads never read the
    // call's records, which the call layer changes under its own locks. The transport outlives this object
    // (stop stream deregisters it before the call's media goes).
    explicit AltTransport(pjsua_call_media* call_med)
        : tp_(pjsua_export_get_call(call_med) && pjsua_export_get_call_handle(call_med)
                  ? pjsua_export_get_media_transport(call_med)
                  : nullptr)
    {
    }
    int SendPacket(int, const void* data, size_t len) override
    {
        register_this_thread();
        if (!tp_) return 0;
        if (gb_vids_tp_lock) {  // a transport change holding the lock makes the send wait
            pj_mutex_lock(gb_vids_tp_lock);
            pj_mutex_unlock(gb_vids_tp_lock);
        }
        tp_->send_rtp(data, len);
        pjsua_export_aud_stat_add_tx(unsigned(len));
        return int(len);
    }
    int SendRTCPPacket(int, const void* data, size_t len) override;
    void set_started(bool on) { started_ = on; }

private:
    pjmedia_transport* const tp_;
    std::atomic<bool> started_{false};
};

// The voice path's record of a call.
// The transport's receive callbacks get this record as their user data and read nothing else of the call:
// the call layer changes its records under its own locks, which the receive thread does not take.
struct channel_info {
    std::atomic<int> channel{-1};  // read by the transport's receive thread: it is attached before the channel exists
    int call_id = -1;
    bool has_video = false;  // the call had a video stream at the channel update
    std::unique_ptr<AltTransport> transport;
};

int AltTransport::SendRTCPPacket(int, const void* data, size_t len)
{
    register_this_thread();
    if (!tp_) return 0;
    if (!started_) return int(len);  // not connected yet: the report is dropped
    tp_->send_rtcp(data, len);
    return int(len);
}

// Voice statistics, written only on the media transport's receive thread.
voice_rtcp_figures g_stats;
std::mutex g_stats_mu;  // the receive threads of two calls' transports could overlap

// On the call layer's thread.
channel_info* info_of(pjsua_call_media* call_med)
{
    pjsua_call* call = pjsua_export_get_call(call_med);
    return call ? static_cast<channel_info*>(pjsua_export_get_aud_channel(call)) : nullptr;
}

void on_rx_rtp(void* user_data, void* pkt, pj_ssize_t size)
{
    pjsua_export_aud_stat_add_rx(unsigned(size));
    auto* ci = static_cast<channel_info*>(user_data);
    MediaEngine* me = g_engine.load();
    const int channel = ci ? ci->channel.load() : -1;
    if (channel == -1 || !me) return;
    me->VOE_ReceivedRTPPacket(channel, pkt, size_t(size));
    me::RtcpStatistics s;
    if (me->VOE_GetRTCPStatistics(channel, s) == -1) return;
    std::lock_guard lk(g_stats_mu);
    voice_rtcp_figures& v = g_stats;
    const voice_rtcp_figures::change c = v.take(s);
    if (!c.counted) return;  // nothing new
    if (c.bi_info) pjsua_export_set_bi_audio_info(v.max_rtt, v.avg_loss);
    pjsua_aud_stat_record r;
    r.fraction_lost = s.fractionLost;
    r.cumulative_lost = s.cumulativeLost;
    r.ext_highest_seq = s.extendedMax;
    r.jitter = s.jitterSamples;
    r.rtt_ms = pj_uint32_t(s.rttMs);
    r.bytes_sent = s.bytesSent;
    r.packets_sent = s.packetsSent;
    r.bytes_received = s.bytesReceived;
    r.packets_received = s.packetsReceived;
    pjsua_export_aud_stat_set_rtcp(r);
    int loss_part = 0, rtt_part = 0;
    int score = voice_score(s.rttMs, s.fractionLost, &loss_part, &rtt_part);
    PJ_LOG(1, ("pj_engine", "[ulvo-3ji] [audio-info] audio score: loss(%d), rtt(%d), score(%d)", loss_part, rtt_part, score));
    // While a video stream runs it posts the indications itself; its decoder state is not known here until
    // the video pipeline lands, so a call with a video stream leaves them to it.
    if (ci->has_video) return;
    const unsigned previous = v.last_level;
    if (!v.take_level(voice_network_level(score))) return;
    PJ_LOG(3, (kAudSender, "audio network_indication switch frome %u to %u.", previous, v.last_level));
    // the callback is the engine's; it is read from the user agent's configuration
    pjsua_export_post_network_indication(int(v.last_level));
}

void on_rx_rtcp(void* user_data, void* pkt, pj_ssize_t size)
{
    auto* ci = static_cast<channel_info*>(user_data);
    MediaEngine* me = g_engine.load();
    const int channel = ci ? ci->channel.load() : -1;
    if (channel != -1 && me) me->VOE_ReceivedRTCPPacket(channel, pkt, size_t(size));
}

void on_channel_switch(void* user_data, int event)
{
    pjsua_export_call_indication(static_cast<channel_info*>(user_data)->call_id, event);
}

// Ends a call's voice channel: the transport is taken off the channel first, which waits for a send in
// progress, and only then freed.
void delete_channel(MediaEngine* me, channel_info* ci)
{
    if (ci->channel == -1) return;
    me->VOE_DeRegisterExternalTransport(ci->channel);
    // The delete stops the channel as a disconnect would, but does not wait for the audio thread to end:
    // a call's end (and the next call behind it on the SIP thread) is not held up by the thread waking.
    me->VOE_DeleteChannel(ci->channel);
    ci->channel = -1;
    ci->transport.reset();
}

pj_status_t attach(pjmedia_transport* tp, channel_info* ci, const pjmedia_stream_info* si)
{
    sockaddr_in rtp = pjsua_media_sockaddr(si->rem_addr), rtcp = pjsua_media_sockaddr(si->rem_rtcp);
    return tp->attach(ci, reinterpret_cast<const sockaddr*>(&rtp), reinterpret_cast<const sockaddr*>(&rtcp),
                      sizeof rtp, &on_rx_rtp, &on_rx_rtcp, &on_channel_switch);
}

bool has_red(const pjmedia_sdp_media* m)
{
    for (unsigned i = 0; i < m->attr_count; ++i) {
        pjmedia_sdp_rtpmap r;
        if (m->attr[i]->name == "rtpmap" && pjmedia_sdp_attr_get_rtpmap(m->attr[i], &r) == PJ_SUCCESS &&
            r.enc_name.size() == 3 && strncasecmp(r.enc_name.data(), "red", 3) == 0)
            return true;
    }
    return false;
}

} // namespace

sockaddr_in pjsua_media_sockaddr(const pj_sockaddr_in& a)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.addr);
    s.sin_port = htons(a.port);
    return s;
}

void mediaengine_set_options(const MediaEngineOptions& options)
{
    std::lock_guard lk(g_engine_mu);
    g_options = options;
}

int mediaengine_init()
{
    std::lock_guard lk(g_engine_mu);
    if (g_engine.load()) return 0;
    PJ_LOG(4, (kIfSender, "init media engine..."));
    PJ_LOG(4, (kIfSender, "create new media engine"));
    MediaEngine* me = CreateMediaEngine(g_options);
    me->VOE_Init();
    me->VOE_SetEcStatus(true, webrtc::kEcAecm);
    me->VOE_SetAgcStatus(true, webrtc::kAgcDefault);
    me->VOE_SetNsStatus(true, webrtc::kNsVeryHighSuppression);
    me->VOE_SetLoudspeakerStatus(true);
    me->VOE_SetMicVolume(150);
    g_engine = me;  // lives as long as the process
    PJ_LOG(4, (kIfSender, "end init media engine"));
    return 0;
}

MediaEngine* mediaengine_get() { return g_engine.load(); }
int mediaengine_current_channel() { return g_current_channel; }

int mediaengine_mute_mic(int mute)
{
    std::lock_guard lk(g_mute_mu);
    int ch = g_current_channel;
    PJ_LOG(4, (kIfSender, "@@@@@@Channel ID:%d ", ch));
    g_mic_muted = mute != 0;
    g_muted_session = g_current_session.load();
    MediaEngine* me = g_engine.load();
    if (!me) return -1;
    const int st = me->VOE_SetInputMute(ch, mute != 0);
    // no channel while a call's stream restarts: the recorded mute is the call's, its next channel takes it
    return st != 0 && g_current_session.load() ? 0 : st;
}

int voice_score(int rtt_ms, int fraction_lost, int* loss_part, int* rtt_part)
{
    int rp = rtt_ms > 6000 ? 0 : (6000 - rtt_ms) * 30 / 6000;
    int left = 256 - fraction_lost;
    int lp = left >= 0 ? (left * 70) >> 8 : 0;
    if (loss_part) *loss_part = lp;
    if (rtt_part) *rtt_part = rp;
    return lp + rp;
}

unsigned voice_network_level(int score)
{
    if (score >= 90) return 0;
    if (score >= 80) return 1;
    if (score >= 70) return 2;
    return 3;
}

voice_rtcp_figures::change voice_rtcp_figures::take(const me::RtcpStatistics& s)
{
    change c;
    if (have_last && s.fractionLost == fraction_lost && s.cumulativeLost == cumulative_lost && s.rttMs == rtt &&
        s.jitterSamples == jitter)
        return c;
    c.counted = true;
    have_last = true;
    fraction_lost = s.fractionLost;
    cumulative_lost = s.cumulativeLost;
    rtt = s.rttMs;
    jitter = s.jitterSamples;
    if (updates < 0 || updates == INT32_MAX) {
        updates = 1;
        avg_loss = 0;
    } else {
        ++updates;
    }
    const int old_avg = avg_loss, old_max = max_rtt;
    avg_loss = old_avg + (int(s.fractionLost) - old_avg) / updates;
    max_rtt = std::max(max_rtt, s.rttMs);
    c.bi_info = avg_loss != old_avg || max_rtt != old_max;
    return c;
}

bool voice_rtcp_figures::take_level(unsigned level)
{
    if (level == last_level) return false;
    last_level = level;
    return true;
}

voice_send_choice voice_choose_send_codec(const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                          unsigned med_idx, bool local_is_answer)
{
    voice_send_choice c;
    const pjmedia_sdp_session* answer = local_is_answer ? local : remote;
    const pjmedia_sdp_session* offer = local_is_answer ? remote : local;
    if (!answer || med_idx >= answer->media_count) return c;
    const pjmedia_sdp_media* m = answer->media[med_idx];
    for (unsigned i = 0; i < m->desc.fmt_count && c.pt < 0; ++i) {
        unsigned pt = 0;
        for (char ch : m->desc.fmt[i]) pt = ch >= '0' && ch <= '9' && pt < 1000 ? pt * 10 + unsigned(ch - '0') : 1000;
        const webrtc::CodecInst* row = pt < 128 ? voe::codec_by_pt(int(pt)) : nullptr;
        if (!row || !voe::codec_is_encodable(*row)) continue;
        // the name must agree too: a dynamic number could mean another codec on the peer's side
        const pjmedia_sdp_attr* a = pjmedia_sdp_media_find_attr(m, "rtpmap", m->desc.fmt[i]);
        pjmedia_sdp_rtpmap r;
        if (a && pjmedia_sdp_attr_get_rtpmap(a, &r) == PJ_SUCCESS &&
            (r.enc_name.size() != strlen(row->plname) || strncasecmp(r.enc_name.data(), row->plname, r.enc_name.size()) != 0))
            continue;
        c.pt = int(pt);
    }
    c.red = has_red(m) && offer && med_idx < offer->media_count && has_red(offer->media[med_idx]);
    return c;
}

pj_status_t pjsua_voice_media_backend::pjsua_aud_subsys_init() { return PJ_SUCCESS; }

pj_status_t pjsua_voice_media_backend::pjsua_aud_subsys_start()
{
    std::lock_guard lk(g_stats_mu);
    g_stats = voice_rtcp_figures{};
    pjsua_export_aud_stat_reset();
    return PJ_SUCCESS;
}

unsigned pjsua_voice_media_backend::pjsua_aud_codec_enum(pjmedia_codec_info* out, unsigned max)
{
    MediaEngine* me = g_engine.load();
    if (!me) return 0;
    unsigned n = 0;
    for (int i = 0; i < me->VOE_NumOfCodecs() && n < max; ++i) {
        webrtc::CodecInst c{};
        if (me->VOE_GetCodec(i, c) != 0) continue;
        // rows without an implementation here are not offered: a peer picking them would get silence
        if (strcasecmp(c.plname, "ISAC") == 0 || strcasecmp(c.plname, "ILBC") == 0) continue;
        out[n].type = PJMEDIA_TYPE_AUDIO;
        out[n].pt = unsigned(c.pltype);
        out[n].encoding_name = c.plname;
        out[n].clock_rate = unsigned(c.plfreq);
        out[n].channel_cnt = unsigned(c.channels);
        ++n;
    }
    return n;
}

pj_status_t pjsua_voice_media_backend::pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t*,
                                                                const pjmedia_stream_info* si,
                                                                const pjmedia_sdp_session* local,
                                                                const pjmedia_sdp_session* remote, bool start_now)
{
    MediaEngine* me = g_engine.load();
    pjsua_call* call = pjsua_export_get_call(call_med);
    if (!me || !call) return PJ_EINVALIDOP;
    std::lock_guard mute_lk(g_mute_mu);
    auto* ci = static_cast<channel_info*>(pjsua_export_get_aud_channel(call));
    if (ci && ci->channel != -1) {
        PJ_LOG(4, (kAudSender, "*Mediaengine* audio channel update.. before VOE_Disconnect&VOE_DeleteChannel,channel==%d",
                   ci->channel.load()));
        if (pjmedia_transport* tp = pjsua_export_get_media_transport(call_med)) tp->detach(ci);
        delete_channel(me, ci);
        PJ_LOG(4, (kAudSender, "*Mediaengine* audio channel update.. VOE_Disconnect&VOE_DeleteChannel"));
    } else if (!ci) {
        ci = new channel_info;  // freed by the stop of the stream
        ci->call_id = pjsua_export_get_call_id(call);
        pjsua_export_set_aud_channel(call, ci);
    }
    ci->has_video = pjsua_export_find_vid_stream(call) != nullptr;
    PJ_LOG(4, (kAudSender, "Alt audio channel update.."));
    if (si->dir == PJMEDIA_DIR_NONE) return PJ_SUCCESS;
    PJ_LOG(4, (kAudSender, "remote ip:%s:%u", pj_sockaddr_print(si->rem_addr).c_str(), unsigned(si->rem_addr.port)));
    pj_status_t attached = PJ_EINVALIDOP;
    if (pjmedia_transport* tp = pjsua_export_get_media_transport(call_med)) attached = attach(tp, ci, si);
    ci->channel = me->VOE_CreateChannel();
    PJ_LOG(4, (kAudSender, "*Mediaengine* VOE_CreateChannel, channel id == %d", ci->channel.load()));
    pjsua_export_aud_stat_start(call_med);
    g_current_channel = ci->channel.load();
    ci->transport = std::make_unique<AltTransport>(call_med);
    me->VOE_RegisterExternalTransport(ci->channel, *ci->transport);
    PJ_LOG(4, (kAudSender, "*Mediaengine* VOE_RegisterExternalTransport, channel id == %d", ci->channel.load()));
    // Send the first codec of the answer this engine can encode ("audiocodec" of config.xml still wins), with
    // RED only when both sides listed it.
    bool local_is_answer = pjsua_export_call_is_answerer(call);
    voice_send_choice choice = voice_choose_send_codec(local, remote, pjsua_export_get_media_index(call_med), local_is_answer);
    int pt = choice.pt >= 0 ? choice.pt : int(si->tx_pt);
    const void* session = pjsua_export_get_call_handle(call_med);
    g_current_session = session;
    if (g_mic_muted && session && g_muted_session.load() == session) me->VOE_SetInputMute(ci->channel, true);
    me->VOE_SetConnectInfo(ci->channel, 0, nullptr, 0, pt, true);
    PJ_LOG(4, (kAudSender, "*Mediaengine* VOE_SetConnectInfo, payloadtype == %d", pt));
    // A receive-only line (the peer holds the call: "sendonly" offered, "recvonly" answered) sends no media
    // (RFC 3264 6.1); its channel still plays what arrives and sends its reports.
    if (!(si->dir & PJMEDIA_DIR_ENCODING)) me->VOE_SetOnHoldStatus(ci->channel, true, webrtc::kHoldSendOnly);
    if (!choice.red) me->VOE_SetProtectionFEC(ci->channel, false);
    if (start_now) {
        ci->transport->set_started(true);
        int st = me->VOE_Connect(ci->channel);
        PJ_LOG(4, (kAudSender, "*Mediaengine* VOE_Connect status == %d", st));
    }
    return attached;
}

pj_status_t pjsua_voice_media_backend::pjsua_aud_channel_update_transport(pjsua_call_media* call_med,
                                                                          const pjmedia_stream_info* si)
{
    PJ_LOG(4, (kAudSender, "Audio channel transport update.."));
    if (si->dir == PJMEDIA_DIR_NONE) return PJ_SUCCESS;
    pjmedia_transport* tp = pjsua_export_get_media_transport(call_med);
    channel_info* ci = info_of(call_med);
    if (!tp || !ci) return PJ_EINVALIDOP;
    tp->detach(ci);
    return attach(tp, ci, si);
}

pj_status_t pjsua_voice_media_backend::pjsua_aud_channel_start_stream(pjsua_call_media* call_med)
{
    channel_info* ci = info_of(call_med);
    MediaEngine* me = g_engine.load();
    if (!ci || !me) {
        PJ_LOG(1, (kAudSender, "start aud channel failed: NULL channel_info from call userdata"));
        return PJ_ENOTFOUND;
    }
    PJ_LOG(4, (kAudSender, "Alt audio channel start stream.."));
    if (ci->transport) ci->transport->set_started(true);
    int st = me->VOE_Connect(ci->channel);
    PJ_LOG(4, (kAudSender, "VOE Connect returned: %d", st));
    return PJ_SUCCESS;
}

void pjsua_voice_media_backend::pjsua_aud_stop_stream(pjsua_call_media* call_med)
{
    pjsua_export_aud_stat_stop();
    {
        std::lock_guard lk(g_stats_mu);
        pjsua_export_set_bi_audio_info(g_stats.max_rtt, g_stats.avg_loss);
    }
    if (gb_au_tp_lock) {
        pj_mutex_lock(gb_au_tp_lock);
        gb_au_tp = nullptr;
        pj_mutex_unlock(gb_au_tp_lock);
    }
    pjmedia_transport* tp = pjsua_export_get_media_transport(call_med);
    pjsua_call* call = pjsua_export_get_call(call_med);
    channel_info* ci = info_of(call_med);
    MediaEngine* me = g_engine.load();
    if (!ci) return;
    if (tp) tp->detach(ci);  // no receive callback of this call runs after this
    if (!me) return;
    PJ_LOG(3, (kAudSender, "pjsua_aud_stop_stream  VOE_Disconnect start"));
    {
        std::lock_guard mute_lk(g_mute_mu);
        delete_channel(me, ci);
        // the call's session keeps its recorded mute only while a restart of its stream is to come
        const void* session = pjsua_export_get_call_handle(call_med);
        if (call && pjsua_export_call_media_ending(call) && g_current_session.load() == session)
            g_current_session = nullptr;
    }
    PJ_LOG(3, (kAudSender, "pjsua_aud_stop_stream VOE_Disconnect end"));
    pjsua_export_set_aud_channel(call, nullptr);
    delete ci;
}
