/*
 * Holds the list of recommended users and fills it from two sources, the cache file and the
 * "rcmlist" request, with parseData as the one reader for both. A login loads the file first and
 * asks the service only if that leaves the list empty. Entries become records obtained from the
 * buddy manager, so without a manager none are kept. initialize has to run before a login can set
 * any of this off.
 */
#include "Manager/OLDiscoverManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLDiscoverySupport.h"
#include "Manager/OLFormPost.h"
#include "Utils/OLJsonParser.h"

#include <QFile>
#include <QSaveFile>

namespace {

OLError discoverError() { return OLMakeError(OLDiscoverManager::kErrorDiscover, QString(), QStringLiteral("")); }

} // namespace

OLDiscoverManager::OLDiscoverManager(OLBuddyManager* buddies, const OLLoginState* login, QObject* parent)
    : QObject(parent), m_login(login), m_buddies(buddies)
{
}

void OLDiscoverManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLDiscoverManager::onLoginStatusChanged);
}

OLBuddyManager* OLDiscoverManager::buddies() const
{
    return m_buddies;
}

void OLDiscoverManager::onLoginStatusChanged(const OLNotification& notification)
{
    // Notifications without login arguments, and changes to other states, leave the list alone.
    const auto args = loginStatusOf(notification);
    if (!args || args->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    load();
    // The list is tested rather than load's result, because a file that was read may still hold no
    // usable user. The request runs with an empty callback.
    if (m_list.isEmpty())
        AsyncRefreshList(0, 36, -1, 0, OLAsyncCallback(), nullptr);
}

bool OLDiscoverManager::load()
{
    const QString path = OLPersistentHelper::discoverListPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // The result tells only whether the file could be opened and read, so content that does not
    // parse is logged and still returns true.
    const OLAsyncResult parsed = parseData(file.readAll());
    if (!parsed.successed())
        OLLog(OLLogLevelError, QStringLiteral("加载本地发现数据列表失败：%1").arg(path));
    return true;
}

OLAsyncResult OLDiscoverManager::parseData(const QByteArray& body)
{
    OLJsonParser parser;
    if (!parser.parse(body) || !parser.value().isObject())
        return OLAsyncResult(QVariant(), false, discoverError());
    if (parser.dict().contains(QLatin1String("error_code"))) {
        OLLog(OLLogLevelError, QStringLiteral("异步获取发现推荐列表失败：%1。").arg(parser.stringValue(QStringLiteral("error_code"))));
        return OLAsyncResult(QVariant(), false, discoverError());
    }
    OLLog(OLLogLevelInfo, QStringLiteral("异步获取发现推荐列表成功。"));
    // Clearing waits until the body has proved to be an object without error_code, so a bad answer
    // keeps the earlier list. A missing "recommend" array counts as empty and does clear it.
    m_list.clear();
    for (const QJsonValue& v : parser.arrayValue(QStringLiteral("recommend")).value_or(QJsonArray()))
        if (v.isObject())
            if (OLBuddyPtr b = parseBuddyInDictionary(v.toObject()))
                m_list.append(b);
    return OLAsyncResult(QVariant::fromValue(m_list), true);
}

OLBuddyPtr OLDiscoverManager::parseBuddyInDictionary(const QJsonObject& json)
{
    const qint64 id = OLJsonParser::int64ValueInDictionary(json, QStringLiteral("userId"));
    OLBuddyManager* manager = buddies();
    // An entry without userId has no key to look up; parseData skips the null.
    if (id == OLJsonParser::kAbsentInt64 || !manager)
        return nullptr;
    const QString friendId = QString::number(id);
    OLBuddyPtr b = manager->findOrCreateBuddyExt(friendId, false);
    if (!b)
        return nullptr;
    b->setFriendId(friendId);
    b->setMobile(OLJsonParser::stringValueInDictionary(json, QStringLiteral("mobileNo")));
    OLFillBuddyFromUserObject(*b, json);
    return b;
}

bool OLDiscoverManager::AsyncRefreshList(int first, int count, int genderFilter, int sort, OLAsyncCallback callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取发现推荐列表."));
    OLFormFields fields = {{"token", OLTokenOf(m_account, m_login)}, {"firstNumber", QString::number(first)}, {"countNumber", QString::number(count)}};
    if (genderFilter != -1)
        fields.append({QStringLiteral("forgender"), QString::number(genderFilter)});
    fields.append({QStringLiteral("sort"), QString::number(sort)});
    OLError notSent;
    const bool sent = OLPostForm(this, QStringLiteral("rcmlist"), fields, {},
        [this, callback, genderFilter](const OLFormReply& reply) {
            if (!reply.transportError.isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取发现推荐列表失败：%1。").arg(reply.transportError.code()));
                return callback.invokeInMainThread(OLAsyncResult(QVariant(), false, reply.transportError));
            }
            const OLAsyncResult parsed = parseData(reply.body);
            // Only an answer that was read whole is kept for the next start; an error reply would replace a good
            // list on disk with nothing.
            if (parsed.successed() && genderFilter == -1) {
                QSaveFile file(OLPersistentHelper::discoverListPath());
                // A short write skips commit, and QSaveFile then discards its temporary file,
                // leaving the earlier cache as it was.
                if (file.open(QIODevice::WriteOnly) && file.write(reply.body) == reply.body.size())
                    file.commit();
            }
            callback.invokeInMainThread(parsed);
        },
        kErrorDiscover, &notSent);
    // A request that could not be sent is reported through the callback too, so the return value
    // is true in either case.
    if (!sent)
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false, notSent));
    return true;
}
