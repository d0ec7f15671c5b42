// The message box: its five service operations, notice 106, the conversation look-ups and the login cycle.
#include "Manager/OLMessageInfoManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/Model/OLSipNotification.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLJsonParser.h"

// The five collaborators are kept as plain pointers without ownership, and each may be null.
// Nothing is subscribed yet; notices, pushes and login changes reach this object only after
// initialize.
OLMessageInfoManager::OLMessageInfoManager(const OLLoginState* login, OLBuddyManager* buddies, OLGroupManager* groups, OLNoticeManager* notices, OLAppManager* app, QObject* parent)
    : QObject(parent), m_login(login), m_buddies(buddies), m_groups(groups), m_notices(notices), m_app(app),
      m_listUpdate(QLatin1String(OLEventMessageInfoListUpdate)),
      m_new(QLatin1String(OLEventMessageInfoNew)),
      m_pushed(QLatin1String(OLEventMessageInfoPushed))
{
}

OLMessageInfoManager::~OLMessageInfoManager() = default;

void OLMessageInfoManager::initialize()
{
    // The handler captures this object, so the notice manager must not call it once this manager
    // is gone. Without a notice manager the box is filled by list requests only.
    if (OLNoticeManager* notices = m_notices)
        notices->setHandler(OLSipNotificationType::MessageInfoNew,
                            [this](const OLSipNotification& n) { processNotificationMessageInfoNew(n); });
    if (OLAppManager* app = m_app)
        app->setPushSink(this);
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLMessageInfoManager::onLoginStatusChanged);
}

// The cache is one object for the whole process. This way of emptying it counts no change, unlike
// the clear done at logout.
void OLMessageInfoManager::reset() { OLMessageInfoList::getInstance()->reset(); }

// Shared path of the box operations. The token goes first, then the operation's own fields. A
// transport failure, an unreadable body and a service error each skip apply, so the cache changes
// only after the service has accepted the operation.
void OLMessageInfoManager::post(const QString& key, const OLFormFields& fields, qint64 code, const QString& what,
                                std::function<std::optional<QVariant>(const QJsonObject&)> apply, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步%1.").arg(what));
    OLFormFields all{{QStringLiteral("token"), OLTokenOf(m_login)}};
    all << fields;
    // The reply comes after post has returned, so the code, text, apply function and callback are
    // captured by value.
    auto answer = [this, code, what, apply, callback](const OLFormReply& reply) {
        OLAsyncResult result;
        OLJsonParser parser;
        if (reply.transportError) {
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what, reply.transportError.getDescription()));
            result = OLAsyncResult(QVariant(), false, reply.transportError);
        } else if (!parser.parse(reply.body) || !parser.value().isObject()) {
            // A body that isn't a JSON object is reported under the operation's own library code,
            // while a transport error is passed to the caller unchanged.
            result = OLAsyncResult(QVariant(), false, OLMakeError(code, QString(), QString()));
        } else if (const QString serverCode = parser.stringValue(QStringLiteral("error_code")); !serverCode.isNull()) {
            // Any "error_code" member that reads as text marks a refusal, even an empty one. The
            // service's code goes to the log only; the caller sees the operation's library code.
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what, serverCode));
            result = OLAsyncResult(QVariant(), false, OLMakeError(code, QString(), QString()));
        } else {
            OLLog(OLLogLevelInfo, QStringLiteral("异步%1成功。").arg(what));
            // The cache is updated before the list event and the callback are issued, so whoever
            // reacts to either finds the new state.
            const std::optional<QVariant> applied = apply(parser.dict());
            if (!applied)
                return; // superseded: a newer request answers the callback
            result = OLAsyncResult(*applied, true);
            OLMessageInfoList::getInstance()->saveMessageInfoList();
            m_listUpdate.invokeInMainThread(OLAsyncResult(QVariant(), true));
        }
        callback.invokeInMainThread(result);
    };
    OLError error;
    // A request that could not be posted is answered here with the error from OLPostForm, so the
    // caller's callback still hears of the failure.
    if (!OLPostForm(this, key, all, {}, answer, code, &error)) {
        OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what).arg(error.code()));
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false, error));
    }
}

void OLMessageInfoManager::asyncGetMessageInfoList(const OLAsyncCallback& callback) { readMessageInfoList(callback, 0); }

