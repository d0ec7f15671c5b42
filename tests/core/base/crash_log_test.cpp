/*
 * Checks that a dying process leaves both its earlier log lines and the cause of the crash on
 * disk. Each case starts logging and crashes in a forked child, then the parent reads the log
 * folder.
 */
#include "Base/OLLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

QString readLogs(const QString& dir)
{
    QString all;
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// Called only in the child, so the parent's log manager and crash handling stay as they were.
void startLogging(const QString& dir)
{
    auto* log = OLLogManager::GetInstance();
    log->setConsoleEnabled(false);
    log->start(dir);
    log->installCrashHandler();
    OLLog(OLLogLevelInfo, QStringLiteral("before the crash"));
    log->flush();
}

void raiseSegv()
{
    std::raise(SIGSEGV);
}

void throwFromThread()
{
    // An exception that leaves a thread's function ends in std::terminate.
    std::thread([] { throw std::runtime_error("boom"); }).join();
}

TEST(CrashLogDeathTest, CrashIsLoggedBeforeTheProcessDies)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // fork: the child writes where the parent looks
    const struct
    {
        const char* name;
        void (*crash)();
        QString expected;
    } cases[] = {
        {"FatalSignal", &raiseSegv, QStringLiteral("crash: fatal signal %1 \r\n").arg(SIGSEGV)},
        {"UncaughtException", &throwFromThread, QStringLiteral("crash: uncaught exception: boom")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the fork, so both processes know the same path. The child dies without
        // unwinding, so its copy of this object does not remove the folder.
        QTemporaryDir dir;
        const QString logs = dir.filePath(QStringLiteral("logs"));
        EXPECT_DEATH(
            {
                startLogging(logs);
                c.crash();
            },
            "");
        const QString text = readLogs(logs);
        EXPECT_TRUE(text.contains(QStringLiteral("before the crash")));
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    }
}

} // namespace
