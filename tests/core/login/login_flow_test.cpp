// Login, registration, binding and logout against devserver, with the real engine frame over a fake user
// agent that registers every account it is given (the engine reports a deleted account unregistered).
#include "engine_at_exit.h"
#include "core_test_engine.h"
#include "devserver_harness.h"
#include "fixed_own_account.h"
#include "login_fixtures.h"
#include "test_pictures.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Base/OLLogManager.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLPicWallManager.h"
#include "Manager/SDKManager.h"
#include "EngineSdk/EngineSdk.h"
#include "Utils/OLAppInfo.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace logintest;

namespace {

// One devserver and one initialised registry for the test program.
struct Harness {
    // Members are built in declaration order, so the data folder and the server exist before the
    // constructor body uses their path and address. The engine is a pointer because it can be made
    // only after those settings are in place.
    QTemporaryDir root;
    oltest::DevServer server;
    std::unique_ptr<oltest::CoreTestEngine> engine;
    // Shared between the harness and the ManualClock handed to the login manager: the manager owns
    // the clock, while tests move time by writing to this state.
    std::shared_ptr<ManualClock::State> clock = std::make_shared<ManualClock::State>();

    // The order matters. The data root is set before persistentPath() is read for the engine, and
    // the devserver's addresses are in place before OLSession::start(). The body ends by waiting
    // up to 10 seconds for the "Login" endpoint to have an address, since the tests sign in
    // through it.
    Harness()
    {
        oltest::removeAtExit(root.path().toStdString()); // the harness is never destroyed
        server.removeFoldersAtExit();
        OLPersistentHelper::setDataRoot(root.path());
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), server.url("/config"));
        OLAppInfo::setValueForTesting(QStringLiteral("WXAuthAddress"), server.url(""));
        OLAppInfo::setValueForTesting(QStringLiteral("WXAppID"), QStringLiteral("wx-test-app"));
        OLAppInfo::setValueForTesting(QStringLiteral("WXSecret"), QStringLiteral("wx-test-secret"));
        engine = std::make_unique<oltest::CoreTestEngine>(OLPersistentHelper::persistentPath());
        oltest::destroyEngineAtExit();
        OLSession::start();
        // Without a usable network status a login is refused on the spot: ImmediateLoginErrors
        // shows 0 giving the no-network message, while 2 gets past that check to the account
        // checks.
        OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
        // From here on the registry's login manager reads time from the shared state, which is
        // what lets a test expect exact millisecond differences.
        login()->setClock(std::make_unique<ManualClock>(clock));
        oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 10000);
    }
    static OLLoginManager* login() { return OLFactory::GetInstance()->loginManager(); }
    static OLAccountManager* accounts() { return OLFactory::GetInstance()->accountManager(); }
    // The fake user agent's records, read under its lock.
    std::vector<EngineSdkAccountConfiguration> added()
    {
        // The list is returned by value, so a caller inspects a snapshot after the lock is
        // released, and back() on it refers to a temporary that lives to the end of the checking
        // expression. Back() needs a nonempty list, so a registration has to come first.
        std::lock_guard l(engine->ua.mutex);
        return engine->ua.added;
    }
    size_t deleted()
    {
        std::lock_guard l(engine->ua.mutex);
        return engine->ua.deleted.size();
    }
};

// The first call builds the harness and later calls return the same one. It is allocated and not
// deleted, so no destructor runs during static teardown; the cleanup registered in the constructor
// does that work instead.
Harness& harness()
{
    static Harness* h = new Harness();
    return *h;
}

// Runs an operation with a callback and waits for its result.
template <class Start>
OLAsyncResult await(Start start)
{
    // The callback writes here while waitUntil polls. An empty optional means no answer yet, which
    // keeps a failed answer distinct from a missing one.
    std::optional<OLAsyncResult> out;
    OLError error;
    // A refused start and a failed answer both come back as a failed result, so a test can check
    // error() without knowing whether the client or the service turned the request down. Tests
    // that care about the difference call the operation directly and check its bool.
    const bool sent = start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }), &error);
    if (!sent)
        return OLAsyncResult::failure(error);
    oltest::waitUntil([&] { return out.has_value(); }, 15000);
    // After 15 seconds without an answer the result is a failure with code -1 and the text "no
    // answer", so a stuck request shows up as a failed check instead of a hang.
    return out.value_or(OLAsyncResult::failure(OLMakeError(-1, {}, QStringLiteral("no answer"))));
}

// This polls the status of the registry's login manager, not the posted events. The status can
// change before its event arrives, so a test that compares event lists has to wait on its recorder
// as well.
bool waitStatus(OLLoginStatus status)
{
    return oltest::waitUntil([status] { return Harness::login()->currentLoginStatus() == status; }, 15000);
}

