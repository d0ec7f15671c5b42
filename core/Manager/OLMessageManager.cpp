// The chat manager's life cycle, the SIP sends with their pending pool, and incoming messages.
#include "Manager/OLMessageManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLMessageDBHelper.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLBIData.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDateTime>

namespace {

// These two reasons come from this class and not from the service. They appear in the log only:
// blackListText has no text for them, so the caller's error carries an empty description.
const QString kDeliveryTimedOut = QStringLiteral("no delivery result");
const QString kLoggedOut = QStringLiteral("logged out");

// Gives a display text for the two blacklist refusals, one for each side that can block the other.
// Any other reason gives an empty text.
QString blackListText(const QString& serverCode)
{
    if (serverCode == QLatin1String("ERROR_00222"))
        return QStringLiteral("已将对方加入黑名单，不支持此操作！");
    if (serverCode == QLatin1String("ERROR_00221"))
        return QStringLiteral("对方设置了黑名单，不支持此操作！");
    return QString("");
}

} // namespace

// The default usage reporter, one stateless object for the process. It picks the report function
// by event name and ignores names it doesn't know. In this class the action is "1" for a delivered
// message and "2" for a failed one.
OLSendUsage& OLSendUsage::usageRecords()
{
    struct Records final : OLSendUsage {
        void reportUsage(const QString& event, const QString& action) override
        {
            const qint64 now = OLLibUtils::timeIntervalSince1970ToNow();
            if (event == QLatin1String("TextSend"))
                OLBIReportTextSend(action, now, QString());
            else if (event == QLatin1String("VoiceSend"))
                OLBIReportVoiceSend(action, now, QString());
            else if (event == QLatin1String("VideoSend"))
                OLBIReportVideoSend(action, now, QString());
        }
    };
    static Records records;
    return records;
}

// The account is looked up at each call, so a later login is seen without setting anything again.
// Without an account manager or an account the id is empty.
QString OLMessageManager::CollaboratorAccount::userId() const
{
    return accounts && accounts->account() ? accounts->account()->userId() : QString();
}

QString OLMessageManager::CollaboratorAccount::mobile() const
{
    return accounts && accounts->account() ? accounts->account()->mobile() : QString();
}

// The account and the chat lists start out pointing at members of this same object, which
// setOwnAccount and setChatLists can replace. The timer is only prepared here; it runs from
// initialize on.
OLMessageManager::OLMessageManager(Collaborators with, QObject* parent)
    : QObject(parent), m_with(with), m_collaboratorLists(with.box, with.conversations, with.buddies),
      m_login(with.login), m_account(&m_collaboratorAccount), m_lists(&m_collaboratorLists),
      m_messageReceived(QLatin1String(OLEventMessageReceived))
{
    m_collaboratorAccount.login = with.login;
    m_collaboratorAccount.accounts = with.accounts;
    // The pool is checked once a second, so a send can be given up about a second after its time
    // limit has passed.
    m_pendingTimer.setInterval(1000);
    connect(&m_pendingTimer, &QTimer::timeout, this, &OLMessageManager::expirePendingSends);
}

OLMessageManager::~OLMessageManager() = default;

void OLMessageManager::setOwnAccount(const OLOwnAccount* account)
{
    // Null goes back to the built-in account, so m_account is never null and is used without a
    // test. The object passed in is not owned and must stay alive while it is set.
    m_account = account ? account : &m_collaboratorAccount;
}

void OLMessageManager::setChatLists(OLChatLists* lists)
{
    m_lists = lists ? lists : &m_collaboratorLists;
}

void OLMessageManager::initialize()
{
    const Collaborators with = m_with;
    // A store that was set beforehand is kept; the shared database helper is only the default.
    if (!m_store)
        m_store = OLMessageDBHelper::getInstance();
    // The box manager fires this event for each entry that came by notice. It is how voice,
    // picture and call messages reach this class, while texts come through the text handler below.
    OLEventHandler(QLatin1String(OLEventMessageInfoNew)).attachEvent(this, &OLMessageManager::onMessageInfoNew);
    if (OLNoticeManager* notices = with.notices) {
        notices->setTextHandler([this](const OLOriginalSipNoticePtr& n) { processNotificationMessageTextReceived(n); });
        notices->setHandler(OLSipNotificationType::MessageAudioPlayed,
                            [this](const OLSipNotification& n) { processNotificationMessageAudioPlayed(n); });
    }
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLMessageManager::onLoginStatusChanged);
    m_pendingTimer.start();
}

void OLMessageManager::announceReceived(const OLMessagePtr& message)
{
    if (message)
        OLEventHandler(QLatin1String(OLEventMessageReceived))
            .invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(message)));
}

OLMessageAnnouncer& OLMessageManager::receivedAnnouncer()
{
    struct Event final : OLMessageAnnouncer {
        void announceReceived(const OLMessagePtr& message) override { OLMessageManager::announceReceived(message); }
    };
    // The announcer has no state and lives as long as the process, so callers may keep the
    // reference.
    static Event announcer;
    return announcer;
}

