#pragma once
// What a recorded movie holds, read through FFmpeg: the first picture turned upright by the video track's display
// matrix, its size after the turn, the turn itself and the duration. A file that is missing, damaged or not a
// movie gives an empty record (valid() false); reading never crashes and never reads outside the file.
#include <QImage>
#include <QString>
#include <QtGlobal>

struct OLMovieInfo {
    QImage firstFrame;       // upright; null without a decodable first picture
    int width = 0;           // size of the upright first picture in pixels (0 x 0 without one)
    int height = 0;
    int rotation = 0;        // clockwise degrees applied to the stored pictures: 0, 90, 180 or 270
    qint64 durationUs = 0;   // the container's duration in microseconds (0 when unknown)
    bool hasAudio = false;
    QString error;           // why the record is empty

    bool valid() const { return !firstFrame.isNull(); }
    // Whole seconds, truncated.
    int durationSeconds() const { return int(durationUs / 1000000); }
};

// Reads PATH (Main thread or any: nothing is shared between calls).
OLMovieInfo OLReadMovieInfo(const QString& path);
