// The application's own exit path, under the build's sanitizers: started as a new user starts it (a fresh data
// folder, no service reachable), then ended as the desktop ends it (SIGTERM when the session closes, SIGINT
// from a terminal), it closes its window and leaves with status 0 and no sanitizer report.
#include "child_process.h"
#include "clone_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

class AppExit : public ::testing::TestWithParam<int> {};

TEST_P(AppExit, ASignalClosesTheWindowAndTheProcessLeavesCleanly)
{
    oltest::TempDir dir("ol-app-exit");
    ASSERT_TRUE(dir.ok());
    const std::string data = dir.path() + "/client", out = dir.path() + "/app.out", err = dir.path() + "/app.err";
    // Nothing listens at the configured service: the first run meets a network failure, as offline.
    oltest::ChildProcess app(oltest::binaryPath("app/familyclient"), {}, out, err,
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"OL_DATA_ROOT", data},
                              {"OL_APPINFO_gslbServer", "127.0.0.1:9"}, {"OL_CONFIG_ADDRESS", "http://127.0.0.1:9"}});
    // Up once the core has brought up its managers (the log line the registry writes).
    ASSERT_TRUE(oltest::waitUntil(
        [&] { return oltest::readTextFile(err).find("registry up") != std::string::npos || app.exited(); }, 60000))
        << oltest::readTextFile(err);
    ASSERT_FALSE(app.exited()) << oltest::readTextFile(err);
    ::kill(app.pid(), GetParam());
    ASSERT_TRUE(oltest::waitUntil([&] { return app.exited(); }, 30000)) << "the process leaves";
    const std::string report = oltest::readTextFile(err);
    EXPECT_EQ(app.exitCode(), 0) << report.substr(report.size() > 4000 ? report.size() - 4000 : 0);
    EXPECT_EQ(report.find("AddressSanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("runtime error:"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Signals, AppExit, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == SIGTERM ? "Term" : "Interrupt"; });

} // namespace
