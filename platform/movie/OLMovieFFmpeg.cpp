#include "OLMovieFFmpeg.h"

#include <cmath>

namespace olmovie {

void quietLogs()
{
    static const bool once = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)once;
}

QString errorText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

InputPtr openMovie(const QString& path, QString* error)
{
    quietLogs();
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        *error = QStringLiteral("out of memory");
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
    raw->probesize = 5 * 1024 * 1024;
    raw->max_analyze_duration = 5 * AV_TIME_BASE;
    const QByteArray file = QByteArray("file:") + path.toUtf8();
    const int status = avformat_open_input(&raw, file.constData(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        *error = QStringLiteral("cannot open: %1").arg(errorText(status));
        return nullptr; // avformat_open_input frees the context on failure
    }
    InputPtr input(raw);
    const int info = avformat_find_stream_info(input.get(), nullptr);
    if (info < 0) {
        *error = QStringLiteral("no stream information: %1").arg(errorText(info));
        return nullptr;
    }
    return input;
}

int streamRotation(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise))
        return 0;
    // Nearest quarter turn, clockwise, in 0..359.
    const long quarter = std::lround(-counterClockwise / 90.0);
    return int(((quarter % 4) + 4) % 4) * 90;
}

CodecPtr openDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return nullptr;
    ctx->thread_count = 1;
    ctx->pkt_timebase = stream->time_base;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

QImage frameToImage(const AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0 || qint64(frame->width) * frame->height > kMaxPixels)
        return {};
    ScalePtr scale(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) != frame->height)
        return {};
    return image;
}

} // namespace olmovie
