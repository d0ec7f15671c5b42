// The contact list of the demo user against devserver, through the window: signed in with the demo user's
// passport after the service was given its forty fixture relatives, the contacts tab of the tab screen shows
// them in lettered sections with the index A to Z and "#" last, without the service account; typing "lao" in the
// search bar leaves the relative whose remark is "老爸", and a tap on the row opens that person's page.
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Common/ContactBaseCell.h"
#include "Contact/ContactListViewController.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "Setting/SettingAcctViewController.h"

#include <QJsonArray>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using logintest::AppHarness;

namespace {

class ContactListOnService : public maintest::MainScreenFixture {
protected:
    // The demo user signed in once the service holds its relatives; answers the relatives' ids (fixture order).
    QJsonObject demoUserSignedIn()
    {
        const QJsonObject demo = h.server()->postJson(QStringLiteral("/test/fixtures/demo"), QJsonObject{});
        const QJsonObject seeded =
            h.server()->postJson(QStringLiteral("/test/fixtures/relatives"), QJsonObject{{"userId", demo.value("userId")}});
        EXPECT_EQ(seeded.value("relatives").toArray().size(), 40);
        h.logout();
        OLError error;
        EXPECT_TRUE(AppHarness::login()->asyncLogin(
            OLLoginAccount::initWithPassport(demo.value("passport").toString(), demo.value("password").toString()), &error));
        EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
        OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
        EXPECT_TRUE(oltest::waitUntil([buddies] { return buddies->buddyList().size() >= 44; }, 30000))
            << buddies->buddyList().size() << " people";
        return seeded;
    }
};

TEST_F(ContactListOnService, TheContactsTabListsTheRelativesInSectionsSearchesAndOpensAPerson)
{
    const QJsonObject seeded = demoUserSignedIn();
    const QString service = seeded.value("service").toString();
    ASSERT_FALSE(service.isEmpty());

    auto* tabs = qobject_cast<MainViewController*>(delegate->mainStory()->instantiateViewControllerWithIdentifier("MainTab"));
    ASSERT_TRUE(tabs);
    window->setRootViewController(tabs);
    window->layoutTreeIfNeeded();
    uitest::tap(uitest::buttonTitled(tabs->view(), QStringLiteral("联系人")));
    auto* nav = qobject_cast<UINavigationController*>(tabs->selectedViewController());
    ASSERT_TRUE(nav);
    auto* list = qobject_cast<ContactListViewController*>(nav->topViewController());
    ASSERT_TRUE(list) << "the contacts tab shows the contact list";
    window->layoutTreeIfNeeded();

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

} // namespace
