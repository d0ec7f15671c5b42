/*
 * Serves the family circle feed: each public call builds form fields with the login's token, posts
 * them, turns the JSON reply into model objects and answers through a callback. Replies are also
 * folded into two shared singletons, OLChannelBag (the channels' posts) and OLShareList (parsing
 * and loose posts), so posts shown in several lists stay in step. Calls that change those caches
 * read currentGeneration() before posting and compare it in the reply, because reset() starts a
 * new generation while requests may still be under way. New posts are built locally first and
 * completed from the upload's reply, while service notices arrive separately and are matched to
 * them by tid.
 */
#include "Manager/OLShareManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLPublicFeedReply.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using P = OLJsonParser;
const QString kInvalidParameter = QStringLiteral("参数无效！");
// The role passed with the channel bag calls and own-post helpers below. asyncAddSharePictures
// tests its role argument against the same value 0 before it lists a post as a family post.
constexpr int kFamilyRole = 0;

// Notices carry ids as JSON numbers, while the caches and ownUserId() compare them as text, so 42
// has to become "42" first.
QString idOf(qint64 v) { return QString::number(v); }

// Fixes the type stored in the result. A receiver must ask for exactly QList<OLSharePtr>, since
// QVariant gives a default, empty value when it cannot convert.
QVariant sharesValue(const QList<OLSharePtr>& list) { return QVariant::fromValue(list); }

} // namespace

// The cache is passed as a function, so this constructor does not itself call
// OLShareList::getInstance(). `anony` and `baby` may be null: the comment notices test them before
// passing anything on.
OLShareManager::OLShareManager(const OLFeedUser& user, OLAnonyShareManger* anony, OLBabyShareManger* baby,
                               QObject* parent)
    : QObject(parent),
      OLFeedPager(this, {OLEventShareUserUpdate, OLEventShareCommonUpdate, OLEventShareCommonNew, OLEventRealTimeCommentUpdate,
                   []() -> OLFeedCache* { return OLShareList::getInstance(); }}, user),
      m_anony(anony), m_baby(baby), m_videoDownloads(this, QStringLiteral("动态视频"))
{
}

OLShareManager::~OLShareManager() = default;

void OLShareManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLShareManager::onLoginStatusChanged);
}

void OLShareManager::reset()
{
    // The generation moves on before the caches are emptied, so a reply to a request sent earlier
    // fails its isCurrent() test and cannot put old posts or comments back into them.
    nextGeneration();
    m_earlyOwnIds.clear();
    OLChannelBag::getInstance()->reset();
    OLShareList::getInstance()->reset();
    m_videoDownloads.forgetCallers();
}

// The common path for calls whose reply needs nothing but parsing: `onReply` turns the JSON into
// the result, and `failText` keeps a %1 for the error's text. Calls that must treat a failed or
// outdated reply in their own way, such as asyncDeleteShare and asyncAddComment, use OLPostForm
// directly.
bool OLShareManager::request(const QString& key, const OLFormFields& fields, const OLPublicFeedReplyRule& rule, const QString& failText,
                             const QString& successText, const OLAsyncCallback& callback, OLError* error,
                             const std::function<OLAsyncResult(const QJsonObject&)>& onReply)
{
    return OLAnswerFeedRequest(this, {key, fields, rule, failText, successText}, callback, error, onReply);
}

void OLShareManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    const OLLoginStatus status = change->newLoginStatus;
    // After login the family list is shown from the cache if it holds posts, which takes just the
    // update event. An empty list is fetched instead, 20 posts, with an empty callback because
    // nobody waits for this call.
    if (status == OLLoginStatus::LoggedIn) {
        OLShareList::getInstance()->loadRealTimeCommentList();
        const OLChannelPtr family = OLChannelBag::getInstance()->getChannel(OLChannelPara::initWithFamily(0));
        if (!family->shareList().isEmpty())
            m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
        else
            asyncGetShareListChannelRefresh(20, OLChannelPara::initWithFamily(0), OLAsyncCallback());
    } else if (status == OLLoginStatus::LoggingOut) {
        // Logging out clears nothing here and merely tells the screens to read the list again;
        // emptying the caches is the work of reset().
        m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
    }
}

// ---- lists ----

bool OLShareManager::asyncGetShareList(const QString& userId, const QList<OLSharePtr>& anchor, qint64, int count,
                                       const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取动态列表.userId:%1,count:%2").arg(userId, QString::number(count)));
    OLFormFields fields = {{QStringLiteral("token"), token()}};
    // A null userId leaves "uid" out, which is how fetchChannelPage asks for the common feed. The
    // test is isNull, not isEmpty, so an empty but non-null string would still be sent as a uid.
    if (!userId.isNull())
        fields.append({QStringLiteral("uid"), userId});
    appendAnchors(fields, anchor);
    fields.append({QStringLiteral("countNumber"), QString::number(count)});
    fields.append({QStringLiteral("all"), QStringLiteral("1")});
    return request(QStringLiteral("sharelist"), fields, {OLShareError::List, false}, QStringLiteral("异步获取动态列表失败：%1。"),
                   QStringLiteral("异步获取动态列表成功。"), callback, error, [](const QJsonObject& json) {
                       // A reply without a "usershare" array counts as an empty page, not as a
                       // failure, so the caller gets success with whatever parsing an empty array
                       // yields.
                       const auto array = P::arrayValueInDictionary(json, QStringLiteral("usershare"));
                       return OLAsyncResult::success(sharesValue(OLShareList::getInstance()->parseShareInArray(array.value_or(QJsonArray()))));
                   });
}

