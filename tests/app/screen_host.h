#pragma once
// A screen's surroundings in a test, as the application gives them: an offscreen window of SIZE with the
// application's delegate, a navigation stack over a plain screen (`host`), animations that end at once, and the
// storyboards registered. At the end the alerts are dismissed and the window goes with its screens.
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "ui_driving.h"

#include <QCoreApplication>

#include <memory>

struct OLTestScreenHost {
    explicit OLTestScreenHost(CGSize size = CGSize(320, 568))
    {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(CGPointZero, size));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        host = new UIViewController;
        nav = new UINavigationController(host);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    ~OLTestScreenHost()
    {
        uitest::dismissAlerts();
        window->setRootViewController(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    OLTestScreenHost(const OLTestScreenHost&) = delete;
    OLTestScreenHost& operator=(const OLTestScreenHost&) = delete;

    // The top screen of the stack as T, or null.
    template <class T>
    T* top() const
    {
        return qobject_cast<T*>(nav->topViewController());
    }

    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    UIViewController* host = nullptr;
    UINavigationController* nav = nullptr;
};
