/*
 * Fetches picture walls and sends uploads and deletions, keeping the cached own list from being
 * overwritten by an answer that a change has outdated. Two counters do this: m_changesOnTheirWay
 * tells how many changes are unanswered, and m_changeCount moves when a change starts or ends and
 * on reset. An own-list answer is accepted only if no change was under way when it was asked and
 * the count has not moved since; otherwise the list is asked again once the changes have ended.
 */
#include "Manager/OLPicWallManager.h"

#include "Manager/OLAccountEndpoints.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"

#include <QJsonArray>

#include <utility>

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

// The answer's "picList" as records, in the service's order.
OLPicWallList listOf(const QJsonObject& json)
{
    OLPicWallList list;
    // A missing "picList", or one that is not an array, gives an empty list; elements that are not
    // objects are skipped.
    for (const QJsonValue& v : json.value(QLatin1String("picList")).toArray())
        if (v.isObject())
            list.append(OLPicWall::fromJson(v.toObject()));
    return list;
}
} // namespace

OLPicWallManager::OLPicWallManager(QObject* parent) : QObject(parent) {}

void OLPicWallManager::reset()
{
    // m_changesOnTheirWay is left alone: changes already sent will still lower it in changeEnds,
    // and zeroing it here would take it below zero.
    m_picWallList.clear();
    // An answer asked before the reset belongs to the session before it.
    ++m_changeCount;
}

bool OLPicWallManager::asyncGetPicList(const QString& userId, OLAsyncCallback callback, OLError* error)
{
    // Empty and "-1" both mean the user's own wall. Another user's list goes only to the callback,
    // without touching the cache or raising the event.
    if (userId.isEmpty() || userId == QLatin1String("-1"))
        return requestOwnList(callback, error);
    return OLPostAndAnswer(this, QLatin1String(OLEndpointPicWallList),
                           {{"token", OLLoginEnvironment::loginToken()}, {"userId", userId}}, {}, errorsOf(kListCode),
                           callback, error, [](const QJsonObject& json) {
                               return OLAsyncResult::success(QVariant::fromValue(listOf(json)));
                           });
}

bool OLPicWallManager::requestOwnList(const OLAsyncCallback& callback, OLError* error)
{
    // Suppose the count is 4 and nothing is under way. An upload that starts and ends before the
    // answer moves it to 6, so the answer is discarded and the list asked again.
    const quint64 askedAt = m_changeCount;
    const bool quiet = m_changesOnTheirWay == 0;
    const OLAsyncCallback answered([this, callback, askedAt, quiet](const OLAsyncResult& r) {
        if (!r.successed()) {
            callback.invokeInMainThread(r);
            return;
        }
        if (!quiet || askedAt != m_changeCount) {
            askOwnListAgain(callback);
            return;
        }
        // Stored before the event and the callback, so receivers of either find the new list in
        // place.
        m_picWallList = r.result().value<OLPicWallList>();
        m_eventPicWallChanged.invokeInMainThread(r);
        callback.invokeInMainThread(r);
    });
    return OLPostAndAnswer(this, QLatin1String(OLEndpointPicWallList), {{"token", OLLoginEnvironment::loginToken()}}, {},
                           errorsOf(kListCode), answered, error, [](const QJsonObject& json) {
                               return OLAsyncResult::success(QVariant::fromValue(listOf(json)));
                           });
}

void OLPicWallManager::askOwnListAgain(const OLAsyncCallback& callback)
{
    if (m_changesOnTheirWay > 0) {
        m_waitingForList.append(callback);
        return;
    }
    OLError error;
    // The first request already returned to its caller, so a failure to start this one can only be
    // reported through the callback.
    if (!requestOwnList(callback, &error))
        callback.invokeInMainThread(OLAsyncResult::failure(error));
}

// The counters rise before sending, so an answer cannot lower them first. send must not invoke its
// callback when it returns false, or the change would be ended twice.
bool OLPicWallManager::sendChange(const OLAsyncCallback& callback, const std::function<bool(const OLAsyncCallback&)>& send)
{
    ++m_changesOnTheirWay;
    ++m_changeCount;
    const bool sent = send(OLAsyncCallback([this, callback](const OLAsyncResult& r) {
        changeEnds();
        callback.invokeInMainThread(r);
    }));
    if (!sent)
        changeEnds();
    return sent;
}

void OLPicWallManager::changeEnds()
{
    --m_changesOnTheirWay;
    ++m_changeCount;
    if (m_changesOnTheirWay > 0)
        return;
    // Emptied before the loop, because askOwnListAgain may append to m_waitingForList while the
    // callbacks are being walked.
    const QList<OLAsyncCallback> waiting = std::exchange(m_waitingForList, {});
    for (const OLAsyncCallback& callback : waiting)
        askOwnListAgain(callback);
}

bool OLPicWallManager::asyncUploadPicture(const QString& path, OLAsyncCallback callback, OLError* error)
{
    if (path.isEmpty()) {
        OLSetError(error, OLMakeError(kUploadCode, QString(), QStringLiteral("参数无效！")));
        return false;
    }
    // An empty path was refused above, before the counters moved. sendChange runs this lambda
    // before it returns, so the caller's error pointer is still valid in it.
    return sendChange(callback, [this, path, error](const OLAsyncCallback& answered) {
        return OLPostAndAnswer(this, QLatin1String(OLEndpointUploadPicture),
                               {{"token", OLLoginEnvironment::loginToken()}, {"type", "2"}}, {OLPortraitFile(path)},
                               errorsOf(kUploadCode), answered, error, [](const QJsonObject& json) {
                                   const QString url = OLUploadedPictureUrl(json);
                                   // An answer without a picture address counts as a failed
                                   // upload.
                                   if (url.isEmpty())
                                       return OLAsyncResult::failure(OLMakeError(kUploadCode, QString(), QString()));
                                   return OLAsyncResult::success(url);
                               });
    });
}

bool OLPicWallManager::asyncDeletePicture(const QString& picId, OLAsyncCallback callback, OLError* error)
{
    if (picId.isEmpty()) {
        OLSetError(error, OLMakeError(kDeleteCode, QString(), QStringLiteral("参数无效！")));
        return false;
    }
    // The cached list is not edited here; the removal shows only once the own list is fetched
    // again.
    return sendChange(callback, [this, picId, error](const OLAsyncCallback& answered) {
        return OLPostAndAnswer(this, QLatin1String(OLEndpointPicWallDelete),
                               {{"token", OLLoginEnvironment::loginToken()}, {"picId", picId}}, {}, errorsOf(kDeleteCode),
                               answered, error);
    });
}
