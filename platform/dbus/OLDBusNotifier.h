#pragma once
// Desktop notifications ("org.freedesktop.Notifications" on the session bus): a summary and a body shown by the
// desktop. Nothing is sent when the service is not there. The call does not wait for the desktop's answer.
#include <QDBusConnection>
#include <QString>

class OLDBusNotifier {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    explicit OLDBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QString appName = QString());

    bool available() const;
    // Sends one notification; false when the service is not there.
    bool notify(const QString& summary, const QString& body) const;

private:
    QDBusConnection m_bus;
    QString m_appName;
};
