/*
 * Opens the segments, chooses one square size for them and re-encodes their pictures and sound,
 * one after another, through a single MovieWriter. merge() gives each segment a slot counted in
 * whole pictures and samples; appendSegment() decodes into that slot, with Squarer shaping the
 * pictures. One square frame is shared by all segments and keeps its contents after a write, so it
 * can be written again to fill gaps. The writer must finish before probeMerged() reads the file
 * back, and a failure at any stage removes the target.
 */
#include "OLMovieMerge.h"

#include "Base/OLLog.h"
#include "OLMovieWriter.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace olmovie;

namespace {

constexpr int kFps = 30;
constexpr int kSampleRate = 44100;
constexpr qint64 kAudioBitRate = 64000;
constexpr int kCrf = 23;

// Copies the SIDE x SIDE square at (X0, Y0) of plane SRC into DST, turned clockwise by ROTATION degrees.
void copyTurned(const uint8_t* src, int srcStride, int x0, int y0, uint8_t* dst, int dstStride, int side,
                int rotation)
{
    // The turn is done by picking a source sample for each target sample, one byte each. For side
    // 4 and 90 degrees, last is 3 and out(0, 0) comes from in(0, 3): the bottom left corner moves
    // to the top left, which is a clockwise turn.
    const int last = side - 1;
    for (int y = 0; y < side; ++y) {
        uint8_t* out = dst + qint64(y) * dstStride;
        switch (rotation) {
        case 90: // out(x, y) = in(y, last - x)
            for (int x = 0; x < side; ++x)
                out[x] = src[qint64(y0 + last - x) * srcStride + x0 + y];
            break;
        case 180:
            for (int x = 0; x < side; ++x)
                out[x] = src[qint64(y0 + last - y) * srcStride + x0 + last - x];
            break;
        case 270: // out(x, y) = in(last - y, x)
            for (int x = 0; x < side; ++x)
                out[x] = src[qint64(y0 + x) * srcStride + x0 + last - y];
            break;
        default:
            std::memcpy(out, src + qint64(y0 + y) * srcStride + x0, size_t(side));
            break;
        }
    }
}

// Turns decoded pictures into the square: scaled to cover it, cut at the centre, turned upright.
class Squarer {
public:
    Squarer(int side, int rotation) : m_side(side), m_rotation(rotation) {}

