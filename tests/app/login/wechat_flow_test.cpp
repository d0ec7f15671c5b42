// The WeChat sign-in end to end from the welcome screen: the local WeChat client answers the authorisation through
// the opened-URL route, the wrapper exchanges the code with devserver's stand-in of WeChat's service, the service
// login holds for the bind-mobile step, and the lottery flow binds the number, draws and lets the login finish.
#include "screen_fixture.h"

#include "Login/BindMobileViewControllers.h"
#include "Login/IntroduceViewController.h"
#include "Login/WXApiWrap.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLAccountManager.h"
#include "Utils/OLKeychainItem.h"

using namespace logintest;

namespace {

// Counts the wrapper's failure notices.
class FailureCount : public QObject {
public:
    // Observes from its construction on, so it has to exist before the sign-in is started.
    FailureCount()
    {
        NSNotificationCenter::defaultCenter()->addObserver(this, kWXloginFailed, [this](const NSNotification&) { ++count; });
    }
    int count = 0;
};

// One row per outcome of the draw. The name also becomes the test's suffix, so it must be unique
// and made of letters and digits.
struct DrawCase {
    const char* name;
    const char* mode; // devserver's draw outcome
    bool prize;       // LotSuccess (else LotFailed)
};

class WeChatFlowTest : public ScreenFixture, public ::testing::WithParamInterface<DrawCase> {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        OutsideClientsLocal::reset();
        WXApi::registerApp(QStringLiteral("wx-test-app"), QStringLiteral("托维玛"));
        // Set after the reset, so it is the state the test runs with.
        OutsideClientsLocal::weChat().installed = true;
    }
    void TearDown() override
    {
        OutsideClientsLocal::reset();
        ScreenFixture::TearDown();
    }
};

// Takes one new user from the welcome screen to the home root. The service login stays in progress
// through binding and draw, and ends only with the button on the result screen.
TEST_P(WeChatFlowTest, AFirstWeChatSignInBindsTheNumberDrawsAndLandsOnTheHomeRoot)
{
    const DrawCase& c = GetParam();
    // Sets the outcome before the flow begins, as the draw follows the binding without another
    // stop.
    h.server()->getJson(QStringLiteral("/test/lottery?mode=") + c.mode);
    static int user = 0;
    // The counter gives a user not seen before, such as "prize1", even when the test is repeated
    // in the process; a user who had already bound a number would not serve for a first sign-in.
    OutsideClientsLocal::weChat().grant = h.server()->weChatCode(QStringLiteral("%1%2").arg(c.name).arg(++user));
    FailureCount failures;
    auto* welcome = qobject_cast<IntroduceViewController*>(root());
    ASSERT_TRUE(welcome) << "the welcome screen signs in with WeChat and opens the bind-mobile step";

    welcome->btnWeixinLoginClicked(nullptr);
    LotStartVController* start = waitForTop<LotStartVController>(20000);
    ASSERT_TRUE(start) << "the service login asks for a mobile number";
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggingIn);
    // The WeChat tokens are already kept at this point, although the service login has not
    // finished.
    EXPECT_FALSE(OLKeychainItem(kCacheWXRefreshToken).value().isEmpty());
    // The screen can appear before its configuration has arrived, so the labels are read only
    // after this wait.
    ASSERT_TRUE(oltest::waitUntil([start] { return start->lotConfig() != nullptr; }, 15000));
    EXPECT_EQ(start->lbTitle()->text(), QStringLiteral("绑定手机抽奖"));
    EXPECT_EQ(start->lbnum(1)->text(), QStringLiteral("3"));
    EXPECT_EQ(start->lbnum(5)->text(), QStringLiteral("0"));

    tap(start->btnRecomendButton());
    LotBindVController* bind = waitForTop<LotBindVController>();
    ASSERT_TRUE(bind);
    // This title is the same in all three cases, as the draw has not taken place yet.
    EXPECT_EQ(bind->lbTitle()->text(), QStringLiteral("中奖了"));
    const QString mobile = freshMobile();
    // Ten characters leave the button disabled; the last one, typed next, completes the eleven.
    type(bind->txtMobile(), mobile.left(10));
    EXPECT_FALSE(bind->btnVerCode()->isEnabled());
    type(bind->txtMobile(), mobile.right(1));
    ASSERT_TRUE(bind->btnVerCode()->isEnabled()) << "enabled at exactly 11 characters";
    tap(bind->btnVerCode());
    ASSERT_TRUE(oltest::waitUntil([] { return alertMessages().contains(QStringLiteral("验证码已发送，请耐心等待")); }, 15000));
    dismissAlerts();
    EXPECT_FALSE(bind->btnVerCode()->isEnabled()) << "disabled during the countdown";
    EXPECT_EQ(bind->nTime(), 60);

    type(bind->txtVerCode(), h.smsCode(mobile));
    ASSERT_TRUE(bind->bindButton()->isEnabled());
    // One press leads through both the binding and the draw, so even a failed draw has to end on
    // the result screen.
    tap(bind->bindButton());
    LotResultVController* result = waitForTop<LotResultVController>();
    ASSERT_TRUE(result) << alertMessages().join(',').toStdString();
    // False both for a draw without a prize and for one that failed; the screen does not tell them
    // apart here.
    EXPECT_EQ(result->isHit(), c.prize);
    EXPECT_EQ(result->lbTitle()->text(), c.prize ? QStringLiteral("恭喜") : QStringLiteral("很遗憾"));
    EXPECT_EQ(AppHarness::login()->currentLoginStatus(), OLLoginStatus::LoggingIn) << "the login waits for the button";
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    ASSERT_TRUE(accounts && accounts->account());
    // The bound number is already in the account while the login is still waiting.
    EXPECT_EQ(accounts->account()->mobile(), mobile);

    tap(result->bindButton());
    // Checked straight after the press, before the login has had time to finish.
    EXPECT_FALSE(result->bindButton()->isEnabled()) << "a second press continues nothing";
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    EXPECT_TRUE(oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 5000)) << "the home root";
    // Checked at the end, so a failure notice at whatever point of the flow counts, even if the
    // sign-in recovered from it.
    EXPECT_EQ(failures.count, 0);

}

// A failed draw after the binding shows the consolation screen, from which the login continues.
INSTANTIATE_TEST_SUITE_P(Draws, WeChatFlowTest,
                         ::testing::Values(DrawCase{"prize", "hit", true}, DrawCase{"noprize", "miss", false},
                                           DrawCase{"drawfails", "fail", false}),
                         [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

} // namespace
