// The bind-mobile screens outside the lottery path and the mobile change of the settings pages, against devserver:
// the plain bind screen's refusals, the lottery digits and texts, leaving the recommendation step inside the login
// flow, and the three mobile-change screens.
#include "screen_fixture.h"

#include "Login/BindMobileViewControllers.h"
#include "Login/ChangeMobileViewControllers.h"
#include "Login/RecommendVController.h"
#include "Manager/OLAccountManager.h"

#include <QPointer>

using namespace logintest;

namespace {

// The digits come out lowest first and there are five of them: 123456 gives 6, 5, 4, 3, 2 and
// drops the leading 1, while 7 is filled up with zeros. In the text only the first marker is
// replaced, a text without a marker stays as it is, and a null prize just removes the marker.
TEST(LotteryTexts, DigitsAndPrizeText)
{
    EXPECT_EQ(OLLotteryDigits(123456), (QList<int>{6, 5, 4, 3, 2}));
    EXPECT_EQ(OLLotteryDigits(7), (QList<int>{7, 0, 0, 0, 0}));
    EXPECT_EQ(OLLotteryHitText(QStringLiteral("恭喜获得###title###！###title###"), QStringLiteral("流量包")),
              QStringLiteral("恭喜获得流量包！###title###"));
    EXPECT_EQ(OLLotteryHitText(QStringLiteral("恭喜"), QStringLiteral("流量包")), QStringLiteral("恭喜"));
    EXPECT_EQ(OLLotteryHitText(QStringLiteral("得到###title###"), QString()), QStringLiteral("得到"));
}

// Each test first brings the login to the state it needs, then opens a single scene from its
// storyboard and drives the controls as a user would. The login itself is real, so answers arrive
// later and are awaited with a limit of 15 seconds.
class BindScreensTest : public ScreenFixture {
protected:
    // A first WeChat login held at status 1 for the bind-mobile step, with tokens from WeChat's stand-in.
    void holdWeChatLogin(const QString& name)
    {
        // Three steps in order: the code for NAME, the tokens for that code, and the login with
        // those tokens. The ASSERT macros leave a function without a value, which is why this
        // helper returns void.
        const QString code = h.server()->weChatCode(name);
        const OLAsyncResult tokens =
            AppHarness::await([&](auto cb, auto err) { return AppHarness::login()->asyncWXGetAccessToken(code, cb, err); });
        ASSERT_TRUE(tokens.successed());
        const auto wx = tokens.result().value<WXLoginPtr>();
        auto account = std::make_shared<OLLoginAccount>();
        account->setLoginType(OLLoginTypeWeChat);
        account->setToken(wx->accessToken());
        account->setOpenId(wx->openId());
        bool asked = false;
        QObject guard;
        // Attached before the login starts, so the request for a mobile number cannot be posted
        // before there is a block to note it.
        AppHarness::login()->eventNeedBindMobile().attachBlock([&asked](const OLNotification&) { asked = true; }, &guard);
        OLError error;
        ASSERT_TRUE(AppHarness::login()->asyncLogin(account, &error));
        ASSERT_TRUE(oltest::waitUntil([&] { return asked; }, 15000));
        // The status must still be LoggingIn here. The tests rely on this open login: binding a
        // number, or leaving the step, is what carries it on to LoggedIn.
        ASSERT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggingIn);
    }
    template <class T>
    T* present(const QString& board, const QString& scene)
    {
        // The scene gets a navigation controller of its own, and the result is the screen of type
        // T that waitForTop finds on top, not simply the one created here. Callers check it for
        // null before use.
        auto* vc = UIStoryboard::storyboardWithName(board)->instantiateViewControllerWithIdentifier(scene);
        root()->presentViewController(new UINavigationController(vc), false);
        return waitForTop<T>();
    }
};

