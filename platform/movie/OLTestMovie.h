#pragma once
// The test movie: what the capture stand-in records in place of a camera and a microphone. A moving picture (a
// colour ramp that drifts, a bright square crossing the picture, fine stripes that keep the encoder busy, the
// picture number in a corner) and a 440 Hz tone, written as H.264 and AAC. Its pictures are those a camera gives
// a recorder: detail and motion, so an export has real work to do.
#include <QImage>
#include <QString>

struct OLTestMovieSpec {
    double seconds = 2.0;
    int width = 640;
    int height = 480;
    int fps = 30;
    int rotation = 0;      // clockwise degrees stored in the video track (a phone held upright)
    bool withTone = true;
    // When set, every picture is this scene filling the frame (cropped to its shape), without the pattern.
    QImage scene;
};

// Picture N of the test movie at the given size: a moving pattern with its number, or SCENE filling the frame.
QImage OLTestMoviePicture(int n, int width, int height, const QImage& scene = QImage());

// Writes the test movie to PATH (".mov" or ".mp4"); false with ERROR set when it cannot be written.
bool OLWriteTestMovie(const QString& path, const OLTestMovieSpec& spec, QString* error = nullptr);
