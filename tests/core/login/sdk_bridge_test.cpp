// The engine bridge's account handling, driven through a double of the engine: registration after login,
// the account-state reports that move the login status, and logout.
#include "login_fixtures.h"
#include "ol_test_wait.h"

#include "Base/OLEvents.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"

#include <gtest/gtest.h>

using namespace logintest;

namespace {

class SdkBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_shared<FakeEngine>();
        SDKManager::Environment env;
        env.networkStatus = [this] { return network; };
        env.ownUserId = [] { return QStringLiteral("10001"); };
        env.sipServer = [] { return QStringLiteral("sip.example.test"); };
        sdk.setEnvironment(env);
        engine->onStarted = [this] { sdk.onEngineStateChange(1); };
        sdk.setEngine(engine);
        sdk.setLoginManager(&login);
        login.setSdkManager(&sdk);
        login.setClock(std::make_unique<ManualClock>(clock));
        login.setLoginAccount(OLLoginAccount::initWithPassport(QStringLiteral("13800000000"), QStringLiteral("pw-1")));
    }

    // The login manager's part up to the SIP registration: status 1, then the bridge registers.
    void startLogin()
    {
        login.doLoginStateChange(OLLoginStatusLoggingIn, true, nullptr);
        sdk.sdkLogin();
        sdk.waitForQueue();
    }

    void report(int state, int accountId = 7)
    {
        SDKAccountInformation info;
        info.config.accountId = accountId;
        info.config.userId = "10001";
        info.state = state;
        info.reason = state == 0 ? 408 : 0;
        // From a thread of the engine's own, as the engine does.
        std::thread([this, info] { sdk.onAccountStateChange(info); }).join();
        oltest::drainEvents();
    }

    int network = 2;
    std::shared_ptr<ManualClock::State> clock = std::make_shared<ManualClock::State>();
    std::shared_ptr<FakeEngine> engine;
    OLLoginManager login;
    SDKManager sdk;
    EventRecorder events{OLEventLoginStatusChanged};
};

TEST_F(SdkBridgeTest, LoginStartsEngineThenSetsAccountOnTheQueueAndReachesTwoOnlyOnReport)
{
    sdk.initialize();
    startLogin();
    const auto calls = engine->calls();
    ASSERT_EQ(engine->ops(), (std::vector<std::string>{"engineInit", "accountSet"}));
    for (const auto& c : calls)
        EXPECT_FALSE(c.onMainThread) << c.op;
    EXPECT_EQ(calls.back().account.userId, "10001");
    EXPECT_EQ(calls.back().account.accountNumber, "10001");
    EXPECT_EQ(calls.back().account.password, "pw-1");
    EXPECT_EQ(calls.back().account.sipServer, "sip.example.test");

    oltest::drainEvents();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggingIn);
    report(SDKAccountStateRegistering);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggingIn);
    report(SDKAccountStateRegistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedIn);
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 2; }));
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 2}));
    const auto args = events.posts.back().result().value<OLLoginStatusChangedArgs>();
    EXPECT_EQ(args.oldLoginStatus, 1);
    EXPECT_EQ(args.preOldLoginStatus, 0);
}

TEST_F(SdkBridgeTest, EngineNotRunningAtLoginIsStartedFirstOnTheSameQueue)
{
    network = 0;
    sdk.initialize(); // skipped: no network
    network = 2;
    startLogin();
    EXPECT_EQ(engine->ops(), (std::vector<std::string>{"engineInit", "accountSet"}));
}

TEST_F(SdkBridgeTest, UnreachableNetworkSkipsStartButStillQueuesAccountAndStatusWaitsForReport)
{
    network = 0;
    sdk.initialize();
    startLogin();
    EXPECT_EQ(engine->ops(), (std::vector<std::string>{"accountSet"}));
    oltest::drainEvents();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggingIn);
}

TEST_F(SdkBridgeTest, FailedRegistrationReturnsToEarlierStatusWithError)
{
    sdk.initialize();
    startLogin();
    report(SDKAccountStateRegistering);
    report(SDKAccountStateNotRegistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
    EXPECT_EQ(sdk.getCurrentEngineAccount(), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 2; }));
    const OLAsyncResult& failed = events.posts.back();
    EXPECT_FALSE(failed.successed());
    EXPECT_EQ(failed.error().code(), 10000000);
    EXPECT_EQ(failed.error().getDescription(), QStringLiteral("网络无法连接，请稍后再试"));
}