bool OLShareManager::fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                                      OLError* error)
{
    // Channel 1 is one user's own list and passes that user's id; other channels pass a null id.
    // Missing anchors become an empty list, so appendAnchors has none to add.
    const auto fetch = [this, count, para, error](const std::optional<QList<OLSharePtr>>& anchors, const OLAsyncCallback& cb) {
        return asyncGetShareList(para.channel() == 1 ? para.userId() : QString(), anchors.value_or(QList<OLSharePtr>()),
                                 para.channel(), count, cb, error);
    };
    // The second function runs with the page and its channel, and starts the requests for counts,
    // comments and praise that the list reply is completed with.
    return fetchPage(para, more, callback, fetch, [this](const OLChannelPtr& channel, const QList<OLSharePtr>& page) {
        fetchFollowUps(channel, page);
    });
}

void OLShareManager::fetchFollowUps(const OLChannelPtr& channel, const QList<OLSharePtr>& page)
{
    // The three requests below refuse an empty key list with a failure, so an empty page must stop
    // here.
    if (page.isEmpty())
        return;
    const QStringList keys = composeObj_Category(page);
    // Read before the requests go out. praiseFresh gets it along with the answers, so they can be
    // weighed against praise the user gave or took back in the meantime; reading it inside a reply
    // would defeat that.
    const quint64 askedAt = praiseClock();
    // The counts come with the comments and praise: only those two save the channel and tell the screens.
    asyncGetCountsList(keys, whenCurrent([this, channel, askedAt](const OLAsyncResult& r) {
        channel->addShareCount(praiseFresh(r.result().value<QList<OLShareCountPtr>>(), askedAt));
    }));
    // Comments are asked for by "objectId_category" keys, whereas the praise request below takes
    // bare object ids with one praise type, 2, for the whole page.
    asyncGetCommentList2(keys, channelUpdate(channel, [channel](const OLAsyncResult& r) {
        channel->addShareComments(r.result().value<QHash<QString, QList<OLCommentPtr>>>());
    }));
    asyncGetPraiseList(composeObjectIds(page), 2, channelUpdate(channel, [this, channel, askedAt](const OLAsyncResult& r) {
        channel->addSharePraise(praiseFresh(r.result().value<QList<OLPraisePtr>>(), askedAt));
    }));
}

QList<OLSharePtr> OLShareManager::getShareListCommon() { return getShareListChannel(OLChannelPara::initWithFamily(0)); }

QList<OLSharePtr> OLShareManager::getShareListUser(const QString& userId)
{
    // One user's posts are channel 1 of the family role, the same channel number for which
    // fetchChannelPage sends the user's id.
    return getShareListChannel(OLChannelPara::initWith(kFamilyRole, 1, userId));
}

OLSharePtr OLShareManager::getShareByShareId(const QString& shareId) const
{
    return OLChannelBag::getInstance()->getShareByShareId(kFamilyRole, shareId);
}

// ---- follow-up fetches ----

QStringList OLShareManager::composeObj_Category(const QList<OLSharePtr>& shares)
{
    // Object 77 of category 2 becomes "77_2", which splitKey takes apart again. The order follows
    // `shares`. The two-argument arg() fills both places at once, so a "%2" inside an id would not
    // be replaced.
    QStringList keys;
    for (const auto& s : shares)
        keys << QStringLiteral("%1_%2").arg(s->objectId(), QString::number(s->category()));
    return keys;
}

QStringList OLShareManager::composeObjectIds(const QList<OLSharePtr>& shares)
{
    QStringList ids;
    for (const auto& s : shares)
        ids << s->objectId();
    return ids;
}

namespace {

// "objectId_category" split at its last "_".
QPair<QString, QString> splitKey(const QString& key)
{
    // Splitting at the last "_" keeps an id that contains one whole: "a_b_2" gives "a_b" and "2".
    // A key without "_" is taken as the id, with an empty category.
    const qsizetype at = key.lastIndexOf(QLatin1Char('_'));
    return at < 0 ? qMakePair(key, QString()) : qMakePair(key.left(at), key.mid(at + 1));
}

// "token" when there is one, then "objIds" and the category field of each "objectId_category" key, in pairs.
OLFormFields keyFields(const QString& token, const QStringList& keys, const QString& categoryField)
{
    // The field names repeat, so the order carries the meaning. The keys "77_2" and "78_4" with
    // the field "types" give objIds=77, types=2, objIds=78, types=4; a category is sent even when
    // empty, so the pairs stay aligned.
    OLFormFields fields;
    if (!token.isEmpty())
        fields.append({QStringLiteral("token"), token});
    for (const QString& key : keys) {
        const auto parts = splitKey(key);
        fields.append({QStringLiteral("objIds"), parts.first});
        fields.append({categoryField, parts.second});
    }
    return fields;
}

// Reports the refusal twice, in `error` and through the callback, and returns false. A caller that
// gets false from one of the list fetches must therefore expect its callback as well, unlike the
// OLFailNow refusals below, which are not given the callback.
bool refuseEmpty(const OLAsyncCallback& callback, OLError* error)
{
    const OLError e = OLMakeError(OLShareError::Counts, QString(), QString());
    OLSetError(error, e);
    callback.invokeInMainThread(OLAsyncResult::failure(e));
    return false;
}

} // namespace

bool OLShareManager::asyncGetCountsList(const QStringList& keys, const OLAsyncCallback& callback, OLError* error)
{
    if (keys.isEmpty())
        return refuseEmpty(callback, error);
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取评论和赞综合数量列表."));
    const OLFormFields fields = keyFields(token(), keys, QStringLiteral("categories"));
    // The whole reply goes to parseCountsInDic and the result holds a QList<OLShareCountPtr>, the
    // type fetchFollowUps reads back.
    return request(QStringLiteral("sharecounts"), fields, {OLShareError::Counts, false}, QStringLiteral("异步获取综合数量列表失败：%1。"),
                   QStringLiteral("异步获取综合数量列表成功。"), callback, error, [](const QJsonObject& json) {
                       return OLAsyncResult::success(QVariant::fromValue(OLShareList::getInstance()->parseCountsInDic(json)));
                   });
}

