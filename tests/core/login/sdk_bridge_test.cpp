// The engine bridge's account handling on the real engine frame over the fake user agent: the start and the
// token before the account set, the account states that move the login status, logout, the hand-over of
// messages and delivery results, and the re-login after "not online".
#include "core_test_engine.h"
#include "login_fixtures.h"
#include "ol_test_wait.h"

#include "Base/OLEvents.h"
#include "Base/OLMainThread.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"
#include "pjsip-ua/sip_inv.h"

#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <future>
#include <pthread.h>
#include <set>
#include <gtest/gtest.h>

using namespace logintest;

namespace {

class SdkBridgeTest : public ::testing::Test {
protected:
    SdkBridgeTest() : engine(dir.path()), sdk({.receiver = &receiver})
    {
        sdk.setEngineAccount(&account);
        sdk.setEngineSettings(&settings);
    }

    // What the bridge hands back on the main thread.
    struct Receiver : OLMessageReceiver {
        explicit Receiver(SdkBridgeTest* t) : test(t) {}
        SdkBridgeTest* test;
        void receiveSipNotice(const OLOriginalSipNoticePtr& n) override
        {
            test->notices.push_back(n);
            test->handOverOnMain = test->handOverOnMain && ol::isMainThread();
        }
        void receiveSendResult(const OLMessageSendResultPtr& r) override
        {
            test->results.push_back(r);
            test->handOverOnMain = test->handOverOnMain && ol::isMainThread();
        }
    };

    // The account the bridge registers: the test's, with its password.
    struct Account final : OLEngineAccount {
        explicit Account(SdkBridgeTest* t) : test(t) {}
        SdkBridgeTest* test;
        QString token() const override { return QStringLiteral("tok-1"); }
        QString userId() const override { return QStringLiteral("10001"); }
        QString mobile() const override { return QString(); }
        QString password() const override { return test->password; }
        qint64 serverTime() const override { return 1'700'000'123'000; }
    };
    // The engine's settings: the test's network, SIP domain, files and discovery address; the rest the session's.
    struct Settings final : OLSessionEngineSettings {
        explicit Settings(SdkBridgeTest* t) : OLSessionEngineSettings(nullptr, nullptr), test(t) {}
        SdkBridgeTest* test;
        int networkStatus() const override { return test->network; }
        QString sipServer() const override { return QStringLiteral("sip.example.test"); }
        QString logFilePath() const override { return test->dir.filePath(QStringLiteral("engine.txt")); }
        QString jsonConfigPath() const override { return test->dir.filePath(QStringLiteral("engine.json")); }
        QString gslbServer() const override { return QStringLiteral("127.0.0.1:1"); }
    };

    void SetUp() override
    {
        login.setSdkManager(&sdk);
        login.setClock(std::make_unique<ManualClock>(clock));
        login.setLoginAccount(OLLoginAccount::initWithPassport(QStringLiteral("13800000000"), QStringLiteral("pw-1")));
    }
    void TearDown() override { sdk.sdkDestroy(); }

    // The login manager's part up to the SIP registration: status 1, then the bridge registers.
    void startLogin()
    {
        OLLoginManagerTestAccess::move(login, OLLoginStatus::LoggingIn);
        sdk.sdkLogin();
    }
    bool waitStatus(OLLoginStatus status)
    {
        return oltest::waitUntil([&] { return login.currentLoginStatus() == status; });
    }
    // Reads the fake user agent's records under its lock.
    template <class F>
    auto ua(F f)
    {
        std::lock_guard l(engine.ua.mutex);
        return f(engine.ua);
    }
    size_t deleted() { return ua([](auto& u) { return u.deleted.size(); }); }
    size_t added()
    {
        std::lock_guard l(engine.ua.mutex);
        return engine.ua.added.size();
    }
    int lastAccountId() { return int(added()) - 1; } // the fake numbers accounts from 0
    // A registration outcome from a thread of the user agent's own, as the SIP stack gives it.
    void registrar(int code, int expires = 3600)
    {
        EngineUaRegState st;
        st.code = code;
        st.expires = expires;
        EngineUserAgentObserver* observer = nullptr;
        {
            std::lock_guard l(engine.ua.mutex);
            observer = engine.ua.observer;
        }
        ASSERT_NE(observer, nullptr);
        const int id = lastAccountId();
        std::thread([observer, id, st] { observer->onUaRegState(id, st); }).join();
    }
    void holdRegistrations() { ua([](auto& u) { u.on_force_reg = nullptr; return 0; }); }
    bool loggedIn()
    {
        sdk.initialize();
        startLogin();
        return waitStatus(OLLoginStatus::LoggedIn);
    }

