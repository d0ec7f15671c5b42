// The add-relatives screens end to end: this test process (A, signed up with a mobile number, the home screen as
// the root of an offscreen window, driven through the window) and an olcore child (B, signed in with a registered
// mobile number) through devserver. A reaches "添加亲友" from the home screen ("亲友", then the family panel) and
// asks B either from the address book's stand-in (B's number on two cards, with dashes and as a "+86" form, beside
// an unregistered number and a landline) or by typing B's number into the search field. B's message box hears the
// request; once B accepts, A's family panel counts B and its relation list holds B.
#include "local_core.h"
#include "olcore_child.h"
#include "screens_window.h"
#include "sip_devserver_api.h"
#include "ui_driving.h"

#include "Base/OLFactory.h"
#include "Contact/AddRelativesViewController.h"
#include "Contact/FYSearchViewController.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Relationship/FamilyArrangeViewController.h"
#include "Relationship/RelationshipListViewController.h"
#include "Relationship/ui/FamilyArrangeView.h"
#include "addressbook/ABAddressBook.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Used for A's sign-up, for registering B and for the child's OLCORE_PASSWORD, so the child signs
// in with the same password its account was registered with.
const QString kPassword = QStringLiteral("secret12");

// Builds an 11-digit number from a three-digit prefix and eight zero-padded digits. The counter is
// seeded from the clock once and shared by all prefixes. With n at 1234567 after the increment,
// prefix 137 and step 13 give 13716049371. A step that shares no factor with 10, as 11, 13 and 17
// do, keeps the last eight digits of successive calls distinct even when the product wraps at
// 100000000.
QString freshMobile(const char* prefix, int step)
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++n * step % 100000000, 8, 10, QChar(u'0'));
}

