/*
 * Callers format and redact a line on their own thread, then queue it under m_mutex for one writer
 * thread, which takes the whole queue at once and writes it to the console and the file. m_wake
 * tells the writer of new lines or of the end; m_drained tells flush that it has caught up. While
 * no writer is running, lines go straight to the console. Fatal signals bypass the queue and use
 * the descriptor in g_crashFd, while an uncaught exception is logged through the queue and flushed
 * before the process ends.
 */
#include "Base/OLLogManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

// The file descriptor the crash handlers write to (-1: console only). Read from a signal handler.
std::atomic<int> g_crashFd{-1};
std::atomic<bool> g_consoleForCrash{true};
// Indexed by signal number, so the handler checks that the number is below 32 before it restores
// an entry.
struct sigaction g_previous[32];
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::terminate_handler g_previousTerminate = nullptr;

void writeAll(int fd, const char* text, size_t len)
{
    while (len > 0) {
        // write(2) may take part of the text, so the loop goes on from the first unwritten byte.
        ssize_t n = ::write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= size_t(n);
    }
}

// Async-signal-safe: only write(2) and fixed buffers.
void crashSignalHandler(int sig)
{
    char line[96] = "crash: fatal signal ";
    size_t len = std::strlen(line);
    char digits[12];
    int n = 0;
    int v = sig;
    // Digits come out last first: signal 10 stores '0' then '1', and the next loop copies them
    // backwards as "10".
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 11);
    while (n > 0)
        line[len++] = digits[--n];
    line[len++] = ' ';
    line[len++] = '\r';
    line[len++] = '\n';
    int fd = g_crashFd.load();
    if (fd >= 0)
        writeAll(fd, line, len);
    if (g_consoleForCrash.load())
        writeAll(STDERR_FILENO, line, len);
    // Let the previous handler (or the default action) finish the process.
    if (sig > 0 && sig < 32)
        ::sigaction(sig, &g_previous[sig], nullptr);
    ::raise(sig);
}

void crashTerminateHandler()
{
    QString what = QStringLiteral("unknown exception");
    if (auto ex = std::current_exception()) {
        // Rethrowing is the way to reach the exception's type and text; anything not derived from
        // std::exception keeps the default text.
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    OLLogManager::GetInstance()->write(0, __FILE__, __LINE__, QStringLiteral("crash: uncaught exception: %1").arg(what));
    OLLogManager::GetInstance()->flush();
    // abort() must not log a second time.
    ::sigaction(SIGABRT, &g_previous[SIGABRT], nullptr);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path ? path : "", '/');
    return slash ? slash + 1 : (path ? path : "");
}

} // namespace

OLLogManager* OLLogManager::GetInstance()
{
    // Never destroyed: lines may be written until the very end of the process.
    static OLLogManager* instance = new OLLogManager();
    return instance;
}

OLLogManager::~OLLogManager()
{
    stop();
}

bool OLLogManager::start(const QString& logsDir)
{
    // A second start must end the first writer: assigning to a std::thread that is still joinable
    // terminates the program.
    stop();
    QDir().mkpath(logsDir);
    const QString path =
        QDir(logsDir).filePath(QStringLiteral("core_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "ab");
    {
        std::lock_guard lock(m_mutex);
        m_file = file;
        m_filePath = file ? path : QString();
        // Set before the thread exists, because run() leaves at once when it finds an empty queue
        // and m_running false.
        m_running = true;
        g_crashFd.store(file ? ::fileno(file) : -1);
    }
    m_writer = std::thread([this] { run(); });
    if (!file)
        write(0, __FILE__, __LINE__, QStringLiteral("cannot open the log file %1").arg(path));
    return file != nullptr;
}

void OLLogManager::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
    }
    m_wake.notify_all();
    // Joined without holding m_mutex, which the writer needs to drain the queue. The file is
    // closed after the join, since run() writes through its own copy of the pointer.
    if (m_writer.joinable())
        m_writer.join();
    std::lock_guard lock(m_mutex);
    g_crashFd.store(-1);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_filePath.clear();
}

void OLLogManager::flush()
{
    std::unique_lock lock(m_mutex);
    if (!m_running)
        return;
    // An empty queue is not enough: the writer empties it before writing the batch, and m_busy
    // covers that time.
    m_drained.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void OLLogManager::installCrashHandler()
{
    static std::once_flag once;
    // Runs once, as a second pass would save our own handlers as the previous ones and a crash
    // would come back to them.
    std::call_once(once, [] {
        for (int sig : kFatalSignals) {
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_handler = crashSignalHandler;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &sa, &g_previous[sig]);
        }
        g_previousTerminate = std::set_terminate(crashTerminateHandler);
    });
}

void OLLogManager::setLevel(int minimum)
{
    std::lock_guard lock(m_mutex);
    m_level = minimum;
}