    QTemporaryDir dir;
    oltest::CoreTestEngine engine;
    int network = 2;
    QString password = QStringLiteral("pw-1");
    std::shared_ptr<ManualClock::State> clock = std::make_shared<ManualClock::State>();
    OLLoginManager login;
    std::vector<OLOriginalSipNoticePtr> notices;
    std::vector<OLMessageSendResultPtr> results;
    bool handOverOnMain = true;
    Receiver receiver{this};
    Account account{this};
    Settings settings{this};
    SDKManager sdk;
    EventRecorder events{OLEventLoginStatusChanged};
};

TEST_F(SdkBridgeTest, LoginStartsEngineHandsTokenThenAccountAndReachesTwoOnlyOnRegistration)
{
    holdRegistrations();
    sdk.initialize();
    startLogin();
    ASSERT_TRUE(oltest::waitUntil([&] { return ua([](auto& u) { return !u.force_reg.empty(); }); }));
    {
        std::lock_guard l(engine.ua.mutex);
        EXPECT_TRUE(engine.ua.started);
        EXPECT_EQ(engine.ua.ext_token, "r=\"sip.example.test\", t=\"tok-1\"");
        const EngineSdkAccountConfiguration& a = engine.ua.added.back();
        EXPECT_EQ(a.userId, "10001");
        EXPECT_EQ(a.accountNumber, "10001");
        EXPECT_EQ(a.password, "pw-1");
        EXPECT_EQ(a.sipServer, "sip.example.test");
    }
    ASSERT_TRUE(oltest::waitUntil([&] { return sdk.getCurrentEngineAccount() != nullptr; }));
    EXPECT_EQ(sdk.getCurrentEngineAccount()->accountState, OLSipAccountRegistering);
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingIn);

    registrar(200);
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 2; }));
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 2}));
    const auto args = loginStatusOf(&events.posts.back()).value_or(OLLoginStatusChangedArgs());
    EXPECT_EQ(args.oldLoginStatus, OLLoginStatus::LoggingIn);
    EXPECT_EQ(args.preOldLoginStatus, OLLoginStatus::LoggedOut);
}

TEST_F(SdkBridgeTest, GuestWithoutPasswordRegistersWithTheTokenAlone)
{
    password.clear();
    ASSERT_TRUE(loggedIn());
    std::lock_guard l(engine.ua.mutex);
    EXPECT_TRUE(engine.ua.added.back().password.empty());
    EXPECT_TRUE(engine.ua.added.back().credentials.empty());
    EXPECT_FALSE(engine.ua.ext_token.empty());
}

TEST_F(SdkBridgeTest, MainNeverWaitsForTheEngineStart)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ua([released](auto& u) { u.on_start = [released] { released.wait(); }; return 0; });
    sdk.initialize();
    startLogin(); // returns while the start is held on the queue
    oltest::drainEvents();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingIn);
    EXPECT_EQ(added(), 0u);
    release.set_value();
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

TEST_F(SdkBridgeTest, EngineNotStartedAtInitializeIsStartedByTheLogin)
{
    network = 0;
    sdk.initialize(); // skipped: no network
    oltest::drainEvents();
    EXPECT_FALSE(ua([](auto& u) { return u.started; }));
    network = 2;
    startLogin();
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

TEST_F(SdkBridgeTest, UnreachableNetworkSkipsTheStartAndTheStatusWaitsForAReport)
{
    network = 0;
    sdk.initialize();
    startLogin();
    sdk.waitForQueue();
    oltest::drainEvents();
    EXPECT_FALSE(ua([](auto& u) { return u.started; }));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingIn);
}

