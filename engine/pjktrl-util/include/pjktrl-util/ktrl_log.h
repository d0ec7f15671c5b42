#pragma once
// The engine log (the engine's text log: level text, sender, message) and the event log (one line per
// engine event, tagged "$Calling$0$1" style, set aside for upload when rotated).
//
// Both redact secrets (ktrl::redact_secrets) before a line is built: the files are uploaded.
#include "pjlib/types.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__GNUC__)
#define KTRL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define KTRL_PRINTF(fmt_index, first_arg)
#endif

namespace ktrl {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// "YYYY-MM-DD HH:MM:SS.mmm" in local time.
std::string format_log_time(std::chrono::system_clock::time_point tp);
// printf into a std::string.
std::string vformat(const char* fmt, va_list ap);
std::string format(const char* fmt, ...) KTRL_PRINTF(1, 2);

// The engine log: the file that receives every PJ_LOG line (already formatted by the base library), written
// by one writer thread (the engine log thread) after redaction.
class EngineLog {
public:
    struct Options {
        std::string path;      // file; empty: no file
        bool console = false;  // also to stderr
    };

    EngineLog() = default;
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Opens (appends to) the file and starts the writer thread. Returns 0 or KTRL_EIO.
    pj_status_t open(Options options);
    void close();
    bool is_open() const;
    // Queues one finished line; the writer masks its secrets before it reaches the file or the console.
    void write_line(std::string_view line);
    // Waits until every queued line is in the file.
    void flush();

private:
    void run();

    // How long the writer lets lines gather once the first of them has woken it.
    static constexpr std::chrono::milliseconds kGather{2};

    mutable std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<std::string> queue_;
    int flushers_ = 0; // threads waiting in flush(): the writer does not wait for more lines
    std::FILE* file_ = nullptr;
    Options options_;
    bool open_ = false, stop_ = false, writing_ = false;
    std::thread writer_;
};

// The process-wide engine log.
EngineLog& engine_log();
// Opens the process-wide engine log and makes it the writer of PJ_LOG at LEVEL.
pj_status_t engine_log_start(const EngineLog::Options& options, int level);
// Restores the base library's default writer and closes the engine log.
void engine_log_stop();

// The event log. Lines: prefix, "[number]", time, sender, level letter, tag, text, CR LF (at most 800 bytes).
class EventLog {
public:
    static constexpr size_t kMaxLine = 800;
    static constexpr size_t kMaxNumber = 40;
    static constexpr int kSizeRotation = 2; // the rotation flag of a file that reached max_file_bytes

    struct Options {
        std::string dir;                 // folder of the current file and of the rotated ones
        std::string name = "event";      // current file: <dir>/<name>.log
        std::string prefix = "KTRL";     // first field of every line
        size_t buffer_limit = 4096;      // buffered bytes that trigger a write to the file
        // The current file is set aside (rotate with kSizeRotation) once it holds this many bytes, and
        // only the newest max_rotated_files set-aside files are kept in the folder.
        size_t max_file_bytes = 4 * 1024 * 1024;
        size_t max_rotated_files = 8;
        Clock clock;                     // defaults to the system clock
        // Called after a rotation with the set-aside file and the rotation flag (for example to upload it).
        std::function<void(const std::string& path, int flag)> on_rotated;
    };

    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    pj_status_t open(Options options);
    void close();
    bool is_active() const;

    // Returns 0, or KTRL_ELOGNOTACTIVE when the log is not open or is being rotated.
    pj_status_t write(int level, std::string_view tag, std::string_view sender, std::string_view text);
    void flush();
    // Closes the current file and renames it "<name>_<yyyyMMddHHmmssSSS>[_<number>].log"; returns that path,
    // or an empty string when there was nothing to set aside.
    std::string rotate(int flag);
    void set_no(std::string_view number);
    std::string current_path() const;
    // Files set aside by rotate() still in the folder, oldest first.
    std::vector<std::string> rotated_files() const;

    // The line as write() builds it (without redaction); public for the tests of the format.
    static std::string build_line(const Options& options, std::string_view number,
                                  std::chrono::system_clock::time_point tp, int level, std::string_view tag,
                                  std::string_view sender, std::string_view text);
    static char level_letter(int level);

private:
    void flush_locked();
    void prune_rotated_locked();

    mutable std::mutex mutex_;
    Options options_;
    std::string number_;
    std::string buffer_;
    std::FILE* file_ = nullptr;
    size_t file_bytes_ = 0; // size of the current file
    bool active_ = false, rotating_ = false;
};

// The process-wide event log.
EventLog& event_log();

} // namespace ktrl

// The event-log operations of the engine, on the process-wide event log.
pj_status_t ktrl_engine_log_write(int level, const char* tag, const char* sender, const char* fmt, ...)
    KTRL_PRINTF(4, 5);
void ktrl_engine_log_flush();
void ktrl_engine_log_rotate(int flag);
void ktrl_engine_log_set_no(const char* number);
