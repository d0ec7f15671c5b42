// The login of the core in this process against a devserver child, with the real engine registering at the
// server's SIP edge: a passport account and a guest reach status 2 and are bound in the binary form, logout
// removes the binding and reaches 0, a registration that fails (the edge is down) returns the login to the earlier
// status with the login error, and a text sent after the edge dropped the sender's binding fails, the account
// registers again and the next text reaches an olengine child.
#include "Session/OLSession.h"
#include "clone_paths.h"
#include "engine_at_exit.h"
#include "core_devserver.h"

#include "Base/OLEvents.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/SDKManager.h"
#include "ol_test_wait.h"

#include "EngineSdk/EngineSdk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using oltest::CoreDevServer;

QString freshMobile()
{
    static int n = int(QDateTime::currentMSecsSinceEpoch() % 100000);
    return QStringLiteral("137%1").arg(++n * 7 % 100000000, 8, 10, QChar(u'0'));
}

// The failed outcome of the login status event, kept as it was posted.
struct StatusLog : QObject {
    StatusLog() { OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &StatusLog::onStatus); }
    void onStatus(const OLNotification& n)
    {
        if (const OLAsyncResult* r = n.object())
            posts.push_back(*r);
    }
    std::vector<OLAsyncResult> posts;
};

class CoreLoginE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoreDevServer& h = CoreDevServer::get();
        if (!h.isReady())
            return;
        oltest::destroyEngineAtExit();
        OLSession::start();
        // Reachability is the platform's business, not this test's: the machine may have loopback only.
        OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
        oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 20000);
    }
    void SetUp() override
    {
        ASSERT_TRUE(h.isReady());
        ASSERT_TRUE(logout());
    }
    static OLLoginManager* login() { return CoreDevServer::login(); }
    static SDKManager* sdk() { return OLFactory::GetInstance()->sdkManager(); }
    static QString ownUserId() { return OLPersistentHelper::currentUserId(); }
    // Logs out and waits for 0 (the engine's removal report ends the logout).
    static bool logout()
    {
        login()->asyncLogout(nullptr);
        return CoreDevServer::waitStatus(OLLoginStatus::LoggedOut);
    }
    bool bound(const QString& user) { return !h.bindingOf(user).isEmpty(); }

    CoreDevServer& h = CoreDevServer::get();
};

TEST_F(CoreLoginE2E, PassportAndGuestAreBoundInBinaryFormAndLogoutRemovesTheBinding)
{
    const QString mobile = freshMobile();
    const QString password = QStringLiteral("secret-e2e");
    ASSERT_TRUE(h.registerAccount(mobile, password));
    ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedIn));
    ASSERT_TRUE(logout());

    struct Case {
        const char* name;
        OLLoginAccountPtr account;
    } cases[] = {{"passport", OLLoginAccount::initWithPassport(mobile, password)},
                 {"guest", std::make_shared<OLLoginAccount>()}};
    cases[1].account->setLoginType(OLLoginTypeGuest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OLError error;
        ASSERT_TRUE(login()->asyncLogin(c.account, &error)) << error.getDescription().toStdString();
        ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedIn)) << "status " << OLLoginStatusNumber(login()->currentLoginStatus());
        const QString user = ownUserId();
        ASSERT_FALSE(user.isEmpty());
        const QJsonObject binding = h.bindingOf(user);
        ASSERT_FALSE(binding.isEmpty()) << "bound at the edge";
        EXPECT_TRUE(binding.value("binary").toBool()) << "in the binary form";

        ASSERT_TRUE(logout());
        EXPECT_TRUE(oltest::waitUntil([&] { return !bound(user); })) << "logout removes the binding";
        EXPECT_EQ(sdk()->getCurrentEngineAccount(), nullptr);
    }
}

