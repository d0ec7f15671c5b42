#pragma once
// Writes a movie (QuickTime or MPEG-4, by the file name) with one H.264 video track (libx264) and an optional AAC
// track. Internal to platform/movie: the export and the test movie write through it.
#include "OLMovieFFmpeg.h"

#include <QString>

#include <vector>

namespace olmovie {

struct VideoSettings {
    int width = 0;
    int height = 0;
    AVRational timeBase{1, 90000};
    AVRational frameRate{30, 1};
    qint64 bitRate = 0;  // with a bit rate: average and peak at that rate over a one-second buffer
    int crf = 23;        // without one: constant quality
    const char* preset = "veryfast";
    int rotation = 0;    // clockwise degrees stored in the track's display matrix
};

struct AudioSettings {
    bool enabled = false;
    int sampleRate = 44100;
    qint64 bitRate = 32000;
};

class MovieWriter {
public:
    // FAST_START moves the index to the front (for playing while downloading).
    bool open(const QString& path, const VideoSettings& video, const AudioSettings& audio, bool fastStart,
              QString* error);
    // A picture in yuv420p of the video size, pts in the video time base (made strictly increasing here).
    bool writeVideo(AVFrame* picture, QString* error);
    // Mono float samples; they are written in encoder-sized frames, the first at START_SAMPLE.
    bool writeAudio(const float* samples, int count, qint64 startSample, QString* error);
    // Flushes both encoders and writes the index.
    bool finish(QString* error);
    // A yuv420p picture of the video size, owned by the caller.
    FramePtr makePicture() const;

private:
    bool drain(AVCodecContext* codec, AVStream* stream, QString* error);
    bool encodeAudioFrames(bool flush, QString* error);

    OutputPtr m_output;
    CodecPtr m_video;
    CodecPtr m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    FifoPtr m_fifo;
    qint64 m_lastVideoPts = AV_NOPTS_VALUE;
    qint64 m_nextAudioPts = AV_NOPTS_VALUE;
    bool m_fastStart = false;
};

} // namespace olmovie
