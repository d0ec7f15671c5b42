/*
 * Writes two logs with different threading. Lines of the base library reach the engine log through
 * a sink, wait in a queue, and are masked and written in batches by one writer thread. Event lines
 * are masked and built on the calling thread, gathered in a memory buffer and appended to a file
 * that is renamed once it is large enough. Each log has its own mutex, and both must be opened
 * before they accept lines. The engine log's sink is installed after its file opens and removed
 * before it closes.
 */
#include "pjktrl-util/ktrl_log.h"

#include "pjktrl-util/ktrl_errno.h"
#include "pjktrl-util/ktrl_redact.h"
#include "pjlib/log.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace ktrl {
namespace {

std::chrono::system_clock::time_point now_of(const Clock& clock)
{
    return clock ? clock() : std::chrono::system_clock::now();
}

} // namespace

std::string format_log_time(std::chrono::system_clock::time_point tp)
{
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(tp);
    auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000;
    // A time before 1970 leaves a negative remainder; -1 becomes 999, which keeps the three digits
    // below valid.
    if (ms < 0)
        ms += 1000;
    // The date and time of the second this thread last wrote: the event log stamps every line, a call's set-up
    // writes dozens a second on the SIP thread, and localtime_r takes the C library's time-zone lock each time.
    thread_local std::time_t second = -1;
    thread_local char date[48] = {};
    if (t != second) {
        std::tm tm{};
        localtime_r(&t, &tm);
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        second = t;
    }
    std::string out(date);
    const int m = static_cast<int>(ms);
    // Three digits with leading zeros: 45 ms gives ".045".
    out += '.';
    out += static_cast<char>('0' + m / 100);
    out += static_cast<char>('0' + m / 10 % 10);
    out += static_cast<char>('0' + m % 10);
    return out;
}

std::string vformat(const char* fmt, va_list ap)
{
    if (!fmt)
        return {};
    va_list copy;
    // The measuring pass uses up its argument list, so it runs on a copy and leaves the caller's
    // list for the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // One byte more than the text, for the terminator vsnprintf writes; the resize below drops it
    // again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

// ---- EngineLog ----

EngineLog::~EngineLog() { close(); }

// Reopening first closes the previous log, so when the new file cannot be opened the log ends up
// closed. With an empty path it still opens, and lines go to the console if that is enabled.
pj_status_t EngineLog::open(Options options)
{
    close();
    std::FILE* f = nullptr;
    if (!options.path.empty()) {
        f = std::fopen(options.path.c_str(), "ab");
        if (!f)
            return KTRL_EIO;
    }
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
    file_ = f;
    open_ = true;
    stop_ = false;
    // The thread starts while the mutex is held, so run() cannot look at the state before it is
    // completely set.
    writer_ = std::thread([this] { run(); });
    return PJ_SUCCESS;
}

// Stops intake, lets the writer empty the queue, then releases the file. The join must happen
// without the lock, because the writer needs the mutex to finish its last batch.
void EngineLog::close()
{
    {
        std::lock_guard lock(mutex_);
        if (!open_)
            return;
        stop_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable())
        writer_.join();
    std::lock_guard lock(mutex_);
    // The writer used this handle without the lock, so it may be closed only after the join.
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    open_ = false;
    queue_.clear();
}

bool EngineLog::is_open() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

// The line is queued as it is and masked on the writer thread: the threads that log (the SIP and media threads
// among them) pay for a copy only. The writer is woken by the line that finds the queue empty, and it gathers the
// lines that follow for a moment before it writes them: a call's set-up logs a hundred lines within a few
// milliseconds, and waking another thread for each of them cost the logging thread more than the line itself.
void EngineLog::write_line(std::string_view line)
{
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (!open_ || stop_)
            return;
        first = queue_.empty();
        queue_.emplace_back(line);
    }
    if (first)
        wake_.notify_one();
}

void EngineLog::flush()
{
    std::unique_lock lock(mutex_);
    // Counted so that the writer cuts its gathering pause short while someone waits.
    ++flushers_;
    wake_.notify_one();
    // An empty queue is not enough: the writer takes the whole batch out before writing it, and
    // writing_ covers that time. A closed log returns at once.
    drained_.wait(lock, [this] { return !open_ || (queue_.empty() && !writing_); });
    --flushers_;
}

// The writer's loop: wait for a line, let more gather, take them all, then mask and write them
// without the lock.
void EngineLog::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Stopping ends the loop only once the queue is empty, so lines accepted before close()
        // are still written.
        if (queue_.empty() && stop_)
            break;
        // Ends after 2 ms, or earlier for a stop or a flush.
        wake_.wait_for(lock, kGather, [this] { return stop_ || flushers_ > 0; });
        std::deque<std::string> batch;
        // Taking the whole queue in one swap keeps the lock short; logging threads do not wait for
        // masking or disk output.
        batch.swap(queue_);
        writing_ = true;
        bool console = options_.console;
        std::FILE* file = file_;
        lock.unlock();
        for (const auto& raw : batch) {
            std::string line = redact_secrets(raw);
            if (line.empty() || line.back() != '\n')
                line += '\n';
            if (file)
                std::fwrite(line.data(), 1, line.size(), file);
            if (console)
                std::fwrite(line.data(), 1, line.size(), stderr);
        }
        if (file)
            std::fflush(file);
        // writing_ changes under the lock, so a thread in flush() cannot miss the change between
        // its check and its wait.
        lock.lock();
        writing_ = false;
        drained_.notify_all();
    }
    drained_.notify_all();
}

