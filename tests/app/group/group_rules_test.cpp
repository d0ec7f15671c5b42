// The group lists' rules as tables: which icons a row shows by list, state, gender limit and owner; which own rows
// can be swiped away (role, status, state); what a tap on an own row opens; and what the creation gate does with
// the points check's answer; and the recommended page's rows in a window, each icon drawn where the row shows it.
#include "Group/GroupCreationGate.h"
#include "clone_paths.h"
#include "Group/GroupListCell.h"
#include "Group/GroupListVController.h"
#include "Group/GroupLists.h"
#include "ui_driving.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The defaults describe an accepted member of a group that is not full, so a case names only what
// its rule looks at. Name, description and id stay unset, and tests that show a row fill in what
// they need.
OLGroup makeGroup(qint64 state, qint64 genderForbid, bool full = false, int role = OLGroup::RoleMember, int status = OLGroup::Member)
{
    OLGroup g;
    g.setState(state);
    g.setGenderForbid(genderForbid);
    g.setIsFull(full);
    g.setMyRole(qint8(role));
    g.setMyState(qint8(status));
    return g;
}

TEST(GroupRowIcons, ByListStateGenderAndOwner)
{
    struct Case {
        const char* name;
        OLGroup group;
        bool isComment;
        bool selfCreated;
        GroupListCell::Icons icons;
    };
    // A recommended row ignores both the state and who made the group. On an own row a state other
    // than open takes the place of the gender icon: state 0 with limit 1 shows only the request
    // icon. In state 1 the gender icon returns, but a group made by the user shows the "me" icon
    // instead, even with limit 0. Limits other than 0 and 1, such as -1 or 5, have no icon.
    const QList<Case> cases = {
        {"recommended, men only", makeGroup(1, 1), true, false, {"", "group_ico_allow_male", false}},
        {"recommended, women only", makeGroup(1, 0), true, false, {"", "group_ico_allow_female", false}},
        {"recommended, everyone, full", makeGroup(1, -1, true), true, false, {"", "", true}},
        {"recommended, men only, full", makeGroup(1, 1, true), true, false, {"", "group_ico_allow_male", true}},
        {"recommended, state ignored", makeGroup(0, 5), true, true, {"", "", false}},
        {"own, under review", makeGroup(0, 1), false, true, {"group_ico_request", "", false}},
        {"own, edit under review", makeGroup(8, 1), false, true, {"group_ico_request", "", false}},
        {"own, refused", makeGroup(2, 1), false, true, {"group_ico_refuse", "", false}},
        {"own, reported", makeGroup(5, 0), false, false, {"group_ico_bereport", "", false}},
        {"own, open, made by me whatever the limit", makeGroup(1, 0), false, true, {"", "group_ico_allow_me", false}},
        {"own, open, joined, men only", makeGroup(1, 1), false, false, {"", "group_ico_allow_male", false}},
        {"own, open, joined, everyone", makeGroup(1, -1), false, false, {"", "", false}},
        {"own, full is not shown", makeGroup(1, -1, true), false, false, {"", "", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupListCell::Icons got = GroupListCell::iconsFor(c.group, c.isComment, c.selfCreated);
        // The fields are compared one by one so that a failure says which icon is wrong.
        EXPECT_EQ(got.state, c.icons.state);
        EXPECT_EQ(got.gender, c.icons.gender);
        EXPECT_EQ(got.full, c.icons.full);
    }
}

// A reused row: a full recommended group's icons are shown, and a later own group's row hides them again.
TEST(GroupRowIcons, AReusedRowShowsOnlyItsOwnIcons)
{
    // The folder is added before a cell is filled, because the check further down that the full
    // icon has a picture needs the real image files.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    GroupListCell cell;
    auto full = std::make_shared<OLGroup>(makeGroup(1, 1, true));
    full->setName(QStringLiteral("钓鱼爱好者"));
    cell.setGroup(full, true);
    EXPECT_FALSE(cell.genderImage()->isHidden());
    EXPECT_FALSE(cell.fullImage()->isHidden());
    EXPECT_FALSE(cell.fullImage()->image().isNull());
    EXPECT_GE(cell.fullImage()->frame().x(), cell.genderImage()->frame().x() + cell.genderImage()->frame().width())
        << "the full icon follows the gender icon";
    // This group differs in every respect that matters: it is under review, has no gender limit
    // and is not full. Any icon left over from the first group would therefore still be visible
    // after the second setGroup, while the state's own mark must now appear.
    auto review = std::make_shared<OLGroup>(makeGroup(0, -1));
    review->setName(QStringLiteral("林家亲戚"));
    cell.setGroup(review, false);
    EXPECT_TRUE(cell.genderImage()->isHidden());
    EXPECT_TRUE(cell.fullImage()->isHidden());
    EXPECT_FALSE(cell.btnCheck()->isHidden());
}

// The recommended page in a window: every icon a row shows is drawn, visible at the right of the name and not
// covered, a full group's after its gender icon or 10 points after the name.
TEST(GroupRowIcons, RecommendedRowsDrawTheirGenderAndFullIconsInAWindow)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    struct Case {
        const char* name;
        qint64 genderForbid;
        bool full;
    };
    // The four rows cover each pairing of a gender icon with a full icon: both, full alone, gender
    // alone and neither.
    const QList<Case> cases = {{"西湖边广场舞", 0, true}, {"杭州象棋角", -1, true}, {"钓鱼爱好者", 1, false}, {"退休老师联谊会", -1, false}};
    QList<OLGroupPtr> groups;
    for (const Case& c : cases) {
        // No role and status -1 stand for a user who has nothing to do with the group yet, as on
        // the recommended page.
        auto g = std::make_shared<OLGroup>(makeGroup(1, c.genderForbid, c.full, OLGroup::RoleNone, -1));
        // The size is read before the group is appended, so the ids run from 1 and stay distinct.
        g->setId(QString::number(groups.size() + 1));
        g->setName(QString::fromUtf8(c.name));
        g->setContent(QStringLiteral("楼下的邻居们"));
        groups << g;
    }
    UIWindow window;
    auto* list = new GroupListVController;
    list->setType(GroupListVController::kRecommended);
    // The groups are handed in directly, so no server is needed. The loop below uses one index for
    // both the cases and the rows, which relies on the list keeping this order.
    list->setSources({}, groups, QStringLiteral("330100"));
    window.setRootViewController(new UINavigationController(list));
    window.makeKeyAndVisible();
    // The layout is run at once because the frames read below are only meaningful after it.
    window.layoutTreeIfNeeded();
    // A wrong number of rows ends the test here, before the loop asks for cells that may not
    // exist.
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), cases.size());
    for (int row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        auto* cell = qobject_cast<GroupListCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(cell);
        const CGRect name = cell->nameLabel()->frame();
        EXPECT_TRUE(cell->iscomment());
        // Needed only as the place for the touch point to be written. The checks use the answer
        // whether the icon can be touched at all, which a hidden or covered icon cannot.
        QPoint at;
        EXPECT_EQ(bool(uitest::touchPoint(cell->genderImage(), &at)), c.genderForbid == 0 || c.genderForbid == 1);
        EXPECT_EQ(bool(uitest::touchPoint(cell->fullImage(), &at)), c.full) << "the full icon seen on the row";
        if (!c.full)
            continue;
        EXPECT_FALSE(cell->fullImage()->image().isNull());
        // Without a gender icon the full icon stands 10 points after the name's right edge. With
        // one it starts exactly at the gender icon's right edge, without a gap: an icon at 100
        // that is 20 wide puts it at 120.
        const CGFloat after = c.genderForbid == -1 ? name.x() + name.width() + 10
                                                   : cell->genderImage()->frame().x() + cell->genderImage()->frame().width();
        EXPECT_EQ(cell->fullImage()->frame().x(), after);
        // Being placed after the name is not enough, since a wide name could push the icon out of
        // the row, so its right edge must stay within the content view.
        EXPECT_LE(cell->fullImage()->frame().x() + cell->fullImage()->frame().width(), cell->contentView()->bounds().width());
    }
    // The screen is taken off while the window still exists; the window itself goes at the end of
    // the scope.
    window.setRootViewController(nullptr);
}

