/*
 * Holds at most one screen saver inhibition, with the cookie as its only state: non-zero means
 * held. Asking for the state already in force sends nothing, and the destructor lifts an
 * inhibition still held.
 */
#include "OLDBusScreenSaver.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>

OLDBusScreenSaver::OLDBusScreenSaver(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

OLDBusScreenSaver::~OLDBusScreenSaver() { setInhibited(false); }

bool OLDBusScreenSaver::setInhibited(bool inhibit)
{
    if (inhibit == isInhibited())
        return true;
    if (!m_bus.isConnected())
        return false;
    const QString service = QLatin1String(kService), path = QLatin1String(kPath);
    if (inhibit) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"));
        const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("familyclient")
                                                                          : QCoreApplication::applicationName();
        call << app << QStringLiteral("call in progress");
        const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, 2000);
        if (!reply.isValid())
            return false;
        m_cookie = reply.value();
        // A cookie of 0 would read as not inhibited, so it counts as a refusal.
        return m_cookie != 0;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
    call << m_cookie;
    // Cleared whatever the answer will be: after a failed "UnInhibit" the object counts as free
    // and can inhibit anew.
    m_cookie = 0;
    return m_bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}