bool OLShareManager::asyncGetCommentList2(const QStringList& keys, const OLAsyncCallback& callback, OLError* error)
{
    if (keys.isEmpty())
        return refuseEmpty(callback, error);
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取评论列表."));
    // The second half of the key goes out as "types" here but as "categories" in
    // asyncGetCountsList, which is why keyFields takes the field's name.
    OLFormFields fields = keyFields(token(), keys, QStringLiteral("types"));
    // Asks from number 0 for 1000 comments in one go, for all the keys together; this method has
    // no way to ask for a later page. The result is a hash from object id to that post's comments.
    fields.append({QStringLiteral("firstNumber"), QStringLiteral("0")});
    fields.append({QStringLiteral("countNumber"), QStringLiteral("1000")});
    return request(QStringLiteral("commentlist"), fields, {OLShareError::CommentList, false}, QStringLiteral("异步获取评论列表失败：%1。"),
                   QStringLiteral("异步获取评论列表成功。"), callback, error, [](const QJsonObject& json) {
                       const auto array = P::arrayValueInDictionary(json, QStringLiteral("usercomments"));
                       return OLAsyncResult::success(
                           QVariant::fromValue(OLShareList::getInstance()->parseCommentInArray(array.value_or(QJsonArray()))));
                   });
}

bool OLShareManager::asyncGetPraiseList(const QStringList& objectIds, int praiseType, const OLAsyncCallback& callback,
                                        OLError* error)
{
    if (objectIds.isEmpty())
        return refuseEmpty(callback, error);
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取赞列表."));
    // The token field is sent even when the token is empty, whereas keyFields leaves an empty one
    // out. The object ids then follow as repeated "obj_id" fields, with a single type for all of
    // them.
    OLFormFields fields = {{QStringLiteral("token"), token()}};
    for (const QString& id : objectIds)
        fields.append({QStringLiteral("obj_id"), id});
    fields.append({QStringLiteral("type"), QString::number(praiseType)});
    return request(QStringLiteral("coutUserPraise"), fields, {OLShareError::Counts, false}, QStringLiteral("异步获取赞列表失败：%1。"),
                   QStringLiteral("异步获取赞列表成功。"), callback, error, [](const QJsonObject& json) {
                       const auto array = P::arrayValueInDictionary(json, QStringLiteral("result"));
                       return OLAsyncResult::success(
                           QVariant::fromValue(OLShareList::getInstance()->parsePraiseInArray(array.value_or(QJsonArray()))));
                   });
}

// ---- detail, deletion, new-post check ----

bool OLShareManager::asyncGetShareDetail(const QString& shareId, int category, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取动态详情.shareId:%1,category:%2").arg(shareId, QString::number(category)));
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("id"), shareId},
                                 {QStringLiteral("category"), QString::number(category)}};
    return request(QStringLiteral("sharedetail"), fields, {OLShareError::Detail, true}, QStringLiteral("异步获取动态详情失败：%1。"),
                   QStringLiteral("异步获取动态详情成功。"), callback, error, [](const QJsonObject& json) {
                       OLShareList* list = OLShareList::getInstance();
                       const auto share = P::dictionaryValueInDictionary(json, QStringLiteral("share"));
                       // The parsed post is kept in the shared list's detailShare and handed out
                       // from there. Requests for two posts use the same place, so a caller should
                       // take the post from its own result and not read detailShare() later.
                       list->setdetailShare(list->parseShareInDictionary(share.value_or(QJsonObject())));
                       return OLAsyncResult::success(QVariant::fromValue(list->detailShare()));
                   });
}

bool OLShareManager::asyncGetShareInfo(const QString& shareId, int category, const OLAsyncCallback& callback, OLError* error)
{
    // Three requests run one after another: the detail, then the comments, then the praise. The
    // callback fires once, at the end or when the detail fails. Generation and praise clock are
    // read before the first request, so they cover the whole chain.
    const quint64 generation = currentGeneration();
    const quint64 askedAt = praiseClock();
    return asyncGetShareDetail(shareId, category, OLAsyncCallback([this, shareId, callback, generation, askedAt](const OLAsyncResult& r) {
        // After a reset the caches belong to another generation, so nothing is merged. The caller
        // still gets the detail's own result, which may be a success carrying the freshly parsed
        // post.
        if (!r.successed() || !isCurrent(generation)) {
            callback.invokeInMainThread(r);
            return;
        }
        const OLSharePtr detail = r.result().value<OLSharePtr>();
        const OLSharePtr kept = OLShareList::getInstance()->freeGetShareByShareId(detail->shareId());
        const QList<OLSharePtr> copies = OLChannelBag::getInstance()->getSharesByShareId(kFamilyRole, shareId);
        // The first argument is the target: the new detail is merged into the existing objects, so
        // screens that already hold a cached post see the change without exchanging pointers.
        for (const auto& c : copies)
            OLShareList::mergeToShare(c, detail);
        QList<OLSharePtr> targets = copies;
        if (kept)
            targets.prepend(kept);
        // The caller gets an object the caches already hold, the first channel copy or else the
        // loose one, and not the parsed detail. Later updates to the cached post thus show in what
        // the caller keeps.
        const OLSharePtr answer = copies.isEmpty() ? kept : copies.first();
        const QString objectId = detail->objectId();
        const auto fetchPraise = [this, objectId, targets, answer, callback, askedAt] {
            // The lambda holds shared pointers to the posts, so they stay alive until the praise
            // arrives even if the channels drop them meanwhile.
            asyncGetPraiseList({objectId}, 2, OLAsyncCallback([this, targets, answer, callback, askedAt](const OLAsyncResult& p) {
                const auto praises = praiseFresh(p.result().value<QList<OLPraisePtr>>(), askedAt);
                // One object id was asked for, so the first entry is this post's. When the request
                // fails or praiseFresh leaves nothing, the posts keep the praise they had and the
                // call still succeeds.
                if (p.successed() && !praises.isEmpty())
                    for (const auto& t : targets)
                        t->setPraise(praises.first());
                callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(answer)));
            }));
        };
        // No error pointer is passed on: asyncGetShareInfo has returned by the time this runs, so
        // the caller's `error` may no longer exist.
        asyncGetCommentList2(composeObj_Category({detail}), OLAsyncCallback([targets, objectId, fetchPraise](const OLAsyncResult& c) {
            if (c.successed()) {
                const auto comments = c.result().value<QHash<QString, QList<OLCommentPtr>>>().value(objectId);
                for (const auto& t : targets)
                    OLShareList::bindShareAndComments(t, comments, true, false);
            }
            // Runs whether or not the comments came, since the callback is called from the praise
            // step. Moving it into the branch above would leave the caller without an answer when
            // the comments fail.
            fetchPraise();
        }));
    }), error);
}

