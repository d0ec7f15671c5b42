// The text message sheet: presented over a screen and tapped as a person would, it hands recipients and body to
// the scripted sender and tells its delegate the answer; without a modem nothing can be sent; with ModemManager's
// stand-in on a private bus (dbus-daemon started by the test) each recipient's message is created on the modem
// and sent.
#include "sms/MFMessageComposeViewController.h"
#include "ol_test_wait.h"
#include "ui_driving.h"
#include "uikit/UIKit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

constexpr const char* kModem = "/org/freedesktop/ModemManager1/Modem/0";
constexpr const char* kSmsFolder = "/org/freedesktop/ModemManager1/SMS";

} // namespace

// ModemManager's object manager: one modem, with or without the messaging interface.
class FakeModemManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
public:
    explicit FakeModemManager(bool messaging) : m_messaging(messaging) {}

public slots:
    MFManagedObjects GetManagedObjects()
    {
        MFInterfaceProperties interfaces{{"org.freedesktop.ModemManager1.Modem", {{"Manufacturer", "test"}}}};
        if (m_messaging)
            interfaces.insert("org.freedesktop.ModemManager1.Modem.Messaging", {});
        return {{QDBusObjectPath(kModem), interfaces}};
    }

private:
    bool m_messaging;
};

// The modem's messaging interface and its messages: records what was created and sent, and fails sending when told.
class FakeMessaging : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ModemManager1.Modem.Messaging")
public:
    QList<QVariantMap> created() const
    {
        QMutexLocker lock(&m_mutex);
        return m_created;
    }
    QStringList sent() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }
    void recordSend(const QString& path)
    {
        QMutexLocker lock(&m_mutex);
        m_sent << path;
    }
    std::atomic<bool> failSend{false};

public slots:
    QDBusObjectPath Create(const QVariantMap& properties)
    {
        QMutexLocker lock(&m_mutex);
        m_created << properties;
        return QDBusObjectPath(QString("%1/%2").arg(kSmsFolder).arg(m_created.size()));
    }

private:
    mutable QMutex m_mutex;
    QList<QVariantMap> m_created;
    QStringList m_sent;
};

// Every message object under /org/freedesktop/ModemManager1/SMS: "Send" is recorded (or refused).
class FakeMessages : public QDBusVirtualObject {
public:
    explicit FakeMessages(FakeMessaging* messaging) : m_messaging(messaging) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.ModemManager1.Sms" || message.member() != "Send")
            return false;
        if (m_messaging->failSend) {
            connection.send(message.createErrorReply("org.freedesktop.ModemManager1.Error.Core.Failed", "no signal"));
            return true;
        }
        m_messaging->recordSend(message.path());
        connection.send(message.createReply());
        return true;
    }

private:
    FakeMessaging* m_messaging;
};

namespace {

// The screen the sheet is presented over, which is its delegate: records the answers and dismisses the sheet.
class PresentingScreen : public UIViewController, public MFMessageComposeViewControllerDelegate {
public:
    QList<MessageComposeResult> results;
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* sheet,
                                                         MessageComposeResult result) override
    {
        results << result;
        EXPECT_EQ(sheet->presentingViewController(), this);
        dismissViewControllerAnimated(true);
    }
};

class MessageSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
    }
    void TearDown() override
    {
        MFMessageComposeViewController::setSender(nullptr);
        stopBus();
    }

    // Presents a sheet for RECIPIENTS and BODY over the screen.
    MFMessageComposeViewController* present(const QStringList& recipients, const QString& body)
    {
        auto* sheet = new MFMessageComposeViewController;
        sheet->setRecipients(recipients);
        sheet->setBody(body);
        sheet->setMessageComposeDelegate(screen);
        screen->presentViewController(sheet, true);
        EXPECT_EQ(screen->presentedViewController(), sheet);
        return sheet;
    }
    // Taps the sheet's button titled TITLE and waits for its answer to reach the screen.
    void tapAndWaitForAnswer(const QString& title, qsizetype answers)
    {
        UIButton* button = uitest::buttonTitled(window.rootViewController()->presentedViewController()->view(), title);
        ASSERT_TRUE(button) << title.toStdString();
        uitest::tap(button);
        ASSERT_TRUE(oltest::waitUntil([&] { return screen->results.size() == answers; }, 10000));
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "the delegate dismissed the sheet";
    }

    // A private bus, listening in the program's own temporary folder (the daemon is killed at the end and leaves its
    // socket behind); WITH_SERVICE puts ModemManager's stand-in on it (a modem with messaging or without).
    void startBus(bool withService, bool messaging)
    {
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1",
                                                     "--address=unix:tmpdir=" + QDir::tempPath()});
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is not there";
        ASSERT_TRUE(oltest::waitUntil([&] { return daemon.canReadLine(); }, 5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        services.start();
        host->moveToThread(&services);
        if (withService) {
            manager = std::make_unique<FakeModemManager>(messaging);
            messages = std::make_unique<FakeMessaging>();
            virtualSms = std::make_unique<FakeMessages>(messages.get());
            for (QObject* o : {static_cast<QObject*>(manager.get()), static_cast<QObject*>(messages.get()),
                               static_cast<QObject*>(virtualSms.get())})
                o->moveToThread(&services);
            bool ok = false;
            QMetaObject::invokeMethod(host.get(), [&] {
                MFRegisterDBusTypes();
                QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("mm"));
                ok = bus.registerObject(MFModemManagerSender::kPath, manager.get(), QDBusConnection::ExportAllSlots) &&
                     bus.registerObject(kModem, messages.get(), QDBusConnection::ExportAllSlots) &&
                     bus.registerVirtualObject(kSmsFolder, virtualSms.get(), QDBusConnection::SubPath) &&
                     bus.registerService(MFModemManagerSender::kService);
            }, Qt::BlockingQueuedConnection);
            ASSERT_TRUE(ok);
        }
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("sms client")));
        ASSERT_TRUE(client->isConnected());
    }
    void stopBus()
    {
        if (!services.isRunning())
            return;
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("sms client"));
        QThread* main = QThread::currentThread();
        QMetaObject::invokeMethod(host.get(), [&] {
            QDBusConnection::disconnectFromBus(QStringLiteral("mm"));
            host->moveToThread(main);
        }, Qt::BlockingQueuedConnection);
        services.quit();
        services.wait();
        virtualSms.reset();
        messages.reset();
        manager.reset();
        daemon.kill();
        daemon.waitForFinished(5000);
    }

    UIWindow window;
    PresentingScreen* screen = new PresentingScreen;
    QProcess daemon;
    QString address;
    QThread services;
    std::unique_ptr<QObject> host = std::make_unique<QObject>();
    std::unique_ptr<FakeModemManager> manager;
    std::unique_ptr<FakeMessaging> messages;
    std::unique_ptr<FakeMessages> virtualSms;
    std::unique_ptr<QDBusConnection> client;
};

TEST_F(MessageSheet, TheStandInGetsWhatTheSheetSendsAndItsAnswerReachesTheDelegate)
{
    const struct {
        const char* name;
        MessageComposeResult result;
    } cases[] = {{"sent", MessageComposeResultSent}, {"failed", MessageComposeResultFailed}};
    auto owned = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* standIn = owned.get();
    MFMessageComposeViewController::setSender(std::move(owned));
    ASSERT_TRUE(MFMessageComposeViewController::canSendText());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn->setResult(c.result);
        const qsizetype before = standIn->sent().size();
        auto* sheet = present({"13800000001", "139-0000-0002"}, QStringLiteral("设置您为我的 二舅，快来托维玛找我吧"));
        EXPECT_EQ(sheet->bodyView()->text(), QStringLiteral("设置您为我的 二舅，快来托维玛找我吧")) << "the body shows";
        tapAndWaitForAnswer(QStringLiteral("发送"), screen->results.size() + 1);
        EXPECT_EQ(screen->results.last(), c.result);
        ASSERT_EQ(standIn->sent().size(), before + 1);
        EXPECT_EQ(standIn->sent().last().recipients, (QStringList{"13800000001", "139-0000-0002"}));
        EXPECT_EQ(standIn->sent().last().body, QStringLiteral("设置您为我的 二舅，快来托维玛找我吧"));
    }
    // Cancel: the delegate learns it, nothing is sent.
    present({"13800000001"}, "hi");
    tapAndWaitForAnswer(QStringLiteral("取消"), screen->results.size() + 1);
    EXPECT_EQ(screen->results.last(), MessageComposeResultCancelled);
    EXPECT_EQ(standIn->sent().size(), 2);
    // Without recipients there is nothing to send to.
    auto* empty = present({}, "hi");
    EXPECT_FALSE(empty->sendButton()->isEnabled());
    empty->dismissViewControllerAnimated(false);
}