void OLMessageInfoManager::readMessageInfoList(const OLAsyncCallback& callback, int rereads)
{
    // The mark is taken before the request leaves, so a change made at any moment until the answer
    // is handled can be noticed.
    const quint64 mark = OLMessageInfoList::getInstance()->changes().mark();
    post(QStringLiteral("conmessage_list"),
         {{QStringLiteral("firstNumber"), QStringLiteral("0")},
          {QStringLiteral("countNumber"), QString::number(kListCount)},
          {QStringLiteral("all"), QStringLiteral("1")}},
         OLMessageInfoError::List, QStringLiteral("获取消息信息列表"),
         [this, callback, mark, rereads](const QJsonObject& reply) -> std::optional<QVariant> {
             // A notice or an operation changed the box after this answer was computed.
             if (OLMessageInfoList::getInstance()->changes().readAgain(mark, rereads)) {
                 OLLog(OLLogLevelInfo, QStringLiteral("消息信息列表在读取时有变化，重新获取。"));
                 readMessageInfoList(callback, rereads + 1);
                 return std::nullopt;
             }
             // A reply without "msgs" counts as an empty list and therefore empties the cache.
             const OLMessageInfoArray list = OLMessageInfoReader::parseMessageInfoInArray(
                 OLJsonParser::arrayValueInDictionary(reply, QStringLiteral("msgs")).value_or(QJsonArray()),
                 OLPersistentHelper::currentUserId());
             OLMessageInfoList::getInstance()->setMessageInfoList(list);
             // The callback's list shares its entries with the cache, so later read marks show in
             // both.
             return QVariant::fromValue(list);
         },
         callback);
}

void OLMessageInfoManager::asyncReadMessageInfo(const QString& messageInfoId, const OLAsyncCallback& callback)
{
    post(QStringLiteral("conmessage_read"), {{QStringLiteral("id"), messageInfoId}}, OLMessageInfoError::Read,
         QStringLiteral("设置消息信息已读"),
         [messageInfoId](const QJsonObject&) {
             OLMessageInfoList::getInstance()->readMessageInfo(messageInfoId);
             // An empty QVariant is still an answer: post goes on to the event and the callback.
             // Only std::nullopt makes it stop silently, so the simple operations must not return
             // that.
             return QVariant();
         },
         callback);
}

void OLMessageInfoManager::asyncReadMessageInfoAll(const OLAsyncCallback& callback)
{
    // No fields of its own; the token alone tells the service whose box is meant.
    post(QStringLiteral("conmessage_readall"), {}, OLMessageInfoError::ReadAll, QStringLiteral("设置消息信息全部已读"),
         [](const QJsonObject&) {
             OLMessageInfoList::getInstance()->readMessageInfoAll();
             return QVariant();
         },
         callback);
}

void OLMessageInfoManager::asyncDeleteMessageInfo(const QString& messageInfoId, const OLAsyncCallback& callback)
{
    post(QStringLiteral("conmessage_delete"), {{QStringLiteral("id"), messageInfoId}}, OLMessageInfoError::Read,
         QStringLiteral("删除消息"),
         [messageInfoId](const QJsonObject&) {
             // An id that the cache doesn't hold is no failure: the callback still reports
             // success, because the service has accepted the deletion.
             OLMessageInfoList::getInstance()->deleteMessageInfo(messageInfoId);
             return QVariant();
         },
         callback);
}

void OLMessageInfoManager::asyncClearMessageInfo(const OLAsyncCallback& callback)
{
    post(QStringLiteral("conmessage_clear"), {}, OLMessageInfoError::Clear, QStringLiteral("清空消息信息列表"),
         [](const QJsonObject&) {
             // This clear counts as a change, so a list answer still on its way is noticed as
             // outdated and can't simply bring the entries back.
             OLMessageInfoList::getInstance()->clearMessageInfoList();
             return QVariant();
         },
         callback);
}

// Walks the cache from the front and returns the first match, or null. Any role other than 2 is
// treated as a person.
OLMessageInfoPtr OLMessageInfoManager::getLastMsgInfo(int role, const QString& peerId) const
{
    for (const OLMessageInfoPtr& e : OLMessageInfoList::getInstance()->messageInfoList()) {
        if (role == 2) {
            // A group is matched by the toGroup of its record and not by friendId. The record is
            // null when the entry's content could not be read, so it is tested first.
            if (e->type == 625 && e->message && e->message->toGroup == peerId)
                return e;
        } else if ((e->type == 602 || e->type == 603 || e->type == 655) && e->friendId == peerId) {
            return e;
        }
    }
    return nullptr;
}

