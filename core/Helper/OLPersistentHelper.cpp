/*
 * Turns two pieces of process-wide state, the data root and the user id, into the paths other code
 * opens. Paths are computed afresh on each call and never cached, so a change of root or user
 * shows in the next call, while a path fetched earlier still points to the old place. Shared names
 * go through rootFile or rootFolder; per-user names go through userFile or userFolder, which
 * depend on userPath. The user id must therefore be set before a per-user path is requested.
 */
#include "Helper/OLPersistentHelper.h"

#include "Base/OLLog.h"
#include "Utils/OLLibUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <mutex>

namespace {
// Guards both strings below. It is not recursive, so code holding it must not call dataRoot() or
// currentUserId(), which lock it themselves.
std::mutex g_mutex;
QString g_root;
QString g_userId;

QString ensureFolder(const QString& path)
{
    // mkpath creates missing parents and also succeeds when the folder already exists, so repeated
    // calls are harmless. A failure is only logged and the path is returned anyway; the caller
    // notices when it uses the path.
    if (!QDir().mkpath(path))
        OLLog(OLLogLevelError, QStringLiteral("cannot create the folder %1").arg(path));
    return path;
}
} // namespace

void OLPersistentHelper::setDataRoot(const QString& root)
{
    std::lock_guard lock(g_mutex);
    g_root = root;
}

QString OLPersistentHelper::dataRoot()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_root.isEmpty())
            return g_root;
    }
    const QString env = qEnvironmentVariable("OL_DATA_ROOT");
    // A relative value is resolved against the working directory at the time of the call; a root
    // given to setDataRoot is returned unchanged.
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString platform = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (platform.isEmpty())
        platform = QDir::home().filePath(QStringLiteral(".familyclient"));
    return platform;
}

void OLPersistentHelper::setCurrentUserId(const QString& userId)
{
    std::lock_guard lock(g_mutex);
    g_userId = userId;
}

QString OLPersistentHelper::currentUserId()
{
    std::lock_guard lock(g_mutex);
    return g_userId;
}

QString OLPersistentHelper::persistentPath()
{
    return ensureFolder(QDir(dataRoot()).filePath(QStringLiteral("Caches")));
}

QString OLPersistentHelper::userPath()
{
    // One copy serves both the check and the path, so a concurrent setCurrentUserId cannot swap
    // the id in between.
    const QString user = currentUserId();
    if (user.isEmpty())
        return {};
    // The id becomes a single path component; one such as "../x" would otherwise lead out of the
    // caches root.
    if (!isSafeFileName(user)) {
        OLLog(OLLogLevelError, QStringLiteral("user id %1 cannot name a folder").arg(user));
        return {};
    }
    return ensureFolder(QDir(persistentPath()).filePath(user));
}

QString OLPersistentHelper::preferencesPath()
{
    return ensureFolder(QDir(dataRoot()).filePath(QStringLiteral("Preferences")));
}

