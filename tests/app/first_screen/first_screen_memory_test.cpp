// The first screen keeps nothing once torn down: login entry screens built as the application's entry builds
// them (delegate, window, the login storyboard's first scene, shown and painted) and torn down leave the heap
// where it was. The heap in use is the sanitizer allocator's count in sanitized builds, glibc's otherwise.
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <cstddef>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes allocated and not yet freed (its allocator interface).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Builds, shows and tears down one first screen; answers the screen, null once it has been destroyed.
QPointer<UIViewController> showAndTearDownFirstScreen()
{
    OLRegisterStoryboards();
    QPointer<UIViewController> screen;
    {
        OrvaleFaceAppDelegate delegate;
        UIWindow window;
        delegate.setWindow(&window);
        screen = delegate.loginStory()->instantiateInitialViewController();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        window.repaint();
        window.setRootViewController(nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return screen;
}

TEST(FirstScreenMemory, FiftyLoginScreensBuiltAndTornDownLeaveTheHeapWhereItWas)
{
    UIView::setAnimationsCompleteImmediately(true);
    // The first few fill what is made once per process (fonts, parsed drawings, the style).
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(showAndTearDownFirstScreen().isNull()) << "the torn-down screen is destroyed";
    const std::size_t before = heapInUse();
    constexpr int kScreens = 50;
    for (int i = 0; i < kScreens; ++i)
        showAndTearDownFirstScreen();
    const double grownKb = (double(heapInUse()) - double(before)) / 1024;
    // A screen that kept even 100 kB would have grown the heap by 5000 kB.
    EXPECT_LT(grownKb, 1500) << grownKb / kScreens << " kB kept per screen";
}

} // namespace
