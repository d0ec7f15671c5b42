#pragma once
// Reading an H.264 Annex B byte stream far enough to find the picture's slice: whether it is an IDR
// picture and where its first macroblock is. The parser remembers the last SPS's frame-number width
// and which parameter sets it has seen, so a slice only counts once both arrived.
#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Reads bits most significant first; bits past the end of the buffer read as 0. A malformed
// Exp-Golomb code (more than 31 leading zeros) sets error and reads as 0.
struct pjmedia_bit_reader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t bit_pos = 0;
    bool error = false;
};

void pjmedia_bit_reader_init(pjmedia_bit_reader* br, const std::uint8_t* data, std::size_t size);
// k from 1 to 32.
std::uint32_t pjmedia_bit_reader_read(pjmedia_bit_reader* br, unsigned k);
// Unsigned Exp-Golomb.
std::uint32_t pjmedia_bit_reader_ue(pjmedia_bit_reader* br);

// The largest log2_max_frame_num_minus4 H.264 allows; an SPS above it is refused.
inline constexpr unsigned PJMEDIA_H264_MAX_LOG2_FRAME_NUM_MINUS4 = 12;

struct pjmedia_h264_parser {
    unsigned log2_max_frame_num = 0; // from the last accepted SPS
    unsigned idr_pic_id = 0;         // of the last IDR slice
    bool sps_seen = false;
    bool pps_seen = false;
    bool idr = false;                // the last parsed slice was an IDR slice
    unsigned malformed = 0;          // refused SPS and slice headers
};

std::unique_ptr<pjmedia_h264_parser> pjmedia_h264_parser_create();
pj_status_t pjmedia_h264_parser_destroy(std::unique_ptr<pjmedia_h264_parser> parser);

// Scans buf for SPS and PPS and the first slice (NAL type 1 or 5) after both. Returns the offset of
// that slice's start code with slice_found 1, idr and first_mb from its header; without one returns
// len with slice_found 0, idr 0 and first_mb -1. Out pointers may be null.
std::size_t pjmedia_h264_parser_parse(pjmedia_h264_parser* parser, const std::uint8_t* buf, std::size_t len,
                                      int* slice_found, int* idr, int* first_mb);
