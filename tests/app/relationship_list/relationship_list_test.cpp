// The relation list and its no-family tip offscreen: the grouping of the own and another user's relatives (case
// table), and against devserver through the window: the home panel's talk button opens the own list with the tip,
// which goes when a relative arrives; the tip's buttons work on the list's stack; the own television leads
// under " " and opens nothing; another user's list is titled with their name and has no television section.
#include "relationship_fixture.h"
#include "clone_paths.h"
#include "ui_driving.h"

#include "Relationship/FamilyArrangeViewController.h"
#include "Relationship/NoFamilyTipViewController.h"
#include "Relationship/RelationshipCell.h"
#include "Relationship/RelationshipListViewController.h"
#include "Relationship/ui/FamilyArrangeView.h"
#include "Relationship/ui/NoFamilyTipView.h"


#include "qstring_print.h"

namespace {

// Tests the relation list in three layers: the static grouping function, a single cell, and whole
// screens reached by taps. The first two work on buddies built in memory here, with the id
// doubling as the name, and need no account or service. Groups are flattened to strings so that
// one comparison covers the letters, the order of the groups and the order inside them. The screen
// tests sign in and seed the account, either before the list opens, to check its first state, or
// after, to check that it reacts to the change.
OLBuddyPtr person(const QString& id, const QString& pinyin, int type, const QString& mobile = QStringLiteral("13900000000"))
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(id);
    b->setNamePinyin(pinyin);
    b->setName(id);
    b->setMobile(mobile);
    b->setRelationType(type);
    return b;
}

// "letter:id,id" per group, in order.
QStringList shape(const ContactGroupList& groups)
{
    QStringList out;
    for (const ContactGroup& g : groups) {
        QStringList ids;
        for (const OLBuddyPtr& b : g.contactList)
            ids << b->friendId();
        out << g.firstLetter + QLatin1Char(':') + ids.join(u',');
    }
    return out;
}

