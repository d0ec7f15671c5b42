#pragma once
// The phone's own calls (cellular, not the engine's): CTCallCenter reports each change of a call to its event
// handler, on the watch's own thread (never the main thread: a handler hands its work over itself).
//
// The watch is ModemManager's voice interface on the system bus: every call object's "StateChanged" (old, new,
// reason) becomes one CTCall with the object path as its id. ModemManager's states map so: dialing and ringing
// out -> dialing, ringing in and waiting -> incoming, a call turning active -> connected, terminated ->
// disconnected (held and unknown report nothing). Without the service or the bus nothing is ever reported.
// Tests install the scripted watch (CTScriptedCallWatch) through setWatchFactory.
#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

inline const QString CTCallStateDialing = QStringLiteral("CTCallStateDialing");
inline const QString CTCallStateIncoming = QStringLiteral("CTCallStateIncoming");
inline const QString CTCallStateConnected = QStringLiteral("CTCallStateConnected");
inline const QString CTCallStateDisconnected = QStringLiteral("CTCallStateDisconnected");

struct CTCall {
    QString callID;
    QString callState;
};

// ModemManager's call states (MMCallState).
enum CTModemCallState { CTModemUnknown = 0, CTModemDialing, CTModemRingingOut, CTModemRingingIn, CTModemActive,
                        CTModemHeld, CTModemWaiting, CTModemTerminated };
// The reported state of a ModemManager state; empty for those not reported.
QString CTCallStateOfModemState(int state);

// A source of call changes; it lives on the center's watch thread, where start() runs and report() is called.
class CTCallWatch : public QObject {
    Q_OBJECT
public:
    virtual void start() = 0;
    std::function<void(const CTCall&)> report;
};

// ModemManager over D-Bus (system bus, a connection of the watch thread's own).
class CTModemManagerWatch : public CTCallWatch, protected QDBusContext {
    Q_OBJECT
public:
    ~CTModemManagerWatch() override;
    void start() override;

private slots:
    void onStateChanged(int oldState, int newState, uint reason);

private:
    QString m_connectionName;
};

// The stand-in: each scripted change arrives on the watch thread as ModemManager's would.
class CTScriptedCallWatch : public CTCallWatch {
    Q_OBJECT
public:
    void start() override { m_started = true; }
    // Any thread: the call ID changes to the ModemManager state STATE.
    void script(const QString& id, int state);
    bool started() const { return m_started; }

private:
    bool m_started = false;
};

class CTCallCenter : public QObject {
    Q_OBJECT
public:
    explicit CTCallCenter(QObject* parent = nullptr);
    ~CTCallCenter() override;

    // Called on the watch thread for every change; set it before the first change matters. Replacing or
    // clearing it waits for a call in progress.
    void setCallEventHandler(std::function<void(const CTCall&)> handler);

    // The watch of centers made afterwards (empty: ModemManager's).
    static void setWatchFactory(std::function<std::unique_ptr<CTCallWatch>()> factory);
    // The scripted watch of the last center made with a factory that made one (null otherwise), for tests.
    static CTScriptedCallWatch* lastScriptedWatch();

    QThread* watchThread() const { return m_thread; }

private:
    QThread* m_thread = nullptr;
    CTCallWatch* m_watch = nullptr;
    std::mutex m_handlerLock;
    std::function<void(const CTCall&)> m_handler;
};
