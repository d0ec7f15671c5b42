// The address book's relatives against devserver, through the window, signed in as the demo user with its forty
// relatives: the book's numbers in lettered sections (a relative's number marked, a number on two cards in two
// rows, a nameless card under "#"), a refused add said with the service's words, the rows following the relatives
// list, and a refused access or a book without mobile numbers said instead of a list; the pages reached from the
// home screen (the family list, the graph's discovery entry, the may-know page's first row).
#include "contact_service_fixture.h"

#include "Contact/MayKnownRelativesViewController.h"
#include "Contact/RelativeMergeViewController.h"
#include "Contact/RelativesAddressBook.h"
#include "Contact/RelativesFromPhoneBookViewController.h"
#include "Relationship/FamilyListVC.h"
#include "relationship/graph_driving.h"
#include "uikit/UISceneCheck.h"
#include "Manager/OLMayknowManager.h"
#include "Base/OLError.h"
#include "addressbook/ABAddressBook.h"

#include "qstring_print.h"

namespace {

class PhoneBookRelativesOnService : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        ABAddressBook::setSource(nullptr);
        ContactServiceFixture::TearDown();
    }
    // The may-know page reached as a person does from the signed-in user's home screen: the family list, its switch
    // to the relationship graph and the graph's discovery entry. NAV becomes the home screen's stack.
    MayKnownRelativesViewController* openMayKnownFromHome()
    {
        oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000);
        FYMainViewController* home = delegate->mainViewController();
        EXPECT_TRUE(home) << "signed in, the home screen is shown";
        if (!home)
            return nullptr;
        nav = stack();
        window->layoutTreeIfNeeded();
        uitest::tap(home->messageButton());
        auto* family = waitForPushed<FamilyListVC>();
        EXPECT_TRUE(family) << "the home screen opens the family list";
        if (!family)
            return nullptr;
        window->layoutTreeIfNeeded();
        uitest::tap(family->btnSwitch());
        window->layoutTreeIfNeeded();
        graphtest::GraphDriver graph;
        graph.screen = family->relationVC();
        UIClock::setFake(true);
        // The ring is rebuilt as the relatives' lists come in: the entry is tapped once it stays where it is.
        CGPoint last(-1, -1);
        const bool shown = oltest::waitUntil([&] {
            if (!graph.waitShown(RelationshipViewController::kDiscoveryID, 1000))
                return false;
            oltest::drainEvents();
            const auto entry = graph.shown(RelationshipViewController::kDiscoveryID);
            if (entry.isEmpty())
                return false;
            const CGPoint at = entry.first()->center();
            return std::exchange(last, at) == at && !graph.screen->doingAnyAnimation();
        }, 20000);
        EXPECT_TRUE(shown) << "the graph shows its discovery entry at rest";
        if (shown)
            graph.tapPortrait(RelationshipViewController::kDiscoveryID);
        UIClock::setFake(false);
        auto* mayKnow = waitForPushed<MayKnownRelativesViewController>();
        EXPECT_TRUE(mayKnow) << "the discovery entry opens the may-know page (" << (graph.menuShown() ? "a menu opened instead" : "nothing opened")
                             << ")";
        window->layoutTreeIfNeeded();
        return mayKnow;
    }
    // The may-know page's first row, tapped: the address book's relatives above it.
    RelativesFromPhoneBookViewController* openPage()
    {
        MayKnownRelativesViewController* mayKnow = openMayKnownFromHome();
        if (!mayKnow)
            return nullptr;
        EXPECT_EQ(mayKnow->tableView()->numberOfRowsInSection(0), 1);
        uitest::tapRow(mayKnow->tableView(), NSIndexPath::indexPathForRow(0, 0));
        window->layoutTreeIfNeeded();
        auto* page = qobject_cast<RelativesFromPhoneBookViewController*>(nav->topViewController());
        EXPECT_TRUE(page) << "its first row opens the address book's relatives";
        return page;
    }
    static RelativesFromPhoneBookCell* row(RelativesFromPhoneBookViewController* page, NSInteger section, NSInteger r)
    {
        page->view()->window()->layoutTreeIfNeeded();
        return qobject_cast<RelativesFromPhoneBookCell*>(
            page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, section)));
    }
    // "letter: shown name state, ..." of every section ("+" an add button, "=" a relative's number; a nameless
    // card shows its number).
    static QStringList shown(RelativesFromPhoneBookViewController* page)
    {
        QStringList out;
        for (NSInteger s = 0; s < page->numberOfSectionsInTableView(page->tableView()); ++s) {
            QStringList rows;
            for (NSInteger r = 0; r < page->tableViewNumberOfRowsInSection(page->tableView(), s); ++r) {
                page->tableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(r, s), UITableViewScrollPositionMiddle, false);
                RelativesFromPhoneBookCell* c = row(page, s, r);
                if (!c) {
                    rows << QStringLiteral("(no cell)");
                    continue;
                }
                const bool relative = !c->labelAdd()->isHidden() && c->btnAdd()->isHidden();
                rows << c->labelName()->text() + (relative ? u'=' : u'+');
            }
            out << page->tableViewTitleForHeaderInSection(page->tableView(), s) + u':' + rows.join(u',');
        }
        return out;
    }
};

