#pragma once
// The screens of an end-to-end test on an offscreen window: the application delegate made the application's,
// the storyboards registered, animations that end at once and the project's pictures, and a navigation stack over
// ROOT as the window's root (or, with openHome, the home screen the signed-in application shows, once its own
// sign-in has ended). close() hands everything back, alerts dismissed, so a test leaves nothing behind.
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"
#include "ui_driving.h"
#include "clone_paths.h"

namespace oltest {

struct ScreensWindow {
    void open(UIViewController* root, const CGRect& frame)
    {
        start(new UIWindow(frame));
        nav = new UINavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // The signed-in user's home screen as the application shows it after the login, on a window of the screen's
    // size or of FRAME; nav is its stack.
    FYMainViewController* openHome() { return home(new UIWindow); }
    FYMainViewController* openHome(const CGRect& frame) { return home(new UIWindow(frame)); }
    void close()
    {
        uitest::dismissAlerts();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    UINavigationController* nav = nullptr;

private:
    FYMainViewController* home(UIWindow* w)
    {
        start(w);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
        delegate->showMainStory();
        // With an account stored, the login story's entry screen signs in again by itself as it is made: the home
        // is the signed-in application's once that sign-in has ended (a tap before it asks for a login).
        oltest::waitUntil([] { return OrvaleFaceAppDelegate::currentLoginStatus() != OLLoginStatus::LoggingIn; }, 20000);
        FYMainViewController* main = delegate->mainViewController();
        nav = main ? main->navigationController() : nullptr;
        return main;
    }
    void start(UIWindow* w)
    {
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = w;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
    }
};

} // namespace oltest