// The service refusing the account (401, 403) is told as such: no network failure, trying later would not help.
TEST_F(SdkBridgeTest, RefusedRegistrationReturnsToTheEarlierStatusWithError)
{
    engine.registerAccounts = false;
    sdk.initialize();
    for (const int code : {403, 401}) {
        SCOPED_TRACE(code);
        engine.refusal = code;
        const size_t before = events.posts.size();
        startLogin();
        ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == before + 2; }));
        EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
        EXPECT_EQ(sdk.getCurrentEngineAccount(), nullptr);
        const OLAsyncResult& failed = events.posts.back();
        EXPECT_FALSE(failed.successed());
        EXPECT_EQ(failed.error().code(), OLErrorLogin);
        EXPECT_EQ(failed.error().getDescription(), QStringLiteral("用户登录失败，服务器拒绝了该帐号，请重新登录！"));
    }
}

TEST_F(SdkBridgeTest, LoginWithoutRegistrationEndsAtTheTimeOutWithAVisibleError)
{
    holdRegistrations();
    sdk.initialize();
    startLogin();
    ASSERT_TRUE(oltest::waitUntil([&] { return added() == 1; })) << "the engine is given the account";
    EXPECT_EQ(clock->logoutMs, OLLoginManager::kLoginTimeoutMs);
    ASSERT_TRUE(clock->logoutFire) << "a login runs against the time-out";
    clock->logoutFire();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 2; }));
    EXPECT_FALSE(events.posts.back().successed());
    EXPECT_EQ(events.posts.back().error().getDescription(), QStringLiteral("网络无法连接，请稍后再试"));

    // A registration that completes after the time-out is undone; a login that finishes stops the timer.
    registrar(200);
    ASSERT_TRUE(oltest::waitUntil([&] { return deleted() >= 1; })) << "the late registration is removed";
    ASSERT_TRUE(oltest::waitUntil([&] { return sdk.getCurrentEngineAccount() == nullptr; }))
        << "the bridge lets the removed account go";
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
    startLogin();
    ASSERT_TRUE(clock->logoutFire);
    ASSERT_TRUE(oltest::waitUntil([&] { return added() == 2; }));
    registrar(200);
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    EXPECT_FALSE(clock->logoutFire);
}

// The bridge deletes an account on its own (a registration that completed after the login's time-out) or for
// a logout, and a new login starts before the engine's removal report is back: that report belongs to the old
// account and must not end the new login.
TEST_F(SdkBridgeTest, RemovalAskedForBeforeANewLoginDoesNotEndIt)
{
    // Waits for the engine to delete the account without running the event loop, so that its removal report
    // stays queued for main until the next login has started.
    auto deletedWithoutEvents = [&](size_t n) { return oltest::pumpUntil([&] { return deleted() >= n; }, oltest::sleepStep); };
    auto loginAgain = [&] {
        const size_t before = added();
        startLogin();
        // The new account's first report comes after the old one's removal report.
        ASSERT_TRUE(oltest::waitUntil([&] {
            const EngineSdkAccountInformation* a = sdk.getCurrentEngineAccount();
            return added() == before + 1 && a && a->accountConfiguration.accountId == lastAccountId();
        }));
        EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingIn) << "the old account's removal failed the login";
        registrar(200);
        ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    };

    // A login times out; its registration completes afterwards and the bridge deletes that account.
    holdRegistrations();
    sdk.initialize();
    startLogin();
    ASSERT_TRUE(oltest::waitUntil([&] { return sdk.getCurrentEngineAccount() != nullptr; }));
    ASSERT_TRUE(clock->logoutFire);
    clock->logoutFire();
    ASSERT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
    auto late = std::unique_ptr<EngineSdkAccountInformation>(sdk.getCurrentEngineAccount()->copy());
    late->accountState = OLSipAccountRegistered;
    sdk.processSdkAccountStateChanged(std::move(late));
    ASSERT_TRUE(deletedWithoutEvents(1));
    loginAgain();

    // A logout, and at once a login.
    OLError error;
    ASSERT_TRUE(login.asyncLogout(&error));
    ASSERT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingOut);
    ASSERT_TRUE(deletedWithoutEvents(2));
    loginAgain();

    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 7; }));
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 0, 1, 2, 4, 1, 2}));
    for (size_t i : {2u, 3u, 5u, 6u})
        EXPECT_TRUE(events.posts[i].successed()) << i;
}

