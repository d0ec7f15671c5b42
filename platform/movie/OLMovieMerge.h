#pragma once
// Joins the segments of a clip recorded in several goes into one square MP4: H.264 (libx264) at 30 pictures a
// second and mono AAC, the index at the front so that an upload can be played while it downloads.
//
// Every picture is turned upright by its track's display matrix, scaled so that its smaller side is the side of
// the square, and cut to the square at its centre; the square's side is the smaller of the largest stored width
// and the largest stored height over the segments. Each segment takes the time of its own movie, end to end; a
// segment's sound follows it, a segment without sound gets silence of its length, and a clip where no segment has
// sound gets no sound track at all. A segment that does not open as a movie with pictures is left out.
//
// The result is read back before it counts: it must open as an MPEG-4 movie whose length is within 0.2 s of the
// length the recorder counted, else it is deleted and the merge fails.
//
// Threads: runs on the caller's thread, blocking (seconds for 12 s of segments): call it from a worker.
#include <QString>
#include <QStringList>

inline constexpr double kOLMovieMergeTolerance = 0.2; // seconds between the counted and the merged length

struct OLMovieMergeResult {
    bool ok = false;
    QString error;       // why it failed
    int side = 0;        // of the square, pixels
    double seconds = 0;  // length of the merged movie read back
    int segments = 0;    // segments joined (those left out not counted)
    bool hasAudio = false;
};

// Joins SEGMENTS (in order) into TARGET (replaced); EXPECTEDSECONDS is the recorded total the result must match.
// On failure TARGET does not exist afterwards.
OLMovieMergeResult OLMergeMovieSegments(const QStringList& segments, const QString& target, double expectedSeconds);
