/*
 * Sends flowers to a user or for a post, and fetches flower counters and flower lists, keeping the
 * shared OLFlowerList cache in step with the replies. Each request goes through post(), which adds
 * the token, reads the reply and tells the request's handler whether a reset() happened while it
 * was under way. The handlers answer the caller in either case but change the cache only for a
 * reply that is not stale. Failures reach the caller through the callback alone: the OLError
 * parameters of the public methods are not filled.
 */
#include "Manager/OLFlowerManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/Model/OLSipNotification.h"
#include "Utils/OLJsonParser.h"

namespace {

using P = OLJsonParser;

// The service's refusals of a send: today's total reached, and this receiver's flowers for today given.
constexpr qint64 kRefusedDailyTotal = -1;
constexpr qint64 kRefusedSameReceiver = -2;

} // namespace

// Keeps a missing or malformed list apart from an empty one: an empty "flowers" array is a valid
// answer with no flowers, while none makes getList report a failure.
std::optional<QJsonArray> OLFlowerManager::flowersOfReply(const QJsonObject& json)
{
    const QJsonValue v = json.value(QLatin1String("flowers"));
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

// Only a JSON number counts. A reply without the field, or with the text "7" instead of 7, gives
// none, and getList then leaves the cached total as it was instead of overwriting it.
std::optional<qint64> OLFlowerManager::todaySendCountOfReply(const QJsonObject& json)
{
    if (!json.value(QLatin1String("todaySendCount")).isDouble())
        return std::nullopt;
    return P::int64ValueInDictionary(json, QStringLiteral("todaySendCount"));
}

// A reply that was read without error can still be a refusal: the sign of "id" decides. The
// receiver's count goes along with failures too, so id -2 with friendReceivedCount 5 fails with 5
// as its result, while id 0 or above succeeds with it.
OLAsyncResult OLFlowerManager::readSendReply(const QJsonObject& json)
{
    const qint64 id = P::int64ValueInDictionary(json, QStringLiteral("id"));
    OLLog(OLLogLevelInfo, QStringLiteral("异步送花成功,但最终的结果id为:%1.").arg(id));
    const QVariant received = QVariant::fromValue(P::int64ValueInDictionary(json, QStringLiteral("friendReceivedCount")));
    if (id == kRefusedSameReceiver)
        return OLAsyncResult::failure(OLMakeError(OLFlowerError::Send, QString(), QStringLiteral("同一个人一天只能发送一朵花哦！")),
                                      received);
    if (id == kRefusedDailyTotal)
        return OLAsyncResult::failure(
            OLMakeError(OLFlowerError::Send, QString(), QStringLiteral("您今天发送的鲜花超过了数量限制！")), received);
    // Any other negative id (a missing one included) names no flower sent.
    if (id < 0)
        return OLAsyncResult::failure(OLMakeError(OLFlowerError::Send, QString(), QString()), received);
    return OLAsyncResult(received, true);
}

// buddies may be null; getList then parses flowers without a buddy lookup.
OLFlowerManager::OLFlowerManager(const OLLoginState* login, OLBuddyManager* buddies, QObject* parent)
    : QObject(parent), m_eventFlowerReceived(QLatin1String(OLEventFlowerReceived))
{
    m_login = login;
    m_buddies = buddies;
}

OLFlowerManager::~OLFlowerManager() = default;

void OLFlowerManager::initialize() {}

// Raising the generation makes replies still under way stale, so that they cannot put the earlier
// figures back into the list just emptied. A request posted at generation 4 and answered at 5
// still calls its callback but leaves the cache alone.
void OLFlowerManager::reset()
{
    ++m_generation;
    OLFlowerList::getInstance()->reset();
}

// The event carries no result and the cache is not touched: listeners learn only that a flower
// came. A notice whose extra is not an object is dropped.
void OLFlowerManager::processNotificationReceivedFlower(const OLSipNotification& notification)
{
    if (notification.extra().isObject())
        m_eventFlowerReceived.invokeInMainThread(OLAsyncResult::success());
}

void OLFlowerManager::processNotificationReceivedFlowerCount(const OLSipNotification&)
{
    // The counters of a flower-count notice are fetched by the screens when they show them.
}

// The common path of the requests: code is the error for a failed request, unreadableCode the one
// for a reply that cannot be read. done gets the outcome whether the request succeeds, fails or is
// never sent, so a handler has to check read.ok before it uses the JSON.
void OLFlowerManager::post(const QString& key, QList<QPair<QString, QString>> fields, qint64 code, qint64 unreadableCode,
                           const QString& what, std::function<void(const OLReplyRead&, bool stale)> done)
{
    const QString token = OLTokenOf(m_login);
    fields.prepend({QStringLiteral("token"), token});
    OLReplyErrors errors = OLReplyErrorsOf(code);
    errors.keepTransportError = true;
    errors.unreadableCode = unreadableCode;
    // True for sendFlower alone, the one request posted with SendRefused; for counters and lists
    // it is set to false.
    errors.useServerInfo = code == OLFlowerError::SendRefused;
    // Noted before sending and captured by value, so the reply is compared with the generation the
    // request was made in.
    const quint64 generation = m_generation;
    OLError error;
    const bool sent = OLPostForm(this, key, fields, {}, [=, this](const OLFormReply& reply) {
        const OLReplyRead read = OLReadReply(reply, errors);
        if (!read.ok)
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。")
                                       .arg(what, read.error.serverCode().isEmpty() ? QString::number(read.error.code())
                                                                                    : read.error.serverCode()));
        done(read, generation != m_generation);
    }, unreadableCode, &error);
    // A request that could not be started is answered here, before post returns, with the error
    // OLPostForm filled. It cannot be stale, as no reset came in between.
    if (!sent)
        done(OLReplyRead{false, {}, error}, false);
}

