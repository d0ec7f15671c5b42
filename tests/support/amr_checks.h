#pragma once
// Checks of voice-message files: FFmpeg's own AMR-NB decoder reads our files, and a correlation tells how
// closely one decoded signal follows another.
#include "Media/AMRFormat.h"

#include <QByteArray>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace oltest {

// Decodes a voice-message file with FFmpeg's own AMR-NB decoder, one storage-format frame per packet.
inline std::vector<int16_t> decodeWithFfmpeg(const QByteArray& file)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AMR_NB);
    if (!codec)
        return {};
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    std::vector<int16_t> out;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (qsizetype at = AMRFileMagicSize; at < file.size();) {
            const size_t size = 1 + amrSpeechBytes(uint8_t(file[at]));
            if (at + qsizetype(size) > file.size())
                break;
            av_new_packet(pkt, int(size));
            std::memcpy(pkt->data, file.constData() + at, size);
            at += qsizetype(size);
            if (avcodec_send_packet(ctx, pkt) == 0) {
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    // Planar float output.
                    const float* s = reinterpret_cast<const float*>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        out.push_back(int16_t(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767)));
                }
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return out;
}

// The best normalised correlation of b against a, b shifted by 0..maxLag samples (codec delay), over the
// samples both hold after `skip` (the codec's start-up).
inline double alignedCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag, size_t skip)
{
    double best = -1;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = skip; i + lag < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

} // namespace oltest
