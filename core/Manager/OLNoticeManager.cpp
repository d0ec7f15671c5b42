/*
 * Turns pushed messages and fetched offline notices into calls on the managers that handle them.
 * Pushed messages are split by content type: texts and surprises go straight to their own
 * handlers, while JSON notices pass a sender check and are parsed first. Offline notices are read
 * by a separate parser with a smaller set of codes. Both paths meet in distributeNotification,
 * which looks the type up in m_handlers, so entries must be filled before notices arrive or these
 * are dropped. The login state supplies the token for the fetch and the clock for notices without
 * a time.
 */
#include "Manager/OLNoticeManager.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"

namespace {

// Service notice codes by internal type (the index).
constexpr int kNoticeCodes[OLSipNotificationType::Last + 1] = {
    0,   101, 103, 104, 106, 200, -1, 202, 300, 400, 401, 402, 403, 404, 405, 406, 407,
    408, 409, 419, 500, 501, 502, 700, 701, 710, 801, 900, 901, 902, 1100, 1200, 1201,
};

} // namespace

OLNoticeManager::OLNoticeManager(Collaborators with, QObject* parent) : QObject(parent), m_with(with) {}

OLNoticeManager::~OLNoticeManager() = default;

// Searches the table for the code and returns its index, so the order of kNoticeCodes is the
// mapping itself: 202 sits at index 7, which is KickOut, and 901 at 28, AddBoardMessage. An entry
// inserted in the middle would shift the types after it.
int OLNoticeManager::typeOfNoticeCode(int code)
{
    // Type 6 has no service code and holds -1 in the table; without the second test, a code of -1
    // would match it.
    for (int type = 0; type <= OLSipNotificationType::Last; ++type)
        if (kNoticeCodes[type] == code && code != -1)
            return type;
    return -1;
}

void OLNoticeManager::initialize()
{
    const Collaborators with = m_with;
    // A state or configuration set earlier through the setters is kept. Both are borrowed
    // pointers, so their owners must outlive this manager.
    if (!m_loginState)
        m_loginState = with.login;
    if (!m_serverConfig && with.config)
        m_serverConfig = &with.config->serverConfig();
    // The handlers capture raw manager pointers, so each manager must live as long as its entry
    // can be called. A missing manager leaves its entries untouched.
    if (OLLoginManager* login = with.login) {
        setHandler(OLSipNotificationType::KickOut, [login](const OLSipNotification& n) { login->processNotificationKickOut(n); });
        setHandler(OLSipNotificationType::PasswordChanged,
                   [login](const OLSipNotification& n) { login->processNotificationPasswordChanged(n); });
    }
    if (OLAccountManager* accounts = with.accounts)
        setHandler(OLSipNotificationType::UserInfoChange,
                   [accounts](const OLSipNotification& n) { accounts->processNotificationUserInfoChange(n); });
    if (OLBuddyManager* buddies = with.buddies) {
        const std::pair<int, void (OLBuddyManager::*)(const OLSipNotification&)> routes[] = {
            {OLSipNotificationType::AutoAddBuddy, &OLBuddyManager::processNotificationAutoAddBuddy},
            {OLSipNotificationType::BuddysDeleted, &OLBuddyManager::processNotificationBuddysDeleted},
            {OLSipNotificationType::BuddysAdded, &OLBuddyManager::processNotificationBuddysAdded},
            {OLSipNotificationType::BuddyInfoChange, &OLBuddyManager::processNotificationBuddyInfoChange}};
        for (const auto& route : routes) {
            // Copied out so that the lambda holds its own member pointer; routes is gone once this
            // block ends.
            const auto handler = route.second;
            setHandler(route.first, [buddies, handler](const OLSipNotification& n) { (buddies->*handler)(n); });
        }
    }
    // Read before the shares block because the AddComment handler captures it. It may be null,
    // which that handler tests on each call. A type has a single entry, so one lambda has to serve
    // both managers; a second setHandler for AddComment would replace the first.
    OLMessageBoardManager* board = with.board;
    if (OLShareManager* shares = with.shares) {
        setHandler(OLSipNotificationType::AddShare,
                   [shares](const OLSipNotification& n) { shares->processNotificationAddShare(n); });
        // Comment notices of type 6 are the message boards'; the feed drops them and the board takes them.
        setHandler(OLSipNotificationType::AddComment, [shares, board](const OLSipNotification& n) {
            shares->processNotificationAddComment(n);
            if (board)
                board->processNotificationAddBoardComment(n);
        });
    }
    if (OLAnonyShareManger* anony = with.anony)
        setHandler(OLSipNotificationType::AddAnonyShare,
                   [anony](const OLSipNotification& n) { anony->processNotificationAddShare(n); });
    if (board)
        setHandler(OLSipNotificationType::AddBoardMessage,
                   [board](const OLSipNotification& n) { board->processNotificationAddBoardMessage(n); });
    if (OLFlowerManager* flowers = with.flowers) {
        setHandler(OLSipNotificationType::ReceivedFlower,
                   [flowers](const OLSipNotification& n) { flowers->processNotificationReceivedFlower(n); });
        setHandler(OLSipNotificationType::ReceivedFlowerCount,
                   [flowers](const OLSipNotification& n) { flowers->processNotificationReceivedFlowerCount(n); });
    }
    // By now the entries of the given managers are set, so the notices fetched after this event
    // find them.
    OLEventHandler(QLatin1String(OLEventNormalBuddyListReady)).attachEvent(this, &OLNoticeManager::onNormalBuddyListReady);
}

