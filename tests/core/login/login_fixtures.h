#pragma once
// Doubles for the login tests: a manual clock whose timers the test fires, an engine that records the
// calls the bridge makes, and a recorder of posted events.
#include "Base/OLEventHandler.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLLoginClock.h"
#include "Manager/SDKEngine.h"
#include "Manager/SDKManager.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace logintest {

class ManualClock : public OLLoginClock {
public:
    struct State {
        qint64 now = 1'700'000'000'000;
        std::function<void()> tick;
        std::function<void()> logoutFire;
        int logoutMs = 0;
    };
    explicit ManualClock(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    qint64 nowMs() const override { return m_state->now; }
    void startSecondTimer(std::function<void()> tick) override { m_state->tick = std::move(tick); }
    void stopSecondTimer() override { m_state->tick = nullptr; }
    void startLogoutTimer(int ms, std::function<void()> fire) override
    {
        m_state->logoutMs = ms;
        m_state->logoutFire = std::move(fire);
    }
    void stopLogoutTimer() override { m_state->logoutFire = nullptr; }

private:
    std::shared_ptr<State> m_state;
};

// Advances the manual clock by whole seconds, firing the one-second tick each time.
inline void advanceSeconds(ManualClock::State& s, int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        s.now += 1000;
        if (s.tick)
            s.tick();
    }
}

class FakeEngine : public SDKEngine {
public:
    struct Call {
        std::string op;
        SDKAccountConfiguration account;
        bool onMainThread = false;
    };
    int engineInit(const SDKEngineConfiguration& config) override
    {
        record({"engineInit", {}, isMain()});
        lastEngineConfig = config;
        // The engine reports its state through the engine callback once its user agent runs.
        if (onStarted)
            onStarted();
        return 1;
    }
    void engineDestroy() override { record({"engineDestroy", {}, isMain()}); }
    void notifyNetType(int) override {}
    int accountSet(const SDKAccountConfiguration& config) override
    {
        record({"accountSet", config, isMain()});
        if (onAccountSet)
            onAccountSet(config);
        return 1;
    }
    int accountDel(const SDKAccountConfiguration& config) override
    {
        record({"accountDel", config, isMain()});
        if (onAccountDel)
            onAccountDel(config);
        return 1;
    }
    std::vector<Call> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> ops()
    {
        std::vector<std::string> out;
        for (const Call& c : calls())
            out.push_back(c.op);
        return out;
    }
    SDKEngineConfiguration lastEngineConfig;
    std::function<void()> onStarted;
    std::function<void(const SDKAccountConfiguration&)> onAccountSet;
    std::function<void(const SDKAccountConfiguration&)> onAccountDel;

private:
    static bool isMain() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    void record(Call c)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(c));
    }
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Wires ENGINE to the bridge SDK as a running engine does: it reports itself started, registers every account it
// is given (while SHOULD_REGISTER, when given, answers true) and reports a deleted account unregistered.
inline void wireRegisteringEngine(FakeEngine& engine, SDKManager* sdk, std::function<bool()> shouldRegister = {})
{
    engine.onStarted = [sdk] { sdk->onEngineStateChange(1); };
    engine.onAccountSet = [sdk, shouldRegister](const SDKAccountConfiguration& c) {
        if (shouldRegister && !shouldRegister())
            return;
        SDKAccountInformation info;
        info.config = c;
        info.config.accountId = 1;
        info.state = SDKAccountStateRegistered;
        sdk->onAccountStateChange(info);
    };
    engine.onAccountDel = [sdk](const SDKAccountConfiguration& c) {
        SDKAccountInformation info;
        info.config = c;
        info.state = SDKAccountStateUnregistered;
        sdk->onAccountStateChange(info);
    };
}

// Collects the posts of one event name.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(const char* name)
    {
        OLEventHandler(QString::fromLatin1(name)).attachBlock(
            [this](const OLNotification& n) { posts.push_back(n.object() ? *n.object() : OLAsyncResult()); }, this);
    }
    std::vector<OLAsyncResult> posts;

    // The statuses carried by successful posts, in order.
    std::vector<int> statuses() const
    {
        std::vector<int> out;
        for (const OLAsyncResult& r : posts)
            out.push_back(r.result().value<OLLoginStatusChangedArgs>().newLoginStatus);
        return out;
    }
};

} // namespace logintest
