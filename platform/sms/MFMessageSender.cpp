/*
 * Sends texts through ModemManager over D-Bus, or only records them in the scripted sender.
 * canSendText and send both look up a modem with messaging through messagingModem. send then
 * checks all the numbers and passes them to sendNext, which handles one number per round: Create,
 * Send, then itself with the rest. An empty list ends the chain with Sent, and the first error
 * ends it with Failed. The D-Bus types must be registered before the lookup can read its reply,
 * which the constructor sees to.
 */
#include "MFMessageSender.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QPointer>
#include <QTimer>

namespace {
// The lookup blocks the calling thread, so this bounds how long the user interface can stand
// still.
constexpr int kAskTimeoutMs = 1000;
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
} // namespace

void MFRegisterDBusTypes()
{
    // The initialiser of a local static runs once per process, so repeated calls cost nothing
    // more.
    static const bool once = [] {
        qDBusRegisterMetaType<MFInterfaceProperties>();
        qDBusRegisterMetaType<MFManagedObjects>();
        return true;
    }();
    (void)once;
}

// ---------------------------------------------------------------- ModemManager

MFModemManagerSender::MFModemManagerSender(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    MFRegisterDBusTypes();
}

QVariantMap MFModemManagerSender::messageProperties(const QString& number, const QString& text)
{
    return {{QStringLiteral("number"), number}, {QStringLiteral("text"), text}};
}

QString MFModemManagerSender::messagingModem() const
{
    if (!m_bus.isConnected())
        return QString();
    QDBusMessage ask = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                      QLatin1String(kObjectManager), QStringLiteral("GetManagedObjects"));
    const QDBusReply<MFManagedObjects> reply = m_bus.call(ask, QDBus::Block, kAskTimeoutMs);
    if (!reply.isValid())
        return QString();
    const MFManagedObjects objects = reply.value();
    // The map is sorted by object path, so with several messaging modems the first path in text
    // order wins: one ending in /0 comes before one ending in /1.
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it.value().contains(QLatin1String(kMessagingInterface)))
            return it.key().path();
    return QString();
}

bool MFModemManagerSender::canSendText() { return !messagingModem().isEmpty(); }

void MFModemManagerSender::send(const QStringList& recipients, const QString& body,
                                std::function<void(MessageComposeResult)> done)
{
    QStringList numbers;
    for (const QString& r : recipients)
        numbers << MFNormalizedPhoneNumber(r);
    const QString modem = messagingModem();
    // All numbers are checked before the first Create, so one bad recipient among three stops all
    // three messages.
    if (modem.isEmpty() || numbers.isEmpty() || numbers.contains(QString())) {
        // No modem, or a recipient that is not a number: nothing goes out.
        QTimer::singleShot(0, this, [done] { done(MessageComposeResultFailed); });
        return;
    }
    sendNext(modem, numbers, body, std::move(done));
}

// Messages go out strictly one after another, and each lambda carries its own copy of the
// remaining numbers. If the third of three fails, the first two have already been sent, yet the
// result is Failed.
void MFModemManagerSender::sendNext(const QString& modem, QStringList numbers, const QString& body,
                                    std::function<void(MessageComposeResult)> done)
{
    // send() never passes an empty list, so this is reached only from a D-Bus reply and done is
    // not called inside send().
    if (numbers.isEmpty()) {
        done(MessageComposeResultSent);
        return;
    }
    const QString number = numbers.takeFirst();
    QDBusMessage create = QDBusMessage::createMethodCall(QLatin1String(kService), modem,
                                                         QLatin1String(kMessagingInterface), QStringLiteral("Create"));
    create << messageProperties(number, body);
    auto* created = new QDBusPendingCallWatcher(m_bus.asyncCall(create), this);
    connect(created, &QDBusPendingCallWatcher::finished, this, [this, modem, numbers, body, done](QDBusPendingCallWatcher* w) {
        // The watcher is the sender of the signal being handled, so it is deleted later and not on
        // the spot.
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> path = *w;
        if (path.isError()) {
            done(MessageComposeResultFailed);
            return;
        }
        // Create only makes the message object; Send is called on the path it returned, not on the
        // modem's.
        QDBusMessage sendIt = QDBusMessage::createMethodCall(QLatin1String(kService), path.value().path(),
                                                             QLatin1String(kSmsInterface), QStringLiteral("Send"));
        auto* sent = new QDBusPendingCallWatcher(m_bus.asyncCall(sendIt), this);
        connect(sent, &QDBusPendingCallWatcher::finished, this, [this, modem, numbers, body, done](QDBusPendingCallWatcher* s) {
            s->deleteLater();
            if (s->isError())
                done(MessageComposeResultFailed);
            else
                sendNext(modem, numbers, body, done);
        });
    });
}

// ---------------------------------------------------------------- scripted

void MFScriptedMessageSender::send(const QStringList& recipients, const QString& body,
                                   std::function<void(MessageComposeResult)> done)
{
    m_sent.append(Sent{recipients, body});
    // Copied now, so a setResult() made before the timer fires does not change the answer to this
    // message.
    const MessageComposeResult result = m_result;
    QTimer::singleShot(0, this, [done, result] { done(result); });
}