TEST_F(SdkBridgeTest, LossWhileLoggedInGoesOfflineAndRegistrationComesBackThroughOne)
{
    ASSERT_TRUE(loggedIn());

    // Unregistered (an answer with expires 0) while logged in: the account and the status stay.
    int notRegistered = 0;
    sdk.setAccountStateSink([&](int state, int reason, bool requested) {
        notRegistered += state == OLSipAccountNotRegistered;
        return login.processSipAccountState(state, reason, requested);
    });
    registrar(200, 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return notRegistered == 1; }));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedIn);
    EXPECT_NE(sdk.getCurrentEngineAccount(), nullptr);

    // Lost: offline, the account goes.
    registrar(408);
    ASSERT_TRUE(waitStatus(OLLoginStatus::Offline));
    EXPECT_EQ(sdk.getCurrentEngineAccount(), nullptr);

    registrar(200);
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    ASSERT_TRUE(oltest::waitUntil([&] { return events.posts.size() == 5; }));
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 2, 8, 1, 2}));
}

TEST_F(SdkBridgeTest, ReportsForAnotherOrUnknownAccountAreIgnored)
{
    auto report = [](int state, int accountId) {
        auto info = std::make_unique<EngineSdkAccountInformation>();
        info->accountConfiguration.accountId = accountId;
        info->accountState = state;
        return info;
    };
    OLLoginManagerTestAccess::move(login, OLLoginStatus::LoggingIn);
    sdk.processSdkAccountStateChanged(report(OLSipAccountFailed, 7)); // no stored account yet
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingIn);
    sdk.processSdkAccountStateChanged(report(OLSipAccountRegistering, 7));
    sdk.processSdkAccountStateChanged(report(OLSipAccountNotRegistered, 8));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingIn);
    ASSERT_NE(sdk.getCurrentEngineAccount(), nullptr);
    EXPECT_EQ(sdk.getCurrentEngineAccount()->accountConfiguration.accountId, 7);
}

TEST_F(SdkBridgeTest, RegistrationCompletingAfterLogoutIsUndone)
{
    holdRegistrations();
    sdk.initialize();
    startLogin();
    ASSERT_TRUE(oltest::waitUntil([&] { return sdk.getCurrentEngineAccount() != nullptr; }));
    OLError error;
    login.asyncLogout(&error); // from 1: straight to 0
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
    registrar(200);
    EXPECT_TRUE(oltest::waitUntil([&] { return deleted() > 0; }));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
}

TEST_F(SdkBridgeTest, LogoutGoesThroughFourToZeroOnTheEnginesReportOrTheTimer)
{
    ASSERT_TRUE(loggedIn());
    OLError error;
    ASSERT_TRUE(login.asyncLogout(&error));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggingOut);
    EXPECT_EQ(clock->logoutMs, 2000);
    // The engine confirms the deletion first: 0, and the timer is off.
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedOut));
    EXPECT_FALSE(clock->logoutFire);
    EXPECT_EQ(deleted(), 1u);
    EXPECT_EQ(sdk.getCurrentEngineAccount(), nullptr);

    // The timer first this time: 0 before the engine's report, which then changes nothing.
    startLogin();
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    login.asyncLogout(&error);
    ASSERT_TRUE(clock->logoutFire);
    clock->logoutFire();
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
    EXPECT_TRUE(oltest::waitUntil([&] { return sdk.getCurrentEngineAccount() == nullptr; }));
    EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedOut);
}

TEST_F(SdkBridgeTest, LogOutWithoutStoredAccountDoesNothing)
{
    sdk.initialize();
    sdk.waitForQueue();
    sdk.sdkLogOut();
    oltest::drainEvents();
    EXPECT_EQ(deleted(), 0u);
}

TEST_F(SdkBridgeTest, SendWithoutAccountFailsAtOnce)
{
    OLError error;
    EXPECT_EQ(sdk.asyncSendMessage(QStringLiteral("10002"), QStringLiteral("hi"), QStringLiteral("text/plain"), &error), -1);
    EXPECT_EQ(error.code(), OLErrorSendInstantMessage);
    EXPECT_EQ(error.getDescription(), QStringLiteral("网络无法连接，请稍后再试"));
}

