// The groups page on the signed-in home screen against devserver, tapped through the window: 动态 and its middle
// tab show the group tab on the nearby page without the create button; "我的群" shows the user's groups with their
// icons (made and open: "group_ico_allow_me"; joined, open to everyone: none; made and under review:
// "group_ico_request"); a row under review opens the creation form to correct it; the create button runs the
// gate: with enough points the form, short of points the check, banned only the toast. Short of points, the check
// names both numbers and invites by SMS with the code the service hands out (a cancelled sheet says nothing). The not-enough panel's "赚积分" puts
// the earn page on the home screen, whose "去答题" comes back to the user's own groups. A recommended group tapped by
// a logged-out user opens once the login prompt is done, even when the list shows other rows by then. A logged-out
// user sees the people nearby of the located place without an alert.
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Group/GroupListCell.h"
#include "Group/GroupListVController.h"
#include "Group/GroupStyle.h"
#include "Group/GroupTabViewController.h"
#include "Group/OLGroup+Ext.h"
#include "Manager/OLGroupManager.h"
#include "Group/CreditNotEnoughtViewController.h"
#include "Group/EarnCreditViewController.h"
#include "Group/GroupCreateChkController.h"
#include "Group/GroupCreateVController.h"
#include "Group/GroupDetailVController.h"
#include "Contact/LocalPeopleViewController.h"
#include "Login/LoginViewController.h"
#include "Share/ShareViewController.h"
#include "async_answer.h"
#include "group_screen_steps.h"
#include "scripted_place.h"
#include "sms/MFMessageSender.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "qstring_print.h"

namespace {

class GroupTabScreens : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        MFMessageComposeViewController::setSender(nullptr);
        MainScreenFixture::TearDown();
    }
    GroupTabViewController* openGroupTab(FYMainViewController* home)
    {
        GroupTabViewController* tab = grouptest::openGroupsPage(window, home);
        EXPECT_TRUE(tab) << "the middle tab shows the group tab";
        return tab;
    }
    void seed(const QStringList& members, const QString& name)
    {
        h.server()->postJson(QStringLiteral("/test/groups/seed"),
                             QJsonObject{{"groupId", ""}, {"members", QJsonArray::fromStringList(members)}, {"name", name}});
    }
    static GroupListCell* rowOf(GroupListVController* list, const QString& name)
    {
        for (NSInteger row = 0; row < list->tableView()->numberOfRowsInSection(0); ++row)
            if (auto* cell = qobject_cast<GroupListCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                cell && cell->group() && cell->group()->name() == name)
                return cell;
        return nullptr;
    }
};

