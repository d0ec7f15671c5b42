// The work a test program leaves for its exit: a devserver made once for the whole program is ended and its folder
// removed, a harness's folder is removed, and the work runs the last registered first, in a program of its own
// (a death test, made again from the start) that exits.
#include "sip_devserver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

TEST(HarnessAtExit, TheServerEndsAndTheFoldersGoTheLastRegisteredFirst)
{
    // The child runs this case again from its start: it finds the parent's folder in its environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<oltest::TempDir> scratch;
    std::string root;
    if (const char* given = std::getenv("OL_TEST_EXIT_WORK_DIR")) {
        root = given;
    } else {
        scratch.emplace("ol-exit-work");
        ASSERT_TRUE(scratch->ok());
        root = scratch->path();
        setenv("OL_TEST_EXIT_WORK_DIR", root.c_str(), 1);
    }
    const std::string record = root + "/record", kept = root + "/kept";
    EXPECT_EXIT(
        {
            auto* server = new oltest::SipDevServer("exit work salt"); // never destroyed, as a suite's server
            if (!server->isReady())
                std::_Exit(2);
            std::filesystem::create_directories(kept + "/inner");
            server->removeAtExit();
            oltest::removeAtExit(kept);
            // Runs first: the folder registered before it is still there, and so is the server.
            oltest::atExit([record, kept, server] {
                std::ofstream(record) << std::filesystem::exists(kept) << " " << (::kill(server->pid(), 0) == 0) << " "
                                      << server->pid() << " " << server->dataDir();
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("OL_TEST_EXIT_WORK_DIR");
    std::ifstream in(record);
    bool keptThen = false, serverThen = false;
    int pid = -1;
    std::string dataDir;
    ASSERT_TRUE(in >> keptThen >> serverThen >> pid >> dataDir) << "the last registered work ran";
    EXPECT_TRUE(keptThen) << "before the folder registered earlier was removed";
    EXPECT_TRUE(serverThen) << "before the server registered earlier was ended";
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir).parent_path())) << "the server's folder";
    EXPECT_NE(::kill(pid, 0), 0) << "the server has ended";
}

} // namespace