bool OLShareManager::asyncDeleteShare(const QString& shareId, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除动态［%1］.").arg(shareId));
    // Refused before anything is sent. The caller learns of it from `error` and the return value,
    // as OLFailNow is not given the callback.
    if (shareId.isEmpty())
        return OLFailNow(error, OLShareError::DeleteShare, kInvalidParameter);
    const OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("id"), shareId}};
    const quint64 generation = currentGeneration();
    // Posted directly and not through request(), because a good reply that comes after a reset
    // must be reported as a failure here, which `onReply` would not fit.
    return OLPostForm(this, QStringLiteral("shareRemove"), fields, {}, [this, shareId, callback, generation](const OLFormReply& reply) {
        const OLReplyRead read = OLReadPublicFeedReply(reply, {OLShareError::DeleteShare, true});
        if (!read.ok || !isCurrent(generation)) {
            OLLog(OLLogLevelError, QStringLiteral("异步删除动态失败：%1。").arg(OLPublicFeedErrorText(read.error)));
            // When the reply was good but the generation is over, read.error describes nothing, so
            // a plain DeleteShare error is made in its place.
            callback.invokeInMainThread(OLAsyncResult::failure(read.ok ? OLMakeError(OLShareError::DeleteShare, QString(), QString()) : read.error));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步删除动态成功。"));
        // The local copies go after the service has confirmed the deletion, so a failed request
        // leaves the lists as they were. This also comes before the callback, which can then read
        // the lists without the post.
        shareDeleted(kFamilyRole, shareId, true);
        callback.invokeInMainThread(OLAsyncResult::success());
    }, OLShareError::DeleteShare, error);
}

bool OLShareManager::asyncCheckNewShare(const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步检查是否有新的动态."));
    return request(QStringLiteral("shareLatest"), {{QStringLiteral("token"), token()}}, {OLShareError::CheckNew, false},
                   QStringLiteral("异步检查是否有新的动态失败：%1。"), QStringLiteral("异步检查是否有新的动态成功。"), callback, error,
                   [this](const QJsonObject& json) {
                       const qint64 id = P::int64ValueInDictionary(json, QStringLiteral("id"));
                       // An id above 0 means there is a newer post: the event tells the screens,
                       // and the callback gets the same answer as a bool. An id of 0 raises no
                       // event and answers false. The post itself is not fetched here.
                       if (id > 0)
                           m_eventShareCommonNew.invokeInMainThread(OLAsyncResult::success());
                       return OLAsyncResult::success(id > 0);
                   });
}

// ---- comments and praise ----

bool OLShareManager::asyncAddComment(const QString& objectId, const QString& toUserId, const QString& toName,
                                     const QString& toAlias, int category, const QString& content,
                                     const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加评论.objectId:%1,toUserId:%2,content:%3")
                              .arg(objectId, toUserId, QStringLiteral("***")));
    // The post's author, as the cached post names it; the service routes by its own record of the post.
    const OLFormFields fields = newCommentFields(token(), commentedAuthor(kFamilyRole, objectId), objectId, toUserId, category, content);
    // Built before sending, from the account as it is now, so the comment carries the name under
    // which it was written. It has no tid or creation time until commentAdded takes them from the
    // reply.
    const OLCommentPtr comment = newOwnComment(ownAccount(), toUserId, toName, toAlias, content);
    const quint64 generation = currentGeneration();
    return OLPostForm(this, QStringLiteral("commentadd"), fields, {}, [this, objectId, comment, callback, generation](const OLFormReply& reply) {
        // Two server codes get fixed texts of their own, for commenting too fast and for refused
        // words. The branch below turns these into errors without a server code.
        const OLReplyRead read = OLReadPublicFeedReply(reply, {OLShareError::AddComment, true,
                                                   {{"ERROR_00304", QStringLiteral("评论太快，请稍后重试!")},
                                                    {"ERROR_00005", QStringLiteral("包含敏感词汇,发送失败！")}}});
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步添加评论失败：%1。").arg(OLPublicFeedErrorText(read.error)));
            // The two fixed texts carry no server code: the error's description is the text itself.
            OLError e = read.error;
            if (!e.serverCode().isEmpty() && (e.serverCode() == QLatin1String("ERROR_00304") || e.serverCode() == QLatin1String("ERROR_00005")))
                e = OLMakeError(OLShareError::AddComment, QString(), e.message());
            callback.invokeInMainThread(OLAsyncResult::failure(e));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步添加评论成功。"));
        // Has to come before the cache step: it sets the comment's tid, under which
        // takeListedCommentId looks for an id that a notice brought earlier.
        const OLAsyncResult added = commentAdded(read.json, comment);
        // After a reset the comment stays out of the channels, yet the caller is still told of
        // success, because the service did accept it.
        if (isCurrent(generation)) {
            // The comment notice may have come before this reply: its id is then already listed under the tid.
            takeListedCommentId(kFamilyRole, objectId, comment);
            OLChannelBag::getInstance()->addShareCommentByObjectId(kFamilyRole, objectId, comment);
        }
        callback.invokeInMainThread(added);
    }, OLShareError::AddComment, error);
}