// The tests share one devserver, one registry and one data folder, and accounts registered by one
// test stay known to the server. A new test that registers therefore needs a mobile number of its
// own: registering a taken one is refused.
class LoginFlowTest : public ::testing::Test {
protected:
    // Brings the shared login manager back to LoggedOut, whatever the previous test left behind.
    // If that test stopped while logging out, the second asyncLogout() ends it at once; otherwise
    // the pending logout callback in the manual clock is fired, when there is one, instead of
    // letting real time pass.
    void SetUp() override
    {
        ASSERT_TRUE(h.server.isReady());
        h.engine->registerAccounts = true;
        if (login->currentLoginStatus() != OLLoginStatus::LoggedOut) {
            login->asyncLogout(nullptr);
            if (h.clock->logoutFire)
                h.clock->logoutFire();
            ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedOut));
        }
        // Status posts of the logout above may still be queued. Delivering them now keeps them out
        // of the recorder that the next test creates.
        oltest::drainEvents();
    }

    // Asks the devserver's test route for the code it issued to this number, so it must run after
    // the send step. A reply without a "code" field gives an empty string, which the length check
    // in registerAccount() catches.
    QString smsCode(const QString& mobile)
    {
        return h.server.getJson(QStringLiteral("/test/sms?mobile=") + mobile).value("code").toString();
    }

    // The four registration steps; the last one signs the new account in.
    void registerAccount(const QString& mobile, const QString& password)
    {
        // The ASSERT macros need a function that returns void, and a failure leaves only this
        // helper, not the test that called it. Each step depends on the one before, so the helper
        // stops at the first failure.
        ASSERT_TRUE(await([&](auto cb, auto err) { return login->asyncRegister(mobile, cb, err); }).successed());
        EXPECT_FALSE(login->registerTicket().isEmpty());
        ASSERT_TRUE(
            await([&](auto cb, auto err) { return login->asyncSendMobileCodeForRegister(mobile, cb, err); }).successed());
        const QString code = smsCode(mobile);
        ASSERT_EQ(code.size(), 4);
        // The code, the ticket and the random code are kept in the fixture so that the
        // registration test can look for them in the log afterwards.
        lastSmsCode = code;
        lastTicket = login->registerTicket();
        const OLAsyncResult checked = await(
            [&](auto cb, auto err) { return login->asyncValidateMobileCodeForRegister(mobile, code, cb, err); });
        ASSERT_TRUE(checked.successed());
        // The third step answers with a random code as its result. The fourth step sends it along
        // with the chosen password, and an empty one is refused by the client.
        const QString randomCode = checked.result().toString();
        ASSERT_FALSE(randomCode.isEmpty());
        lastRandomCode = randomCode;
        ASSERT_TRUE(
            await([&](auto cb, auto err) { return login->asyncSaveUserPassword(randomCode, password, cb, err); })
                .successed());
        // Saving the password answers before the sign-in it sets off has finished, so the helper
        // waits here; callers can rely on a token and an account being present afterwards.
        ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    }

    // Unlike SetUp(), this does not touch the manual clock: the logout ends when the fake agent's
    // unregistration is reported.
    void logout()
    {
        login->asyncLogout(nullptr);
        ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedOut));
    }

    // Starts a login and waits for its outcome. It returns false when the login is refused at once
    // or nothing is settled in 15 seconds, and true for a failed login as well as a successful
    // one, so the caller must look at the last post. The recorder has to listen to
    // OLEventLoginStatusChanged.
    bool loginWith(const OLLoginAccountPtr& account, EventRecorder& events)
    {
        OLError error;
        if (!login->asyncLogin(account, &error))
            return false;
        // Only the newest post counts. With status 1 posted the wait goes on; a following 2, or a
        // post carrying an error, ends it. A post without status data falls back to default
        // arguments instead of dereferencing nothing.
        return oltest::waitUntil([&] {
            return !events.posts.empty()
                && (!events.posts.back().successed()
                    || loginStatusOf(&events.posts.back()).value_or(OLLoginStatusChangedArgs()).newLoginStatus
                           != OLLoginStatus::LoggingIn);
        }, 15000);
    }

    QString lastSmsCode;
    QString lastTicket;
    QString lastRandomCode;
    // Declared ahead of the two manager pointers because members are initialised in this order:
    // the harness has set up the session before the registry is asked for its managers.
    Harness& h = harness();
    OLLoginManager* login = Harness::login();
    OLAccountManager* accounts = Harness::accounts();
};

TEST_F(LoginFlowTest, RegistrationInFourStepsSignsInAndTheTokenServesTheNextRequest)
{
    // Created before the registration so that both status changes of the sign-in are caught.
    EventRecorder events(OLEventLoginStatusChanged);
    registerAccount(QStringLiteral("13900000001"), QStringLiteral("secret-1"));
    ASSERT_TRUE(oltest::waitUntil([&] { return events.statuses().size() >= 2; }));
    // The numbers are those of OLLoginStatus: 1 is LoggingIn and 2 is LoggedIn. Comparing the
    // whole list also rules out a repeated or extra change.
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(login->token().isEmpty());
    ASSERT_TRUE(accounts->account());
    EXPECT_EQ(accounts->account()->mobile(), QStringLiteral("13900000001"));
    const QString userId = accounts->account()->userId();
    EXPECT_FALSE(userId.isEmpty());
    // The engine account is built from the login: the agent must see the service's user id and the
    // password just chosen, not the mobile number.
    EXPECT_EQ(h.added().back().userId, userId.toStdString());
    EXPECT_EQ(h.added().back().password, "secret-1");

    // No secret of the registration reached the log.
    OLLogManager::GetInstance()->flush();
    QFile logFile(OLLogManager::GetInstance()->currentLogFile());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray log = logFile.readAll();
    EXPECT_TRUE(log.contains("13900000001")); // the log is there
    // The check for the mobile number above gives these absences their meaning, since an empty or
    // wrong log would pass them too. An empty secret would fail here, because an empty byte string
    // is contained in everything.
    for (const QString& secret : {QStringLiteral("secret-1"), login->token(), lastSmsCode, lastTicket, lastRandomCode})
        EXPECT_FALSE(log.contains(secret.toUtf8())) << secret.toStdString();

    // The token is accepted by the next request.
    const OLAsyncResult detail = await([&](auto cb, auto err) { return accounts->asyncGetAccountDetail(cb, err); });
    ASSERT_TRUE(detail.successed()) << detail.error().getDescription().toStdString();
    EXPECT_EQ(accounts->account()->userId(), userId);

    // Registering the number again is refused.
    logout();
    const OLAsyncResult again = await(
        [&](auto cb, auto err) { return login->asyncRegister(QStringLiteral("13900000001"), cb, err); });
    EXPECT_FALSE(again.successed());
    // The same code 30000000 comes back for an empty number in the next test. It names the
    // operation, and the text tells the reason, so both are checked.
    EXPECT_EQ(again.error().code(), 30000000);
    EXPECT_EQ(again.error().getDescription(), QStringLiteral("用户已存在！"));
}

