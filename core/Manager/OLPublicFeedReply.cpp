#include "OLPublicFeedReply.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLLog.h"
#include "Manager/OLShareManager.h"

OLReplyRead OLReadPublicFeedReply(const OLFormReply& reply, const OLPublicFeedReplyRule& rule)
{
    OLReplyErrors errors = OLReplyErrorsOf(rule.code, rule.texts);
    errors.keepTransportError = true;
    errors.useServerInfo = true;
    OLReplyRead read = OLReadReply(reply, errors);
    if (!read.ok && !reply.transportError && !rule.keepServer && !read.error.serverCode().isEmpty()) {
        // A mapped text stays; the service's own code and text do not.
        bool mapped = false;
        for (const auto& t : rule.texts)
            mapped = mapped || read.error.serverCode() == QLatin1String(t.serverCode);
        read.error = OLMakeError(read.error.code(), QString(), mapped ? read.error.message() : QString());
    }
    return read;
}

QString OLPublicFeedErrorText(const OLError& e)
{
    return e.serverCode().isEmpty() ? QString::number(e.code()) : e.serverCode();
}

bool OLPostCancelPraise(QObject* guard, const QString& token, const QString& objectId, int praiseType,
                        const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步取消赞，objectId:%1，type:%2.").arg(objectId).arg(praiseType));
    const OLFormFields fields = {{QStringLiteral("token"), token},
                                 {QStringLiteral("obj_id"), objectId},
                                 {QStringLiteral("type"), QString::number(praiseType)}};
    return OLPostForm(guard, QStringLiteral("cancelPraise"), fields, {}, [callback](const OLFormReply& reply) {
        const OLReplyRead read = OLReadPublicFeedReply(reply, {OLShareError::CancelPraise, true});
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步取消赞失败：%1。").arg(OLPublicFeedErrorText(read.error)));
            callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步取消赞成功。"));
        callback.invokeInMainThread(OLAsyncResult::success());
    }, OLShareError::CancelPraise, error);
}
