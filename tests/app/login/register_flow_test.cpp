// Registration by mobile number driven through its three screens against devserver: the number, the SMS code
// with the resend countdown, the password and name; the new account signs in and the window lands on the home
// storyboard's root.
#include "screen_fixture.h"

#include "Login/RegisterViewControllers.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLAccountManager.h"

using namespace logintest;

namespace {

// The helpers chain the three screens and return null when a screen does not appear in time, so
// each test asserts the pointer before using it.
class RegistrationFlowTest : public ScreenFixture {
protected:
    RegMobileViewController* openRegistration()
    {
        // Presented over the current root without animation, so the root has to be the login
        // storyboard's scene when this is called.
        auto* nav = delegate->loginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("RegisterNavigation"));
        root()->presentViewController(nav, false);
        return waitForTop<RegMobileViewController>();
    }
    // Step 1 with MOBILE; answers the code screen once the code was sent.
    RegVerifyViewController* announce(RegMobileViewController* first, const QString& mobile)
    {
        // Typing adds to what the field already holds, so the field must be empty on entry.
        type(first->mobileTxt(), mobile);
        tap(first->verifyBtn());
        RegVerifyViewController* verify = waitForTop<RegVerifyViewController>();
        // The result of the wait is not passed on; callers learn from the returned pointer only
        // whether the code screen opened. The notice is closed afterwards so that a later search
        // for the same text cannot find this one.
        if (verify)
            oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("认证码已发送至您手机")); }, 15000);
        dismissAlerts();
        return verify;
    }
    // Steps 1 and 2 with a fresh number and its SMS code: answers the password and name screen.
    RegNamePwdViewController* reachLastStep(QString* mobileOut = nullptr)
    {
        RegMobileViewController* first = openRegistration();
        const QString mobile = freshMobile();
        RegVerifyViewController* verify = first ? announce(first, mobile) : nullptr;
        if (!verify)
            return nullptr;
        // Sets the whole text at once, replacing the content, where type would append to it.
        verify->verifyTxt()->setText(h.smsCode(mobile));
        tap(verify->finishVerifyBtn());
        // Written only after the code screen was reached, so a caller that gets a screen back also
        // has the number.
        if (mobileOut)
            *mobileOut = mobile;
        return waitForTop<RegNamePwdViewController>();
    }
};

// Goes through each screen with wrong input before the right one, and shows that a refusal leaves
// the screen usable.
TEST_F(RegistrationFlowTest, ANewNumberRegistersInFourStepsAndLandsOnTheHomeRoot)
{
    RegMobileViewController* first = openRegistration();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->verifyBtn()->isEnabled());
    const QString mobile = freshMobile();
    // The field takes at most eleven characters and digits only: after the eleven of the number
    // both the "7" and the "a" are dropped.
    type(first->mobileTxt(), mobile + QStringLiteral("7a"));
    EXPECT_EQ(first->mobileTxt()->text(), mobile) << "a twelfth digit and a letter are refused";
    EXPECT_TRUE(first->verifyBtn()->isEnabled());
    tap(first->agreeCheckBtn());
    EXPECT_FALSE(first->verifyBtn()->isEnabled()) << "unticking the terms disables the button";
    tap(first->agreeCheckBtn());
    ASSERT_TRUE(first->verifyBtn()->isEnabled());
    // Emptied because announce types the number again, and a full field would refuse every digit
    // of it.
    first->mobileTxt()->setText(QString());

    RegVerifyViewController* verify = announce(first, mobile);
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->mobileTxt()->text(), mobile);
    EXPECT_FALSE(verify->resendBtn()->isEnabled()) << "no resend while the countdown runs";
    EXPECT_TRUE(verify->countdown()->isRunning());

    // Pressed with no code entered, which brings an alert on this screen.
    tap(verify->finishVerifyBtn());
    // value(0) gives null when no alert is shown, so the check fails on an empty title instead of
    // indexing an empty list.
    EXPECT_EQ(UIAlertView::visibleAlerts().value(0) ? UIAlertView::visibleAlerts()[0]->title() : QString(), QStringLiteral("无效的验证码"));
    dismissAlerts();
    const QString code = h.smsCode(mobile);
    // The four digits matter below, where four zeros fill the field and a fifth digit is refused.
    ASSERT_EQ(code.size(), 4);
    type(verify->verifyTxt(), QStringLiteral("0000"));
    type(verify->verifyTxt(), QStringLiteral("9"));
    EXPECT_EQ(verify->verifyTxt()->text(), QStringLiteral("0000")) << "a fifth digit is refused";
    // The code sent could happen to be 0000; it would then be accepted, so the wrong-code step is
    // skipped.
    if (code != QStringLiteral("0000")) {
        tap(verify->finishVerifyBtn());
        ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("验证码错误！")); }, 15000));
        dismissAlerts();
        EXPECT_TRUE(verify->countdown()->isRunning()) << "a failed validation keeps the countdown";
    }
    // Replaces the four zeros; typing into the full field would be refused.
    verify->verifyTxt()->setText(code);
    tap(verify->finishVerifyBtn());
    RegNamePwdViewController* last = waitForTop<RegNamePwdViewController>();
    ASSERT_TRUE(last);
    EXPECT_FALSE(verify->countdown()->isRunning());
    EXPECT_FALSE(last->randomCode().isEmpty());

    type(last->pwdTxt(), QStringLiteral("abc 12"));
    EXPECT_EQ(last->pwdTxt()->text(), QStringLiteral("abc12")) << "the space is refused";
    // "abc12" has five characters, one short of the minimum of six. The "3" typed next makes it
    // "abc123", the password used for the second sign-in.
    tap(last->finishBtn());
    EXPECT_EQ(UIAlertView::visibleAlerts().value(0) ? UIAlertView::visibleAlerts()[0]->message() : QString(), QStringLiteral("至少输入六位密码"));
    dismissAlerts();
    type(last->pwdTxt(), QStringLiteral("3"));
    type(last->nameTxt(), QStringLiteral("小明"));
    tap(last->finishBtn());

    // The home screen's controller exists only after the sign-in has gone through; if it never
    // comes, the alerts on screen are printed as the reason.
    ASSERT_TRUE(oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 20000)) << alertMessages().join(',').toStdString();
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggedIn);
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    ASSERT_TRUE(accounts);
    // Waits separately, since the name can be saved after the home root is shown; the account
    // itself may still be null at first.
    EXPECT_TRUE(oltest::waitUntil([accounts] { return accounts->account() && accounts->account()->name() == QStringLiteral("小明"); }, 15000))
        << "the display name is saved";

    // The new account signs in with its password next time.
    h.logout();
    OLError error;
    ASSERT_TRUE(AppHarness::login()->asyncLogin(OLLoginAccount::initWithPassport(mobile, QStringLiteral("abc123")), &error));
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

