/*
 * Opens movies with FFmpeg and decodes them for the other movie code. openSource builds a Source
 * from openMovie, openDecoder and streamRotation, and decodeSource then pulls packets from it and
 * passes the decoded frames to callbacks. frameToImage and openMonoResampler convert such frames
 * to a Qt image or prepare their conversion to mono sound. FFmpeg objects are handed back in
 * owning pointers, so an early return releases what was already opened.
 */
#include "OLMovieFFmpeg.h"

#include <algorithm>
#include <cmath>

namespace olmovie {

void quietLogs()
{
    // The static's initializer runs once, even when several threads arrive together.
    static const bool once = [] {
        lav::av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)once;
}

QString errorText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    lav::av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

InputPtr openMovie(const QString& path, QString* error)
{
    quietLogs();
    // The context is allocated by hand because the probing limits below must be set before the
    // file is opened.
    AVFormatContext* raw = lav::avformat_alloc_context();
    if (!raw) {
        *error = QStringLiteral("out of memory");
        return nullptr;
    }
    AVDictionary* options = nullptr;
    lav::av_dict_set(&options, "protocol_whitelist", "file", 0);
    lav::av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
    // Bounds what is read to find the streams: 5 MiB, or 5 seconds of the movie.
    raw->probesize = 5 * 1024 * 1024;
    raw->max_analyze_duration = 5 * AV_TIME_BASE;
    // The explicit prefix keeps a colon in the path from being read as the name of another
    // protocol.
    const QByteArray file = QByteArray("file:") + path.toUtf8();
    const int status = lav::avformat_open_input(&raw, file.constData(), nullptr, &options);
    // Opening leaves the entries it did not use in the dictionary, which still belongs to this
    // function.
    lav::av_dict_free(&options);
    if (status < 0) {
        *error = QStringLiteral("cannot open: %1").arg(errorText(status));
        return nullptr; // avformat_open_input frees the context on failure
    }
    // From here the owner closes the context, so the failure below needs no cleanup of its own.
    InputPtr input(raw);
    const int info = lav::avformat_find_stream_info(input.get(), nullptr);
    if (info < 0) {
        *error = QStringLiteral("no stream information: %1").arg(errorText(info));
        return nullptr;
    }
    return input;
}

int streamRotation(const AVStream* stream)
{
    const uint8_t* matrix = lav::av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double counterClockwise = lav::av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A degenerate matrix yields no angle (NaN), which could not be rounded.
    if (!std::isfinite(counterClockwise))
        return 0;
    // Nearest quarter turn, clockwise, in 0..359.
    const long quarter = std::lround(-counterClockwise / 90.0);
    // FFmpeg's angle is counter-clockwise, hence the minus above. -90 gives quarter 1 and 90
    // degrees; +90 gives quarter -1, and since % keeps the sign in C++, adding 4 makes it 3, so
    // 270 degrees.
    return int(((quarter % 4) + 4) % 4) * 90;
}

CodecPtr openDecoder(const AVStream* stream)
{
    const AVCodec* codec = lav::avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr ctx(lav::avcodec_alloc_context3(codec));
    if (!ctx || lav::avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return nullptr;
    ctx->thread_count = 1;
    // Tells the decoder the unit of the packets' timestamps, which it does not learn from the
    // codec parameters.
    ctx->pkt_timebase = stream->time_base;
    if (lav::avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

QImage frameToImage(const AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0 || qint64(frame->width) * frame->height > kMaxPixels)
        return {};
    // Input and output sizes are equal, so only the pixel format is converted.
    ScalePtr scale(lav::sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                  frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // RGB32 is one packed plane; the other three entries stay empty. The row length comes from the
    // image, which decides its own padding.
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    // Fewer rows than the height would leave part of the image unset, so that counts as failure.
    if (lav::sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) != frame->height)
        return {};
    return image;
}

bool openSource(const QString& path, Source* s, QString* error)
{
    s->input = openMovie(path, error);
    if (!s->input)
        return false;
    s->videoIndex = lav::av_find_best_stream(s->input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->videoIndex < 0) {
        *error = QStringLiteral("no video track");
        return false;
    }
    const AVStream* video = s->input->streams[s->videoIndex];
    const AVCodecParameters* par = video->codecpar;
    // Checked on the container's figures before a decoder is opened. A decoded frame can still
    // have another size, which is why users of frames test it again. The product is widened first
    // so that it cannot overflow an int.
    if (par->width <= 0 || par->height <= 0 || qint64(par->width) * par->height > kMaxPixels) {
        *error = QStringLiteral("unusable picture size");
        return false;
    }
    s->video = openDecoder(video);
    if (!s->video) {
        *error = QStringLiteral("no decoder for the video track");
        return false;
    }
    s->audioIndex = lav::av_find_best_stream(s->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s->audioIndex >= 0)
        s->audio = openDecoder(s->input->streams[s->audioIndex]);
    // Keeps index and decoder in agreement: audioIndex is -1 exactly when there is no sound
    // decoder. No packet carries stream index -1, so decodeSource then passes over the sound, and
    // the movie still opens.
    if (!s->audio)
        s->audioIndex = -1;
    s->rotation = streamRotation(video);
    // An unknown duration is negative in FFmpeg and becomes 0 here.
    s->seconds = s->input->duration > 0 ? double(s->input->duration) / AV_TIME_BASE : 0;
    s->startUs = s->input->start_time != AV_NOPTS_VALUE ? s->input->start_time : 0;
    return true;
}

bool decodeSource(Source& s, AVFrame* frame, const std::function<bool()>& onVideo,
                  const std::function<bool()>& onAudio)
{
    PacketPtr packet(lav::av_packet_alloc());
    if (!packet)
        return false;
    // Takes every frame the decoder has ready, since one packet can give none or several. The
    // frame is unreferenced after the callback whatever it answered; a callback that wants to keep
    // the data must take its own reference or copy.
    auto receive = [&](AVCodecContext* codec) -> bool {
        const bool isVideo = codec == s.video.get();
        while (lav::avcodec_receive_frame(codec, frame) == 0) {
            const bool ok = isVideo ? onVideo() : onAudio();
            lav::av_frame_unref(frame);
            if (!ok)
                return false;
        }
        return true;
    };
    // Ends at the first negative status, so a read error in mid-file ends the movie like its
    // normal end, and what was decoded before it stands.
    while (lav::av_read_frame(s.input.get(), packet.get()) >= 0) {
        AVCodecContext* codec = packet->stream_index == s.videoIndex   ? s.video.get()
                                : packet->stream_index == s.audioIndex ? s.audio.get()
                                                                       : nullptr;
        // The send status is ignored: a damaged packet just gives no frame, and decoding goes on
        // with the next. Because the decoder is emptied after each packet, it has room for the
        // following one.
        if (codec)
            lav::avcodec_send_packet(codec, packet.get());
        lav::av_packet_unref(packet.get());
        if (codec && !receive(codec))
            return false;
    }
    // A null packet starts draining: it releases the pictures the decoder held back for
    // reordering, which would otherwise be missing from the end.
    lav::avcodec_send_packet(s.video.get(), nullptr);
    if (!receive(s.video.get()))
        return false;
    if (s.audio) {
        lav::avcodec_send_packet(s.audio.get(), nullptr);
        if (!receive(s.audio.get()))
            return false;
    }
    return true;
}

ResamplePtr openMonoResampler(const AVFrame* frame, const AVCodecContext* decoder, int rate)
{
    SwrContext* raw = nullptr;
    // Zeroed first: the copy below frees what its target holds, so an unset layout would free garbage.
    AVChannelLayout mono{};
    lav::av_channel_layout_default(&mono, 1);
    AVChannelLayout in{};
    // A frame without a channel count falls back to the decoder's, and to one channel if that is 0
    // as well.
    if (frame->ch_layout.nb_channels > 0)
        lav::av_channel_layout_copy(&in, &frame->ch_layout);
    else
        lav::av_channel_layout_default(&in, std::max(1, decoder ? decoder->ch_layout.nb_channels : 1));
    const int made = lav::swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, rate, &in, AVSampleFormat(frame->format),
                                         frame->sample_rate, 0, nullptr);
    // The resampler has its own copy of the layout by now, so this one is freed on success and
    // failure alike.
    lav::av_channel_layout_uninit(&in);
    if (made < 0 || !raw || lav::swr_init(raw) < 0) {
        lav::swr_free(&raw);
        return nullptr;
    }
    return ResamplePtr(raw);
}

} // namespace olmovie