    // Returns false for a picture that cannot be used, before anything is copied into SQUARE, so
    // appendSegment() can go on holding the previous picture.
    bool take(const AVFrame* frame, AVFrame* square)
    {
        if (frame->width <= 0 || frame->height <= 0 || qint64(frame->width) * frame->height > kMaxPixels)
            return false;
        // The scaler and its target frame are kept between pictures and rebuilt when the input
        // size or format changes. If no scaler could be made, m_scale stays null and the next
        // picture tries again.
        if (!m_scale || frame->width != m_inW || frame->height != m_inH || frame->format != m_inFormat) {
            m_inW = frame->width;
            m_inH = frame->height;
            m_inFormat = frame->format;
            // The smaller input side is brought to m_side and the larger one follows. With side
            // 480, a 1280 x 720 picture gives cover 0.667, a width of 853 made even as 852, and a
            // height of 480. The max() keeps rounding from making the picture smaller than the
            // square, which would let copyTurned() read outside it.
            const double cover = double(m_side) / std::min(m_inW, m_inH);
            m_w = std::max(m_side, int(std::lround(m_inW * cover)) & ~1);
            m_h = std::max(m_side, int(std::lround(m_inH * cover)) & ~1);
            m_scale.reset(lav::sws_getContext(m_inW, m_inH, AVPixelFormat(m_inFormat), m_w, m_h, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
            m_scaled.reset(lav::av_frame_alloc());
            if (!m_scaled)
                return false;
            m_scaled->format = AV_PIX_FMT_YUV420P;
            m_scaled->width = m_w;
            m_scaled->height = m_h;
            if (lav::av_frame_get_buffer(m_scaled.get(), 0) < 0) {
                m_scaled.reset();
                return false;
            }
        }
        // The encoder may still hold a reference to the buffers of the square sent last; making it
        // writable gives it its own copy before it is overwritten.
        if (!m_scale || !m_scaled || lav::av_frame_make_writable(square) < 0)
            return false;
        lav::sws_scale(m_scale.get(), frame->data, frame->linesize, 0, frame->height, m_scaled->data,
                  m_scaled->linesize);
        // The cut starts at even offsets because the chroma planes have half the resolution: 852
        // wide and side 480 give x0 = 186, which is exactly 93 in the chroma planes. An odd offset
        // would shift colour against brightness.
        const int x0 = ((m_w - m_side) / 2) & ~1;
        const int y0 = ((m_h - m_side) / 2) & ~1;
        copyTurned(m_scaled->data[0], m_scaled->linesize[0], x0, y0, square->data[0], square->linesize[0], m_side,
                   m_rotation);
        for (int plane = 1; plane < 3; ++plane)
            copyTurned(m_scaled->data[plane], m_scaled->linesize[plane], x0 / 2, y0 / 2, square->data[plane],
                       square->linesize[plane], m_side / 2, m_rotation);
        return true;
    }

private:
    int m_side;
    int m_rotation;
    ScalePtr m_scale;
    FramePtr m_scaled;
    // The input size and format the scaler was built for, then the scaled size before the cut.
    int m_inW = 0, m_inH = 0, m_inFormat = -1, m_w = 0, m_h = 0;
};

// One segment's pictures and sound, appended to the merged movie from picture NEXTPICTURE on (its slot is
// SLOTPICTURES long; the last picture is held to fill it, pictures beyond it are dropped). Its sound, or silence,
// fills SLOTSAMPLES.
bool appendSegment(Source& s, int side, MovieWriter& writer, AVFrame* square, qint64* nextPicture,
                   qint64 slotPictures, bool withAudio, qint64 slotSamples, QString* error)
{
    const AVStream* inVideo = s.input->streams[s.videoIndex];
    Squarer squarer(side, s.rotation);
    const qint64 first = *nextPicture;
    const qint64 end = first + slotPictures;
    // Time stamp of the segment's first picture. Times are taken relative to it, so a segment
    // whose stamps do not begin at 0 still starts at the beginning of its slot.
    qint64 zeroTs = AV_NOPTS_VALUE;
    bool havePicture = false;
    ResamplePtr resample;
    std::vector<float> sound;
    std::vector<float> chunk;

    FramePtr frame(lav::av_frame_alloc());
    if (!frame) {
        *error = QStringLiteral("out of memory");
        return false;
    }

    auto writePicture = [&](qint64 index) -> bool {
        square->pts = index;
        return writer.writeVideo(square, error);
    };
    auto takeVideo = [&]() -> bool {
        qint64 ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        // A picture without any time is placed at the segment's start. It is therefore used if
        // nothing has been written for this segment yet, and dropped by the index check otherwise.
        if (ts == AV_NOPTS_VALUE)
            ts = zeroTs == AV_NOPTS_VALUE ? 0 : zeroTs;
        if (zeroTs == AV_NOPTS_VALUE)
            zeroTs = ts;
        const double at = std::max(0.0, double(ts - zeroTs) * av_q2d(inVideo->time_base));
        // Pictures are moved to the nearest place in the fixed 30 per second grid. With a time
        // base of 1/600, a picture 50 ticks after the first is at 0.083 s, so its index is first +
        // 2 (2.5 would be the next border). A faster source loses pictures here, a slower one gets
        // held ones.
        const qint64 index = first + qint64(std::lround(at * kFps));
        if (index >= end || index < *nextPicture)
            return true; // beyond the slot, or a second picture for the same place
        // Hold the previous picture over a gap.
        while (havePicture && *nextPicture < index)
            if (!writePicture((*nextPicture)++))
                return false;
        // This must come after the holding loop, since it overwrites the square that the loop
        // repeats.
        if (!squarer.take(frame.get(), square))
            return true; // a picture that does not convert is left out
        havePicture = true;
        *nextPicture = index;
        return writePicture((*nextPicture)++);
    };
    auto takeAudio = [&]() -> bool {
        if (!withAudio)
            return true;
        // The resampler is opened from the first decoded sound frame and then kept, because it
        // carries state from one frame to the next.
        if (!resample)
            resample = openMonoResampler(frame.get(), s.audio.get(), kSampleRate);
        if (!resample)
            return true; // sound that cannot be read is silence
        // This is an upper bound that includes samples still buffered in the resampler;
        // swr_convert() returns the count really written, and just that many are kept.
        const int room = lav::swr_get_out_samples(resample.get(), frame->nb_samples);
        if (room <= 0)
            return true;
        chunk.resize(size_t(room));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
        const int got = lav::swr_convert(resample.get(), out, room, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (got > 0)
            sound.insert(sound.end(), chunk.begin(), chunk.begin() + got);
        return true;
    };
    if (!decodeSource(s, frame.get(), takeVideo, takeAudio))
        return false;
    // Hold the last picture to the end of the slot.
    while (havePicture && *nextPicture < end)
        if (!writePicture((*nextPicture)++))
            return false;
    if (!havePicture)
        *nextPicture = end; // a segment without a single usable picture keeps its time
    // The sound is gathered for the whole segment and then padded or cut to the slot, so the next
    // segment's sound starts level with its pictures. The start sample 0 matters for the first
    // write alone; later writes continue the writer's own count.
    if (withAudio) {
        sound.resize(size_t(std::max<qint64>(0, slotSamples)), 0.0f); // silence when short or absent
        if (!writer.writeAudio(sound.data(), int(sound.size()), 0, error))
            return false;
    }
    return true;
}

// The merged movie read back: an MPEG-4 file (not a QuickTime one) with pictures, and its length.
bool probeMerged(const QString& path, double expectedSeconds, OLMovieMergeResult* result)
{
    Source check;
    if (!openSource(path, &check, &result->error))
        return false;
    // The demuxer reports the file's brand as metadata. A file without one is refused as well as a
    // QuickTime one.
    const AVDictionaryEntry* brand = lav::av_dict_get(check.input->metadata, "major_brand", nullptr, 0);
    if (!brand || qstrcmp(brand->value, "qt  ") == 0) {
        result->error = QStringLiteral("the merged file is no MPEG-4 movie");
        return false;
    }
    // These are filled in before the length check, so the result still shows them when the length
    // is wrong.
    result->seconds = check.seconds;
    result->hasAudio = check.audioIndex >= 0;
    if (std::fabs(check.seconds - expectedSeconds) > kOLMovieMergeTolerance) {
        result->error = QStringLiteral("the merged movie lasts %1 s, %2 s were recorded")
                            .arg(check.seconds, 0, 'f', 2)
                            .arg(expectedSeconds, 0, 'f', 2);
        return false;
    }
    return true;
}

bool merge(const QStringList& segments, const QString& target, double expectedSeconds, OLMovieMergeResult* result)
{
    std::vector<Source> sources;
    int maxW = 0, maxH = 0;
    bool anySound = false;
    for (const QString& path : segments) {
        // Each source stays open from here until the merge ends, since the common size and the
        // need for a sound track must be known before the writer opens.
        Source s;
        QString why;
        if (!openSource(path, &s, &why)) {
            OLLog(OLLogLevelError, QStringLiteral("segment left out of the merge: %1").arg(why));
            continue;
        }
        const AVCodecParameters* par = s.input->streams[s.videoIndex]->codecpar;
        maxW = std::max(maxW, par->width);
        maxH = std::max(maxH, par->height);
        anySound = anySound || s.audio != nullptr;
        sources.push_back(std::move(s));
    }
    if (sources.empty()) {
        result->error = QStringLiteral("no segment opens as a movie");
        return false;
    }
    // Segments of 640 x 480 and 320 x 240 give a side of 480. The side is made even, as yuv420p
    // halves it for chroma, and is at least 2.
    const int side = std::max(2, std::min(maxW, maxH) & ~1);
    result->side = side;

    VideoSettings video;
    video.width = side;
    video.height = side;
    // With a time base of one picture, a time stamp is simply the picture's index in the merged
    // movie.
    video.timeBase = AVRational{1, kFps};
    video.frameRate = AVRational{kFps, 1};
    video.crf = kCrf;
    AudioSettings audio;
    audio.enabled = anySound;
    audio.sampleRate = kSampleRate;
    audio.bitRate = kAudioBitRate;
    MovieWriter writer;
    if (!writer.open(target, video, audio, true, &result->error))
        return false;
    FramePtr square = writer.makePicture();
    if (!square) {
        result->error = QStringLiteral("out of memory");
        return false;
    }
    qint64 nextPicture = 0;
    double cursor = 0;
    qint64 samples = 0;
    for (Source& s : sources) {
        // Slots end on whole pictures and samples of the running total, so rounding never adds up.
        const double seconds = std::max(0.0, s.seconds);
        // Two segments of 1.01 s end at 30.3 and 60.6 pictures, rounded to 30 and 61, so the
        // second slot has 31 pictures. Rounding each length alone would give 60. appendSegment()
        // leaves nextPicture at the end of its slot, so the difference passed on is the length of
        // the next one.
        const qint64 endPicture = qint64(std::lround((cursor + seconds) * kFps));
        const qint64 endSample = qint64(std::lround((cursor + seconds) * kSampleRate));
        if (!appendSegment(s, side, writer, square.get(), &nextPicture, endPicture - nextPicture, anySound,
                           endSample - samples, &result->error))
            return false;
        cursor += seconds;
        samples = endSample;
        ++result->segments;
    }
    if (!writer.finish(&result->error))
        return false;
    return probeMerged(target, expectedSeconds, result);
}

} // namespace

OLMovieMergeResult OLMergeMovieSegments(const QStringList& segments, const QString& target, double expectedSeconds)
{
    OLMovieMergeResult result;
    result.ok = merge(segments, target, expectedSeconds, &result);
    if (!result.ok) {
        OLLog(OLLogLevelError, QStringLiteral("merge failed: %1").arg(result.error));
        // merge() has returned, so its writer and sources are already destroyed. A target left
        // from before is removed too, even when no segment could be opened.
        QFile::remove(target);
    }
    return result;
}