TEST(GroupRowSwipe, MembersAlwaysOwnersOnlyRefusedGroups)
{
    struct Case {
        int role, status;
        qint64 state;
        bool deletable;
    };
    // A member's row can go in any state tried here, as long as the status is set; kUnset is the
    // one status that keeps it. For an owner the status stays the same throughout and the state
    // decides: only 2, refused, lets the row go. Without a role the row stays even in state 2.
    const QList<Case> cases = {
        {OLGroup::RoleMember, OLGroup::Applied, 1, true},  {OLGroup::RoleMember, OLGroup::Member, 1, true},
        {OLGroup::RoleMember, OLGroup::Refused, 1, true},  {OLGroup::RoleMember, OLGroup::Removed, 5, true},
        {OLGroup::RoleMember, OLGroup::Quit, 0, true},     {OLGroup::RoleMember, OLGroup::kUnset, 1, false},
        {OLGroup::RoleOwner, OLGroup::Member, 2, true},    {OLGroup::RoleOwner, OLGroup::Member, 0, false},
        {OLGroup::RoleOwner, OLGroup::Member, 1, false},   {OLGroup::RoleOwner, OLGroup::Member, 5, false},
        {OLGroup::RoleOwner, OLGroup::Member, 8, false},   {OLGroup::RoleNone, OLGroup::Member, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " status " << c.status << " state " << c.state);
        EXPECT_EQ(OLGroupRowDeletable(makeGroup(c.state, -1, false, c.role, c.status)), c.deletable);
    }
}

