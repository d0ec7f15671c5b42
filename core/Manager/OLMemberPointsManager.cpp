/*
 * Requests the points history and invite codes through form posts, and holds the history in the
 * shared OLMemberPointsList instance rather than in the manager itself. The public calls build
 * their fields and pass them to post(), which adds the token, reads the reply and tells the
 * continuation whether a reset happened since sending. Both history calls meet in asyncGetList,
 * which updates the cache and posts the update event unless the reply is stale.
 */
#include "Manager/OLMemberPointsManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"

namespace {
using P = OLJsonParser;
} // namespace

OLMemberPointsManager::OLMemberPointsManager(const OLLoginState* login, QObject* parent)
    : QObject(parent), m_eventMemberPointsListUpdate(QLatin1String(OLEventMemberPointsListUpdate))
{
    m_login = login;
}

OLMemberPointsManager::~OLMemberPointsManager() = default;

void OLMemberPointsManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLMemberPointsManager::onLoginStatusChanged);
}

void OLMemberPointsManager::reset()
{
    // Requests under way hold the old number, so raising it marks their replies stale. Without it
    // a late reply would refill the list emptied on the next line with the previous user's
    // entries.
    ++m_generation;
    OLMemberPointsList::getInstance()->reset();
}

void OLMemberPointsManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    // The callback is empty, so this page is seen through the cache and the update event.
    if (change->newLoginStatus == OLLoginStatus::LoggedIn)
        asyncGetMemberPointsList(OLPersistentHelper::currentUserId(), kLoginPageCount, OLAsyncCallback());
}

QList<OLMemberPointPtr> OLMemberPointsManager::memberPointsList() const
{
    QList<OLMemberPointPtr> out;
    // Entries of type -1 are hidden here but stay in the cache, because the offset of the next
    // page has to count them.
    for (const OLMemberPointPtr& p : OLMemberPointsList::getInstance()->memberPointsList())
        if (p->type() != -1)
            out.append(p);
    return out;
}

void OLMemberPointsManager::post(const QString& key, OLFormFields fields, qint64 code, const QString& what,
                                 std::function<void(const OLReplyRead&, bool stale)> done)
{
    const QString token = OLTokenOf(m_login);
    // The token goes in front of the caller's fields, and the field is left out altogether when
    // there is no token.
    if (!token.isEmpty())
        fields.prepend({QStringLiteral("token"), token});
    OLLog(OLLogLevelInfo, QStringLiteral("开始%1.").arg(what));
    OLReplyErrors errors = OLReplyErrorsOf(code);
    errors.useServerInfo = true;
    errors.keepTransportError = true;
    // The lambda copies this number but reads m_generation through `this` when the reply arrives.
    // If 3 was copied and a logout has raised the member to 4, the reply is stale.
    const quint64 generation = m_generation;
    OLError error;
    const bool sent = OLPostForm(this, key, fields, {}, [=, this](const OLFormReply& reply) {
        const OLReplyRead read = OLReadReply(reply, errors);
        if (read.ok)
            OLLog(OLLogLevelInfo, QStringLiteral("%1成功.").arg(what));
        else
            OLLog(OLLogLevelError, QStringLiteral("%1失败: %2 %3.").arg(what).arg(read.error.code()).arg(read.error.serverCode()));
        done(read, generation != m_generation);
    }, code, &error);
    // When nothing could be sent, done runs before post() returns, with the send error and an
    // empty reply. It cannot be stale, since no time has passed for a reset.
    if (!sent)
        done(OLReplyRead{false, {}, error}, false);
}

void OLMemberPointsManager::asyncGetList(const QString& userId, int start, int count, bool replace,
                                         const OLAsyncCallback& callback)
{
    OLFormFields fields;
    // An empty user id leaves the "uid" field out instead of sending it blank.
    if (!userId.isEmpty())
        fields.append({QStringLiteral("uid"), userId});
    fields.append({QStringLiteral("start"), QString::number(start)});
    fields.append({QStringLiteral("count"), QString::number(count)});
    post(QStringLiteral("getScoreHistory"), fields, OLMemberPointsError::List,
         QStringLiteral("获取积分历史 uid:%1 count:%2").arg(userId).arg(count),
         [this, replace, callback](const OLReplyRead& read, bool stale) {
             // A failure leaves the cache as it was and posts no event.
             if (!read.ok)
                 return callback.invoke(OLAsyncResult::failure(read.error));
             const QList<OLMemberPointPtr> page =
                 OLMemberPointsList::parseMemberPointsInArray(P::arrayValueInDictionary(read.json, QStringLiteral("scores")).value_or(QJsonArray()));
             // A stale page is still handed to the caller below; it is only kept out of the cache.
             if (!stale) {
                 OLMemberPointsList* cache = OLMemberPointsList::getInstance();
                 // A missing or unreadable total keeps the one known.
                 const qint64 total = P::int64ValueInDictionary(read.json, QStringLiteral("totalScore"));
                 // Both tests are needed: the value must be present and must be a JSON number. A
                 // "totalScore" of 120 is stored, while the string "120" keeps the known total.
                 if (total != P::kAbsentInt64 && read.json.value(QLatin1String("totalScore")).isDouble())
                     cache->setTotalScore(total);
                 m_eventMemberPointsListUpdate.invokeInMainThread(OLAsyncResult::success());
                 cache->addMemberPointsList(page, replace);
                 m_eventMemberPointsListUpdate.invokeInMainThread(OLAsyncResult::success());
             }
             callback.invoke(OLAsyncResult::success(QVariant::fromValue(page)));
         });
}

void OLMemberPointsManager::asyncGetMemberPointsList(const QString& userId, int count, const OLAsyncCallback& callback, OLError*)
{
    asyncGetList(userId, 0, count, true, callback);
}

void OLMemberPointsManager::asyncGetMemberPointsMoreList(const QString& userId, int count, const OLAsyncCallback& callback,
                                                         OLError*)
{
    // The offset is the size of the raw cache, not of the filtered list. With 20 cached entries of
    // which 2 have type -1, the next page starts at 20; starting at 18 would fetch two entries
    // again.
    asyncGetList(userId, int(OLMemberPointsList::getInstance()->memberPointsList().size()), count, false, callback);
}

void OLMemberPointsManager::asyncRequestInviteCode(const OLAsyncCallback& callback, OLError*)
{
    // The stale flag is ignored by both invite code calls, as they write nothing to the cache.
    post(QStringLiteral("getInviteCode"), {}, OLMemberPointsError::RequestCode, QStringLiteral("获取邀请码"),
         [callback](const OLReplyRead& read, bool) {
             if (!read.ok)
                 return callback.invoke(OLAsyncResult::failure(read.error));
             callback.invoke(OLAsyncResult::success(P::stringValueInDictionary(read.json, QStringLiteral("code"))));
         });
}

void OLMemberPointsManager::asyncSubmitInviteCode(const QString& code, const OLAsyncCallback& callback, OLError*)
{
    post(QStringLiteral("submitInviteCode"), {{QStringLiteral("code"), code}}, OLMemberPointsError::SubmitCode,
         QStringLiteral("提交邀请码"), [callback](const OLReplyRead& read, bool) {
             callback.invoke(read.ok ? OLAsyncResult::success() : OLAsyncResult::failure(read.error));
         });
}