struct Local : oltest::SignedUpLocal {
    Local() : SignedUpLocal("relatives screens salt", "ol-relatives-screens", freshMobile("139", 11), kPassword) {}
    static QString userId() { return OLOwnUserIdOf(OLFactory::GetInstance()->accountManager()); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }

// Each test gets a newly registered B, so no relation to B is left over from an earlier test. A
// test sends the request through A's screens, passes bAccepts an offset into B's output taken
// before that tap, and ends with expectPanelListsB.
class RelativesScreensE2E : public ::testing::Test, protected oltest::ScreensWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        home = openHome(CGRect(0, 0, 375, 667));
        ASSERT_TRUE(home && nav);
        bMobile = freshMobile("137", 13);
        // The account has to exist before the child starts, because the child signs in with this
        // number through --passport. The returned id also names the child's own data directory.
        bId = QString::fromStdString(oltest::registerMobile(local().server, bMobile.toStdString(), kPassword.toStdString()).userId);
        ASSERT_FALSE(bId.isEmpty());
        b = std::make_unique<oltest::OlcoreChild>(local().root.path() + "/b-" + bId.toStdString(), local().server,
                                                  std::vector<std::string>{"--passport", bMobile.toStdString()},
                                                  std::map<std::string, std::string>{{"OLCORE_PASSWORD", kPassword.toStdString()}});
        // Equal ids show that the child signed in as the account just registered, which the tests
        // later look up by bId.
        ASSERT_EQ(b->userId(), bId.toStdString()) << b->log();
    }
    void TearDown() override
    {
        ABAddressBook::setSource(nullptr);
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the window may not have
        // been opened yet.
        if (window)
            close();
        b.reset();
    }
    // Polls until the top screen of the navigation stack is a T, then lays the window out so its
    // controls have frames to tap. The wait's own result is dropped: on a timeout the final cast
    // returns null, which the caller has to check.
    template <class T>
    T* waitForPushed()
    {
        oltest::waitUntil([this] { return qobject_cast<T*>(nav->topViewController()) != nullptr; }, 15000);
        window->layoutTreeIfNeeded();
        return qobject_cast<T*>(nav->topViewController());
    }
    // "亲友" shows the family panel over the home screen.
    FamilyArrangeViewController* showPanel()
    {
        // expectPanelListsB comes here with the add-relatives or search screen still on the stack.
        // Going back to the root puts the home screen's button in the window again, and the layout
        // pass places it before the tap.
        nav->popToRootViewControllerAnimated(false);
        window->layoutTreeIfNeeded();
        uitest::tap(home->btnBuddyList());
        window->layoutTreeIfNeeded();
        return qobject_cast<FamilyArrangeViewController*>(home->familyArrangeVC());
    }
    AddRelativesViewController* openAddRelatives()
    {
        FamilyArrangeViewController* panel = showPanel();
        // ASSERT macros return without a value and so can't be used in a function that returns a
        // pointer; the failure is recorded here and null is returned by hand.
        EXPECT_TRUE(panel) << "亲友 shows the family panel";
        if (!panel)
            return nullptr;
        uitest::tap(panel->panelView()->functionButton(FamilyArrangeViewController::TagAddFamily));
        return waitForPushed<AddRelativesViewController>();
    }
    // B's message box hears A's request; B accepts it and A's list holds B as a relative.
    void bAccepts(std::size_t from)
    {
        // Searching from the given offset ignores older output. The space after A's id keeps a
        // longer id with the same beginning from matching.
        ASSERT_FALSE(b->waitLine("boxnew \\d+ " + Local::userId().toStdString() + " ", 20000, from).empty())
            << "B hears A's request\n" << b->log();
        const std::size_t before = b->out().size();
        b->command("confirm " + Local::userId().toStdString() + " 表哥");
        // The pattern also accepts an error answer, so a refusal ends the wait at once instead of
        // using up the 20 seconds; the next line then requires the ok.
        ASSERT_FALSE(b->waitLine("confirm (ok|error \\d+)", 20000, before).empty()) << b->log();
        ASSERT_NE(b->out().find("confirm ok", before), std::string::npos) << b->log();
        // B's ok only shows that B's side is done. A's list changes separately, so it is polled,
        // and a missing entry counts as not yet.
        ASSERT_TRUE(oltest::waitUntil([this] {
            const OLBuddyPtr held = buddies()->getBuddyInList(bId);
            return held && held->relationType() == OLBuddy::RelationRelative;
        }, 30000)) << "A's list holds B as a relative";
    }
    // A's family panel counts B (no red dot, the second page offers sharing) and its "聊天" opens the relation
    // list, which holds B.
    void expectPanelListsB()
    {
        FamilyArrangeViewController* panel = showPanel();
        ASSERT_TRUE(panel);
        FamilyArrangeView* v = panel->panelView();
        EXPECT_TRUE(oltest::waitUntil([v] { return v->imgViewAddFailyReddot()->isHidden(); }, 10000)) << "a relative hides the red dot";
        uitest::tap(v->functionButton(FamilyArrangeViewController::TagTalk));
        auto* list = waitForPushed<RelationshipListViewController>();
        ASSERT_TRUE(list) << "聊天 opens the relation list";
        // The groups are read again on every poll, so a list that is still empty when the screen
        // appears may fill in later.
        EXPECT_TRUE(oltest::waitUntil([this, list] {
            for (const ContactGroup& g : list->tableList())
                for (const OLBuddyPtr& r : g.contactList)
                    if (r && r->friendId() == bId)
                        return true;
            return false;
        }, 15000)) << "the relation list holds B";
    }

    QPointer<FYMainViewController> home;
    std::unique_ptr<oltest::OlcoreChild> b;
    QString bMobile, bId;
};