// No modem: the bus is not there, ModemManager is not on it, or its modem has no messaging. Nothing can be sent,
// and a sheet shown anyway fails without creating a message.
TEST_F(MessageSheet, WithoutAModemNothingCanBeSent)
{
    const struct {
        const char* name;
        bool bus, service;
    } cases[] = {{"no bus", false, false}, {"no ModemManager", true, false}, {"a modem without messaging", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bus)
            startBus(c.service, false);
        auto owned = std::make_unique<MFModemManagerSender>(
            c.bus ? *client : QDBusConnection(QStringLiteral("no such connection")));
        MFMessageComposeViewController::setSender(std::move(owned));
        EXPECT_FALSE(MFMessageComposeViewController::canSendText());
        present({"13800000001"}, "hi");
        tapAndWaitForAnswer(QStringLiteral("发送"), screen->results.size() + 1);
        EXPECT_EQ(screen->results.last(), MessageComposeResultFailed);
        if (c.service) {
            EXPECT_TRUE(messages->created().isEmpty());
        }
        MFMessageComposeViewController::setSender(nullptr);
        stopBus();
    }
}

TEST_F(MessageSheet, ModemManagerCreatesAndSendsOneMessagePerRecipient)
{
    startBus(true, true);
    MFMessageComposeViewController::setSender(std::make_unique<MFModemManagerSender>(*client));
    ASSERT_TRUE(MFMessageComposeViewController::canSendText());

    present({"138 0000 0001", "+86 (139) 0000-0002"}, QStringLiteral("快来托维玛找我吧"));
    tapAndWaitForAnswer(QStringLiteral("发送"), 1);
    EXPECT_EQ(screen->results.last(), MessageComposeResultSent);
    const QList<QVariantMap> created = messages->created();
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0], MFModemManagerSender::messageProperties("13800000001", QStringLiteral("快来托维玛找我吧")));
    EXPECT_EQ(created[1].value("number").toString(), "+8613900000002");
    EXPECT_EQ(created[1].value("text").toString(), QStringLiteral("快来托维玛找我吧"));
    EXPECT_EQ(messages->sent(), (QStringList{QString(kSmsFolder) + "/1", QString(kSmsFolder) + "/2"}));

    // The modem refuses to send: the sheet fails.
    messages->failSend = true;
    present({"13800000001"}, "hi");
    tapAndWaitForAnswer(QStringLiteral("发送"), 2);
    EXPECT_EQ(screen->results.last(), MessageComposeResultFailed);

    // A recipient that is not a number: nothing is created at all.
    messages->failSend = false;
    present({"13800000001", "call me"}, "hi");
    tapAndWaitForAnswer(QStringLiteral("发送"), 3);
    EXPECT_EQ(screen->results.last(), MessageComposeResultFailed);
    EXPECT_EQ(messages->created().size(), 3);
}

TEST(MessageNumbers, OnlyPhoneNumbersReachTheModem)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"13800000001", "13800000001"}, {" 138-0000-0001 ", "13800000001"}, {"+86 (138) 0000.0001", "+8613800000001"},
        {"", QString()}, {"+", QString()}, {"138a", QString()}, {"1+38", QString()}, {"*21#", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(MFNormalizedPhoneNumber(c.in), c.out);
        EXPECT_EQ(MFNormalizedPhoneNumber(c.in).isNull(), c.out.isNull());
    }
}

} // namespace

#include "sms_test.moc"
