#pragma once
// What every client fuzz target does first: a Qt application object on the fuzzing thread (replies and
// events are posted to it), a scratch home folder so that stored files never touch the user's, and no
// log lines.
#include "Base/OLLogManager.h"
#include "Helper/OLPersistentHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLoggingCategory>

#include <cstdlib>
#include <functional>
#include <string>

namespace olfuzz {

inline void startClient(int* argc, char*** argv)
{
    // In memory when the system has it: stored files are flushed to disk with every write.
    char shm[] = "/dev/shm/fuzz-client-XXXXXX";
    char tmp[] = "/tmp/fuzz-client-XXXXXX";
    const char* home = mkdtemp(shm) ? shm : mkdtemp(tmp);
    if (!home)
        std::abort();
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    OLLogManager::GetInstance()->setConsoleEnabled(false);
    OLLogManager::GetInstance()->setLevel(1000);
}

// startClient, with the scratch home as the data root and a user logged in there (per-user files are written).
inline void startClientWithUser(int* argc, char*** argv, const QString& userId)
{
    startClient(argc, argv);
    OLPersistentHelper::setDataRoot(QDir::homePath());
    OLPersistentHelper::setCurrentUserId(userId);
}

// Runs the event loop until DONE answers true (false when 20 s passed first: an exchange that never ended).
inline bool pumpUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace olfuzz