// Registers a number to the end first, with no name given, then enters the same number again.
TEST_F(RegistrationFlowTest, ANumberAlreadyRegisteredIsRefusedOnTheFirstScreen)
{
    QString mobile;
    RegNamePwdViewController* last = reachLastStep(&mobile);
    ASSERT_TRUE(last);
    type(last->pwdTxt(), QStringLiteral("secret1"));
    tap(last->finishBtn());
    ASSERT_TRUE(oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 20000));
    h.logout();

    // The finished registration moved the window to the home root, so the login scene is put back
    // for openRegistration to present over.
    window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
    RegMobileViewController* first = openRegistration();
    ASSERT_TRUE(first);
    type(first->mobileTxt(), mobile);
    // Pressed directly and not through announce, which would wait for a code screen that must not
    // open here.
    tap(first->verifyBtn());
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("用户已存在！")); }, 15000));
    EXPECT_EQ(topScreen(), first);
}

TEST_F(RegistrationFlowTest, ASignInThatCannotFinishEndsWithAnAlertInsteadOfWaitingForGood)
{
    RegNamePwdViewController* last = reachLastStep();
    ASSERT_TRUE(last);

    // The account is made and signed in over HTTP, but its SIP registration never answers.
    h.setEngineRegisters(false);
    // The counter runs on across tests that share the harness, so only its growth says anything.
    const int setsBefore = h.engine().registrations.load();
    type(last->pwdTxt(), QStringLiteral("secret1"));
    tap(last->finishBtn());
    ASSERT_TRUE(oltest::waitUntil([&] { return h.engine().registrations.load() > setsBefore; }, 20000)) << "the engine is given the account";
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggingIn);
    EXPECT_TRUE(delegate->hud()) << "waiting for the sign-in";

    // Fires the waiting timer by hand, so the test need not sit through the real timeout.
    h.fireOneShotTimer();
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("网络无法连接，请稍后再试")); }, 15000));
    EXPECT_EQ(delegate->hud(), nullptr) << "the waiting overlay is gone";
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggedOut);
    EXPECT_EQ(topScreen(), last) << "the user stays on the last step and can try again";
    // The harness is shared by the tests of the process, so registration is switched on again for
    // those that follow.
    h.setEngineRegisters(true);
}

TEST_F(RegistrationFlowTest, TheResendButtonCountsDownFrom59AndSendsAgainAfterSixtySeconds)
{
    // Switched on before the code screen opens, so its countdown runs on the fake clock from the
    // start; TearDown switches it off again.
    UIClock::setFake(true);
    RegMobileViewController* first = openRegistration();
    ASSERT_TRUE(first);
    const QString mobile = freshMobile();
    RegVerifyViewController* verify = announce(first, mobile);
    ASSERT_TRUE(verify);
    UIButton* resend = verify->resendBtn();

    // The countdown starts at 60, so after one second the title shows 59.
    UIClock::advance(1000);
    EXPECT_EQ(resend->titleForState(UIControlStateNormal), QStringLiteral("重发(59)"));
    EXPECT_FALSE(resend->isEnabled());
    // The service keeps a clock of its own, which is moved separately from the screen's, here by
    // the full sixty seconds before the resend.
    h.advanceServiceClock(60000);
    // 1000 and 58000 make 59 seconds in all, so 60 - 59 leaves 1 and the button is still disabled.
    UIClock::advance(58000);
    EXPECT_EQ(resend->titleForState(UIControlStateNormal), QStringLiteral("重发(1)"));
    EXPECT_FALSE(resend->isEnabled());
    // The sixtieth second ends the countdown: the number leaves the title and the button can be
    // pressed.
    UIClock::advance(1000);
    EXPECT_EQ(resend->titleForState(UIControlStateNormal), QStringLiteral("重发"));
    EXPECT_TRUE(resend->isEnabled());
    EXPECT_FALSE(verify->countdown()->isRunning());

    tap(resend);
    // announce closed the first notice, so the one found here belongs to the resend.
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("认证码已发送至您手机")); }, 15000));
    EXPECT_TRUE(verify->countdown()->isRunning()) << "a new code starts a new countdown";
    EXPECT_FALSE(resend->isEnabled());
    UIClock::advance(1000);
    EXPECT_EQ(resend->titleForState(UIControlStateNormal), QStringLiteral("重发(59)"));

    uitest::tapSheetButtonAtIndex(UIAlertView::visibleAlerts().last(), 0); // read and closed
    // Leaving the code screen stops the countdown.
    uitest::tapBack(verify);
    EXPECT_FALSE(verify->countdown()->isRunning());
}

} // namespace
