/*
 * Shares one running request per address among the callers that want it. The table m_callers does
 * two jobs: its key marks an address as being fetched, and its list holds who is told. download
 * puts the entry in before the request starts, progress reports read it, and the completion takes
 * it out, so the next call for that address starts a new request.
 */
#include "Manager/OLVideoDownloads.h"

#include "Base/OLLog.h"
#include "Manager/OLMessageManager.h"
#include "Utils/ASIHTTPRequest.h"

OLVideoDownloads::OLVideoDownloads(QObject* guard, QString what) : m_guard(guard), m_what(std::move(what)) {}

void OLVideoDownloads::forgetCallers()
{
    // Only the lists are emptied. The keys must stay, since download would otherwise start a
    // second request writing the same files while the first still runs.
    for (auto& callers : m_callers)
        callers.clear();
}

void OLVideoDownloads::download(const QString& url, const QString& destination, const QString& temp,
                                const OLAsyncCallback& callback)
{
    // A caller that joins gets the file stored at the first caller's destination; its own
    // destination and temp are not used.
    auto running = m_callers.find(url);
    if (running != m_callers.end()) {
        running->append(callback);
        return;
    }
    m_callers.insert(url, {callback});
    ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(url);
    request->setDownloadDestinationPath(destination);
    request->setTemporaryFileDownloadPath(temp);
    request->setAllowResumeForFileDownloads(true);
    // The table lives in the guard's manager: nothing is touched once the guard is gone.
    const QPointer<QObject> guard = m_guard;
    request->enableDwonloadProgress(OLAsyncCallback([this, guard, url](const OLAsyncResult& r) {
        if (!guard)
            return;
        const float fraction = float(r.result().toDouble());
        OLLog(OLLogLevelError, QStringLiteral("异步下载%1[%2]，进度：%3.").arg(m_what, url, QString::number(fraction)));
        for (const auto& cb : m_callers.value(url))
            cb.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(OLDownloadingVideoResult{QString(), fraction, 1})));
    }));
    request->asyncRequest(OLAsyncCallback([this, guard, url, destination](const OLAsyncResult& r) {
        if (!guard)
            return;
        // The entry leaves the table before anyone is told, so a caller that asks for url again on
        // hearing of a failure starts a new request and does not join the finished one.
        const QList<OLAsyncCallback> callers = m_callers.take(url);
        if (!r.successed()) {
            OLLog(OLLogLevelError, QStringLiteral("异步下载%1失败：%2.").arg(m_what, QString::number(r.error().code())));
            for (const auto& cb : callers)
                cb.invokeInMainThread(OLAsyncResult::failure(r.error(), QVariant::fromValue(OLDownloadingVideoResult{QString(), 0, 3})));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步下载%1成功.").arg(m_what));
        for (const auto& cb : callers)
            cb.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(OLDownloadingVideoResult{destination, 1.0f, 2})));
    }));
}