TEST_F(GroupTabScreens, OwnGroupsShowTheirIconsAndTheCreateButtonRunsTheGate)
{
    h.server()->setConfig(QStringLiteral("create_group_score"), QStringLiteral("100"));
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QString me = OLOwnUserId();
    ASSERT_FALSE(me.isEmpty());
    seed({me}, QStringLiteral("我们一家"));
    seed({QStringLiteral("10000001"), me}, QStringLiteral("张家大院"));
    h.server()->getJson(QStringLiteral("/test/points?user=%1&add=250").arg(me));
    auto made = std::make_shared<OLGroup>();
    made->setName(QStringLiteral("王家亲友"));
    made->setContent(QStringLiteral("一家人在这里分享每天的生活和照片吧"));
    made->setGenderForbid(-1);
    const oltest::Answer created = oltest::call([&](const OLAsyncCallback& cb) { OLFactory::GetInstance()->groupManager()->AsyncCreateGroup(made, cb); });
    ASSERT_TRUE(created.ok()) << created.code();

    GroupTabViewController* tab = openGroupTab(home);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->createButton()->isHidden()) << "the nearby page has no create button";
    uitest::tap(tab->btnGroupMine());
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(tab->createButton()->isHidden());
    EXPECT_EQ(tab->scrollView()->contentOffset().x(), 2 * tab->scrollView()->bounds().width());
    EXPECT_EQ(tab->btnGroupMine()->superview()->backgroundColor(), GroupStyle::tabStrip()) << "the selected page's button";
    EXPECT_EQ(tab->btnGroupComm()->superview()->backgroundColor(), GroupStyle::tabBackground());

    GroupListVController* mine = tab->groupMine();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->type(), GroupListVController::kMine);
    ASSERT_TRUE(oltest::waitUntil([&] { return mine->tableView()->numberOfRowsInSection(0) == 3; }, 15000));
    window->layoutTreeIfNeeded();
    struct Row {
        const char* name;
        GroupListCell::Icons icons;
    };
    const QList<Row> rows = {{"我们一家", {"", "group_ico_allow_me", false}},
                             {"张家大院", {"", "", false}},
                             {"王家亲友", {"group_ico_request", "", false}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GroupListCell* cell = rowOf(mine, QString::fromUtf8(r.name));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->shownIcons(), r.icons);
        EXPECT_EQ(cell->btnCheck()->isHidden(), r.icons.state.isEmpty());
        EXPECT_EQ(cell->genderImage()->isHidden(), r.icons.gender.isEmpty());
    }

    // The group under review opens the form on it.
    uitest::tapFound([&] { return rowOf(mine, QStringLiteral("王家亲友")); });
    auto* form = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(form) << "a group under review opens the creation form; on top: "
                      << (stack()->topViewController() ? stack()->topViewController()->metaObject()->className() : "none") << " "
                      << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_TRUE(form->isEditMode());
    EXPECT_EQ(form->editGroupId(), created.value<OLGroupPtr>()->Id());
    window->layoutTreeIfNeeded();
    EXPECT_EQ(form->lbName()->text(), QStringLiteral("王家亲友"));
    uitest::tapBack(form);
    window->layoutTreeIfNeeded();

    // 250 less the 100 the made group cost: enough for the form.
    uitest::tap(tab->createButton());
    auto* newForm = waitForPushed<GroupCreateVController>();
    ASSERT_TRUE(newForm) << "enough points open the form";
    EXPECT_FALSE(newForm->isEditMode());
    EXPECT_EQ(newForm->score(), 150);
    window->layoutTreeIfNeeded();
    uitest::tapBack(newForm);
    window->layoutTreeIfNeeded();

    // Banned: only the toast.
    h.server()->getJson(QStringLiteral("/test/groups/ban?user=%1&banned=1").arg(me));
    const int depth = int(stack()->viewControllers().size());
    uitest::tap(tab->createButton());
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (UIToastView* t : window->findChildren<UIToastView*>())
            if (t->text() == QStringLiteral("你已经被禁言, 不能创建群"))
                return true;
        return false;
    }, 15000));
    EXPECT_EQ(int(stack()->viewControllers().size()), depth) << "a banned user gets nothing opened";

    // The nearby page hides the create button again.
    uitest::tap(tab->btnLocalPerson());
    EXPECT_TRUE(tab->createButton()->isHidden());
}

