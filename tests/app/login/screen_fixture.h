#pragma once
// The screens of registration, binding and the outside sign-ins over the login tests' harness: the application
// delegate with a window whose root is the login storyboard's entry scene, the layer's fake clock when a test asks
// for it, and helpers to drive screens: tap, type, wait for a screen, read and dismiss alerts.
#include "login_app_harness.h"
#include "ui_driving.h"

#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace logintest {

// A fresh 11-digit number for each call in this process.
inline QString freshMobile()
{
    static int n = int(QDateTime::currentMSecsSinceEpoch() % 100000);
    return QStringLiteral("139%1").arg(++n * 7 % 100000000, 8, 10, QChar(u'0'));
}

// The application delegate with a window whose root is the login storyboard's entry scene.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.isReady());
        // The QQ and Weibo ids the wrappers register with (read when each wrapper is first made).
        OLAppInfo::setValueForTesting(QStringLiteral("QQAppID"), QStringLiteral("1000"));
        OLAppInfo::setValueForTesting(QStringLiteral("WeiboAppKey"), QStringLiteral("2000"));
        OLRegisterStoryboards();
        h.logout();
        oltest::drainEvents();
        UIView::setAnimationsCompleteImmediately(true);
        window = new UIWindow;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        dismissAlerts();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    UIViewController* root() const { return window->rootViewController(); }
    // The top screen of the navigation controller presented over the root (or of the root itself).
    UIViewController* topScreen() const { return uitest::topScreenOver(root()); }
    template <class T>
    T* waitForTop(int timeoutMs = 15000)
    {
        oltest::waitUntil([this] { return qobject_cast<T*>(topScreen()) != nullptr; }, timeoutMs);
        return qobject_cast<T*>(topScreen());
    }
    static void tap(UIButton* b) { uitest::tap(b); }
    static void type(UITextField* field, const QString& text) { uitest::type(field, text); }
    static QStringList alertMessages() { return uitest::alertMessages(); }
    static void dismissAlerts() { uitest::dismissAlerts(); }
    static bool waitStatus(OLLoginStatus status)
    {
        return oltest::waitUntil([status] { return AppHarness::login()->currentLoginStatus() == status; }, 15000);
    }

    AppHarness& h = AppHarness::get();
    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
};

} // namespace logintest