void OLNoticeManager::setHandler(int type, Handler handler)
{
    // Types outside 0..32 are ignored, among them the -1 that typeOfNoticeCode gives for an
    // unknown code. A valid type loses its previous handler.
    if (type >= 0 && type <= OLSipNotificationType::Last)
        m_handlers[size_t(type)] = std::move(handler);
}

void OLNoticeManager::processOriginalSipNotice(const OLOriginalSipNoticePtr& notice)
{
    if (!notice)
        return;
    const QString& type = notice->type();
    // The body is never logged: it is a message's text or a notice's private members.
    OLLog(OLLogLevelInfo, QStringLiteral("收到SIP通知:%1,type:%2.").arg(QStringLiteral("***"), type));
    if (type == QLatin1String(OLSipContentTypeText)) {
        // The return below does not depend on a handler being set, so a text without one is
        // dropped here and does not reach the log line for unknown types.
        if (m_textHandler)
            m_textHandler(notice);
        return;
    }
    if (type == QLatin1String(OLSipContentTypeSurprise)) {
        if (m_surpriseHandler)
            m_surpriseHandler(notice);
        return;
    }
    if (type == QLatin1String(OLSipContentTypePlain) || type == QLatin1String(OLSipContentTypeVoice)) {
        const QString sender =
            m_serverConfig ? m_serverConfig->stringValue(QStringLiteral("sip-notice-sender")) : QString();
        // An empty configured sender refuses everything. Without that test, a notice with an empty
        // fromUserId would equal the empty setting and be accepted.
        if (sender.isEmpty() || notice->fromUserId() != sender) {
            OLLog(OLLogLevelInfo, QStringLiteral("通知不是服务发来的，丢弃: from %1, type:%2.").arg(notice->fromUserId(), type));
            return;
        }
        OLSipNotification notification;
        notification.setIsOnline(true);
        // True means the body could be read, not that its type is known: an unknown code still
        // gets through and is dropped in distributeNotification.
        if (parseOnlineNotification(notice->body(), &notification))
            distributeNotification(notification);
        else
            OLLog(OLLogLevelInfo, QStringLiteral("解析通知失败:%1,type:%2.").arg(QStringLiteral("***"), type));
        return;
    }
    OLLog(OLLogLevelInfo, QStringLiteral("不认识这条通知:%1,type:%2.").arg(QStringLiteral("***"), type));
}

