// Feeds peer RTP payloads of an H.264 stream to the receive side as a picture's packets arrive: the
// input is a list of payloads, each a two-byte big-endian length and that many bytes (a length of 0
// marks a lost packet). Every payload is unpacketised into one access unit, which is parsed for its
// slice and decoded by libavcodec. One decoder lives for the whole run, as a stream's decoder sees unit
// after unit (opening one per input would cost most of the time). Nothing may crash, hang or read past
// a payload or the unit.
#include "pjlib/log.h"
#include "pjmedia-codec/h264_packetizer.h"
#include "pjmedia-codec/h264_parser.h"
#include "pjmedia-codec/vid_codec_ffmpeg.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
VideoCodecFFMPEG* decoder()
{
    static std::unique_ptr<VideoCodecFFMPEG> dec = [] {
        auto d = VideoCodecFFMPEG_create_decoder(0, "FFDecoder");
        if (!d || d->open(352, 288) != 0)
            std::abort();
        return d;
    }();
    return dec.get();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    decoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pjmedia_h264_packetizer rx;
    if (pjmedia_h264_packetizer_create(PJMEDIA_H264_DEFAULT_MTU, 1, &rx) != PJ_SUCCESS)
        std::abort();
    std::vector<std::uint8_t> unit(16 * 1024);
    std::size_t unit_len = 0;
    while (size >= 2) {
        const std::size_t len = (std::size_t(data[0]) << 8) | data[1];
        data += 2;
        size -= 2;
        const std::size_t n = len < size ? len : size;
        std::vector<std::uint8_t> payload(data, data + n); // an exact copy: reading past it is caught
        data += n;
        size -= n;
        const std::size_t before = unit_len;
        const pj_status_t st =
            pjmedia_h264_unpacketize(&rx, payload.data(), payload.size(), unit.data(), unit.size(), &unit_len);
        if (unit_len > unit.size() || (st != PJ_SUCCESS && unit_len != before))
            std::abort(); // a refused payload writes nothing
    }
    auto parser = pjmedia_h264_parser_create();
    int found = 0, idr = 0, mb = 0;
    if (pjmedia_h264_parser_parse(parser.get(), unit.data(), unit_len, &found, &idr, &mb) > unit_len)
        std::abort();
    if (unit_len == 0)
        return 0;
    unit.resize(unit_len); // exact size: the decoder must pad its own copy
    VideoCodecFFMPEG_input in{unit.data(), 0, unit.size(), 0};
    VideoCodecFFMPEG_picture out;
    decoder()->decode(&out, &in);
    return 0;
}
