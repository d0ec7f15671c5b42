// The area header against devserver: the default and given descriptions, the blank area of an account without
// area code before any location fix, the login prompt first when logged out, and the area choice: the editor
// opened with the current code (the real choice editor: province, then city), the chosen code saved in the profile
// and shown once the account changes; the place the home screen looks up at start, shown only while the account has
// no area code (over a scripted location service).
#include "main_fixture.h"
#include "scripted_place.h"

#include "Common/commentHeadView.h"
#include "Login/LoginPopViewController.h"
#include "Helper/OLAreaHelper.h"
#include "Helper/OLLocaitonHelper.h"
#include "Manager/OLAccountManager.h"
#include "Setting/SettingEditControllers.h"
#include "Utils/OLLibUtils.h"


#include "qstring_print.h"

namespace {

class AreaHeaderTest : public maintest::MainScreenFixture {
protected:
    // A list screen on the home stack with the header on top.
    commentHeadView* headerOnAList(FYMainViewController* home, const QString& description)
    {
        auto* list = new UIViewController;
        home->navigationController()->pushViewController(list, false);
        commentHeadView* head = commentHeadView::createView(description);
        list->view()->addSubview(head);
        return head;
    }
};

TEST_F(AreaHeaderTest, DescriptionsAndTheLoginPromptWhenLoggedOut)
{
    delegate->showMainStory();
    FYMainViewController* home = delegate->mainViewController();
    ASSERT_TRUE(home);
    commentHeadView* plain = headerOnAList(home, QString());
    const QString standard = plain->lbDescription()->text();
    EXPECT_FALSE(standard.isEmpty());
    EXPECT_EQ(plain->frame().height(), commentHeadView::kHeight);
    EXPECT_EQ(commentHeadView::createView(QStringLiteral(""))->lbDescription()->text(), standard);
    std::unique_ptr<commentHeadView> given(commentHeadView::createView(QStringLiteral("附近的群")));
    EXPECT_EQ(given->lbDescription()->text(), "附近的群");
    EXPECT_EQ(plain->lbArea()->text(), " ") << "no area code, no location fix yet";

    uitest::tap(plain->btnArea());
    oltest::drainEvents();
    bool prompt = false;
    for (auto* pop : delegate->findChildren<LoginPopViewController*>())
        prompt = prompt || (pop->isViewLoaded() && pop->view()->superview());
    EXPECT_TRUE(prompt);
    EXPECT_FALSE(qobject_cast<UIPlaceholderViewController*>(topScreen()));
}

TEST_F(AreaHeaderTest, ChosenAreaIsSavedInTheProfileAndShown)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    commentHeadView* head = headerOnAList(home, QString());
    uitest::tap(head->btnArea());
    oltest::drainEvents();
    auto* editor = qobject_cast<SettingAcctDetailTController*>(topScreen());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->property("cType").toString(), "CProv");
    EXPECT_EQ(editor->property("cTitle").toString(), "城市");
    EXPECT_EQ(editor->property("cValue").toString(), "");
    EXPECT_EQ(editor->property("delegate").value<QObject*>(), head);

    head->settingCanceled(QStringLiteral("CProv"));
    head->settingFinished(QStringLiteral("CName"), QStringLiteral("440100")); // another field: nothing saved
    // The real choice: the province, then its city; saving goes back past both lists to the header's screen.
    const QList<OLAreaPtr>& provinces = OLAreaHelper::getInstance().provinceList();
    int shanghai = -1;
    for (int i = 0; i < provinces.size(); ++i)
        if (provinces.at(i)->code() == QLatin1String("310000"))
            shanghai = i;
    ASSERT_GE(shanghai, 0);
    uitest::tapRow(editor->tableView(), NSIndexPath(0, shanghai));
    auto* cities = qobject_cast<SettingAcctDetailTController*>(topScreen());
    ASSERT_TRUE(cities && cities != editor);
    const QList<OLAreaPtr> inShanghai = OLAreaHelper::getInstance().cityListByProvince(QStringLiteral("310000")).value_or(QList<OLAreaPtr>());
    int pudong = -1;
    for (int i = 0; i < inShanghai.size(); ++i)
        if (inShanghai.at(i)->code() == QLatin1String("310115"))
            pudong = i;
    ASSERT_GE(pudong, 0);
    uitest::tapRow(cities->tableView(), NSIndexPath(0, pudong));
    cities->save();
    EXPECT_FALSE(qobject_cast<SettingAcctDetailTController*>(topScreen()));
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    ASSERT_TRUE(oltest::waitUntil([&] { return accounts->account()->areaCode() == "310115"; }, 15000));
    EXPECT_TRUE(oltest::waitUntil([&] { return head->lbArea()->text() == "上海 浦东新区"; }, 5000)) << head->lbArea()->text().toStdString();
}

class AreaHeaderPlaceTest : public AreaHeaderTest {
protected:
    void SetUp() override
    {
        // The process's location helper is made with the services installed before its first use (each test case
        // runs in a process of its own).
        place.install();
        AreaHeaderTest::SetUp();
    }
    maintest::ScriptedPlace place;
};

TEST_F(AreaHeaderPlaceTest, ThePlaceLookedUpAtStartShowsOnlyWithoutAnAreaCode)
{
    EXPECT_EQ(place.starts, 0);
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    ASSERT_GE(place.starts, 1) << "the home screen starts the location as it loads";
    ASSERT_TRUE(place.manager);
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    ASSERT_TRUE(accounts->account()->areaCode().isEmpty());
    commentHeadView* head = headerOnAList(home, QString());
    EXPECT_EQ(head->lbArea()->text(), " ") << "no place found yet";

    place.fix();
    EXPECT_TRUE(oltest::waitUntil([&] { return head->lbArea()->text() == "广东省 广州市"; }, 5000)) << head->lbArea()->text().toStdString();
    ASSERT_TRUE(OLLocaitonHelper::GetInstance()->locationPlacemark());
    EXPECT_EQ(OLLocaitonHelper::GetInstance()->locationPlacemark()->subLocality, "天河区") << "kept for the other screens";

    // With an area code the header keeps the code's area when another place is found.
    accounts->account()->setAreaCode(QStringLiteral("310115"));
    const QString codeArea = OLLibUtils::getAreaStringBycode(QStringLiteral("310115"));
    ASSERT_FALSE(codeArea.isEmpty());
    bool answered = false;
    OLLocaitonHelper::GetInstance()->asyncGetGeolocation([&](const std::optional<OLPlacemark>&) { answered = true; });
    place.fix();
    ASSERT_TRUE(oltest::waitUntil([&] { return answered; }, 5000));
    oltest::drainEvents();
    EXPECT_EQ(head->lbArea()->text(), codeArea);
}

} // namespace
