#include "pjlib/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

std::atomic<int> g_level{5};
std::atomic<pj_log_func> g_func{nullptr};

void defaultWriter(int, const char* data, int len)
{
    std::fwrite(data, 1, static_cast<size_t>(len), stderr);
}

constexpr int kMaxLine = 4000;
constexpr int kSenderColumns = 16;
// A sender name longer than this is cut, so that the prefix always leaves room for the text.
constexpr int kMaxSender = 200;

// The local time of day of the last second this thread logged in: localtime_r takes the C library's
// time-zone lock and converts the whole date each time, and a call's set-up logs a hundred lines a second
// or more on each of its threads.
struct LocalSecond {
    std::time_t t = -1;
    int hour = 0, min = 0, sec = 0;
};
thread_local LocalSecond t_second;

char* putDigits(char* p, int v, int digits)
{
    for (int i = digits - 1; i >= 0; --i, v /= 10)
        p[i] = static_cast<char>('0' + v % 10);
    return p + digits;
}

// "HH:MM:SS.mmm LEVEL: SENDER " with the sender padded to 16 columns, written by hand: formatting it
// through snprintf cost more than the line's own text. Answers the prefix's length.
int writePrefix(char* line, int level, const char* sender)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    if (ms < 0)
        ms += 1000;
    LocalSecond& s = t_second;
    if (s.t != t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        s = {t, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    char* p = line;
    p = putDigits(p, s.hour, 2);
    *p++ = ':';
    p = putDigits(p, s.min, 2);
    *p++ = ':';
    p = putDigits(p, s.sec, 2);
    *p++ = '.';
    p = putDigits(p, ms, 3);
    *p++ = ' ';
    const char* text = pj_log_level_text(level);
    const size_t textLen = std::strlen(text);
    std::memcpy(p, text, textLen);
    p += textLen;
    *p++ = ' ';
    const size_t senderLen = sender ? strnlen(sender, kMaxSender) : 0;
    if (senderLen)
        std::memcpy(p, sender, senderLen);
    p += senderLen;
    for (size_t i = senderLen; i < static_cast<size_t>(kSenderColumns); ++i)
        *p++ = ' ';
    *p++ = ' ';
    return static_cast<int>(p - line);
}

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
    // One byte more than the longest line for the terminating zero that vsnprintf writes.
    char line[kMaxLine + 1];
    int n = writePrefix(line, level, sender);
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