TEST_F(SdkBridgeTest, IncomingMessageIsHandedToMainWithTheMissingFieldsFilled)
{
    ASSERT_TRUE(loggedIn());
    EngineUaIncomingIm im;
    im.from_number = "10002";
    im.content_type = "text/html-fragment-1.0";
    im.body = "你好";
    im.message_tid = "cid-1@x12";
    EngineUserAgentObserver* observer = ua([](auto& u) { return u.observer; });
    std::thread([observer, im] { observer->onUaIncomingIm(0, im); }).join();
    ASSERT_TRUE(oltest::waitUntil([&] { return !notices.empty(); }));
    const OLOriginalSipNotice& n = *notices.front();
    EXPECT_TRUE(handOverOnMain);
    EXPECT_EQ(n.fromUserId(), QStringLiteral("10002"));
    EXPECT_EQ(n.body(), QStringLiteral("你好"));
    EXPECT_EQ(n.type(), QStringLiteral("text/html-fragment-1.0"));
    EXPECT_EQ(n.messageTid(), QStringLiteral("cid-1@x12"));
    EXPECT_EQ(n.destId(), QStringLiteral("10001"));        // none given: the own user id
    EXPECT_EQ(n.serverTime(), qint64(1'700'000'123'000));  // none given: the login manager's clock
}

TEST_F(SdkBridgeTest, NotOnlineFailuresRegisterAgainThenDeleteAndRegisterAndCountAnew)
{
    ASSERT_TRUE(loggedIn());
    // The account states the bridge reports, seen on their way to the login manager.
    std::vector<int> states;
    sdk.setAccountStateSink([&](int state, int reason, bool requested) {
        states.push_back(state);
        return login.processSipAccountState(state, reason, requested);
    });
    EngineUserAgentObserver* observer = ua([](auto& u) { return u.observer; });
    auto accountId = [&] { return sdk.getCurrentEngineAccount() ? sdk.getCurrentEngineAccount()->accountConfiguration.accountId : -1; };
    // Sends a text, fails it with REASON and waits until the result is handed over and, when RELOGIN, the
    // account is registered again under a new id.
    auto fail = [&](const std::string& reason, bool relogin) {
        const int before = accountId();
        OLError error;
        const int id = sdk.asyncSendMessage(QStringLiteral("10002"), QStringLiteral("secret body"),
                                            QStringLiteral("text/plain"), &error);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(oltest::waitUntil(
            [&] { return ua([&](auto& u) { return !u.sent.empty() && u.sent.back().local_id == id; }); }));
        EngineUaImStatus st;
        st.local_id = id;
        st.code = 480;
        st.reason = reason;
        st.to_number = "10002";
        st.body = "secret body";
        const size_t handed = results.size();
        std::thread([observer, st, before] { observer->onUaImStatus(before, st); }).join();
        ASSERT_TRUE(oltest::waitUntil([&] { return results.size() == handed + 1; }));
        if (relogin) {
            ASSERT_TRUE(oltest::waitUntil([&] {
                const EngineSdkAccountInformation* a = sdk.getCurrentEngineAccount();
                return a && a->accountConfiguration.accountId != before && a->accountState == OLSipAccountRegistered;
            }));
        }
        EXPECT_EQ(login.currentLoginStatus(), OLLoginStatus::LoggedIn);
    };
    const size_t sets = added();
    fail("ERROR_00222", false); // another reason: nothing
    sdk.waitForQueue();
    EXPECT_EQ(added(), sets);
    fail("Temporarily not online", true); // registration only
    EXPECT_EQ(added(), sets + 1);
    EXPECT_EQ(std::count(states.begin(), states.end(), OLSipAccountNotRegistered), 0);
    fail("not online", true); // deletion, then registration
    EXPECT_EQ(added(), sets + 2);
    EXPECT_EQ(std::count(states.begin(), states.end(), OLSipAccountNotRegistered), 1);
    fail("not online", true); // counted anew: registration only
    EXPECT_EQ(added(), sets + 3);
    EXPECT_EQ(std::count(states.begin(), states.end(), OLSipAccountNotRegistered), 1);
    EXPECT_TRUE(handOverOnMain);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results.back()->isSuccess());
    EXPECT_EQ(results.back()->reason(), QStringLiteral("not online"));
    EXPECT_EQ(results.back()->content(), QStringLiteral("secret body"));
    EXPECT_EQ(results.back()->localId().toInt(), ua([](auto& u) { return u.sent.back().local_id; }));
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

