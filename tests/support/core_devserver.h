#pragma once
// The core of this process against a devserver child with the real engine: the engine's own SIP stack finds the
// server's edge through its discovery service and registers over TCP, in the binary form. Nothing is faked: the
// settings are the ones the application reads ("configAddress", "gslbServer") and the data root is a fresh folder.
// One per test program (the registry and the engine are process-wide); tests depend on the `devserver` target.
//
// A child process started by a test (an application restart) finds the parent's data folder and settings in
// the environment (OL_CORE_TEST_ROOT, OL_CORE_TEST_CONFIG, OL_CORE_TEST_GSLB) and starts no server of its own.
#include "engine_at_exit.h"
#include "devserver_harness.h"
#include "login_steps.h"

#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAppInfo.h"

#include "EngineSdk/EngineSdk.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

namespace oltest {

class CoreDevServer {
public:
    static CoreDevServer& get()
    {
        static CoreDevServer* h = new CoreDevServer();
        return *h;
    }
    static bool isChild() { return qEnvironmentVariableIsSet("OL_CORE_TEST_ROOT"); }
    static OLLoginManager* login() { return OLFactory::GetInstance()->loginManager(); }

    bool isReady() const { return !m_gslb.isEmpty() && !m_configAddress.isEmpty(); }
    DevServer* server() const { return m_server.get(); }
    // What a restarted application needs to start over this one's data and server.
    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OL_CORE_TEST_ROOT"), m_root);
        env.insert(QStringLiteral("OL_CORE_TEST_CONFIG"), m_configAddress);
        env.insert(QStringLiteral("OL_CORE_TEST_GSLB"), m_gslb);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The edge's bindings (GET /test/sip): user, contact, expires, binary.
    QJsonArray bindings() { return m_server->getJson(QStringLiteral("/test/sip")).value("bindings").toArray(); }
    QJsonObject bindingOf(const QString& userId)
    {
        for (const QJsonValue& b : bindings())
            if (b.toObject().value("user").toString() == userId)
                return b.toObject();
        return {};
    }
    void edge(const QJsonObject& body) { m_server->postJson(QStringLiteral("/test/sip/edge"), body); }
    QString smsCode(const QString& mobile)
    {
        return m_server->getJson(QStringLiteral("/test/sms?mobile=") + mobile).value("code").toString();
    }

    // Starts the registry of this process against the server (the engine torn down at exit, the network taken as
    // Wi-Fi) and waits until the configuration names the endpoint.
    static void startRegistry(const QString& endpointKey);

    static bool waitStatus(OLLoginStatus status, int timeoutMs = 30000)
    {
        return waitUntil([status] { return login()->currentLoginStatus() == status; }, timeoutMs);
    }
    // A new account through the registration steps; its login then runs on its own.
    bool registerAccount(const QString& mobile, const QString& password)
    {
        return registerThroughSteps(login(), mobile, password, [this](const QString& m) { return smsCode(m); });
    }

private:
    CoreDevServer()
    {
        if (isChild()) {
            m_root = qEnvironmentVariable("OL_CORE_TEST_ROOT");
            m_configAddress = qEnvironmentVariable("OL_CORE_TEST_CONFIG");
            m_gslb = qEnvironmentVariable("OL_CORE_TEST_GSLB");
        } else {
            m_tempRoot = std::make_unique<QTemporaryDir>();
            m_root = m_tempRoot->path();
            removeAtExit(m_root.toStdString()); // the harness is never destroyed
            m_server = std::make_unique<DevServer>();
            m_server->removeFoldersAtExit();
            if (m_server->isReady()) {
                // Registrations in the binary form, as the application's deployment has them.
                m_server->postJson(QStringLiteral("/test/sip"), QJsonObject{{"use_sip_bin", 1}});
                m_gslb = m_server->getJson(QStringLiteral("/test/sip")).value("discovery").toString();
                m_configAddress = m_server->url(QStringLiteral("/config"));
            }
        }
        OLPersistentHelper::setDataRoot(m_root);
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), m_configAddress);
        OLAppInfo::setValueForTesting(QStringLiteral("gslbServer"), m_gslb);
    }

    std::unique_ptr<QTemporaryDir> m_tempRoot;
    std::unique_ptr<DevServer> m_server;
    QString m_root;
    QString m_configAddress;
    QString m_gslb;
};

inline void CoreDevServer::startRegistry(const QString& endpointKey)
{
    destroyEngineAtExit();
    OLSession::start();
    OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
    waitUntil([endpointKey] { return !OLLoginEnvironment::endpointAddress(endpointKey).isEmpty(); }, 20000);
}

} // namespace oltest