TEST_F(PhoneBookRelativesOnService, TheBooksNumbersInSectionsWithRelativesMarkedAndRowsFollowingTheList)
{
    const QJsonObject demo = demoUserSignedIn();
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr relative = [&] {
        for (const OLBuddyPtr& b : buddies->buddyList())
            if (b->relationType() == OLBuddy::RelationRelative && b->mobile().size() == 11)
                return b;
        return OLBuddyPtr();
    }();
    ASSERT_TRUE(relative) << "a relative with a mobile number";
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("三"), QStringLiteral("张"), {QStringLiteral("138 1234 5678"), QStringLiteral("+86 138 1234 5679")}},
                        ABPerson{QString(), QStringLiteral("Li"), {relative->mobile()}},
                        ABPerson{QString(), QString(), {QStringLiteral("136-0000-2222")}},
                        ABPerson{QStringLiteral("然"), QStringLiteral("安"), {QStringLiteral("15800000004")}},
                        ABPerson{QStringLiteral("然"), QStringLiteral("安"), {QStringLiteral("6552 3344"), QStringLiteral("15800000004")}}},
        true));
    RelativesFromPhoneBookViewController* page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(oltest::waitUntil([&] { return !page->relativesGroupList().isEmpty(); }, 10000)) << "the book is read once granted";
    EXPECT_EQ(page->sectionIndexTitlesForTableView(page->tableView()), (QStringList{"A", "L", "Z", "#"}));
    EXPECT_EQ(shown(page), (QStringList{QStringLiteral("A:安然+,安然+"), QStringLiteral("L:Li="), QStringLiteral("Z:张三+"),
                                        QStringLiteral("#:13600002222+")}));

    // A refused add is said (the buddy manager's text for a failure it has no words of its own for); the row keeps
    // its button.
    h.server()->postJson(QStringLiteral("/test/refuse"), QJsonObject{{"key", "AddContactPerson"}, {"code", "ERROR_00500"}});
    page->tableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(0, 2), UITableViewScrollPositionMiddle, false);
    RelativesFromPhoneBookCell* zhang = row(page, 2, 0);
    ASSERT_TRUE(zhang);
    uitest::tap(zhang->btnAdd());
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000)) << "a refused add is said";
    EXPECT_EQ(uitest::alertMessages(), QStringList{OL_TEXT_NETWORK_UNREACHABLE});
    EXPECT_FALSE(zhang->btnAdd()->isHidden());
    uitest::dismissAlerts();

    // The number becomes a relative's elsewhere: the row follows the list.
    h.server()->postJson(QStringLiteral("/test/relatives/number"),
                         QJsonObject{{"user", demo.value("userId")}, {"mobile", "13812345678"}, {"name", QStringLiteral("张三")}});
    buddies->asyncGetBuddyList();
    EXPECT_TRUE(oltest::waitUntil([&] { return shown(page).contains(QStringLiteral("Z:张三=")); }, 15000)) << shown(page).join(u'|').toStdString();
}