TEST(RelationshipListOrder, OwnTelevisionsLeadUnderASpaceAndNamesWithoutALetterGoLast)
{
    const int R = OLBuddy::RelationRelative, T = OLBuddy::RelationTV;
    // isSelf decides where a television goes: the one with pinyin "dianshi" lands under " " in the
    // own list but under "D" in someone else's.
    struct Case {
        const char* name;
        QList<OLBuddyPtr> people;
        bool isSelf;
        QStringList expected;
    } cases[] = {
        {"own: W, L, Z, a digit and a television",
         {person("w", "wang", R), person("l", "li", R), person("z", "zhao", R), person("d", "8ba", R), person("tv", "dianshi", T)},
         true,
         {" :tv", "L:l", "W:w", "Z:z", "#:d"}},
        {"another user's television is grouped like anyone",
         {person("w", "wang", R), person("tv", "dianshi", T)},
         false,
         {"D:tv", "W:w"}},
        {"no pinyin: ordered by the mobile, '#' before any letter group has started",
         {person("m", "", R, "13800000000"), person("a", "an", R)},
         true,
         {"A:a", "#:m"}},
        {"two televisions keep their order, nothing else",
         {person("t2", "b", T), person("t1", "a", T)},
         true,
         {" :t1,t2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case "wang" gives W, while "8ba" begins with no letter and falls under "#",
        // after Z. An empty pinyin also ends in "#", behind A. The televisions go in as t2, t1 and
        // come out as t1, t2, so the input order does not decide the order within a group.
        EXPECT_EQ(shape(RelationshipListViewController::sortBuddyList(c.people, c.isSelf)), c.expected);
    }
}

TEST(RelationshipCellLooks, PortraitAndNameFollowTheRelationAndNoButtonShows)
{
    // Pictures are looked up by name, so their folder has to be registered before the first cell
    // or expected picture is loaded.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    struct Case {
        const char* name;
        int type;
        // 0 is a woman, 1 a man and -1 unknown. It decides the portrait in the waiting rows; the
        // confirmed relative has gender 0 too and still gets the confirmed picture.
        int gender;
        const char* picture;
        const char* label;
    } cases[] = {
        {"a confirmed relative", OLBuddy::RelationRelative, 0, "default_portrait_confirmed", "林晓丽"},
        {"a television", OLBuddy::RelationTV, -1, "my_tv", "我的电视(林晓丽)"},
        {"a waiting woman", OLBuddy::RelationWaiting, 0, "contacthead_female_default", "林晓丽"},
        {"a waiting man", OLBuddy::RelationWaiting, 1, "contacthead_male_default", "林晓丽"},
        {"a stranger of no gender", OLBuddy::RelationStranger, -1, "DefaultPortrait", "林晓丽"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cell for each case, so no portrait or label can carry over from the one before.
        RelationshipCell cell(RelationshipListViewController::kCellIdentifier);
        // The talk button is asked for on purpose: the loop at the end proves that the buttons
        // stay hidden even then.
        cell.setShowVideoTalkButton(true);
        OLBuddyPtr b = person(QStringLiteral("100236"), QStringLiteral("lin xiao li"), c.type);
        // person() has put the id in as the name, so the display name is set here, and before
        // setBuddy, so that the cell is given finished data.
        b->setName(QStringLiteral("林晓丽"));
        b->setGender(c.gender);
        cell.setBuddy(b);
        EXPECT_EQ(cell.lblName()->text(), QString::fromUtf8(c.label));
        // Converted to QImage because its equality compares the picture's contents, so two
        // separately loaded copies of one file still match.
        EXPECT_EQ(cell.imgPortrait()->image().pixmap().toImage(), UIImage::imageNamed(QLatin1String(c.picture)).pixmap().toImage());
        for (UIButton* button : {cell.btnDiscovery(), cell.btnVideoCall(), cell.btnAudioCall(), cell.btnVideoCallRight()})
            EXPECT_TRUE(button->isHidden());
    }
}

// The helpers build on each other, from sign-in to panel to list, and give null when a step fails,
// leaving it to the test to assert the result.
class RelationshipListScreens : public reltest::RelationshipFixture {
protected:
    // The signed-in home screen's family panel, shown by its page button.
    FamilyArrangeViewController* familyPanel()
    {
        FYMainViewController* home = signIn();
        if (!home)
            return nullptr;
        uitest::tap(home->btnBuddyList());
        window->layoutTreeIfNeeded();
        return qobject_cast<FamilyArrangeViewController*>(home->familyArrangeVC());
    }
    // The own relation list, opened from the panel's talk button.
    RelationshipListViewController* listFromPanel()
    {
        FamilyArrangeViewController* panel = familyPanel();
        // A gtest ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded with EXPECT and null is returned by hand.
        EXPECT_TRUE(panel) << "the home screen embeds the family panel";
        if (!panel)
            return nullptr;
        uitest::tap(panel->panelView()->functionButton(FamilyArrangeViewController::TagTalk));
        auto* list = waitForPushed<RelationshipListViewController>();
        // Lays the new screen out before it is handed over, so that the tests can tap its controls
        // at their final places.
        window->layoutTreeIfNeeded();
        return list;
    }
    static bool tipShown(RelationshipListViewController* list)
    {
        NoFamilyTipViewController* tip = list->noFamilyTipVC();
        // Both parts are needed: no tip controller counts as not shown, and so does one whose view
        // is not directly inside the list's view.
        return tip && tip->view()->superview() == list->view();
    }
};

TEST_F(RelationshipListScreens, TheTalkButtonOpensTheOwnListWhoseTipGoesWhenARelativeArrives)
{
    RelationshipListViewController* list = listFromPanel();
    ASSERT_TRUE(list) << "the talk button pushes the relation list";
    EXPECT_TRUE(list->isSelf());
    EXPECT_EQ(list->title(), "我的亲友录");
    EXPECT_TRUE(tipShown(list)) << "a new account has neither a relative nor a television";
    EXPECT_TRUE(list->tableList().isEmpty());

    // The relatives are added while the list is already open, so the tip can go only if the list
    // reacts to the change.
    seedRelatives(2);
    ASSERT_TRUE(oltest::waitUntil([&] { return !tipShown(list); }, 10000)) << "the list event drops the tip";
    // Stricter than the wait above, which would also be satisfied by a removed view: the
    // controller itself must be gone.
    EXPECT_EQ(list->noFamilyTipVC(), nullptr);
    // Rows are summed over the groups because the two relatives may share a letter or fall under
    // different ones.
    qsizetype rows = 0;
    for (const ContactGroup& g : list->tableList())
        rows += g.contactList.size();
    EXPECT_EQ(rows, 2);
}

TEST_F(RelationshipListScreens, TheTipsBindAndBackButtonsActOnTheListsStack)
{
    RelationshipListViewController* list = listFromPanel();
    ASSERT_TRUE(list && tipShown(list));
    UINavigationController* nav = stack();
    NoFamilyTipView* tip = list->noFamilyTipVC()->tipView();
    ASSERT_TRUE(tip);

    uitest::tap(tip->btnBindTV());
    UIViewController* bind = nav->topViewController();
    ASSERT_NE(bind, list) << "binding a television opens the list of bound televisions over the list";
    EXPECT_STREQ(bind->metaObject()->className(), "SetTvmBindListController");
    // Popping without animation puts the list back on top at once; the layout pass that follows
    // makes sure the tip's back button is in place for the next tap.
    nav->popViewControllerAnimated(false);
    ASSERT_EQ(nav->topViewController(), list);
    window->layoutTreeIfNeeded();

    uitest::tap(tip->btnBack());
    EXPECT_EQ(nav->topViewController(), delegate->mainViewController()) << "back leaves the list";
}

TEST_F(RelationshipListScreens, TheOwnTelevisionLeadsAndOpensNothingWhileARelativeOpensTheProfile)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    seedRelatives(3);
    bindTelevision();
    uitest::tap(home->btnBuddyList());
    auto* panel = qobject_cast<FamilyArrangeViewController*>(home->familyArrangeVC());
    ASSERT_TRUE(panel);
    uitest::tap(panel->panelView()->functionButton(FamilyArrangeViewController::TagTalk));
    auto* list = waitForPushed<RelationshipListViewController>();
    ASSERT_TRUE(list);
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(tipShown(list));
    // One group for the television and at least one for the relatives. Three relatives may share a
    // letter, so an exact number cannot be expected.
    ASSERT_GE(list->tableList().size(), 2);
    EXPECT_EQ(list->tableList()[0].firstLetter, " ");
    // The index strip is built separately from the groups, so its first title is checked against
    // the first group as well.
    EXPECT_EQ(list->sectionIndexTitlesForTableView(list->tableView()).value(0), " ");
    auto* tvCell = qobject_cast<RelationshipCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(tvCell);
    EXPECT_TRUE(tvCell->lblName()->text().startsWith(QStringLiteral("我的电视(")));
    for (UIButton* b : {tvCell->btnDiscovery(), tvCell->btnVideoCall(), tvCell->btnAudioCall(), tvCell->btnVideoCallRight()})
        EXPECT_TRUE(b->isHidden()) << "a row never shows a button";

    UINavigationController* nav = stack();
    uitest::tapRow(list->tableView(), NSIndexPath(0, 0));
    EXPECT_EQ(nav->topViewController(), list) << "a television row opens no profile";
    uitest::tapRow(list->tableView(), NSIndexPath(1, 0));
    EXPECT_NE(nav->topViewController(), list) << "a relative's row opens their page";
    // Section 1, row 0 on screen must be entry 0 of group 1 in the data. The pointers are
    // compared, so it has to be the same buddy object and not just an equal one.
    EXPECT_EQ(list->selectedBuddy(), list->tableList()[1].contactList[0]);
}

TEST_F(RelationshipListScreens, AnotherUsersListIsTitledWithTheirNameAndHasNoTelevisionSection)
{
    ASSERT_TRUE(signIn());
    seedRelatives(1);
    // Picks by relation type instead of taking the first buddy, and gives a null pointer when
    // there is no relative, which the assertion below catches.
    const OLBuddyPtr relative = [] {
        for (const OLBuddyPtr& b : buddies()->buddyList())
            if (b->relationType() == OLBuddy::RelationRelative)
                return b;
        return OLBuddyPtr();
    }();
    ASSERT_TRUE(relative);
    // The relative's own confirmed relatives, which the service lists to others.
    h.server()->postJson(QStringLiteral("/test/relatives"), QJsonObject{{"user", relative->friendId()}, {"count", 2}});
    auto* list = qobject_cast<RelationshipListViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"))
                                                                   ->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipListViewController")));
    ASSERT_TRUE(list);
    // The user, the name and the tip flag are set before the push, so they are in place when the
    // list first appears.
    list->setUserID(relative->friendId());
    list->setUserDisplayName(QStringLiteral("小明"));
    // The tip is asked for here, so its absence below comes from the own account having a relative
    // and not from the flag.
    list->setShowNoFamilyTip(true);
    stack()->pushViewController(list, false);
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(list->isSelf());
    EXPECT_EQ(list->title(), "小明的亲友录");
    EXPECT_FALSE(tipShown(list)) << "the own account has a relative";
    // The relative's relatives come with the fetch.
    ASSERT_TRUE(oltest::waitUntil([&] { return !list->tableList().isEmpty(); }, 20000));
    // The two rows are the relatives seeded for that user, not the own account's single one, which
    // shows whose relatives were fetched.
    qsizetype rows = 0;
    for (const ContactGroup& g : list->tableList())
        rows += g.contactList.size();
    EXPECT_EQ(rows, 2);
    for (const ContactGroup& g : list->tableList())
        EXPECT_NE(g.firstLetter, " ");
}

} // namespace
