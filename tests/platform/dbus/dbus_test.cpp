// The desktop's D-Bus services against stand-ins on a private bus started by the test: the proximity sensor of
// iio-sensor-proxy (there or not, claimed while monitored, near and away followed) and desktop notifications
// (recorded; sent for local notifications only while the application is not active), and the screen saver's
// inhibition while the idle timer is off, and the launcher entry's unread count (a listener on the bus hears it).
#include "Media/AudioOutputMgr.h"
#include "audio_standins.h"
#include "dbus/OLDBusLauncherEntry.h"
#include "dbus/OLDBusNotifier.h"
#include "dbus/OLDBusProximity.h"
#include "dbus/OLDBusScreenSaver.h"
#include "ol_test_wait.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// The sensor service's stand-in: its two properties, the claims it was asked for, and a way to move the device.
class FakeSensorProxy : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.SensorProxy")
    Q_PROPERTY(bool HasProximity READ hasProximity)
    Q_PROPERTY(bool ProximityNear READ proximityNear)
public:
    // Whether there is a sensor is fixed for the object's life, so unlike the near state it needs
    // no atomic.
    explicit FakeSensorProxy(bool has) : m_has(has) {}
    bool hasProximity() const { return m_has; }
    bool proximityNear() const { return m_near.load(); }
    // Counted on the services' thread, where calls from the bus arrive, and read from the test's
    // thread, hence atomic.
    std::atomic<int> claims{0}, releases{0};
    std::atomic<bool> m_near{false};

public slots:
    void ClaimProximity() { ++claims; }
    void ReleaseProximity() { ++releases; }

private:
    bool m_has;
};

// The desktop's notification service stand-in: records summary and body of each Notify.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList shown() const
    {
        // Notify appends on the services' thread while the test polls from its own; the copy is
        // made under the lock, so the caller compares a stable list.
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    // The parameter types give the D-Bus signature susssasa{sv}i that a call has to match to reach
    // this slot; changing one of them makes the method unreachable for callers, though the code
    // still compiles.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        QMutexLocker lock(&m_mutex);
        m_shown << summary + "|" + body;
        // The id is the length after the append, so the first notification gets 1 and 0 is never
        // handed out.
        return uint(m_shown.size());
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

// The screen saver's stand-in: hands out cookies and records which were given back.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::atomic<int> inhibits{0};
    // Holds only the last cookie given back; 0 means none yet, since the cookies start at 41.
    std::atomic<uint> released{0};

public slots:
    // The first call returns 41 and the second 42; the offset keeps a cookie from being mistaken
    // for the plain count of inhibitions.
    uint Inhibit(const QString&, const QString&) { return uint(40 + ++inhibits); }
    void UnInhibit(uint cookie) { released = cookie; }
};

// A dock's stand-in: records each launcher-entry "Update" it hears (application URI, count, whether shown).
class LauncherListener : public QObject {
    Q_OBJECT
public:
    // Needs no lock: the listener lives in the test's thread, so Qt delivers the signal there
    // through the event loop, and the list grows only while the test runs events.
    QStringList heard;

public slots:
    void update(const QString& appUri, const QVariantMap& properties)
    {
        // A missing key reads as 0 or false, so an Update without properties would be recorded as
        // "0 hidden". A count of 2 that is visible gives the URI followed by "2 shown".
        heard << QStringLiteral("%1 %2 %3")
                     .arg(appUri)
                     .arg(properties.value(QStringLiteral("count")).toLongLong())
                     .arg(properties.value(QStringLiteral("count-visible")).toBool() ? "shown" : "hidden");
    }
};

