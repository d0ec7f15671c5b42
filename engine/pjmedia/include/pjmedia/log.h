#pragma once
// Logging of the media libraries through the engine's PJ_LOG(level, (sender, format, ...)).
// Until the base library offers it, lines are formatted nowhere (arguments are still evaluated).
#if __has_include("pj/log.h")
#include "pj/log.h"
#endif

#ifndef PJ_LOG
namespace pjm {
inline void log_discard(const char*, const char*, ...) {}
} // namespace pjm
#define PJ_LOG(level, arg) ((void)(level), ::pjm::log_discard arg)
#endif
