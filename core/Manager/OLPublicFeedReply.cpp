/*
 * Sends the feed, comment, praise and upload requests and turns each reply into an error or an
 * answer for the caller's callback. All of them end in postFeed, which posts the form, reads the
 * reply by the request's rule, logs the outcome and runs one of two handlers. OLPostFeedRequest
 * supplies the failure handler, and OLAnswerFeedRequest adds a success handler on top of it.
 * Uploads call postFeed directly, because their progress and failures must carry the shared
 * record. Nothing is kept between calls: whatever the reply needs is captured by the lambdas.
 */
#include "OLPublicFeedReply.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLLog.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLShare.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"

OLReplyRead OLReadPublicFeedReply(const OLFormReply& reply, const OLPublicFeedReplyRule& rule)
{
    // The service's code is requested even when the rule drops it, because it is needed below to
    // find out whether the rule has a text for it.
    OLReplyErrors errors = OLReplyErrorsOf(rule.code, rule.texts);
    errors.keepTransportError = true;
    errors.useServerInfo = true;
    OLReplyRead read = OLReadReply(reply, errors);
    // Send failures pass through untouched, and an error without a service code has nothing to
    // strip.
    if (!read.ok && !reply.transportError && !rule.keepServer && !read.error.serverCode().isEmpty()) {
        // A mapped text stays; the service's own code and text do not.
        bool mapped = false;
        // Example with keepServer false and a text for ERROR_00005: that code keeps its message
        // but loses the service code, while an unlisted code loses both and leaves only the
        // operation's number.
        for (const auto& t : rule.texts)
            mapped = mapped || read.error.serverCode() == QLatin1String(t.serverCode);
        read.error = OLMakeError(read.error.code(), QString(), mapped ? read.error.message() : QString());
    }
    return read;
}

QString OLPublicFeedErrorText(const OLError& e)
{
    // An error stripped by OLReadPublicFeedReply has no service code left, so its log line shows
    // the number.
    return e.serverCode().isEmpty() ? QString::number(e.code()) : e.serverCode();
}

namespace {

// Posts, reads the reply by the request's rule and logs the outcome; a failure goes to onFail, a readable reply
// to onOk.
bool postFeed(QObject* guard, const OLFeedRequest& request, const OLAsyncCallback& progress,
              std::function<void(const QJsonObject&)> onOk, std::function<void(const OLError&)> onFail, OLError* error)
{
    // The rule and the log texts are copied, because callers pass temporary requests that are gone
    // when the reply arrives.
    auto done = [rule = request.rule, failText = request.failText, okText = request.okText, onOk = std::move(onOk),
                 onFail = std::move(onFail)](const OLFormReply& reply) {
        const OLReplyRead read = OLReadPublicFeedReply(reply, rule);
        if (!read.ok) {
            OLLog(OLLogLevelError, failText.arg(OLPublicFeedErrorText(read.error)));
            onFail(read.error);
            return;
        }
        OLLog(OLLogLevelInfo, okText);
        onOk(read.json);
    };
    // The error pointer goes only to the posting call and is not captured by done, so a failure
    // found in the reply is reported through onFail alone.
    return OLPostFormWithProgress(guard, request.key, request.fields, request.files, progress, std::move(done),
                                  request.rule.code, error);
}

} // namespace

bool OLPostFeedRequest(QObject* guard, const OLFeedRequest& request, const OLAsyncCallback& callback,
                       std::function<void(const QJsonObject&)> onOk, OLError* error)
{
    // The empty callback stands for no progress reports; only uploads pass a real one.
    return postFeed(guard, request, OLAsyncCallback(), std::move(onOk),
                    [callback](const OLError& e) { callback.invokeInMainThread(OLAsyncResult::failure(e)); }, error);
}

bool OLAnswerFeedRequest(QObject* guard, const OLFeedRequest& request, const OLAsyncCallback& callback,
                         OLError* error, OLReplyMapper onReply)
{
    return OLPostFeedRequest(guard, request, callback, [callback, onReply = std::move(onReply)](const QJsonObject& json) {
        // onReply may be empty, and calling an empty std::function would throw, hence the test.
        callback.invokeInMainThread(onReply ? onReply(json) : OLAsyncResult::success());
    }, error);
}

bool OLPostFeedUpload(QObject* guard, const OLFeedRequest& request, const std::shared_ptr<OLAddingShareResult>& adding,
                      const QString& progressText, const OLAsyncCallback& callback,
                      std::function<void(const QJsonObject&)> onSent, std::function<void()> onRefused, OLError* error)
{
    // Each report updates the record before callback hears of it. A result of 0.5 is logged as 0.5
    // and stored as progress 0.5 with state 1.
    const OLAsyncCallback progress([adding, callback, progressText](const OLAsyncResult& r) {
        OLLog(OLLogLevelError, progressText.arg(QString::number(r.result().toDouble())));
        adding->progress = float(r.result().toDouble());
        adding->state = 1;
        // Every answer carries the same shared record, not a snapshot, so a receiver that keeps it
        // also sees later changes of progress and state.
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(adding)));
    });
    const auto sent = [adding, callback, onSent = std::move(onSent)](const QJsonObject& json) {
        // onSent runs before state 2 is set and callback is told, so the receiver gets a filled
        // record. It is called without a test and must not be empty, unlike onRefused.
        onSent(json);
        adding->progress = 1;
        adding->state = 2;
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(adding)));
    };
    // postFeed sends every failed read here, send failures included, so onRefused is not limited
    // to refusals by the service. The failure carries the record too, so the receiver knows which
    // upload it concerns.
    const auto refused = [adding, callback, onRefused = std::move(onRefused)](const OLError& e) {
        if (onRefused)
            onRefused();
        adding->progress = 0;
        adding->state = 3;
        callback.invokeInMainThread(OLAsyncResult::failure(e, QVariant::fromValue(adding)));
    };
    return postFeed(guard, request, progress, sent, refused, error);
}

