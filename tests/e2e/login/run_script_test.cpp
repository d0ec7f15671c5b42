// scripts/run on ports other than its defaults: the client it starts (olcore in place of the application, with
// the same environment) is given every port the script gives devserver, so its login registers at that server's
// SIP edge and reaches status 2.
#include "child_process.h"
#include "clone_paths.h"
#include "ports.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(RunScript, TheClientReachesTheServerOnEveryPortTheScriptGivesIt)
{
    oltest::TempDir dir("ol-run-script");
    ASSERT_TRUE(dir.ok());
    const std::string data = dir.path() + "/data", commands = dir.path() + "/commands";
    std::ofstream(commands).flush();
    std::map<std::string, std::string> env = {
        {"OL_RUN_NO_BUILD", "1"}, {"OL_RUN_BIN", oltest::binaryDir()}, {"OL_RUN_DATA", data},
        {"QT_QPA_PLATFORM", "offscreen"}, {"OL_RUN_APP", oltest::olcoreProgram()}};
    for (const char* name : {"OL_DEVSERVER_PORT", "OL_DEVSERVER_SIP_PORT", "OL_DEVSERVER_DISCOVERY_PORT",
                             "OL_DEVSERVER_STUN_PORT", "OL_DEVSERVER_RELAY_PORT"}) {
        const int port = oltest::freePort();
        ASSERT_NE(port, 0);
        env[name] = std::to_string(port);
    }
    const std::string out = dir.path() + "/run.out";
    oltest::ChildProcess run("/bin/bash",
                             {oltest::sourcePath("scripts/run"), "--data", data + "/client", "--guest", "--commands", commands},
                             out, dir.path() + "/run.err", env);
    const bool loggedIn = oltest::waitUntil(
        [&] { return oltest::readTextFile(out).find("login 2 ") != std::string::npos || run.exited(); }, 60000);
    std::ofstream(commands, std::ios::app) << "quit\n";
    EXPECT_TRUE(loggedIn);
    EXPECT_NE(oltest::readTextFile(out).find("login 2 "), std::string::npos)
        << oltest::readTextFile(out) << oltest::readTextFile(dir.path() + "/run.err");
    EXPECT_TRUE(oltest::waitUntil([&] { return run.exited(); }, 20000));
}
