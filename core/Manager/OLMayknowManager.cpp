/*
 * Fetches the list of people the user may know with one form post, holds it in m_list and mirrors
 * it to a local file. The login event drives it: the stored file is read first, and the service is
 * asked when that gave nothing. Replies are checked in stages (transport, JSON, service error)
 * before the list is touched, and each outcome reaches the caller through the callback.
 */
#include "Manager/OLMayknowManager.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLDiscoverySupport.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"


namespace {
constexpr qint64 kErrorMayknow = 52000000;
} // namespace

OLMayknowManager::OLMayknowManager(const OLLoginState* login, QObject* parent) : QObject(parent), m_login(login) {}

void OLMayknowManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLMayknowManager::onLoginStatusChanged);
}

void OLMayknowManager::reset() { m_list.reset(); }

void OLMayknowManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto args = loginStatusOf(notification);
    if (!args || args->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    load();
    // This must follow load(): the check is what lets a stored list spare the request. The empty
    // callback means this result shows up only in the list, the file and the event.
    if (m_list.list().isEmpty())
        asyncGetMayknowList(OLAsyncCallback(), nullptr);
}

void OLMayknowManager::load()
{
    OLLoadListFile(m_list, OLPersistentHelper::mayknowListPath(), QStringLiteral("加载本地mayknow列表失败：%1."));
}

bool OLMayknowManager::save() const { return OLSaveListFile(m_list, OLPersistentHelper::mayknowListPath()); }

bool OLMayknowManager::asyncGetMayknowList(OLAsyncCallback callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取可能认识的人列表."));
    const OLFormFields fields = {{"token", OLTokenOf(m_account, m_login)}, {"firstNumber", "0"}, {"countNumber", "500"}};
    OLError notSent;
    const bool sent = OLPostForm(this, QStringLiteral("mayknow"), fields, {},
        [this, callback](const OLFormReply& reply) {
            if (!reply.transportError.isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取可能认识的人列表失败：%1。").arg(reply.transportError.code()));
                return callback.invokeInMainThread(OLAsyncResult(QVariant(), false, reply.transportError));
            }
            OLJsonParser parser;
            // A body that parses to something other than an object, such as an array, fails here
            // too, since the lookups below need keys.
            if (!parser.parse(reply.body) || !parser.value().isObject()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取可能认识的人列表失败：回复不是JSON。"));
                return callback.invokeInMainThread(OLAsyncResult(QVariant(), false));
            }
            if (parser.dict().contains(QLatin1String("error_code"))) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取可能认识的人列表失败：%1。").arg(parser.stringValue(QStringLiteral("error_code"))));
                m_eventReady.invokeInMainThread(OLAsyncResult(QVariant(), false));
                return callback.invokeInMainThread(OLAsyncResult(QVariant(), false));
            }
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取可能认识的人列表,进行解析。"));
            m_list.reset();
            // A reply without "mayknows" counts as an empty array and so leaves the list empty;
            // entries for which the parser returns null are left out.
            for (const QJsonValue& v : parser.arrayValue(QStringLiteral("mayknows")).value_or(QJsonArray()))
                if (OLMayknowPtr m = OLMayknow::parseMayknowInDictionary(v.toObject()))
                    m_list.list().append(m);
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取可能认识的人列表成功。"));
            callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m_list.list()), true));
            save();
        },
        kErrorMayknow, &notSent);
    if (!sent) // no endpoint configured: nothing could be sent, answered as a transport failure would be
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false, notSent));
    // The result is true even when nothing was sent, because the callback has then been given the
    // error already; a caller must not report it a second time.
    return true;
}
