// A GoogleTest main that runs every test on the thread that owns the Qt application object,
// so code that posts to "the main thread" can be tested by pumping its event loop.
#include <gtest/gtest.h>

#ifdef OL_TEST_GUI
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

// A program may define this to prepare what must come before the application object (web pages do).
extern "C" void ol_test_before_application() __attribute__((weak));

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (ol_test_before_application)
        ol_test_before_application();
    App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
