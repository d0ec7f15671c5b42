/*
 * Turns status codes into readable text. A code is tried against the fixed base texts, then the
 * operating system's range, then the ranges other modules have registered with a callback, and
 * ends as a generic text with its number. Registration and lookup share one list behind one lock,
 * and registration keeps the ranges in it from overlapping.
 */
#include "pjlib/errno.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Covers the codes from start up to, but not including, start + space.
struct ErrorRange {
    pj_status_t start;
    pj_status_t space;
    pj_error_callback text;
};

// The registry is made once and never destroyed: a thread still running as the program ends (the discovery thread
// of an engine the program did not stop, reporting a failed fetch) reads error texts after the exit handlers have
// run, which a static object's destruction would leave it reading freed memory.
std::mutex& rangesLock()
{
    static auto* m = new std::mutex;
    return *m;
}

std::vector<ErrorRange>& ranges()
{
    static auto* r = new std::vector<ErrorRange>;
    return *r;
}

// A null answer means the code has no fixed text and sends pj_strerror on to the later sources.
const char* baseText(pj_status_t status)
{
    switch (status) {
    case PJ_EUNKNOWN: return "Unknown Error (PJ_EUNKNOWN)";
    case PJ_EPENDING: return "Pending operation (PJ_EPENDING)";
    case PJ_ETOOMANYCONN: return "Too many connecting sockets (PJ_ETOOMANYCONN)";
    case PJ_EINVAL: return "Invalid argument (PJ_EINVAL)";
    case PJ_ENAMETOOLONG: return "Name too long (PJ_ENAMETOOLONG)";
    case PJ_ENOTFOUND: return "Not found (PJ_ENOTFOUND)";
    case PJ_ENOMEM: return "Not enough memory (PJ_ENOMEM)";
    case PJ_EBUG: return "BUG DETECTED! (PJ_EBUG)";
    case PJ_ETIMEDOUT: return "Operation timed out (PJ_ETIMEDOUT)";
    case PJ_ETOOMANY: return "Too many objects of the specified type (PJ_ETOOMANY)";
    case PJ_EBUSY: return "Object is busy (PJ_EBUSY)";
    case PJ_ENOTSUP: return "Option/operation is not supported (PJ_ENOTSUP)";
    case PJ_EINVALIDOP: return "Invalid operation (PJ_EINVALIDOP)";
    case PJ_ECANCELLED: return "Operation cancelled (PJ_ECANCELLED)";
    case PJ_EEXISTS: return "Object already exists (PJ_EEXISTS)";
    case PJ_EEOF: return "End of file (PJ_EEOF)";
    case PJ_ETOOBIG: return "Size is too big (PJ_ETOOBIG)";
    case PJ_ERESOLVE: return "gethostbyname() has returned error (PJ_ERESOLVE)";
    case PJ_ETOOSMALL: return "Size is too short (PJ_ETOOSMALL)";
    case PJ_EIGNORED: return "Ignored (PJ_EIGNORED)";
    case PJ_EIPV6NOTSUP: return "IPv6 is not supported (PJ_EIPV6NOTSUP)";
    case PJ_EAFNOTSUP: return "Unsupported address family (PJ_EAFNOTSUP)";
    case PJ_EGONE: return "Object no longer exists (PJ_EGONE)";
    case PJ_ESOCKETSTOP: return "Socket is stopped (PJ_ESOCKETSTOP)";
    default: return nullptr;
    }
}

} // namespace

pj_status_t pj_register_strerror(pj_status_t start, pj_status_t space, pj_error_callback f)
{
    if (space <= 0 || !f)
        return PJ_EINVAL;
    // The lock spans both the search and the insertion; otherwise two threads could each find the
    // range free and add overlapping ones.
    std::lock_guard lock(rangesLock());
    for (const auto& r : ranges()) {
        // Two half-open ranges overlap when each starts before the other ends: 100 with space 50
        // clashes with a start of 149 but not of 150.
        if (start < r.start + r.space && r.start < start + space) {
            if (r.start == start && r.space == space && r.text == f)
                return PJ_SUCCESS; // the same registration again
            return PJ_EEXISTS;
        }
    }
    ranges().push_back({start, space, f});
    return PJ_SUCCESS;
}

std::string pj_strerror(pj_status_t status)
{
    if (status == PJ_SUCCESS)
        return "Success";
    if (const char* t = baseText(status))
        return t;
    // System errors are carried as an offset from PJ_ERRNO_START_SYS, so start + 2 yields the
    // system's text for error 2.
    if (status >= PJ_ERRNO_START_SYS && status < PJ_ERRNO_START_SYS + PJ_ERRNO_SPACE_SIZE)
        return std::strerror(status - PJ_ERRNO_START_SYS);
    // The callback is only picked under the lock and is called after its release, so it may itself
    // call pj_strerror or register a range without deadlocking.
    pj_error_callback f = nullptr;
    {
        std::lock_guard lock(rangesLock());
        for (const auto& r : ranges())
            if (status >= r.start && status < r.start + r.space)
                f = r.text;
    }
    if (f) {
        std::string t = f(status);
        // An empty text from the callback counts as no answer and falls through to the generic
        // one.
        if (!t.empty())
            return t;
    }
    return "Unknown error " + std::to_string(status);
}
