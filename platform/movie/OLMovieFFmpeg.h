#pragma once
// Owners of FFmpeg objects and the few helpers the movie reader, the export and the test movie share.
// Internal to platform/movie.
// FFmpeg's types; its functions are called through lav:: (loaded on first use).
#include "pjmedia-av/av_calls.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace olmovie {

struct InputCloser {
    void operator()(AVFormatContext* c) const { lav::avformat_close_input(&c); }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            lav::avio_closep(&c->pb);
        lav::avformat_free_context(c);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { lav::avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { lav::av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { lav::av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { lav::sws_freeContext(s); }
};
struct ResampleCloser {
    void operator()(SwrContext* s) const { lav::swr_free(&s); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { lav::av_audio_fifo_free(f); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleCloser>;
using ResamplePtr = std::unique_ptr<SwrContext, ResampleCloser>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoCloser>;

// The largest picture a movie may have (width times height); a bigger one is refused as broken.
inline constexpr int kMaxPixels = 4096 * 4096;

// FFmpeg logs only errors (its information lines would flood the log); called by every entry point.
void quietLogs();

// FFmpeg's text of a status code.
QString errorText(int status);

// Opens a recorded movie for reading: only local files, and only the containers a recording comes in (QuickTime
// and MPEG-4, Matroska/WebM), so that a crafted file cannot make the demuxer open other files or addresses.
// Stream information is read; null and ERROR set when the file cannot be read.
InputPtr openMovie(const QString& path, QString* error);

// The clockwise turn (0, 90, 180 or 270 degrees) that shows a stream's pictures upright, from its display matrix.
int streamRotation(const AVStream* stream);

// A decoder for a stream, single-threaded; null when FFmpeg has none or it does not open.
CodecPtr openDecoder(const AVStream* stream);

// One decoded picture as a 32-bit RGB image (null when its size or format is unusable).
QImage frameToImage(const AVFrame* frame);

// A recorded movie opened for decoding: its video track (required, of a usable size) and its sound track (when
// one decodes), the turn of its pictures, its duration and its start time.
struct Source {
    InputPtr input;
    int videoIndex = -1;
    int audioIndex = -1;
    CodecPtr video;
    CodecPtr audio;
    int rotation = 0;
    double seconds = 0;
    qint64 startUs = 0;
};
// False with ERROR set when PATH does not open, has no video track or none that decodes.
bool openSource(const QString& path, Source* s, QString* error);

// Decodes the packets of S's video and sound tracks in file order, then flushes both decoders. Each decoded
// picture or sound frame is in FRAME while ON_VIDEO or ON_AUDIO runs (unreferenced afterwards); false as soon as
// one of them answers false.
bool decodeSource(Source& s, AVFrame* frame, const std::function<bool()>& onVideo,
                  const std::function<bool()>& onAudio);

// A resampler from the format of the decoded sound FRAME (channels from DECODER when the frame names none) to
// mono float samples at RATE; null when the format is unusable.
ResamplePtr openMonoResampler(const AVFrame* frame, const AVCodecContext* decoder, int rate);

} // namespace olmovie