TEST_F(CoreLoginE2E, FailedRegistrationReturnsToTheEarlierStatusWithTheLoginError)
{
    StatusLog log;
    // The edge is down: the HTTP login succeeds, the SIP registration fails.
    h.edge(QJsonObject{{"action", "stop"}});
    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    OLError error;
    ASSERT_TRUE(login()->asyncLogin(guest, &error));
    EXPECT_TRUE(oltest::waitUntil([&] { return !log.posts.empty() && !log.posts.back().successed(); }, 60000));
    h.edge(QJsonObject{{"action", "start"}});
    ASSERT_FALSE(log.posts.empty());
    const OLAsyncResult& failed = log.posts.back();
    EXPECT_FALSE(failed.successed());
    EXPECT_EQ(failed.error().code(), OLErrorLogin);
    EXPECT_EQ(failed.error().getDescription(), OL_TEXT_NETWORK_UNREACHABLE) << "an edge that does not answer";
    EXPECT_EQ(login()->currentLoginStatus(), OLLoginStatus::LoggedOut) << "back to the status before the login";
    // The engine may retry the registration once the edge is back, before the failed login's account is deleted;
    // the deletion then removes that binding, so the edge ends with none.
    EXPECT_TRUE(oltest::waitUntil([&] { return h.bindingOf(ownUserId()).isEmpty(); }))
        << "the failed login's account is deleted and leaves no binding at the edge";

    // The edge is back: the same login now goes through.
    ASSERT_TRUE(login()->asyncLogin(guest, &error));
    EXPECT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedIn));
}

TEST_F(CoreLoginE2E, TextAfterTheBindingWasDroppedFailsRegistersAgainAndTheNextTextIsDelivered)
{
    // The receiver: an olengine child on an account with a SIP password.
    const QString salt = QStringLiteral("e2e login salt");
    h.server()->postJson(QStringLiteral("/test/sip"), QJsonObject{{"password_salt", salt}});
    const QString peer = h.server()->postJson(QStringLiteral("/test/sip/account"), QJsonObject{{"password", "pw-peer"}})
                             .value("userId")
                             .toString();
    ASSERT_FALSE(peer.isEmpty());
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("peer.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QJsonDocument(QJsonObject{{"gslb_retry_ms", 0}, {"password_salt", salt}}).toJson());
    config.close();
    // A ChildProcess, not a QProcess: see devserver_harness.h (ThreadSanitizer and QProcess's vfork-style start).
    const std::string outFile = dir.filePath(QStringLiteral("peer.out")).toStdString();
    oltest::ChildProcess other(oltest::olengineProgram(),
                               {"--gslb", OLAppInfo::stringValue(QStringLiteral("gslbServer")).toStdString(), "--user",
                                peer.toStdString(), "--config", config.fileName().toStdString(), "--receive", "1",
                                // the service's message-box notice of each text is not counted
                                "--uncounted-sender", "10000", "--timeout", "60"},
                               outFile, outFile + ".err", {{"OLENGINE_PASSWORD", "pw-peer"}});
    ASSERT_TRUE(other.started());
    QString out;
    auto output = [&] {
        out = QString::fromStdString(oltest::readTextFile(outFile) + oltest::readTextFile(outFile + ".err"));
        return out;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return output().contains(QStringLiteral("registered")); }, 30000)) << out.toStdString();

    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    OLError error;
    ASSERT_TRUE(login()->asyncLogin(guest, &error));
    ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedIn));
    const QString me = ownUserId();
    ASSERT_TRUE(bound(me));

    // The edge forgets the sender but keeps its connection: the text fails "not online" and the bridge
    // registers the account again.
    h.edge(QJsonObject{{"action", "drop_binding"}, {"user", me}});
    ASSERT_FALSE(bound(me));
    ASSERT_GE(sdk()->asyncSendMessage(peer, QStringLiteral("lost"), QStringLiteral("text/plain"), &error), 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return bound(me); }, 30000)) << "registered again after the failed text";
    EXPECT_EQ(login()->currentLoginStatus(), OLLoginStatus::LoggedIn);

    ASSERT_TRUE(oltest::waitUntil([&] {
        const EngineSdkAccountInformation* a = sdk()->getCurrentEngineAccount();
        return a && a->accountState == OLSipAccountRegistered;
    }));
    ASSERT_GE(sdk()->asyncSendMessage(peer, QStringLiteral("delivered"), QStringLiteral("text/plain"), &error), 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return other.exited(); }, 30000)) << output().toStdString();
    output();
    EXPECT_EQ(other.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("received from %1 text/plain: delivered").arg(me))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral(": lost"))) << "the text sent while unbound never arrived";
}

} // namespace
