// The group details on the signed-in home screen against devserver, tapped and typed through the window. A member
// who reports the group reads "已举报" only when the report went through, and the service's refusal otherwise.
// Leaving closes the details and this group's chat under them, nothing further down. The owner's unsaved picture
// and description stay on the details when a member's status changes meanwhile, and when the details fetched on
// opening are answered after the owner typed.
#include "main_fixture.h"
#include "group_screen_steps.h"

#include "Base/OLFactory.h"
#include "Chat/GroupVC.h"
#include "Chat/OLImagePicker.h"
#include "Group/GroupDetailVController.h"
#include "Group/GroupListCell.h"
#include "Group/GroupListVController.h"
#include "Group/GroupPicture.h"
#include "Group/GroupTabViewController.h"
#include "Group/GroupUserCell.h"
#include "Group/GroupUsersTController.h"
#include "Group/OLGroup+Ext.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingEditControllers.h"
#include "Share/ShareViewController.h"

#include <QJsonArray>
#include <optional>

#include "qstring_print.h"

namespace {

class GroupDetailScreens : public maintest::MainScreenFixture {
protected:
    // A group seeded on the service, its first member the owner, the others accepted members.
    void seed(const QStringList& members, const QString& name)
    {
        h.server()->postJson(QStringLiteral("/test/groups/seed"),
                             QJsonObject{{"groupId", ""}, {"members", QJsonArray::fromStringList(members)}, {"name", name}});
    }
    // A new account named NAME on the service; answers its user id.
    QString person(const QString& name)
    {
        const QJsonObject made = h.server()->postJson(
            QStringLiteral("/test/people/seed"), QJsonObject{{"people", QJsonArray{QJsonObject{{"mobile", logintest::freshMobile()}, {"realName", name}}}}});
        return made.value("userIds").toArray().first().toString();
    }
    // The user's own groups on the groups page of the home screen.
    GroupListVController* openMine(FYMainViewController* home)
    {
        GroupTabViewController* tab = grouptest::openOwnGroups(window, home);
        return tab ? tab->groupMine() : nullptr;
    }
    static GroupListCell* rowNamed(GroupListVController* list, const QString& name)
    {
        return grouptest::rowWhere(list, [&name](const OLGroup& g) { return g.name() == name; });
    }
    // The row of the group named NAME tapped, its chat open, and the details its info item leads to (the offscreen
    // home stack shows no navigation bar to tap the item in).
    GroupDetailVController* detailsThroughChat(GroupListVController* mine, const QString& name)
    {
        if (!oltest::waitUntil([&] { return rowNamed(mine, name) != nullptr; }, 15000))
            return nullptr;
        uitest::tapFound([&] { return rowNamed(mine, name); });
        auto* chat = waitForPushed<GroupVC>();
        if (!chat || !chat->navigationItem()->rightBarButtonItem())
            return nullptr;
        OrvaleFaceAppDelegate::shared()->showGroupDetail(chat, chat->toID());
        auto* details = waitForPushed<GroupDetailVController>();
        if (details)
            window->layoutTreeIfNeeded();
        return details;
    }
    static bool toastShown(UIView* view, const QString& text)
    {
        for (UIToastView* t : UIToastView::toastsIn(view))
            if (t->text() == text)
                return true;
        return false;
    }
    // The owner's description row tapped, WORDS typed into its editor and kept there: the details show them, unsaved.
    void typeDescription(GroupDetailVController* details, const QString& words)
    {
        uitest::tapFound([details] { return details->cellWithTag(GroupDetailVController::kTagContent); });
        auto* editor = waitForPushed<SettingAcctDetailVController>();
        ASSERT_TRUE(editor);
        window->layoutTreeIfNeeded();
        grouptest::typeIntoEditor(editor, words);
        editor->save();
        ASSERT_EQ(waitForPushed<GroupDetailVController>(), details);
        window->layoutTreeIfNeeded();
        ASSERT_EQ(details->lbContent()->text(), words);
    }
    // The row of the member with user id MEMBER on the members page, -1 while none shows them.
    NSInteger rowOf(GroupUsersTController* members, const QString& member)
    {
        window->layoutTreeIfNeeded();
        for (NSInteger row = 0; row < members->tableView()->numberOfRowsInSection(0); ++row)
            if (auto* c = qobject_cast<GroupUserCell*>(members->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                c && c->buddy() && c->buddy()->friendId() == member)
                return row;
        return -1;
    }
    void report(GroupDetailVController* details)
    {
        ASSERT_TRUE(details->navigationItem()->rightBarButtonItem()) << "a member's details have the more item";
        // The offscreen home stack shows no navigation bar to tap the item in: its button is pressed.
        auto* more = qobject_cast<UIButton*>(details->navigationItem()->rightBarButtonItem()->customView());
        ASSERT_TRUE(more);
        more->sendActionsForControlEvents(UIControlEventTouchUpInside);
        const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1);
        uitest::tapSheetButton(sheets.first(), QStringLiteral("举报该群"));
    }
};

TEST_F(GroupDetailScreens, AReportIsToastedOnlyWhenItWentThroughAndLeavingClosesTheChatToo)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QString owner = person(QStringLiteral("张建国"));
    ASSERT_FALSE(owner.isEmpty());
    seed({owner, OLOwnUserId()}, QStringLiteral("张家大院"));
    GroupListVController* mine = openMine(home);
    ASSERT_TRUE(mine);
    GroupDetailVController* details = detailsThroughChat(mine, QStringLiteral("张家大院"));
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->btnGroupQuit()->isHidden()) << "a member's leave button";

    // Refused: the service's words, no "已举报".
    h.server()->postJson(QStringLiteral("/test/refuse"), QJsonObject{{"key", "Report"}, {"code", "ERROR_00500"}, {"info", "服务暂时不可用"}});
    report(details);
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    EXPECT_FALSE(uitest::alertMessages().join(u'|').isEmpty());
    EXPECT_FALSE(toastShown(details->view(), QStringLiteral("已举报"))) << "a refused report is not said to be made";
    uitest::dismissAlerts();

    report(details);
    ASSERT_TRUE(oltest::waitUntil([details] { return toastShown(details->view(), QStringLiteral("已举报")); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    const QJsonArray reports = h.server()->getJson(QStringLiteral("/test/reports")).value("reports").toArray();
    ASSERT_EQ(reports.size(), 1) << "one report went through";
    EXPECT_EQ(reports.first().toObject().value("suspect").toString(), owner) << "the owner is reported";

    // Leaving from the chat's details: both close, the groups page is on top again.
    uitest::tap(details->btnGroupQuit());
    ASSERT_TRUE(oltest::waitUntil([this, home] { return stack()->topViewController() == home; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
}

// Details opened over the home screen itself (as a group notice in the message box opens them): leaving closes
// them alone, the home screen stays.
TEST_F(GroupDetailScreens, LeavingDetailsWithoutTheChatUnderThemClosesOnlyThem)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    seed({person(QStringLiteral("李国强")), OLOwnUserId()}, QStringLiteral("李家小院"));
    GroupListVController* mine = openMine(home);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(oltest::waitUntil([&] { return rowNamed(mine, QStringLiteral("李家小院")) != nullptr; }, 15000));
    const QString id = rowNamed(mine, QStringLiteral("李家小院"))->group()->Id();
    OrvaleFaceAppDelegate::shared()->showGroupDetail(home, id);
    auto* details = waitForPushed<GroupDetailVController>();
    ASSERT_TRUE(details);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([details] { return !details->btnGroupQuit()->isHidden(); }, 15000));
    ASSERT_EQ(stack()->viewControllers().size(), 2);
    uitest::tap(details->btnGroupQuit());
    ASSERT_TRUE(oltest::waitUntil([this, details] { return stack()->topViewController() != details; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(stack()->topViewController(), home);
    EXPECT_EQ(stack()->viewControllers().size(), 1);
}

TEST_F(GroupDetailScreens, AMemberStatusChangeKeepsTheOwnersUnsavedPictureAndDescription)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QString member = person(QStringLiteral("王秀英"));
    ASSERT_FALSE(member.isEmpty());
    seed({OLOwnUserId(), member}, QStringLiteral("我们一家"));
    grouptest::AlbumStandIn album(Qt::darkCyan);
    GroupListVController* mine = openMine(home);
    ASSERT_TRUE(mine);
    GroupDetailVController* details = detailsThroughChat(mine, QStringLiteral("我们一家"));
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->btnGroupUpdate()->isHidden()) << "the owner's save button";
    // The group's members are on the details before anything is changed (the details' own fetch may still be on
    // its way: its late answer keeps the unsaved changes too).
    ASSERT_TRUE(oltest::waitUntil([details] { return details->uigroup() && details->uigroup()->usersList(); }, 15000));

    // A new description and picture, not saved.
    const QString words = QStringLiteral("我们一家人每天在这里说说话，分享照片");
    ASSERT_NO_FATAL_FAILURE(typeDescription(details, words));
    grouptest::choosePictureFromAlbum([details] { return details->cellWithTag(GroupDetailVController::kTagPicture); });
    ASSERT_TRUE(oltest::waitUntil([details] { return details->uigroup() && !details->uigroup()->pic().isEmpty(); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    const QString picture = details->uigroup()->pic();

    // The owner removes the member meanwhile: the member count changes, the unsaved changes stay.
    uitest::tapFound([details] { return details->cellWithTag(GroupDetailVController::kTagMembers); });
    auto* members = waitForPushed<GroupUsersTController>();
    ASSERT_TRUE(members);
    const auto memberRow = [&] { return rowOf(members, member); };
    ASSERT_TRUE(oltest::waitUntil([&] { return memberRow() >= 0; }, 15000));
    const QString before = details->lbCount()->text();
    uitest::swipeToDelete(members->tableView(), NSIndexPath::indexPathForRow(memberRow(), 0));
    ASSERT_TRUE(oltest::waitUntil([&] { return details->lbCount()->text() != before; }, 15000))
        << "the details hear of the change; " << uitest::alertMessages().join(u'|').toStdString();
    uitest::tapBack(members);
    ASSERT_EQ(waitForPushed<GroupDetailVController>(), details);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(details->lbContent()->text(), words) << "the unsaved description stays";
    EXPECT_EQ(details->uigroup()->pic(), picture) << "the unsaved picture stays";
}

TEST_F(GroupDetailScreens, TheDetailsAnsweredAfterTheOwnerTypedKeepTheUnsavedDescription)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    seed({OLOwnUserId(), person(QStringLiteral("赵春梅"))}, QStringLiteral("赵家亲戚"));
    GroupListVController* mine = openMine(home);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(oltest::waitUntil([&] { return rowNamed(mine, QStringLiteral("赵家亲戚")) != nullptr; }, 15000));
    uitest::tapFound([&] { return rowNamed(mine, QStringLiteral("赵家亲戚")); });
    auto* chat = waitForPushed<GroupVC>();
    ASSERT_TRUE(chat);
    // The chat's own fetch of the group (with its members) is in, so the next details answer is the details' own.
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    const QString id = chat->toID();
    ASSERT_TRUE(oltest::waitUntil([&] { return groups->findGroupbyId(id) && groups->findGroupbyId(id)->usersList(); }, 15000));

    // The details' own fetch is read and answered by the service, its answer held on the way.
    h.server()->getJson(QStringLiteral("/test/stall?key=gpc_gpdetail&ms=60000"));
    OrvaleFaceAppDelegate::shared()->showGroupDetail(chat, id);
    auto* details = waitForPushed<GroupDetailVController>();
    ASSERT_TRUE(details);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([this] {
        return !h.server()->getJson(QStringLiteral("/test/stall?key=gpc_gpdetail")).value("pending").toBool();
    }, 15000)) << "the details' fetch reaches the service";
    ASSERT_TRUE(details->uigroup());
    const auto shownMembers = details->uigroup()->usersList();

    // The owner types a new description meanwhile, not saved; then the answer arrives.
    const QString words = QStringLiteral("赵家的亲戚们在这里互相问候，说说家常");
    ASSERT_NO_FATAL_FAILURE(typeDescription(details, words));
    h.server()->getJson(QStringLiteral("/test/stall?key=gpc_gpdetail&release=1"));
    // The answer is taken: the screen shows the member list fetched with it, now the cached group's.
    ASSERT_TRUE(oltest::waitUntil([&] {
        const OLGroupPtr cached = groups->findGroupbyId(id);
        return details->uigroup() && details->uigroup()->usersList() != shownMembers && cached &&
               details->uigroup()->usersList() == cached->usersList();
    }, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();
    EXPECT_EQ(details->lbContent()->text(), words) << "the unsaved description stays";
    EXPECT_FALSE(details->btnGroupUpdate()->isHidden()) << "the owner can still save it";
}

TEST_F(GroupDetailScreens, AMemberListAskedForBeforeARemovalDoesNotBringTheMemberBack)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QString member = person(QStringLiteral("孙建华"));
    ASSERT_FALSE(member.isEmpty());
    seed({OLOwnUserId(), member}, QStringLiteral("孙家老宅"));
    GroupListVController* mine = openMine(home);
    ASSERT_TRUE(mine);
    GroupDetailVController* details = detailsThroughChat(mine, QStringLiteral("孙家老宅"));
    ASSERT_TRUE(details);
    ASSERT_TRUE(oltest::waitUntil([details] { return details->uigroup() && details->uigroup()->usersList(); }, 15000));
    uitest::tapFound([details] { return details->cellWithTag(GroupDetailVController::kTagMembers); });
    auto* members = waitForPushed<GroupUsersTController>();
    ASSERT_TRUE(members);
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(members, member) >= 0; }, 15000));

    // Another fetch of the members (as the chat makes) is answered by the service before the removal and held on
    // the way, so it arrives after it.
    h.server()->getJson(QStringLiteral("/test/stall?key=gpc_gpusers&ms=60000"));
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    const QString id = details->uigroup()->Id();
    std::optional<OLAsyncResult> earlier;
    ASSERT_TRUE(groups->AsyncGetGroupUsers(id, OLAsyncCallback([&earlier](const OLAsyncResult& r) { earlier = r; }), nullptr));
    ASSERT_TRUE(oltest::waitUntil([this] {
        return !h.server()->getJson(QStringLiteral("/test/stall?key=gpc_gpusers")).value("pending").toBool();
    }, 15000)) << "the earlier fetch reaches the service";

    const QString before = details->lbCount()->text();
    uitest::swipeToDelete(members->tableView(), NSIndexPath::indexPathForRow(rowOf(members, member), 0));
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(members, member) < 0 && details->lbCount()->text() != before; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    const QString after = details->lbCount()->text();
    h.server()->getJson(QStringLiteral("/test/stall?key=gpc_gpusers&release=1"));
    ASSERT_TRUE(oltest::waitUntil([&] { return earlier.has_value(); }, 15000));
    EXPECT_TRUE(earlier->successed());
    EXPECT_EQ(rowOf(members, member), -1) << "the removed member stays off the members page";
    EXPECT_EQ(details->lbCount()->text(), after) << "the member count stays";
}

} // namespace
