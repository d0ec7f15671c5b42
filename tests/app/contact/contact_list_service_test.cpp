// The contact list of the demo user against devserver, through the window: signed in with the demo user's
// passport after the service was given its forty fixture relatives, the contacts tab of the tab screen shows
// them in lettered sections with the index A to Z and "#" last, without the service account; typing "lao" in the
// search bar leaves the relative whose remark is "老爸", and a tap on the row opens that person's page. A relative's
// account page renames them through its menu, and the list shows the new remark; ending the relation there closes
// the page once the service answered.
#include "contact_pages.h"
#include "contact_service_fixture.h"

#include "Base/OLFactory.h"
#include "Common/ContactBaseCell.h"
#include "Contact/BuddyAccountController.h"
#include "Contact/ContactListViewController.h"
#include "Contact/BuddyHeaderView.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "Setting/SettingAcctViewController.h"
#include "Setting/SettingEditControllers.h"

#include <QJsonArray>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using logintest::AppHarness;

namespace {

class ContactListOnService : public contacttest::ContactServiceFixture {
protected:
    // Taps the page's menu button and the menu's button TITLE.
    static void tapMenu(BuddyAccountController* page, const QString& title)
    {
        ASSERT_TRUE(page->navigationItem()->rightBarButtonItem()) << "a relative has the menu";
        uitest::tap(qobject_cast<UIButton*>(page->navigationItem()->rightBarButtonItem()->customView()));
        ASSERT_TRUE(oltest::waitUntil([] { return !UIActionSheet::visibleSheets().isEmpty(); }, 5000));
        UIActionSheet* sheet = UIActionSheet::visibleSheets().last();
        QStringList titles;
        for (NSInteger i = 0; i < sheet->numberOfButtons(); ++i)
            titles.append(sheet->buttonTitleAtIndex(i));
        ASSERT_GE(titles.indexOf(title), 0) << titles.join(u'|').toStdString();
        sheet->tapButtonAtIndex(titles.indexOf(title));
    }
};

TEST_F(ContactListOnService, TheContactsTabListsTheRelativesInSectionsSearchesAndOpensAPerson)
{
    const QJsonObject seeded = demoUserSignedIn();
    const QString service = seeded.value("service").toString();
    ASSERT_FALSE(service.isEmpty());

    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list) << "the contacts tab shows the contact list";

    QStringList index;
    for (char c = 'A'; c <= 'Z'; ++c)
        index.append(QString(QChar(c)));
    index.append(QStringLiteral("#"));
    EXPECT_EQ(list->sectionIndexTitlesForTableView(list->tableView()), index);
    qsizetype rows = 0;
    QString dad;
    for (const ContactGroup& g : list->tableList())
        for (const OLBuddyPtr& b : g.contactList) {
            ++rows;
            EXPECT_NE(b->friendId(), service) << "the service account is never listed";
            if (b->alias() == QStringLiteral("老爸")) {
                EXPECT_EQ(g.firstLetter, "L") << "listed by the remark's pinyin";
                dad = b->friendId();
            }
        }
    EXPECT_EQ(rows, OLFactory::GetInstance()->buddyManager()->buddyList().size() - 1);
    ASSERT_FALSE(dad.isEmpty());

    uitest::type(list->searchBar()->textField(), QStringLiteral("lao"));
    ASSERT_EQ(list->tableList().size(), 1);
    ASSERT_EQ(list->tableList().first().contactList.size(), 1);
    window->layoutTreeIfNeeded();
    auto* cell = qobject_cast<ContactBaseCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->text(), "老爸");

    uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* page = qobject_cast<SettingAcctViewController*>(nav->topViewController());
    ASSERT_TRUE(page) << "the row opens the person's page";
    EXPECT_EQ(page->property("userId").toString(), dad);
}

// A relative's account page, opened from its scene over the contacts tab: the menu's "备注姓名" opens the settings'
// one-field editor with the current remark; the new remark is saved by the service and the list shows it.
TEST_F(ContactListOnService, TheAccountPageRenamesARelativeAndTheListShowsTheRemark)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    BuddyAccountController* page = openAccountPage(relative->friendId());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header()->lbName()->text(), relative->name());
    tapMenu(page, QStringLiteral("备注姓名"));
    ASSERT_TRUE(oltest::waitUntil([this] { return qobject_cast<SettingAcctDetailVController*>(nav->topViewController()) != nullptr; }, 5000));
    auto* editor = qobject_cast<SettingAcctDetailVController*>(nav->topViewController());
    editor->textValue()->setText(QString());
    uitest::type(editor->textValue(), QStringLiteral("二叔"));
    editor->navigationItem()->rightBarButtonItem()->trigger();

    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(relative->friendId())->alias() == QStringLiteral("二叔"); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    ASSERT_TRUE(oltest::waitUntil([page] { return page->header()->lbName()->text() == QStringLiteral("二叔"); }, 5000))
        << "the page follows the manager's change";
    nav->popToViewController(list, false);
    window->layoutTreeIfNeeded();
    uitest::type(list->searchBar()->textField(), QStringLiteral("二叔"));
    ASSERT_EQ(list->tableList().size(), 1);
    ASSERT_EQ(list->tableList().first().contactList.size(), 1);
    window->layoutTreeIfNeeded();
    auto* cell = qobject_cast<ContactBaseCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->text(), QStringLiteral("二叔"));
}

// Ending the relation from the menu: the page waits for the service's answer, then closes, and the person has left
// the list.
TEST_F(ContactListOnService, TheAccountPageEndsTheRelationAndClosesOnlyOnTheAnswer)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    BuddyAccountController* page = openAccountPage(relative->friendId());
    ASSERT_TRUE(page);
    h.server()->getJson(QStringLiteral("/test/stall?key=DeleteContactPerson&ms=2000"));
    tapMenu(page, QStringLiteral("解除亲友关系"));
    ASSERT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("确认对方不是你的亲友？")});
    UIAlertView::visibleAlerts().first()->tapButtonAtIndex(1);
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), page) << "the page stays until the service answers";
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_FALSE(buddies->getBuddyInList(relative->friendId()));
}

} // namespace
