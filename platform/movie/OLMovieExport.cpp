/*
 * Turns a movie into an MP4 under a byte limit by encoding it repeatedly at falling video bit
 * rates. OLExportMovieMp4 opens the source once for its duration and sound, derives a first rate
 * and then runs encodePass, which reopens the source for each attempt. Within a pass decodeSource
 * fills one shared frame, and two callbacks convert it and hand it to the MovieWriter. The size is
 * known only after the writer has finished, so each correction costs a whole new encoding.
 */
#include "OLMovieExport.h"

#include "OLMovieWriter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

using namespace olmovie;

namespace {

// Bits per second. With the default options and sound, the floor takes over at about 92 seconds:
// 4423680 bits / 92.16 s - 32000 = 16000.
constexpr qint64 kMinVideoBitRate = 16000;
constexpr qint64 kMaxVideoBitRate = 2000000;
// Part of the budget kept for the container (index, headers) and the encoder's overshoot.
constexpr double kBudgetShare = 0.90;

// One encoding of the whole source at VIDEO_BIT_RATE.
bool encodePass(const QString& source, const QString& target, const OLMovieExportOptions& options,
                qint64 videoBitRate, QString* error)
{
    Source s;
    if (!openSource(source, &s, error))
        return false;
    const AVStream* inVideo = s.input->streams[s.videoIndex];
    int w = s.video->width > 0 ? s.video->width : inVideo->codecpar->width;
    int h = s.video->height > 0 ? s.video->height : inVideo->codecpar->height;
    const int longer = std::max(w, h);
    // Scaling by the longer side treats upright and wide movies alike: with maxSide 480, 1920 x
    // 1080 becomes 480 x 270 and 1080 x 1920 becomes 270 x 480. Smaller pictures are not enlarged.
    if (longer > options.maxSide) {
        w = int(qint64(w) * options.maxSide / longer);
        h = int(qint64(h) * options.maxSide / longer);
    }
    // YUV 4:2:0 stores colour at half size in both directions, so both sides must be even. 1280 x
    // 718 scales to 480 x 269 and ends as 480 x 268.
    w = std::max(2, w & ~1);
    h = std::max(2, h & ~1);

    VideoSettings video;
    video.width = w;
    video.height = h;
    video.timeBase = AVRational{1, 90000};
    const AVRational rate = lav::av_guess_frame_rate(s.input.get(), const_cast<AVStream*>(inVideo), nullptr);
    // A source without a usable frame rate counts as 30 a second; the pictures' times still come
    // from their own timestamps.
    video.frameRate = rate.num > 0 && rate.den > 0 ? rate : AVRational{30, 1};
    video.bitRate = videoBitRate;
    video.rotation = s.rotation;
    AudioSettings audio;
    audio.enabled = s.audio != nullptr;
    audio.bitRate = options.audioBitRate;
    audio.sampleRate = 44100;

    MovieWriter writer;
    if (!writer.open(target, video, audio, true, error))
        return false;

    ScalePtr scale;
    int scaleW = 0, scaleH = 0, scaleFormat = -1;
    FramePtr picture = writer.makePicture();
    ResamplePtr resample;
    std::vector<float> samples;
    bool audioStarted = false;
    qint64 audioStartSample = 0;

    FramePtr frame(lav::av_frame_alloc());
    if (!picture || !frame) {
        *error = QStringLiteral("out of memory");
        return false;
    }

    auto takeVideo = [&]() -> bool {
        if (frame->width <= 0 || frame->height <= 0 || qint64(frame->width) * frame->height > kMaxPixels)
            return true; // a broken picture is skipped
        // Size or format can change in the middle of a stream, and a scaler fits only the input it
        // was made for. A failed one stays null, so the next picture tries again.
        if (!scale || frame->width != scaleW || frame->height != scaleH || frame->format != scaleFormat) {
            scale.reset(lav::sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            scaleW = frame->width;
            scaleH = frame->height;
            scaleFormat = frame->format;
        }
        if (!scale)
            return true;
        // The encoder may still hold a reference to the previous picture's buffer. This call gives
        // the picture a buffer of its own in that case; without it the scaler would draw over a
        // picture not yet encoded.
        if (lav::av_frame_make_writable(picture.get()) < 0)
            return false;
        lav::sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
        qint64 ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        // Times are counted from the start of the file, in microseconds, and then in 1/90000 s.
        // With startUs 1000000, a picture at 1040000 us lies at 40000 us and gets pts 3600. Sound
        // subtracts the same start, which keeps the two tracks in step.
        qint64 us = ts == AV_NOPTS_VALUE ? 0 : lav::av_rescale_q(ts, inVideo->time_base, AVRational{1, AV_TIME_BASE});
        us = std::max<qint64>(0, us - s.startUs);
        picture->pts = lav::av_rescale_q(us, AVRational{1, AV_TIME_BASE}, video.timeBase);
        return writer.writeVideo(picture.get(), error);
    };

    auto takeAudio = [&]() -> bool {
        if (!resample) {
            resample = openMonoResampler(frame.get(), s.audio.get(), audio.sampleRate);
            if (!resample) {
                *error = QStringLiteral("unusable sound format");
                return false;
            }
        }
        // Only the first sound frame sets the start position; later calls pass the same value
        // again. A track that begins 500000 us after the file's start gives 500000 * 44100 /
        // 1000000 = sample 22050.
        if (!audioStarted) {
            audioStarted = true;
            const AVStream* inAudio = s.input->streams[s.audioIndex];
            const qint64 ts = frame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE) {
                const qint64 us = lav::av_rescale_q(ts, inAudio->time_base, AVRational{1, AV_TIME_BASE}) - s.startUs;
                audioStartSample = std::max<qint64>(0, us * audio.sampleRate / AV_TIME_BASE);
            }
        }
        // This is an upper bound that includes samples the resampler still holds; the count really
        // written is what swr_convert returns.
        const int room = lav::swr_get_out_samples(resample.get(), frame->nb_samples);
        if (room <= 0)
            return true;
        samples.resize(size_t(room));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int got = lav::swr_convert(resample.get(), out, room, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0)
            return true; // a frame that does not convert is left out
        return writer.writeAudio(samples.data(), got, audioStartSample, error);
    };

    if (!decodeSource(s, frame.get(), takeVideo, takeAudio))
        return false;
    return writer.finish(error);
}

} // namespace