QString OLPersistentHelper::keychainPath()
{
    const QString path = ensureFolder(QDir(dataRoot()).filePath(QStringLiteral("Keychain")));
    // Applied on every call, so a folder that already existed with wider permissions is narrowed
    // too. The execute bit is what lets the owner enter the folder.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString OLPersistentHelper::rootFile(const QString& name)
{
    return QDir(persistentPath()).filePath(name);
}

QString OLPersistentHelper::rootFolder(const QString& name)
{
    return ensureFolder(rootFile(name));
}

QString OLPersistentHelper::userFile(const QString& name)
{
    const QString user = userPath();
    // The null must be passed on: QDir of an empty path means the working directory, so the file
    // would land there.
    return user.isNull() ? QString() : QDir(user).filePath(name);
}

QString OLPersistentHelper::userFolder(const QString& name)
{
    const QString path = userFile(name);
    return path.isNull() ? QString() : ensureFolder(path);
}

QString OLPersistentHelper::logsPath() { return rootFolder(QStringLiteral("logs")); }
QString OLPersistentHelper::surprisePath() { return rootFolder(QStringLiteral("surprise")); }
QString OLPersistentHelper::shareVideoPath() { return rootFolder(QStringLiteral("share/videos")); }
QString OLPersistentHelper::boardMessagePath() { return rootFolder(QStringLiteral("boardMessage")); }

QString OLPersistentHelper::surpriseContentPath() { return QDir(surprisePath()).filePath(QStringLiteral("surprise.dat")); }
QString OLPersistentHelper::localPeopleListPath() { return rootFile(QStringLiteral("localPeople.dat")); }
QString OLPersistentHelper::giftListPath() { return rootFile(QStringLiteral("giftList.dat")); }
QString OLPersistentHelper::headADListPath() { return rootFile(QStringLiteral("headADListPath.dat")); }

QString OLPersistentHelper::shareListChannelPath(const QString& channelKey)
{
    QString key = channelKey;
    // '%' has to be replaced first, or the escapes added below would be escaped again. In this
    // order "a/b" gives "a%2Fb" and a literal "a%2Fb" gives "a%252Fb", so the two keys keep
    // separate files.
    key.replace(QLatin1Char('%'), QLatin1String("%25"));
    key.replace(QLatin1Char('/'), QLatin1String("%2F"));
    key.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    key.replace(QChar(0), QLatin1String("%00"));
    return rootFile(QStringLiteral("chan_%1.dat").arg(key));
}

// Renaming this file would leave existing histories behind under the old name.
QString OLPersistentHelper::messagePath() { return userFile(QStringLiteral("message_5.dat")); }
QString OLPersistentHelper::audioMessagePath() { return userFolder(QStringLiteral("audioMessages")); }
QString OLPersistentHelper::videoMessagePath() { return userFolder(QStringLiteral("videoMessages")); }
QString OLPersistentHelper::remindListPath() { return userFile(QStringLiteral("remindListPath.dat")); }
QString OLPersistentHelper::conversationListPath() { return userFile(QStringLiteral("conversationList.dat")); }
QString OLPersistentHelper::buddyListPath() { return userFile(QStringLiteral("buddylist.dat")); }
QString OLPersistentHelper::blackListPath() { return userFile(QStringLiteral("blackListPath.dat")); }
QString OLPersistentHelper::bottleListPath() { return userFile(QStringLiteral("bottlelist.dat")); }
QString OLPersistentHelper::invitedMobilesPath() { return userFile(QStringLiteral("invitedMobiles.dat")); }
QString OLPersistentHelper::mayknowListPath() { return userFile(QStringLiteral("mayknowlist.dat")); }
QString OLPersistentHelper::discoverListPath() { return userFile(QStringLiteral("discoverListPath.dat")); }
QString OLPersistentHelper::realTimeCommentListPath() { return userFile(QStringLiteral("realTimeCommentList.dat")); }
QString OLPersistentHelper::userShareListChannelPath(const QString& channelKey, const QString& keyUserId)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // A null id counts as plain, but an empty non-null one does not match and takes the MD5
    // branch, as "12a" does; "12" keeps the key readable.
    const bool plain = keyUserId.isNull() || digits.match(keyUserId).hasMatch();
    const QString name = plain ? channelKey : OLLibUtils::md5OfString(channelKey);
    // The test above looks only at the user id, so the key itself may still hold a separator. Such
    // a key yields a null path here, not an encoded name as in shareListChannelPath.
    if (!isSafeFileName(QStringLiteral("chan_%1.dat").arg(name)))
        return {};
    return userFile(QStringLiteral("chan_%1.dat").arg(name));
}
QString OLPersistentHelper::babyRealTimeCommentListPath() { return userFile(QStringLiteral("babyRealTimeCommentList.dat")); }
QString OLPersistentHelper::anonyRealTimeCommentListPath() { return userFile(QStringLiteral("anonyRealTimeCommentList.dat")); }
QString OLPersistentHelper::babyShareIgnoresPath() { return userFile(QStringLiteral("babyShareIgnoresPath")); }
QString OLPersistentHelper::groupListPath() { return userFile(QStringLiteral("groupListPath.dat")); }
QString OLPersistentHelper::callRecordsPath() { return userFile(QStringLiteral("callRecords.dat")); }
QString OLPersistentHelper::groupCmtListPath() { return userFile(QStringLiteral("groupCmtListPath.dat")); }
QString OLPersistentHelper::myGiftListPath() { return userFile(QStringLiteral("myGiftList.dat")); }

QString OLPersistentHelper::resourcePath()
{
    const QString env = qEnvironmentVariable("OL_RESOURCE_ROOT");
    if (!env.isEmpty())
        return env;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
    // Without an application object applicationDirPath() is empty and the candidate would be
    // relative to the working directory, hence the instance check.
    if (QCoreApplication::instance() && QDir(beside).exists())
        return beside;
    return QStringLiteral(OL_RESOURCE_DIR);
}

QString OLPersistentHelper::localSurprisePath() { return QDir(resourcePath()).filePath(QStringLiteral("surprise")); }

bool OLPersistentHelper::isSafeFileName(const QString& name)
{
    // The null character is refused because system calls taking C strings would cut the name off
    // there.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString OLPersistentHelper::tempDirectory()
{
    QString path = QDir::tempPath();
    // Tested first because a root path already ends with the separator.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
