// The relation screens end to end: this test process (A, signed in as a guest, the screens on an offscreen window)
// and an olcore child (B) through devserver, relatives whose relation is not noted yet. On B's account page, which
// reads "还未备注亲友关系", A picks "直系亲属" and "爸爸": the screens return to that page, whose record now holds the
// role while the page still waits; B accepts the changed relation through its core, and the page reads "他是我的爸爸"
// once the service's relation entry reached A. For a relative without an account, "二舅" typed brings the pop-up
// "设置…为您的 二舅", whose SMS button hands the SMS stand-in the number and the invitation.
#include "olcore_child.h"
#include "screens_window.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Contact/BuddyAccountController.h"
#include "Contact/ModComfirmController.h"
#include "Contact/RelInputVController.h"
#include "Contact/RelSelectVController.h"
#include "Contact/RelTypesTController.h"
#include "Main/OLStoryboards.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "sms/MFMessageComposeViewController.h"
#include "uikit/UIKit.h"
#include "ui_driving.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("contact screens salt", "ol-contact-screens") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class ContactScreensE2E : public ::testing::Test, protected oltest::ScreensWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        open(new UIViewController, CGRect(0, 0, 375, 667));
    }
    void TearDown() override { close(); }
    // The role button titled NAME, its strip scrolled to it as a finger would, tapped.
    static void tapRole(RelSelectVController* list, const QString& name)
    {
        UIButton* found = nullptr;
        for (UIButton* b : list->roleButtons())
            if (b->currentTitle() == name)
                found = b;
        ASSERT_TRUE(found) << name.toStdString();
        if (auto* strip = qobject_cast<UIScrollView*>(found->superview()))
            strip->setContentOffset(CGPoint(std::max<CGFloat>(0, found->frame().x() - 10), 0));
        uitest::tap(found);
    }

};

TEST_F(ContactScreensE2E, ARolePickedForARelativeReadsOnThePageOnceTheRelativeAccepts)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const QString peer = b.number();
    const QString me = Local::userId();
    local().server.post("/test/relatives/link", {{"a", me.toStdString()}, {"b", b.userId()}, {"noted", false}});
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    buddies->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(peer) != nullptr; }, 30000));

    // B's page, opened from its scene as the navigation interface opens it.
    auto* page = qobject_cast<BuddyAccountController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct")));
    ASSERT_TRUE(page);
    page->setUserId(peer);
    nav->pushViewController(page, false);
    window->layoutTreeIfNeeded();
    ASSERT_EQ(page->lbRelection()->text(), QStringLiteral("还未备注亲友关系"));

    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(BuddyAccountController::RowRelation, 0));
    auto* kinds = qobject_cast<RelTypesTController*>(nav->topViewController());
    ASSERT_TRUE(kinds) << "the relation row opens the relation list";
    uitest::tapRow(kinds->tableView(), NSIndexPath::indexPathForRow(RelTypesTController::RowSelect, 0));
    auto* roles = qobject_cast<RelSelectVController*>(nav->topViewController());
    ASSERT_TRUE(roles);
    window->layoutTreeIfNeeded();
    tapRole(roles, QStringLiteral("爸爸"));
    uitest::tap(roles->okButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }, 30000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(buddies->getBuddyInList(peer)->relateionCode(), QStringLiteral("101"));
    EXPECT_EQ(page->lbRelection()->text(), QStringLiteral("还未备注亲友关系")) << "B has not accepted yet";

    // B accepts through its core; the service's relation entry reaches A and the page redraws.
    const std::size_t from = b.out().size();
    b.command("modconfirm " + me.toStdString());
    ASSERT_FALSE(b.waitLine("modconfirm ok", 30000, from).empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return page->lbRelection()->text() == QStringLiteral("他是我的爸爸"); }, 30000))
        << page->lbRelection()->text().toStdString();
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

// A relative without an account: "二舅" typed on the relation screens is sent for the number, the screens return to
// the page, and the confirmation pop-up over it offers the SMS invitation, which hands the stand-in the number and
// the service's invitation.
TEST_F(ContactScreensE2E, ARelationTypedForARelativeWithoutAnAccountOffersTheSMSInvitation)
{
    const QString mobile = QStringLiteral("13712348888");
    local().server.post("/test/relatives/number", {{"user", Local::userId().toStdString()}, {"mobile", mobile.toStdString()}, {"name", "周建业"}});
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    buddies->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(mobile) != nullptr; }, 30000));
    const OLBuddyPtr relative = buddies->getBuddyInList(mobile);
    ASSERT_FALSE(relative->isRegistered());
    auto sms = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* sender = sms.get();
    MFMessageComposeViewController::setSender(std::move(sms));

    auto* page = qobject_cast<BuddyAccountController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyAcct")));
    ASSERT_TRUE(page);
    setBuddy(page, relative);
    nav->pushViewController(page, false);
    window->layoutTreeIfNeeded();
    ASSERT_EQ(page->lbRelection()->text(), QStringLiteral("还未备注亲友关系"));
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(BuddyAccountController::RowRelation, 0));
    auto* kinds = qobject_cast<RelTypesTController*>(nav->topViewController());
    ASSERT_TRUE(kinds);
    uitest::tapRow(kinds->tableView(), NSIndexPath::indexPathForRow(RelTypesTController::RowInput, 0));
    auto* input = qobject_cast<RelInputVController*>(nav->topViewController());
    ASSERT_TRUE(input);
    uitest::type(input->txtInput(), QStringLiteral("二舅"));
    uitest::tap(input->btnSure());
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }, 30000))
        << uitest::alertMessages().join(u'|').toStdString();

    ModComfirmController* pop = ModComfirmController::getInstance();
    ASSERT_TRUE(pop->IsShow()) << "the pop-up shows for a person without an account";
    EXPECT_EQ(pop->view()->superview(), page->view());
    EXPECT_EQ(pop->lbDesc()->text(), QStringLiteral("设置周建业为您的 二舅"));
    window->layoutTreeIfNeeded();
    uitest::tap(pop->btnSMS());
    auto* sheet = qobject_cast<MFMessageComposeViewController*>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet) << "the SMS sheet is presented";
    const QString invitation = sheet->body();
    EXPECT_FALSE(invitation.isEmpty());
    uitest::tap(sheet->sendButton());
    ASSERT_TRUE(oltest::waitUntil([pop] { return !pop->IsShow(); }, 15000));
    ASSERT_EQ(sender->sent().size(), 1);
    EXPECT_EQ(sender->sent().first().recipients, QStringList{mobile});
    EXPECT_EQ(sender->sent().first().body, invitation);
    MFMessageComposeViewController::setSender(nullptr);
}

} // namespace
