#pragma once
// The talk-time counter of a call screen: once started it tells its display the whole seconds since the start,
// at once and then every second, until it is stopped. Main thread only, on the layer's clock (UIClock), whose
// time tests move by hand; the ticks are scheduled on the owner, so they go with it.
#include <QPointer>
#include <QString>

#include <functional>

class NSTimer;

class CallTalkTimer {
public:
    CallTalkTimer(QObject* owner, std::function<void(quint64 seconds)> display);
    ~CallTalkTimer();
    CallTalkTimer(const CallTalkTimer&) = delete;
    CallTalkTimer& operator=(const CallTalkTimer&) = delete;

    // Counts from ELAPSEDMS before now (a call that connected before the screen took it over).
    void start(qint64 elapsedMs = 0);
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    // When the count last started, on UIClock (0 before the first start).
    qint64 startMs() const { return m_startMs; }

    // "mm:ss".
    static QString text(quint64 seconds);

private:
    QObject* m_owner;
    std::function<void(quint64)> m_display;
    QPointer<NSTimer> m_timer;
    qint64 m_startMs = 0;
};
