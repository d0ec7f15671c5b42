/*
 * Encodes pictures and mono sound and interleaves both into one movie file. open() sets up the
 * container, the encoders and their streams and writes the header; writeVideo() and writeAudio()
 * then feed the encoders, and drain() moves finished packets into the file after each frame. Sound
 * passes through a FIFO first, because the encoder wants frames of a fixed size. finish() must
 * come last: it empties the FIFO and both encoders and writes the index, without which the movie
 * is incomplete. The other methods rely on a successful open().
 */
#include "OLMovieWriter.h"

#include <algorithm>
#include <cstring>

namespace olmovie {

namespace {

// Returns false in every case so that callers can return it directly. A status of 0 or more means
// there is no FFmpeg error to name, and the text stands alone. ERROR must not be null.
bool fail(QString* error, const QString& what, int status)
{
    *error = status < 0 ? QStringLiteral("%1: %2").arg(what, errorText(status)) : what;
    return false;
}

} // namespace

bool MovieWriter::open(const QString& path, const VideoSettings& video, const AudioSettings& audio, bool fastStart,
                       QString* error)
{
    quietLogs();
    m_fastStart = fastStart;
    const QByteArray file = path.toUtf8();
    AVFormatContext* raw = nullptr;
    // No format is named, so FFmpeg picks the container from the ending of the file name.
    int status = lav::avformat_alloc_output_context2(&raw, nullptr, nullptr, file.constData());
    if (status < 0 || !raw)
        return fail(error, QStringLiteral("no container for %1").arg(path), status);
    m_output.reset(raw);

    const AVCodec* h264 = lav::avcodec_find_encoder_by_name("libx264");
    if (!h264)
        return fail(error, QStringLiteral("libx264 is missing"), 0);
    m_video.reset(lav::avcodec_alloc_context3(h264));
    m_video->width = video.width;
    m_video->height = video.height;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->time_base = video.timeBase;
    m_video->framerate = video.frameRate;
    // A key picture comes at least every two seconds: at 30/1 the distance is 60 pictures.
    m_video->gop_size = video.frameRate.den > 0 ? 2 * video.frameRate.num / video.frameRate.den : 60;
    // Without B-frames the packets leave the encoder in display order.
    m_video->max_b_frames = 0;
    m_video->thread_count = 1;
    // Containers such as MP4 keep the codec's parameter sets in the file header instead of in the
    // packets. The flag has to be set before the encoder opens, because opening produces them.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    lav::av_opt_set(m_video->priv_data, "preset", video.preset, 0);
    lav::av_opt_set(m_video->priv_data, "profile", "main", 0);
    if (video.bitRate > 0) {
        m_video->bit_rate = video.bitRate;
        m_video->rc_max_rate = video.bitRate;
        m_video->rc_buffer_size = int(video.bitRate);
    } else {
        lav::av_opt_set_int(m_video->priv_data, "crf", video.crf, 0);
    }
    if ((status = lav::avcodec_open2(m_video.get(), h264, nullptr)) < 0)
        return fail(error, QStringLiteral("video encoder"), status);
    m_videoStream = lav::avformat_new_stream(m_output.get(), nullptr);
    if (!m_videoStream)
        return fail(error, QStringLiteral("out of memory"), 0);
    // This is a wish: writing the header may replace it with a time base the container prefers.
    // drain() therefore converts from the encoder's time base to the stream's.
    m_videoStream->time_base = video.timeBase;
    lav::avcodec_parameters_from_context(m_videoStream->codecpar, m_video.get());
    // The pictures are encoded as they come; the matrix just tells a player to turn them. It has
    // to be attached before the header is written. If it cannot be allocated, the movie is written
    // without a turn.
    if (video.rotation != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            lav::av_stream_new_side_data(m_videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (matrix)
            lav::av_display_rotation_set(matrix, double(video.rotation));
    }

    if (audio.enabled) {
        const AVCodec* aac = lav::avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return fail(error, QStringLiteral("no AAC encoder"), 0);
        m_audio.reset(lav::avcodec_alloc_context3(aac));
        // Planar float with one channel is a single plane of floats, the layout that writeAudio()
        // receives and the FIFO stores.
        m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audio->sample_rate = audio.sampleRate;
        m_audio->time_base = AVRational{1, audio.sampleRate};
        m_audio->bit_rate = audio.bitRate;
        lav::av_channel_layout_default(&m_audio->ch_layout, 1);
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((status = lav::avcodec_open2(m_audio.get(), aac, nullptr)) < 0)
            return fail(error, QStringLiteral("audio encoder"), status);
        m_audioStream = lav::avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioStream)
            return fail(error, QStringLiteral("out of memory"), 0);
        m_audioStream->time_base = m_audio->time_base;
        lav::avcodec_parameters_from_context(m_audioStream->codecpar, m_audio.get());
        // Room for four encoder frames is a starting size; the FIFO grows when a longer block is
        // written.
        m_fifo.reset(lav::av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, m_audio->frame_size * 4));
    }

