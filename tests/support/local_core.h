#pragma once
// This test process's own core against a devserver: its data under a temporary root, the configuration,
// discovery and gift-service addresses of that server, the factory started. When the application ends the engine
// is destroyed and the root removed. Answers whether the login endpoint was discovered.
#include "child_process.h"
#include "login_steps.h"
#include "ol_test_wait.h"
#include "sip_devserver.h"

#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/SDKManager.h"
#include "Utils/OLAppInfo.h"

#include <QCoreApplication>

#include <filesystem>
#include <string>

namespace oltest {

// The same against the devserver at HTTPPORT and DISCOVERYPORT (a child process is told them), on DATAROOT;
// REMOVEATEND, when given, is removed after the engine.
inline bool startLocalCore(int httpPort, int discoveryPort, const std::string& dataRoot, const std::string& removeAtEnd)
{
    OLPersistentHelper::setDataRoot(QString::fromStdString(dataRoot));
    OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), QStringLiteral("http://127.0.0.1:%1/config").arg(httpPort));
    OLAppInfo::setValueForTesting(QStringLiteral("gslbServer"), QStringLiteral("127.0.0.1:%1").arg(discoveryPort));
    OLAppInfo::setValueForTesting(QStringLiteral("giftApiBaseAddress"), QStringLiteral("http://127.0.0.1:%1").arg(httpPort));
    OLSession::start();
    static std::string removed;
    removed = removeAtEnd;
    qAddPostRoutine([] {
        OLFactory::GetInstance()->sdkManager()->sdkDestroy();
        std::error_code ec;
        if (!removed.empty())
            std::filesystem::remove_all(removed, ec);
    });
    return waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 30000);
}

inline bool startLocalCore(const SipDevServer& server, const TempDir& root)
{
    return startLocalCore(server.httpPort(), server.discoveryPort(), root.path() + "/local", root.path());
}

// Signs this process's core up with MOBILE and PASSWORD through the registration steps, the codes read from
// SERVER's SMS hook; answers whether it ended logged in, the login's status event delivered.
inline bool signUpLocal(SipDevServer& server, const QString& mobile, const QString& password)
{
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    return loginUntilDelivered(login, [&] {
        return registerThroughSteps(login, mobile, password,
                                    [&server](const QString& m) { return QString::fromStdString(server.smsCode(m.toStdString())); });
    });
}

// The local side of an application suite: a devserver child with SALT, a data root named ROOT_NAME, and this
// process's core started on it and signed up with MOBILE and PASSWORD (`ready` once it is logged in). A suite's
// Local derives from it with its own salt, root name and number.
struct SignedUpLocal {
    SipDevServer server;
    TempDir root;
    bool ready = false;
    SignedUpLocal(const char* salt, const char* rootName, const QString& mobile, const QString& password)
        : server(salt), root(rootName)
    {
        ready = server.isReady() && root.ok() && startLocalCore(server, root) && signUpLocal(server, mobile, password);
    }
};

} // namespace oltest
