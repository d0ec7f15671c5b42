/*
 * Reads what a preview of a recorded movie needs: its first picture turned upright, its size,
 * duration and whether it has sound. OLReadMovieInfo takes the facts from the container first,
 * then firstPicture moves through the same open input, decoding only until one picture comes out.
 */
#include "OLMovieFile.h"

#include "OLMovieFFmpeg.h"

#include <QTransform>

using namespace olmovie;

namespace {

// A broken stream may never give a picture: stop after this many packets of the video stream.
constexpr int kMaxVideoPackets = 300;

// Each turn sends at most one video packet and asks for one picture. Decoders may need several
// packets before the first picture, so an empty answer just leads to the next turn.
QImage firstPicture(AVFormatContext* input, int videoIndex, QString* error)
{
    CodecPtr decoder = openDecoder(input->streams[videoIndex]);
    if (!decoder) {
        *error = QStringLiteral("no decoder for the video track");
        return {};
    }
    PacketPtr packet(lav::av_packet_alloc());
    FramePtr frame(lav::av_frame_alloc());
    if (!packet || !frame)
        return {};
    int videoPackets = 0;
    bool draining = false;
    while (true) {
        if (!draining) {
            const int read = lav::av_read_frame(input, packet.get());
            if (read < 0) {
                // At the end of the file the decoder may still hold a picture, and the null packet
                // makes it give it up.
                draining = true;
                lav::avcodec_send_packet(decoder.get(), nullptr);
            } else if (packet->stream_index != videoIndex) {
                lav::av_packet_unref(packet.get());
                continue;
            } else {
                const int sent = lav::avcodec_send_packet(decoder.get(), packet.get());
                lav::av_packet_unref(packet.get());
                // Missing room or damaged data is survivable; another send error allows one last
                // request for a picture and then ends the loop.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    draining = true;
                // Other streams' packets are not counted. The 301st video packet ends the search
                // before its picture is asked for.
                if (++videoPackets > kMaxVideoPackets)
                    break;
            }
        }
        const int got = lav::avcodec_receive_frame(decoder.get(), frame.get());
        if (got == 0)
            return frameToImage(frame.get());
        // Draining gives only what is left; before that an error is one bad packet, and the packet count bounds
        // how many are tried.
        if (got == AVERROR_EOF || draining)
            break;
    }
    *error = QStringLiteral("no decodable picture");
    return {};
}

} // namespace

OLMovieInfo OLReadMovieInfo(const QString& path)
{
    OLMovieInfo info;
    InputPtr input = openMovie(path, &info.error);
    if (!input)
        return info;
    const int videoIndex = lav::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        info.error = QStringLiteral("no video track");
        return info;
    }
    // Tells that a sound track exists, not that it can be decoded.
    info.hasAudio = lav::av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    const AVStream* video = input->streams[videoIndex];
    info.rotation = streamRotation(video);
    // The container's duration is already in microseconds. The video track's own is the fallback
    // and needs converting; if neither is known, the field keeps its default.
    if (input->duration > 0)
        info.durationUs = input->duration;
    else if (video->duration > 0 && video->time_base.den > 0)
        info.durationUs = lav::av_rescale_q(video->duration, video->time_base, AVRational{1, AV_TIME_BASE});

    QImage picture = firstPicture(input.get(), videoIndex, &info.error);
    // Clears the values already filled in, so a failed read does not report a duration or turn
    // without a picture.
    if (picture.isNull()) {
        info.durationUs = 0;
        info.rotation = 0;
        return info;
    }
    // Qt's rotate turns clockwise on an image, the same sense as the stored turn. Width and height
    // are taken afterwards: 640 x 480 with a turn of 90 is reported as 480 x 640.
    if (info.rotation != 0)
        picture = picture.transformed(QTransform().rotate(info.rotation));
    info.firstFrame = picture;
    info.width = picture.width();
    info.height = picture.height();
    info.error.clear();
    return info;
}
