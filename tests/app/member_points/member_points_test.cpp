// The member points history and the invite-code entry offscreen through the window against devserver. The history
// is reached from the home screen through the side menu's points row; the rewards fixture gives the user entries
// of every kind over two months. Each kind reads its text with its sign, newest first; pulling up past the last
// row pages by 10 without repeating an entry, and a failed page ends the pull-up control; an invitation entry opens
// the invited relative's page while others open nothing. The invite-code panel shows during the first day only;
// its entry's fields refuse "-" and "汉", submit is enabled only with all four filled, and a refused code toasts
// the service's text.
#include "main_fixture.h"
#include "member_points_pages.h"
#include "pull_driving.h"
#include "ui_driving.h"

#include "BabyShow/MemberPoints/MemberPointsInputInviteCodeViewController.h"
#include "BabyShow/MemberPoints/MemberPointsListViewController.h"
#include "BabyShow/MemberPoints/MemberPointsViewCell.h"
#include "Contact/BuddyAccountController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "uikit/UIClock.h"

#include <QJsonArray>
#include <QSet>

#include "qstring_print.h"

namespace {

// The kinds of devserver/fixtures/rewards/rewards.json with the text each shows for the fixture's points.
const QStringList kKindTexts = {
    QStringLiteral("邀请亲友加入，+50积分"),         QStringLiteral("创建群，-100积分"),
    QStringLiteral("创建群不成功归还积分，+100积分"), QStringLiteral("托维玛赠送，+200积分"),
    QStringLiteral("趣味抢答，+5积分"),               QStringLiteral("送鲜花，-30积分"),
};
constexpr int kFixtureEntries = 23;

class MemberPointsScreens : public maintest::MainScreenFixture {
protected:
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    QStringList seedRewards()
    {
        const QJsonArray people =
            h.server()->postJson(QStringLiteral("/test/fixtures/rewards"), QJsonObject{{"userId", myId()}}).value("people").toArray();
        QStringList ids;
        for (const QJsonValue& v : people)
            ids.append(v.toString());
        return ids;
    }
    // The side menu's points row tapped on the home screen's side bar.
    MemberPointsListViewController* openFromHome()
    {
        FYMainViewController* home = delegate->mainViewController();
        if (!home)
            return nullptr;
        pointstest::tapPointsRow(delegate, home);
        auto* screen = waitForPushed<MemberPointsListViewController>();
        if (screen)
            window->layoutTreeIfNeeded();
        return screen;
    }
    static int rows(MemberPointsListViewController* s) { return int(s->tableview()->numberOfRowsInSection(0)); }
    MemberPointsViewCell* cell(MemberPointsListViewController* s, int row)
    {
        const NSIndexPath index = NSIndexPath::indexPathForRow(row, 0);
        s->tableview()->scrollToRowAtIndexPath(index, UITableViewScrollPositionMiddle, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<MemberPointsViewCell*>(s->tableview()->cellForRowAtIndexPath(index));
    }
    QStringList idsShown(MemberPointsListViewController* s)
    {
        QStringList ids;
        for (int r = 0; r < rows(s); ++r)
            if (MemberPointsViewCell* c = cell(s, r))
                ids.append(c->memberPoint()->memberPointId());
        return ids;
    }
};

TEST_F(MemberPointsScreens, EveryKindShowsItsTextAndSignAndAnInvitationOpensTheRelativesPage)
{
    ASSERT_TRUE(signIn());
    const QStringList people = seedRewards();
    ASSERT_EQ(people.size(), 6);
    MemberPointsListViewController* screen = openFromHome();
    ASSERT_TRUE(screen) << "the side menu's points row opens the history";
    // The screen's own first page: the newest entry on top (a page fetched at login may have caught the seeding
    // half way).
    ASSERT_TRUE(oltest::waitUntil([&] {
        return rows(screen) == MemberPointsListViewController::kFirstPage && cell(screen, 0)->memberPoint()->inviteUserId() == people.at(0);
    }, 15000)) << rows(screen);
    EXPECT_TRUE(screen->viewTip()->isHidden());
    EXPECT_FALSE(screen->tableview()->isHidden());

    QSet<QString> kinds;
    qint64 previous = LLONG_MAX;
    int invitation = -1, group = -1;
    for (int r = 0; r < rows(screen); ++r) {
        SCOPED_TRACE(r);
        MemberPointsViewCell* c = cell(screen, r);
        ASSERT_TRUE(c);
        const OLMemberPointPtr e = c->memberPoint();
        EXPECT_LE(e->createTime(), previous) << "newest first";
        previous = e->createTime();
        const QString text = c->labelContent()->text();
        EXPECT_EQ(text, MemberPointsViewCell::contentText(e->type(), e->score()));
        EXPECT_TRUE(text.contains(e->score() < 0 ? QStringLiteral("，-") : QStringLiteral("，+"))) << text.toStdString();
        EXPECT_EQ(c->imageviewPortrait()->isHidden(), e->type() != 1) << "the portrait only for an invitation";
        EXPECT_EQ(c->labelTime()->text(), FormatTime(e->createTime()));
        if (kKindTexts.contains(text))
            kinds.insert(text);
        if (e->type() == 1 && invitation < 0)
            invitation = r;
        if (e->type() == 2 && group < 0)
            group = r;
    }
    EXPECT_EQ(cell(screen, 0)->labelTime()->text(), QStringLiteral("2分钟前"));
    EXPECT_EQ(cell(screen, 1)->labelTime()->text(), QStringLiteral("45分钟前"));
    EXPECT_EQ(cell(screen, 3)->labelTime()->text(), QStringLiteral("20小时前"));
    EXPECT_EQ(cell(screen, 4)->labelTime()->text(), QStringLiteral("昨天"));
    EXPECT_EQ(kinds.size(), kKindTexts.size()) << "every kind within the first page";

    // A group entry opens nothing; the invitation opens the invited relative's page.
    ASSERT_GE(group, 0);
    uitest::tapFound([&] { return cell(screen, group); });
    window->layoutTreeIfNeeded();
    EXPECT_EQ(stack()->topViewController(), screen);
    ASSERT_EQ(invitation, 0);
    uitest::tapFound([&] { return cell(screen, invitation); });
    auto* page = waitForPushed<BuddyAccountController>();
    ASSERT_TRUE(page) << "the relative's page";
    EXPECT_EQ(page->userId(), people.at(0));
}

TEST_F(MemberPointsScreens, PullingUpPagesByTenWithoutRepeatsAndAFailedPageEndsTheControl)
{
    ASSERT_TRUE(signIn());
    ASSERT_EQ(seedRewards().size(), 6);
    // Fifteen presents more: 38 entries in all.
    for (int i = 0; i < 15; ++i)
        h.server()->getJson(QStringLiteral("/test/points?user=") + myId() + QStringLiteral("&add=1"));
    MemberPointsListViewController* screen = openFromHome();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == 20 && cell(screen, 0)->memberPoint()->type() == 4; }, 15000)) << rows(screen);
    EXPECT_EQ(screen->refreshFooter()->statusLabel()->text(), QStringLiteral("上拉加载更多"));

    // A page the service refuses: the control stops loading all the same, and the rows stay.
    h.server()->postJson(QStringLiteral("/test/refuse"), QJsonObject{{"key", "getScoreHistory"}, {"code", "ERROR_01101"}, {"info", "稍后再试"}});
    uitest::pullUp(screen->tableview(), screen->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->refreshFooter()->state() == OLRefreshView::Normal; }, 15000))
        << screen->refreshFooter()->statusLabel()->text().toStdString();
    EXPECT_EQ(screen->refreshFooter()->statusLabel()->text(), QStringLiteral("上拉加载更多"));
    EXPECT_EQ(rows(screen), 20);

    for (const int expected : {30, kFixtureEntries + 15}) {
        SCOPED_TRACE(expected);
        uitest::pullUp(screen->tableview(), screen->refreshFooter());
        ASSERT_TRUE(oltest::waitUntil([&] { return rows(screen) == expected; }, 15000)) << rows(screen);
        ASSERT_TRUE(oltest::waitUntil([&] { return screen->refreshFooter()->state() == OLRefreshView::Normal; }, 15000));
    }
    const QStringList ids = idsShown(screen);
    EXPECT_EQ(ids.size(), kFixtureEntries + 15);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "no entry twice";
}

