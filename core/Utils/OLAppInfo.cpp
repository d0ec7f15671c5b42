/*
 * Answers setting lookups from layered sources: test overrides, environment variables, the
 * built-in version, then a JSON file. The first source holding the key wins, and stringValue()
 * only converts what value() finds. The overrides are shared behind one mutex, while the file is
 * loaded by the first lookup that gets that far and then kept.
 */
#include "Utils/OLAppInfo.h"

#include "Base/OLLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QVariantMap>

#ifndef OL_RESOURCE_DIR
#define OL_RESOURCE_DIR "resources"
#endif

namespace {

QMutex& lock()
{
    static QMutex m;
    return m;
}

QVariantMap& testingValues()
{
    static QVariantMap values;
    return values;
}

// The settings file, read once.
const QVariantMap& fileValues()
{
    // Initialised once, even with concurrent first callers. A failed read or parse leaves an empty
    // map that is kept too, so a file repaired later is seen only after a restart.
    static const QVariantMap values = [] {
        QString path = qEnvironmentVariable("OL_APP_INFO_FILE");
        if (path.isEmpty())
            path = QStringLiteral(OL_RESOURCE_DIR "/AppInfo.json");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            OLLog(OLLogLevelError, QStringLiteral("settings file %1 cannot be read").arg(path));
            return QVariantMap();
        }
        QString error;
        const QVariantMap values = OLAppInfo::readSettings(file.readAll(), &error);
        if (!error.isEmpty())
            OLLog(OLLogLevelError, QStringLiteral("settings file %1 is not a JSON object: %2").arg(path, error));
        return values;
    }();
    return values;
}

} // namespace

QVariant OLAppInfo::value(const QString& key)
{
    {
        QMutexLocker locker(&lock());
        auto it = testingValues().constFind(key);
        if (it != testingValues().constEnd())
            return *it;
    }
    const QByteArray envName = key == QLatin1String(OLAppInfoConfigAddress) ? QByteArray("OL_CONFIG_ADDRESS")
                                                                            : "OL_APPINFO_" + key.toUtf8();
    // A variable set to an empty string still counts and hides the file's value. The result is
    // text whatever type the file holds: OL_APPINFO_httpTimeoutSeconds=5 gives "5".
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    if (key == QLatin1String(OLAppInfoVersion))
        return QStringLiteral(OL_APP_VERSION);
    return fileValues().value(key);
}

QVariantMap OLAppInfo::readSettings(const QByteArray& bytes, QString* error)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Broken JSON gives a null document and the parser's message; valid JSON such as [1] gives
    // "not an object".
    if (!doc.isObject()) {
        if (error)
            *error = doc.isNull() ? err.errorString() : QStringLiteral("not an object");
        return QVariantMap();
    }
    return doc.object().toVariantMap();
}

QString OLAppInfo::stringValue(const QString& key)
{
    QVariant v = value(key);
    return v.isValid() ? v.toString() : QString();
}

void OLAppInfo::setValueForTesting(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&lock());
    if (value.isValid())
        testingValues().insert(key, value);
    else
        testingValues().remove(key);
}

void OLAppInfo::clearTestingValues()
{
    QMutexLocker locker(&lock());
    testingValues().clear();
}
