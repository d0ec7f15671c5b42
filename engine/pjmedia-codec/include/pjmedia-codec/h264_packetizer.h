#pragma once
// H.264 over RTP (RFC 6184, packetization-mode 1). Sending: an encoded Annex B picture goes out NAL
// unit by NAL unit, each as a single-NAL payload when it fits the MTU, else as FU-A fragments.
// Receiving: single-NAL, STAP-A and FU-A payloads are written back as an Annex B stream (4-byte start
// codes). Malformed payloads (truncated FU-A, STAP-A lengths past the packet, fragments without their
// start) are refused whole, counted and logged; nothing is read past a payload or written past the
// output buffer.
#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr unsigned PJMEDIA_H264_DEFAULT_MTU = 900;

struct pjmedia_h264_packetizer {
    unsigned mtu = PJMEDIA_H264_DEFAULT_MTU;
    int mode = 1;
    // Sending: the NAL unit being sent as FU-A fragments (end offset in the picture), and the
    // fragment payload of the last call.
    bool fu_active = false;
    std::size_t fu_end = 0;
    std::vector<std::uint8_t> fu_buf;
    // Receiving: a FU-A unit is open (its start arrived, its end not yet).
    bool unpack_fu_open = false;
    unsigned malformed = 0;
};

// mtu at least 3 (FU-A needs two header bytes and one of data); mode 1 only.
pj_status_t pjmedia_h264_packetizer_create(unsigned mtu, int mode, pjmedia_h264_packetizer* pktz);

// The next payload of the picture bits[0..bits_len) from *bits_pos; *bits_pos moves past what was
// taken (to bits_len after the last NAL unit). payload points into bits or into pktz and stays valid
// until the next call. PJ_EEOF when no NAL unit is left.
pj_status_t pjmedia_h264_packetize(pjmedia_h264_packetizer* pktz, const std::uint8_t* bits, std::size_t bits_len,
                                   std::size_t* bits_pos, const std::uint8_t** payload, std::size_t* payload_len);

// Appends one RTP payload to the Annex B stream bits[0..*bits_pos) of capacity bits_size and moves
// *bits_pos. PJ_ETOOSMALL when it would not fit (nothing written), PJ_EINVAL for a malformed payload,
// PJ_ENOTSUP for NAL types this mode does not carry. An empty payload marks a lost packet: an open
// FU-A unit is dropped from then on.
pj_status_t pjmedia_h264_unpacketize(pjmedia_h264_packetizer* pktz, const std::uint8_t* payload,
                                     std::size_t payload_len, std::uint8_t* bits, std::size_t bits_size,
                                     std::size_t* bits_pos);
