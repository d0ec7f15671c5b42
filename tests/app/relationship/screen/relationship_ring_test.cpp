// The ring's slots and looks, on a screen whose relatives come from a handed source (nobody signed in, so the
// user's own id is empty): which members stand on the ring and with which picture, label, colour and line. The
// walks start as a person starts them: a tap on the relative's portrait, then the menu's walk entry.
#include "relationship/graph_driving.h"
#include "clone_paths.h"

#include "Relationship/RelationshipListViewController.h"
#include "Relationship/RelationshipScenes.h"
#include "Relationship/RelationshipStyle.h"
#include "Relationship/ui/RelationshipPopMenuView.h"

#include <QHash>

namespace {

OLBuddyPtr person(const QString& id, const QString& name, int type, int gender = 1)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(id);
    b->setName(name);
    b->setRelationType(type);
    b->setGender(gender);
    return b;
}

class RelationshipRing : public ::testing::Test, public graphtest::GraphDriver {
protected:
    void SetUp() override
    {
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        OLRegisterRelationshipScenes(); // the menu a tap opens is a scene of the feature's storyboard
        UIClock::setFake(true);
        me = person(QString(), QStringLiteral("我"), OLBuddy::RelationRelative);
    }
    void TearDown() override
    {
        window.setRootViewController(nullptr);
        UIClock::setFake(false);
    }
    void open(bool animated = false, bool withLoading = false)
    {
        screen = new RelationshipViewController;
        screen->setAnimated(animated);
        screen->setOpensWithLoading(withLoading);
        screen->setRelativesSource([this](const QString& id, bool self) -> std::optional<QList<OLBuddyPtr>> {
            if (self)
                return mine;
            if (!theirs.contains(id))
                return std::nullopt;
            return theirs.value(id);
        });
        window.setRootViewController(new UINavigationController(screen));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
        oltest::drainEvents();
    }
    int lines() const
    {
        int n = 0;
        for (const FRItemPtr& child : screen->stage()->subItems())
            n += typeid(*child) == typeid(FRLine) && child->alpha() > 0.1;
        return n;
    }
    // A tap on ID's portrait and on the menu's walk entry, played to the walk's end.
    void walkTo(const QString& id)
    {
        tapPortrait(id);
        tapMenu(RelationshipMenuVC::Relationship);
        ASSERT_TRUE(screen->doingAnyAnimation()) << "the walk to \"" << id.toStdString() << "\" did not start";
        settle();
    }
    FRItemPtr loadingMask() const
    {
        for (const FRItemPtr& child : screen->stage()->subItems())
            if (typeid(*child) == typeid(FRLoadingMask))
                return child;
        return nullptr;
    }
    // A relative of the user (100) whose own relatives are the user and 401, who has none.
    void twoCircles()
    {
        mine = {person(QStringLiteral("100"), QStringLiteral("王建华"), OLBuddy::RelationRelative)};
        theirs.insert(QStringLiteral("100"), {me, person(QStringLiteral("401"), QStringLiteral("王秀兰"), OLBuddy::RelationRelative, 0)});
        theirs.insert(QStringLiteral("401"), {});
    }
    std::shared_ptr<FRLine> lineTo(const QString& id) const
    {
        for (const FRItemPtr& child : screen->stage()->subItems())
            if (const auto* d = frExactUserData<FRUserData_Line>(child->userData()); d && d->toUserID == id)
                return std::static_pointer_cast<FRLine>(child);
        return nullptr;
    }

    UIWindow window;
    OLBuddyPtr me;
    QList<OLBuddyPtr> mine;
    QHash<QString, QList<OLBuddyPtr>> theirs;
};