void OLFlowerManager::asyncSendFlower(const QString& userId, const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步送花.userId:%1.").arg(userId));
    send(userId, nullptr, 1, callback);
}

void OLFlowerManager::asyncSendFlowerCount(const OLSharePtr& post, int count, const OLAsyncCallback& callback, OLError*)
{
    if (!post)
        return callback.invoke(OLAsyncResult::failure(OLMakeError(OLFlowerError::Send, QString(), QString())));
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步送花.shareId:%1, userId:%2.").arg(post->shareId(), post->userId()));
    send(post->userId(), post, count, callback);
}

// Serves both kinds of send: a null share sends the receiver alone, and count is then neither sent
// nor used. With a share, the post's ids and the count go along.
void OLFlowerManager::send(const QString& receiver, const OLSharePtr& share, int count, const OLAsyncCallback& callback)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("friendId"), receiver}};
    if (share) {
        fields.append({QStringLiteral("objectId"), share->objectId()});
        fields.append({QStringLiteral("category"), QString::number(share->category())});
        fields.append({QStringLiteral("count"), QString::number(count)});
        fields.append({QStringLiteral("season"), QStringLiteral("1")});
    }
    // A flower of a friend counts one; a contest send counts every flower it gives.
    const qint64 flowers = share ? qMax(count, 0) : 1;
    post(QStringLiteral("sendFlower"), fields, OLFlowerError::SendRefused, OLFlowerError::Send, QStringLiteral("送花"),
         [receiver, flowers, callback](const OLReplyRead& read, bool stale) {
             if (!read.ok)
                 return callback.invoke(OLAsyncResult::failure(read.error));
             const OLAsyncResult outcome = readSendReply(read.json);
             if (!outcome.successed())
                 return callback.invoke(outcome);
             // The three figures are raised locally rather than fetched again: 3 flowers on a
             // cached daily total of 4 make 7. A receiver without a cached counter or received
             // flower is skipped, but the daily total still rises. This comes before the callback,
             // so a caller that reads the cache there finds the new figures.
             if (!stale) {
                 OLFlowerList* cache = OLFlowerList::getInstance();
                 if (OLFlowerCountPtr c = cache->getFlowerCountByUserId(receiver))
                     c->setSendCountToUser(c->sendCountToUser() + flowers);
                 if (OLFlowerPtr f = cache->getFlowerReceivedByUserId(receiver))
                     f->setTodaySendToFriendCount(f->todaySendToFriendCount() + flowers);
                 cache->setTodaySendCount(cache->todaySendCount() + flowers);
             }
             callback.invoke(outcome);
         });
}

void OLFlowerManager::asyncGetUserFlowerCount(const QStringList& userIds, const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取用户鲜花数目."));
    QList<QPair<QString, QString>> fields;
    // The field is repeated for each id: two ids give two "userIds" fields, not one joined value.
    for (const QString& id : userIds)
        fields.append({QStringLiteral("userIds"), id});
    post(QStringLiteral("getReceiveFlowerCount"), fields, OLFlowerError::Counts, OLFlowerError::Counts,
         QStringLiteral("获取用户鲜花数目"), [callback](const OLReplyRead& read, bool stale) {
             if (!read.ok)
                 return callback.invoke(OLAsyncResult::failure(read.error));
             const QJsonValue result = read.json.value(QLatin1String("result"));
             // An empty array passes and answers with an empty list; only a missing or different
             // value fails.
             if (!result.isArray())
                 return callback.invoke(OLAsyncResult::failure(OLMakeError(OLFlowerError::Counts, QString(), QString())));
             const QList<OLFlowerCountPtr> counts = OLFlowerList::parseFlowerCountInArray(result.toArray());
             OLLog(OLLogLevelInfo, QStringLiteral("异步获取用户鲜花数目成功。"));
             if (!stale) {
                 OLFlowerList* cache = OLFlowerList::getInstance();
                 for (const OLFlowerCountPtr& c : counts) {
                     cache->addFlowerCount(c);
                     // Today's total is the last counter's, when the service gave it.
                     if (c->sendCountTotal() != P::kAbsentInt64 && c->sendCountTotal() != P::kNotNumberInt64)
                         cache->setTodaySendCount(c->sendCountTotal());
                 }
             }
             callback.invoke(OLAsyncResult::success(QVariant::fromValue(counts)));
         });
}