TEST_F(SdkBridgeTest, LoginWithoutRegistrationEndsAtTheTimeOutWithAVisibleError)
{
    sdk.initialize();
    startLogin();
    report(SDKAccountStateRegistering);
    EXPECT_EQ(clock->logoutMs, OLLoginManager::kLoginTimeoutMs);
    ASSERT_TRUE(clock->logoutFire) << "a login runs against the time-out";
    clock->logoutFire();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 2; }));
    EXPECT_FALSE(events.posts.back().successed());
    EXPECT_EQ(events.posts.back().error().getDescription(), QStringLiteral("网络无法连接，请稍后再试"));

    // A registration that completes after the time-out is undone; a login that finishes stops the timer.
    report(SDKAccountStateRegistered);
    EXPECT_EQ(engine->ops().back(), "accountDel");
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
    startLogin();
    ASSERT_TRUE(clock->logoutFire);
    report(SDKAccountStateRegistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedIn);
    EXPECT_FALSE(clock->logoutFire);
}

TEST_F(SdkBridgeTest, LossWhileLoggedInGoesOfflineAndRegistrationComesBackThroughOne)
{
    sdk.initialize();
    startLogin();
    report(SDKAccountStateRegistered);
    ASSERT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedIn);

    // Not registered (0) while logged in: the account and the status stay.
    report(SDKAccountStateNotRegistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedIn);
    EXPECT_NE(sdk.getCurrentEngineAccount(), nullptr);

    report(SDKAccountStateUnregistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusOffline);
    EXPECT_EQ(sdk.getCurrentEngineAccount(), nullptr);

    report(SDKAccountStateRegistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedIn);
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 5; }));
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 2, 8, 1, 2}));
}

TEST_F(SdkBridgeTest, ReportsForAnotherOrUnknownAccountAreIgnored)
{
    sdk.initialize();
    startLogin();
    report(SDKAccountStateUnregistered); // no stored account yet
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggingIn);
    report(SDKAccountStateRegistering, 7);
    report(SDKAccountStateNotRegistered, 8);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggingIn);
    ASSERT_NE(sdk.getCurrentEngineAccount(), nullptr);
    EXPECT_EQ(sdk.getCurrentEngineAccount()->config.accountId, 7);
}

TEST_F(SdkBridgeTest, RegistrationCompletingAfterLogoutIsUndone)
{
    sdk.initialize();
    startLogin();
    OLError error;
    login.asyncLogout(&error); // from 1: straight to 0
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
    report(SDKAccountStateRegistered);
    EXPECT_EQ(engine->ops().back(), "accountDel");
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
}

TEST_F(SdkBridgeTest, LogoutGoesThroughFourToZeroOnReportOrTimer)
{
    sdk.initialize();
    startLogin();
    report(SDKAccountStateRegistered);
    OLError error;
    ASSERT_TRUE(login.asyncLogout(&error));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggingOut);
    EXPECT_EQ(engine->ops().back(), "accountDel");
    EXPECT_EQ(clock->logoutMs, 2000);
    ASSERT_TRUE(clock->logoutFire);

    // The engine confirms first: 0, and the timer is off.
    report(SDKAccountStateUnregistered);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
    EXPECT_FALSE(clock->logoutFire);

    // No report this time: the timer brings 4 to 0.
    startLogin();
    report(SDKAccountStateRegistered);
    login.asyncLogout(&error);
    ASSERT_TRUE(clock->logoutFire);
    clock->logoutFire();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatusLoggedOut);
}

TEST_F(SdkBridgeTest, LogOutWithoutStoredAccountDoesNothing)
{
    sdk.sdkLogOut();
    EXPECT_TRUE(engine->ops().empty());
}

TEST(SdkBridgeTables, ServerTypeAndEngineNetType)
{
    struct {
        const char* address;
        int type;
    } servers[] = {{"", 5}, {"http://cfg.test-dev.example/", 5}, {"http://dev.example/", 6}, {"http://cfg.example/", 4}};
    for (const auto& s : servers)
        EXPECT_EQ(SDKManager::serverTypeForConfigAddress(QString::fromLatin1(s.address)), s.type) << s.address;
    struct {
        int app, carrier, engine;
    } nets[] = {{0, 3, 0}, {1, 0, 4}, {2, 3, 5}, {2, 2, 6}, {2, 1, 7}, {2, 4, 7}, {3, 0, 2}, {5, 0, 2}};
    for (const auto& n : nets)
        EXPECT_EQ(SDKManager::engineNetTypeFor(n.app, n.carrier), n.engine) << n.app << "/" << n.carrier;
}

} // namespace
