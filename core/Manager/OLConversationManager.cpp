/*
 * Holds the conversation list in memory and updates it from the stored file, the server's replies
 * and pushed notices. At login the file is read first, then a requested list replaces the whole;
 * deletes and read marks go to the server and alter the list once it has agreed. These edits and
 * the update notices are recorded in m_changes, so a list reply requested before an edit can be
 * recognised as outdated. Replies and notices that alter the list also fire the update event.
 * Notices about calls produce a chat message as well, handed to the announcer.
 */
#include "Manager/OLConversationManager.h"

#include "Base/OLEvents.h"
#include "Base/OLList.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLMessageDBHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLOwnAccount.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLLibUtils.h"

#include <QFile>

#include <algorithm>

using J = OLJsonParser;

namespace {

// The update notice turns these types into chat messages. There 9 and 50 are written as sent by
// the user and the rest as sent by the peer, so a type added here also needs its direction set
// there.
bool isCallRecord(int type)
{
    switch (type) {
    case 9: case 10: case 11: case 12: case 50: case 51: case 52: case 53:
        return true;
    default:
        return false;
    }
}

} // namespace

OLConversationManager::OLConversationManager(OLBuddyManager* buddies, OLNoticeManager* notices, QObject* parent)
    : QObject(parent), m_buddies(buddies), m_notices(notices), m_account(&OLLoginEnvironment::sessionAccount()),
      m_announcer(&OLMessageManager::receivedAnnouncer())
{
}

void OLConversationManager::initialize()
{
    if (OLNoticeManager* notices = m_notices) {
        notices->setHandler(OLSipNotificationType::ConversationUpdate,
                            [this](const OLSipNotification& n) { processNotificationConversationUpdate(n); });
        notices->setHandler(OLSipNotificationType::MessageRead,
                            [this](const OLSipNotification& n) { processNotificationMessageRead(n); });
    }
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLConversationManager::onLoginStatusChanged);
}

void OLConversationManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    // The stored list is there while the request runs and remains if the request fails. It has to
    // be loaded first, because the reply replaces whatever the list holds.
    loadConversationList();
    asyncGetConversationList(OLAsyncCallback(), nullptr);
}

bool OLConversationManager::loadConversationList()
{
    return OLLoadRecordListFile(m_list, OLPersistentHelper::conversationListPath(), QStringLiteral("加载本地会话列表失败：%1"));
}

void OLConversationManager::saveConversationList() const
{
    OLSaveRecordListFile(m_list, OLPersistentHelper::conversationListPath());
}

OLConversationPtr OLConversationManager::getConversationByFriendId(const QString& friendId) const
{
    for (const OLConversationPtr& c : m_list)
        if (c->friendId() == friendId)
            return c;
    return nullptr;
}

OLConversationPtr OLConversationManager::deleteConversationByFriendId(const QString& friendId)
{
    const OLConversationPtr c = getConversationByFriendId(friendId);
    if (c) {
        m_list.removeOne(c);
        // Records an edit, so that a list reply still on its way does not bring the entry back
        // unnoticed. Firing the event is left to the caller.
        m_changes.changed();
    }
    return c;
}

OLConversationList OLConversationManager::deleteConversationsByUserIds(const QStringList& userIds)
{
    OLConversationList removed;
    for (const QString& id : userIds)
        if (const OLConversationPtr c = deleteConversationByFriendId(id))
            removed.append(c);
    return removed;
}

bool OLConversationManager::clearConversationUnreadCountByFriendId(const QString& friendId)
{
    const OLConversationPtr c = getConversationByFriendId(friendId);
    // Callers fire the event on true alone, so an unknown peer or a count already at 0 causes no
    // refresh, and no edit is recorded.
    if (!c || c->messageUnreadCount() == 0)
        return false;
    c->setMessageUnreadCount(0);
    m_changes.changed();
    return true;
}

void OLConversationManager::sortList()
{
    // The sort is stable, so conversations with equal times keep their order and do not swap
    // places when another one changes.
    std::stable_sort(m_list.begin(), m_list.end(), [](const OLConversationPtr& a, const OLConversationPtr& b) {
        return a->messageServerTime() < b->messageServerTime();
    });
}

namespace {
// The message fields shared by a listed conversation and a conversation notice's details.
void readMessageFields(const QJsonObject& d, OLConversation& c)
{
    // The type is set before the content because it decides how the content is read: a
    // business-channel message carries a card, of which the title is kept. A card that cannot be
    // parsed gives empty content.
    c.setMessageType(OLLibUtils::convertMessageType(1, J::intValueInDictionary(d, QStringLiteral("type"))));
    QString content = J::stringValueInDictionary(d, QStringLiteral("content"));
    if (c.messageType() == OLMessageType::BusinessChannel) {
        const OLBusinessChannelContentPtr card = OLMessageManager::parseBusinessChannelContent(content);
        content = card ? card->title() : QString();
    }
    c.setMessageContent(content);
    c.setMessageServerTime(J::int64ValueInDictionary(d, QStringLiteral("createAt")));
    c.setMessageReplied(J::intValueInDictionary(d, QStringLiteral("reply")) != 0);
}
} // namespace

