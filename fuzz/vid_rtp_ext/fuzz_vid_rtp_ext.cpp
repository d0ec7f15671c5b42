// Feeds outside packets to a video stream's receive path: the input is a list of packets, each a two-byte
// big-endian length and that many bytes. Every packet goes to the stream as the transport hands it over (RTP
// with the picture header extension, RED with parity packets); after each packet the decoding port is asked
// for a picture, so assembly, unpacketising and decoding run on what arrived. Nothing may crash, hang or read
// past a packet. One stream serves every input (its decoder keeps state between inputs, as in a call).
#include "pjlib/log.h"
#include "pjmedia/transport.h"
#include "pjsua-media/vid_stream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// Swallows what the stream sends (reports, NACKs, intra requests).
class null_transport : public pjmedia_transport {
public:
    pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t attach(void*, const sockaddr*, const sockaddr*, unsigned, pjmedia_tp_rtp_cb, pjmedia_tp_rtcp_cb,
                       pjmedia_tp_chan_cb) override
    {
        return PJ_SUCCESS;
    }
};

pjmedia_vid_stream_impl* stream()
{
    static null_transport tp;
    static std::unique_ptr<pjmedia_vid_stream_impl> s = [] {
        pjmedia_vid_stream_info si;
        si.type = PJMEDIA_TYPE_VIDEO;
        si.dir = PJMEDIA_DIR_DECODING;
        si.tx_pt = si.rx_pt = 97;
        std::unique_ptr<pjmedia_vid_stream_impl> out;
        if (pjmedia_vid_stream_impl::create(si, &tp, nullptr, pjmedia_vid_stream_opts{}, &out) != PJ_SUCCESS)
            std::abort();
        out->start();
        return out;
    }();
    return s.get();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    stream();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pjmedia_vid_stream_impl* s = stream();
    pjmedia_frame frame;
    while (size >= 2) {
        const std::size_t len = (std::size_t(data[0]) << 8) | data[1];
        data += 2;
        size -= 2;
        const std::size_t n = len < size ? len : size;
        // An exact copy: reading past the packet is caught.
        std::vector<std::uint8_t> pkt(data, data + n);
        data += n;
        size -= n;
        s->on_rx_rtp(pkt.data(), pj_ssize_t(pkt.size()));
        s->get_frame(frame);
    }
    return 0;
}
