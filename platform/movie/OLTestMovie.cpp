/*
 * Draws numbered pictures and writes them with a matching tone through MovieWriter.
 * OLWriteTestMovie() asks OLTestMoviePicture() for each picture, converts it to yuv420p in one
 * reused frame, and writes the sound up to the end of that picture before going on, so both tracks
 * advance together. The pictures depend on their number, size and scene alone, which makes them
 * repeatable.
 */
#include "OLTestMovie.h"

#include "OLMovieWriter.h"

#include <QPainter>

#include <cmath>
#include <vector>

using namespace olmovie;

QImage OLTestMoviePicture(int n, int width, int height, const QImage& scene)
{
    // The scene is scaled to cover the frame and cut at its centre: 800 x 600 for a 640 x 360
    // frame becomes 640 x 480 and loses 60 rows at top and bottom. N has no effect here.
    if (!scene.isNull()) {
        const QImage filled = scene.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return filled.copy((filled.width() - width) / 2, (filled.height() - height) / 2, width, height)
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red moves by 3 levels per picture and wraps at 256. The max() avoids a division by
            // zero for a picture one pixel wide.
            const int r = (x * 255 / std::max(1, width - 1) + n * 3) & 0xff;
            const int g = (y * 255 / std::max(1, height - 1)) & 0xff;
            const int stripe = ((x + y + n) / 3) % 2 ? 24 : 0;
            line[x] = qRgb(r, std::min(255, g + stripe), (128 + stripe * 2 + n) & 0xff);
        }
    }
    QPainter painter(&image);
    const int side = std::max(8, height / 4);
    const int travel = std::max(1, width - side);
    // The square runs to the right edge and back. At 640 x 480, side is 120 and travel 520;
    // picture 100 gives 700, past the turning point, so it is drawn at 1040 - 700 = 340.
    const int x = (n * 7) % (2 * travel);
    painter.fillRect(x < travel ? x : 2 * travel - x, height / 2 - side / 2, side, side, QColor(250, 250, 240));
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, height / 12));
    painter.setFont(font);
    painter.drawText(QRect(4, 4, width / 2, height / 6), Qt::AlignLeft | Qt::AlignTop, QString::number(n));
    return image;
}

namespace {

// RGB32 picture into the writer's yuv420p frame (BT.601, limited range).
void fillPicture(const QImage& image, AVFrame* frame)
{
    ScalePtr scale(lav::sws_getContext(image.width(), image.height(), AV_PIX_FMT_RGB32, frame->width, frame->height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    const uint8_t* src[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    // The encoder may still refer to the previous picture in these buffers.
    lav::av_frame_make_writable(frame);
    lav::sws_scale(scale.get(), src, stride, 0, image.height(), frame->data, frame->linesize);
}

} // namespace

bool OLWriteTestMovie(const QString& path, const OLTestMovieSpec& spec, QString* error)
{
    QString ignored;
    // The writer stores its messages through this pointer without a null check, so a caller's null
    // is replaced by a local string.
    QString* err = error ? error : &ignored;
    VideoSettings video;
    // yuv420p needs even sides; 641 becomes 640.
    video.width = spec.width & ~1;
    video.height = spec.height & ~1;
    video.frameRate = AVRational{spec.fps, 1};
    video.timeBase = AVRational{1, spec.fps};
    video.crf = 20;
    video.preset = "ultrafast";
    video.rotation = spec.rotation;
    AudioSettings audio;
    audio.enabled = spec.withTone;
    audio.bitRate = 96000;
    MovieWriter writer;
    if (!writer.open(path, video, audio, false, err))
        return false;
    const int frames = int(std::lround(spec.seconds * spec.fps));
    FramePtr picture = writer.makePicture();
    if (!picture) {
        *err = QStringLiteral("out of memory");
        return false;
    }
    std::vector<float> tone;
    qint64 sample = 0;
    for (int n = 0; n < frames; ++n) {
        fillPicture(OLTestMoviePicture(n, video.width, video.height, spec.scene), picture.get());
        picture->pts = n;
        if (!writer.writeVideo(picture.get(), err))
            return false;
        if (audio.enabled) {
            // Enough samples to reach the end of this picture's time.
            const qint64 until = qint64(n + 1) * audio.sampleRate / spec.fps;
            // Counting from the running total keeps fractions from being lost: at 24 pictures a
            // second the blocks hold 1837 and 1838 samples in turn, not 1837.5. The sine uses the
            // same total, so the tone has no jump between blocks.
            tone.resize(size_t(until - sample));
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = 0.3f * float(std::sin(2 * M_PI * 440.0 * double(sample + qint64(i)) / audio.sampleRate));
            if (!writer.writeAudio(tone.data(), int(tone.size()), 0, err))
                return false;
            sample = until;
        }
    }
    return writer.finish(err);
}
