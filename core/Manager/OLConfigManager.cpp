/*
 * Keeps one set of server settings in memory and in a JSON file, and asks the server for changes
 * to it. At start the file is tried first, and a usable one means that no request is sent from
 * there; otherwise a fetch begins. A good answer is merged into memory, written to the file and
 * then announced, in that order, so listeners find the new values. The store lookup stands apart:
 * it compares dotted version numbers and touches neither the settings nor the file.
 */
#include "Manager/OLConfigManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/ASIHTTPRequest.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The reply's JSON object, or an empty object (ok false) when it is none.
QJsonObject replyObject(const OLAsyncResult& result, bool& ok)
{
    // A result without a request leaves the document null, which ends like a body that is not JSON
    // or is an array: ok is false and the object empty. An empty object {} still counts as ok.
    auto request = result.result().value<ASIHTTPRequestPtr>();
    QJsonParseError err{};
    const QJsonDocument doc = request ? QJsonDocument::fromJson(request->responseData(), &err) : QJsonDocument();
    ok = doc.isObject();
    return doc.object();
}

} // namespace

OLConfigManager::OLConfigManager(QObject* parent)
    : QObject(parent)
    , m_eventConfigGeted(QString::fromLatin1(OLEventConfigGeted))
{
}

QString OLConfigManager::storedConfigPath()
{
    return QDir(OLPersistentHelper::persistentPath()).filePath(QStringLiteral("serverConfig.dat"));
}

void OLConfigManager::initialize()
{
    checkNewVersion();
    if (loadStored()) {
        OLLog(OLLogLevelInfo, QStringLiteral("stored server configuration loaded, version %1").arg(m_version));
        m_eventConfigGeted.invokeInMainThread();
    } else {
        asyncGetServerConfig(OLAsyncCallback());
    }
}

void OLConfigManager::checkNewVersion()
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    const QString current = OLAppInfo::stringValue(OLAppInfoVersion);
    m_isNewVersion = defaults.stringForKey(QStringLiteral("OL_VERSION")) != current;
    if (m_isNewVersion) {
        defaults.setObject(current, QStringLiteral("OL_VERSION"));
        defaults.synchronize();
    }
}

