// A GoogleTest main that runs every test on the thread that owns the Qt application object,
// so code that posts to "the main thread" can be tested by pumping its event loop. The program has a temporary
// folder of its own, which goes when it exits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#ifdef OL_TEST_GUI
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

namespace {

// A folder named after the program under the temporary folder the environment names (/tmp by default) becomes the
// temporary folder of the program and of the programs it starts: what the code under test writes there (pictures
// to upload, recordings, previews, QTemporaryDir's folders) is removed with it at exit, after the work of every
// exit handler and static object made later, so that a run leaves nothing of its own behind. A forked child that
// exits (a death test) leaves the folder to the program.
void takeOwnTemporaryFolder(const char* program)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/" +
                         std::filesystem::path(program).filename().string() + "-XXXXXX";
    if (!mkdtemp(folder.data()))
        return;
    static std::string* own = new std::string(folder);
    static const pid_t maker = getpid();
    setenv("TMPDIR", own->c_str(), 1);
    std::atexit([] {
        if (getpid() != maker)
            return;
        std::error_code ec;
        std::filesystem::remove_all(*own, ec);
    });
}

} // namespace

// A program may define this to prepare what must come before the application object (web pages do).
extern "C" void ol_test_before_application() __attribute__((weak));

int main(int argc, char** argv)
{
    takeOwnTemporaryFolder(argv[0]);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (ol_test_before_application)
        ol_test_before_application();
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
