/*
 * Reads a recorded movie into a CVideoFile record and stores its first picture as a JPEG. The
 * picture is encoded once in memory, and the same bytes go to the preview file and the record.
 */
#include "CVideoFile.h"

#include "Helper/OLPersistentHelper.h"
#include "Utils/OLLibUtils.h"
#include "movie/OLMovieFile.h"

#include <QBuffer>
#include <QSaveFile>

CVideoFile::CVideoFile(const QString& videoFile, const QString& firstFrameFile, int width, int height, int length)
    : m_fileName(videoFile), m_firstFrameFile(firstFrameFile), m_length(length), m_width(width), m_height(height)
{
}

QString CVideoFile::firstFramePathFor(const QString& path)
{
    // The name depends on the path alone, so reading the same path again replaces its earlier
    // preview.
    return OLPersistentHelper::tempDirectory() + QStringLiteral("preview-%1.jpg").arg(OLLibUtils::md5OfString(path));
}

std::shared_ptr<CVideoFile> CVideoFile::getCVideoFromFile(const QString& path)
{
    const QString framePath = firstFramePathFor(path);
    auto record = std::make_shared<CVideoFile>(path, framePath, 0, 0, 0);
    const OLMovieInfo info = OLReadMovieInfo(path);
    if (!info.valid())
        return record;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (info.firstFrame.save(&buffer, "JPEG", 50)) {
        // QSaveFile replaces the target on commit, so a short write leaves an earlier preview
        // intact. The record gets its thumbnail data even if the file can't be written.
        QSaveFile file(framePath);
        if (file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size())
            file.commit();
        record->setThumbData(jpeg);
    }
    record->setWidth(info.width);
    record->setHeight(info.height);
    record->setLength(info.durationSeconds());
    return record;
}
