/*
 * Turns SIP stack status codes into readable text. The init function hands a single lookup
 * function to pjlib's error registry for a block of codes beginning at the SIP status base. That
 * block has two parts: a lower one, where a code is the base plus a SIP response status, and an
 * upper one of the stack's own errors, which a switch maps to fixed texts. Error text lookups for
 * these codes depend on the registration having been done first.
 */
#include "pjsip/sip_errno.h"
#include "pjsip/sip_msg.h"

#include <string>

namespace {

// Handles the codes of the registered block and tells its two parts apart by comparing with
// PJSIP_ERRNO_START. The result is a string by value, so the caller has no buffer to supply or
// release.
std::string sipText(pj_status_t code)
{
    // Codes below this bound carry a SIP response status. The test has to come before the switch,
    // which has no case for them and would give an empty text.
    if (code < PJSIP_ERRNO_START) {
        // Subtracting the base recovers the status number. For PJSIP_ERRNO_START_SIP_STATUS + 404
        // this gives 404, and the text ends in "(SIP 404)".
        int sip = code - PJSIP_ERRNO_START_SIP_STATUS;
        return std::string(pjsip_get_status_text(sip)->view()) + " (SIP " + std::to_string(sip) + ")";
    }
    switch (code) {
    case PJSIP_EBUSY: return "Object is busy (PJSIP_EBUSY)";
    case PJSIP_ETYPEEXISTS: return "Object with the same type exists (PJSIP_ETYPEEXISTS)";
    case PJSIP_ESHUTDOWN: return "SIP stack shutting down (PJSIP_ESHUTDOWN)";
    case PJSIP_ENOTINITIALIZED: return "SIP object is not initialized (PJSIP_ENOTINITIALIZED)";
    case PJSIP_ENOROUTESET: return "Missing route set (PJSIP_ENOROUTESET)";
    case PJSIP_EINVALIDMSG: return "Invalid message/syntax error (PJSIP_EINVALIDMSG)";
    case PJSIP_ENOTREQUESTMSG: return "Expecting request message (PJSIP_ENOTREQUESTMSG)";
    case PJSIP_ENOTRESPONSEMSG: return "Expecting response message (PJSIP_ENOTRESPONSEMSG)";
    case PJSIP_EMSGTOOLONG: return "Message too long (PJSIP_EMSGTOOLONG)";
    case PJSIP_EPARTIALMSG: return "Partial message (PJSIP_EPARTIALMSG)";
    case PJSIP_EINVALIDSTATUS: return "Invalid/unexpected SIP status code (PJSIP_EINVALIDSTATUS)";
    case PJSIP_EINVALIDURI: return "Invalid URI (PJSIP_EINVALIDURI)";
    case PJSIP_EINVALIDSCHEME: return "Invalid URI scheme (PJSIP_EINVALIDSCHEME)";
    case PJSIP_EMISSINGREQURI: return "Missing Request-URI (PJSIP_EMISSINGREQURI)";
    case PJSIP_EINVALIDREQURI: return "Invalid Request URI (PJSIP_EINVALIDREQURI)";
    case PJSIP_ESESSIONINSECURE: return "Require secure session/transport (PJSIP_ESESSIONINSECURE)";
    case PJSIP_EURITOOLONG: return "URI is too long (PJSIP_EURITOOLONG)";
    case PJSIP_EMISSINGHDR: return "Missing required header(s) (PJSIP_EMISSINGHDR)";
    case PJSIP_EINVALIDHDR: return "Invalid header field (PJSIP_EINVALIDHDR)";
    case PJSIP_EINVALIDVIA: return "Invalid Via header (PJSIP_EINVALIDVIA)";
    case PJSIP_EMULTIPLEVIA: return "Multiple Via headers in response (PJSIP_EMULTIPLEVIA)";
    case PJSIP_EMISSINGBODY: return "Missing message body (PJSIP_EMISSINGBODY)";
    case PJSIP_EINVALIDMETHOD: return "Invalid/unexpected method (PJSIP_EINVALIDMETHOD)";
    case PJSIP_EUNSUPTRANSPORT: return "Unsupported transport (PJSIP_EUNSUPTRANSPORT)";
    case PJSIP_EPENDINGTX: return "Transmit buffer already pending (PJSIP_EPENDINGTX)";
    case PJSIP_ERXOVERFLOW: return "Rx buffer overflow (PJSIP_ERXOVERFLOW)";
    case PJSIP_EBUFDESTROYED: return "Buffer destroyed (PJSIP_EBUFDESTROYED)";
    case PJSIP_ETPNOTSUITABLE: return "Unsuitable transport selected (PJSIP_ETPNOTSUITABLE)";
    case PJSIP_ETPNOTAVAIL: return "Transport not available for use (PJSIP_ETPNOTAVAIL)";
    case PJSIP_ERESOLVE: return "Unable to resolve the next hop (PJSIP_ERESOLVE)";
    case PJSIP_ETSXDESTROYED: return "Transaction has been destroyed (PJSIP_ETSXDESTROYED)";
    case PJSIP_ENOTSX: return "No transaction (PJSIP_ENOTSX)";
    case PJSIP_EINVALIDVERSION: return "Unsupported SIP version (PJSIP_EINVALIDVERSION)";
    case PJSIP_EFAILEDCREDENTIAL: return "Failed to authenticate (PJSIP_EFAILEDCREDENTIAL)";
    case PJSIP_ENOCREDENTIAL: return "No suitable credential (PJSIP_ENOCREDENTIAL)";
    case PJSIP_EINVALIDALGORITHM: return "Invalid/unsupported digest algorithm (PJSIP_EINVALIDALGORITHM)";
    case PJSIP_EINVALIDQOP: return "Invalid/unsupported digest qop (PJSIP_EINVALIDQOP)";
    case PJSIP_EINVALIDAUTHSCHEME: return "Unsupported authentication scheme (PJSIP_EINVALIDAUTHSCHEME)";
    case PJSIP_EAUTHNOCHAL: return "No authentication challenge found (PJSIP_EAUTHNOCHAL)";
    // A code in the block without a text of its own gives an empty string, so a new error constant
    // needs a case above to be readable.
    default: return "";
    }
}

} // namespace

void pjsip_errno_init()
{
    // The 2000 codes from the status base on are claimed for sipText. The range has to reach past
    // PJSIP_ERRNO_START, or the errors of the switch would not be routed here.
    pj_register_strerror(PJSIP_ERRNO_START_SIP_STATUS, 2000, &sipText);
}
