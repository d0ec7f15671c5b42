#pragma once
// Deflate and inflate of SIP bodies (zlib format: any zlib inflater reads what deflateBody writes).
// Two ways to deflate, chosen by measurement on the benchmark bodies:
// - Fast (text messages): bodies up to 4 KiB as one block of deflate's fixed codes, about eight
//   times faster than zlib on a few hundred bytes for about 13 % more compressed bytes (1.6 % more
//   on a whole message); larger bodies through zlib at level 6.
// - Smallest (binary form, whose purpose is size): bodies up to 4 KiB as one block coded for the
//   body (lazy matching as zlib's level 9, Huffman codes fitted to the body, or fixed codes or a
//   stored block when smaller), never larger than zlib's level 9 on the benchmark bodies, in
//   well under half the time of a zlib stream reset per body; larger bodies through zlib at level 9.
// zlib streams are one per thread, reset per body, so no message pays for a large allocation.
// Inflate is an own reader of the whole stream into the whole output area (no resumable state, one
// small table per code, as wide as its longest code up to a bound): it takes exactly the streams
// zlib's uncompress takes, with the same bytes, and refuses the others, in about two thirds of
// zlib's time on the benchmark bodies.
#include "pjlib/types.h"

namespace pjsip_detail {

enum class DeflateFor { Fast, Smallest };

// Returns the zlib status (Z_OK on success); *out_len holds the room on entry and the length after.
int deflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len, DeflateFor how = DeflateFor::Fast);
int inflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len);

} // namespace pjsip_detail
