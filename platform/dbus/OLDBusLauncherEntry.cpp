/*
 * Turns an unread count into one broadcast that names the desktop entry. No count is kept between
 * calls, so each signal carries the whole state.
 */
#include "OLDBusLauncherEntry.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

OLDBusLauncherEntry::OLDBusLauncherEntry(QDBusConnection bus, const QString& desktopEntry, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_desktopEntry(desktopEntry)
{
}

QString OLDBusLauncherEntry::objectPath() const
{
    // Path elements allow [A-Za-z0-9_] only: the entry's name goes in as a hash.
    const QByteArray hash = QCryptographicHash::hash(m_desktopEntry.toUtf8(), QCryptographicHash::Md5).toHex();
    // The hash is 32 characters of 0-9 and a-f; the dot in a name like "familyclient.desktop"
    // would make the path invalid.
    return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash);
}

bool OLDBusLauncherEntry::setCount(qint64 count)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QLatin1String(kInterface), QStringLiteral("Update"));
    // -3 goes out as 0 and hidden, 5 as 5 and visible.
    const qint64 shown = std::max<qint64>(count, 0);
    signal << appUri() << QVariantMap{{QStringLiteral("count"), shown}, {QStringLiteral("count-visible"), shown > 0}};
    return m_bus.send(signal);
}