OLConversationPtr OLConversationManager::parseConversationInDictionary(const QJsonObject& d) const
{
    auto c = std::make_shared<OLConversation>();
    c->setFriendId(QString::number(J::int64ValueInDictionary(d, QStringLiteral("friendId"))));
    c->setFriendMobile(J::stringValueInDictionary(d, QStringLiteral("friendMobile")));
    c->setFriendName(J::stringValueInDictionary(d, QStringLiteral("friendName")));
    c->setFriendAliasName(J::stringValueInDictionary(d, QStringLiteral("friendAliasName")));
    c->setFriendGender(OLLibUtils::convertGender(J::intValueInDictionary(d, QStringLiteral("gender"))));
    // Needs the gender set just above, which is passed on to choose the address.
    c->setFriendPortrait(OLBuddy::portraitAddress(J::stringValueInDictionary(d, QStringLiteral("friendPic")),
                                                  c->friendGender(), 3));
    c->setMessageTid(J::stringValueInDictionary(d, QStringLiteral("tid")));
    c->setMessageFirstFrame(J::stringValueInDictionary(d, QStringLiteral("pic")));
    readMessageFields(d, *c);
    return c;
}

void OLConversationManager::applyListReply(const QJsonObject& json)
{
    // The list is rebuilt from new objects, so pointers taken from the earlier list no longer
    // belong to it. Entries whose type is unknown are dropped.
    m_list.clear();
    for (const QJsonValue& v : json.value(QLatin1String("historys")).toArray())
        if (v.isObject())
            if (const OLConversationPtr c = parseConversationInDictionary(v.toObject());
                c && c->messageType() != OLMessageType::Unknown)
                m_list.append(c);
    const QJsonObject unread = json.value(QLatin1String("unReadMap")).toObject();
    // Counts are joined by friend id once the entries exist. Ids without a conversation in the
    // list are passed over, and a value that reads as absent counts as 0.
    for (auto it = unread.begin(); it != unread.end(); ++it)
        if (const OLConversationPtr c = getConversationByFriendId(it.key()))
            c->setMessageUnreadCount(J::intValueInDictionary(unread, it.key()) == J::kAbsentInt
                                         ? 0
                                         : J::intValueInDictionary(unread, it.key()));
    sortList();
    saveConversationList();
}

bool OLConversationManager::asyncGetConversationList(OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取会话列表."));
    return readConversationList(std::move(callback), 0, error);
}

bool OLConversationManager::readConversationList(OLAsyncCallback callback, int rereads, OLError* error)
{
    // Taken before the request goes out, so an edit made between here and the reply shows up
    // against it. A mark taken later could already include that edit, and a reply that lacks it
    // would overwrite the list.
    const quint64 mark = m_changes.mark();
    return OLPostLogged(this, QStringLiteral("ConvHistoryLs"),
                    {{"token", m_account->token()}, {"firstNumber", "0"}, {"countNumber", "500"}}, kListCode,
                    QStringLiteral("异步获取会话列表失败：%1。"), callback,
                    [this, callback, mark, rereads](const QJsonObject& json) {
                        // A notice or an operation changed the list after this answer was computed.
                        if (m_changes.readAgain(mark, rereads)) {
                            OLLog(OLLogLevelInfo, QStringLiteral("会话列表在读取时有变化，重新获取。"));
                            // The callback goes along with the new request, so this reply does not
                            // answer it. If that request cannot start, control falls through and
                            // this reply is applied after all, so the caller still gets an answer.
                            if (readConversationList(callback, rereads + 1, nullptr))
                                return;
                        }
                        applyListReply(json);
                        OLLog(OLLogLevelInfo, QStringLiteral("异步获取会话列表成功。"));
                        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(m_list)));
                        m_event.invokeInMainThread(OLAsyncResult::success());
                    },
                    error);
}

void OLConversationManager::peerLook(const QString& id, int* gender, QString* portrait) const
{
    // Without a buddy the outputs stay untouched, so the caller must set its defaults beforehand.
    const OLBuddyPtr b = m_buddies ? m_buddies->findOrCreateBuddy(id) : nullptr;
    if (b) {
        *gender = b->gender();
        *portrait = b->portrait();
    }
}

