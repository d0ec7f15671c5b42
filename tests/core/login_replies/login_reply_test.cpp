// The login manager's reading of the service's login answer, against a stand-in of the service in this process
// (the configuration names the stand-in's login address; the login is answered with each case's body). The
// engine is the engine frame over the fake user agent, and the login manager is given no SIP step: an accepted
// answer leaves the login at status 1 until its time-out (fired by the test's clock) ends it.
#include "answer_server.h"
#include "core_test_engine.h"
#include "login_fixtures.h"
#include "ol_test_wait.h"

#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAppInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct StandIn {
    QTemporaryDir root;
    oltest::AnswerServer server;
    QByteArray loginBody;
    std::unique_ptr<oltest::CoreTestEngine> engine;
    std::shared_ptr<logintest::ManualClock::State> clock = std::make_shared<logintest::ManualClock::State>();

    StandIn()
    {
        OLPersistentHelper::setDataRoot(root.path());
        const QByteArray config = "{\"version\": 1, \"config\": {\"http-server\": \"127.0.0.1:"
                                  + QByteArray::number(server.port()) + "\", \"Login\": \"/login\"}}";
        server.answer = [this, config](const QByteArray& request) {
            return oltest::AnswerServer::ok(request.startsWith("GET /config") ? config : loginBody);
        };
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"),
                                      QStringLiteral("http://127.0.0.1:%1/config").arg(server.port()));
        engine = std::make_unique<oltest::CoreTestEngine>(OLPersistentHelper::persistentPath());
        OLSession::start();
        OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
        login()->setClock(std::make_unique<logintest::ManualClock>(clock));
        login()->setSdkManager(nullptr);
    }
    static OLLoginManager* login() { return OLFactory::GetInstance()->loginManager(); }
};

// A user id names the user's folder: an answer whose id cannot name one fails the login (the user would be
// signed in with nowhere to keep messages, account and settings); the same answer with a plain id is taken.
TEST(LoginReply, UserIdThatCannotNameAFolderFailsTheLogin)
{
    StandIn s;
    struct {
        const char* body;
        bool accepted;
    } cases[] = {
        {R"({"userId": "/0086", "token": "t"})", false},
        {R"({"userId": "..", "token": "t"})", false},
        {R"({"userId": "10/86", "token": "t"})", false},
        {R"({"userId": "10086", "token": "t"})", true},
        {R"({"userId": 10087, "token": "t"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        s.loginBody = c.body;
        OLPersistentHelper::setCurrentUserId(QString());
        OLError error;
        ASSERT_TRUE(StandIn::login()->asyncLogin(
            OLLoginAccount::initWithPassport(QStringLiteral("13800000000"), QStringLiteral("secret")), &error));
        ASSERT_TRUE(oltest::waitUntil([&] {
            return StandIn::login()->currentLoginStatus() != OLLoginStatus::LoggingIn
                   || !OLPersistentHelper::currentUserId().isEmpty();
        }));
        if (c.accepted) {
            EXPECT_EQ(StandIn::login()->currentLoginStatus(), OLLoginStatus::LoggingIn);
            EXPECT_FALSE(OLPersistentHelper::currentUserId().isEmpty());
            ASSERT_TRUE(s.clock->logoutFire);
            s.clock->logoutFire(); // the login's time-out: back to logged out for the next case
        } else {
            EXPECT_TRUE(OLPersistentHelper::currentUserId().isEmpty());
        }
        EXPECT_EQ(StandIn::login()->currentLoginStatus(), OLLoginStatus::LoggedOut);
    }
}

} // namespace
