/*
 * Keeps an in-memory list of greetings in step with the server. A ready buddy list triggers a full
 * fetch that replaces the list, and incoming notices append to it; both parse through
 * OLGreeting::fromJson() and keep one greeting type. Clearing and marking as read go to the server
 * first and change the list when it confirms. Changes made by these replies and notices raise a
 * shared event without data, so listeners read the list again.
 */
#include "Manager/OLGreetingManager.h"

#include "Base/OLLog.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

using J = OLJsonParser;

// Even a greeting without data has a portrait address, the one given for an empty picture name.
OLGreeting::OLGreeting() : portrait(OLBuddy::portraitAddress(QString(), -1, 3)) {}

// Reads two shapes of the same data: an entry of the fetched list and the extra part of a notice.
// The result is not null, so callers judge it by its type.
OLGreetingPtr OLGreeting::fromJson(const QJsonObject& o, bool fromNotice)
{
    // Picks the field name for the shape at hand: the sender's id is "friendId" in a list entry
    // and "fromUser" in a notice.
    auto key = [fromNotice](const char* listed, const char* notice) {
        return QString::fromLatin1(fromNotice ? notice : listed);
    };
    auto g = std::make_shared<OLGreeting>();
    // Ids arrive as numbers and are kept as decimal text, so 42 becomes "42"; lookups by id
    // compare exactly that text.
    g->greetingId = QString::number(J::int64ValueInDictionary(o, key("id", "helloId")));
    g->friendId = QString::number(J::int64ValueInDictionary(o, key("friendId", "fromUser")));
    g->isRead = J::intValueInDictionary(o, QStringLiteral("isRead")) == 1;
    g->serverTime = J::int64ValueInDictionary(o, QStringLiteral("createAt"));
    g->name = J::stringValueInDictionary(o, key("friendName", "fromRealName"));
    g->gender = OLLibUtils::convertGender(J::intValueInDictionary(o, QStringLiteral("gender")));
    // Needs gender already converted, since the portrait address depends on it; keep this after
    // the gender line.
    g->portrait = OLBuddy::portraitAddress(J::stringValueInDictionary(o, key("friendPic", "fromPicUrl")), g->gender, 3);
    g->content = J::stringValueInDictionary(o, QStringLiteral("content"));
    g->type = OLLibUtils::convertGreetingType(J::intValueInDictionary(o, key("msgType", "type")));
    g->firstFrame = J::stringValueInDictionary(o, QStringLiteral("pic"));
    g->length = J::intValueInDictionary(o, QStringLiteral("length"));
    return g;
}

OLGreetingManager::OLGreetingManager(OLBuddyManager* buddies, OLNoticeManager* notices, QObject* parent)
    : QObject(parent), m_buddies(buddies), m_notices(notices)
{
    // Gives m_account a target from the start, because the requests read its token without a null
    // test.
    setOwnAccount(nullptr);
}

// Null returns to the session account. The account is borrowed and must outlive its use here; a
// change affects later requests, as the token is read when each one is built.
void OLGreetingManager::setOwnAccount(const OLOwnAccount* account)
{
    m_account = account ? account : &OLLoginEnvironment::sessionAccount();
}

void OLGreetingManager::initialize()
{
    // Either manager may be null, in which case its part stays unconnected and the rest still
    // works.
    if (OLBuddyManager* buddies = m_buddies)
        buddies->eventNormalBuddyListReady().attachEvent(this, &OLGreetingManager::onNormalBuddyListReady);
    if (OLNoticeManager* notices = m_notices)
        notices->setHandler(OLSipNotificationType::ReceiveGreeting,
                            [this](const OLSipNotification& n) { processNotificationReceiveGreeting(n); });
}

// Runs at each ready event, so a reloaded buddy list also refreshes the greetings.
void OLGreetingManager::onNormalBuddyListReady(const OLNotification&) { asyncGetGreetingList(OLAsyncCallback(), nullptr); }

OLGreetingPtr OLGreetingManager::getGreeting(const QString& greetingId) const
{
    // Returns the first match, or null. The pointer is shared with the list, so a change made
    // through it shows there too.
    for (const OLGreetingPtr& g : m_list)
        if (g->greetingId == greetingId)
            return g;
    return nullptr;
}

// Changes the local copy alone and raises no event; an unknown id is ignored.
void OLGreetingManager::setGreetingRead(const QString& greetingId)
{
    if (const OLGreetingPtr g = getGreeting(greetingId))
        g->isRead = true;
}

