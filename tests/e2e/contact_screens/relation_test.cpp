// The relation screens end to end: this test process (A, signed in as a guest, the screens on an offscreen window)
// and an olcore child (B) through devserver, relatives whose relation is not noted yet. On B's account page, which
// reads "还未备注亲友关系", A picks "直系亲属" and "爸爸": the screens return to that page, whose record now holds the
// role while the page still waits; B accepts the changed relation through its core, and the page reads "他是我的爸爸"
// once the service's relation entry reached A.
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Contact/BuddyAccountController.h"
#include "Contact/RelSelectVController.h"
#include "Contact/RelTypesTController.h"
#include "Main/OLStoryboards.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"
#include "ui_driving.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("contact screens salt", "ol-contact-screens") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class ContactScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        UIView::setAnimationsCompleteImmediately(true);
        UIImage::addResourceFolder(QStringLiteral(OL_SOURCE_DIR "/resources/images"));
        OLRegisterStoryboards();
        window = new UIWindow(CGRect(0, 0, 375, 667));
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
        nav = new UINavigationController(new UIViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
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

    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    UINavigationController* nav = nullptr;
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

} // namespace
