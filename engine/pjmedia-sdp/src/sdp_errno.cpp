/*
 * Turns SDP and SDP-negotiator status codes into English text and connects that lookup to the
 * general error-text registration. pjmedia_sdp_errno_init registers one contiguous range of codes,
 * and pjmedia_sdp_strerror is the callback given for that range; it keeps no state and can also be
 * called directly. Registration runs once per process, so code that returns these codes can call
 * the init function on each entry without tracking whether it has already run.
 */
#include "pjmedia-sdp/sdp_errno.h"

#include <mutex>

// Each text repeats the constant's name in parentheses, so a logged message leads straight back to
// its code. A new code needs a case here and must also lie within the range registered below.
std::string pjmedia_sdp_strerror(pj_status_t status)
{
    switch (status) {
    case PJMEDIA_SDP_EINSDP: return "Invalid SDP descriptor (PJMEDIA_SDP_EINSDP)";
    case PJMEDIA_SDP_EINVER: return "Invalid SDP version line (PJMEDIA_SDP_EINVER)";
    case PJMEDIA_SDP_EINORIGIN: return "Invalid SDP origin line (PJMEDIA_SDP_EINORIGIN)";
    case PJMEDIA_SDP_EINTIME: return "Invalid SDP time line (PJMEDIA_SDP_EINTIME)";
    case PJMEDIA_SDP_EINNAME: return "SDP name/subject line is empty (PJMEDIA_SDP_EINNAME)";
    case PJMEDIA_SDP_EINCONN: return "Invalid SDP connection line (PJMEDIA_SDP_EINCONN)";
    case PJMEDIA_SDP_EMISSINGCONN: return "Missing SDP connection info line (PJMEDIA_SDP_EMISSINGCONN)";
    case PJMEDIA_SDP_EINATTR: return "Invalid SDP attributes (PJMEDIA_SDP_EINATTR)";
    case PJMEDIA_SDP_EINRTPMAP: return "Invalid SDP rtpmap attribute (PJMEDIA_SDP_EINRTPMAP)";
    case PJMEDIA_SDP_ERTPMAPTOOLONG: return "SDP rtpmap attribute too long (PJMEDIA_SDP_ERTPMAPTOOLONG)";
    case PJMEDIA_SDP_EMISSINGRTPMAP: return "Missing SDP rtpmap for dynamic payload type (PJMEDIA_SDP_EMISSINGRTPMAP)";
    case PJMEDIA_SDP_EINMEDIA: return "Invalid SDP media line (PJMEDIA_SDP_EINMEDIA)";
    case PJMEDIA_SDP_ENOFMT: return "No SDP payload format in the media line (PJMEDIA_SDP_ENOFMT)";
    case PJMEDIA_SDP_EINPT: return "Invalid SDP payload type in media line (PJMEDIA_SDP_EINPT)";
    case PJMEDIA_SDP_EINFMTP: return "Invalid SDP fmtp attribute (PJMEDIA_SDP_EINFMTP)";
    case PJMEDIA_SDP_EINRTCP: return "Invalid SDP rtcp attribute (PJMEDIA_SDP_EINRTCP)";
    case PJMEDIA_SDP_EINPROTO: return "Invalid SDP media transport protocol (PJMEDIA_SDP_EINPROTO)";
    case PJMEDIA_SDP_EINBANDW: return "Invalid SDP bandwidth info line (PJMEDIA_SDP_EINBANDW)";
    case PJMEDIA_SDP_EINRELAYCAND: return "Invalid SDP relay candidate (PJMEDIA_SDP_EINRELAYCAND)";
    case PJMEDIA_SDPNEG_EINSTATE: return "Invalid SDP negotiator state for operation (PJMEDIA_SDPNEG_EINSTATE)";
    case PJMEDIA_SDPNEG_ENOINITIAL: return "No initial local SDP in SDP negotiator (PJMEDIA_SDPNEG_ENOINITIAL)";
    case PJMEDIA_SDPNEG_ENOACTIVE: return "No active SDP in SDP negotiator (PJMEDIA_SDPNEG_ENOACTIVE)";
    case PJMEDIA_SDPNEG_ENONEG: return "No current local/remote offer/answer (PJMEDIA_SDPNEG_ENONEG)";
    case PJMEDIA_SDPNEG_EMISMEDIA: return "SDP media count mismatch in offer and answer (PJMEDIA_SDPNEG_EMISMEDIA)";
    case PJMEDIA_SDPNEG_EINVANSMEDIA: return "SDP media type mismatch in offer and answer (PJMEDIA_SDPNEG_EINVANSMEDIA)";
    case PJMEDIA_SDPNEG_EINVANSTP: return "SDP media transport type mismatch in offer and answer (PJMEDIA_SDPNEG_EINVANSTP)";
    case PJMEDIA_SDPNEG_EANSNOMEDIA: return "No common SDP media payload in answer (PJMEDIA_SDPNEG_EANSNOMEDIA)";
    case PJMEDIA_SDPNEG_ENOMEDIA: return "No active media stream after negotiation (PJMEDIA_SDPNEG_ENOMEDIA)";
    case PJMEDIA_SDPNEG_NOANSCODEC: return "No suitable codec for remote offer (PJMEDIA_SDPNEG_NOANSCODEC)";
    case PJMEDIA_SDPNEG_NOANSTELEVENT: return "No suitable telephone-event for remote offer (PJMEDIA_SDPNEG_NOANSTELEVENT)";
    case PJMEDIA_SDPNEG_NOANSUNKNOWN: return "No suitable answer for unknown remote offer (PJMEDIA_SDPNEG_NOANSUNKNOWN)";
    // An unknown status, including a number inside the registered range that has no case, gives an
    // empty string and not a generic text.
    default: return {};
    }
}

void pjmedia_sdp_errno_init()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the registration has finished; later calls do
    // nothing.
    std::call_once(once, [] {
        // The second argument is a count, hence the + 1: a first code of 10 and a last code of 12
        // would give 12 + 1 - 10 = 3. A code numbered after the last constant is not covered until
        // this expression names it.
        pj_register_strerror(PJMEDIA_SDP_EINSDP, PJMEDIA_SDPNEG_NOANSUNKNOWN + 1 - PJMEDIA_SDP_EINSDP,
                             &pjmedia_sdp_strerror);
    });
}