EngineLog& engine_log()
{
    static EngineLog log;
    return log;
}

namespace {

void engine_log_sink(int, const char* data, int len)
{
    engine_log().write_line(std::string_view(data, static_cast<size_t>(len)));
}

} // namespace

pj_status_t engine_log_start(const EngineLog::Options& options, int level)
{
    pj_status_t st = engine_log().open(options);
    if (st != PJ_SUCCESS)
        return st;
    // Reached only when the log is open; after a failure the base library keeps its level and
    // writer.
    pj_log_set_level(level);
    pj_log_set_log_func(&engine_log_sink);
    return PJ_SUCCESS;
}

void engine_log_stop()
{
    // Another writer installed in the meantime is left in place. Ours is removed before the close,
    // so that new lines go to the default writer.
    if (pj_log_get_log_func() == &engine_log_sink)
        pj_log_set_log_func(nullptr);
    engine_log().close();
}

// ---- EventLog ----

EventLog::~EventLog() { close(); }

// Prepares the folder and the settings only. The file itself is opened by the first flush that has
// lines, so a log without events creates none.
pj_status_t EventLog::open(Options options)
{
    std::error_code ec;
    if (options.dir.empty())
        return KTRL_EINVAL;
    std::filesystem::create_directories(options.dir, ec);
    if (ec)
        return KTRL_EIO;
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    buffer_.clear();
    options_ = std::move(options);
    active_ = true;
    rotating_ = false;
    return PJ_SUCCESS;
}

void EventLog::close()
{
    std::lock_guard lock(mutex_);
    if (active_)
        flush_locked();
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    active_ = false;
}

bool EventLog::is_active() const
{
    std::lock_guard lock(mutex_);
    return active_ && !rotating_;
}

char EventLog::level_letter(int level)
{
    switch (level) {
    case 0: return 'w';
    case 1: return 'r';
    case 2: return 'e';
    case 3: return 't';
    // Every other level, negative ones included, gets 'u'.
    default: return 'u';
    }
}

std::string EventLog::build_line(const Options& options, std::string_view number,
                                 std::chrono::system_clock::time_point tp, int level, std::string_view tag,
                                 std::string_view sender, std::string_view text)
{
    std::string line = options.prefix;
    line += '[';
    line += number;
    line += "] ";
    line += format_log_time(tp);
    line += ' ';
    line += sender;
    line += ' ';
    line += level_letter(level);
    line += ' ';
    line += tag;
    line += ' ';
    line += text;
    // Cuts to 798 bytes so that CR LF still fits into kMaxLine. The text comes last and is
    // therefore the first to be shortened.
    if (line.size() > kMaxLine - 2)
        line.resize(kMaxLine - 2);
    line += "\r\n";
    return line;
}

pj_status_t EventLog::write(int level, std::string_view tag, std::string_view sender, std::string_view text)
{
    // Masking happens before the lock is taken, so other writers do not wait for it, and before
    // build_line() can cut the text.
    std::string clean = redact_secrets(text);
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        if (!active_ || rotating_)
            return KTRL_ELOGNOTACTIVE;
        // The time is read under the lock, so stamps are taken in the order in which the lines
        // enter the buffer.
        buffer_ += build_line(options_, number_, now_of(options_.clock), level, tag, sender, clean);
        if (buffer_.size() >= options_.buffer_limit)
            flush_locked();
        // file_bytes_ counts what has been written to the file, not what is still buffered, so the
        // file can pass the limit before it is set aside. A limit of 0 turns rotation by size off.
        full = options_.max_file_bytes && file_bytes_ >= options_.max_file_bytes;
    }
    // rotate() takes the same mutex, so it must be called after the block has released it.
    if (full)
        rotate(kSizeRotation);
    return PJ_SUCCESS;
}

void EventLog::flush()
{
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        if (active_)
            flush_locked();
        full = active_ && options_.max_file_bytes && file_bytes_ >= options_.max_file_bytes;
    }
    if (full)
        rotate(kSizeRotation);
}

std::string EventLog::current_path() const
{
    std::lock_guard lock(mutex_);
    return options_.dir + "/" + options_.name + ".log";
}