bool OLConfigManager::loadStored()
{
    QFile file(storedConfigPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject config = doc.object().value(QLatin1String("config")).toObject();
    // Bad JSON or a missing key reads as an empty object in the chain above, so this one test
    // covers a damaged file and an absent or empty config. Nothing has been assigned yet, so a
    // rejected file leaves the settings and version in memory as they were.
    if (!doc.isObject() || config.isEmpty()) {
        OLLog(OLLogLevelError, QStringLiteral("stored server configuration %1 is unreadable; fetching again").arg(file.fileName()));
        return false;
    }
    m_serverConfig.setConfig(config);
    m_version = doc.object().value(QLatin1String("version")).toInteger();
    return true;
}

void OLConfigManager::store() const
{
    // QSaveFile writes to a temporary file and replaces the old one at commit, so a failed open,
    // write or commit leaves the previously stored configuration in place.
    QSaveFile file(storedConfigPath());
    const QJsonObject doc{{QStringLiteral("version"), m_version}, {QStringLiteral("config"), m_serverConfig.config()}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        OLLog(OLLogLevelError, QStringLiteral("cannot store the server configuration in %1").arg(file.fileName()));
}

bool OLConfigManager::asyncGetServerConfig(const OLAsyncCallback& callback, OLError* error)
{
    QUrl url(OLServerConfig::configAddress());
    if (!url.isValid() || url.host().isEmpty()) {
        OLLog(OLLogLevelError, QStringLiteral("configuration address \"%1\" is not an address").arg(url.toString()));
        OLSetError(error, OLMakeError(OLErrorCodeConfigFetch, QString(), QString()));
        return false;
    }
    QUrlQuery query(url);
    // The configured address may already carry these items. They are removed first, or a version=7
    // in the address would stand beside the one added here.
    query.removeQueryItem(QStringLiteral("version"));
    query.removeQueryItem(QStringLiteral("increment"));
    query.addQueryItem(QStringLiteral("version"), QString::number(m_version));
    query.addQueryItem(QStringLiteral("increment"), QStringLiteral("1"));
    url.setQuery(query);

    OLLog(OLLogLevelInfo, QStringLiteral("fetching the server configuration, stored version %1").arg(m_version));
    auto request = ASIHTTPRequest::initWithURL(url.toString());
    // The reply can arrive after the manager is gone. The guarded pointer is then null, and the
    // handler ends without touching members or calling the callback.
    QPointer<OLConfigManager> self(this);
    request->asyncRequest(OLAsyncCallback([self, callback](const OLAsyncResult& result) {
        if (!self)
            return;
        if (!result.successed()) {
            OLLog(OLLogLevelError, QStringLiteral("server configuration fetch failed"));
            callback.invokeInMainThread(OLAsyncResult(QVariant(), false, result.error()));
            return;
        }
        bool ok = false;
        const QJsonObject answer = replyObject(result, ok);
        const QJsonValue config = answer.value(QLatin1String("config"));
        if (!ok || answer.contains(QLatin1String("error_code")) || !config.isObject()) {
            OLLog(OLLogLevelError, QStringLiteral("server configuration answer is no configuration"));
            // Going through a variant lets the error code be a number or a string: 42 and "42"
            // both give the text 42, and a missing code gives an empty text.
            callback.invokeInMainThread(OLAsyncResult(
                QVariant(), false,
                OLMakeError(OLErrorCodeConfigFetch, answer.value(QLatin1String("error_code")).toVariant().toString(),
                            QString())));
            return;
        }
        // Keys the answer leaves out keep their value, and a nested object is replaced whole:
        // {a:1, b:2} with the changes {b:3} becomes {a:1, b:3}.
        QJsonObject merged = self->m_serverConfig.config();
        const QJsonObject changes = config.toObject();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            merged.insert(it.key(), it.value());
        self->m_serverConfig.setConfig(merged);
        // An answer without a version keeps the current number. This has to come before store,
        // which writes the version and the settings together.
        if (answer.contains(QLatin1String("version")))
            self->m_version = answer.value(QLatin1String("version")).toVariant().toLongLong();
        self->store();
        OLLog(OLLogLevelInfo, QStringLiteral("server configuration fetched: %1 keys changed, version %2")
                                  .arg(changes.size())
                                  .arg(self->m_version));
        self->m_eventConfigGeted.invokeInMainThread();
        callback.invokeInMainThread(OLAsyncResult(QVariant(), true));
    }));
    return true;
}

int OLConfigManager::compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.')), pb = b.trimmed().split(QLatin1Char('.'));
    // Missing parts count as 0 and parts compare as numbers: 1.2 equals 1.2.0, and 1.10 is above
    // 1.9 because 10 > 9 at index 1. A part that is not a whole number also reads as 0.
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i].toLongLong() : 0, y = i < pb.size() ? pb[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void OLConfigManager::asyncGetNewVersion(const OLAsyncCallback& callback)
{
    QUrl url(OLAppInfo::stringValue(OLAppInfoStoreLookupAddress));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("id"), OLAppInfo::stringValue(OLAppInfoAppID));
    url.setQuery(query);
    auto request = ASIHTTPRequest::initWithURL(url.toString());
    // Captures the callback alone and uses a static comparison, so the answer does not depend on
    // the manager still being there.
    request->asyncRequest(OLAsyncCallback([callback](const OLAsyncResult& result) {
        if (!result.successed()) {
            callback.invokeInMainThread(OLAsyncResult(QVariant(), false, result.error()));
            return;
        }
        bool ok = false;
        const QJsonObject answer = replyObject(result, ok);
        if (!ok) {
            callback.invokeInMainThread(
                OLAsyncResult(QVariant(), false, OLMakeError(OLErrorCodeNewVersion, QString(), QString())));
            return;
        }
        QVariant found;
        const QJsonArray results = answer.value(QLatin1String("results")).toArray();
        if (answer.value(QLatin1String("resultCount")).toInt() >= 1 && !results.isEmpty()) {
            const QJsonObject first = results.first().toObject();
            const QString storeVersion = first.value(QLatin1String("version")).toString();
            if (!storeVersion.isEmpty()
                && compareVersions(storeVersion, OLAppInfo::stringValue(OLAppInfoVersion)) > 0) {
                auto v = std::make_shared<OLNewVersion>();
                v->setVersion(storeVersion);
                v->setUrl(first.value(QLatin1String("trackViewUrl")).toString());
                v->setVersionDescription(first.value(QLatin1String("releaseNotes")).toString());
                found = QVariant::fromValue(v);
            }
        }
        callback.invokeInMainThread(OLAsyncResult(found, true));
    }));
}