void OLMessageManager::reset()
{
    // The pool is emptied before any callback is issued. A callback that sends again adds to the
    // new pool, not to the list being walked, and a late engine result finds no entry to finish
    // twice.
    const QList<PendingSend> pending = std::exchange(m_pool, {});
    for (const PendingSend& entry : pending)
        failPending(entry, kLoggedOut);
}

void OLMessageManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    // The store is initialized at each login. Other status changes do nothing here; pending sends
    // are ended by reset.
    if (change->newLoginStatus == OLLoginStatus::LoggedIn && m_store)
        m_store->initialize();
}

// Builds a message from the logged-in user in the Sending state. It has no local id, tid or
// content yet; asyncSendMessage adds those.
OLMessagePtr OLMessageManager::newOwnMessage(const QString& toId, int role, int type) const
{
    auto m = std::make_shared<OLMessage>();
    m->setFromId(m_account->userId());
    m->setFromMobile(m_account->mobile());
    m->setToId(toId);
    m->setType(type);
    m->setRole(role);
    // The division drops the milliseconds but keeps the unit: 1700000000123 becomes 1700000000000.
    m->setLocalTime(m_clock->nowMs() / 1000 * 1000);
    m->setSendStatus(OLMessageSendStatus::Sending);
    return m;
}

void OLMessageManager::asyncSendMessageText(const QString& toId, int role, const QString& content,
                                            OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error)
{
    asyncSendMessage(toId, role, QLatin1String(OLSipContentTypeText), content, message, callback, error);
}

void OLMessageManager::asyncSendMessageSurprise(const QString& toId, const QString& surpriseCode,
                                                OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error)
{
    asyncSendMessage(toId, 1, QLatin1String(OLSipContentTypeSurprise), surpriseCode, message, callback, error);
}

// Hands the text to the engine and follows it by the number the engine returns. An accepted
// message waits in the pool until a result, the time limit or reset ends it; a refused one is
// finished here and never enters the pool.
void OLMessageManager::asyncSendMessage(const QString& toId, int role, const QString& type, const QString& content,
                                        OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("发送消息: to %1, content ***, type %2").arg(toId, type));
    // Only the engine gets the group address; the message itself keeps the plain group id as toId.
    const QString address = role == 2 ? OLLibUtils::ToGroupUrl(toId) : toId;
    OLError refusal;
    // Without a sender the number is -1, which takes the same path as a refusal by the engine.
    const int number = m_with.sender ? m_with.sender->sendInstantMessage(address, content, type, &refusal) : -1;
    const bool surprise = type == QLatin1String(OLSipContentTypeSurprise);
    OLMessagePtr m = newOwnMessage(toId, role, surprise ? OLMessageType::Surprise : OLMessageType::Text);
    // This number, as text, is the key by which processMessageSendResult finds the message: engine
    // number 17 becomes local id "17".
    m->setLocalId(QString::number(number));
    m->setContent(content);
    if (message)
        *message = m;
    // The returned number tells a refusal, whether or not the caller asked for the error.
    if (number < 0 || refusal) {
        // A negative number without an error still needs one for the caller, so a general delivery
        // error is made.
        if (!refusal)
            refusal = OLMakeError(OLMessageError::Delivery, QString(), QString());
        OLSetError(error, refusal);
        // A refused message has no usable engine number; each one would share the id "-1". A
        // generated id keeps them apart and also serves as the tid.
        m->setLocalId(OLLibUtils::createCUID());
        m->setMessageTid(m->localId());
        m->setServerTime(serverClock());
        m->setSendStatus(OLMessageSendStatus::Failed);
        // The callback only learns that the send failed; the reason goes to the caller through
        // error.
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false));
        return;
    }
    // The local id stands in as tid until the engine's result brings the real one.
    m->setMessageTid(m->localId());
    m_pool.append({m, callback, m_clock->nowMs()});
}

// Ends the pending send that the result belongs to. A result whose id is not in the pool, for
// instance because the send has already timed out, is ignored.
void OLMessageManager::processMessageSendResult(const OLMessageSendResultPtr& result)
{
    if (!result || m_pool.isEmpty())
        return;
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_pool[i].message->localId() != result->localId())
            continue;
        // The entry is moved out of the pool before its callback is issued, so it can't be
        // finished again by the timer or by reset.
        const PendingSend entry = m_pool.takeAt(i);
        const OLMessagePtr& m = entry.message;
        m->setMessageTid(result->messageTid());
        // The time is set for both outcomes; failPending then finds it filled and leaves it alone.
        m->setServerTime(serverClock());
        if (result->isSuccess()) {
            m_usage->reportUsage(QStringLiteral("TextSend"), QStringLiteral("1"));
            m->setSendStatus(OLMessageSendStatus::Sent);
            entry.callback.invokeInMainThread(OLAsyncResult(QVariant(), true));
        } else {
            // On failure the tid set above doesn't last: failPending puts the local id back.
            failPending(entry, result->reason());
        }
        return;
    }
}

