/*
 * Implements the login clock with two Qt timers, one repeating and one single-shot, each paired
 * with a stored callback that its timeout runs. Starting replaces the callback and restarts the
 * timer; stopping also drops the callback and whatever it captured.
 */
#include "Manager/OLLoginClock.h"

#include <QDateTime>
#include <QTimer>

namespace {

class SystemLoginClock final : public OLLoginClock {
public:
    SystemLoginClock()
    {
        // The first tick comes a full second after the start, not at once.
        m_second.setInterval(1000);
        m_logout.setSingleShot(true);
        QObject::connect(&m_second, &QTimer::timeout, [this] {
            if (m_tick)
                m_tick();
        });
        QObject::connect(&m_logout, &QTimer::timeout, [this] {
            // Emptying m_fire before the call lets the callback start the one-shot timer again
            // without its new function being cleared afterwards.
            if (auto fire = std::exchange(m_fire, nullptr))
                fire();
        });
    }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    void startSecondTimer(std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        m_second.start();
    }
    void stopSecondTimer() override
    {
        m_second.stop();
        m_tick = nullptr;
    }
    void startLogoutTimer(int ms, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_logout.start(ms);
    }
    void stopLogoutTimer() override
    {
        m_logout.stop();
        m_fire = nullptr;
    }

private:
    QTimer m_second;
    QTimer m_logout;
    std::function<void()> m_tick;
    std::function<void()> m_fire;
};

} // namespace

std::unique_ptr<OLLoginClock> OLLoginClock::createSystemClock()
{
    return std::make_unique<SystemLoginClock>();
}
