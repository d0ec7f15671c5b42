/*
 * Claims the proximity sensor over D-Bus and mirrors its state in m_near. Turning monitoring on
 * checks for the sensor, subscribes, claims and takes a first reading; after that
 * onPropertiesChanged() updates m_near and calls the handler when the value differs. Method calls
 * to the sensor service block the caller until the answer or the timeout.
 */
#include "dbus/OLDBusProximity.h"

#include "Base/OLLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

// Turning monitoring on makes up to three such calls in a row, so a slow service can hold the
// caller for about 6 seconds.
constexpr int kCallTimeoutMs = 2000;
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

OLDBusProximitySensor::OLDBusProximitySensor(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
}

OLDBusProximitySensor::~OLDBusProximitySensor() { setMonitoring(false); }

QVariant OLDBusProximitySensor::property(const char* name) const
{
    if (!m_bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), kProperties,
                                                       QStringLiteral("Get"));
    call << QLatin1String(kInterface) << QLatin1String(name);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A failed read gives an invalid QVariant, whose toBool() is false: callers see no sensor, or
    // nothing near.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // "Get" answers with a variant around the value, hence the two steps to unwrap it.
    return reply.arguments().front().value<QDBusVariant>().variant();
}

bool OLDBusProximitySensor::callSensor(const char* method) const
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                                       QLatin1String(method));
    return m_bus.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool OLDBusProximitySensor::supported() const
{
    if (!m_bus.isConnected() || !m_bus.interface() ||
        !m_bus.interface()->isServiceRegistered(QLatin1String(kService)).value())
        return false;
    return property("HasProximity").toBool();
}

void OLDBusProximitySensor::setMonitoring(bool on)
{
    if (on == m_monitoring)
        return;
    if (!on) {
        m_bus.disconnect(QLatin1String(kService), QLatin1String(kPath), kProperties, QStringLiteral("PropertiesChanged"),
                         this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        // The answer is not looked at: monitoring counts as off even when the release fails.
        callSensor("ReleaseProximity");
        m_monitoring = false;
        // Cleared without a call to the handler.
        m_near = false;
        return;
    }
    if (!supported()) {
        // m_monitoring stays false, so a later call asks for the sensor again.
        OLLog(OLLogLevelInfo, QStringLiteral("没有距离传感器"));
        return;
    }
    // Follow the changes before claiming, so that no change between the claim and the first reading is lost.
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    if (!callSensor("ClaimProximity")) {
        OLLog(OLLogLevelError, QStringLiteral("距离传感器无法使用"));
        // Takes back the subscription made before the claim, so that a failed attempt leaves
        // nothing behind.
        m_bus.disconnect(QLatin1String(kService), QLatin1String(kPath), kProperties, QStringLiteral("PropertiesChanged"),
                         this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        return;
    }
    m_monitoring = true;
    // The first reading does not reach the handler; whoever turned monitoring on gets it from
    // isNear().
    m_near = property("ProximityNear").toBool();
}

void OLDBusProximitySensor::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList& invalidated)
{
    if (!m_monitoring || interface != QLatin1String(kInterface))
        return;
    bool near = m_near;
    // The signal either carries the new value or only lists the property as invalidated, in which
    // case it has to be fetched.
    if (changed.contains(QStringLiteral("ProximityNear")))
        near = changed.value(QStringLiteral("ProximityNear")).toBool();
    else if (invalidated.contains(QStringLiteral("ProximityNear")))
        near = property("ProximityNear").toBool();
    else
        return;
    if (near == m_near)
        return;
    // Stored first, so that isNear() already gives the new value inside the handler.
    m_near = near;
    if (m_handler)
        m_handler(near);
}
