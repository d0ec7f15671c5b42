// The work a test program leaves for its exit: a devserver made once for the whole program is ended and its folder
// removed, a harness's folder is removed, and the work runs the last registered first, in a program of its own
// (a death test, made again from the start) that exits. The server's folder is made under the program's TMPDIR,
// and nothing is left there once the program has gone.
#include "sip_devserver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
            setenv("TMPDIR", root.c_str(), 1); // a run of its own: what the harness makes goes under ROOT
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
    EXPECT_EQ(std::filesystem::path(dataDir).parent_path().parent_path(), std::filesystem::path(root))
        << "the server's folder was made under TMPDIR";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path().filename() != "record")
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left under TMPDIR: " << ::testing::PrintToString(left);
}

} // namespace
