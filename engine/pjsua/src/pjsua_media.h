#pragma once
// Media set-up internals shared with the media update and the tests: line ranking, the transport
// creation of one line and its completion, and the codecs the session descriptions offer.
#include "pjsua_call_rec.h"

#include "pjmedia-sdp/sdp_ktrl.h"

#include <netinet/in.h>

#include <vector>

namespace pjsua_detail {

// SRTP use of an account.
enum media_srtp_use { MEDIA_SRTP_DISABLED = 0, MEDIA_SRTP_OPTIONAL = 1, MEDIA_SRTP_MANDATORY = 2 };

// Ranks the lines of sdp of one type for an SRTP use. idx receives the line indexes in descending
// score (the first of equal scores wins); *count the lines scoring 0 or more (usable), *total the
// lines of that type. At most PJSUA_MAX_CALL_MEDIA lines are ranked. score, when given, receives
// the score of every line (by line index).
void sort_media(const pjmedia_sdp_session* sdp, pjmedia_type type, int use_srtp, unsigned idx[PJSUA_MAX_CALL_MEDIA],
                unsigned* count, unsigned* total, int score[PJSUA_MAX_CALL_MEDIA] = nullptr);

// Creates the line's transport when it has none and runs its completion step; 0, PJ_EPENDING
// (cb runs later), or the error with *sip_err_code set.
pj_status_t call_media_init(CallMedia* m, pjmedia_type type, int security_level, int* sip_err_code, bool async,
                            void (*cb)(CallMedia* m, pj_status_t status, int sip_err_code));

// Completion of the channel set-up; called by each asynchronous line with its result (info), or with
// null after a synchronous set-up. Exactly the last completing line goes on to tell the transports
// of the offer or answer and to call the set-up's completion callback.
pj_status_t media_channel_init_cb(pjsua_call_id call_id, const pjsua_med_tp_state_info* info);

// Changes a line's transport state and reports it to on_call_media_transport_state.
void set_media_tp_state(CallMedia* m, pjsua_med_tp_st st);

// Whether closing tp closes member with it (an SRTP wrapper owns the transport it wraps), so that a
// line's member transport is closed once.
bool media_tp_owns(pjmedia_transport* tp, const pjmedia_transport* member);

// The codecs the descriptions offer until the media engine registers its own (one place to replace).
unsigned media_local_codecs(pjmedia_type type, pj_pool_t* pool, pjmedia_sdp_codec_desc* out, unsigned max);
// The video line of kind (0 main, 1 slides) from the backend's codecs, each announcing this device's
// render resolution ("resolution").
pj_status_t media_video_line(pj_pool_t* pool, const pjmedia_sdp_line_opts* opts, int kind, int enabled,
                             pjmedia_sdp_media** p_m);

// The media configuration in use (copied at pjsua_init).
const pjsua_media_config& media_cfg();

// The host address a media transport bound to the any-address announces, and the host candidates of an ICE
// transport, are read from the interface list once and kept; this makes the next transport read them again (the
// account registers anew, as after a network change).
void media_forget_host_addr();

// The interface addresses an ICE transport takes its host candidates from (kept, see media_forget_host_addr).
std::vector<in_addr> media_ice_host_addrs();

// The next local RTP port a UDP transport tries (0: the configured port, else 40000).
unsigned media_next_rtp_port();

} // namespace pjsua_detail
