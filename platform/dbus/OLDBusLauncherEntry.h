#pragma once
// Puts the application's unread count on its launcher icon: the launcher-entry signal "Update" of the interface
// "com.canonical.Unity.LauncherEntry" on the session bus, naming the application's desktop entry
// ("application://familyclient.desktop", shipped in resources/) with the properties "count" and "count-visible"
// (GNOME docks and KDE's task manager read it). A broadcast: without a listener nothing happens. The application
// drives it from UIApplication's icon badge number.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class OLDBusLauncherEntry : public QObject {
public:
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* kDesktopEntry = "familyclient.desktop";

    explicit OLDBusLauncherEntry(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 const QString& desktopEntry = QLatin1String(kDesktopEntry), QObject* parent = nullptr);

    // The launcher shows COUNT (1 or more) or no number (0 or less); true when the signal went out.
    bool setCount(qint64 count);
    QString appUri() const { return QStringLiteral("application://") + m_desktopEntry; }
    // The object path the signal is sent from: one per desktop entry.
    QString objectPath() const;

private:
    QDBusConnection m_bus;
    QString m_desktopEntry;
};
