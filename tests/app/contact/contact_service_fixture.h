#pragma once
// The contact screens against devserver through the window: the demo user signed in once the service holds its
// forty-one fixture relatives, the contacts tab of the tab screen as the window's root, a relative of the list and a
// person's account page opened from its scene over the tab.
#include "contact_pages.h"
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Contact/BuddyAccountController.h"
#include "Contact/ContactListViewController.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "Relationship/FamilyArrangeViewController.h"
#include "Relationship/ui/FamilyArrangeView.h"

#include <QJsonArray>

namespace contacttest {

class ContactServiceFixture : public maintest::MainScreenFixture {
protected:
    // The demo user signed in once the service holds its relatives; answers the relatives' ids (fixture order).
    // With DISCOVERY the service also holds the discovery fixtures for the demo user (its area among them) before
    // the login.
    QJsonObject demoUserSignedIn(bool discovery = false)
    {
        const QJsonObject seeded = signInDemoFamily(h, discovery);
        EXPECT_EQ(seeded.value("relatives").toArray().size(), 41);
        return seeded;
    }
    // The contacts tab of the tab screen, made the window's root, and its contact list.
    ContactListViewController* openContactsTab()
    {
        // The login shows the home screen as the root first; the tabs replace it only after that.
        oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000);
        oltest::drainEvents();
        auto* tabs = qobject_cast<MainViewController*>(delegate->mainStory()->instantiateViewControllerWithIdentifier("MainTab"));
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        window->setRootViewController(tabs);
        window->layoutTreeIfNeeded();
        uitest::tapTitled(tabs->view(), QStringLiteral("联系人"));
        nav = qobject_cast<UINavigationController*>(tabs->selectedViewController());
        EXPECT_TRUE(nav);
        auto* list = nav ? qobject_cast<ContactListViewController*>(nav->topViewController()) : nullptr;
        window->layoutTreeIfNeeded();
        return list;
    }
    // A relative of the list without a remark.
    static OLBuddyPtr plainRelative()
    {
        for (const OLBuddyPtr& b : OLFactory::GetInstance()->buddyManager()->buddyList())
            if (b->relationType() == OLBuddy::RelationRelative && !b->isService() && b->alias().isEmpty() && !b->name().isEmpty())
                return b;
        return nullptr;
    }
    // The account page of USERID, opened from its scene over the contacts tab.
    BuddyAccountController* openAccountPage(const QString& userId)
    {
        auto* page = qobject_cast<BuddyAccountController*>(UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))
                                                               ->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct")));
        EXPECT_TRUE(page) << "the account scene is the account page";
        if (!page)
            return nullptr;
        page->setProperty("userId", userId);
        nav->pushViewController(page, false);
        window->layoutTreeIfNeeded();
        return page;
    }
    // The screen behind the family panel's function button TAG (FamilyArrangeViewController::FunctionTag), reached
    // as a person does from the signed-in user's home screen: "亲友" shows the panel, the button pushes the screen.
    // NAV becomes the home screen's stack.
    template <class T>
    T* openFromFamilyPanel(int tag)
    {
        oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000);
        FYMainViewController* home = delegate->mainViewController();
        EXPECT_TRUE(home) << "signed in, the home screen is shown";
        if (!home)
            return nullptr;
        if (UINavigationController* s = stack())
            s->popToRootViewControllerAnimated(false);
        window->layoutTreeIfNeeded();
        uitest::tap(home->btnBuddyList());
        auto* panel = qobject_cast<FamilyArrangeViewController*>(home->familyArrangeVC());
        EXPECT_TRUE(panel) << "亲友 shows the family panel";
        if (!panel)
            return nullptr;
        window->layoutTreeIfNeeded();
        uitest::tap(panel->panelView()->functionButton(tag));
        nav = stack();
        T* page = waitForPushed<T>();
        EXPECT_TRUE(page) << "the panel's button opens the screen";
        window->layoutTreeIfNeeded();
        return page;
    }
    UINavigationController* nav = nullptr;
};

} // namespace contacttest
