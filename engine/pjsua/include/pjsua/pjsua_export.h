#pragma once
// What the voice path reaches of the call layer: accessors of a call's media line and call record, the
// audio call-report values, the channel callbacks, and the periodic audio statistics (the last RTCP figures
// and the send and receive bit rates of the voice packets) handed to on_aud_bi_info.
//
// Threads: the meters are written by the media engine's send thread (send) and the media transport's
// receive thread (receive), the last figures by the receive thread; the timer reads them on the endpoint's
// timer thread. Every figure is an atomic, so a sample may mix values from before and after an update but
// never reads a torn one.
#include "pjsua/pjsua.h"

#include <pjmedia/engine_clock.h>

class pjmedia_transport;
struct pjsip_inv_session;
struct pjmedia_vid_stream;
namespace pjsua_detail {
struct Call;
struct CallMedia;
}
using pjsua_call = pjsua_detail::Call;

// The statistics record the voice path builds from the media engine's RTCP figures.
struct pjsua_aud_stat_record {
    pj_uint16_t fraction_lost = 0;  // 0..255
    pj_uint32_t cumulative_lost = 0;
    pj_uint32_t ext_highest_seq = 0;
    pj_uint32_t jitter = 0;
    pj_uint32_t rtt_ms = 0;
    pj_uint32_t bytes_sent = 0;
    pj_uint32_t packets_sent = 0;
    pj_uint32_t bytes_received = 0;
    pj_uint32_t packets_received = 0;
};

// The audio call-report sample.
struct pjsua_aud_bi_info {
    pj_uint16_t fraction_lost = 0;
    pj_uint32_t cumulative_lost = 0;
    pj_uint32_t ext_highest_seq = 0;
    pj_uint32_t jitter = 0;
    pj_uint32_t rtt_ms = 0;
    pj_uint32_t send_kbps = 0;
    pj_uint32_t recv_kbps = 0;
};

pjsua_call* pjsua_export_get_call(pjsua_detail::CallMedia* call_med);
pjsip_inv_session* pjsua_export_get_call_handle(pjsua_detail::CallMedia* call_med);
pjmedia_transport* pjsua_export_get_media_transport(pjsua_detail::CallMedia* call_med);
pjmedia_stream* pjsua_export_get_media_stream(pjsua_detail::CallMedia* call_med);
void* pjsua_export_get_aud_channel(pjsua_call* call);
void pjsua_export_set_aud_channel(pjsua_call* call, void* channel);
pjmedia_vid_stream* pjsua_export_find_vid_stream(pjsua_call* call);
int pjsua_export_get_call_id(pjsua_call* call);
unsigned pjsua_export_get_media_index(pjsua_detail::CallMedia* call_med);
// Whether this side answered the call's offer (the incoming side).
bool pjsua_export_call_is_answerer(pjsua_call* call);
// Whether the call's media is being torn down: a stream stopped now is not restarted (a re-offer that changes
// a line stops its stream and restarts it at once).
bool pjsua_export_call_media_ending(pjsua_call* call);
// Hands a network level to on_network_indication when it is set (logs "post network indication:%d from audio stream.").
void pjsua_export_post_network_indication(int level);
void pjsua_export_set_bi_audio_info(int max_delay_ms, int loss);
void pjsua_export_get_bi_audio_info(int* max_delay_ms, int* loss);
// Events 1, 2, 3 go to on_call_channel_type, 5 to on_call_channel_end, and their result is returned;
// any other event, or a missing callback, returns the call id.
int pjsua_export_call_indication(int call_id, int event);

void pjsua_export_aud_stat_reset();
// Starts (or restarts: never twice) the periodic sample of the call's statistics.
pj_status_t pjsua_export_aud_stat_start(pjsua_detail::CallMedia* call_med);
void pjsua_export_aud_stat_stop();
void pjsua_export_aud_stat_set_rtcp(const pjsua_aud_stat_record& record);
void pjsua_export_aud_stat_add_tx(unsigned bytes);
void pjsua_export_aud_stat_add_rx(unsigned bytes);
// The current rates in kbit/s (what the next sample carries).
unsigned pjsua_export_aud_stat_tx_kbps();
unsigned pjsua_export_aud_stat_rx_kbps();
// The meters' clock (default: the system clock) and the sample period (default 10000 ms).
void pjsua_export_aud_stat_set_clock(pjm::engine_clock* clock);
void pjsua_export_aud_stat_set_period(unsigned ms);
