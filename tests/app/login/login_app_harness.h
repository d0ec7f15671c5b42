#pragma once
// The application over a real registry against devserver, with the real engine frame over a fake user agent
// that registers every account it is given: the login status then moves as it does in the product. One harness
// per test program; each test builds its own window and delegate over it.
//
// A child process started by a test (a "restart") finds the parent's data folder and server address in the
// environment (OL_LOGIN_TEST_ROOT, OL_LOGIN_TEST_SERVER) and uses them instead of its own.
#include "core_test_engine.h"
#include "devserver_harness.h"
#include "login_steps.h"
#include "login_fixtures.h"

#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"
#include "EngineSdk/EngineSdk.h"
#include "Utils/OLAppInfo.h"
#include "uikit/UIKit.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace logintest {

class AppHarness {
public:
    static AppHarness& get()
    {
        static AppHarness* h = new AppHarness();
        return *h;
    }
    static bool isChild() { return qEnvironmentVariableIsSet("OL_LOGIN_TEST_ROOT"); }
    static OLLoginManager* login() { return OLFactory::GetInstance()->loginManager(); }

    bool isReady() const { return !m_serverBase.isEmpty() && !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }
    QString dataRoot() const { return m_root; }
    QString serverBase() const { return m_serverBase; }
    oltest::DevServer* server() const { return m_server.get(); }

    // Moves the service clock forward as far as the application's fake clock went (the service sends a number one
    // code a minute).
    void advanceServiceClock(qint64 ms) { m_server->getJson(QStringLiteral("/test/clock?advance=%1").arg(ms)); }
    QString smsCode(const QString& mobile) { return m_server->getJson(QStringLiteral("/test/sms?mobile=") + mobile).value("code").toString(); }
    QString pictureCode(const QString& randomCode)
    {
        return m_server->getJson(QStringLiteral("/test/pin?randomCode=") + randomCode).value("pictureCode").toString();
    }

    // Runs an operation that takes a callback and waits for its result.
    template <class Start>
    static OLAsyncResult await(Start start)
    {
        return oltest::awaitResult(start);
    }
    static bool waitStatus(OLLoginStatus status)
    {
        return oltest::waitUntil([status] { return login()->currentLoginStatus() == status; }, 15000);
    }

    // A new account through the four registration steps of the login manager; signed out again afterwards, so
    // that only its passport stays stored.
    bool registerAccount(const QString& mobile, const QString& password)
    {
        return oltest::registerThroughSteps(login(), mobile, password, [this](const QString& m) { return smsCode(m); })
               && waitStatus(OLLoginStatus::LoggedIn) && logout();
    }

    // Whether the engine's user agent answers the registrations of the accounts it is given (a login then reaches
    // status 2); without an answer the login waits at status 1.
    void setEngineRegisters(bool registers) { m_engine->answerRegistrations = registers; }
    oltest::CoreTestEngine& engine() { return *m_engine; }
    // Fires the login manager's one-shot timer: a login's time-out at status 1, a logout's two seconds at 4.
    void fireOneShotTimer()
    {
        if (const auto fire = m_clock->logoutFire)
            fire();
    }

    bool logout()
    {
        // The engine's report of the removed account ends the logout; the 2 s timer is the fallback.
        login()->asyncLogout(nullptr);
        if (waitStatus(OLLoginStatus::LoggedOut))
            return true;
        if (m_clock->logoutFire)
            m_clock->logoutFire();
        return waitStatus(OLLoginStatus::LoggedOut);
    }

private:
    AppHarness()
    {
        if (isChild()) {
            m_root = qEnvironmentVariable("OL_LOGIN_TEST_ROOT");
            m_serverBase = qEnvironmentVariable("OL_LOGIN_TEST_SERVER");
        } else {
            m_tempRoot = std::make_unique<QTemporaryDir>();
            m_root = m_tempRoot->path();
            oltest::removeAtExit(m_root.toStdString()); // the harness is never destroyed
            m_server = std::make_unique<oltest::DevServer>();
            m_server->removeFoldersAtExit();
            if (m_server->isReady())
                m_serverBase = m_server->url("");
        }
        OLPersistentHelper::setDataRoot(m_root);
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), m_serverBase + QStringLiteral("/config"));
        OLAppInfo::setValueForTesting(QStringLiteral("WXAuthAddress"), m_serverBase);
        OLAppInfo::setValueForTesting(QStringLiteral("giftApiBaseAddress"), m_serverBase); // sent gifts, send, delete
        OLAppInfo::setValueForTesting(QStringLiteral("WXAppID"), QStringLiteral("wx-test-app"));
        OLAppInfo::setValueForTesting(QStringLiteral("WXSecret"), QStringLiteral("wx-test-secret"));
        m_engine = std::make_unique<oltest::CoreTestEngine>(OLPersistentHelper::persistentPath());
        qAddPostRoutine([] { EngineSdk_EngineDestroy(); });
        OLSession::start();
        OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
        login()->setClock(std::make_unique<ManualClock>(m_clock));
        if (!m_serverBase.isEmpty())
            oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 10000);
    }

    std::unique_ptr<QTemporaryDir> m_tempRoot;
    std::unique_ptr<oltest::DevServer> m_server;
    QString m_root;
    QString m_serverBase;
    std::unique_ptr<oltest::CoreTestEngine> m_engine;
    std::shared_ptr<ManualClock::State> m_clock = std::make_shared<ManualClock::State>();
};

} // namespace logintest