TEST_F(PhoneBookRelativesOnService, ARefusedAccessIsSaidAndNothingIsRead)
{
    demoUserSignedIn();
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("三"), QStringLiteral("张"), {QStringLiteral("13812345678")}}}, false));
    RelativesFromPhoneBookViewController* page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 10000)) << "the refusal is said";
    EXPECT_TRUE(uitest::alertMessages().first().contains(QStringLiteral("通讯录")));
    EXPECT_TRUE(page->relativesGroupList().isEmpty());
    EXPECT_EQ(page->bookNote()->text(), RelativesAddressBook::deniedText()) << "the empty list says why";
    uitest::dismissAlerts();
}

// A book without a mobile number (landlines, "+86" forms) lists nothing and says so under the list.
TEST_F(PhoneBookRelativesOnService, ABookWithoutMobileNumbersSaysSo)
{
    demoUserSignedIn();
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
        QList<ABPerson>{ABPerson{QStringLiteral("叔"), QStringLiteral("王"), {QStringLiteral("6552 3344"), QStringLiteral("+86 138 1234 5678")}}}, true));
    RelativesFromPhoneBookViewController* page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(oltest::waitUntil([page] { return !page->bookNote()->text().isEmpty(); }, 10000)) << "the screen says why it is empty";
    EXPECT_EQ(page->bookNote()->text(), RelativesAddressBook::emptyText(RelativesAddressBook::Reading::Named));
    EXPECT_TRUE(page->relativesGroupList().isEmpty());
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(UISceneViewShown(page->bookNote()->label()));
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

// The may-know page: with nobody to recommend its box says so; once the service names people (the discovery
// fixtures' relatives of relatives) the strip shows them, and a portrait opens that person's page.
TEST_F(PhoneBookRelativesOnService, TheMayKnowPageShowsTheStripOnceTheServiceNamesSomeone)
{
    demoUserSignedIn(true);
    MayKnownRelativesViewController* page = openMayKnownFromHome();
    ASSERT_TRUE(page);
    UIView* box = page->viewRecommendedRelatives();
    if (!page->controllerRecomendedRelatives()) {
        EXPECT_FALSE(box->viewWithTag(MayKnownRelativesViewController::kTagEmptyText)->isHidden()) << "nobody yet: the box says so";
        EXPECT_TRUE(box->viewWithTag(MayKnownRelativesViewController::kTagStrip)->isHidden());
    }
    ASSERT_TRUE(oltest::waitUntil([page] {
        return page->controllerRecomendedRelatives() && !page->controllerRecomendedRelatives()->mayknownList().isEmpty();
    }, 15000)) << "the service's people bring the strip";
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(box->viewWithTag(MayKnownRelativesViewController::kTagStrip)->isHidden());
    EXPECT_TRUE(box->viewWithTag(MayKnownRelativesViewController::kTagEmptyText)->isHidden());
    RecommendedRelativesCollectionViewController* strip = page->controllerRecomendedRelatives();
    auto portrait = [strip]() -> UIView* {
        auto* cell = qobject_cast<RecommendedRelativesCollectionViewCell*>(
            strip->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
        return cell ? cell->imageviewPortrait() : nullptr;
    };
    ASSERT_TRUE(portrait());
    uitest::tapFound(portrait); // once the page has slid in
    EXPECT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 10000)) << "a portrait opens the person";
}

