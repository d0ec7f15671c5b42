// The privacy notice as the navigation interface shows it over a screen: a child of that screen whose view lies
// over the screen's whole view, the panel inside the window at every size, and "我知道了" taking it away again.
#include "ol_test_wait.h"
#include "clone_paths.h"
#include "ui_driving.h"

#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/ModPrivacyController.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Shows the notice through the application's delegate at three window sizes and checks its place,
// its text and its removal. Each size gets its own window and screen, while the delegate is
// shared, so every round must end with its screens gone.
TEST(PrivacyNotice, ShowsOverTheCallingScreenAndTheButtonTakesItAway)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    // Lets the removal be checked right after the tap, with no wait for an animation.
    UIView::setAnimationsCompleteImmediately(true);
    OLRegisterStoryboards();
    OrvaleFaceAppDelegate delegate;
    for (const CGSize size : {CGSize(320, 480), CGSize(375, 667), CGSize(414, 896)}) {
        SCOPED_TRACE(size.width());
        UIWindow window(CGRect(0, 0, size.width(), size.height()));
        auto* screen = new UIViewController;
        window.setRootViewController(new UINavigationController(screen));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        delegate.showPrivacyView(screen);
        window.layoutTreeIfNeeded();
        ASSERT_EQ(screen->childViewControllers().size(), 1);
        auto* notice = qobject_cast<ModPrivacyController*>(screen->childViewControllers().first());
        ASSERT_TRUE(notice) << "the notice scene is the privacy notice";
        EXPECT_EQ(notice->view()->superview(), screen->view());
        EXPECT_EQ(notice->view()->frame(), screen->view()->bounds());
        const CGRect panel = notice->formview()->frame();
        EXPECT_TRUE(notice->view()->bounds().contains(panel)) << "the panel lies inside the screen";
        EXPECT_NEAR(panel.center().x(), notice->view()->bounds().center().x(), 1) << "centred";
        EXPECT_EQ(notice->textLabel()->text(), ModPrivacyController::noticeText());
        // The pointer turns null if the view is deleted, so the check below holds whether the view
        // was destroyed or just detached.
        QPointer<UIView> shown(notice->view());
        uitest::tap(notice->btnOk());
        EXPECT_TRUE(screen->childViewControllers().isEmpty());
        EXPECT_FALSE(shown && shown->superview()) << "the notice's view has left the screen";
        // The screens are released while their window still exists, then pending deferred
        // deletions are run, so nothing of this size is left for the next round.
        window.setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