bool OLShareManager::asyncDeleteComment(const QString& commentId, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除评论［%1］.").arg(commentId));
    if (commentId.isEmpty())
        return OLFailNow(error, OLShareError::DeleteComment, kInvalidParameter);
    const OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("id"), commentId}};
    const quint64 generation = currentGeneration();
    return request(QStringLiteral("commentdel"), fields, {OLShareError::DeleteComment, true}, QStringLiteral("异步删除评论失败：%1。"),
                   QStringLiteral("异步删除评论成功。"), callback, error, [this, commentId, generation](const QJsonObject&) {
                       // An outdated generation skips the cache but still reports success, in
                       // contrast to asyncDeleteShare, which reports a failure in that case.
                       if (isCurrent(generation))
                           OLChannelBag::getInstance()->deleteShareCommentByCommentId(kFamilyRole, commentId);
                       return OLAsyncResult::success();
                   });
}

bool OLShareManager::asyncPraise(const QString& userId, const QString& objectId, int praiseType,
                                 const OLAsyncCallback& callback, OLError* error)
{
    // Sends the praise and nothing more. Counting it on the cached post is done by
    // asyncPraiseShare, so a direct caller has to update its own lists.
    return OLPostPraise(this, token(), accounts(), userId, objectId, praiseType, callback, error);
}

bool OLShareManager::asyncPraiseShare(const QString& userId, const QString& objectId, const OLAsyncCallback& callback,
                                      OLError* error)
{
    if (userId.isEmpty() || objectId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步赞动态失败，参数错误。"));
        return OLFailNow(error, OLShareError::Praise, kInvalidParameter);
    }
    const quint64 generation = currentGeneration();
    // Wraps the caller's callback: the cached post is changed first, then the result is passed on
    // as it came, so the caller already reads the new praise. Failed or outdated replies leave the
    // cache alone.
    return asyncPraise(userId, objectId, 2, OLAsyncCallback([this, objectId, callback, generation](const OLAsyncResult& r) {
        if (r.successed() && isCurrent(generation)) {
            // Notes the change with the praise clock's bookkeeping, so that counts or praise lists
            // asked for earlier, which may not include this praise, can be told from newer ones by
            // praiseFresh.
            praiseTaken(objectId);
            OLChannelBag::getInstance()->increaseSharePraise(kFamilyRole, r.result().value<OLPraisePtr>());
        }
        callback.invokeInMainThread(r);
    }), error);
}

bool OLShareManager::asyncCancelPraise(const QString& objectId, int praiseType, const OLAsyncCallback& callback, OLError* error)
{
    return OLPostCancelPraise(this, token(), objectId, praiseType, callback, error);
}

bool OLShareManager::asyncCancelPraiseShare(const QString& objectId, const OLAsyncCallback& callback, OLError* error)
{
    if (objectId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步取消赞动态失败，参数错误。"));
        return OLFailNow(error, OLShareError::CancelPraise, kInvalidParameter);
    }
    const quint64 generation = currentGeneration();
    // The mirror of asyncPraiseShare. The reply's content is not used: the object id alone tells
    // the channel bag which post loses the user's praise.
    return asyncCancelPraise(objectId, 2, OLAsyncCallback([this, objectId, callback, generation](const OLAsyncResult& r) {
        if (r.successed() && isCurrent(generation)) {
            praiseTaken(objectId);
            OLChannelBag::getInstance()->decreaseSharePraiseByObjectId(kFamilyRole, objectId);
        }
        callback.invokeInMainThread(r);
    }), error);
}

// ---- posts without files ----

OLSharePtr OLShareManager::newOwnShare(const OLAccountPtr& own)
{
    auto s = std::make_shared<OLShare>();
    // Without an account the post is still made, just without the user's details. The upload
    // methods set the user id again from the reply's accountId.
    if (own) {
        s->setUserId(own->userId());
        s->setPortrait(own->portrait());
        s->setName(own->name());
        s->setGender(own->gender());
        s->setSignature(own->signature());
    }
    // Category 2 is set here for all own posts, so composeObj_Category writes such a post as
    // "77_2". The type is left to the caller.
    s->setCategory(2);
    return s;
}

// An author or addressee that is empty is left out and not sent as an empty field: the author is
// unknown when the post is not cached, and a comment need not address anybody.
OLFormFields OLShareManager::newCommentFields(const QString& token, const QString& objectAuthorId, const QString& objectId,
                                              const QString& toUserId, int type, const QString& content)
{
    OLFormFields fields = {{QStringLiteral("token"), token}};
    if (!objectAuthorId.isEmpty())
        fields.append({QStringLiteral("objectAuthorId"), objectAuthorId});
    fields.append({QStringLiteral("objId"), objectId});
    if (!toUserId.isEmpty())
        fields.append({QStringLiteral("toUser"), toUserId});
    fields.append({QStringLiteral("type"), QString::number(type)});
    fields.append({QStringLiteral("content"), content});
    return fields;
}

OLCommentPtr OLShareManager::newOwnComment(const OLAccountPtr& own, const QString& toUserId, const QString& toName,
                                           const QString& toAlias, const QString& content)
{
    auto comment = std::make_shared<OLComment>();
    comment->setUserId(own ? own->userId() : QString());
    comment->setName(own ? own->name() : QString());
    comment->setToUserId(toUserId);
    comment->setToName(toName);
    comment->setToAlias(toAlias);
    comment->setContent(content);
    return comment;
}

OLAsyncResult OLShareManager::commentAdded(const QJsonObject& reply, const OLCommentPtr& comment)
{
    // Fills in the comment it was given and returns that same object, so the one in the callback's
    // result and the one placed in the channel are shared, not copies.
    comment->setTid(P::stringValueInDictionary(reply, QStringLiteral("tid")));
    comment->setCreateAt(P::int64ValueInDictionary(reply, QStringLiteral("createAt")));
    return OLAsyncResult::success(QVariant::fromValue(comment));
}

