#pragma once
// Re-encodes a recorded movie into an MP4 small enough to send: H.264 (libx264) and mono AAC, the index at the
// front so that a player can start while the file still downloads. Every picture and the whole sound are kept;
// the size is met by the bit rate alone. The video bit rate is what the byte budget leaves per second of the
// movie's duration after the sound and a margin for the container; when a pass still comes out over the budget,
// the rate is lowered by the excess and the movie encoded again. Pictures larger than the export size are scaled
// down keeping their shape; the track's display matrix (how to turn the pictures upright) is carried over.
//
// Threads: runs on the caller's thread, blocking (seconds for a 12-second movie): call it from a worker.
#include <QString>
#include <QtGlobal>

inline constexpr qint64 kOLMovieExportMaxBytes = 614400;

struct OLMovieExportOptions {
    qint64 maxBytes = kOLMovieExportMaxBytes;
    int maxSide = 480;        // the longer side of the exported pictures at most
    int audioBitRate = 32000; // mono AAC
    int maxPasses = 4;
};

struct OLMovieExportResult {
    bool ok = false;
    QString error;        // why it failed
    qint64 bytes = 0;     // size of the written file
    double seconds = 0;   // duration of the source
    int passes = 0;       // encodings made
    qint64 videoBitRate = 0; // of the last pass
};

// Exports SOURCE to TARGET (replaced). On failure TARGET does not exist afterwards.
OLMovieExportResult OLExportMovieMp4(const QString& source, const QString& target,
                                     const OLMovieExportOptions& options = {});
