/*
 * Registers the text lookup for this library's status codes: pjnath_init hands pjnath_strerror to
 * pjlib for the 1000 codes from PJNATH_ERRNO_START, and the lookup finds a table row or prints a
 * STUN error number.
 */
#include "pjnath/errno.h"

#include <algorithm>
#include <iterator>

namespace {
struct err_text {
    pj_status_t code;
    const char* text;
};
// Keep the rows in ascending order of code: pjnath_strerror finds them by binary search, and a row
// out of place can no longer be relied on to be found.
constexpr err_text kTexts[] = {
    {PJNATH_EINSTUNMSG, "Invalid STUN message"},
    {PJNATH_EINSTUNMSGLEN, "Invalid STUN message length"},
    {PJNATH_EINSTUNMSGTYPE, "Invalid or unexpected STUN message type"},
    {PJNATH_ESTUNTIMEDOUT, "STUN transaction has timed out"},
    {PJNATH_ESTUNTOOMANYATTR, "Too many STUN attributes"},
    {PJNATH_ESTUNINATTRLEN, "Invalid STUN attribute length"},
    {PJNATH_ESTUNDUPATTR, "Found duplicate STUN attribute"},
    {PJNATH_ESTUNFINGERPRINT, "STUN FINGERPRINT verification failed"},
    {PJNATH_ESTUNMSGINTPOS, "Invalid STUN attribute after MESSAGE-INTEGRITY"},
    {PJNATH_ESTUNFINGERPOS, "Invalid STUN attribute after FINGERPRINT"},
    {PJNATH_ESTUNNOMAPPEDADDR, "STUN (XOR-)MAPPED-ADDRESS attribute not found"},
    {PJNATH_ESTUNIPV6NOTSUPP, "STUN IPv6 attribute not supported"},
    {PJNATH_EINVAF, "Invalid STUN address family"},
    {PJNATH_ESTUNINSERVER, "Invalid STUN server or server not configured"},
    {PJNATH_ESTUNDESTROYED, "STUN object has been destoyed"},
    {PJNATH_ESTUNUNAUTH, "STUN MESSAGE-INTEGRITY missing or invalid"},
    {PJNATH_ENOICE, "ICE session not available"},
    {PJNATH_EICEINPROGRESS, "ICE check is in progress"},
    {PJNATH_EICEFAILED, "All ICE checklists failed"},
    {PJNATH_EICEMISMATCH, "Default target doesn't match any ICE candidates"},
    {PJNATH_EICEINCOMPID, "Invalid ICE component ID"},
    {PJNATH_EICEINCANDID, "Invalid ICE candidate ID"},
    {PJNATH_EICEINSRCADDR, "Source address mismatch"},
    {PJNATH_EICEMISSINGSDP, "Missing ICE SDP attribute"},
    {PJNATH_EICEINCANDSDP, "Invalid SDP \"candidate\" attribute"},
    {PJNATH_EICENOHOSTCAND, "No host candidate associated with srflx"},
    {PJNATH_EICENOMTIMEOUT, "Controlled agent timed out waiting for nomination"},
    {PJNATH_ETURNINTP, "Invalid/unsupported transport"},
};

std::string pjnath_strerror(pj_status_t status)
{
    // Offsets 300 to 999 carry a STUN error code plus 300, so they need no row: PJNATH_ERRNO_START
    // + 787 prints 487.
    if (status >= PJNATH_ERRNO_START + 300 && status < PJNATH_ERRNO_START + 1000)
        return "STUN error response " + std::to_string(status - PJNATH_ERRNO_START - 300);
    const auto* it = std::lower_bound(std::begin(kTexts), std::end(kTexts), status,
                                      [](const err_text& t, pj_status_t c) { return t.code < c; });
    // lower_bound gives the first row not below status, which may be another code or the end. A
    // code without a row yields an empty string.
    if (it != std::end(kTexts) && it->code == status)
        return it->text;
    return {};
}
} // namespace

pj_status_t pjnath_init()
{
    // The static registers once, on the first call, even if several threads arrive together; later
    // calls reuse its result, and PJ_EEXISTS counts as success.
    static const pj_status_t status = pj_register_strerror(PJNATH_ERRNO_START, 1000, &pjnath_strerror);
    return status == PJ_EEXISTS ? PJ_SUCCESS : status;
}