bool OLShareManager::asyncAddShareText(const QString& text, bool bothshow, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加文本动态：［text:%1］。").arg(QStringLiteral("***")));
    // Prepared from the input before sending and handed to postOwnShare with the request, as in
    // the other posts without files below.
    const OLSharePtr s = newOwnShare(ownAccount());
    s->setType(1);
    s->setContent(text);
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("content"), text},
                                 {QStringLiteral("type"), QStringLiteral("1")},
                                 {QStringLiteral("both"), bothshow ? QStringLiteral("1") : QStringLiteral("0")}};
    return postOwnShare(kFamilyRole, {QStringLiteral("shareTextAdd"), fields, {OLShareError::TextPost, true}, QStringLiteral("异步添加文本动态失败：%1。"),
                                     QStringLiteral("异步添加文本动态成功。")},
                        s, callback, error);
}

bool OLShareManager::asyncAddShareLink(const QString& linkUrl, const QString& pictureUrl, const QString& text,
                                       const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加链接动态：［link:%1,picture url:%2,text:%3］。")
                              .arg(linkUrl, pictureUrl, QStringLiteral("***")));
    const OLSharePtr s = newOwnShare(ownAccount());
    // Type 4 is set on the local post and again in the fields. Text, link and forwarded posts all
    // go to "shareTextAdd", so the type field is what tells them apart there; change both
    // together.
    s->setType(4);
    s->setContent(text);
    s->setPictures({pictureUrl});
    s->setLinkUrl(linkUrl);
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("content"), text},
                                 {QStringLiteral("picUrl"), pictureUrl},
                                 {QStringLiteral("linkUrl"), linkUrl},
                                 {QStringLiteral("type"), QStringLiteral("4")}};
    return postOwnShare(kFamilyRole, {QStringLiteral("shareTextAdd"), fields, {OLShareError::LinkPost, true}, QStringLiteral("异步添加链接动态失败：%1。"),
                                     QStringLiteral("异步添加链接动态成功。")},
                        s, callback, error);
}

bool OLShareManager::asyncAddShareForward(const QString& text, const QString& videoUrl, int videoSize, int videoLength,
                                          int width, int height, const QString& firstFrameUrl, int type,
                                          const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步转发动态：［cuid:%1，text:%2，video:%3］。")
                              .arg(OLLibUtils::createCUID(), QStringLiteral("***"), videoUrl));
    const OLSharePtr s = newOwnShare(ownAccount());
    s->setType(type);
    s->setContent(text);
    s->setPictures({firstFrameUrl});
    s->setVideoUrl(videoUrl);
    s->setFileSize(videoSize);
    s->setLength(videoLength);
    s->setHorizontalPixel(width);
    s->setVerticalPixel(height);
    OLFormFields fields = {{QStringLiteral("token"), token()},
                           {QStringLiteral("content"), text},
                           {QStringLiteral("videoUrl"), videoUrl},
                           {QStringLiteral("vlength"), QString::number(videoLength)},
                           {QStringLiteral("fsize"), QString::number(videoSize)},
                           {QStringLiteral("picUrl"), firstFrameUrl},
                           {QStringLiteral("type"), QString::number(type)}};
    // INT32_MIN marks a size that was not given, so the ratio is sent when both numbers are known.
    // Width comes first: 640 by 480 is sent as "640_480".
    if (width != INT32_MIN && height != INT32_MIN)
        fields.append({QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(width).arg(height)});
    return postOwnShare(kFamilyRole, {QStringLiteral("shareTextAdd"), fields, {OLShareError::Forward, true}, QStringLiteral("异步转发动态失败：%1。"),
                                     QStringLiteral("异步转发动态成功。")},
                        s, callback, error);
}

bool OLShareManager::asyncAddBabyShareForward(const OLSharePtr& entry, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步转发宝宝秀到实名圈动态：text:%1 ").arg(QStringLiteral("***")));
    // The forward shows the entry's first picture: an entry without one cannot be passed on.
    if (!entry || entry->pictures().isEmpty())
        return OLFailNow(error, OLShareError::Forward, kInvalidParameter);
    const OLSharePtr s = newOwnShare(ownAccount());
    s->setType(2);
    s->setContent(entry->content());
    s->setPictures(entry->pictures());
    s->setHorizontalPixel(entry->horizontalPixel());
    s->setVerticalPixel(entry->verticalPixel());
    // A separate object filled from the entry, so the post shows what was forwarded without
    // sharing the entry's own object with another list.
    auto forwarded = std::make_shared<OLShare>();
    OLShareList::mergeToShare(forwarded, entry);
    s->setForwardShare(forwarded);
    // A copy of the first picture's address, changed for the request alone: "x_shr_m.jpg" becomes
    // "x_src.jpg". An address without that part goes out unchanged, and the local post keeps the
    // entry's addresses.
    QString picture = s->pictures().first();
    picture.replace(QLatin1String("_shr_m."), QLatin1String("_src."));
    OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("content"), s->content()}};
    // Values the entry does not give are left out rather than sent as their "not given" marks.
    if (!s->videoUrl().isNull())
        fields.append({QStringLiteral("videoUrl"), s->videoUrl()});
    if (s->length() != INT32_MIN)
        fields.append({QStringLiteral("vlength"), QString::number(s->length())});
    if (s->fileSize() != INT32_MIN)
        fields.append({QStringLiteral("fsize"), QString::number(s->fileSize())});
    fields.append({QStringLiteral("picUrl"), picture});
    fields.append({QStringLiteral("type"), QStringLiteral("2")});
    if (s->verticalPixel() != INT32_MIN && s->horizontalPixel() != INT32_MIN)
        fields.append({QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(s->verticalPixel()).arg(s->horizontalPixel())});
    // Links the new post to its source. Both values come from the entry, because the new post has
    // its own category and no id yet.
    fields.append({QStringLiteral("refId"), entry->shareId()});
    fields.append({QStringLiteral("refCategory"), QString::number(entry->category())});
    return postOwnShare(kFamilyRole, {QStringLiteral("shareTextAdd"), fields, {OLShareError::Forward, true}, QStringLiteral("异步转发动态失败：%1。"),
                                     QStringLiteral("异步转发动态成功。")},
                        s, callback, error);
}

