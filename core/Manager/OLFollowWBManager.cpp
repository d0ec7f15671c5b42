/*
 * Turns a fresh Weibo login into one form post and the reply into buddy records. Control runs from
 * the login event through onLoginStatusChanged, which applies its conditions in order, to
 * AsyncGetFollowList, whose reply handler fills m_list and raises m_event. The query date in the
 * user defaults is the only state that outlives the process. Failures end in the log, so listeners
 * of the event hear of non-empty lists only.
 */
#include "Manager/OLFollowWBManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLDiscoverySupport.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLUserDefaults.h"

#include <QUrl>

namespace {
// Reaches the log alone, when the form could not be posted; the event carries no errors.
constexpr qint64 kErrorFollow = 55000000;
} // namespace

OLFollowWBManager::OLFollowWBManager(OLLoginManager* login, OLConfigManager* config, OLBuddyManager* buddies, QObject* parent)
    : QObject(parent), m_login(login), m_config(config), m_buddies(buddies)
{
}

void OLFollowWBManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLFollowWBManager::onLoginStatusChanged);
}

void OLFollowWBManager::onLoginStatusChanged(const OLNotification& notification)
{
    // A context replaces the managers entirely; with neither a context nor a configuration the
    // query stays enabled.
    bool disabled = false;
    if (m_context)
        disabled = m_context->disabled();
    else if (OLConfigManager* config = m_config)
        disabled = config->serverConfig().DisableWeiboRecommend();
    if (disabled)
        return;
    const auto args = loginStatusOf(notification);
    if (!args || args->newLoginStatus != OLLoginStatus::LoggedIn || args->preOldLoginStatus != OLLoginStatus::LoggedOut)
        return;
    std::shared_ptr<OLLoginAccount> account;
    if (m_context)
        account = m_context->loginAccount();
    else if (OLLoginManager* login = m_login)
        account = login->loginAccount();
    if (!account || account->loginType() != OLLoginTypeWeibo)
        return;
    const QDateTime now = m_context ? m_context->now() : QDateTime::currentDateTime();
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    // A missing date reads as invalid and lets the query through. Otherwise 86399 seconds since
    // the last query stop here, and exactly 86400 go on.
    const QDateTime last = defaults.objectForKey(kQueryDateKey).toDateTime();
    // A stored time in the future counts as less than a day ago.
    if (last.isValid() && last.secsTo(now) < kQueryIntervalSeconds)
        return;
    // Stored before the request goes out, so a query that fails still uses up the day.
    defaults.setObject(now, kQueryDateKey);
    defaults.synchronize();
    if (!account->token().isEmpty())
        AsyncGetFollowList(account->token(), nullptr);
}

bool OLFollowWBManager::AsyncGetFollowList(const QString& sinaToken, OLError*)
{
    // Cleared before any step that can fail, so getFollowList() never shows an earlier login's
    // people after a failed query.
    m_list.clear();
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取新浪微博跟随列表."));
    const QUrl address(OLLoginEnvironment::endpointAddress(QStringLiteral("GetWeiBoUser")));
    if (!OLIsSafeForSecrets(address)) {
        OLLog(OLLogLevelError, QStringLiteral("异步获取新浪微博跟随列表失败：地址不安全。"));
        return true;
    }
    // The field name "token" matters: the form post looks for it to have the login renewed when
    // the service refuses that token.
    const OLFormFields fields = {{"token", OLTokenOf(m_account, m_login)}, {"sinaToken", sinaToken}};
    OLError notSent;
    // With this as the guard, a reply that comes after the manager's destruction is dropped, so
    // the handler may use the members.
    const bool sent = OLPostForm(this, QStringLiteral("GetWeiBoUser"), fields, {},
        [this](const OLFormReply& reply) {
            if (!reply.transportError.isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取新浪微博跟随列表失败：%1。").arg(reply.transportError.code()));
                return;
            }
            OLJsonParser parser;
            if (!parser.parse(reply.body) || !parser.value().isObject())
                return;
            if (parser.dict().contains(QLatin1String("error_code"))) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取新浪微博跟随列表失败：%1。").arg(parser.stringValue(QStringLiteral("error_code"))));
                return;
            }
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取新浪微博跟随,进行解析。"));
            OLBuddyManager* manager = m_buddies;
            // A missing "followinglist" counts as an empty one: no record is made and no event
            // raised.
            for (const QJsonValue& v : parser.arrayValue(QStringLiteral("followinglist")).value_or(QJsonArray())) {
                const QJsonObject o = v.toObject();
                const qint64 id = OLJsonParser::int64ValueInDictionary(o, QStringLiteral("userId"));
                if (id == OLJsonParser::kAbsentInt64 || !manager)
                    continue;
                const QString friendId = QString::number(id);
                // Checked before the record is fetched, so the fields written below never
                // overwrite a relative's record.
                if (manager->getBuddyInList(friendId))
                    continue;
                OLBuddyPtr b = manager->findOrCreateBuddyExt(friendId, false);
                if (!b)
                    continue;
                b->setFriendId(friendId);
                OLFillBuddyFromUserObject(*b, o);
                b->setWeiboName(OLJsonParser::stringValueInDictionary(o, QStringLiteral("weiboname")));
                m_list.append(b);
            }
            if (!m_list.isEmpty())
                m_event.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m_list), true));
        },
        kErrorFollow, &notSent);
    // False means the reply handler will never run, so the failure has to be logged here.
    if (!sent)
        OLLog(OLLogLevelError, QStringLiteral("异步获取新浪微博跟随列表失败：%1。").arg(notSent.code()));
    return true;
}