TEST_F(LoginFlowTest, RegistrationStepsRefuseBadInput)
{
    OLError error;
    // An empty callback is fine here because the call is refused before anything is sent: it
    // returns false and fills the error directly.
    EXPECT_FALSE(login->asyncRegister(QString(), OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 30000000);
    EXPECT_EQ(error.getDescription(), QStringLiteral("参数无效！"));
    EXPECT_FALSE(login->asyncSaveUserPassword(QString(), QStringLiteral("pw"), OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 33000000);

    const QString mobile = QStringLiteral("13900000002");
    ASSERT_TRUE(await([&](auto cb, auto err) { return login->asyncRegister(mobile, cb, err); }).successed());
    ASSERT_TRUE(await([&](auto cb, auto err) { return login->asyncSendMobileCodeForRegister(mobile, cb, err); }).successed());
    const OLAsyncResult wrong = await([&](auto cb, auto err) {
        // Issued codes have four characters, as registerAccount() asserts, so this seven-character
        // text cannot match one by chance.
        return login->asyncValidateMobileCodeForRegister(mobile, QStringLiteral("000000x"), cb, err);
    });
    EXPECT_FALSE(wrong.successed());
    EXPECT_EQ(wrong.error().code(), 32000000);
    EXPECT_EQ(wrong.error().getDescription(), QStringLiteral("验证码错误！"));

    const OLAsyncResult invalid = await(
        [&](auto cb, auto err) { return login->asyncRegister(QStringLiteral("12345"), cb, err); });
    EXPECT_EQ(invalid.error().getDescription(), QStringLiteral("非运营商手机号段！"));
}

TEST_F(LoginFlowTest, WrongPasswordThenPictureCode)
{
    const QString mobile = QStringLiteral("13900000003");
    registerAccount(mobile, QStringLiteral("right-pw"));
    logout();

    EventRecorder events(OLEventLoginStatusChanged);
    // Three failures are what the devserver needs before it asks for a picture code. Each of them
    // must still report the plain wrong-password error and return to LoggedOut, and the next
    // attempt is the first to be treated differently.
    for (int i = 0; i < 3; ++i) {
        // loginWith() judges the newest post, so one left over from the previous round would end
        // its wait before this login had answered.
        events.posts.clear();
        ASSERT_TRUE(loginWith(OLLoginAccount::initWithPassport(mobile, QStringLiteral("wrong-pw")), events));
        const OLAsyncResult& failed = events.posts.back();
        EXPECT_FALSE(failed.successed());
        EXPECT_EQ(failed.error().code(), 10000002);
        EXPECT_EQ(failed.error().getDescription(), QStringLiteral("哎，密码好像不对吧?"));
        EXPECT_EQ(login->currentLoginStatus(), OLLoginStatus::LoggedOut);
    }
    events.posts.clear();
    ASSERT_TRUE(loginWith(OLLoginAccount::initWithPassport(mobile, QStringLiteral("right-pw")), events));
    // The password is right this time, yet the login is refused with 10000001 instead of 10000002:
    // the picture code is demanded before a correct password helps.
    EXPECT_EQ(events.posts.back().error().code(), 10000001);
    EXPECT_EQ(events.posts.back().error().getDescription(), QStringLiteral("错太多次啦，验证一下你不是机器人！"));

    const OLAsyncResult picture = await([&](auto cb, auto err) { return login->asyncGetPictureCode(cb, err); });
    ASSERT_TRUE(picture.successed());
    // value() yields a null pointer when the result holds another type, hence the check before the
    // pointer is used.
    const auto code = picture.result().value<OLGetPictureCodeResultPtr>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->picturePath(), h.server.url("/pin?randomCode=") + code->randomCode());
    // The picture itself is not read. The test route tells which text belongs to this random code,
    // standing in for a person looking at it.
    const QString shown =
        h.server.getJson(QStringLiteral("/test/pin?randomCode=") + code->randomCode()).value("pictureCode").toString();
    // The manager still holds the account of the last attempt, with the right password. Adding the
    // random code and the text shown is enough, and the same account is then signed in again.
    login->loginAccount()->setRandomCode(code->randomCode());
    login->loginAccount()->setPictureCode(shown);
    events.posts.clear();
    ASSERT_TRUE(loginWith(login->loginAccount(), events));
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

TEST_F(LoginFlowTest, AnExpiredTokenIsRenewedByASignInAndTheClientGoesOn)
{
    registerAccount(QStringLiteral("13900000009"), QStringLiteral("secret-9"));
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    const QString first = login->token();
    auto detail = [&] { return await([&](auto cb, auto err) { return accounts->asyncGetAccountDetail(cb, err); }); };
    // Shows that the request works with the fresh token, so the failure after the clock moves can
    // be put down to expiry.
    ASSERT_TRUE(detail().successed());

    // A week and a day later the service no longer takes the token: the request fails, and the client signs in
    // again on its own.
    EventRecorder events(OLEventLoginStatusChanged);
    // Moves the devserver's clock by 8 * 24 * 3600 = 691200 seconds. The client's manual clock
    // stays where it is, so the client learns of the expiry from the refused request.
    h.server.postJson("/test/clock", QJsonObject{{"advance_s", 8 * 24 * 3600}});
    EXPECT_FALSE(detail().successed()) << "the request with the expired token";
    // The status changes before its event is posted: wait on the post of the logged-in status itself.
    ASSERT_TRUE(oltest::waitUntil([&] {
        const std::vector<int> seen = events.statuses();
        // The token is compared with the first one because a LoggedIn status alone could still be
        // the old session. The empty check excludes a moment in which the old token is gone and
        // the new one has not arrived.
        return !seen.empty() && seen.back() == 2 && login->currentLoginStatus() == OLLoginStatus::LoggedIn &&
               !login->token().isEmpty() && login->token() != first;
    }, 20000)) << "status " << OLLoginStatusNumber(login->currentLoginStatus());
    const OLAsyncResult after = detail();
    EXPECT_TRUE(after.successed()) << after.error().getDescription().toStdString();
    // A second sign-in would have added another pair, giving {1, 2, 1, 2}.
    EXPECT_EQ(events.statuses(), (std::vector<int>{1, 2})) << "one sign-in";
    EXPECT_EQ(accounts->account()->mobile(), QStringLiteral("13900000009"));
}

TEST_F(LoginFlowTest, GuestAndOutsideAccountLogins)
{
    EventRecorder events(OLEventLoginStatusChanged);
    auto guest = std::make_shared<OLLoginAccount>();
    // A guest login carries no passport or password, and the empty-account check that
    // ImmediateLoginErrors exercises must not apply to it.
    guest->setLoginType(OLLoginTypeGuest);
    ASSERT_TRUE(loginWith(guest, events));
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    logout();

    auto qq = std::make_shared<OLLoginAccount>();
    qq->setLoginType(OLLoginTypeQQ);
    qq->setToken(h.server.outsideToken(4, QStringLiteral("qq-1")));
    ASSERT_TRUE(loginWith(qq, events));
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
    logout();

    // WeChat: the code becomes tokens, the login holds at 1 for the bind-mobile step.
    const OLAsyncResult tokens =
        await([&](auto cb, auto err) { return login->asyncWXGetAccessToken(h.server.weChatCode(QStringLiteral("alice")), cb, err); });
    ASSERT_TRUE(tokens.successed());
    const auto wx = tokens.result().value<WXLoginPtr>();
    EXPECT_EQ(wx->openId(), QStringLiteral("openid-alice"));
    // The refresh uses the token from the first exchange, so it can run only after that exchange
    // succeeded.
    const OLAsyncResult refreshed = await(
        [&](auto cb, auto err) { return login->asyncWXRefreshAccessToken(wx->refreshToken(), cb, err); });
    EXPECT_TRUE(refreshed.successed());
    const OLAsyncResult bad =
        await([&](auto cb, auto err) { return login->asyncWXGetAccessToken(QStringLiteral("nope"), cb, err); });
    // Here the service's own code and text reach the caller unchanged, in contrast to the
    // random-call operations, which report their own codes.
    EXPECT_EQ(bad.error().code(), 40029);
    EXPECT_EQ(bad.error().getDescription(), QStringLiteral("invalid code"));

    EventRecorder bind(OLEventNeedBindMobile);
    auto weChat = std::make_shared<OLLoginAccount>();
    weChat->setLoginType(OLLoginTypeWeChat);
    weChat->setToken(wx->accessToken());
    weChat->setOpenId(wx->openId());
    const size_t setsBefore = h.added().size();
    OLError error;
    // loginWith() would not do here: it waits for a status other than LoggingIn, and this login
    // stays at that status until the number is bound. The bind event is the sign that the hold has
    // been reached.
    ASSERT_TRUE(login->asyncLogin(weChat, &error));
    ASSERT_TRUE(oltest::waitUntil([&] { return !bind.posts.empty(); }, 15000));
    EXPECT_EQ(login->currentLoginStatus(), OLLoginStatus::LoggingIn);
    EXPECT_EQ(h.added().size(), setsBefore); // no SIP registration while held

    const QString mobile = QStringLiteral("13900000004");
    ASSERT_TRUE(await([&](auto cb, auto err) { return login->asyncSendMobileCode(mobile, cb, err); }).successed());
    const OLAsyncResult wrong = await([&](auto cb, auto err) {
        return login->asyncValidateMobileCode(mobile, QStringLiteral("nope"), cb, err);
    });
    EXPECT_EQ(wrong.error().getDescription(), QStringLiteral("再仔细看看认证码吧！"));
    // The code is fetched inside the start function, when the send step has already succeeded. The
    // earlier wrong attempt does not use it up, so validation can still succeed.
    ASSERT_TRUE(await([&](auto cb, auto err) {
                    return login->asyncValidateMobileCode(mobile, smsCode(mobile), cb, err);
                }).successed());
    EXPECT_EQ(accounts->account()->mobile(), mobile);
    EXPECT_TRUE(accounts->account()->isBinded());

    // The lottery calls run while the login is still held, which shows that they need the token
    // but not a finished login.
    const OLAsyncResult lottery = await([&](auto cb, auto err) { return login->asyncLotteryGetConfig(1, cb, err); });
    ASSERT_TRUE(lottery.successed());
    // The fetched configuration is kept by the login manager, and the draw takes its lottery id
    // from there.
    ASSERT_TRUE(login->getLotteryConfig());
    const OLAsyncResult draw = await(
        [&](auto cb, auto err) { return login->asyncLottery(login->getLotteryConfig()->lotId(), cb, err); });
    ASSERT_TRUE(draw.successed());
    EXPECT_EQ(draw.result().value<OLRewardPtr>()->title(), QStringLiteral("流量包"));

    // Releases the hold. Binding the number does not by itself finish the login, so the status
    // reaches LoggedIn only after this call.
    login->continueLoginAfterBindMobile();
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
}

// The service forgets the token only after the engine let the account go; a second logout while the first
// waits for the engine ends it at once, and the token is forgotten all the same.
TEST_F(LoginFlowTest, ASecondLogoutWhileTheFirstWaitsStillEndsTheToken)
{
    registerAccount(QStringLiteral("13900000015"), QStringLiteral("secret-15"));
    // Copied first, because a logout empties the manager's token and the old value is needed for
    // the question to the service.
    const QString oldToken = login->token();
    ASSERT_FALSE(oldToken.isEmpty());
    ASSERT_TRUE(login->asyncLogout(nullptr));
    ASSERT_EQ(login->currentLoginStatus(), OLLoginStatus::LoggingOut);
    // No waiting and no event handling takes place between this call and the next check, so
    // LoggedOut must be reached inside the call itself.
    ASSERT_TRUE(login->asyncLogout(nullptr));
    EXPECT_EQ(login->currentLoginStatus(), OLLoginStatus::LoggedOut);
    // The old token is sent straight to the service, bypassing the client. The question is
    // repeated because the logout request travels on its own and may arrive after the local status
    // has already changed.
    EXPECT_TRUE(oltest::waitUntil([&] {
        const QJsonObject answer = h.server.postJson(QStringLiteral("/api/AccountDetail?token=") + oldToken, {});
        return answer.value("error_code").toString() == QStringLiteral("ERROR_00003");
    })) << "the old token is no longer taken";
}

TEST_F(LoginFlowTest, LogoutGoesThroughFourToZeroAndResetsEveryManager)
{
    registerAccount(QStringLiteral("13900000005"), QStringLiteral("secret-5"));
    const QString oldToken = login->token();
    oltest::drainEvents(); // the post of status 2 may still be queued
    EventRecorder events(OLEventLoginStatusChanged);
    ASSERT_TRUE(login->asyncLogout(nullptr));
    EXPECT_EQ(login->currentLoginStatus(), OLLoginStatus::LoggingOut);
    ASSERT_TRUE(waitStatus(OLLoginStatus::LoggedOut)); // the engine's unregistration report
    // LoggedOut can be visible before its event has been delivered, so the list is given time to
    // reach two entries: 4 for LoggingOut, then 0 for LoggedOut.
    ASSERT_TRUE(oltest::waitUntil([&] { return events.statuses().size() == 2; }));
    EXPECT_EQ(events.statuses(), (std::vector<int>{4, 0}));
    oltest::drainEvents();
    EXPECT_TRUE(login->token().isEmpty());
    EXPECT_EQ(accounts->account(), nullptr);
    EXPECT_TRUE(OLPersistentHelper::currentUserId().isEmpty());
    // The agent's record runs over the whole test program, so the check is for more than zero and
    // not for an exact count.
    EXPECT_GT(h.deleted(), 0u);

    // The service no longer takes the old token. The local logout does not wait for the service's
    // answer (status 0 may come first), so the check waits for the logout request to arrive.
    EXPECT_TRUE(oltest::waitUntil([&] {
        const QJsonObject answer = h.server.postJson(QStringLiteral("/api/AccountDetail?token=") + oldToken, {});
        return answer.value("error_code").toString() == QStringLiteral("ERROR_00003");
    }));
}

TEST_F(LoginFlowTest, ServerClockIsSetAtLoginAndAdvances)
{
    registerAccount(QStringLiteral("13900000006"), QStringLiteral("secret-6"));
    const qint64 atLogin = login->serverTime();
    // The time is in milliseconds. The bound rejects a value still at zero as well as one in
    // seconds, which would be about a thousand times smaller.
    EXPECT_GT(atLogin, 1'600'000'000'000);
    advanceSeconds(*h.clock, 3);
    // Exact equality is possible because the clock is manual: three seconds give exactly 3000
    // more, however long the test itself takes.
    EXPECT_EQ(login->serverTime(), atLogin + 3000);
    const qint64 computed = login->getServerTime();
    // getServerTime() is checked against the clock's own now value. Its starting point is read
    // after the three-second advance, so that step does not enter the difference of 5000.
    h.clock->now += 5000;
    EXPECT_EQ(login->getServerTime(), computed + 5000);
}

TEST_F(LoginFlowTest, KickOutByInstanceId)
{
    registerAccount(QStringLiteral("13900000007"), QStringLiteral("secret-7"));
    EventRecorder kicked(OLEventKickOut);
    OLSipNotification other;
    other.setExtra(QJsonObject{{"instanceId", "another-device"}});
    login->processNotificationKickOut(other);
    // Delivers whatever the notice might have posted. Without it the recorder could be empty
    // merely because an event was still queued.
    oltest::drainEvents();
    EXPECT_TRUE(kicked.posts.empty());
    EXPECT_EQ(login->currentLoginStatus(), OLLoginStatus::LoggedIn);

    OLSipNotification mine;
    mine.setExtra(QJsonObject{{"instanceId", OLLoginEnvironment::instanceId()}});
    // The id equals this client's own, so the same call that was ignored above now posts one
    // kick-out event and signs the client out.
    login->processNotificationKickOut(mine);
    EXPECT_TRUE(oltest::waitUntil([&] { return kicked.posts.size() == 1; }));
    EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedOut));
}

