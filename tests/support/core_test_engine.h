#pragma once
// The real engine frame over the fake user agent, for core and application tests: the engine starts
// without any server (discovery is refused at once and the built-in edge proxy of Caches/engine.json is
// used) and every account registers at once while `registerAccounts` holds, else its registration is
// refused (`refusal`, 403 unless set); while `answerRegistrations` is off, no registration is answered. Callbacks therefore come from the engine's own event thread with the engine's own codes.
#include "fake_user_agent.h"

#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "Utils/OLAppInfo.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <atomic>

namespace oltest {

class CoreTestEngine {
public:
    // cachesPath: the data root's "Caches" folder, where the bridge points the engine's JSON settings.
    explicit CoreTestEngine(const QString& cachesPath)
    {
        QDir().mkpath(cachesPath);
        QFile json(QDir(cachesPath).filePath(QStringLiteral("engine.json")));
        if (json.open(QIODevice::WriteOnly | QIODevice::Truncate))
            json.write(R"({"gslb_retry_ms": 0, "gslb_timeout_ms": 200, "hardcode_edge_proxy": "127.0.0.1:5070",
                         "hardcode_relay": "127.0.0.1:8080"})");
        // Nothing listens on port 1: discovery fails at once.
        OLAppInfo::setValueForTesting(QStringLiteral("gslbServer"), QStringLiteral("127.0.0.1:1"));
        ua.on_force_reg = [this](EngineUserAgentObserver* observer, int accId) {
            ++registrations;
            if (!answerRegistrations.load())
                return;
            EngineUaRegState st;
            if (registerAccounts.load()) {
                st.code = 200;
                st.reason = "OK";
                st.expires = 3600;
            } else {
                st.code = refusal.load();
                st.reason = st.code == 401 ? "Unauthorized" : st.code == 403 ? "Forbidden" : "Refused";
            }
            observer->onUaRegState(accId, st);
        };
        EngineSdk_SetUserAgentFactory([this] { return std::make_unique<FakeUserAgent>(&ua); });
    }
    ~CoreTestEngine()
    {
        EngineSdk_EngineDestroy();
        EngineSdk_SetUserAgentFactory(nullptr);
    }
    CoreTestEngine(const CoreTestEngine&) = delete;
    CoreTestEngine& operator=(const CoreTestEngine&) = delete;

    FakeUserAgent::State ua;
    std::atomic<bool> registerAccounts{true};
    std::atomic<int> refusal{403};  // the status of a refused registration
    // Whether a registration is answered at all (200 or 403 as above), and how many were asked for.
    std::atomic<bool> answerRegistrations{true};
    std::atomic<int> registrations{0};
};

} // namespace oltest