TEST_F(GroupTabScreens, ShortOfPointsTheCheckNamesBothNumbersAndInvitesBySMS)
{
    h.server()->setConfig(QStringLiteral("create_group_score"), QStringLiteral("100"));
    auto sms = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* sender = sms.get();
    MFMessageComposeViewController::setSender(std::move(sms));
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    h.server()->getJson(QStringLiteral("/test/points?user=%1&add=35").arg(OLOwnUserId()));
    GroupTabViewController* tab = openGroupTab(home);
    ASSERT_TRUE(tab);
    uitest::tap(tab->btnGroupComm());
    window->layoutTreeIfNeeded();
    uitest::tap(tab->createButton());
    auto* check = waitForPushed<GroupCreateChkController>();
    ASSERT_TRUE(check) << "short of points: the check";
    window->layoutTreeIfNeeded();
    EXPECT_EQ(check->score(), 35);
    EXPECT_EQ(check->lbScoreDesc()->attributedText().string(), QStringLiteral("100积分可以创建一个群,你当前的积分为35,无法创建群聊"));

    uitest::tap(check->btnInvite());
    const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->shownButtonTitles(), (QStringList{"短信邀请", "微信邀请", "取消"}));
    uitest::tapSheetButton(sheets.first(), QStringLiteral("短信邀请"));
    ASSERT_TRUE(oltest::waitUntil([this] { return window->rootViewController()->presentedViewController() != nullptr; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    auto* composer = qobject_cast<MFMessageComposeViewController*>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->recipients().isEmpty());
    EXPECT_TRUE(composer->body().contains(QRegularExpression(QStringLiteral("邀请码：[0-9A-Za-z]{4}（")))) << composer->body().toStdString();
    // Without a recipient the sheet cannot send; cancelling it closes it and says nothing.
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    uitest::tap(composer->cancelButton());
    ASSERT_TRUE(oltest::waitUntil([this] { return window->rootViewController()->presentedViewController() == nullptr; }, 15000));
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    EXPECT_TRUE(sender->sent().isEmpty());
}

TEST_F(GroupTabScreens, TheNotEnoughPanelLeadsToTheEarnPageOnTheHomeScreen)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    GroupTabViewController* tab = openGroupTab(home);
    ASSERT_TRUE(tab);
    // The flowers' entry with no points: the panel over the window, a child of the calling screen.
    delegate->showSendFlowerViewController(tab, nullptr, nullptr);
    ASSERT_TRUE(oltest::waitUntil([this] { return !window->findChildren<CreditNotEnoughtViewController*>().isEmpty(); }, 15000));
    auto* panel = window->findChildren<CreditNotEnoughtViewController*>().first();
    window->layoutTreeIfNeeded();
    EXPECT_EQ(panel->parentViewController(), tab);
    uitest::tap(panel->cancelButton());
    EXPECT_FALSE(panel->view()->superview()) << "取消 closes the panel";

    delegate->showSendFlowerViewController(tab, nullptr, nullptr);
    CreditNotEnoughtViewController* again = nullptr;
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (auto* p : window->findChildren<CreditNotEnoughtViewController*>())
            if (p->view()->superview())
                again = p;
        return again != nullptr;
    }, 15000));
    window->layoutTreeIfNeeded();
    uitest::tap(again->creditButton());
    auto* earn = waitForPushed<EarnCreditViewController>();
    ASSERT_TRUE(earn) << "the earn page is pushed on the home screen's stack";
    EXPECT_FALSE(again->view()->superview());
    window->layoutTreeIfNeeded();

    // Choosing 取消 in the invitation sheet sends nothing and opens nothing.
    uitest::tap(earn->inviteButton());
    QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    uitest::tapSheetButton(sheets.first(), QStringLiteral("取消"));
    EXPECT_FALSE(window->rootViewController()->presentedViewController());

    uitest::tap(earn->questionButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == home; }, 15000)) << "back on the home screen";
    window->layoutTreeIfNeeded();
    EXPECT_EQ(tab->scrollView()->contentOffset().x(), 2 * tab->scrollView()->bounds().width()) << "the user's own groups";
    EXPECT_EQ(tab->btnGroupMine()->superview()->backgroundColor(), GroupStyle::tabStrip());
}