TEST_F(MemberPointsScreens, AnEmptyHistoryShowsTheTipWithItsIconCentred)
{
    ASSERT_TRUE(signIn());
    MemberPointsListViewController* screen = openFromHome();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return !screen->viewTip()->isHidden(); }, 15000));
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(screen->tableview()->isHidden());
    EXPECT_EQ(screen->imgviewTipIcon()->frame().center().x(), screen->viewTip()->bounds().width() / 2);
    EXPECT_EQ(screen->viewTip()->frame(), screen->tableview()->frame());
    // The bar under the list starts the invitation.
    uitest::tap(screen->btnInvite());
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    EXPECT_EQ(UIActionSheet::visibleSheets().last()->shownButtonTitles(),
              (QStringList{QStringLiteral("短信邀请"), QStringLiteral("微信邀请"), QStringLiteral("取消")}));
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("取消"));
}

TEST_F(MemberPointsScreens, TheInviteCodePanelShowsOnTheFirstDayOnly)
{
    ASSERT_TRUE(signIn());
    UIClock::setFake(true);
    const qint64 registered = OLFactory::GetInstance()->accountManager()->account()->registerTime();
    ASSERT_GT(registered, 0);
    // The application's clock 23 hours after registering.
    UIClock::advance(registered + 23 * 3600 * 1000LL - UIClock::currentDateTime().toMSecsSinceEpoch());
    MemberPointsListViewController* screen = openFromHome();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->viewInputInviteCode()->isHidden()) << "23 hours after registering";
    EXPECT_EQ(screen->tableview()->frame().top(), screen->viewInputInviteCode()->frame().height());
    EXPECT_EQ(screen->viewTip()->frame(), screen->tableview()->frame());
    EXPECT_EQ(screen->tableview()->frame().bottom(), screen->viewInviteGetPoints()->frame().top());

    // Its button opens the code entry; back on the list 25 hours after registering, the panel is gone.
    uitest::tap(screen->btnInputInviteCode());
    ASSERT_TRUE(waitForPushed<MemberPointsInputInviteCodeViewController>());
    UIClock::advance(2 * 3600 * 1000LL);
    stack()->popViewControllerAnimated(false);
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(screen->viewInputInviteCode()->isHidden()) << "25 hours after registering";
    EXPECT_EQ(screen->tableview()->frame().top(), 0);
    EXPECT_EQ(screen->tableview()->frame().bottom(), screen->viewInviteGetPoints()->frame().top());
}

