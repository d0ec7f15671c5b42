/*
 * Passes encoded video through unchanged: encode_more hands out a unit in payload-sized pieces,
 * and decode appends each received payload to a queue under the queue's lock. Both need their
 * direction opened first; the directions are separate bits, so each opens and closes on its own.
 */
#include "pjmedia-codec/vid_codec_pseudo.h"

#include "pjmedia-codec/vid_codec_h264.h"

#include <algorithm>

pj_status_t pjmedia_pseudo_codec::open(unsigned dir)
{
    open_dirs_ |= dir & (PJMEDIA_DIR_ENCODING | PJMEDIA_DIR_DECODING);
    return PJ_SUCCESS;
}

pj_status_t pjmedia_pseudo_codec::close(unsigned dir)
{
    open_dirs_ &= ~dir;
    return PJ_SUCCESS;
}

// Call repeatedly with the same data and pos, starting at 0. The payload points into data and is
// not a copy. With a limit of 1000, 2500 bytes come out as 1000, 1000 and 500, then PJ_EEOF.
pj_status_t pjmedia_pseudo_codec::encode_more(const std::uint8_t* data, std::size_t len, std::size_t* pos,
                                              std::size_t capacity, const std::uint8_t** payload,
                                              std::size_t* payload_len, bool* has_more)
{
    if (!pos || !payload || !payload_len || (!data && len))
        return PJ_EINVAL;
    if (!(open_dirs_ & PJMEDIA_DIR_ENCODING))
        return PJ_EINVALIDOP;
    if (has_more)
        *has_more = false;
    if (*pos >= len)
        return PJ_EEOF;
    const std::size_t n = std::min({PJMEDIA_PSEUDO_MAX_PAYLOAD, capacity, len - *pos});
    if (n == 0)
        return PJ_ETOOSMALL;
    *payload = data + *pos;
    *payload_len = n;
    *pos += n;
    if (has_more)
        *has_more = *pos < len;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_pseudo_codec::decode(const std::uint8_t* payload, std::size_t len, pjmedia_data_queue* queue)
{
    if (!queue || (!payload && len))
        return PJ_EINVAL;
    if (!(open_dirs_ & PJMEDIA_DIR_DECODING))
        return PJ_EINVALIDOP;
    // Copied before the lock is taken, which keeps the allocation out of the critical section.
    std::vector<std::uint8_t> chunk(payload, payload + len);
    std::lock_guard g(queue->lock);
    queue->chunks.push_back(std::move(chunk));
    return PJ_SUCCESS;
}
