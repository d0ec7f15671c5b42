/*
 * Stores, reads and removes one text per item, each in its own file named by the identifier. All
 * three operations go through filePath(), whose empty result means that the name is unusable:
 * reading then gives null, writing fails and resetting does nothing. Nothing is cached, so each
 * value() call reads the file again.
 */
#include "Utils/OLKeychainItem.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
constexpr qint64 kMaxItemSize = 64 * 1024;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

OLKeychainItem::OLKeychainItem(QString identifier) : m_identifier(std::move(identifier)) {}

QString OLKeychainItem::filePath() const
{
    if (!OLPersistentHelper::isSafeFileName(m_identifier))
        return {};
    return QDir(OLPersistentHelper::keychainPath()).filePath(m_identifier);
}

QString OLKeychainItem::value() const
{
    const QString path = filePath();
    if (path.isEmpty())
        return {};
    QFile file(path);
    // A missing file is the normal state of an item that was not set, so it is not logged.
    if (!file.exists())
        return {};
    if (file.size() > kMaxItemSize || !file.open(QIODevice::ReadOnly)) {
        OLLog(OLLogLevelError, QStringLiteral("keychain item %1 cannot be read").arg(m_identifier));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

bool OLKeychainItem::setValue(const QString& value)
{
    const QString path = filePath();
    if (path.isEmpty()) {
        OLLog(OLLogLevelError, QStringLiteral("keychain item name %1 cannot name a file").arg(m_identifier));
        return false;
    }
    QSaveFile file(path);
    // The mode is narrowed before any byte of the value is written, so the temporary file does not
    // hold the secret under wider permissions.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly)) {
        OLLog(OLLogLevelError, QStringLiteral("keychain item %1 cannot be written").arg(m_identifier));
        return false;
    }
    const QByteArray bytes = value.toUtf8();
    // The existing file is replaced at commit(), so a short write or a failed commit leaves the
    // previous value in place.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        OLLog(OLLogLevelError, QStringLiteral("keychain item %1 cannot be written").arg(m_identifier));
        file.cancelWriting();
        return false;
    }
    // Applies the mode again under the final name. A failure here does not change the result, as
    // the value is already stored.
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}

void OLKeychainItem::resetKeychainItem()
{
    const QString path = filePath();
    if (!path.isEmpty())
        QFile::remove(path);
}
