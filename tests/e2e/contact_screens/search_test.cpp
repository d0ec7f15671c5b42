// The search page end to end: this test process (A, a guest with the screens on an offscreen window) and an
// olcore child (B, signed in with a registered mobile number) through devserver, both given the forty fixture
// relatives, so they share confirmed relatives. A types B's number on the search page: the tip says they may be
// related and the button reads "添加亲友"; the tap sends the request and the page shows the already-requested
// layout; B confirms through its core and A's contact list gains B as a relative.
#include "local_core.h"
#include "olcore_child.h"
#include "screens_window.h"
#include "sip_devserver_api.h"
#include "ui_driving.h"

#include "Contact/ContactListViewController.h"
#include "Contact/FYSearchViewController.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <gtest/gtest.h>
#include <httplib.h>

#include "qstring_print.h"

namespace {

const std::string kPassword = "secret12";

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("contact screens salt", "ol-contact-screens") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class ContactScreensSearchE2E : public ::testing::Test, protected oltest::ScreensWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        list = new ContactListViewController;
        open(list, CGRect(0, 0, 320, 568));
    }
    void TearDown() override { close(); }
    ContactListViewController* list = nullptr;
};

bool listed(const ContactListViewController* list, const QString& id)
{
    for (const ContactGroup& g : list->buddyList())
        for (const OLBuddyPtr& b : g.contactList)
            if (b->friendId() == id && b->relationType() == OLBuddy::RelationRelative)
                return true;
    return false;
}

TEST_F(ContactScreensSearchE2E, ASearchesBsMobileAsksAndBConfirms)
{
    const std::string mobile = "137" + std::to_string(10000000 + QDateTime::currentMSecsSinceEpoch() % 80000000).substr(0, 8);
    const std::string bId = oltest::registerMobile(local().server, mobile, kPassword).userId;
    ASSERT_FALSE(bId.empty());
    for (const std::string& user : {Local::userId().toStdString(), bId})
        ASSERT_EQ(local().server.post("/test/fixtures/relatives", {{"userId", user}}).value("relatives", nlohmann::json::array()).size(), 41u);
    oltest::OlcoreChild b(local().root.path() + "/b", local().server, {"--passport", mobile}, {{"OLCORE_PASSWORD", kPassword}});
    ASSERT_EQ(b.userId(), bId) << b.log();

    auto* page = qobject_cast<FYSearchViewController*>(
        delegate->mainStory()->instantiateViewControllerWithIdentifier(QStringLiteral("SearchViewController")));
    ASSERT_TRUE(page);
    nav->pushViewController(page, false);
    window->layoutTreeIfNeeded();
    uitest::type(page->searchBar()->textField(), QString::fromStdString(mobile));
    uitest::tapTitled(page->view(), QStringLiteral("搜索"));
    ASSERT_TRUE(oltest::waitUntil([page] { return page->layout() == FYSearchViewController::Layout::Successed; }, 20000))
        << page->txtSearchTip()->text().toStdString();
    EXPECT_EQ(page->txtSearchTip()->text(), QStringLiteral("我们发现你和这个号码可能有亲友关系，你要找的是他吗?"));
    EXPECT_EQ(page->btnAddFriend()->titleForState(UIControlStateNormal), QStringLiteral("添加亲友"));

    uitest::tap(page->btnAddFriend());
    ASSERT_TRUE(oltest::waitUntil([page] { return page->layout() == FYSearchViewController::Layout::AlreadyRequested; }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(page->txtSearchTip()->text(), QStringLiteral("您已经添加TA为亲友了，请等待对方的验证"));
    EXPECT_TRUE(page->btnAddFriend()->isHidden());

    const std::size_t from = b.out().size();
    b.command("confirm " + Local::userId().toStdString() + " 爸爸");
    ASSERT_FALSE(b.waitLine("confirm (ok|error \\d+)", 20000, from).empty()) << b.log();
    EXPECT_NE(b.out().find("confirm ok", from), std::string::npos) << b.log();
    const QString bQ = QString::fromStdString(bId);
    EXPECT_TRUE(oltest::waitUntil([&] { return listed(list, bQ); }, 20000)) << "A's contact list gains B";
    b.stop();
}

} // namespace