OLMovieExportResult OLExportMovieMp4(const QString& source, const QString& target, const OLMovieExportOptions& options)
{
    OLMovieExportResult result;
    Source probe;
    if (!openSource(source, &probe, &result.error)) {
        QFile::remove(target);
        return result;
    }
    result.seconds = probe.seconds;
    // The lower limit keeps the divisions below finite when the duration is unknown and reported
    // as 0.
    const double seconds = std::max(0.5, probe.seconds);
    const qint64 audioBits = probe.audio ? options.audioBitRate : 0;
    // Closes the probe's file and decoders before the first pass opens the source again.
    probe = Source();

    // For 614400 bytes, 12 seconds and sound: 614400 * 8 * 0.90 / 12 = 368640 bits a second, less
    // 32000 for sound, leaves about 336640 for the video.
    qint64 rate = qint64(double(options.maxBytes) * 8 * kBudgetShare / seconds) - audioBits;
    rate = std::clamp(rate, kMinVideoBitRate, kMaxVideoBitRate);
    for (int pass = 1; pass <= options.maxPasses; ++pass) {
        result.passes = pass;
        result.videoBitRate = rate;
        if (!encodePass(source, target, options, rate, &result.error)) {
            QFile::remove(target);
            return result;
        }
        result.bytes = QFileInfo(target).size();
        if (result.bytes <= options.maxBytes) {
            result.ok = true;
            return result;
        }
        // Lower the video's share by the excess, and a little more.
        const double total = double(result.bytes) * 8 / seconds;
        // The excess is measured against the reduced budget, not the full limit. If 12 seconds at
        // 336640 gave 700000 bytes, the total is about 466667, the excess 98027, and the next rate
        // (336640 - 98027) * 0.95, about 226682.
        const double excess = total - double(options.maxBytes) * 8 * kBudgetShare / seconds;
        const qint64 lower = qint64((double(rate) - excess) * 0.95);
        // At the floor another pass would only repeat the same encoding.
        if (rate <= kMinVideoBitRate)
            break;
        // The min makes a retry at least a tenth lower even when the computed cut is small, unless
        // the floor stops it.
        rate = std::max(kMinVideoBitRate, std::min(lower, rate * 9 / 10));
    }
    QFile::remove(target);
    result.error = QStringLiteral("the movie does not fit in %1 bytes").arg(options.maxBytes);
    result.ok = false;
    return result;
}