TEST(GroupRowTap, OwnRowsOpenByStateAndStatus)
{
    struct Case {
        qint64 state;
        int status;
        OwnGroupTap tap;
    };
    // The status matters in states 1 and 8: an accepted or a removed member gets the chat, while
    // one who applied, was refused or quit gets the details. For an accepted member, states 0 and
    // 2 lead to editing and 5 to a closed group, and a state without a rule of its own, such as 7,
    // falls back to the details.
    const QList<Case> cases = {
        {1, OLGroup::Member, OwnGroupTap::Chat},      {8, OLGroup::Member, OwnGroupTap::Chat},
        {1, OLGroup::Removed, OwnGroupTap::Chat},     {1, OLGroup::Applied, OwnGroupTap::Details},
        {8, OLGroup::Refused, OwnGroupTap::Details},  {1, OLGroup::Quit, OwnGroupTap::Details},
        {0, OLGroup::Member, OwnGroupTap::Edit},      {2, OLGroup::Member, OwnGroupTap::Edit},
        {5, OLGroup::Member, OwnGroupTap::Closed},    {7, OLGroup::Member, OwnGroupTap::Details},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " status " << c.status);
        // The role is the same in all cases, including those that open the editor, so the
        // differences come from state and status alone.
        EXPECT_EQ(OLOwnGroupTap(makeGroup(c.state, -1, false, OLGroup::RoleMember, c.status)), c.tap);
    }
}

TEST(GroupCreationGate, OutcomeOfThePointsCheck)
{
    struct Case {
        const char* name;
        bool ok;
        qint64 score, freezen, createScore;
        GroupGateOutcome outcome;
    };
    // The order of the questions shows in the rows. A failed check alerts although 500 points
    // would do. A ban, meaning freezen above zero, comes before the points: 500 points do not
    // help, and 0 points with freezen 3 gives the ban and not the check. After that the score has
    // to reach the creation score, so 100 of 100 opens the form and 99 does not, and a creation
    // score of 0 is met by a score of 0.
    const QList<Case> cases = {
        {"failed check", false, 500, 0, 100, GroupGateOutcome::Alert},
        {"no creation score configured", true, 0, 0, 0, GroupGateOutcome::Form},
        {"exactly enough", true, 100, 0, 100, GroupGateOutcome::Form},
        {"one point short", true, 99, 0, 100, GroupGateOutcome::Check},
        {"banned with enough points", true, 500, 1, 100, GroupGateOutcome::Banned},
        {"banned harder", true, 0, 3, 100, GroupGateOutcome::Banned},
        {"freezen below zero is not a ban", true, 100, -1, 100, GroupGateOutcome::Form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OLGroupGateOutcome(c.ok, c.score, c.freezen, c.createScore), c.outcome);
    }
}

} // namespace