bool OLConversationManager::asyncDeleteConversation(const QString& friendId, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除会话，[friendId:%1］.").arg(friendId));
    return OLPostLogged(this, QStringLiteral("ConHistoryDelete"), {{"token", m_account->token()}, {"friendId", friendId}},
                    kDeleteCode, QStringLiteral("异步删除会话失败：%1。"), callback,
                    [this, friendId, callback](const QJsonObject&) {
                        OLLog(OLLogLevelInfo, QStringLiteral("异步删除会话成功。"));
                        // The database answers later, when the manager may be gone, hence the
                        // guarded pointer. The entry leaves the list after the clearing has ended,
                        // whatever its result.
                        QPointer<OLConversationManager> self(this);
                        // The stored messages exchanged with the peer (role 1) go first.
                        OLMessageDBHelper::getInstance()->asyncClearMessagesDB(friendId, 1, OLAsyncCallback([self, friendId, callback](const OLAsyncResult&) {
                            if (!self)
                                return;
                            self->deleteConversationByFriendId(friendId);
                            callback.invokeInMainThread(OLAsyncResult::success());
                            self->m_event.invokeInMainThread(OLAsyncResult::success());
                        }));
                    },
                    error);
}

bool OLConversationManager::asyncSetConversationRead(const QString& friendId, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步设置会话已读［%1］.").arg(friendId));
    return OLPostLogged(this, QStringLiteral("ConHistoryRead"), {{"token", m_account->token()}, {"friendId", friendId}},
                    kReadCode, QStringLiteral("异步设置会话已读失败：%1。"), callback,
                    [this, friendId, callback](const QJsonObject&) {
                        OLLog(OLLogLevelInfo, QStringLiteral("异步设置会话已读成功。"));
                        // The event depends on a count having changed, the callback does not:
                        // marking an already read conversation still reports success.
                        if (clearConversationUnreadCountByFriendId(friendId))
                            m_event.invokeInMainThread(OLAsyncResult::success());
                        callback.invokeInMainThread(OLAsyncResult::success());
                    },
                    error);
}

void OLConversationManager::processNotificationConversationUpdate(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return;
    const QJsonValue detailsValue = notification.extra().toObject().value(QLatin1String("details"));
    if (!detailsValue.isObject())
        return;
    const QJsonObject details = detailsValue.toObject();
    const QString friendId = J::stringValueInDictionary(details, QStringLiteral("friendId"));
    if (friendId.isEmpty())
        return;
    // A known conversation is edited in place and keeps its name, mobile, gender and portrait. A
    // new one gets gender and portrait from the buddy manager, or -1 and an empty text when there
    // is no buddy.
    OLConversationPtr c = getConversationByFriendId(friendId);
    if (!c) {
        c = std::make_shared<OLConversation>();
        c->setFriendId(friendId);
        c->setFriendMobile(J::stringValueInDictionary(details, QStringLiteral("friendMobile")));
        int gender = -1;
        QString portrait;
        peerLook(friendId, &gender, &portrait);
        c->setFriendGender(gender);
        c->setFriendPortrait(portrait);
        m_list.append(c);
    }
    m_changes.changed();
    // No message id is read from the details, and the old one belongs to an earlier message, so it
    // is cleared rather than left beside the new content.
    c->setMessageTid(QString());
    readMessageFields(details, *c);
    const int unread = J::intValueInDictionary(details, QStringLiteral("msgUnread"));
    c->setMessageUnreadCount(unread == J::kAbsentInt ? 0 : unread);
    sortList();
    m_event.invokeInMainThread(OLAsyncResult::success());

    const int type = c->messageType();
    if (!isCallRecord(type))
        return;
    auto m = std::make_shared<OLMessage>();
    // No id is taken from the notice, so a fresh one serves as both message id and local id.
    m->setMessageTid(OLLibUtils::createCUID());
    m->setLocalId(m->messageTid());
    m->setType(type);
    m->setContent(c->messageContent());
    m->setLocalTime(c->messageServerTime());
    m->setServerTime(c->messageServerTime());
    // Sets the direction. Type 51 with content "75" has the peer as sender and a media length of
    // 75; type 50 has the user as sender and no length set. Types 11, 12, 52 and 53 come from the
    // peer and get no length either. For 10 and 51, content that is not a number gives 0.
    if (type == 9 || type == 50) {
        m->setFromId(m_account->userId());
        m->setFromMobile(m_account->mobile());
        m->setToId(c->friendId());
        m->setToMobile(c->friendMobile());
    } else {
        m->setFromId(c->friendId());
        m->setFromMobile(c->friendMobile());
        m->setToId(m_account->userId());
        m->setToMobile(m_account->mobile());
        if (type == 10 || type == 51)
            m->setMediaLength(c->messageContent().toInt());
    }
    m_announcer->announceReceived(m);
}

void OLConversationManager::processNotificationMessageRead(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return;
    const QJsonObject extra = notification.extra().toObject();
    const QString friendId = J::stringValueInDictionary(extra, QStringLiteral("friendId"));
    if (friendId.isEmpty())
        return;
    // A readAll other than 1 leaves the count alone. The clearing runs inside the condition, so
    // the event fires when there were unread messages to clear.
    if (J::intValueInDictionary(extra, QStringLiteral("readAll")) == 1 && clearConversationUnreadCountByFriendId(friendId))
        m_event.invokeInMainThread(OLAsyncResult::success());
}