    // The file is opened after both encoders, so a missing or refused encoder leaves the path
    // untouched.
    if ((status = lav::avio_open(&m_output->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(error, QStringLiteral("cannot write %1").arg(path), status);
    AVDictionary* options = nullptr;
    if (fastStart)
        lav::av_dict_set(&options, "movflags", "+faststart", 0);
    // Options the muxer has used are taken out of the dictionary and the rest stay in it, so it is
    // freed on success and failure alike.
    status = lav::avformat_write_header(m_output.get(), &options);
    lav::av_dict_free(&options);
    if (status < 0)
        return fail(error, QStringLiteral("movie header"), status);
    return true;
}

// The size is read from the video encoder, so open() must have succeeded. Returns null when the
// buffers cannot be allocated.
FramePtr MovieWriter::makePicture() const
{
    FramePtr frame(lav::av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_video->width;
    frame->height = m_video->height;
    if (lav::av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

bool MovieWriter::drain(AVCodecContext* codec, AVStream* stream, QString* error)
{
    PacketPtr packet(lav::av_packet_alloc());
    while (true) {
        // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both end the
        // loop as success.
        const int got = lav::avcodec_receive_packet(codec, packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return fail(error, QStringLiteral("encoding"), got);
        // Each picture lasts one frame, so a movie without sound ends after its last picture, not at its start.
        if (packet->duration <= 0 && codec == m_video.get() && codec->framerate.num > 0)
            packet->duration = lav::av_rescale_q(1, av_inv_q(codec->framerate), codec->time_base);
        // Converts time stamps and duration together, so the duration above must be set in the
        // encoder's time base first. From 1/30 to 1/15360, a time stamp of 2 becomes 1024.
        lav::av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so it can be used
        // for the next round.
        const int written = lav::av_interleaved_write_frame(m_output.get(), packet.get());
        if (written < 0)
            return fail(error, QStringLiteral("writing"), written);
    }
}

bool MovieWriter::writeVideo(AVFrame* picture, QString* error)
{
    // Encoder and muxer need rising time stamps. Pictures stamped 5, 5, 6 go out as 5, 6, 7; the
    // caller's frame is changed.
    if (m_lastVideoPts != AV_NOPTS_VALUE && picture->pts <= m_lastVideoPts)
        picture->pts = m_lastVideoPts + 1;
    m_lastVideoPts = picture->pts;
    // A picture type left on the frame would force the encoder's choice, for example a key
    // picture; this leaves the choice to the encoder.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    const int sent = lav::avcodec_send_frame(m_video.get(), picture);
    if (sent < 0)
        return fail(error, QStringLiteral("video encoder"), sent);
    return drain(m_video.get(), m_videoStream, error);
}

// Takes full frames from the FIFO and leaves the remainder for the next call; FLUSH also sends
// that remainder as a short last frame. With 2500 samples and a frame size of 1024, two frames go
// out and 452 samples wait.
bool MovieWriter::encodeAudioFrames(bool flush, QString* error)
{
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    while (lav::av_audio_fifo_size(m_fifo.get()) >= frameSize || (flush && lav::av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int n = std::min(frameSize, lav::av_audio_fifo_size(m_fifo.get()));
        FramePtr frame(lav::av_frame_alloc());
        frame->nb_samples = n;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_audio->sample_rate;
        lav::av_channel_layout_copy(&frame->ch_layout, &m_audio->ch_layout);
        if (lav::av_frame_get_buffer(frame.get(), 0) < 0)
            return fail(error, QStringLiteral("out of memory"), 0);
        lav::av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), n);
        // Time stamps count samples, as the encoder's time base is one sample.
        frame->pts = m_nextAudioPts;
        m_nextAudioPts += n;
        const int sent = lav::avcodec_send_frame(m_audio.get(), frame.get());
        if (sent < 0)
            return fail(error, QStringLiteral("audio encoder"), sent);
        if (!drain(m_audio.get(), m_audioStream, error))
            return false;
    }
    return true;
}

bool MovieWriter::writeAudio(const float* samples, int count, qint64 startSample, QString* error)
{
    if (!m_audio || count <= 0)
        return true;
    // START_SAMPLE counts on the first call with samples and is ignored later: sound is taken as
    // continuous, so a caller must write silence for a gap. Negative starts become 0.
    if (m_nextAudioPts == AV_NOPTS_VALUE)
        m_nextAudioPts = std::max<qint64>(0, startSample);
    void* planes[1] = {const_cast<float*>(samples)};
    if (lav::av_audio_fifo_write(m_fifo.get(), planes, count) < count)
        return fail(error, QStringLiteral("out of memory"), 0);
    return encodeAudioFrames(false, error);
}

bool MovieWriter::finish(QString* error)
{
    // A null frame tells the encoder that no more input follows, so drain() gets the delayed
    // packets up to EOF.
    int status = lav::avcodec_send_frame(m_video.get(), nullptr);
    if (status < 0 || !drain(m_video.get(), m_videoStream, error))
        return status < 0 ? fail(error, QStringLiteral("video flush"), status) : false;
    if (m_audio) {
        if (m_nextAudioPts == AV_NOPTS_VALUE)
            m_nextAudioPts = 0;
        // The remainder has to go in before the null frame, after which the encoder takes no more
        // sound.
        if (!encodeAudioFrames(true, error))
            return false;
        status = lav::avcodec_send_frame(m_audio.get(), nullptr);
        if (status < 0 || !drain(m_audio.get(), m_audioStream, error))
            return status < 0 ? fail(error, QStringLiteral("audio flush"), status) : false;
    }
    // The muxer writes out packets it still holds, then the index, so the file may be closed only
    // afterwards.
    status = lav::av_write_trailer(m_output.get());
    if (status < 0)
        return fail(error, QStringLiteral("movie index"), status);
    lav::avio_closep(&m_output->pb);
    return true;
}

} // namespace olmovie