int OLLogManager::level() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

void OLLogManager::setConsoleEnabled(bool on)
{
    std::lock_guard lock(m_mutex);
    m_console = on;
    // A copy for the signal handler, which cannot take m_mutex: the interrupted thread may be
    // holding it.
    g_consoleForCrash.store(on);
}

QString OLLogManager::currentLogFile() const
{
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

void OLLogManager::write(int level, const char* sourceFile, int line, const QString& message)
{
    {
        std::lock_guard lock(m_mutex);
        if (level < m_level)
            return;
    }
    // Formatting and its pattern matching run outside the lock, after the level check, so dropped
    // lines cost neither.
    const QByteArray text = formatLine(std::chrono::system_clock::now(), level, sourceFile, line, message).toUtf8();
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        const bool console = m_console;
        lock.unlock();
        if (console)
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return;
    }
    m_queue.push_back(text);
    lock.unlock();
    m_wake.notify_one();
}

void OLLogManager::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_queue.empty() || !m_running; });
        // Leaves when stopped and empty, so lines queued before stop() are still written.
        if (m_queue.empty() && !m_running)
            break;
        std::deque<QByteArray> batch;
        // Swapping the queue out lets other threads go on logging while this batch is written
        // without the lock.
        batch.swap(m_queue);
        m_busy = true;
        std::FILE* file = m_file;
        const bool console = m_console;
        lock.unlock();
        for (const QByteArray& line : batch) {
            if (console)
                std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            if (file)
                std::fwrite(line.constData(), 1, size_t(line.size()), file);
        }
        // Flushed after each batch, so these lines are out of the stdio buffer before a crash
        // handler writes directly to the descriptor.
        if (file)
            std::fflush(file);
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
    m_drained.notify_all();
}

QString OLLogManager::formatLine(std::chrono::system_clock::time_point time, int level, const char* sourceFile, int line,
                                 const QString& message)
{
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    const qint64 ms = duration_cast<milliseconds>(sinceEpoch).count();
    // Whole microseconds cut to four digits after the second: 12.345678 s is 12345678 us, / 100
    // gives 123456, % 10000 gives 3456.
    const qint64 tenThousandths = duration_cast<microseconds>(sinceEpoch).count() / 100 % 10000;
    const QString stamp = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("MM-dd HH:mm:ss ")) +
                          QStringLiteral("%1").arg(tenThousandths, 4, 10, QLatin1Char('0'));
    // The message goes in last, so a "%1" inside it is not taken for a place marker.
    return QStringLiteral("%1 %2 %3(%4) %5 \r\n")
        .arg(stamp)
        .arg(level)
        .arg(QString::fromUtf8(baseName(sourceFile)))
        .arg(line)
        .arg(redact(message));
}

QString OLLogManager::redact(const QString& text)
{
    // Made once and never destroyed: threads still log while the program exits, after function statics are gone.
    struct Patterns {
        QRegularExpression json, header, form;
    };
    static const Patterns* const patterns = [] {
        // A secret field: a name containing "token", "password", "passwd" or "pwd", and the code and header names
        // that carry credentials (one-time registration tickets and codes included).
        const QString names = QLatin1String(
            R"re([A-Za-z0-9_\-]*(?:token|password|passwd|pwd)[A-Za-z0-9_\-]*|authorization|mobileCode|smsCode|checkCode|ticket|randomCode|pictureCode)re");
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        return new Patterns{
            // JSON: "name" : "value" (escaped quotes allowed) or "name" : scalar
            QRegularExpression(QLatin1String(R"re(("(?:%1)"\s*:\s*)("(?:[^"\\]|\\.)*"|[^,}\]\s"][^,}\]\s]*))re").arg(names), ci),
            // Headers: Name: value  (to the end of the line)
            QRegularExpression(QLatin1String(R"re((^|[\r\n])((?:%1)\s*:\s*)([^\r\n]*))re").arg(names), ci),
            // Forms and key=value lists: name=value  (to the next '&', ',', ';', blank, quote or brace)
            QRegularExpression(QLatin1String(R"re((^|[^A-Za-z0-9_\-])((?:%1)=)([^&,;\s"'}\]]*))re").arg(names), ci)};
    }();
    const QRegularExpression& json = patterns->json;
    const QRegularExpression& header = patterns->header;
    const QRegularExpression& form = patterns->form;
    QString out = text;
    // The name is kept and the value replaced, quotes included, so a bare number becomes a string:
    // "token": 42 turns into "token": "***".
    out.replace(json, QStringLiteral("\\1\"***\""));
    out.replace(header, QStringLiteral("\\1\\2***"));
    // password=abc&x=1 becomes password=***&x=1, as the value ends at the '&'.
    out.replace(form, QStringLiteral("\\1\\2***"));
    return out;
}
