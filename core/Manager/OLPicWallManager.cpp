#include "Manager/OLPicWallManager.h"

#include "Manager/OLAccountEndpoints.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"

#include <QJsonArray>

namespace {
constexpr qint64 kListCode = 36000000;
constexpr qint64 kUploadCode = 37000000;
constexpr qint64 kDeleteCode = 38000000;

OLReplyErrors errorsOf(qint64 code)
{
    OLReplyErrors e;
    e.code = code;
    e.useServerInfo = true;
    return e;
}
} // namespace

OLPicWallManager::OLPicWallManager(QObject* parent) : QObject(parent) {}

bool OLPicWallManager::asyncGetPicList(const QString& userId, OLAsyncCallback callback, OLError* error)
{
    const bool own = userId.isEmpty() || userId == QLatin1String("-1");
    OLFormFields fields = {{"token", OLLoginEnvironment::loginToken()}};
    if (!own)
        fields.append({"userId", userId});
    return OLPostAndAnswer(this, QLatin1String(OLEndpointPicWallList), fields, {}, errorsOf(kListCode), callback, error,
                           [this, own](const QJsonObject& json) {
                               OLPicWallList list;
                               for (const QJsonValue& v : json.value(QLatin1String("picList")).toArray())
                                   if (v.isObject())
                                       list.append(OLPicWall::fromJson(v.toObject()));
                               if (own) {
                                   m_picWallList = list;
                                   m_eventPicWallChanged.invokeInMainThread(
                                       OLAsyncResult::success(QVariant::fromValue(list)));
                               }
                               return OLAsyncResult::success(QVariant::fromValue(list));
                           });
}

bool OLPicWallManager::asyncUploadPicture(const QString& path, OLAsyncCallback callback, OLError* error)
{
    if (path.isEmpty()) {
        OLSetError(error, OLMakeError(kUploadCode, QString(), QStringLiteral("参数无效！")));
        return false;
    }
    return OLPostAndAnswer(this, QLatin1String(OLEndpointUploadPicture),
                           {{"token", OLLoginEnvironment::loginToken()}, {"type", "2"}}, {OLPortraitFile(path)}, errorsOf(kUploadCode),
                           callback, error, [](const QJsonObject& json) {
                               const QString url = OLUploadedPictureUrl(json);
                               if (url.isEmpty())
                                   return OLAsyncResult::failure(OLMakeError(kUploadCode, QString(), QString()));
                               return OLAsyncResult::success(url);
                           });
}

bool OLPicWallManager::asyncDeletePicture(const QString& picId, OLAsyncCallback callback, OLError* error)
{
    if (picId.isEmpty()) {
        OLSetError(error, OLMakeError(kDeleteCode, QString(), QStringLiteral("参数无效！")));
        return false;
    }
    return OLPostAndAnswer(this, QLatin1String(OLEndpointPicWallDelete),
                           {{"token", OLLoginEnvironment::loginToken()}, {"picId", picId}}, {}, errorsOf(kDeleteCode),
                           callback, error);
}
