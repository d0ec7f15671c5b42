#pragma once
// The log manager: builds the lines of OLLog, writes them to the console and to a log file in the logs folder
// from one writer thread, and logs a crash (fatal signal or uncaught exception) before the process dies.
//
// Line: "<time> <level> <file>(<line>) <message> \r\n", time as "MM-dd HH:mm:ss SSSS" (SSSS: ten-thousandths of
// a second). A line is written when its level is at least the configured minimum (default 0: every line).
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

class OLLogManager
{
public:
    static OLLogManager* GetInstance();

    // Opens (appends to) the day's log file in logsDir and starts the writer thread. Before start, and after
    // stop, lines go to the console only, written on the calling thread.
    bool start(const QString& logsDir);
    // Writes every queued line, closes the file and ends the writer thread.
    void stop();
    // Blocks until every line queued so far has been written.
    void flush();

    // Installs the handlers that log a fatal signal or an uncaught exception, then let the process die as it
    // would have. Lines go to the open log file and the console.
    void installCrashHandler();

    void setLevel(int minimum);
    int level() const;
    void setConsoleEnabled(bool on);
    // Path of the file being written (empty before start).
    QString currentLogFile() const;

    void write(int level, const char* sourceFile, int line, const QString& message);

    // The line as written (exposed for tests). timeMs: milliseconds since the epoch with an optional
    // sub-millisecond tenth (the fourth digit of SSSS).
    static QString formatLine(std::chrono::system_clock::time_point time, int level, const char* sourceFile, int line,
                              const QString& message);
    // Replaces the values of secret fields (login token, passwords, "sinaToken", codes, tokens of outside accounts,
    // "P-Ext-Token" and "Authorization" headers) with "***" in form, JSON, header and "key=value" texts.
    static QString redact(const QString& text);

    ~OLLogManager();

private:
    OLLogManager() = default;
    void run();
    void emitLine(const QByteArray& line);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<QByteArray> m_queue;
    std::thread m_writer;
    bool m_running = false;
    bool m_busy = false;
    std::FILE* m_file = nullptr;
    QString m_filePath;
    int m_level = 0;
    bool m_console = true;
};