// ownReceived has to be passed in because "listSelfReceiveFlower" also serves a post's flowers, so
// the key alone does not tell whose list it is. Only the user's own received list replaces the
// cached one; a list of sent flowers updates just today's total.
void OLFlowerManager::getList(const QString& key, const QList<QPair<QString, QString>>& fields, bool ownReceived,
                              const QString& what, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取%1.").arg(what));
    const bool ownList = key == QLatin1String("listSelfSendFlower") || ownReceived;
    OLFlowerList::BuddyLookup buddyOf;
    // The lookup keeps the plain pointer until the reply is parsed, so the buddy manager must
    // outlive the request.
    if (OLBuddyManager* buddies = m_buddies)
        buddyOf = [buddies](const QString& userId) { return buddies->findOrCreateBuddyExt(userId, false); };
    post(key, fields, OLFlowerError::Lists, OLFlowerError::Lists, QStringLiteral("获取%1").arg(what),
         [=](const OLReplyRead& read, bool stale) {
             if (!read.ok)
                 return callback.invoke(OLAsyncResult::failure(read.error));
             const std::optional<QJsonArray> array = flowersOfReply(read.json);
             if (!array) {
                 OLLog(OLLogLevelError, QStringLiteral("异步获取%1失败：没有列表。").arg(what));
                 return callback.invoke(OLAsyncResult::failure(OLMakeError(OLFlowerError::Lists, QString(), QString())));
             }
             const QList<OLFlowerPtr> list = OLFlowerList::parseFlowerInArray(*array, buddyOf);
             OLLog(OLLogLevelInfo, QStringLiteral("异步获取%1成功。").arg(what));
             if (!stale && ownList) {
                 OLFlowerList* cache = OLFlowerList::getInstance();
                 if (ownReceived)
                     cache->setFlowerListReceived(list);
                 if (const std::optional<qint64> today = todaySendCountOfReply(read.json))
                     cache->setTodaySendCount(*today);
             }
             callback.invoke(OLAsyncResult::success(QVariant::fromValue(list)));
         });
}

namespace {
// Only "countNumber" differs between the callers; the other fields are fixed.
QList<QPair<QString, QString>> ownListFields(int count)
{
    return {{QStringLiteral("firstNumber"), QStringLiteral("0")},
            {QStringLiteral("countNumber"), QString::number(count)},
            {QStringLiteral("sortBy"), QStringLiteral("1")},
            {QStringLiteral("getTodaySend"), QStringLiteral("1")}};
}
} // namespace

void OLFlowerManager::asyncGetReceivedFlowerList(const OLAsyncCallback& callback, OLError*)
{
    getList(QStringLiteral("listSelfReceiveFlower"), ownListFields(kOwnFlowersPage), true,
            QStringLiteral("收到的鲜花列表"), callback);
}

void OLFlowerManager::asyncGetSendFlowerList(const OLAsyncCallback& callback, OLError*)
{
    getList(QStringLiteral("listSelfSendFlower"), ownListFields(kOwnFlowersPage), false, QStringLiteral("发送的鲜花列表"),
            callback);
}

// Adds the category and season to the usual fields. The key is still that of the user's own sent
// flowers, so a reply that is not stale also refreshes today's total.
void OLFlowerManager::asyncGetMySendFlowerList(int category, const OLAsyncCallback& callback, OLError*)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("category"), QString::number(category)},
                                          {QStringLiteral("season"), QStringLiteral("1")}};
    fields.append(ownListFields(kPostFlowersPage));
    getList(QStringLiteral("listSelfSendFlower"), fields, false, QStringLiteral("发送的鲜花列表"), callback);
}

// The count argument is ignored: the page size is kPostFlowersPage whatever the caller passes. A
// null share fails at once through the callback.
void OLFlowerManager::asyncGetReviceFlowerRefresh(const OLSharePtr& share, int, const OLAsyncCallback& callback, OLError*)
{
    if (!share)
        return callback.invoke(OLAsyncResult::failure(OLMakeError(OLFlowerError::Lists, QString(), QString())));
    const QList<QPair<QString, QString>> fields{{QStringLiteral("objectId"), share->objectId()},
                                                {QStringLiteral("category"), QString::number(share->category())},
                                                {QStringLiteral("firstNumber"), QStringLiteral("0")},
                                                {QStringLiteral("countNumber"), QString::number(kPostFlowersPage)}};
    // Not the user's own list: the caller gets the post's flowers, the cache stays.
    getList(QStringLiteral("listSelfReceiveFlower"), fields, false, QStringLiteral("收到的鲜花列表"), callback);
}

// Repeats the refresh request: count has no effect there, and the callback gets the list from its
// start, not a continuation.
void OLFlowerManager::asyncGetReviceFlowerMore(const OLSharePtr& share, int count, const OLAsyncCallback& callback,
                                               OLError* error)
{
    asyncGetReviceFlowerRefresh(share, count, callback, error);
}