// The call half of the bridge with the call manager on top: the test plays the SIP side through the fake
// user agent, from a thread of its own as the SIP stack would.
class SdkCallsTest : public SdkBridgeTest {
protected:
    void SetUp() override
    {
        SdkBridgeTest::SetUp();
        calls.setSdkManager(&sdk);
        // The bridge's hand-over to the call manager runs where the engine reports: its event thread.
        hop.test = this;
        hop.next = sdk.callEventSink();
        sdk.setCallEventSink(&hop);
        calls.eventCallStatusChange().attachBlock(
            [this](const OLNotification& n) {
                eventsOnMain = eventsOnMain && ol::isMainThread();
                statuses.push_back(n.object() ? *n.object() : OLAsyncResult());
            },
            &owner);
        calls.eventNetworkIndication().attachBlock(
            [this](const OLNotification& n) {
                eventsOnMain = eventsOnMain && ol::isMainThread();
                levels.push_back(n.object()->result().value<OLNetworkIndicationArgsPtr>()->indication());
            },
            &owner);
        ASSERT_TRUE(loggedIn());
    }
    // Notes the thread of each hand-over, then passes it on to the call manager.
    struct HopWatch final : OLCallEventSink {
        SdkCallsTest* test = nullptr;
        OLCallEventSink* next = nullptr;
        void doCallStatusChange(const OLCallInfoPtr& info, bool ok, const OLError* e) override
        {
            test->noteHopThread();
            next->doCallStatusChange(info, ok, e);
        }
        void doNetworkIndication(int level) override
        {
            test->noteHopThread();
            next->doNetworkIndication(level);
        }
    };
    HopWatch hop;
    void noteHopThread()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard l(hopMutex);
        hopThreads.insert(name);
    }
    EngineUserAgentObserver* observer() { return ua([](auto& u) { return u.observer; }); }
    // One report of the user agent, from a thread of its own.
    void uaCallState(int callId, int invState, int code = 0, const std::string& reason = {})
    {
        EngineUaCallState st;
        st.call_id = callId;
        st.inv_state = invState;
        st.code = code;
        st.reason = reason;
        st.peer_final = code != 0;
        EngineUserAgentObserver* o = observer();
        std::thread([o, st] { o->onUaCallState(st); }).join();
    }
    void uaIncoming(int callId, const std::string& from)
    {
        EngineUaIncomingCall in;
        in.call_id = callId;
        in.from_number = from;
        in.to_number = "10001";
        EngineUserAgentObserver* o = observer();
        std::thread([o, in] { o->onUaIncomingCall(0, in); }).join();
    }
    int lastStatus() const { return statuses.empty() ? -1 : statuses.back().result().value<OLCallInfoPtr>()->callStatus(); }
    bool waitStatusCount(size_t n) { return oltest::waitUntil([&] { return statuses.size() >= n; }); }
    // The user agent's call of a make or answer, by kind, in order.
    std::vector<int> opCalls(const std::string& what)
    {
        std::vector<int> out;
        for (const auto& op : engine.ua.ops(what))
            out.push_back(op.call_id);
        return out;
    }

    OLCallManager calls;
    QObject owner;
    std::vector<OLAsyncResult> statuses;
    std::vector<int> levels;
    bool eventsOnMain = true;
    std::mutex hopMutex;
    std::set<std::string> hopThreads;
};

TEST_F(SdkBridgeTest, CallWithoutARunningEngineReportsItsEndToTheCallManager)
{
    OLCallManager calls;
    calls.setSdkManager(&sdk);
    std::vector<OLAsyncResult> statuses;
    QObject owner;
    calls.eventCallStatusChange().attachBlock(
        [&](const OLNotification& n) { statuses.push_back(n.object() ? *n.object() : OLAsyncResult()); }, &owner);
    OLError error;
    calls.asyncMakeCall(QStringLiteral("10002"), false, &error);
    ASSERT_TRUE(oltest::waitUntil([&] { return !statuses.empty(); }));
    EXPECT_FALSE(statuses.back().successed());
    EXPECT_EQ(statuses.back().result().value<OLCallInfoPtr>()->callStatus(), 8);
    EXPECT_EQ(statuses.back().error().code(), OLErrorCallEnded + 3);
    EXPECT_FALSE(sdk.isCalling());
}

