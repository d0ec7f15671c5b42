#pragma once
// The voice path of a call: the process's one media engine, each call's voice channel on it, and the glue
// that carries the channel's packets through the call's media transport (AltTransport out, the transport's
// receive callbacks in). pjsua_voice_media_backend is the user agent's media backend with this voice path;
// its video side is the null backend's until the video pipeline lands.
//
// Threads: the call layer runs channel update, start and stop; the media transport's receive thread runs the
// receive callbacks (and alone writes the voice statistics); the media engine's audio thread runs
// AltTransport's sends, each registered with the base library on its first send.
#include <mediaengine/MediaEngine.h>
#include <pjsua/pjsua_media_backend.h>

#include <netinet/in.h>

class pjmedia_transport;

// The socket address of a stream information's address (for a transport's attach).
sockaddr_in pjsua_media_sockaddr(const pj_sockaddr_in& a);

// The media engine's settings; used by the first mediaengine_init.
void mediaengine_set_options(const MediaEngineOptions& options);
// Creates and sets up the process's media engine once (later calls do nothing); 0.
int mediaengine_init();
// The media engine (null before mediaengine_init).
MediaEngine* mediaengine_get();
// Mutes or unmutes the microphone of the newest voice channel: the media engine's answer.
int mediaengine_mute_mic(int mute);
// The newest voice channel (-1 before the first).
int mediaengine_current_channel();

// Voice quality from the RTCP figures: 0..100 (30 from the round trip, 70 from the loss).
int voice_score(int rtt_ms, int fraction_lost, int* loss_part = nullptr, int* rtt_part = nullptr);
// Network level of a score: 0 (90 and above) .. 3 (below 70).
unsigned voice_network_level(int score);

// The running record of a call's RTCP figures, read after every received packet. Only figures that differ
// from the last ones count: they move the running average of the fraction lost and the highest round trip
// (the call report's values), and the score and network level follow from them; identical figures, the usual
// case between two reports, change nothing and post nothing.
struct voice_rtcp_figures {
    pj_uint16_t fraction_lost = 0;
    pj_uint32_t cumulative_lost = 0, jitter = 0;
    int rtt = 0;
    int updates = 0;
    int avg_loss = 0;
    int max_rtt = 0;
    unsigned last_level = 0;
    bool have_last = false;

    struct change {
        bool counted = false;  // the figures differ from the last ones and were taken
        bool bi_info = false;  // the average loss or the highest round trip moved
    };
    change take(const me::RtcpStatistics& s);
    // A network level from the taken figures: true when it differs from the last one (then it is posted).
    bool take_level(unsigned level);
};

// The first codec of the negotiated line this engine can send (0 when none), and whether both sides
// listed "red".
struct voice_send_choice {
    int pt = -1;
    bool red = false;
};
voice_send_choice voice_choose_send_codec(const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                          unsigned med_idx, bool local_is_answer);

class pjsua_voice_media_backend : public pjsua_null_media_backend {
public:
    pj_status_t pjsua_aud_subsys_init() override;
    pj_status_t pjsua_aud_subsys_start() override;
    pj_status_t pjsua_aud_subsys_destroy() override { return PJ_SUCCESS; }
    pj_status_t pjsua_aud_channel_update(pjsua_call_media* call_med, pj_pool_t* pool, const pjmedia_stream_info* si,
                                         const pjmedia_sdp_session* local, const pjmedia_sdp_session* remote,
                                         bool start_now) override;
    pj_status_t pjsua_aud_channel_update_transport(pjsua_call_media* call_med, const pjmedia_stream_info* si) override;
    pj_status_t pjsua_aud_channel_start_stream(pjsua_call_media* call_med) override;
    pj_status_t pjsua_aud_channel_update_showup(pjsua_call_media*) override { return PJ_SUCCESS; }
    void pjsua_aud_stop_stream(pjsua_call_media* call_med) override;
    unsigned pjsua_aud_codec_enum(pjmedia_codec_info* out, unsigned max) override;
};
