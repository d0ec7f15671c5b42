#pragma once
// CVideoFile: the record of a freshly recorded video file that the share composer keeps and the player accepts as
// a local source: the file, its first picture as a JPEG file and data, the size of that picture after the video
// track's turn, and the duration in whole seconds.
//
// Each video file gets its own first-picture file in the temporary folder (named by the MD5 of the video's path),
// so two records never overwrite each other's picture. A file that is missing or not a readable movie gives a
// record of size 0 x 0, length 0 and no thumbnail data; its first-picture path is still set.
#include <QByteArray>
#include <QString>

#include <memory>

class CVideoFile {
public:
    CVideoFile() = default;
    CVideoFile(const QString& videoFile, const QString& firstFrameFile, int width, int height, int length);

    // The record of the video at PATH, read synchronously on the caller's thread.
    static std::shared_ptr<CVideoFile> getCVideoFromFile(const QString& path);
    // Where the first picture of the video at PATH is written.
    static QString firstFramePathFor(const QString& path);

    QByteArray getThumbData() const { return m_thumbData; }
    void setThumbData(const QByteArray& data) { m_thumbData = data; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& v) { m_fileName = v; }
    QString firstFrameFile() const { return m_firstFrameFile; }
    void setFirstFrameFile(const QString& v) { m_firstFrameFile = v; }
    int length() const { return m_length; }
    void setLength(int v) { m_length = v; }
    int width() const { return m_width; }
    void setWidth(int v) { m_width = v; }
    int height() const { return m_height; }
    void setHeight(int v) { m_height = v; }

private:
    QByteArray m_thumbData;
    QString m_fileName;
    QString m_firstFrameFile;
    int m_length = 0;
    int m_width = 0;
    int m_height = 0;
};

using CVideoFilePtr = std::shared_ptr<CVideoFile>;
