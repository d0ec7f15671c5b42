#pragma once
// Helpers of the login tests: a manual clock whose timers the test fires and a recorder of posted events.
// The engine is the real engine frame over the fake user agent (tests/support/core_test_engine.h).
#include "Base/OLEventHandler.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLLoginClock.h"
#include "Manager/OLLoginManager.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// Moves a login manager's status directly, as its own login steps do (the move is private to the manager).
struct OLLoginManagerTestAccess {
    static void move(OLLoginManager& manager, OLLoginStatus status) { manager.doLoginStateChange(status, true, nullptr); }
};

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
            out.push_back(OLLoginStatusNumber(loginStatusOf(&r, true).value_or(OLLoginStatusChangedArgs()).newLoginStatus));
        return out;
    }
};

} // namespace logintest