// Common end for refused results, timeouts and logout. The entry must already be out of the pool,
// since this method doesn't remove it.
void OLMessageManager::failPending(const PendingSend& entry, const QString& reason)
{
    m_usage->reportUsage(QStringLiteral("TextSend"), QStringLiteral("2"));
    const OLMessagePtr& m = entry.message;
    OLLog(OLLogLevelError, QStringLiteral("消息发送失败: local id %1, reason %2").arg(m->localId(), reason));
    // Timeouts and logout come here without a server time, so the current one is filled in. A time
    // set by an engine result is kept.
    if (m->serverTime() == OLMessage::kUnsetTime)
        m->setServerTime(serverClock());
    m->setSendStatus(OLMessageSendStatus::Failed);
    m->setMessageTid(m->localId());
    entry.callback.invokeInMainThread(
        OLAsyncResult(QVariant(), false, OLMakeError(OLMessageError::Delivery, QString(), blackListText(reason))));
}

void OLMessageManager::expirePendingSends()
{
    if (m_pool.isEmpty())
        return;
    const qint64 now = m_clock->nowMs();
    QList<PendingSend> expired;
    for (qsizetype i = 0; i < m_pool.size();) {
        // Reaching the limit exactly already counts as expired. The index moves on only when
        // nothing was taken: with A and B expired and C fresh, it stays at 0 for A and B, then
        // passes C.
        if (now - m_pool[i].startedAt >= kPendingTimeoutMs)
            expired.append(m_pool.takeAt(i));
        else
            ++i;
    }
    // Failures are reported after the walk, so a callback that sends again can't disturb the
    // indexes of the pool being searched.
    for (const PendingSend& entry : expired)
        failPending(entry, kDeliveryTimedOut);
}

// Makes a message of an incoming SIP text and fires the received event with it. The type is Text
// for whatever comes this way, and nothing is stored here.
void OLMessageManager::processNotificationMessageTextReceived(const OLOriginalSipNoticePtr& notice)
{
    if (!notice)
        return;
    OLLog(OLLogLevelInfo, QStringLiteral("收到文本消息: tid %1, from %2, body ***").arg(notice->messageTid(), notice->fromUserId()));
    auto m = std::make_shared<OLMessage>();
    m->setMessageTid(notice->messageTid());
    m->setFromId(notice->fromUserId());
    m->setToMobile(m_account->mobile());
    m->setType(OLMessageType::Text);
    m->setContent(notice->body());
    m->setLocalTime(m_clock->nowMs() / 1000 * 1000);
    m->setServerTime(notice->serverTime());
    // A person-to-person message to the user is assumed first; these values hold unless the
    // destination id says otherwise.
    int role = 1;
    QString uid = m_account->userId();
    OLLibUtils::tryParseMessage(notice->destId(), &role, &uid);
    m->setRole(role);
    // For a group, toId is the id found in the destination. For any other role the user's own id
    // is used, whatever the parse put into uid.
    m->setToId(role == 2 ? uid : m_account->userId());
    m_messageReceived.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m), true));
}

void OLMessageManager::processNotificationMessageAudioPlayed(const OLSipNotification& notification)
{
    if (!notification.extra().isObject() || !m_store)
        return;
    const QJsonObject extra = notification.extra().toObject();
    // The friend's id only has to be present; its value isn't used, since the tids alone pick the
    // messages to mark.
    if (OLJsonParser::stringValueInDictionary(extra, QStringLiteral("friendId")).isNull())
        return;
    const auto tids = OLJsonParser::arrayValueInDictionary(extra, QStringLiteral("tids"));
    if (!tids)
        return;
    // Each tid is marked as played by a store call of its own, with an empty callback, so a failed
    // one is not noticed here.
    for (const QJsonValue& tid : *tids)
        m_store->asyncSetMessageAudioPlayedDB(OLJsonParser::textOf(tid), 1, OLAsyncCallback());
}

void OLMessageManager::onMessageInfoNew(const OLNotification& notification)
{
    const OLAsyncResult* result = notification.object();
    // A notification without a result, or with a value of another type, gives a null entry and is
    // skipped.
    const OLMessageInfoPtr entry = result ? result->result().value<OLMessageInfoPtr>() : nullptr;
    if (entry)
        processMessageInfoNew(entry->type, entry->chatMessage);
}

void OLMessageManager::processMessageInfoNew(int entryType, const OLMessagePtr& chat)
{
    // Texts and stickers arrive as SIP messages of their own: their box entries announce nothing again.
    if ((entryType != 655 && entryType != 625) || !chat || chat->type() == OLMessageType::Text ||
        chat->type() == OLMessageType::Surprise)
        return;
    // A message from the user's own account is normally not announced again, but these types are,
    // whoever the sender is. Type 9 from the user passes, while a type outside the set is dropped
    // when fromId is the user's id.
    static const QSet<int> callRecords = {9, 10, 11, 12, 50, 51, 52, 53};
    if (!callRecords.contains(chat->type()) && chat->fromId() == m_account->userId())
        return;
    m_messageReceived.invokeInMainThread(OLAsyncResult(QVariant::fromValue(chat), true));
}
