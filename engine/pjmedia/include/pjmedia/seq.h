#pragma once
// Sequence-number order of the video path: 16-bit RTP numbers where a number below 255 is newer
// than one above 65280 (the sender wrapped), and otherwise the larger one is newer.
#include "pjlib/byteorder.h"
#include "pjlib/types.h"

namespace pjm {

// a is just past the wrap of b.
constexpr bool seq_just_past_wrap(pj_uint16_t a, pj_uint16_t b) { return a < 255 && b > 65280; }

constexpr bool seq_newer(pj_uint16_t a, pj_uint16_t b)
{
    return seq_just_past_wrap(a, b) || (!seq_just_past_wrap(b, a) && a > b);
}
constexpr bool seq_not_older(pj_uint16_t a, pj_uint16_t b) { return a == b || seq_newer(a, b); }
constexpr bool seq_not_newer(pj_uint16_t a, pj_uint16_t b) { return a == b || seq_newer(b, a); }
constexpr pj_uint16_t seq_newest(pj_uint16_t a, pj_uint16_t b) { return seq_newer(a, b) ? a : b; }

// Signed distance a - b under the wrap rule.
constexpr int seq_distance(pj_uint16_t a, pj_uint16_t b)
{
    if (seq_just_past_wrap(a, b))
        return int(a) - int(b) + 65536;
    if (seq_just_past_wrap(b, a))
        return int(a) - int(b) - 65536;
    return int(a) - int(b);
}

// Big-endian field access on packet bytes (the base library's helpers under their media names).
using pj::get_be16;
using pj::get_be32;
using pj::put_be16;
using pj::put_be32;

} // namespace pjm
