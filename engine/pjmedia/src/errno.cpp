/*
 * Turns RTP and RTCP status codes into text and registers that lookup with the base library;
 * unknown codes give an empty string.
 */
#include "pjmedia/errno.h"

std::string pjmedia_strerror(pj_status_t status)
{
    switch (status) {
    case PJMEDIA_RTP_EINPKT: return "Invalid RTP packet (PJMEDIA_RTP_EINPKT)";
    case PJMEDIA_RTP_EINVER: return "Invalid RTP version (PJMEDIA_RTP_EINVER)";
    case PJMEDIA_RTP_EINLEN: return "Invalid RTP packet length (PJMEDIA_RTP_EINLEN)";
    case PJMEDIA_RTCP_EINPKT: return "Invalid RTCP packet (PJMEDIA_RTCP_EINPKT)";
    case PJMEDIA_RTCP_EINLEN: return "Invalid RTCP packet length (PJMEDIA_RTCP_EINLEN)";
    default: return {};
    }
}

pj_status_t pjmedia_register_strerror()
{
    // The static initialiser registers once, and later calls return that first status.
    static const pj_status_t status = pj_register_strerror(PJMEDIA_RTP_EINPKT, 20, &pjmedia_strerror);
    return status;
}