namespace {

// A private session bus (dbus-daemon, ended with the fixture) and a thread where the stand-ins answer. The bus
// listens in the program's own temporary folder: the daemon is killed at the end and leaves its socket behind.
class DesktopBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Staying in the foreground keeps the daemon the direct child of QProcess, so that killing
        // it in TearDown really ends the bus; the address is printed on standard output, where it
        // is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1",
                                                       "--address=unix:tmpdir=" + QDir::tempPath()});
        ASSERT_TRUE(m_daemon.waitForStarted(5000)) << "dbus-daemon is not there";
        // Waits for a whole line, as a partial read would give a cut address; its line end is
        // trimmed off afterwards.
        ASSERT_TRUE(oltest::waitUntil([&] { return m_daemon.canReadLine(); }, 5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // The thread has to run before anything is published: the blocking calls to m_host wait
        // for its event loop and would never return without it.
        m_services.start();
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        ASSERT_TRUE(m_client->isConnected());
    }
    void TearDown() override
    {
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        // The services' connection is closed on the thread that uses it, and this must come before
        // quit(), since a blocking call to a thread whose event loop has ended would hang.
        QMetaObject::invokeMethod(m_host.get(), [] { QDBusConnection::disconnectFromBus(QStringLiteral("services")); },
                                  Qt::BlockingQueuedConnection);
        m_services.quit();
        m_services.wait();
        m_objects.clear();
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    // Puts `object` on the bus as `service` at `path`, answering on the services' thread.
    template <typename T>
    T* publish(std::unique_ptr<T> object, const QString& service, const QString& path)
    {
        T* raw = object.get();
        // An object can be moved only from the thread it lives in at the time, so this happens
        // here, in the test's thread, and not inside the call below.
        raw->moveToThread(&m_services);
        m_objects.push_back(std::move(object));
        // Captured by reference below, which holds because the blocking connection keeps this
        // frame alive until the lambda has run.
        bool ok = false;
        QMetaObject::invokeMethod(m_host.get(), [&] {
            // Opening a name that is already open returns the existing connection, so several
            // published services share one.
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("services"));
            // The object is registered before the service name is taken, so whoever sees the name
            // on the bus also finds the object; if the object fails, the name is not asked for.
            ok = bus.registerObject(path, raw, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
                 bus.registerService(service);
        }, Qt::BlockingQueuedConnection);
        EXPECT_TRUE(ok) << service.toStdString();
        return raw;
    }
    // The sensor reports a change of ProximityNear, as iio-sensor-proxy does.
    void moveDevice(FakeSensorProxy* proxy, bool near)
    {
        // The property changes before the signal goes out, so a client that reads it on hearing
        // the signal gets the new value.
        proxy->m_near = near;
        QMetaObject::invokeMethod(m_host.get(), [near] {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/net/hadess/SensorProxy"),
                                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("PropertiesChanged"));
            // The arguments are those of the standard PropertiesChanged: the interface, the
            // changed values, and the names of invalidated properties, here none. The signal goes
            // out on the connection publish() opened, so a service must be published first.
            signal << QStringLiteral("net.hadess.SensorProxy") << QVariantMap{{"ProximityNear", near}} << QStringList();
            QDBusConnection(QStringLiteral("services")).send(signal);
        }, Qt::BlockingQueuedConnection);
    }

    QProcess m_daemon;
    QString m_address;
    QThread m_services;
    // Exists only as a context for invokeMethod: what is invoked on it runs on the services'
    // thread. Its initializer uses m_services, so it must stay declared after that member.
    std::unique_ptr<QObject> m_host = [this] {
        auto o = std::make_unique<QObject>();
        o->moveToThread(&m_services);
        return o;
    }();
    std::vector<std::unique_ptr<QObject>> m_objects;
    std::unique_ptr<QDBusConnection> m_client;
};

TEST_F(DesktopBus, WithoutTheSensorServiceThereIsNoSensor)
{
    const struct {
        const char* name;
        bool service, has;
    } cases[] = {{"no service", false, false}, {"service without a proximity sensor", true, false}};
    // The case without the service has to come first, because a published service stays on the bus
    // until TearDown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSensorProxy* proxy = nullptr;
        if (c.service)
            proxy = publish(std::make_unique<FakeSensorProxy>(c.has), "net.hadess.SensorProxy", "/net/hadess/SensorProxy");
        OLDBusProximitySensor sensor(*m_client);
        EXPECT_FALSE(sensor.supported());
        oltest::FakeAudioSession session;
        AudioOutputMgr outputs(&session, &sensor);
        EXPECT_FALSE(outputs.isAutoSwitchEnabled());
        // Opening is asked for although there is no sensor: it must neither start monitoring nor
        // move the sound from the loudspeaker.
        outputs.openAutoSwitchMode();
        EXPECT_FALSE(sensor.monitoring());
        EXPECT_TRUE(session.speakerRoute());
        if (proxy) {
            EXPECT_EQ(proxy->claims.load(), 0);
        }
    }
    // Nor on a bus that is not there.
    OLDBusProximitySensor gone(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_FALSE(gone.supported());
    gone.setMonitoring(true);
    EXPECT_FALSE(gone.monitoring());
}