// The book split against the relatives, read through the window: the may-know people the service named, and the
// book's entries, a relative's number among the relatives (its card's name shown) and the others below; a
// nameless card shows its number, a landline is no entry. A refused access is said and leaves both of the book's
// sections empty.
TEST_F(PhoneBookRelativesOnService, TheMergePageCountsTheMayKnownAndTheBooksEntries)
{
    demoUserSignedIn(true);
    ASSERT_TRUE(openContactsTab());
    OLMayknowManager* mayknow = OLFactory::GetInstance()->mayknowManager();
    ASSERT_TRUE(mayknow);
    mayknow->asyncGetMayknowList(OLAsyncCallback([](const OLAsyncResult&) {}), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return !mayknow->mayknowList().isEmpty(); }, 15000)) << "the service names someone";
    const qsizetype known = mayknow->mayknowList().size();
    const OLBuddyPtr relative = [] {
        for (const OLBuddyPtr& b : OLFactory::GetInstance()->buddyManager()->buddyList())
            if (b->relationType() == OLBuddy::RelationRelative && b->mobile().size() == 11)
                return b;
        return OLBuddyPtr();
    }();
    ASSERT_TRUE(relative);
    struct Case {
        bool granted;
        QStringList headers;
        QStringList relatives, others;
    };
    const Case cases[] = {
        {true,
         {QStringLiteral("可能认识的人（%1）").arg(known), QStringLiteral("通讯录中的亲人（1）"), QStringLiteral("通讯录中的其他人（2）")},
         {QStringLiteral("我家") + relative->name()},
         {QStringLiteral("张三"), QStringLiteral("13600002222")}},
        {false,
         {QStringLiteral("可能认识的人（%1）").arg(known), QStringLiteral("通讯录中的亲人（0）"), QStringLiteral("通讯录中的其他人（0）")},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.granted ? "granted" : "refused");
        ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(
            QList<ABPerson>{ABPerson{QStringLiteral("三"), QStringLiteral("张"), {QStringLiteral("138 1234 5670"), QStringLiteral("6552 3344")}}, // a number no other test makes a relative's
                            ABPerson{relative->name(), QStringLiteral("我家"), {relative->mobile()}},
                            ABPerson{QString(), QString(), {QStringLiteral("136-0000-2222")}}},
            c.granted));
        auto* page = qobject_cast<RelativeMergeViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("MayKnownRelatives"))
                                                                     ->instantiateViewControllerWithIdentifier(QStringLiteral("RelativeMerge")));
        ASSERT_TRUE(page) << "the scene is the merge page";
        nav->pushViewController(page, false);
        window->layoutTreeIfNeeded();
        if (c.granted)
            ASSERT_TRUE(oltest::waitUntil([&] { return !page->phoneUnUser().isEmpty(); }, 10000)) << "the book is read once granted";
        else {
            ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 10000)) << "the refusal is said";
            uitest::dismissAlerts();
        }
        window->layoutTreeIfNeeded();
        UITableView* table = page->tableView();
        QStringList headers;
        for (NSInteger s = 0; s < page->numberOfSectionsInTableView(table); ++s)
            headers << page->tableViewTitleForHeaderInSection(table, s);
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(table->numberOfRowsInSection(RelativeMergeViewController::SectionMayknown), known);
        const auto shownIn = [&](NSInteger section) {
            QStringList out;
            for (NSInteger r = 0; r < table->numberOfRowsInSection(section); ++r) {
                const NSIndexPath at = NSIndexPath::indexPathForRow(r, section);
                table->scrollToRowAtIndexPath(at, UITableViewScrollPositionMiddle, false);
                window->layoutTreeIfNeeded();
                UITableViewCell* cell = table->cellForRowAtIndexPath(at);
                out << (cell ? cell->textLabel()->text() : QStringLiteral("(no cell)"));
            }
            return out;
        };
        EXPECT_EQ(shownIn(RelativeMergeViewController::SectionMayknown).size(), known);
        EXPECT_FALSE(shownIn(RelativeMergeViewController::SectionMayknown).contains(QString())) << "each person shows a name";
        EXPECT_EQ(shownIn(RelativeMergeViewController::SectionRelatives), c.relatives);
        EXPECT_EQ(shownIn(RelativeMergeViewController::SectionOthers), c.others);
        nav->popViewControllerAnimated(false);
        window->layoutTreeIfNeeded();
    }
}

} // namespace