void OLMessageInfoManager::setMessageAllRead(const QString& peerId, int role)
{
    // Stricter than getLastMsgInfo: a role other than 1 or 2 does nothing instead of counting as a
    // person.
    if (role != 1 && role != 2)
        return;
    for (const OLMessageInfoPtr& e : OLMessageInfoList::getInstance()->messageInfoList()) {
        const bool match = role == 1 ? e->type == 655 && e->friendId == peerId
                                     : e->type == 625 && e->message && e->message->toGroup == peerId;
        if (match) {
            e->msgUnread = 0;
            // The field is written directly, past the cache's own methods, so the change must be
            // counted here. Otherwise a list answer under way could restore the old unread count
            // unnoticed.
            OLMessageInfoList::getInstance()->changes().changed();
            // Count and event follow each match, even if the unread count was already zero.
            // Without a match neither happens.
            m_listUpdate.invokeInMainThread(OLAsyncResult(QVariant(), true));
            return;
        }
    }
}

// Turns a notice into an entry, lets the buddy and group managers apply it, then caches and
// announces it. Entries of an unknown type are dropped before any of these steps.
void OLMessageInfoManager::processNotificationMessageInfoNew(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return;
    const OLMessageInfoPtr entry = OLMessageInfoReader::parseMessageInfoInDictionary(
        notification.extra().toObject(), OLPersistentHelper::currentUserId());
    if (!entry || entry->type == -1)
        return;
    // Only a relation type of 1, a relative, reaches the buddy manager; other relation requests
    // are just listed in the box.
    if ((entry->type == 600 || entry->type == 608) && entry->relationType == 1 && m_buddies)
        m_buddies->applyRelationEntry(entry->type, entry->friendId);
    if (OLGroupManager* groups = m_groups) {
        if (entry->type == 620 && entry->message) {
            // For a request to join, a fresh status is built from the record's user, name and
            // group alone; its other fields keep their defaults. The entry's own statusInfo is not
            // used.
            auto applied = std::make_shared<OLGroupStatusMessageInfo>();
            applied->setFromUser(entry->message->fromUser);
            applied->setFromUserName(entry->message->fromUserName);
            applied->setGroupId(entry->message->toGroup);
            groups->processNotificationGroupMsgReceived(applied);
        } else if ((entry->type == 625 || entry->type == 630) && entry->statusInfo) {
            groups->processNotificationGroupMsgReceived(entry->statusInfo);
        }
    }
    // The entry is cached before the events, so a listener that reads the list finds it at the
    // front.
    OLMessageInfoList::getInstance()->putNewEntry(entry);
    m_new.invokeInMainThread(OLAsyncResult(QVariant::fromValue(entry), true));
    // Here the list event carries the new entry; the other list events in this class carry an
    // empty value.
    m_listUpdate.invokeInMainThread(OLAsyncResult(QVariant::fromValue(entry), true));
}

void OLMessageInfoManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    const OLLoginStatus status = change->newLoginStatus;
    OLMessageInfoList* box = OLMessageInfoList::getInstance();
    // Entries already in the cache are announced at once, then the service's list is fetched. The
    // empty callback means that its result is known only through the list event and the cache.
    if (status == OLLoginStatus::LoggedIn) {
        box->loadMessageInfoList();
        if (!box->messageInfoList().isEmpty())
            m_listUpdate.invokeInMainThread(OLAsyncResult(QVariant(), true));
        // This fetch goes through the same change check as one made by a caller.
        asyncGetMessageInfoList(OLAsyncCallback());
    } else if (status == OLLoginStatus::LoggingOut) {
        box->clearMessageInfoList();
        m_listUpdate.invokeInMainThread(OLAsyncResult(QVariant(), true));
    }
}

// The entry holds just the type, friend and context of the push; the rest keeps its defaults, so a
// receiver can't rely on an id or content. The type is taken as it comes, without the conversion
// that the reader applies.
void OLMessageInfoManager::trigerMessageInfoPushedEvent(const OLPushedMessageInfo& pushed)
{
    auto entry = std::make_shared<OLMessageInfo>();
    entry->type = pushed.type;
    entry->friendId = pushed.friendId;
    entry->context = pushed.context;
    m_pushed.invokeInMainThread(OLAsyncResult(QVariant::fromValue(entry), true));
}