TEST_F(DesktopBus, TheOutputFollowsTheSensorWhileMonitored)
{
    FakeSensorProxy* proxy =
        publish(std::make_unique<FakeSensorProxy>(true), "net.hadess.SensorProxy", "/net/hadess/SensorProxy");
    OLDBusProximitySensor sensor(*m_client);
    ASSERT_TRUE(sensor.supported());
    oltest::FakeAudioSession session;
    AudioOutputMgr outputs(&session, &sensor);
    EXPECT_TRUE(outputs.isAutoSwitchEnabled());
    EXPECT_FALSE(sensor.monitoring()) << "asking leaves monitoring as it was";
    // Compared with each other rather than with zero: the question above may claim the sensor for
    // a moment, as long as it gives it back.
    EXPECT_EQ(proxy->claims.load(), proxy->releases.load());

    // Taken after that question, so the check below counts only the claim made by opening.
    const int claims = proxy->claims;
    outputs.openAutoSwitchMode();
    EXPECT_TRUE(sensor.monitoring());
    EXPECT_EQ(proxy->claims.load(), claims + 1);
    EXPECT_FALSE(sensor.isNear());
    moveDevice(proxy, true);
    // The signal travels over the bus and arrives through the event loop, so the route is waited
    // for and not read at once.
    EXPECT_TRUE(oltest::waitUntil([&] { return !session.speakerRoute(); })) << "near: the earpiece";
    moveDevice(proxy, false);
    EXPECT_TRUE(oltest::waitUntil([&] { return session.speakerRoute(); })) << "away: the loudspeaker";
    // Leaves the device at the ear, the state the closing below depends on.
    moveDevice(proxy, true);
    EXPECT_TRUE(oltest::waitUntil([&] { return !session.speakerRoute(); }));

    // Closing at the ear waits for the device to leave it, then releases the sensor.
    const int releases = proxy->releases;
    outputs.closeAutoSwitchMode();
    EXPECT_TRUE(outputs.willClose());
    EXPECT_TRUE(sensor.monitoring());
    moveDevice(proxy, false);
    EXPECT_TRUE(oltest::waitUntil([&] { return !outputs.switchMode(); }));
    EXPECT_TRUE(session.speakerRoute());
    EXPECT_FALSE(sensor.monitoring());
    EXPECT_EQ(proxy->releases.load(), releases + 1);

    // Changes after monitoring ended move nothing.
    moveDevice(proxy, true);
    // Runs pending events first, so that a change still being followed could show itself before
    // the checks that nothing moved.
    oltest::drainEvents();
    EXPECT_TRUE(session.speakerRoute());
    EXPECT_FALSE(sensor.isNear());

    // Monitoring that starts at the ear reads it at once.
    outputs.openAutoSwitchMode();
    // The device was put near while nothing was monitoring and no signal has followed, so true can
    // only come from reading the property when monitoring starts.
    EXPECT_TRUE(sensor.isNear());
    outputs.closeAutoSwitchMode();
    EXPECT_TRUE(outputs.willClose());
    moveDevice(proxy, false);
    EXPECT_TRUE(oltest::waitUntil([&] { return !outputs.switchMode(); }));
}