TEST_F(LoginFlowTest, AutomaticLoginAfterRestartUsesTheStoredAccountWithoutArchivingThePassword)
{
    registerAccount(QStringLiteral("13900000008"), QStringLiteral("stored-secret-8"));
    // The password is in no file but the keychain's.
    QDirIterator it(h.root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The keychain is the one place where the password may be stored, since automatic login
        // needs it back later in this test.
        if (path.startsWith(OLPersistentHelper::keychainPath()))
            continue;
        QFile f(path);
        // The session's stores write in the background (a file saved aside, then put in place): a file listed
        // and gone by now held nothing that stays.
        if (!f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(QFileInfo::exists(path)) << "cannot read " << path.toStdString();
            continue;
        }
        EXPECT_FALSE(f.readAll().contains("stored-secret-8")) << path.toStdString();
    }

    // A new process: new managers and bridge, only the disk state carries over.
    OLLoginManager restarted;
    // The bridge registers the restarted login's account: its token and password, the signed-in user's id and
    // mobile number, the registry login's clock.
    struct RestartedAccount final : OLEngineAccount {
        RestartedAccount(const OLLoginManager* r, OLAccountManager* a, const OLLoginManager* c)
            : restarted(r), accounts(a), clock(c)
        {
        }
        const OLLoginManager* restarted;
        OLAccountManager* accounts;
        const OLLoginManager* clock;
        QString token() const override { return restarted->token(); }
        QString userId() const override { return accounts->account() ? accounts->account()->userId() : QString(); }
        QString mobile() const override { return accounts->account() ? accounts->account()->mobile() : QString(); }
        QString password() const override
        {
            return restarted->loginAccount() ? restarted->loginAccount()->password() : QString();
        }
        qint64 serverTime() const override { return OLServerTimeOf(clock); }
    };
    OLFactory* registry = OLFactory::GetInstance();
    // The clock comes from the registry's login manager because that one was given the manual
    // clock.
    const RestartedAccount account(&restarted, accounts, registry->loginManager());
    SDKManager sdk({.login = registry->loginManager(), .accounts = registry->accountManager(),
                    .config = registry->configManager(), .app = registry->appManager()});
    // Set before initialize(), so that the bridge takes its account data from the restarted login
    // and not from the registry's, which is still signed in.
    sdk.setEngineAccount(&account);
    restarted.setSdkManager(&sdk);
    sdk.initialize();

    const OLLoginAccountPtr stored = restarted.loadLoginAccount();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->passport(), QStringLiteral("13900000008"));
    // The scan above found the password in no other file, so this value comes from the keychain.
    EXPECT_EQ(stored->password(), QStringLiteral("stored-secret-8"));

    bool logining = false;
    // The flag reports whether a login was actually started, which is a separate question from
    // whether it later succeeds.
    restarted.autoLogin(&logining);
    EXPECT_TRUE(logining);
    // waitStatus() watches the registry's login manager, which is already signed in, so the
    // restarted one is polled directly.
    EXPECT_TRUE(oltest::waitUntil([&] { return restarted.currentLoginStatus() == OLLoginStatus::LoggedIn; }, 15000));
    EXPECT_EQ(h.added().back().password, "stored-secret-8");
    // The bridge and its account are locals of this test. Queued engine work has to finish before
    // they go out of scope.
    sdk.waitForQueue();
}