TEST_F(SdkCallsTest, OutgoingCallStatesHopThroughTheEventThreadToMainAndSetIsCallingAndIsTalking)
{
    OLError error;
    EXPECT_EQ(calls.asyncMakeCall(QString(), false, &error), -1);
    EXPECT_EQ(error.code(), OLErrorCallInvalidNumber);

    const qint64 id = calls.asyncMakeCall(QStringLiteral("10002"), true, &error);
    ASSERT_GT(id, 0);
    // Just placed (engine state 0): already calling.
    EXPECT_TRUE(sdk.isCalling());
    EXPECT_FALSE(sdk.isTalking());
    ASSERT_TRUE(oltest::waitUntil([&] { return opCalls("make").size() == 1; }));
    const int callId = opCalls("make").front();

    struct {
        int invState, code;
        int status;
        bool calling, talking;
    } steps[] = {
        {PJSIP_INV_STATE_CALLING, 0, 2, true, false},
        {PJSIP_INV_STATE_EARLY, 180, 3, true, false},
        {PJSIP_INV_STATE_CONFIRMED, 200, 4, false, true},
        {PJSIP_INV_STATE_DISCONNECTED, 200, 5, false, false},
    };
    size_t n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        uaCallState(callId, step.invState, step.code);
        ASSERT_TRUE(waitStatusCount(++n));
        const OLCallInfoPtr info = statuses.back().result().value<OLCallInfoPtr>();
        EXPECT_EQ(info->callID(), id);
        EXPECT_TRUE(info->withVideo());
        EXPECT_EQ(info->remoteNumber(), QStringLiteral("10002"));
        EXPECT_EQ(info->callStatus(), step.status);
        EXPECT_TRUE(statuses.back().successed());
        EXPECT_EQ(sdk.isCalling(), step.calling);
        EXPECT_EQ(sdk.isTalking(), step.talking);
        if (step.status == 4) {
            // The network quality of the connected call goes the same way.
            EngineUserAgentObserver* o = observer();
            std::thread([o] { o->onUaNetworkIndication(2); }).join();
            ASSERT_TRUE(oltest::waitUntil([&] { return !levels.empty(); }));
            EXPECT_EQ(levels, std::vector<int>{2});
        }
    }
    const qint64 second = calls.asyncMakeCall(QStringLiteral("10003"), false, &error);
    ASSERT_TRUE(oltest::waitUntil([&] { return opCalls("make").size() == 2; }));
    // A refused call reaches the call manager as a failure with its error.
    uaCallState(opCalls("make").back(), PJSIP_INV_STATE_DISCONNECTED, 603, "Decline");
    ASSERT_TRUE(waitStatusCount(n + 1));
    EXPECT_EQ(statuses.back().result().value<OLCallInfoPtr>()->callID(), second);
    EXPECT_EQ(lastStatus(), 14);
    EXPECT_FALSE(statuses.back().successed());
    EXPECT_EQ(statuses.back().error().code(), OLErrorCallEnded + 9);

    EXPECT_TRUE(eventsOnMain);
    std::lock_guard l(hopMutex);
    ASSERT_EQ(hopThreads.size(), 1u);
    EXPECT_EQ(hopThreads.begin()->rfind("engine_sdk", 0), 0u) << *hopThreads.begin();
}

