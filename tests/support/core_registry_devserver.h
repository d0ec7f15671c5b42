#pragma once
// The registry of this test process over a devserver child: a fresh data root, the server's configuration
// address, the real engine, and OLFactory initialised once the configuration names `readyKey`. One per test
// program (the registry and the engine are process-wide); tests depend on the `devserver` target.
// awaitResult(start) runs an asynchronous operation and waits (with a time-out) for its callback.
#include "engine_at_exit.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLLoginEnvironment.h"
#include "Utils/OLAppInfo.h"
#include "core_test_engine.h"
#include "devserver_harness.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace oltest {

struct CoreRegistryDevServer {
    QTemporaryDir root;
    DevServer server;
    std::unique_ptr<CoreTestEngine> engine;

    static CoreRegistryDevServer& get(const QString& readyKey)
    {
        static CoreRegistryDevServer* h = new CoreRegistryDevServer(readyKey);
        return *h;
    }

private:
    explicit CoreRegistryDevServer(const QString& readyKey)
    {
        removeAtExit(root.path().toStdString()); // the harness is never destroyed
        server.removeFoldersAtExit();
        OLPersistentHelper::setDataRoot(root.path());
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), server.url("/config"));
        engine = std::make_unique<CoreTestEngine>(OLPersistentHelper::persistentPath());
        destroyEngineAtExit();
        OLSession::start();
        waitUntil([readyKey] { return !OLLoginEnvironment::endpointAddress(readyKey).isEmpty(); });
    }
};

inline OLAsyncResult awaitResult(const std::function<void(const OLAsyncCallback&)>& start)
{
    std::optional<OLAsyncResult> out;
    start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }));
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 15000));
    return out.value_or(OLAsyncResult());
}

} // namespace oltest