// ---- posts with files ----

bool OLShareManager::asyncAddSharePictures(int role, const QString& text, const QStringList& pictureFiles, int width,
                                           int height, bool joinShow, bool bothshow, const OLAsyncCallback& callback,
                                           OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加图片动态：［text:%1，picture:%2］。").arg(QStringLiteral("***"), pictureFiles.value(0)));
    QList<qint64> sizes;
    // Nothing is built or sent if a size cannot be had. The code below takes first() of both
    // lists, so it relies on at least one picture having passed this step, with the sizes in the
    // order of the files.
    if (!pictureSizes(pictureFiles, sizes, error))
        return false;
    const OLSharePtr s = newOwnShare(ownAccount());
    s->setContent(text);
    s->setType(2);
    s->setHorizontalPixel(width);
    s->setVerticalPixel(height);
    s->setRole(0);
    // Shared between the upload and the reply's lambda, so the post filled in below is the same
    // one the upload helper was given.
    auto adding = std::make_shared<OLAddingShareResult>();
    adding->share = s;

    // Role 7 is sent as type 600, role 20 as 8 and anything else as 1. The local post has type 2
    // in all these cases.
    const QString type = role == 7 ? QStringLiteral("600") : role == 20 ? QStringLiteral("8") : QStringLiteral("1");
    // The ratio is written height first for pictures, so width 640 and height 480 give "480_640";
    // asyncAddShareVideo writes the width first. picSize is the first file's size, and further
    // files are added by appendMorePictures.
    OLFormFields fields = {{QStringLiteral("token"), token()},
                           {QStringLiteral("content"), text},
                           {QStringLiteral("picSize"), QString::number(sizes.first())},
                           {QStringLiteral("type"), type},
                           {QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(height).arg(width)},
                           {QStringLiteral("show"), joinShow ? QStringLiteral("1") : QStringLiteral("0")},
                           {QStringLiteral("both"), bothshow ? QStringLiteral("1") : QStringLiteral("0")},
                           {QStringLiteral("babySeason"), QStringLiteral("3")}};
    QList<OLFormFile> files = {{QStringLiteral("image"), pictureFiles.first(), QStringLiteral("image"),
                                QStringLiteral("multipart/form-data")}};
    appendMorePictures(fields, files, pictureFiles, sizes, [](const QString&) { return QStringLiteral("multipart/form-data"); });
    const quint64 generation = currentGeneration();
    return postPictureUpload(fields, files, adding, callback, [adding, this, generation, role](const QJsonObject& json) {
        const OLSharePtr& post = adding->share;
        post->setUserId(P::stringValueInDictionary(json, QStringLiteral("accountId")));
        // The tid is what a later notice names this post by: processNotificationAddShare passes it
        // on together with the ids. It must therefore be set before ownShareAdded lists the post.
        post->setTid(P::stringValueInDictionary(json, QStringLiteral("tid")));
        post->setCreateAt(P::int64ValueInDictionary(json, QStringLiteral("createAt")));
        // The addresses in the reply become the post's pictures, in the reply's order. Without the
        // array the post is left without any, as the local file paths are not put into it.
        if (auto pics = P::arrayValueInDictionary(json, QStringLiteral("picUrlArray"))) {
            QStringList pictures;
            for (const QJsonValue& v : *pics)
                pictures << P::textOf(v);
            post->setPictures(pictures);
        }
        // An anonymous or contest entry is no family post: it never enters the family lists under the real name.
        if (isCurrent(generation) && role == 0)
            ownShareAdded(kFamilyRole, post);
        // The contest managers are not part of this client yet: a join-show or hot-mom post reports done at
        // once instead of waiting for a refresh of the own contest list.
    }, error);
}

bool OLShareManager::asyncAddShareVideo(const QString& text, const QString& videoFile, int videoLength, int width,
                                        int height, const QString& firstFrameFile, bool bothshow,
                                        const OLAsyncCallback& callback, OLError* error)
{
    const QString cuid = OLLibUtils::createCUID();
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加视频动态：［cuid:%1，text:%2，video:%3］。").arg(cuid, QStringLiteral("***"), videoFile));
    // The copy is made before the upload, under the fresh cuid, and becomes the cached video once
    // the address is known. A null path means it failed, with the reason left in `error`.
    const QString copy = copyVideoForUpload(videoFile, firstFrameFile, cuid, error);
    if (copy.isNull())
        return false;
    const qint64 size = QFileInfo(copy).size();
    const OLSharePtr s = newOwnShare(ownAccount());
    s->setContent(text);
    s->setType(3);
    auto adding = std::make_shared<OLAddingShareResult>();
    adding->share = s;
    // Field names and values differ from the picture upload: the text goes as "message", and the
    // type sent is 2 although the local post has type 3. The ratio is written width first.
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("message"), text},
                                 {QStringLiteral("vlength"), QString::number(videoLength)},
                                 {QStringLiteral("fsize"), QString::number(size)},
                                 {QStringLiteral("type"), QStringLiteral("2")},
                                 {QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(width).arg(height)},
                                 {QStringLiteral("both"), bothshow ? QStringLiteral("1") : QStringLiteral("0")}};
    // The user's own file is uploaded, not the copy, which is kept for the video cache.
    const QList<OLFormFile> files = {
        {QStringLiteral("video"), videoFile, QStringLiteral("video"), QStringLiteral("multipart/form-data")},
        {QStringLiteral("image"), firstFrameFile, QStringLiteral("image"), QStringLiteral("multipart/form-data")}};
    const quint64 generation = currentGeneration();
    return postVideoUpload(fields, files, adding, cuid, copy, callback, [adding, this, copy, generation](const QJsonObject& json) {
        const OLSharePtr& post = adding->share;
        post->setUserId(P::stringValueInDictionary(json, QStringLiteral("accountId")));
        // This reply is read for the tid under "uid", while the picture upload reads it under
        // "tid".
        post->setTid(P::stringValueInDictionary(json, QStringLiteral("uid")));
        post->setCreateAt(P::int64ValueInDictionary(json, QStringLiteral("createAt")));
        const QString pic = P::stringValueInDictionary(json, QStringLiteral("pic"));
        post->setPictures({pic.isNull() ? QString() : pic});
        post->setVideoUrl(P::stringValueInDictionary(json, QStringLiteral("videoUrl")));
        if (!post->videoUrl().isEmpty()) {
            // Moves the copy to the name getShareVideoByUrl looks under, so the user's own video
            // plays without a download. If the reply has no address, the copy is not renamed here.
            const QString target = shareVideoPathOfUrl(post->videoUrl());
            // Without this test, equal paths would make the remove below delete the copy itself.
            if (target != copy) {
                // QFile::rename does not overwrite, so a file already at the target has to go
                // first. If renaming still fails, that is just logged and the post counts as
                // added.
                QFile::remove(target);
                if (!QFile::rename(copy, target))
                    OLLog(OLLogLevelError, QStringLiteral("异步添加视频动态成功,但重命名文件出错：%1。").arg(target));
            }
        }
        // Only the listing depends on the generation; the file has been renamed by then, because
        // the video cache goes by address.
        if (isCurrent(generation))
            ownShareAdded(kFamilyRole, post);
    }, error);
}

