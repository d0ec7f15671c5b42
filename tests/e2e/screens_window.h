#pragma once
// The screens of an end-to-end test on an offscreen window: the application delegate made the application's,
// the storyboards registered, animations that end at once and the project's pictures, and a navigation stack over
// ROOT as the window's root (or, with openHome, the home screen the signed-in application shows). close() hands
// everything back, alerts dismissed, so a test leaves nothing behind.
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"
#include "ui_driving.h"

namespace oltest {

struct ScreensWindow {
    void open(UIViewController* root, const CGRect& frame)
    {
        start(new UIWindow(frame));
        nav = new UINavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // The home screen as the delegate shows it after a login; nav is its stack.
    void openHome()
    {
        start(new UIWindow);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
        delegate->showMainStory();
        nav = delegate->mainViewController() ? delegate->mainViewController()->navigationController() : nullptr;
    }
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
    void start(UIWindow* w)
    {
        UIImage::addResourceFolder(QStringLiteral(OL_SOURCE_DIR "/resources/images"));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = w;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
    }
};

} // namespace oltest