// The caller holds mutex_. Opens the current file when needed and appends the whole buffer to it.
void EventLog::flush_locked()
{
    if (buffer_.empty())
        return;
    if (!file_) {
        std::string path = options_.dir + "/" + options_.name + ".log";
        file_ = std::fopen(path.c_str(), "ab");
        if (!file_)
            return;  // keep the lines buffered; the next flush tries again
        std::error_code ec;
        // The file may hold lines from an earlier run; starting from its real size makes them
        // count towards max_file_bytes.
        const auto size = std::filesystem::file_size(path, ec);
        file_bytes_ = ec ? 0 : static_cast<size_t>(size);
    }
    file_bytes_ += std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    std::fflush(file_);
    buffer_.clear();
}

// Deletes the oldest set-aside files beyond max_rotated_files (they were offered for upload when set aside).
void EventLog::prune_rotated_locked()
{
    // A limit of 0 keeps every set-aside file.
    if (!options_.max_rotated_files)
        return;
    const std::string prefix = options_.name + "_";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(options_.dir, ec)) {
        std::string name = entry.path().filename().string();
        // The underscore in the prefix leaves out the current file: "event.log" does not start
        // with "event_".
        if (name.starts_with(prefix) && name.ends_with(".log"))
            files.push_back(entry.path().string());
    }
    if (files.size() <= options_.max_rotated_files)
        return;
    std::sort(files.begin(), files.end()); // the names start with their time stamp
    // Deletes from the oldest end: with 10 files and a limit of 8, the condition holds for i = 0
    // and 1, so two files go.
    for (size_t i = 0; i + options_.max_rotated_files < files.size(); ++i)
        std::filesystem::remove(files[i], ec);
}

// Writes out the buffer, closes the file, renames it and reports the new path to on_rotated. The
// mutex is held up to the report, so no line can slip in between the flush and the rename.
std::string EventLog::rotate(int flag)
{
    std::string target;
    std::function<void(const std::string&, int)> hook;
    {
        std::lock_guard lock(mutex_);
        if (!active_)
            return {};
        rotating_ = true;
        flush_locked();
        // No open file means nothing has been written since the last rotation or opening; the
        // result is then empty and the hook is not called.
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
            std::string current = options_.dir + "/" + options_.name + ".log";
            auto tp = now_of(options_.clock);
            std::time_t t = std::chrono::system_clock::to_time_t(tp);
            std::tm tm{};
            localtime_r(&t, &tm);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
            char stamp[64];
            // Fixed widths with leading zeros make the order of the names the order of time, which
            // pruning and rotated_files() rely on. A time of 07:08:09.045 ends the stamp with
            // 070809045.
            std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
            std::string base = options_.dir + "/" + options_.name + "_" + stamp;
            if (!number_.empty())
                base += "_" + number_;
            // Two rotations within one millisecond get distinct names.
            target = base + ".log";
            for (int i = 1; std::filesystem::exists(target); ++i)
                target = base + "-" + std::to_string(i) + ".log";
            std::error_code ec;
            std::filesystem::rename(current, target, ec);
            // After a failed rename the lines remain in the current file, and the next flush
            // appends to it. The empty path keeps the hook from being given a file that does not
            // exist.
            if (ec)
                target.clear();
            file_bytes_ = 0;
            prune_rotated_locked();
        }
        rotating_ = false;
        hook = options_.on_rotated;
    }
    // Called without the lock, so the hook may itself write to this log or list the rotated files.
    if (hook && !target.empty())
        hook(target, flag);
    return target;
}

void EventLog::set_no(std::string_view number)
{
    std::lock_guard lock(mutex_);
    // Applies to later lines and to the name of the next set-aside file; lines already buffered
    // keep the number they were built with.
    number_ = std::string(number.substr(0, kMaxNumber));
}

std::vector<std::string> EventLog::rotated_files() const
{
    std::string dir, prefix;
    {
        std::lock_guard lock(mutex_);
        // The folder and prefix are copied so that the directory scan does not hold up writers. A
        // folder that cannot be read gives an empty list.
        dir = options_.dir;
        prefix = options_.name + "_";
    }
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".log"))
            out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

EventLog& event_log()
{
    static EventLog log;
    return log;
}

} // namespace ktrl

pj_status_t ktrl_engine_log_write(int level, const char* tag, const char* sender, const char* fmt, ...)
{
    ktrl::EventLog& log = ktrl::event_log();
    // Saves the formatting when the log is inactive. write() checks again under its lock, since
    // the state can change in between.
    if (!log.is_active())
        return KTRL_ELOGNOTACTIVE;
    va_list ap;
    va_start(ap, fmt);
    std::string text = ktrl::vformat(fmt, ap);
    va_end(ap);
    return log.write(level, tag ? tag : "", sender ? sender : "", text);
}

void ktrl_engine_log_flush() { ktrl::event_log().flush(); }

void ktrl_engine_log_rotate(int flag) { ktrl::event_log().rotate(flag); }

void ktrl_engine_log_set_no(const char* number) { ktrl::event_log().set_no(number ? number : ""); }
