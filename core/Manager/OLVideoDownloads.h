#pragma once
// OLVideoDownloads: the video downloads of one cache folder (the feed's videos, the boards' videos). One
// download runs per address: a caller of an address already being fetched joins it and gets its reports from
// then on, so two downloads never write one file. Downloads resume from their temporary file (the send path
// starts afresh when the server's file changed). Reports are OLDownloadingVideoResult values: state 1 with the
// fraction for each progress report, then state 2 with the stored file or state 3 with the send path's error.
// Main thread only.
#include "Base/OLAsyncCallback.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QObject;

class OLVideoDownloads {
public:
    // what: the log lines' name of the videos ("动态视频": "异步下载动态视频成功."). Reports stop once guard is gone.
    OLVideoDownloads(QObject* guard, QString what);

    // Fetches url into destination through the temporary file temp, or joins the download of url under way.
    void download(const QString& url, const QString& destination, const QString& temp, const OLAsyncCallback& callback);
    // The callers of every download under way are forgotten (logout); the downloads go on, and a later caller of
    // one of their addresses joins it.
    void forgetCallers();
    bool isDownloading(const QString& url) const { return m_callers.contains(url); }

private:
    QPointer<QObject> m_guard;
    QString m_what;
    QHash<QString, QList<OLAsyncCallback>> m_callers;
};