TEST_F(BindScreensTest, ThePlainBindScreenRefusesShortInputAndBindsTheNumber)
{
    // The milliseconds in the name make it new in each run, so the login counts as a first one and
    // asks for a mobile number again.
    holdWeChatLogin(QStringLiteral("plain%1").arg(QDateTime::currentMSecsSinceEpoch()));
    auto* bind = present<WXBindPhoneVController>(QStringLiteral("Login"), QStringLiteral("WXBindPhone"));
    ASSERT_TRUE(bind);
    const QString mobile = freshMobile();
    type(bind->txtMobile(), mobile);
    // The number is filled in but the code is not, so the only refusal that can come is the one
    // for the missing code.
    tap(bind->bindButton());
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("请输入手机验证码")}) << "an empty code is refused before sending";
    EXPECT_FALSE(delegate->hud()) << "and no waiting overlay";
    dismissAlerts();
    tap(bind->sendCodeButton());
    // Tapped again without waiting for the first answer. The two answers may arrive in either
    // order, so the checks below count each message instead of comparing the list.
    tap(bind->sendCodeButton());
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().size() == 2; }, 15000)) << alertMessages().join(" ").toStdString();
    EXPECT_EQ(alertMessages().count(QStringLiteral("验证码已发送，请耐心等待")), 1) << "the first request is sent";
    EXPECT_EQ(alertMessages().count(QStringLiteral("验证码发的太快了，歇一会吧！")), 1)
        << "the second within the minute gets the service's answer for too often";
    dismissAlerts();
    // A wrong code does reach the service, unlike the empty one above. The test therefore waits
    // for its answer and then checks that the waiting overlay has gone.
    type(bind->txtVerCode(), QStringLiteral("0"));
    tap(bind->bindButton());
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("再仔细看看认证码吧！")); }, 15000));
    EXPECT_FALSE(delegate->hud()) << "a failed confirmation removes the overlay";
    dismissAlerts();
    // Replaces the "0" left from the refused try. The same screen and the same held login are used
    // again, so a failed confirmation must leave both usable.
    bind->txtVerCode()->setText(h.smsCode(mobile));
    tap(bind->bindButton());
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

TEST_F(BindScreensTest, LeavingTheRecommendationStepLetsTheLoginContinue)
{
    holdWeChatLogin(QStringLiteral("leave%1").arg(QDateTime::currentMSecsSinceEpoch()));
    auto* recommend = present<RecommendVController>(QStringLiteral("Login"), QStringLiteral("Recommend"));
    ASSERT_TRUE(recommend);
    // This flag tells the two recommendation screens of this test apart: false for the step inside
    // the login flow, true for the one the home screen opens later.
    EXPECT_FALSE(recommend->isModeled());
    tap(recommend->btnScan());
    // The access answer comes from another thread; the alert follows on the main thread.
    EXPECT_TRUE(oltest::waitUntil([] { return alertMessages().size() == 1; }, 15000)) << "no access granted: the refused-access alert";
    dismissAlerts();
    // The screen may be deleted once it closes. QPointer turns null when that happens, so the last
    // check can still ask about it.
    const QPointer<RecommendVController> step(recommend);
    tap(recommend->leaveButton());
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn)) << "the login does not stay at status 1";
    // The step was left unfinished (its flag stays set until an upload ends it), so the home screen brings it back
    // over itself once it appears: the login flow's own step closed, and the one on top is the home screen's.
    ASSERT_TRUE(oltest::waitUntil([&] {
        // Being on top is not enough, because the flow's own step has the same type. Only the flag
        // shows that the home screen opened this one.
        auto* top = qobject_cast<RecommendVController*>(topScreen());
        return top && top->isModeled();
    }, 15000)) << "the unfinished step over the home screen";
    // Deleted, never loaded or outside a window all count as closed. The null test has to come
    // first, since the other two use the object.
    EXPECT_TRUE(!step || !step->isViewLoaded() || !step->view()->window()) << "the step closed";
}

