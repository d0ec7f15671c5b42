/*
 * Saves an image as a PNG in an album folder under the user's pictures and returns a result code.
 * A folder set for testing takes precedence.
 */
#include "UIPhotoAlbum.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace {
QString& testFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString UIPhotoAlbumFolder()
{
    if (!testFolder().isEmpty())
        return testFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QString() : QDir(pictures).filePath(QStringLiteral("托维玛"));
}

void UIPhotoAlbumSetFolderForTesting(const QString& folder) { testFolder() = folder; }

int UIImageWriteToSavedPhotosAlbum(const UIImage& image, QString* path)
{
    if (image.isNull())
        return UIPhotoAlbumNoPicture;
    const QString folder = UIPhotoAlbumFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return UIPhotoAlbumNoFolder;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    QString file = QDir(folder).filePath(QStringLiteral("IMG_%1.png").arg(stamp));
    // Two saves in the same millisecond share a stamp; the second gets _1 after it, the next _2,
    // so no earlier picture is overwritten.
    for (int n = 1; QFile::exists(file); ++n)
        file = QDir(folder).filePath(QStringLiteral("IMG_%1_%2.png").arg(stamp).arg(n));
    if (!image.pixmap().save(file, "PNG"))
        return UIPhotoAlbumWriteFailed;
    // Written only on success; after an error the caller's string is unchanged.
    if (path)
        *path = file;
    return UIPhotoAlbumNoError;
}