bool OLGreetingManager::asyncGetGreetingList(OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取打招呼列表."));
    // Asks for up to 500 greetings from the start in one request; no further page is fetched.
    return OLPostLogged(this, QStringLiteral("GetGreetings"),
                        {{"token", m_account->token()}, {"firstNumber", "0"}, {"countNumber", "500"}}, kListCode,
                        QStringLiteral("异步获取打招呼列表失败：%1。"), callback,
                        [this, callback](const QJsonObject& json) {
                            // Cleared on success, not at sending, so a failed fetch keeps the old
                            // list. A reply without a "greetings" array leaves the list empty.
                            m_list.clear();
                            for (const QJsonValue& v : json.value(QLatin1String("greetings")).toArray())
                                if (v.isObject())
                                    if (const OLGreetingPtr g = OLGreeting::fromJson(v.toObject(), false);
                                        g->type == kListedType)
                                        m_list.append(g);
                            OLLog(OLLogLevelInfo, QStringLiteral("异步获取打招呼列表成功。"));
                            callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(m_list)));
                            m_event.invokeInMainThread(OLAsyncResult::success());
                        },
                        error);
}

bool OLGreetingManager::asyncClearGreetings(OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步清空招呼."));
    return OLPostLogged(this, QStringLiteral("ClearGreetings"), {{"token", m_account->token()}}, kClearCode,
                        QStringLiteral("异步清空招呼失败：%1。"), callback,
                        [this, callback](const QJsonObject&) {
                            // Emptied once the server has confirmed, so a failure leaves the
                            // greetings visible.
                            m_list.clear();
                            OLLog(OLLogLevelInfo, QStringLiteral("异步清空招呼成功。"));
                            callback.invokeInMainThread(OLAsyncResult::success());
                            m_event.invokeInMainThread(OLAsyncResult::success());
                        },
                        error);
}

// Touches neither the list nor the event: the list holds greetings received, not those sent.
bool OLGreetingManager::asyncGreet(const QString& friendId, const QString& content, OLAsyncCallback callback,
                                   OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步打招呼."));
    return OLPostLogged(this, QStringLiteral("SayGreetings"),
                        {{"token", m_account->token()}, {"friendId", friendId}, {"content", content}}, kGreetCode,
                        QStringLiteral("异步打招呼失败：%1。"), callback,
                        [callback](const QJsonObject&) {
                            OLLog(OLLogLevelInfo, QStringLiteral("异步打招呼成功。"));
                            callback.invokeInMainThread(OLAsyncResult::success());
                        },
                        error);
}

bool OLGreetingManager::asyncSetGreetingsRead(const QStringList& greetingIds, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步设置招呼已读."));
    OLFormFields fields = {{"token", m_account->token()}};
    // The same field name is repeated per greeting: ids 7 and 9 are sent as id=7 and id=9 after
    // the token. This needs a list of pairs, as a map would keep one id.
    for (const QString& id : greetingIds)
        fields.append({QStringLiteral("id"), id});
    return OLPostLogged(this, QStringLiteral("ReadGreetings"), fields, kReadCode,
                        QStringLiteral("异步设置招呼已读失败：%1。"), callback,
                        [this, greetingIds, callback](const QJsonObject&) {
                            // The ids were copied into the handler because the reply comes after
                            // the caller has returned. Greetings gone from the list by then are
                            // skipped.
                            for (const QString& id : greetingIds)
                                setGreetingRead(id);
                            OLLog(OLLogLevelInfo, QStringLiteral("异步设置招呼已读成功。"));
                            callback.invokeInMainThread(OLAsyncResult::success());
                            m_event.invokeInMainThread(OLAsyncResult::success());
                        },
                        error);
}

bool OLGreetingManager::asyncSetGreetingsReadByUserId(const QString& friendId, OLAsyncCallback callback,
                                                      OLError* error)
{
    QStringList ids;
    // Takes in greetings already read as well, so a repeated call sends their ids again.
    for (const OLGreetingPtr& g : m_list)
        if (g->friendId == friendId)
            ids.append(g->greetingId);
    // With nothing from this friend there is no request: the callback reports success and no event
    // is raised.
    if (ids.isEmpty()) {
        callback.invokeInMainThread(OLAsyncResult::success());
        return true;
    }
    return asyncSetGreetingsRead(ids, callback, error);
}

void OLGreetingManager::processNotificationReceiveGreeting(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return;
    const OLGreetingPtr g = OLGreeting::fromJson(notification.extra().toObject(), true);
    // The type is known only after parsing, so the filter comes here, before anything reaches the
    // list.
    if (g->type != kListedType) {
        OLLog(OLLogLevelInfo, QStringLiteral("收到未知类型的招呼，已过滤掉."));
        return;
    }
    m_list.append(g);
    // Raised after the append, so listeners find the new greeting at the end of the list.
    m_event.invokeInMainThread(OLAsyncResult::success());
}