TEST_F(SdkCallsTest, IncomingCallDuringACallIsEndedAtOnceAndDoesNotTakeOverAnswerOrHangUp)
{
    OLError error;
    const qint64 first = calls.asyncMakeCall(QStringLiteral("10002"), false, &error);
    ASSERT_TRUE(oltest::waitUntil([&] { return opCalls("make").size() == 1; }));
    const int firstCall = opCalls("make").front();
    uaCallState(firstCall, PJSIP_INV_STATE_CALLING);
    uaCallState(firstCall, PJSIP_INV_STATE_EARLY, 180);
    ASSERT_TRUE(waitStatusCount(2));

    // Another caller rings while ours rings back: it is refused busy at once, its status still reported.
    uaIncoming(7, "10009");
    ASSERT_TRUE(oltest::waitUntil([&] { return opCalls("hangup") == std::vector<int>{7}; }));
    EXPECT_EQ(engine.ua.ops("hangup").front().code, 486) << "the caller hears busy";
    ASSERT_TRUE(waitStatusCount(3));
    const OLCallInfoPtr newcomer = statuses.back().result().value<OLCallInfoPtr>();
    EXPECT_EQ(newcomer->callStatus(), 1);
    EXPECT_NE(newcomer->callID(), first);
    EXPECT_EQ(sdk.currentCall().callConfiguration.callLocalToken, first);

    // Our call stays the one that is answered... (connected here) and hung up.
    uaCallState(firstCall, PJSIP_INV_STATE_CONFIRMED, 200);
    ASSERT_TRUE(oltest::waitUntil([&] { return sdk.isTalking(); }));
    EXPECT_EQ(sdk.currentCall().callConfiguration.callLocalToken, first);
    calls.asyncHangup();
    ASSERT_TRUE(oltest::waitUntil([&] { return opCalls("hangup").size() == 2; }));
    EXPECT_EQ(opCalls("hangup").back(), firstCall);

    // Once ours has ended, the next incoming call is the stored one and is answered.
    uaCallState(firstCall, PJSIP_INV_STATE_DISCONNECTED, 200);
    uaCallState(7, PJSIP_INV_STATE_DISCONNECTED, 603);
    uaIncoming(8, "10010");
    ASSERT_TRUE(oltest::waitUntil([&] { return lastStatus() == 1 && sdk.isCalling(); }));
    calls.asyncAnswerCall();
    ASSERT_TRUE(oltest::waitUntil([&] { return opCalls("answer").size() >= 2; }));
    EXPECT_EQ(opCalls("answer").back(), 8);
    EXPECT_EQ(opCalls("hangup").size(), 2u);
}

TEST(SdkBridgeTables, ConvertFormatOnlyConvertsFramesThatFit)
{
    // A 4x2 white frame in planar YUV 4:2:0: Y 255, U and V 128.
    std::vector<std::uint8_t> yuv(4 * 2 * 3 / 2, 128);
    std::fill(yuv.begin(), yuv.begin() + 8, 255);
    struct {
        const char* name;
        int width, height;
        intptr_t format;
        int length, dstLen;
        bool converted;
    } cases[] = {
        {"fits", 4, 2, 2, 12, 32, true},
        {"other format", 4, 2, 3, 12, 32, false},
        {"odd width", 3, 2, 2, 12, 32, false},
        {"odd height", 4, 1, 2, 12, 32, false},
        {"zero width", 0, 2, 2, 12, 32, false},
        {"negative height", 4, -2, 2, 12, 32, false},
        {"short source", 4, 2, 2, 11, 32, false},
        {"short destination", 4, 2, 2, 12, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _OLVideoDataInfo info;
        info.width = c.width;
        info.height = c.height;
        info.format = c.format;
        info.data = yuv.data();
        info.length = c.length;
        std::vector<std::uint8_t> dst(std::size_t(c.dstLen), 0xab); // exactly as long as said
        EXPECT_EQ(SDKManager::convertFormat(info, dst.data(), c.dstLen), c.converted);
        if (c.converted) {
            for (int px = 0; px < 8; ++px)
                EXPECT_GE(dst[px * 4], 250) << px; // white, blue byte first
        } else {
            EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](std::uint8_t b) { return b == 0xab; }));
        }
    }
    // Widths that are no multiple of the converter's block: nothing is written past width*height*4 (the
    // converter is not instrumented, so a guard area shows what the address sanitizer cannot).
    for (int width = 2; width <= 66; width += 2) {
        SCOPED_TRACE(width);
        const int height = 2 + width % 4;
        std::vector<std::uint8_t> src(std::size_t(width * height * 3 / 2), 128);
        const std::size_t frame = std::size_t(width * height * 4);
        std::vector<std::uint8_t> dst(frame + 512, 0xab);
        _OLVideoDataInfo info;
        info.width = width;
        info.height = height;
        info.format = 2;
        info.data = src.data();
        info.length = int(src.size());
        EXPECT_TRUE(SDKManager::convertFormat(info, dst.data(), int(frame)));
        EXPECT_TRUE(std::all_of(dst.begin() + std::ptrdiff_t(frame), dst.end(), [](std::uint8_t b) { return b == 0xab; }));
    }
}

} // namespace
