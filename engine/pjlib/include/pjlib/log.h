#pragma once
// Engine logging by level and sender: PJ_LOG(level, (sender, format, ...)), printf style.
// Levels: 0 fatal, 1 error, 2 warning, 3 information, 4 debug, 5 trace, 6 detailed trace.
// A line is written only when its level is at most the current level (default 5).
#include "pjlib/types.h"

#include <cstdarg>

// The writer receives every finished line (with its terminating "\n"). The default writes to stderr.
using pj_log_func = void (*)(int level, const char* data, int len);

void pj_log_set_level(int level);
int pj_log_get_level();
void pj_log_set_log_func(pj_log_func func); // null restores the default writer
pj_log_func pj_log_get_log_func();

// The level text of a line: "FATAL:", "ERROR:", " WARN:", " INFO:", "DEBUG:", "TRACE:", "DETRC:".
const char* pj_log_level_text(int level);

void pj_log_write(int level, const char* sender, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
void pj_log_vwrite(int level, const char* sender, const char* format, va_list ap);

namespace pj_log_detail {
struct Writer {
    int level;
    void operator()(const char* sender, const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
    {
        va_list ap;
        va_start(ap, format);
        pj_log_vwrite(level, sender, format, ap);
        va_end(ap);
    }
};
} // namespace pj_log_detail

#define PJ_LOG(lvl, arg)                                                                                     \
    do {                                                                                                      \
        if ((lvl) <= pj_log_get_level())                                                                      \
            pj_log_detail::Writer{lvl} arg;                                                                   \
    } while (0)
