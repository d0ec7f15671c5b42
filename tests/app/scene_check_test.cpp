// Every scene the screenshots show, checked as a person sees it, at 1x and 2x and in windows of 320x480, of the
// default 375x667 and of 414x896: controls inside the window, no text cut, no two texts on top of each other, no
// picture missing. The screenshot program checks the scenes ("--check-scenes WxH") and prints one line a fault; the
// shipped program and its library hold none of the renderers.
#include "clone_paths.h"

#include <QFile>
#include <QMap>
#include <iostream>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Scenes that still fail, each with what is wrong: a fault of another scene fails the check.
const QMap<QString, QString>& stillFailing()
{
    static const QMap<QString, QString> scenes = {};
    return scenes;
}

struct Shown {
    const char* name;
    const char* scale; // QT_SCALE_FACTOR
    const char* size;  // the window in points
};

void PrintTo(const Shown& s, std::ostream* os) { *os << s.name; }

class SceneCheck : public ::testing::TestWithParam<Shown> {};

TEST_P(SceneCheck, EveryControlInsideEveryTextWholeAndApartEveryPictureFound)
{
    const Shown run = GetParam();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(run.scale));
    env.insert(QStringLiteral("OL_DATA_ROOT"), data.filePath(QStringLiteral("client")));
    // Built-in data only: no service, no web page.
    for (const char* name : {"OL_CONFIG_ADDRESS", "OL_APPINFO_gslbServer", "OL_SCREENSHOT_DEMO_MOBILE", "OL_SCREENSHOT_WEB_PAGE"})
        env.remove(QString::fromLatin1(name));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QString::fromStdString(oltest::binaryPath("app/familyclient-screenshots")), {QStringLiteral("--check-scenes"), QString::fromLatin1(run.size)});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(app.waitForFinished(540000)) << "the check ends";
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().right(4000).toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    ASSERT_TRUE(out.contains(QStringLiteral(" scenes checked"))) << out.toStdString();

    QStringList faults, known;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0)
            continue;
        (stillFailing().contains(line.left(colon)) ? known : faults).append(line);
    }
    for (const QString& line : std::as_const(known))
        std::cout << "still failing (listed): " << line.toStdString() << "\n";
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults at " << run.name << ":\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, SceneCheck,
                         ::testing::Values(Shown{"default_1x", "1", "375x667"}, Shown{"small_1x", "1", "320x480"},
                                           Shown{"large_1x", "1", "414x896"}, Shown{"default_2x", "2", "375x667"},
                                           Shown{"small_2x", "2", "320x480"}, Shown{"large_2x", "2", "414x896"}),
                         [](const ::testing::TestParamInfo<Shown>& info) { return std::string(info.param.name); });

// The renderers' entry points by name, as a binary that holds or calls them carries them (symbol tables).
bool namesRenderer(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return bytes.contains("OLRenderScenes") || bytes.contains("OLRenderScreenshots") || bytes.contains("OLCheckScenes");
}

TEST(ScreenshotProgram, TheShippedProgramAndItsLibraryHoldNoRenderer)
{
    ASSERT_TRUE(namesRenderer(QString::fromStdString(oltest::binaryPath("app/familyclient-screenshots")))) << "the check finds them";
    EXPECT_FALSE(namesRenderer(QString::fromStdString(oltest::binaryPath("app/familyclient"))));
    int libraries = 0;
    for (const char* name : {"/app/libolapp.so", "/app/libolapp.a"}) {
        const QString path = QString::fromStdString(oltest::binaryDir()) + QLatin1String(name);
        if (!QFile::exists(path))
            continue;
        ++libraries;
        EXPECT_FALSE(namesRenderer(path)) << path.toStdString();
    }
    EXPECT_EQ(libraries, 1) << "olapp is built as a shared or a static library";
}

} // namespace
