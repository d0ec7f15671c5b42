// The program itself, started as a user starts it, maps none of the libraries its first screen does not show: not
// the browser engine, not FFmpeg, not Qt Multimedia with the sound libraries it brings, not Qt Positioning. Its
// window probe says when the login storyboard's first screen is up; the program's own /proc maps are read then.
#include "mapped_files.h"
#include "clone_paths.h"
#include "ol_test_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The views of the program's shown windows, as its probe on SOCKET answers; empty while it does not.
QJsonArray shownViews(const QString& socket)
{
    QLocalSocket probe;
    probe.connectToServer(socket);
    if (!probe.waitForConnected(2000))
        return {};
    probe.write("views\n");
    probe.flush();
    while (!probe.canReadLine())
        if (!probe.waitForReadyRead(10000))
            return {};
    QJsonArray views;
    for (const QJsonValue& window : QJsonDocument::fromJson(probe.readLine()).object().value("windows").toArray())
        for (const QJsonValue& view : window.toObject().value("views").toArray())
            views << view;
    return views;
}

TEST(FirstScreenLibraries, TheProgramMapsNoneItsFirstScreenDoesNotShow)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString socket = root.filePath(QStringLiteral("probe"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OL_DATA_ROOT"), root.filePath(QStringLiteral("data")));
    // No service: the first screen shows without one (its configuration fetch fails at once).
    env.insert(QStringLiteral("OL_CONFIG_ADDRESS"), QStringLiteral("http://127.0.0.1:9/config"));
    env.insert(QStringLiteral("OL_APPINFO_gslbServer"), QStringLiteral("127.0.0.1:9"));
    env.insert(QStringLiteral("OL_WINDOW_PROBE"), socket);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromStdString(oltest::familyclientProgram()), {});
    ASSERT_TRUE(program.waitForStarted());
    // The first screen is up once the probe lists a view that shows something.
    ASSERT_TRUE(oltest::waitUntil(
        [&] {
            if (program.state() != QProcess::Running)
                return true;
            for (const QJsonValue& view : shownViews(socket))
                if (!view.toObject().value("text").toString().isEmpty())
                    return true;
            return false;
        },
        120000));
    ASSERT_EQ(program.state(), QProcess::Running) << "the program ended before its first screen showed";
    const auto mapped = [pid = QString::number(program.processId())](const char* part) {
        return oltest::mapped(pid, part);
    };
    for (const char* library : {"libQt6WebEngine", "libavcodec", "libavformat", "libswscale", "libolav",
                                "libQt6Multimedia", "libolqtmultimedia", "libpulse", "libQt6Positioning",
                                "libolqtpositioning"})
        EXPECT_EQ(mapped(library), "") << "the first screen needs no " << library;
    // The program was linked as it ships: Qt Widgets is there.
    EXPECT_FALSE(mapped("libQt6Widgets").empty());

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(oltest::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

} // namespace
