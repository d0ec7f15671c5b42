#pragma once
// Deflate and inflate of SIP bodies with one reusable zlib stream per thread (level 9, zlib
// format: the same bytes as compress2 and uncompress, without a large allocation per message).
#include "pjlib/types.h"

namespace pjsip_detail {

// Returns the zlib status (Z_OK on success); *out_len holds the room on entry and the length after.
int deflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len);
int inflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len);

} // namespace pjsip_detail
