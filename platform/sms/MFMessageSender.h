#pragma once
// How text messages leave the device: ModemManager's messaging interface on D-Bus (the modem's own SMS), or the
// scripted sender of tests. A sender is used on the main thread and answers there, never inside send().
//
// ModemManager ("org.freedesktop.ModemManager1" on the system bus) lists its modems through the object manager
// at /org/freedesktop/ModemManager1; a modem that has "org.freedesktop.ModemManager1.Modem.Messaging" can send.
// Each recipient gets one message: the modem's "Create" with the properties {"number", "text"} gives the
// message's object, whose "org.freedesktop.ModemManager1.Sms.Send" sends it. Without the bus, the service or a
// modem with messaging, nothing can be sent.
#include "MFPhoneNumber.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

enum MessageComposeResult { MessageComposeResultCancelled, MessageComposeResultSent, MessageComposeResultFailed };

class MFMessageSender {
public:
    virtual ~MFMessageSender() = default;
    virtual bool canSendText() = 0;
    // Sends BODY to each of RECIPIENTS; DONE gets Sent when every message went out, else Failed.
    virtual void send(const QStringList& recipients, const QString& body,
                      std::function<void(MessageComposeResult)> done) = 0;
};

class MFModemManagerSender : public QObject, public MFMessageSender {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.ModemManager1";
    static constexpr const char* kPath = "/org/freedesktop/ModemManager1";
    static constexpr const char* kMessagingInterface = "org.freedesktop.ModemManager1.Modem.Messaging";
    static constexpr const char* kSmsInterface = "org.freedesktop.ModemManager1.Sms";

    explicit MFModemManagerSender(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    // Asks the service (once per call, waiting at most a second for its answer).
    bool canSendText() override;
    void send(const QStringList& recipients, const QString& body, std::function<void(MessageComposeResult)> done) override;

    // The properties of one message for the modem's "Create".
    static QVariantMap messageProperties(const QString& number, const QString& text);

private:
    QString messagingModem() const;
    void sendNext(const QString& modem, QStringList numbers, const QString& body,
                  std::function<void(MessageComposeResult)> done);

    QDBusConnection m_bus;
};

// The stand-in of tests: records every message it was handed and answers the result it was set, on the next
// pass of the event loop.
class MFScriptedMessageSender : public QObject, public MFMessageSender {
    Q_OBJECT
public:
    struct Sent {
        QStringList recipients;
        QString body;
    };
    bool canSendText() override { return m_canSend; }
    void send(const QStringList& recipients, const QString& body, std::function<void(MessageComposeResult)> done) override;

    void setCanSendText(bool can) { m_canSend = can; }
    void setResult(MessageComposeResult result) { m_result = result; }
    QList<Sent> sent() const { return m_sent; }

private:
    bool m_canSend = true;
    MessageComposeResult m_result = MessageComposeResultSent;
    QList<Sent> m_sent;
};

// ModemManager's object manager answer: object path -> interface -> properties.
using MFInterfaceProperties = QMap<QString, QVariantMap>;
using MFManagedObjects = QMap<QDBusObjectPath, MFInterfaceProperties>;
Q_DECLARE_METATYPE(MFInterfaceProperties)
Q_DECLARE_METATYPE(MFManagedObjects)
// Registers the object manager's types with Qt D-Bus (done by the sender; stand-ins of the service call it too).
void MFRegisterDBusTypes();
