#pragma once
// What the contact tests share: an offscreen window holding a navigation stack for the pages opened over a record
// the test hands, and the demo user signed in once the service holds its forty fixture relatives.
#include "clone_paths.h"
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Base/OLFactory.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "login_app_harness.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace contacttest {

// A window of 320 x 568 points with a navigation stack; animations complete at once, or, with a stepped clock, run
// on the layer's fake clock.
class PagesWindow : public ::testing::Test {
protected:
    explicit PagesWindow(bool steppedClock = false) : m_stepped(steppedClock) {}
    void SetUp() override
    {
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        UIView::setAnimationsCompleteImmediately(!m_stepped);
        UIClock::setFake(m_stepped);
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
        UIClock::setFake(false);
    }
    // The scene ID of BOARD as a page of class T over B, pushed as its openers push it.
    template <class T>
    T* open(const char* board, const char* id, const OLBuddyPtr& b)
    {
        auto* page = qobject_cast<T*>(
            UIStoryboard::storyboardWithName(QLatin1String(board))->instantiateViewControllerWithIdentifier(QLatin1String(id)));
        EXPECT_NE(page, nullptr) << id << " is its page";
        if (!page)
            return nullptr;
        setBuddy(page, b);
        nav->pushViewController(page, false);
        window->layoutTreeIfNeeded();
        return page;
    }

    UIWindow* window = nullptr;
    UINavigationController* nav = nullptr;

private:
    bool m_stepped;
};

// Signs the demo user in once the harness's server holds its forty-one fixture relatives; answers the fixture's answer (the
// relatives' ids in the fixture's order, the service account and the televisions) with the demo user's "userId".
// With DISCOVERY the service also seeds the discovery fixtures (strangers, people nearby, may-know) first.
inline QJsonObject signInDemoFamily(logintest::AppHarness& h, bool discovery = false)
{
    oltest::DevServer* server = h.server();
    const QJsonObject demo = server->postJson(QStringLiteral("/test/fixtures/demo"), QJsonObject{});
    QJsonObject seeded = server->postJson(QStringLiteral("/test/fixtures/relatives"), QJsonObject{{"userId", demo.value("userId")}});
    if (discovery) {
        EXPECT_EQ(server->postJson(QStringLiteral("/test/fixtures/discovery"), QJsonObject{{"userId", demo.value("userId")}})
                      .value("nearby").toArray().size(), 6);
    }
    h.logout();
    OLError error;
    EXPECT_TRUE(logintest::AppHarness::login()->asyncLogin(
        OLLoginAccount::initWithPassport(demo.value("passport").toString(), demo.value("password").toString()), &error));
    EXPECT_TRUE(logintest::AppHarness::waitStatus(OLLoginStatus::LoggedIn));
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    EXPECT_TRUE(oltest::waitUntil([buddies] { return buddies->buddyList().size() >= 45; }, 30000)) << buddies->buddyList().size() << " people";
    seeded.insert(QStringLiteral("userId"), demo.value("userId"));
    return seeded;
}

} // namespace contacttest
