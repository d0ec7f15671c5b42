// Feeds outside packets to the video receive path as the stream hands them over: the input is a list
// of packets, each a two-byte big-endian length and that many bytes. Every packet is read as RTP (with
// the picture header extension); a readable one goes as a RED packet to the FEC receiver, which
// delivers media packets and rebuilt ones into a jitter buffer. Nothing may crash, hang or read past a
// packet.
#include "pjlib/log.h"
#include "pjmedia-fec/fec.h"
#include "pjmedia/engine_clock.h"
#include "pjmedia/jbuf.h"
#include "pjmedia/rtp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pjm::manual_clock clock;
    pjmedia_jbuf* jb = nullptr;
    if (pjmedia_jbuf_create(clock, "fuzz-jb", 1500, 33, 100, &jb) != PJ_SUCCESS)
        std::abort();
    pj_fec_jbuf_target target(jb);
    pj_fec_receiver* rx = nullptr;
    pj_fec_receiver_create(&rx, &target, nullptr);
    pjmedia_rtp_session ses{};
    while (size >= 2) {
        const std::size_t len = (std::size_t(data[0]) << 8) | data[1];
        data += 2;
        size -= 2;
        const std::size_t n = len < size ? len : size;
        // An exact copy: reading past the packet is caught.
        std::vector<std::uint8_t> pkt(data, data + n);
        data += n;
        size -= n;
        pjmedia_rtp_hdr hdr;
        unsigned hdr_len = 0, payload_len = 0;
        const pj_uint8_t* payload = nullptr;
        pjmedia_rtp_ext_info ext;
        if (pjmedia_rtp_decode_rtp(&ses, pkt.data(), unsigned(pkt.size()), &hdr, &hdr_len, &payload, &payload_len,
                                   &ext) != PJ_SUCCESS)
            continue;
        if (hdr_len + payload_len > pkt.size() || (payload_len && payload < pkt.data()))
            std::abort(); // the header and the payload lie inside the packet
        pj_fec_insert_packet(rx, pkt.data(), unsigned(pkt.size()), pkt.data(), hdr_len, payload, payload_len);
        pj_fec_recover(rx, &target);
        clock.advance_ms(5);
    }
    pj_fec_receiver_destroy(&rx);
    pjmedia_jbuf_destroy(jb);
    return 0;
}