TEST_F(DesktopBus, LocalNotificationsReachTheDesktopOnlyWhileTheApplicationIsNotActive)
{
    OLDBusNotifier absent(*m_client, QStringLiteral("app"));
    EXPECT_FALSE(absent.available());
    EXPECT_FALSE(absent.notify("s", "b")) << "nothing is sent without the service";

    FakeNotifications* desktop =
        publish(std::make_unique<FakeNotifications>(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications");
    const OLDBusNotifier notifier(*m_client, QStringLiteral("app"));
    ASSERT_TRUE(notifier.available());

    UIApplication* app = UIApplication::sharedApplication();
    // The handler is global to the application and refers to the local notifier, so it has to be
    // removed before this test returns.
    UIApplicationSetDesktopNotifier([&notifier](const UILocalNotificationPtr& n) { notifier.notify(n->alertAction, n->alertBody); });
    auto note = [](const QString& body) {
        auto n = std::make_shared<UILocalNotification>();
        n->alertAction = QStringLiteral("定时提醒");
        n->alertBody = body;
        return n;
    };
    const struct {
        UIApplicationState state;
        const char* body;
        bool shown;
    } cases[] = {{UIApplicationStateBackground, "爸爸 吃药", true},
                 {UIApplicationStateActive, "妈妈 生日", false},
                 {UIApplicationStateInactive, "奶奶 体检", true}};
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        app->setApplicationState(c.state);
        app->presentLocalNotificationNow(note(QString::fromUtf8(c.body)));
        if (c.shown)
            expected << QStringLiteral("定时提醒|") + QString::fromUtf8(c.body);
        // For the active case the expected list has not grown, so this holds at once and proves
        // little; a notification wrongly sent there would make the next case's list differ, and
        // the check after the loop covers it too.
        EXPECT_TRUE(oltest::waitUntil([&] { return desktop->shown() == expected; })) << desktop->shown().join(",").toStdString();
    }
    oltest::drainEvents();
    EXPECT_EQ(desktop->shown(), expected) << "nothing for the active application";
    UIApplicationSetDesktopNotifier(nullptr);
    // The application object is shared between tests, so the state set by the loop would otherwise
    // outlast this one.
    app->setApplicationState(UIApplicationStateInactive);
}

TEST_F(DesktopBus, TheIdleTimerSwitchInhibitsTheScreenSaverAndGivesItsCookieBack)
{
    OLDBusScreenSaver absent(*m_client);
    EXPECT_FALSE(absent.setInhibited(true)) << "without the service nothing is inhibited";
    EXPECT_FALSE(absent.isInhibited());

    FakeScreenSaver* desktop = publish(std::make_unique<FakeScreenSaver>(), QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("/org/freedesktop/ScreenSaver"));
    {
        OLDBusScreenSaver saver(*m_client);
        UIApplication::setIdleTimerHandler([&saver](bool disabled) { saver.setInhibited(disabled); });
        UIApplication* app = UIApplication::sharedApplication();
        app->setIdleTimerDisabled(true);
        EXPECT_TRUE(saver.isInhibited());
        app->setIdleTimerDisabled(true);
        EXPECT_EQ(desktop->inhibits.load(), 1) << "one inhibition however often it is asked";
        app->setIdleTimerDisabled(false);
        EXPECT_FALSE(saver.isInhibited());
        // The first Inhibit returned 40 + 1, and that same number must come back.
        EXPECT_EQ(desktop->released.load(), 41u) << "the cookie the desktop gave";
        // Leaves an inhibition with cookie 42 open on purpose, so that only the destruction of
        // saver at the end of the block can give it back.
        app->setIdleTimerDisabled(true);
        EXPECT_EQ(desktop->inhibits.load(), 2);
        // Removed while saver still exists, as the handler refers to it; the inhibition itself
        // stays in force.
        UIApplication::setIdleTimerHandler(nullptr);
    }
    EXPECT_EQ(desktop->released.load(), 42u) << "an inhibition ends with its owner";
    // No handler is installed any more, so this only resets the shared application's flag for
    // later tests.
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
}

TEST_F(DesktopBus, TheIconBadgeNumberReachesTheLauncherAsTheEntrysCount)
{
    QDBusConnection dock = QDBusConnection::connectToBus(m_address, QStringLiteral("dock"));
    ASSERT_TRUE(dock.isConnected());
    LauncherListener listener;
    // The empty service and path match any sender and any object, so the listener need not know
    // the path the launcher entry chose.
    ASSERT_TRUE(dock.connect(QString(), QString(), QLatin1String(OLDBusLauncherEntry::kInterface), QStringLiteral("Update"),
                             &listener, SLOT(update(QString, QVariantMap))));
    // The match rule is the bus's once a round trip has passed.
    ASSERT_TRUE(dock.interface()->isServiceRegistered(dock.baseService()).value());

    OLDBusLauncherEntry launcher(*m_client);
    EXPECT_TRUE(launcher.objectPath().startsWith("/com/canonical/unity/launcherentry/"));
    UIApplication* app = UIApplication::sharedApplication();
    // Set before the handler is installed, so the steps start from a known number and this change
    // is not sent.
    app->setApplicationIconBadgeNumber(0);
    UIApplication::setIconBadgeHandler([&launcher](NSInteger n) { launcher.setCount(n); });
    const QString entry = QStringLiteral("application://familyclient.desktop");
    // Each change is sent once; a repeated number sends nothing; 0 hides the count.
    const struct {
        // The last step asks for -3, which counts as 0; the number is already 0 from the step
        // before, so nothing new goes out.
        NSInteger set;
        const char* heard; // null: nothing new is sent
    } steps[] = {{2, "2 shown"}, {2, nullptr}, {15, "15 shown"}, {0, "0 hidden"}, {-3, nullptr}};
    QStringList expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.set);
        app->setApplicationIconBadgeNumber(step.set);
        if (step.heard)
            expected << entry + " " + step.heard;
        // A step that sends nothing passes at once; surplus or wrong entries are caught by the
        // exact comparison after the last events have run.
        EXPECT_TRUE(oltest::waitUntil([&] { return listener.heard.size() >= expected.size(); })) << listener.heard.join(",").toStdString();
    }
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0) << "a negative number clears the icon";
    // A local notification's number reaches the launcher too.
    auto note = std::make_shared<UILocalNotification>();
    note->applicationIconBadgeNumber = 4;
    app->presentLocalNotificationNow(note);
    expected << entry + " 4 shown";
    EXPECT_TRUE(oltest::waitUntil([&] { return listener.heard.size() >= expected.size(); }));
    oltest::drainEvents();
    EXPECT_EQ(listener.heard, expected);
    // Goes before the reset below, so that the reset is not sent and no handler is left referring
    // to the local launcher.
    UIApplication::setIconBadgeHandler(nullptr);
    app->setApplicationIconBadgeNumber(0);

    // Without a bus nothing is sent.
    OLDBusLauncherEntry gone(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_FALSE(gone.setCount(3));
    // TearDown closes only the client's and the services' connections, so the one opened under
    // this name is closed here.
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
}

} // namespace

#include "dbus_test.moc"
