#pragma once
// RTP session (RFC 3550): header encoding and decoding, the sequence accounting of the receiver
// (RFC 3550 appendix A.1), and the video picture-description header extension.
#include "pjlib/types.h"

#include <cstddef>

inline constexpr unsigned PJMEDIA_RTP_HDR_LEN = 12;
inline constexpr unsigned PJMEDIA_RTP_EXT_MAX_SIDE = 64;

// RTP fixed header, host byte order.
struct pjmedia_rtp_hdr {
    pj_uint8_t v = 2;
    pj_uint8_t p = 0;
    pj_uint8_t x = 0;
    pj_uint8_t cc = 0;
    pj_uint8_t m = 0;
    pj_uint8_t pt = 0;
    pj_uint16_t seq = 0;
    pj_uint32_t ts = 0;
    pj_uint32_t ssrc = 0;
};

// The picture description carried in the header extension of video packets.
struct pjmedia_rtp_ext_info {
    bool present = false;         // the X bit was set
    pj_uint16_t profile = 0;      // profile-defined value
    pj_uint16_t words = 0;        // extension length in 32-bit words
    bool has_size = false;        // width and height were read
    unsigned frame_class = 0;     // 0..3, bits 1 and 2 of a packet's bit info
    unsigned angle = 0;           // rotation code 0..3
    pj_uint16_t width = 0;
    pj_uint16_t height = 0;
    pj_uint16_t side_len = 0;     // side data length as written
    const pj_uint8_t* side = nullptr;  // side data, when the length covers it
};

// Sequence state of a receiver (RFC 3550 appendix A.1).
struct pjmedia_rtp_seq_session {
    pj_uint16_t max_seq = 0;
    pj_uint32_t cycles = 0;
    pj_uint32_t base_seq = 0;
    pj_uint32_t bad_seq = 0;
    pj_uint32_t probation = 0;
};

// What the sequence update found about a packet.
struct pjmedia_rtp_status {
    unsigned bad_pt : 1 = 0;
    unsigned bad_ssrc : 1 = 0;
    unsigned dup : 1 = 0;
    unsigned outorder : 1 = 0;
    unsigned probation : 1 = 0;
    unsigned restart : 1 = 0;
    unsigned bad : 1 = 0;  // a far jump not (yet) confirmed by the next packet
    int diff = 0;  // numbers since the previous highest (1 for the next packet in order)
};

struct pjmedia_rtp_session {
    // sending side
    pj_uint8_t out_pt = 0;
    pj_uint32_t out_ssrc = 0;
    pj_uint16_t out_seq = 0;
    pj_uint32_t out_ts = 0;
    pj_uint32_t out_extseq = 0;
    bool ext_on = false;            // the extension goes on every packet once a field was set
    unsigned ext_frame_class = 0;
    unsigned ext_angle = 0;
    pj_uint16_t ext_width = 0;
    pj_uint16_t ext_height = 0;
    pj_uint8_t ext_side[PJMEDIA_RTP_EXT_MAX_SIDE] = {};
    pj_uint16_t ext_side_len = 0;
    // receiving side
    pj_uint32_t peer_ssrc = 0;
    pj_uint32_t received = 0;
    pjmedia_rtp_seq_session seq_ctrl;
    bool seq_inited = false;
    unsigned decode_errors = 0;     // packets dropped as unreadable
};

pj_status_t pjmedia_rtp_session_init(pjmedia_rtp_session* ses, int default_pt, pj_uint32_t ssrc);

// Header extension fields of the sending side; setting any turns the extension on.
void pjmedia_rtp_set_ext_frame_class(pjmedia_rtp_session* ses, unsigned bit_info);
void pjmedia_rtp_set_ext_angle(pjmedia_rtp_session* ses, unsigned angle);
void pjmedia_rtp_set_ext_size(pjmedia_rtp_session* ses, pj_uint16_t width, pj_uint16_t height);
pj_status_t pjmedia_rtp_set_ext_side_data(pjmedia_rtp_session* ses, const void* data, unsigned len);

// Writes the next header (with the extension when on) into buf: advances the sequence number and
// the timestamp by ts_len. Returns the header length, or 0 when buf is too small.
unsigned pjmedia_rtp_encode_rtp(pjmedia_rtp_session* ses, int pt, int m, unsigned payload_len, unsigned ts_len,
                                pj_uint8_t* buf, unsigned buf_len);

// Reads a packet without reading past len: header, CSRC count, extension, padding. Returns
// PJMEDIA_RTP_EINLEN for a truncated packet and PJMEDIA_RTP_EINVER for a version other than 2.
pj_status_t pjmedia_rtp_decode_rtp(pjmedia_rtp_session* ses, const void* pkt, unsigned len,
                                   pjmedia_rtp_hdr* hdr, unsigned* hdr_len, const pj_uint8_t** payload,
                                   unsigned* payload_len, pjmedia_rtp_ext_info* ext);

// Receiver accounting of a decoded packet. check_pt: compare the payload type with the session's.
void pjmedia_rtp_session_update2(pjmedia_rtp_session* ses, const pjmedia_rtp_hdr& hdr,
                                 pjmedia_rtp_status* status, bool check_pt);

void pjmedia_rtp_seq_init(pjmedia_rtp_seq_session* s, pj_uint16_t seq);
// RFC 3550 A.1 update_seq; fills status (dup, out of order, probation, restart, bad).
void pjmedia_rtp_seq_update(pjmedia_rtp_seq_session* s, pj_uint16_t seq, pjmedia_rtp_status* status);