void OLPostFeedCounts(QObject* guard, const QString& token, const QList<QPair<QString, int>>& objects,
                      const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取评论和赞综合数量列表."));
    // An empty list never reaches the network; the failure goes both to error and to callback.
    if (objects.isEmpty()) {
        const OLError e = OLMakeError(OLShareError::Counts, QString(), QString());
        OLSetError(error, e);
        callback.invokeInMainThread(OLAsyncResult::failure(e));
        return;
    }
    OLFormFields fields;
    if (!token.isEmpty())
        fields.append({QStringLiteral("token"), token});
    // The two keys repeat once per object, and their order pairs them: (a, 1) and (b, 4) become
    // objIds=a, categories=1, objIds=b, categories=4.
    for (const auto& [objectId, category] : objects) {
        fields.append({QStringLiteral("objIds"), objectId});
        fields.append({QStringLiteral("categories"), QString::number(category)});
    }
    // With keepServer false and no texts, a refusal reaches callback with the Counts code only.
    OLAnswerFeedRequest(guard, {QStringLiteral("sharecounts"), fields, {OLShareError::Counts, false},
                                QStringLiteral("异步获取综合数量列表失败：%1。"), QStringLiteral("异步获取综合数量列表成功。")},
                        callback, error, [](const QJsonObject& json) {
        return OLAsyncResult::success(QVariant::fromValue(OLShareList::getInstance()->parseCountsInDic(json)));
    });
}

bool OLPostFeedComment(QObject* guard, const OLFormFields& fields, const std::vector<OLServerErrorText>& ownTexts,
                       const std::shared_ptr<OLComment>& comment, const OLAsyncCallback& callback,
                       std::function<void()> onAdded, OLError* error)
{
    std::vector<OLServerErrorText> texts = {{"ERROR_00304", QStringLiteral("评论太快，请稍后重试!")},
                                            {"ERROR_00005", QStringLiteral("包含敏感词汇,发送失败！")}};
    // The feed's own texts join the two common ones. Since keepServer is true, the service's code
    // also survives for codes without a text.
    texts.insert(texts.end(), ownTexts.begin(), ownTexts.end());
    const OLFeedRequest request{QStringLiteral("commentadd"), fields, {OLShareError::AddComment, true, texts},
                                QStringLiteral("异步添加评论失败：%1。"), QStringLiteral("异步添加评论成功。")};
    // The caller's comment object is filled in place and kept alive by the shared pointer. onAdded
    // runs after the fields are set and before callback, so it can rely on the new tid; it must
    // not be empty.
    return OLPostFeedRequest(guard, request, callback, [comment, callback, onAdded = std::move(onAdded)](const QJsonObject& json) {
        comment->setTid(OLJsonParser::stringValueInDictionary(json, QStringLiteral("tid")));
        comment->setCreateAt(OLJsonParser::int64ValueInDictionary(json, QStringLiteral("createAt")));
        comment->setRows(OLJsonParser::stringValueInDictionary(json, QStringLiteral("rows")));
        onAdded();
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(comment)));
    }, error);
}

bool OLPostPraise(QObject* guard, const QString& token, const OLAccountManager* accounts, const QString& userId,
                  const QString& objectId, int praiseType, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步赞.userId:%1, objectId:%2.").arg(userId, objectId));
    const OLFormFields fields = {{QStringLiteral("token"), token},
                                 {QStringLiteral("obj_userid"), userId},
                                 {QStringLiteral("obj_id"), objectId},
                                 {QStringLiteral("type"), QString::number(praiseType)}};
    return OLAnswerFeedRequest(guard, {QStringLiteral("userPraise"), fields, {OLShareError::Praise, true},
                                       QStringLiteral("异步赞失败：%1。"), QStringLiteral("异步赞成功。")},
                               callback, error, [accounts](const QJsonObject& json) {
        using P = OLJsonParser;
        auto praise = std::make_shared<OLPraise>();
        // The id is read as a 64-bit number and turned back into text, the form the record stores.
        praise->setObjectId(QString::number(P::int64ValueInDictionary(json, QStringLiteral("objId"))));
        praise->setTotal(P::intValueInDictionary(json, QStringLiteral("total")));
        // Not read from the reply: an accepted request means the user has praised the object.
        praise->setPraised(true);
        auto pusher = std::make_shared<OLPraisePusher>();
        const OLAccountPtr own = OLOwnAccountOf(accounts);
        // Without an own account the pusher is still appended, with an empty id and name, so the
        // list has one entry either way.
        pusher->setUserId(own ? own->userId() : QString());
        pusher->setName(own ? own->name() : QString());
        praise->pusherList().append(pusher);
        return OLAsyncResult::success(QVariant::fromValue(praise));
    });
}

bool OLPostCancelPraise(QObject* guard, const QString& token, const QString& objectId, int praiseType,
                        const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步取消赞，objectId:%1，type:%2.").arg(objectId).arg(praiseType));
    const OLFormFields fields = {{QStringLiteral("token"), token},
                                 {QStringLiteral("obj_id"), objectId},
                                 {QStringLiteral("type"), QString::number(praiseType)}};
    // No mapper is given, so acceptance answers callback with a plain success.
    return OLAnswerFeedRequest(guard, {QStringLiteral("cancelPraise"), fields, {OLShareError::CancelPraise, true},
                                       QStringLiteral("异步取消赞失败：%1。"), QStringLiteral("异步取消赞成功。")},
                               callback, error);
}
