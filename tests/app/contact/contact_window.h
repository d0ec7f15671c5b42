#pragma once
// The window the contact screens' offscreen tests drive: 320x568, a navigation stack over an empty root screen,
// the application's pictures and storyboards, animations ending at once; alerts and screens go at the end.
#include "ui_driving.h"

#include "Main/OLStoryboards.h"

#include <gtest/gtest.h>

class ContactWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIImage::addResourceFolder(QStringLiteral(OL_RESOURCES_DIR) + QStringLiteral("/images"));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = new UIWindow(CGRect(0, 0, 320, 568));
        nav = new UINavigationController(new UIViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        window->setRootViewController(nullptr);
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UIWindow* window = nullptr;
    UINavigationController* nav = nullptr;
};
