#pragma once
// The proximity sensor of iio-sensor-proxy ("net.hadess.SensorProxy" at /net/hadess/SensorProxy, normally on the
// system bus). The sensor is there when the service answers and its "HasProximity" is true; without the service
// (or the bus) the device has no sensor and monitoring stays off. Monitoring claims the sensor
// ("ClaimProximity"), reads "ProximityNear" and follows its changes (PropertiesChanged); turning it off releases
// the claim. Changes reach the handler on the thread that made the object (the main thread).
#include "Media/OLAudioDevices.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

class OLDBusProximitySensor : public QObject, public OLProximitySensor {
    Q_OBJECT
public:
    static constexpr const char* kService = "net.hadess.SensorProxy";
    static constexpr const char* kPath = "/net/hadess/SensorProxy";
    static constexpr const char* kInterface = "net.hadess.SensorProxy";

    explicit OLDBusProximitySensor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~OLDBusProximitySensor() override;

    // Whether the service is there and reports a proximity sensor (asked again on every call).
    bool supported() const;

    void setMonitoring(bool on) override;
    bool monitoring() const override { return m_monitoring; }
    bool isNear() const override { return m_monitoring && m_near; }
    void setChangeHandler(std::function<void(bool near)> handler) override { m_handler = std::move(handler); }

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QVariant property(const char* name) const;
    bool callSensor(const char* method) const;

    QDBusConnection m_bus;
    bool m_monitoring = false;
    bool m_near = false;
    std::function<void(bool)> m_handler;
};
