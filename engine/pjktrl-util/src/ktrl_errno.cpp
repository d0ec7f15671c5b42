/*
 * Turns engine-frame status codes into text and plugs that lookup into the base library's error
 * texts.
 */
#include "pjktrl-util/ktrl_errno.h"

#include "pjlib/errno.h"

#include <array>
#include <mutex>

std::string ktrl_strerror(pj_status_t status)
{
    // The order must follow the constants, as the offset from KTRL_ERRNO_START is the index:
    // 670006 picks entry 6, "Port check not finished". A new code needs its text here too, since a
    // missing entry would be a null pointer.
    static constexpr std::array<const char*, KTRL_ERRNO_END - KTRL_ERRNO_START> texts = {
        "Engine frame error",
        "Invalid argument (KTRL_EINVAL)",
        "Not enough memory (KTRL_ENOMEM)",
        "Engine not started (KTRL_ENOTSTARTED)",
        "Event log not active (KTRL_ELOGNOTACTIVE)",
        "File input/output failed (KTRL_EIO)",
        "Port check not finished (KTRL_EPORTNOTREADY)",
        "No open port found (KTRL_ENOPORT)",
        "Account unknown to the engine (KTRL_ENOACCOUNT)",
        "Operation already running (KTRL_EBUSY)",
        "Log upload failed (KTRL_EUPLOAD)",
        "Connection failed (KTRL_ECONNECT)",
        "Operation not supported (KTRL_ENOTSUPPORTED)",
    };
    if (status < KTRL_ERRNO_START || status >= KTRL_ERRNO_END)
        return {};
    return texts[static_cast<size_t>(status - KTRL_ERRNO_START)];
}

void ktrl_errno_register()
{
    static std::once_flag once;
    std::call_once(once, [] { pj_register_strerror(KTRL_ERRNO_START, KTRL_ERRNO_END - KTRL_ERRNO_START, &ktrl_strerror); });
}