bool OLNoticeManager::parseOnlineNotification(const QString& body, OLSipNotification* notification) const
{
    if (body.isNull() || !notification)
        return false;
    OLJsonParser parser;
    if (!parser.parseStr(body) || !parser.value().isObject())
        return false;
    // The code may come as a number or as text, so 202 and " 202 " both become KickOut. A fraction
    // such as 202.5, a missing member or another JSON type leaves kAbsentInt, and text that is not
    // a whole number fails at once; either way the notice is refused.
    const QJsonValue code = parser.dict().value(QStringLiteral("noticeType"));
    int noticeType = OLJsonParser::kAbsentInt;
    if (code.isDouble())
        noticeType = code.toInt(OLJsonParser::kAbsentInt);
    else if (code.isString()) {
        bool ok = false;
        noticeType = code.toString().trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (noticeType == OLJsonParser::kAbsentInt)
        return false;
    notification->setType(typeOfNoticeCode(noticeType));
    const QString sender = parser.stringValue(QStringLiteral("senderId"));
    if (!sender.isNull())
        notification->setUserId(sender);
    const qint64 createAt = parser.int64Value(QStringLiteral("createAt"));
    // A missing or non-numeric time is replaced by the service's clock, taken through the login
    // state.
    notification->setCreateAt(createAt == OLJsonParser::kAbsentInt64 || createAt == OLJsonParser::kNotNumberInt64
                                  ? OLServerTimeOf(m_loginState)
                                  : createAt);
    const QJsonValue extra = parser.dict().value(QStringLiteral("extraInfo"));
    // A missing member is stored as JSON null, so handlers need not tell an absent "extraInfo"
    // from a null one.
    notification->setExtra(extra.isUndefined() ? QJsonValue() : extra);
    return true;
}

void OLNoticeManager::distributeNotification(const OLSipNotification& notification)
{
    // The cast folds two range checks into one: -1 becomes 4294967295, which is above 32 and is
    // rejected like any type that is too large.
    const unsigned type = unsigned(notification.type());
    if (type > unsigned(OLSipNotificationType::Last))
        return;
    // An empty std::function tests false; calling it would throw.
    if (const Handler& handler = m_handlers[type])
        handler(notification);
}

void OLNoticeManager::asyncGetOfflineNotifications()
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取离线通知."));
    OLError error;
    const bool sent = OLPostForm(
        this, QStringLiteral("GetNewMsg"), {{QStringLiteral("token"), OLTokenOf(m_loginState)}}, {},
        [this](const OLFormReply& reply) { cbGetOfflineNotifications(reply.body, reply.transportError); }, 0, &error);
    if (!sent)
        OLLog(OLLogLevelError, QStringLiteral("异步获取离线通知失败：%1。").arg(QStringLiteral("no endpoint")));
}

// The checks run from the outside in: transport, JSON, then the service's own "error_code". A
// failure at one of them ends the call before any notice is distributed.
void OLNoticeManager::cbGetOfflineNotifications(const QByteArray& body, const OLError& transportError)
{
    if (transportError) {
        OLLog(OLLogLevelError, QStringLiteral("异步获取离线通知失败：%1。").arg(transportError.getDescription()));
        return;
    }
    OLJsonParser parser;
    if (!parser.parse(body))
        return;
    const QString code = parser.stringValue(QStringLiteral("error_code"));
    if (!code.isNull()) {
        OLLog(OLLogLevelError, QStringLiteral("异步获取离线通知失败：%1。").arg(code));
        return;
    }
    OLLog(OLLogLevelInfo, QStringLiteral("异步获取离线通知成功。"));
    for (const OLSipNotification& n : parseOfflineNotifications(parser))
        distributeNotification(n);
}

QList<OLSipNotification> OLNoticeManager::parseOfflineNotifications(const OLJsonParser& reply)
{
    QList<OLSipNotification> out;
    const std::optional<QJsonArray> notices = reply.arrayValue(QStringLiteral("notices"));
    if (!notices)
        return out;
    for (const QJsonValue& item : *notices) {
        if (!item.isObject())
            continue;
        const QJsonObject o = item.toObject();
        OLSipNotification n;
        n.setIsOnline(false);
        // Offline notices carry 0 as their time; unlike the online path, there is no fallback to
        // the service's clock.
        n.setCreateAt(0);
        // For these three codes the result equals that of kNoticeCodes. Other codes get -1 even
        // where the online path knows them: 202 is KickOut when pushed but is dropped when
        // fetched. Such records stay in the returned list, and distributeNotification discards
        // them.
        switch (OLJsonParser::intValueInDictionary(o, QStringLiteral("type"))) {
        case 0: n.setType(OLSipNotificationType::AutoAddBuddy); break;
        case 101: n.setType(OLSipNotificationType::MissCall); break;
        case 300: n.setType(8); break;
        default: n.setType(-1); break;
        }
        // "friendId" takes precedence; "senderId" is read only when it is absent.
        QString user = OLJsonParser::stringValueInDictionary(o, QStringLiteral("friendId"));
        if (user.isNull())
            user = OLJsonParser::stringValueInDictionary(o, QStringLiteral("senderId"));
        n.setUserId(user);
        n.setExtra(o.value(QStringLiteral("extraInfo")).isUndefined() ? QJsonValue() : o.value(QStringLiteral("extraInfo")));
        out << n;
    }
    return out;
}

void OLNoticeManager::onNormalBuddyListReady(const OLNotification&) { asyncGetOfflineNotifications(); }
