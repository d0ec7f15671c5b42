#pragma once
// Keeps the desktop awake while the application's idle timer is switched off (calls, random-call mode): the
// screen saver's "Inhibit" (application name, reason) on the session bus ("org.freedesktop.ScreenSaver" at
// /org/freedesktop/ScreenSaver) gives a cookie that "UnInhibit" hands back. Without the service nothing happens
// and the cookie stays unset. The application drives it from UIApplication's idle-timer switch.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class OLDBusScreenSaver : public QObject {
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

    explicit OLDBusScreenSaver(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~OLDBusScreenSaver() override;

    // Inhibits (once) or lifts the inhibition; true when the desktop took the request.
    bool setInhibited(bool inhibit);
    bool isInhibited() const { return m_cookie != 0; }

private:
    QDBusConnection m_bus;
    uint m_cookie = 0;
};
