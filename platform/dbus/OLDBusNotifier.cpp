/*
 * Checks that the notification service is on the bus, then queues one request to it without
 * waiting for an answer.
 */
#include "dbus/OLDBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

OLDBusNotifier::OLDBusNotifier(QDBusConnection bus, QString appName) : m_bus(std::move(bus)), m_appName(std::move(appName))
{
}

bool OLDBusNotifier::available() const
{
    // The order matters: interface() is null on an unconnected bus, so it is tested before it is
    // used.
    return m_bus.isConnected() && m_bus.interface() &&
           m_bus.interface()->isServiceRegistered(QLatin1String(kService)).value();
}

bool OLDBusNotifier::notify(const QString& summary, const QString& body) const
{
    if (!available())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kService), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the desktop's own).
    call << m_appName << uint(0) << QString() << summary << body << QStringList() << QVariantMap() << int(-1);
    // True means the message was queued, not that the desktop showed it.
    return m_bus.send(call);
}