TEST_F(RelativesScreensE2E, AAddsBFromTheAddressBookAndBAccepts)
{
    // For 13716049371 this gives 137-1604-9371.
    const QString dashed = bMobile.left(3) + u'-' + bMobile.mid(3, 4) + u'-' + bMobile.mid(7);
    const QString stranger = freshMobile("136", 17);
    // B's number is on the first and third cards, written in three forms that must reduce to one
    // entry. The expected name 表哥 comes from the third card, with its second field put before its
    // first. The landline must appear in neither list, which is why just one unregistered entry is
    // expected below.
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("弟"), QStringLiteral("表"), {dashed}},
                        ABPerson{QStringLiteral("三"), QStringLiteral("张"), {stranger, QStringLiteral("6552 3344")}},
                        ABPerson{QStringLiteral("哥"), QStringLiteral("表"), {QStringLiteral("+86 ") + bMobile, bMobile}}},
        true));
    AddRelativesViewController* page = openAddRelatives();
    ASSERT_TRUE(page) << "亲友 → 添加亲友 opens the add-relatives screen";
    ASSERT_TRUE(oltest::waitUntil([page] { return !page->sectionListRegistered().isEmpty(); }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();
    ASSERT_EQ(page->sectionListRegistered().size(), 1) << "B once, though on two cards";
    EXPECT_EQ(page->sectionListRegistered().first()->mobile(), bMobile);
    EXPECT_EQ(page->sectionListRegistered().first()->name(), QStringLiteral("表哥")) << "under the later card's name";
    ASSERT_EQ(page->sectionListUnregistered().size(), 1);
    EXPECT_EQ(page->sectionListUnregistered().first()->mobile(), stranger);

    window->layoutTreeIfNeeded();
    // B's entry is row 0 of section 1. The layout pass before this matters because a table view
    // hands out cells only for rows it currently shows.
    auto* row = qobject_cast<AddRelativesViewCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->btnAdd()->currentTitle(), QStringLiteral("添加"));
    // Taken before the tap, so the request line cannot slip in ahead of the offset bAccepts
    // searches from.
    const std::size_t from = b->out().size();
    uitest::tap(row->btnAdd());
    ASSERT_TRUE(oltest::waitUntil([row] { return !row->labelAdded()->isHidden(); }, 20000)) << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(row->labelAdded()->text(), QStringLiteral("已添加"));

    ASSERT_NO_FATAL_FAILURE(bAccepts(from));
    EXPECT_TRUE(oltest::waitUntil([this] {
        const OLBuddyPtr held = buddies()->getBuddyInList(bId);
        return held && held->alias() == QStringLiteral("表哥");
    }, 20000)) << "B keeps the card's name as A's remark";
    expectPanelListsB();
}

TEST_F(RelativesScreensE2E, AFindsBByTheSearchFieldAndBAccepts)
{
    // With no cards in the address book, B can be found only through the search field.
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(QList<ABPerson>{}, true));
    AddRelativesViewController* page = openAddRelatives();
    ASSERT_TRUE(page);
    uitest::type(page->searchBar()->textField(), bMobile);
    uitest::press(Qt::Key_Return);
    auto* search = waitForPushed<FYSearchViewController>();
    ASSERT_TRUE(search) << "the search field opens the search page";
    EXPECT_EQ(search->searchText(), bMobile);
    // The search result arrives asynchronously, and the add button is checked and tapped only once
    // the page has switched to its success layout.
    ASSERT_TRUE(oltest::waitUntil([search] { return search->layout() == FYSearchViewController::Layout::Successed; }, 20000))
        << search->txtSearchTip()->text().toStdString();
    EXPECT_EQ(search->btnAddFriend()->titleForState(UIControlStateNormal), QStringLiteral("添加亲友"));
    const std::size_t from = b->out().size();
    uitest::tap(search->btnAddFriend());
    ASSERT_TRUE(oltest::waitUntil([search] { return search->layout() == FYSearchViewController::Layout::AlreadyRequested; }, 20000))
        << uitest::alertMessages().join(u'|').toStdString();

    ASSERT_NO_FATAL_FAILURE(bAccepts(from));
    expectPanelListsB();
}

} // namespace