TEST_F(LoginFlowTest, RandomCallPoolBetweenTwoAccounts)
{
    // Two guests of the service, each with its own call manager over its own login token.
    auto guestToken = [&](const char* device) {
        return h.server.postJson(QStringLiteral("/api/GuestLogin?token=") + QLatin1String(device), {}).value("token").toString();
    };
    const QString tokenA = guestToken("pool-device-a"), tokenB = guestToken("pool-device-b");
    ASSERT_FALSE(tokenA.isEmpty());
    ASSERT_FALSE(tokenB.isEmpty());
    // Declared before the call managers, which are given their addresses. Locals are destroyed in
    // reverse order, so the accounts outlive their users.
    oltest::FixedOwnAccount accountA, accountB;
    accountA.tokenValue = tokenA;
    accountB.tokenValue = tokenB;
    OLCallManager a, b;
    a.setOwnAccount(&accountA);
    b.setOwnAccount(&accountB);

    OLError error;
    // A negative argument is refused before a request is made, while 0 is accepted just below:
    // zero is the lowest valid value.
    EXPECT_FALSE(a.asyncEnterRandomCallState(-1, OLAsyncCallback([](const OLAsyncResult&) {}), &error));
    EXPECT_EQ(error.code(), OLErrorRandomCallEnter);
    EXPECT_EQ(error.getDescription(), QStringLiteral("参数无效！"));

    const OLAsyncResult enteredA = await([&](auto cb, auto err) { return a.asyncEnterRandomCallState(0, cb, err); });
    ASSERT_TRUE(enteredA.successed());
    EXPECT_TRUE(enteredA.result().toBool());
    ASSERT_TRUE(await([&](auto cb, auto err) { return b.asyncEnterRandomCallState(600, cb, err); }).successed());

    // Pages in joining order; a short page sends the cursor back to the start.
    OLCallManager::resetRandomCallCursor();
    auto page = [&](int count) {
        const OLAsyncResult r = await([&](auto cb, auto err) { return a.asyncGetRandomCallMobiles(count, cb, err); });
        EXPECT_TRUE(r.successed());
        return r.result().toStringList();
    };
    const QStringList first = page(1);
    ASSERT_EQ(first.size(), 1);
    // The cursor moves by the number of entries received: 0 to 1 after this page and 1 to 2 after
    // the next. The page of five then finds nothing, and because 0 is less than 5 the cursor
    // returns to 0.
    EXPECT_EQ(OLCallManager::randomCallCursor(), 1);
    const QStringList second = page(1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(OLCallManager::randomCallCursor(), 2);
    // Fetching a page also enters its numbers in the shared list of stranger buddies, not just in
    // the result.
    EXPECT_TRUE(OLCallManager::strangerBuddyList().findBuddy(second.front()));
    EXPECT_TRUE(page(5).isEmpty());
    EXPECT_EQ(OLCallManager::randomCallCursor(), 0);

    // Nobody of the pool is bound at the SIP edge: the random call finds nobody, and that is no failure.
    const OLAsyncResult random = await([&](auto cb, auto err) { return a.asyncRandomCall(cb, err); });
    ASSERT_TRUE(random.successed());
    // A successful result with a null buddy is how "nobody found" is told, so callers must test
    // the pointer even after success.
    EXPECT_FALSE(random.result().value<OLBuddyPtr>());

    ASSERT_TRUE(await([&](auto cb, auto err) { return b.asyncExitRandomCallState(cb, err); }).successed());
    // After b has left, one entry remains, the one that joined first. One entry out of five asked
    // is a short page, so the cursor is at 0 again.
    EXPECT_EQ(page(5), QStringList{first.front()});
    EXPECT_EQ(OLCallManager::randomCallCursor(), 0);
    // The pool lives on the shared devserver, so both members leave it before the test ends.
    ASSERT_TRUE(await([&](auto cb, auto err) { return a.asyncExitRandomCallState(cb, err); }).successed());

    // A token the service does not take: each operation fails with its own code, the server's not carried.
    oltest::FixedOwnAccount notAnAccount;
    notAnAccount.tokenValue = QStringLiteral("not-a-token");
    OLCallManager stranger;
    stranger.setOwnAccount(&notAnAccount);
    // The operations differ in their parameters. Wrapping them as functions of callback and error
    // gives them one shape, which lets a single loop run them through await().
    struct {
        const char* name;
        std::function<bool(OLAsyncCallback, OLError*)> start;
        qint64 code;
    } failing[] = {
        {"enter", [&](OLAsyncCallback cb, OLError* e) { return stranger.asyncEnterRandomCallState(10, cb, e); }, OLErrorRandomCallEnter},
        {"exit", [&](OLAsyncCallback cb, OLError* e) { return stranger.asyncExitRandomCallState(cb, e); }, OLErrorRandomCallExit},
        {"random", [&](OLAsyncCallback cb, OLError* e) { return stranger.asyncRandomCall(cb, e); }, OLErrorRandomCall},
        {"list", [&](OLAsyncCallback cb, OLError* e) { return stranger.asyncGetRandomCallMobiles(3, cb, e); }, OLErrorRandomCallList},
    };
    for (const auto& f : failing) {
        const OLAsyncResult r = await(f.start);
        EXPECT_FALSE(r.successed()) << f.name;
        EXPECT_EQ(r.error().code(), f.code) << f.name;
    }
}

TEST_F(LoginFlowTest, ImmediateLoginErrors)
{
    // Every row breaks one condition and keeps the others valid, so the expected message can come
    // from that condition alone.
    struct {
        const char* name;
        int network;
        int type;
        const char* passport;
        const char* password;
        const char* message;
    } cases[] = {
        {"no network", 0, 0, "13900000009", "pw", "网络无法连接，请稍后再试"},
        {"empty passport", 2, 0, "", "pw", "帐号信息不能为空"},
        {"empty password", 2, 0, "13900000009", "", "帐号信息不能为空"},
    };
    for (const auto& c : cases) {
        // A fresh manager per row keeps the registry's login untouched and starts from LoggedOut.
        // The provider refers to the row, which outlives the manager.
        OLLoginManager manager;
        manager.setNetworkStatusProvider([&c] { return c.network; });
        auto account = OLLoginAccount::initWithPassport(QString::fromUtf8(c.passport), QString::fromUtf8(c.password));
        OLError error;
        EXPECT_FALSE(manager.asyncLogin(account, &error)) << c.name;
        // The three refusals share one code, so the message is what tells them apart.
        EXPECT_EQ(error.code(), 10000000) << c.name;
        EXPECT_EQ(error.getDescription(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(manager.currentLoginStatus(), OLLoginStatus::LoggedOut) << c.name;
    }
    // A second login while one runs does nothing.
    OLLoginManager manager;
    manager.setNetworkStatusProvider([] { return 2; });
    // Puts the manager into LoggingIn without starting a login, so no request is running and any
    // account found afterwards must come from the call below.
    OLLoginManagerTestAccess::move(manager, OLLoginStatus::LoggingIn);
    OLError error;
    EXPECT_TRUE(manager.asyncLogin(OLLoginAccount::initWithPassport(QStringLiteral("1"), QStringLiteral("2")), &error));
    EXPECT_TRUE(error.isNull());
    // The call reports success with no error, but the account it was given is not taken over. A
    // caller cannot conclude from true that its own login was started.
    EXPECT_EQ(manager.loginAccount(), nullptr);
}

TEST_F(LoginFlowTest, ProfileSwitchesAliasAndPictureWall)
{
    registerAccount(QStringLiteral("13900000010"), QStringLiteral("secret-10"));
    const OLAsyncResult named = await([&](auto cb, auto err) {
        return accounts->asyncModifyAccountDetail(OLAccountItemRealName, QStringLiteral("李雷"), cb, err);
    });
    ASSERT_TRUE(named.successed());
    EXPECT_EQ(accounts->account()->name(), QStringLiteral("李雷"));
    // The value's type depends on the item: text for the name, a date here. The account keeps the
    // month as plain text without a leading zero, so 30 July 1990 gives "7".
    const OLAsyncResult born = await([&](auto cb, auto err) {
        return accounts->asyncModifyAccountDetail(OLAccountItemBirthMonth, QDate(1990, 7, 30), cb, err);
    });
    ASSERT_TRUE(born.successed());
    EXPECT_EQ(accounts->account()->birthMonth(), QStringLiteral("7"));
    const OLAsyncResult email = await([&](auto cb, auto err) {
        return accounts->asyncModifyAccountDetail(OLAccountItemEmail, QStringLiteral("no-at"), cb, err);
    });
    EXPECT_EQ(email.error().getDescription(), QStringLiteral("您输入的邮箱不符合校验规则，无法修改帐户信息！"));
    OLError error;
    // A date item given as text is refused at once: the call returns false, so the empty callback
    // is not needed.
    EXPECT_FALSE(accounts->asyncModifyAccountDetail(16, QStringLiteral("not a date"), OLAsyncCallback(), &error));
    EXPECT_EQ(error.getDescription(), QStringLiteral("参数无效！"));

    ASSERT_TRUE(await([&](auto cb, auto err) { return accounts->asyncSetNotNoticeNightSetting(true, cb, err); }).successed());
    // Read back with a separate request, so the check covers what the service stored and not only
    // that the change was accepted.
    const OLAsyncResult night = await([&](auto cb, auto err) { return accounts->asyncGetNotNoticeNightSetting(cb, err); });
    ASSERT_TRUE(night.successed());
    EXPECT_TRUE(night.result().toBool());

    ASSERT_TRUE(await([&](auto cb, auto err) {
                    return accounts->asyncModifyAccountAlias(QStringLiteral("夜猫子"), cb, err);
                }).successed());
    EXPECT_EQ(accounts->account()->alias(), QStringLiteral("夜猫子"));

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string png = oltest::tinyPng();
    f.write(png.data(), static_cast<qint64>(png.size()));
    // Closed before the upload so that the buffered bytes are in the file when the manager reads
    // it.
    f.close();
    OLPicWallManager wall;
    const OLAsyncResult uploaded = await([&](auto cb, auto err) { return wall.asyncUploadPicture(picture, cb, err); });
    ASSERT_TRUE(uploaded.successed());
    EXPECT_TRUE(uploaded.result().toString().startsWith(h.server.url("/pics/")));
    // Created after the upload, so the single event expected below belongs to fetching the list.
    EventRecorder changed(OLEventPicWallChanged);
    const OLAsyncResult list = await([&](auto cb, auto err) { return wall.asyncGetPicList(QString(), cb, err); });
    ASSERT_TRUE(list.successed());
    ASSERT_EQ(wall.getPicWallList().size(), 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return changed.posts.size() == 1; }));
    // The list holds the id as a number while deletion takes text, hence the conversion.
    const QString picId = QString::number(wall.getPicWallList().first()->Id());
    ASSERT_TRUE(await([&](auto cb, auto err) { return wall.asyncDeletePicture(picId, cb, err); }).successed());

    const OLAsyncResult me = await([&](auto cb, auto err) {
        return accounts->asyncGetUserDetail(QStringLiteral("13900000010"), cb, err);
    });
    ASSERT_TRUE(me.successed());
    EXPECT_EQ(me.result().value<OLBuddyPtr>()->name(), QStringLiteral("李雷"));
    const OLAsyncResult nobody = await([&](auto cb, auto err) {
        return accounts->asyncGetUserDetail(QStringLiteral("13999999999"), cb, err);
    });
    EXPECT_EQ(nobody.error().getDescription(), QStringLiteral("帐户不存在！"));
    // This is not a mobile number, and it is refused before sending; an unregistered but
    // well-formed number, as above, gets its refusal as a result.
    EXPECT_FALSE(accounts->asyncGetUserDetail(QStringLiteral("a@b"), OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 17000000);
}

} // namespace

namespace {

// The cached alias follows the service's answer: unchanged while the request is out, set (and the account's
// screens told) when the service takes it, kept when the service answers that another user holds it.
TEST_F(LoginFlowTest, AliasChangesOnlyWhenTheServiceTakesIt)
{
    // The first account takes an alias and signs out, so that the second one can later ask for an
    // alias held by somebody else.
    registerAccount(QStringLiteral("13900000031"), QStringLiteral("secret-31"));
    ASSERT_TRUE(await([&](auto cb, auto err) {
                    return accounts->asyncModifyAccountAlias(QStringLiteral("老树"), cb, err);
                }).successed());
    logout();
    registerAccount(QStringLiteral("13900000032"), QStringLiteral("secret-32"));
    // The two sign-ins may have left account events in the queue. They are delivered before the
    // recorder exists, which makes the later count of one exact.
    oltest::drainEvents();
    EventRecorder changed(OLEventAccountInfoChanged);

    // await() is not used because the test has to look at the account between sending the request
    // and receiving its answer.
    std::optional<OLAsyncResult> first;
    ASSERT_TRUE(accounts->asyncModifyAccountAlias(QStringLiteral("小灰"), OLAsyncCallback([&](const OLAsyncResult& r) {
                                                      first = r;
                                                      EXPECT_EQ(accounts->account()->alias(), QStringLiteral("小灰"))
                                                          << "set before the caller hears of it";
                                                  }),
                                                  nullptr));
    EXPECT_TRUE(accounts->account()->alias().isEmpty()) << "nothing changes before the answer";
    ASSERT_TRUE(oltest::waitUntil([&] { return first.has_value(); }, 15000));
    ASSERT_TRUE(first->successed());
    ASSERT_TRUE(oltest::waitUntil([&] { return changed.posts.size() == 1; }));

    const OLAsyncResult taken = await([&](auto cb, auto err) {
        return accounts->asyncModifyAccountAlias(QStringLiteral("老树"), cb, err);
    });
    EXPECT_FALSE(taken.successed());
    EXPECT_EQ(taken.error().getDescription(), QStringLiteral("您输入的代号已经被使用"));
    EXPECT_EQ(accounts->account()->alias(), QStringLiteral("小灰"));
    // A wrongly posted event would still be queued at this point, so the queue is emptied before
    // the count is compared.
    oltest::drainEvents();
    EXPECT_EQ(changed.posts.size(), 1u) << "a refusal changes nothing to tell";
}

TEST_F(LoginFlowTest, PassportCheckPasswordChangeSearchAndUserInfoNotice)
{
    const QString mobile = QStringLiteral("13900000011");
    const OLAsyncResult unknown = await([&](auto cb, auto err) { return login->asyncCheckPassport(mobile, cb, err); });
    // An unregistered number and a malformed one get different codes, so a caller can tell "not
    // registered" from "not a number". The same check succeeds below once the number is
    // registered.
    EXPECT_EQ(unknown.error().code(), 29000001);
    const OLAsyncResult invalid =
        await([&](auto cb, auto err) { return login->asyncCheckPassport(QStringLiteral("123"), cb, err); });
    EXPECT_EQ(invalid.error().code(), 29000002);
    EXPECT_EQ(invalid.error().getDescription(), QStringLiteral("您输入的手机号无效！"));

    registerAccount(mobile, QStringLiteral("old-pw-11"));
    EXPECT_TRUE(await([&](auto cb, auto err) { return login->asyncCheckPassport(mobile, cb, err); }).successed());

    // The old password is checked first: a wrong one leaves the password as it was, and the next
    // call with the right one still works.
    const OLAsyncResult refused = await([&](auto cb, auto err) {
        return login->asyncModifyPassword(QStringLiteral("not-it"), QStringLiteral("new-pw-11"), cb, err);
    });
    EXPECT_EQ(refused.error().code(), 120000000);
    EXPECT_EQ(refused.error().getDescription(), QStringLiteral("密码错误！"));
    ASSERT_TRUE(await([&](auto cb, auto err) {
                    return login->asyncModifyPassword(QStringLiteral("old-pw-11"), QStringLiteral("new-pw-11"), cb, err);
                }).successed());
    EXPECT_EQ(login->loadLoginAccount()->password(), QStringLiteral("new-pw-11")); // automatic login keeps working

    const OLAsyncResult found =
        await([&](auto cb, auto err) { return accounts->asyncSearchBuddy(mobile, cb, err); });
    ASSERT_TRUE(found.successed());
    const auto result = found.result().value<OLSearchBuddyResultPtr>();
    // The search is for the signed-in user's own number, so the buddy found must carry the
    // account's own user id.
    EXPECT_EQ(result->buddy()->friendId(), accounts->account()->userId());
    EXPECT_FALSE(result->isFromBigData());
    OLError error;
    EXPECT_FALSE(accounts->asyncSearchBuddy(QStringLiteral("abc"), OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 133000000);

    // A user-info notice about the own id changes the account and announces it; another id leaves it alone.
    EventRecorder changed(OLEventAccountInfoChanged);
    OLSipNotification notice;
    // The handler looks for the user under "details" and then "user" in the notice's extra data,
    // and compares its userId with the signed-in one before it takes over the name.
    notice.setExtra(QJsonObject{{"details", QJsonObject{{"user", QJsonObject{{"userId", accounts->account()->userId()},
                                                                             {"realName", "韩梅梅"}}}}}});
    accounts->processNotificationUserInfoChange(notice);
    // The name is already changed when the handler returns. The event follows through the queue,
    // which is why only that check waits.
    EXPECT_EQ(accounts->account()->name(), QStringLiteral("韩梅梅"));
    EXPECT_TRUE(oltest::waitUntil([&] { return changed.posts.size() == 1; }));
    OLSipNotification other;
    other.setExtra(QJsonObject{{"details", QJsonObject{{"user", QJsonObject{{"userId", "1"}, {"realName", "x"}}}}}});
    accounts->processNotificationUserInfoChange(other);
    EXPECT_EQ(accounts->account()->name(), QStringLiteral("韩梅梅"));
}

} // namespace