// The groups page opens on the people nearby; a logged-out user sees them without an alert: before the first
// location fix an empty page, after it the people of the place found (a person whose own area is Guangzhou).
TEST_F(GroupTabScreens, ALoggedOutUserSeesThePeopleNearbyWithoutAnAlert)
{
    maintest::ScriptedPlace place;
    place.install();
    const QJsonObject seeded = h.server()->postJson(
        QStringLiteral("/test/people/seed"),
        QJsonObject{{"people", QJsonArray{QJsonObject{{"mobile", logintest::freshMobile()}, {"realName", QStringLiteral("邓秀兰")},
                                                      {"areaCode", "440100"}}}}});
    const QString neighbour = seeded.value("userIds").toArray().first().toString();
    ASSERT_FALSE(neighbour.isEmpty());
    FYMainViewController* home = homeLoggedOut();
    ASSERT_TRUE(home);
    GroupTabViewController* tab = openGroupTab(home);
    ASSERT_TRUE(tab);
    auto* nearby = qobject_cast<LocalPeopleViewController*>(tab->localpeople());
    ASSERT_TRUE(nearby) << "the first page is the people nearby";
    const auto asked = [this] { return h.server()->getJson(QStringLiteral("/test/nearby/last")); };
    // Answered: the service kept the page asked for, or the page alerted.
    ASSERT_TRUE(oltest::waitUntil([&] {
        return !UIAlertView::visibleAlerts().isEmpty() ||
               (asked().contains("firstNumber") && nearby->refreshHeader()->state() == OLRefreshView::Normal);
    }, 15000)) << "the page asks for its first page";
    oltest::drainEvents();
    ASSERT_TRUE(UIAlertView::visibleAlerts().isEmpty()) << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(nearby->tableView()->numberOfRowsInSection(0), 0) << "no place known yet";

    place.fix();
    const auto shown = [&] {
        for (const OLBuddyPtr& b : nearby->localpeolelist())
            if (b->friendId() == neighbour)
                return true;
        return false;
    };
    ASSERT_TRUE(oltest::waitUntil(shown, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    oltest::drainEvents();
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty()) << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();
    EXPECT_GE(nearby->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(GroupTabScreens, ARecommendedGroupTappedBeforeTheLoginPromptOpensAfterItEvenWhenTheRowsMoved)
{
    maintest::ScriptedPlace place;
    place.install();
    const QString mobile = logintest::freshMobile();
    const QString password = QStringLiteral("secret-55");
    ASSERT_TRUE(h.registerAccount(mobile, password));
    seed({QStringLiteral("10000001")}, QStringLiteral("老年书画社"));
    seed({QStringLiteral("10000002")}, QStringLiteral("钓鱼爱好者"));
    FYMainViewController* home = homeLoggedOut();
    ASSERT_TRUE(home);
    GroupTabViewController* tab = openGroupTab(home);
    ASSERT_TRUE(tab);
    uitest::tap(tab->btnGroupComm());
    window->layoutTreeIfNeeded();
    GroupListVController* recommended = tab->groupComm();
    ASSERT_TRUE(oltest::waitUntil([&] { return recommended->tableView()->numberOfRowsInSection(0) == 2; }, 15000))
        << "a logged-out user sees the recommended groups";
    window->layoutTreeIfNeeded();
    GroupListCell* tapped = rowOf(recommended, QStringLiteral("钓鱼爱好者"));
    ASSERT_TRUE(tapped);
    const QString tappedId = tapped->group()->Id();
    ASSERT_EQ(recommended->tableView()->indexPathForCell(tapped).row(), 0) << "the newest first";
    // Requests of the account's last moments before the logout may still come back refused ("token invalid"),
    // and their alerts are closed as a user closes them.
    const auto closeAlerts = [this] {
        for (int i = 0; i < 3 && !UIAlertView::visibleAlerts().isEmpty(); ++i)
            if (UIButton* ok = uitest::buttonTitled(window, QStringLiteral("确定")))
                uitest::tap(ok);
    };
    // VIEW once no alert covers it.
    const auto reachable = [&closeAlerts](UIView* view) {
        return oltest::waitUntil([&] {
            closeAlerts();
            QPoint at;
            return bool(uitest::touchPoint(view, &at));
        }, 15000);
    };
    LoginPopViewController* pop = nullptr;
    ASSERT_TRUE(oltest::waitUntil([&] {
        closeAlerts();
        QPoint at;
        if (uitest::touchPoint(tapped, &at))
            uitest::clickAt(window, at);
        pop = shownLoginPrompt();
        return pop != nullptr;
    }, 15000)) << "a logged-out user is asked to log in first; alerts: " << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(pop->lbTitle()->text(), QStringLiteral("登录后就可以查看群信息啦"));

    // While the prompt is up a newer group comes in with the next location fix, and takes the tapped row's place.
    seed({QStringLiteral("10000003")}, QStringLiteral("新来的群"));
    place.fix();
    ASSERT_TRUE(oltest::waitUntil([&] { return recommended->tableView()->numberOfRowsInSection(0) == 3; }, 15000));
    window->layoutTreeIfNeeded();
    auto* first = qobject_cast<GroupListCell*>(recommended->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(first && first->group());
    ASSERT_EQ(first->group()->name(), QStringLiteral("新来的群"));

    // Logging in through the prompt opens the group that was tapped.
    ASSERT_TRUE(reachable(pop->btnLogin()));
    uitest::tap(pop->btnLogin());
    auto* nav = qobject_cast<UINavigationController*>(pop->presentedViewController());
    auto* login = nav ? qobject_cast<LoginViewController*>(nav->topViewController()) : nullptr;
    ASSERT_TRUE(login);
    window->layoutTreeIfNeeded();
    login->phoneField()->setText(QString());
    ASSERT_TRUE(reachable(login->phoneField()));
    uitest::type(login->phoneField(), mobile);
    ASSERT_TRUE(reachable(login->passField()));
    uitest::type(login->passField(), password);
    ASSERT_TRUE(reachable(login->logButton()));
    uitest::tap(login->logButton());
    auto* details = waitForPushed<GroupDetailVController>();
    ASSERT_TRUE(details) << "the details of the tapped group; alerts: " << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(details->groupId(), tappedId);
    EXPECT_FALSE(shownLoginPrompt());
}

} // namespace