// ---- video cache ----

QString OLShareManager::shareVideoPathOfUrl(const QString& url)
{
    // The name follows from the address alone, so the upload above and the lookup below arrive at
    // the same file with no index to keep. Two addresses that differ in any character, even in a
    // query, normally count as two videos.
    return QDir(OLPersistentHelper::shareVideoPath()).filePath(OLLibUtils::md5OfString(url) + QStringLiteral(".mp4"));
}

QString OLShareManager::getShareVideoByUrl(const QString& url) const
{
    if (url.isEmpty())
        return {};
    // Checks that the file exists, not what it contains. An empty string means the video is not
    // cached, and the caller can then use asyncDownloadShareVideo.
    const QString path = shareVideoPathOfUrl(url);
    return OLLibUtils::isFileExist(path) ? path : QString();
}

bool OLShareManager::asyncDownloadShareVideo(const QString& url, const OLAsyncCallback& callback, OLError*)
{
    // Returns true in every case and leaves the error parameter unused, so the outcome has to be
    // taken from the callback.
    downloadShareVideo(m_videoDownloads, url, callback);
    return true;
}

// ---- notices ----

void OLShareManager::processNotificationAddShare(const OLSipNotification& notification)
{
    const auto read = noticeExtra(notification);
    if (!read)
        return;
    const QJsonObject& extra = *read;
    const QString author = idOf(P::int64ValueInDictionary(extra, QStringLiteral("userId")));
    // Another user's post is announced without being fetched; the screens decide whether to
    // refresh. The code after this branch handles the user's own posts.
    if (author != ownUserId()) {
        m_eventShareCommonNew.invokeInMainThread(OLAsyncResult::success());
        return;
    }
    // The tid is the one value that ties the notice to a post sent from here, so a notice without
    // it has nothing to be matched with and is dropped.
    const QString tid = P::stringValueInDictionary(extra, QStringLiteral("tid"));
    if (tid.isEmpty())
        return;
    const QString shareId = idOf(P::int64ValueInDictionary(extra, QStringLiteral("id")));
    const QString objectId = idOf(P::int64ValueInDictionary(extra, QStringLiteral("objectId")));
    // Hands over the share id and object id that the upload replies above do not set on the post,
    // for the own post with this tid.
    ownShareNoticed(kFamilyRole, tid, shareId, objectId);
}

void OLShareManager::processNotificationAddComment(const OLSipNotification& notification)
{
    const auto read = noticeExtra(notification);
    if (!read)
        return;
    const QJsonObject& extra = *read;
    const int type = P::intValueInDictionary(extra, QStringLiteral("type"));
    // Anonymous-feed (7) and contest (8, 20) comments go on to their managers; board comments (6) belong to the
    // board cache, and other types of 6 and above to no family post.
    if (type == 7) {
        // The notice ends here even when there is no manager for it, so that an anonymous comment
        // never reaches the family lists.
        if (m_anony)
            m_anony->processNotificationAddComment(notification);
        return;
    }
    if (type == 8 || type == 20) {
        if (m_baby)
            m_baby->processNotificationAddComment(notification);
        return;
    }
    // Types 7, 8 and 20 have to be handled before this test, which would drop them. A notice
    // without a type reads as kAbsentInt and goes on as a family comment: type 2 passes, 6 and 9
    // stop.
    if (type >= 6 && type != P::kAbsentInt)
        return;
    const auto [rt, comment] = readCommentNotice(extra, false);
    OLChannelBag* bag = OLChannelBag::getInstance();
    OLSharePtr host = bag->getShareByObjectId(kFamilyRole, rt->shareObjectId);
    // When the post is not cached, a bare one with its two ids stands for it, so the comment has a
    // host that can be opened. It is not added to the channels.
    if (!host) {
        host = std::make_shared<OLShare>();
        host->setShareId(rt->shareId);
        host->setObjectId(rt->shareObjectId);
    }
    comment->setShare(host);
    // Comes before the test for the user's own comments because those need it too: the reply to
    // asyncAddComment looks under the tid for an id listed by an earlier notice.
    bag->updateRealTimeCommentTid(kFamilyRole, comment->tid(), comment);
    // The user's own comment is already placed by asyncAddComment, so it adds no real-time entry
    // and raises no event.
    if (rt->commentUserId == ownUserId())
        return;
    addRealTimeComment(rt, comment);
    m_eventRealTimeCommentUpdate.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(comment)));
}