TEST_F(MemberPointsScreens, TheCodeFieldsEnableSubmitWhenFullAndARefusedCodeToastsTheServicesText)
{
    ASSERT_TRUE(signIn());
    MemberPointsListViewController* list = openFromHome();
    ASSERT_TRUE(list);
    uitest::tap(list->btnInputInviteCode());
    auto* entry = waitForPushed<MemberPointsInputInviteCodeViewController>();
    ASSERT_TRUE(entry);
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(entry->btnSubmit()->isEnabled());

    const auto same = [](const UIImage& a, const UIImage& b) { return a.pixmap().toImage() == b.pixmap().toImage(); };
    const UIImage empty = UIImage::imageNamed(QStringLiteral("memberpoints_img_edit"));
    const UIImage done = UIImage::imageNamed(QStringLiteral("memberpoints_img_edit_done"));
    uitest::type(entry->textfieldCode(0), QStringLiteral("-汉"));
    EXPECT_EQ(entry->textfieldCode(0)->text(), QString()) << "refused";
    EXPECT_TRUE(same(entry->codeBackground(0)->image(), empty));
    const QString code = QStringLiteral("0a0b"); // no code has a 0 in it
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(entry->btnSubmit()->isEnabled());
        uitest::type(entry->textfieldCode(i), code.mid(i, 1) + QStringLiteral("z"));
        EXPECT_EQ(entry->textfieldCode(i)->text(), code.mid(i, 1)) << "one character a field";
        EXPECT_TRUE(same(entry->codeBackground(i)->image(), done));
    }
    EXPECT_TRUE(entry->btnSubmit()->isEnabled());
    // Cleared again: submit off and the field's empty picture back.
    uitest::press(Qt::Key_Backspace); // in the last field, which has the focus
    EXPECT_EQ(entry->textfieldCode(3)->text(), QString());
    EXPECT_FALSE(entry->btnSubmit()->isEnabled());
    EXPECT_TRUE(same(entry->codeBackground(3)->image(), empty));
    uitest::type(entry->textfieldCode(3), code.mid(3, 1));
    ASSERT_TRUE(entry->btnSubmit()->isEnabled());

    uitest::tap(entry->btnSubmit());
    auto toastTexts = [&] {
        QStringList texts;
        for (UIToastView* t : UIToastView::toastsIn(entry->view()))
            texts.append(t->text());
        return texts;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return !toastTexts().isEmpty(); }, 15000));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("邀请码不存在")});
    EXPECT_EQ(stack()->topViewController(), entry) << "the entry stays";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entry->textfieldCode(i)->text(), code.mid(i, 1));
}

} // namespace
