/*
 * Keeps no values itself: each read or write opens a short-lived QSettings on the INI path fixed
 * at construction. QSettings objects on one file share unsaved changes within the process, so a
 * read sees an earlier write before synchronize().
 */
#include "Utils/OLUserDefaults.h"

#include "Helper/OLPersistentHelper.h"

#include <QDir>
#include <QSettings>

OLUserDefaults OLUserDefaults::standardUserDefaults()
{
    return OLUserDefaults(QDir(OLPersistentHelper::preferencesPath()).filePath(QStringLiteral("UserDefaults.ini")));
}

QVariant OLUserDefaults::objectForKey(const QString& key) const
{
    return QSettings(m_path, QSettings::IniFormat).value(key);
}

QString OLUserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.isValid() ? v.toString() : QString();
}

qint64 OLUserDefaults::integerForKey(const QString& key) const
{
    bool ok = false;
    const qint64 n = objectForKey(key).toLongLong(&ok);
    // Text converts too: "42" gives 42, while "abc" or an absent key gives 0.
    return ok ? n : 0;
}

bool OLUserDefaults::boolForKey(const QString& key) const
{
    return objectForKey(key).toBool();
}

void OLUserDefaults::setObject(const QVariant& value, const QString& key)
{
    QSettings settings(m_path, QSettings::IniFormat);
    // An invalid variant deletes the key, so later reads find it absent.
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

void OLUserDefaults::removeObjectForKey(const QString& key)
{
    QSettings(m_path, QSettings::IniFormat).remove(key);
}

bool OLUserDefaults::synchronize()
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
