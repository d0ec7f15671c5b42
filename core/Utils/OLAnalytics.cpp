/*
 * Turns each start, page or event call into one JSON line at the end of a local log file. The
 * public functions only choose the kind and the fields; append() stamps the time, takes the lock
 * and writes. If the file cannot be opened, an error is logged and the record is lost.
 */
#include "Utils/OLAnalytics.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLAppInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

void append(const QString& kind, QJsonObject fields)
{
    static QMutex mutex;
    fields.insert(QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch());
    fields.insert(QStringLiteral("kind"), kind);
    // The time is taken before this lock, so lines from two threads may land slightly out of time
    // order, but never mixed.
    QMutexLocker locker(&mutex);
    QFile file(OLAnalyticsLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        OLLog(OLLogLevelError, QStringLiteral("analytics file %1 cannot be written").arg(file.fileName()));
        return;
    }
    // Compact JSON has no line breaks of its own, so this newline keeps one record per line.
    file.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace

QString OLAnalyticsLogPath() { return QDir(OLPersistentHelper::persistentPath()).filePath(QStringLiteral("analytics.log")); }

void OLAnalyticsStart()
{
    append(QStringLiteral("start"), {{QStringLiteral("appKey"), OLAppInfo::stringValue(OLAppInfoAnalyticsAppKey)},
                                     {QStringLiteral("channel"), OLAppInfo::stringValue(OLAppInfoAnalyticsChannel)},
                                     {QStringLiteral("version"), OLAppInfo::stringValue(OLAppInfoVersion)}});
}

void OLAnalyticsBeginPage(const QString& pageName) { append(QStringLiteral("pageBegin"), {{QStringLiteral("name"), pageName}}); }

void OLAnalyticsEndPage(const QString& pageName) { append(QStringLiteral("pageEnd"), {{QStringLiteral("name"), pageName}}); }

void OLAnalyticsEvent(const QString& eventId) { append(QStringLiteral("event"), {{QStringLiteral("name"), eventId}}); }