TEST_F(BindScreensTest, ChangingTheMobileBindsTheNewNumberAndReturnsToTheAccountPage)
{
    // A signed-in account with a number: the WeChat login bound through the manager.
    holdWeChatLogin(QStringLiteral("change%1").arg(QDateTime::currentMSecsSinceEpoch()));
    const QString oldMobile = freshMobile();
    // Empty means no answer yet, and false means a refusal. The waits end on either, so a refusal
    // fails the test at once instead of after the full 15 seconds.
    std::optional<bool> sent, bound;
    AppHarness::login()->asyncSendMobileCode(oldMobile, OLAsyncCallback([&](const OLAsyncResult& r) { sent = r.successed(); }), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return sent.has_value(); }, 15000) && *sent);
    // The code is read from the server only after the sending has succeeded, as there is none for
    // this number before that.
    AppHarness::login()->asyncValidateMobileCode(oldMobile, h.smsCode(oldMobile),
                                                 OLAsyncCallback([&](const OLAsyncResult& r) { bound = r.successed(); }), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return bound.has_value(); }, 15000) && *bound);
    // Binding the number does not finish the held login by itself here; this call lets it go on to
    // LoggedIn.
    AppHarness::login()->continueLoginAfterBindMobile();
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    // The delegate switches the root to the home screen once the status is 2; the page below replaces it after.
    ASSERT_TRUE(oltest::waitUntil([&] { return delegate->mainViewController() != nullptr; }, 15000));

    // The account page: the root of a stack, told the new number through AccSettingDelegate.
    struct AccountPage : UIViewController, AccSettingDelegate {
        // Each call is kept as one "key=value" entry, so comparing the whole list checks the key,
        // the value and that the page was told exactly once.
        QStringList told;
        void settingFinished(const QString& key, const QString& value) override { told.append(key + "=" + value); }
    };
    auto* page = new AccountPage;
    auto* nav = new UINavigationController(page);
    window->setRootViewController(nav);
    auto* guide = qobject_cast<ChangeMobileGuideViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Me"))->instantiateViewControllerWithIdentifier(QStringLiteral("ChangeMobileGuide")));
    // The delegate and the mode are set before the push, so the page has both by the time it is
    // shown. With true it offers a change and shows the current number.
    guide->setDelegate(page);
    guide->setChangeOrBindMobile(true);
    nav->pushViewController(guide, false);
    EXPECT_EQ(guide->lblTitle()->text(), QStringLiteral("更换手机号"));
    EXPECT_EQ(guide->lblMobileInfo()->text(), oldMobile);
    EXPECT_FALSE(guide->lblMobileInfo()->isHidden());

    tap(guide->btnChangeMobile());
    auto* number = waitForTop<ChangeMobileViewController>();
    ASSERT_TRUE(number);
    EXPECT_EQ(number->txtContent()->text(), QStringLiteral("更换手机号后，下次登录可使用新的手机号登录。当前手机号：%1。").arg(oldMobile));
    // The account's own number is already registered, so the service refuses it. The screen must
    // stay on top with its button enabled, because the next try uses the same one.
    type(number->mobileTxt(), oldMobile);
    tap(number->btnGetCheckCode());
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("手机号已经注册过")); }, 15000));
    dismissAlerts();
    EXPECT_EQ(topScreen(), number);
    EXPECT_TRUE(number->btnGetCheckCode()->isEnabled()) << "the controls are enabled again";

    const QString newMobile = freshMobile();
    // Replaces the refused number in the field. This time the request succeeds, and the
    // verification screen opens by itself.
    number->mobileTxt()->setText(newMobile);
    tap(number->btnGetCheckCode());
    auto* verify = waitForTop<VerifyMobileViewController>();
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->lblTitle()->text(), QStringLiteral("更换手机号"));
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("认证码已发送至您手机")); }, 15000));
    dismissAlerts();
    // The message about the sent code was awaited above, so the server already has the code for
    // the new number when it is read here.
    type(verify->verifyTxt(), h.smsCode(newMobile));
    tap(verify->btnNext());
    ASSERT_TRUE(oltest::waitUntil([&] { return !page->told.isEmpty(); }, 15000));
    // The page hears of the change under the key segueMobileNumber, with the new number as the
    // value.
    EXPECT_EQ(page->told, QStringList{QStringLiteral("segueMobileNumber=") + newMobile});
    EXPECT_EQ(nav->viewControllers(), QList<UIViewController*>{page}) << "no screen of the flow remains";
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    ASSERT_TRUE(accounts && accounts->account());
    // The account held by the manager must change too, not only the text handed to the page.
    EXPECT_EQ(accounts->account()->mobile(), newMobile);
}

TEST_F(BindScreensTest, AnAccountWithoutANumberOpensTheFlowInBindMode)
{
    // No login takes place and the mode is not set, so the page opens in its default state: the
    // title and the button speak of binding, and the labels for a current number are hidden.
    auto* guide = present<ChangeMobileGuideViewController>(QStringLiteral("Me"), QStringLiteral("ChangeMobileGuide"));
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->lblTitle()->text(), QStringLiteral("绑定手机号"));
    EXPECT_EQ(guide->btnChangeMobile()->titleForState(UIControlStateNormal), QStringLiteral("绑定手机号"));
    EXPECT_TRUE(guide->lblBind()->isHidden());
    EXPECT_TRUE(guide->lblMobileInfo()->isHidden());
}

} // namespace
