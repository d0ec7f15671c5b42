#pragma once
// User defaults: small named settings kept across runs (QSettings, an INI file in the data root's
// Preferences folder). Cheap to create; every instance reads the same file.
#include <QString>
#include <QVariant>

class OLUserDefaults
{
public:
    static OLUserDefaults standardUserDefaults();

    QVariant objectForKey(const QString& key) const;         // invalid when absent
    QString stringForKey(const QString& key) const;          // null when absent
    qint64 integerForKey(const QString& key) const;          // 0 when absent or not a number
    bool boolForKey(const QString& key) const;               // false when absent
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    // Writes pending changes to disk; false when the file cannot be written.
    bool synchronize();

    QString filePath() const { return m_path; }

private:
    explicit OLUserDefaults(QString path) : m_path(std::move(path)) {}
    QString m_path;
};
