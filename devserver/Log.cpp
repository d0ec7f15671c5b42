/*
 * Builds each line in full before taking the mutex, so the lock covers just the write and flush
 * and lines from several threads cannot mix; logf formats its text first and passes it to logLine.
 */
#include "Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace devserver {

namespace {
std::atomic<bool> muted{false};
}

void muteLog(bool mute) { muted = mute; }

void logLine(std::string_view area, std::string_view text)
{
    if (muted)
        return;
    static std::mutex mutex;
    std::string line = "devserver ";
    line.append(area).append(": ").append(text).push_back('\n');
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void logf(std::string_view area, const char* format, ...)
{
    // Longer text is cut to 1023 characters and the closing null.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logLine(area, text);
}

} // namespace devserver
