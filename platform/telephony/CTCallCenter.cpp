/*
 * Turns call state changes into CTCall reports on a thread of the center's own. The center takes a
 * watch from the factory, or ModemManager's when there is none, moves it to that thread and queues
 * its start there. The watch maps each state to a reported string, drops those without one and
 * passes the rest to the center's handler. One mutex covers both calling and replacing the
 * handler, and the destructor relies on that to detach it before stopping the thread.
 */
#include "CTCallCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QUuid>

namespace {

std::function<std::unique_ptr<CTCallWatch>()>& watchFactory()
{
    static std::function<std::unique_ptr<CTCallWatch>()> factory;
    return factory;
}

QPointer<CTScriptedCallWatch>& lastScripted()
{
    // A QPointer turns null by itself once the watch is deleted along with its center.
    static QPointer<CTScriptedCallWatch> watch;
    return watch;
}

constexpr const char* kModemManager = "org.freedesktop.ModemManager1";
constexpr const char* kCallInterface = "org.freedesktop.ModemManager1.Call";

} // namespace

QString CTCallStateOfModemState(int state)
{
    // Two modem states can share a result, so an outgoing call that goes from dialing to ringing
    // out reports dialing twice.
    switch (state) {
    case CTModemDialing:
    case CTModemRingingOut: return CTCallStateDialing;
    case CTModemRingingIn:
    case CTModemWaiting: return CTCallStateIncoming;
    case CTModemActive: return CTCallStateConnected;
    case CTModemTerminated: return CTCallStateDisconnected;
    default: return QString();
    }
}

// ---------------------------------------------------------------- ModemManager

CTModemManagerWatch::~CTModemManagerWatch()
{
    // The name is set only in start(), so a watch that never started has no connection to close.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void CTModemManagerWatch::start()
{
    // A connection of this thread's own, so that the signals are delivered here.
    m_connectionName = QStringLiteral("oltelephony-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Qt hands out one connection per name; the UUID in it keeps two centers from sharing one,
    // which the first to go would close for both.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
    if (!bus.isConnected())
        return; // no system bus: no cellular calls to watch
    // Every call object of the service (an empty path matches them all).
    bus.connect(QLatin1String(kModemManager), QString(), QLatin1String(kCallInterface), QStringLiteral("StateChanged"),
                this, SLOT(onStateChanged(int,int,uint)));
}

void CTModemManagerWatch::onStateChanged(int, int newState, uint)
{
    const QString state = CTCallStateOfModemState(newState);
    // The call object's path names the call.
    const QString id = calledFromDBus() ? message().path() : QString();
    if (!state.isEmpty() && report)
        report(CTCall{id, state});
}

// ---------------------------------------------------------------- scripted

void CTScriptedCallWatch::script(const QString& id, int state)
{
    // Queued, so m_started and report are used on the watch's thread and changes keep their order.
    // A change that runs before start() is dropped.
    QMetaObject::invokeMethod(this, [this, id, state] {
        const QString reported = CTCallStateOfModemState(state);
        if (m_started && !reported.isEmpty() && report)
            report(CTCall{id, reported});
    }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- center

CTCallCenter::CTCallCenter(QObject* parent) : QObject(parent)
{
    std::unique_ptr<CTCallWatch> watch = watchFactory() ? watchFactory()() : nullptr;
    if (!watch)
        watch = std::make_unique<CTModemManagerWatch>();
    if (auto* scripted = qobject_cast<CTScriptedCallWatch*>(watch.get()))
        lastScripted() = scripted;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("CTCallCenter"));
    m_watch = watch.release();
    m_watch->moveToThread(m_thread);
    // Set before the thread starts, so the watch never runs without it. The handler is called with
    // the lock held and must not call setCallEventHandler, because the mutex is not recursive.
    m_watch->report = [this](const CTCall& call) {
        std::lock_guard lock(m_handlerLock);
        if (m_handler)
            m_handler(call);
    };
    // The watch lives on m_thread, so it is deleted there as the thread finishes and not by the
    // destructor.
    QObject::connect(m_thread, &QThread::finished, m_watch, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(m_watch, &CTCallWatch::start, Qt::QueuedConnection);
}

CTCallCenter::~CTCallCenter()
{
    // Goes first: it waits for a handler call in progress and keeps later reports from reaching
    // the owner's handler. The wait below then keeps the mutex alive until the watch can no longer
    // report.
    setCallEventHandler(nullptr);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void CTCallCenter::setCallEventHandler(std::function<void(const CTCall&)> handler)
{
    std::lock_guard lock(m_handlerLock);
    m_handler = std::move(handler);
}

void CTCallCenter::setWatchFactory(std::function<std::unique_ptr<CTCallWatch>()> factory)
{
    watchFactory() = std::move(factory);
}

CTScriptedCallWatch* CTCallCenter::lastScriptedWatch() { return lastScripted().data(); }
