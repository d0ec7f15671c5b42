#include "pjlib/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

std::atomic<int> g_level{5};
std::atomic<pj_log_func> g_func{nullptr};

void defaultWriter(int, const char* data, int len)
{
    std::fwrite(data, 1, static_cast<size_t>(len), stderr);
}

constexpr int kMaxLine = 4000;

} // namespace

void pj_log_set_level(int level) { g_level = level; }
int pj_log_get_level() { return g_level; }
void pj_log_set_log_func(pj_log_func func) { g_func = func; }
pj_log_func pj_log_get_log_func() { return g_func.load() ? g_func.load() : &defaultWriter; }

const char* pj_log_level_text(int level)
{
    static const char* const texts[] = {"FATAL:", "ERROR:", " WARN:", " INFO:", "DEBUG:", "TRACE:", "DETRC:"};
    if (level < 0)
        level = 0;
    if (level > 6)
        level = 6;
    return texts[level];
}

void pj_log_vwrite(int level, const char* sender, const char* format, va_list ap)
{
    if (level > g_level)
        return;
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);

    // One byte more than the longest line for the terminating zero that vsnprintf writes.
    char line[kMaxLine + 1];
    int n = std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d %s %-16s ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms,
                          pj_log_level_text(level), sender ? sender : "");
    if (n < 0)
        return;
    int room = kMaxLine - 1 - n; // keep one place for the line end
    int m = std::vsnprintf(line + n, static_cast<size_t>(room) + 1, format, ap);
    if (m < 0)
        m = 0;
    if (m > room)
        m = room;
    n += m;
    line[n++] = '\n';
    line[n] = '\0';
    pj_log_get_log_func()(level, line, n);
}

void pj_log_write(int level, const char* sender, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    pj_log_vwrite(level, sender, format, ap);
    va_end(ap);
}