TEST(RelationshipSlots, CountsFollowTheMembersTheTakenSlotsAndTheCap)
{
    const struct {
        const char* name;
        NSUInteger members, s0;
        bool specials;
        NSUInteger expected;
    } cases[] = {
        {"the user without relatives: the two specials alone", 0, 2, true, 2},
        {"twelve relatives fill ten slots", 12, 2, true, 10},
        {"back home to the only relative: one slot more than the taken three", 1, 3, true, 4},
        {"another user with three relatives, one the user moving out", 3, 1, false, 3},
        {"another user whose only relative is the user", 1, 1, false, 2},
        {"another user never fetched: nothing around", 0, 1, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelationshipViewController::slotCount(c.members, c.s0, c.specials), c.expected) << c.name;
}

// Twelve relatives (a television among them): the specials take two slots, the television and the first seven
// relatives in list order the other eight, the last four get neither a portrait nor a line.
TEST_F(RelationshipRing, TwelveRelativesFillTenSlotsTelevisionFirst)
{
    for (int i = 0; i < 11; ++i)
        mine.append(person(QString::number(100 + i), QStringLiteral("亲友%1").arg(i), OLBuddy::RelationRelative));
    mine.append(person(QStringLiteral("200"), QStringLiteral("客厅电视"), OLBuddy::RelationTV));
    mine.append(person(QStringLiteral("300"), QStringLiteral("等确认"), OLBuddy::RelationWaiting));
    open();
    ASSERT_EQ(shown(QStringLiteral("200")).size(), 1);
    EXPECT_EQ(shown(QStringLiteral("200")).first()->desc(), QStringLiteral("我的电视"));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(shown(QString::number(100 + i)).size(), i < 7 ? 1 : 0) << "relative " << i;
    EXPECT_TRUE(screen->portraitsOf(QStringLiteral("300")).isEmpty()) << "a waiting request stands on no ring";
    EXPECT_EQ(lines(), 10);
    EXPECT_EQ(shown(RelationshipViewController::kFamilyGroupID).size(), 1);
    EXPECT_EQ(shown(RelationshipViewController::kDiscoveryID).size(), 1);
}

// Around another user, that user's television is a relative like any other for the ring but not the user's: a
// gender placeholder, the pending colour, a dashed line and its own name. A member that is the centre itself is
// skipped.
TEST_F(RelationshipRing, AnotherUsersTelevisionIsDashedPendingAndNamed)
{
    const OLBuddyPtr r = person(QStringLiteral("100"), QStringLiteral("王建华"), OLBuddy::RelationRelative);
    mine = {r};
    theirs.insert(QStringLiteral("100"), {me, person(QStringLiteral("100"), QStringLiteral("王建华"), OLBuddy::RelationRelative),
                                          person(QStringLiteral("400"), QStringLiteral("他家电视"), OLBuddy::RelationTV, 0),
                                          person(QStringLiteral("401"), QStringLiteral("王秀兰"), OLBuddy::RelationRelative, 0)});
    open();
    walkTo(QStringLiteral("100"));
    ASSERT_EQ(screen->getCurrentUserID(), QStringLiteral("100"));
    const auto tv = shown(QStringLiteral("400"));
    ASSERT_EQ(tv.size(), 1);
    EXPECT_EQ(tv.first()->desc(), QStringLiteral("他家电视"));
    EXPECT_EQ(tv.first()->ringColor(), QColor(RelationshipStyle::ringPending()));
    EXPECT_EQ(tv.first()->descImageName(), QStringLiteral("background_desc"));
    ASSERT_TRUE(lineTo(QStringLiteral("400")));
    EXPECT_FALSE(lineTo(QStringLiteral("400"))->isSolidLine());
    EXPECT_EQ(lineTo(QStringLiteral("400"))->lineColor(), QColor(RelationshipStyle::ringPending()));
    ASSERT_EQ(shown(QStringLiteral("401")).size(), 1);
    EXPECT_EQ(shown(QStringLiteral("401")).first()->ringColor(), QColor(RelationshipStyle::ringConfirmed()));
    EXPECT_TRUE(lineTo(QStringLiteral("401"))->isSolidLine());
    EXPECT_EQ(shown(QStringLiteral("100")).size(), 1) << "the centre is not a member of its own ring";
    EXPECT_TRUE(shown(RelationshipViewController::kFamilyGroupID).isEmpty());
}

// Back home from the only relative: the specials stand in slots 1 and 2 of four with their lines, the relative
// keeps the item it had and nothing is made for slot 3.
TEST_F(RelationshipRing, TheWalkBackToTheUserLeavesSlotZeroToTheRelativeMovingOut)
{
    mine = {person(QStringLiteral("100"), QStringLiteral("王建华"), OLBuddy::RelationRelative)};
    theirs.insert(QStringLiteral("100"), {me});
    open();
    walkTo(QStringLiteral("100"));
    ASSERT_EQ(screen->getCurrentUserID(), QStringLiteral("100"));
    const std::shared_ptr<FRPortrait> relative = screen->centerItem();
    walkTo(QString());
    ASSERT_EQ(screen->getCurrentUserID(), QString());
    EXPECT_EQ(screen->axis()->currentLevel(), 0u);
    const auto kept = shown(QStringLiteral("100"));
    ASSERT_EQ(kept.size(), 1) << "no second item for the relative";
    EXPECT_EQ(kept.first(), relative);
    EXPECT_EQ(shown(RelationshipViewController::kFamilyGroupID).size(), 1);
    EXPECT_EQ(shown(RelationshipViewController::kDiscoveryID).size(), 1);
    EXPECT_TRUE(lineTo(RelationshipViewController::kFamilyGroupID));
    EXPECT_TRUE(lineTo(RelationshipViewController::kDiscoveryID));
    EXPECT_EQ(lines(), 3) << "the specials' lines and the pair's";
    // Slots 1 and 2 of four: a quarter and a half turn from the relative, on the ring's circle.
    const CGPoint c = screen->centerItem()->center(), k = kept.first()->center();
    const auto angle = [&](const CGPoint& p) { return std::atan2(p.y() - c.y(), p.x() - c.x()); };
    const auto turn = [&](const CGPoint& p) {
        double d = angle(p) - angle(k);
        while (d < 0)
            d += 2 * M_PI;
        return d;
    };
    EXPECT_NEAR(turn(shown(RelationshipViewController::kFamilyGroupID).first()->center()), M_PI / 2, 0.05);
    EXPECT_NEAR(turn(shown(RelationshipViewController::kDiscoveryID).first()->center()), M_PI, 0.05);
}

// Only a tap chooses: a finger pressed on a relative and dragged away before it lifts opens nothing (the map's
// touches go on to the tap checker, which does nothing with them), and a tap on the same relative opens the menu.
TEST_F(RelationshipRing, ADragOverARelativeChoosesNothingATapOpensTheMenu)
{
    twoCircles();
    open();
    const CGPoint c = shown(QStringLiteral("100")).value(0)->center();
    const QPoint at(qRound(c.x()), qRound(c.y()));
    {
        uitest::Touch finger(screen->viewContainer(), at);
        finger.moveTo(at + QPoint(30, 0));
        finger.moveTo(at + QPoint(60, 0));
    }
    oltest::drainEvents();
    EXPECT_FALSE(menuShown()) << "a drag is no tap";
    EXPECT_FALSE(screen->selectedItem());
    tapPortrait(QStringLiteral("100"));
    EXPECT_TRUE(menuShown());
}

// The menu's pop-up form offers the sheet's six entries in index order; a disabled call says why and keeps the
// menu, any other entry closes the box at once and the menu 0.2 s later, and only then does the screen act on it.
TEST_F(RelationshipRing, ThePopUpFormReportsTheSheetsEntriesAndKeepsDisabledCallsWithAToast)
{
    twoCircles();
    open();
    walkTo(QStringLiteral("100"));
    tapPortrait(QStringLiteral("401"));
    ASSERT_TRUE(menuShown());
    RelationshipMenuVC* menu = screen->menuVC();
    ASSERT_TRUE(menu->disableTalk()) << "401 is no relative of the user";
    QStringList sheet;
    for (int i = 0; i < RelationshipMenuVC::kEntryCount; ++i)
        sheet.append(menu->title(RelationshipMenuVC::Entry(i))->text());
    menu->showPopMenu();
    RelationshipPopMenuView* pop = menu->popMenu();
    ASSERT_TRUE(pop);
    QStringList rows;
    for (int i = 0; i < RelationshipMenuVC::kEntryCount; ++i)
        rows.append(pop->row(i) ? pop->row(i)->currentTitle() : QString());
    EXPECT_EQ(rows, sheet);
    EXPECT_FALSE(uitest::buttonTitled(menu->view(), sheet.value(RelationshipMenuVC::Cancel)) == nullptr)
        << "the box's cancel row is in reach";

    for (RelationshipMenuVC::Entry call : {RelationshipMenuVC::AudioTalk, RelationshipMenuVC::VideoTalk}) {
        uitest::tap(pop->row(call));
        EXPECT_TRUE(menuShown());
        EXPECT_EQ(menu->popMenu(), pop);
    }
    QStringList toasts;
    for (UIToastView* t : UIToastView::toastsIn(menu->view()))
        toasts.append(t->text());
    EXPECT_EQ(toasts, QStringList(2, RelationshipMenuVC::kTalkDisabledToast));

    uitest::tap(pop->row(RelationshipMenuVC::Relationship));
    EXPECT_FALSE(menu->popMenu()) << "the box closes at once";
    UIClock::advance(RelationshipMenuVC::kPopMenuCloseDelayMs - 1);
    EXPECT_TRUE(menuShown());
    EXPECT_FALSE(screen->doingAnyAnimation()) << "nothing is done before the menu goes";
    UIClock::advance(1);
    EXPECT_FALSE(menuShown());
    ASSERT_TRUE(screen->doingAnyAnimation()) << "the walk entry walks";
    settle();
    EXPECT_EQ(screen->getCurrentUserID(), QStringLiteral("401"));
}

// The list button opens the list of the centre's relatives under the walk's last name; a relative handed to the
// list's choice is shown on the map on the next turn of the main loop, not at once.
TEST_F(RelationshipRing, TheListButtonOpensTheCentresListWhoseChoiceIsShownOnTheMap)
{
    twoCircles();
    open();
    walkTo(QStringLiteral("100"));
    uitest::tap(screen->btnList());
    auto* list = qobject_cast<RelationshipListViewController*>(screen->navigationController()->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->userID(), QStringLiteral("100"));
    EXPECT_EQ(list->userDisplayName(), QStringLiteral("王建华"));
    EXPECT_FALSE(list->showNoFamilyTip());
    ASSERT_TRUE(list->selectBlock());
    list->selectBlock()(theirs.value(QStringLiteral("100")).value(1)); // as the list's creator hands a choice on
    EXPECT_FALSE(screen->doingAnyAnimation());
    oltest::drainEvents();
    ASSERT_TRUE(screen->doingAnyAnimation());
    settle();
    EXPECT_EQ(screen->getCurrentUserID(), QStringLiteral("401"));
    EXPECT_EQ(screen->axis()->currentLevel(), 2u);
}

// The opening behind the loading mask: the mask stands over the map while the tiles slide in its window, and the
// ring arrives only after the mask has opened and faded (the three loading steps of 0.7 s at least); then the
// opening ends as the plain animated one does, with the bars shown.
TEST_F(RelationshipRing, TheOpeningWithTheLoadingMaskRingsTheRelativesOnceTheMaskIsGone)
{
    twoCircles();
    open(true, true);
    ASSERT_TRUE(screen->doingAnyAnimation());
    const FRItemPtr mask = loadingMask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->alpha(), 1);
    EXPECT_TRUE(screen->searchBar()->isHidden());
    const qint64 start = UIClock::nowMs();
    while (screen->doingAnyAnimation() && shown(QStringLiteral("100")).isEmpty() && UIClock::nowMs() - start < 20000)
        UIClock::advance(16);
    ASSERT_FALSE(shown(QStringLiteral("100")).isEmpty());
    EXPECT_LE(mask->alpha(), 0.1) << "the ring comes after the mask";
    EXPECT_GE(UIClock::nowMs() - start, qint64(3 * FRLoadingDirector::kStepSeconds * 1000));
    settle();
    EXPECT_EQ(mask->alpha(), 0);
    EXPECT_FALSE(screen->searchBar()->isHidden());
    EXPECT_EQ(screen->axis()->alpha(), 1);
    EXPECT_EQ(shown(QStringLiteral("100")).size(), 1);
}

} // namespace
