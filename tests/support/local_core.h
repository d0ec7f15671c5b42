#pragma once
// This test process's own core against a devserver: its data under a temporary root, the configuration and
// discovery addresses of that server, the factory started. When the application ends the engine is destroyed and
// the root removed. Answers whether the login endpoint was discovered.
#include "child_process.h"
#include "ol_test_wait.h"
#include "sip_devserver.h"

#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/SDKManager.h"
#include "Utils/OLAppInfo.h"

#include <QCoreApplication>

#include <filesystem>
#include <string>

namespace oltest {

inline bool startLocalCore(const SipDevServer& server, const TempDir& root)
{
    OLPersistentHelper::setDataRoot(QString::fromStdString(root.path() + "/local"));
    OLAppInfo::setValueForTesting(QStringLiteral("configAddress"),
                                  QStringLiteral("http://127.0.0.1:%1/config").arg(server.httpPort()));
    OLAppInfo::setValueForTesting(QStringLiteral("gslbServer"), QStringLiteral("127.0.0.1:%1").arg(server.discoveryPort()));
    OLFactory::GetInstance()->Initialize();
    static std::string removed;
    removed = root.path();
    qAddPostRoutine([] {
        OLFactory::GetInstance()->sdkManager()->sdkDestroy();
        std::error_code ec;
        std::filesystem::remove_all(removed, ec);
    });
    return waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 20000);
}

} // namespace oltest
