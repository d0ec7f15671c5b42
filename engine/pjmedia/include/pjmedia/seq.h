#pragma once
// Sequence-number order of the video path: 16-bit RTP numbers where a number below 255 is newer
// than one above 65280 (the sender wrapped), and otherwise the larger one is newer.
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

// Big-endian field access on packet bytes.
inline pj_uint16_t get_be16(const pj_uint8_t* p) { return pj_uint16_t((p[0] << 8) | p[1]); }
inline pj_uint32_t get_be32(const pj_uint8_t* p)
{
    return (pj_uint32_t(p[0]) << 24) | (pj_uint32_t(p[1]) << 16) | (pj_uint32_t(p[2]) << 8) | p[3];
}
inline void put_be16(pj_uint8_t* p, pj_uint16_t v)
{
    p[0] = pj_uint8_t(v >> 8);
    p[1] = pj_uint8_t(v);
}
inline void put_be32(pj_uint8_t* p, pj_uint32_t v)
{
    p[0] = pj_uint8_t(v >> 24);
    p[1] = pj_uint8_t(v >> 16);
    p[2] = pj_uint8_t(v >> 8);
    p[3] = pj_uint8_t(v);
}

} // namespace pjm
