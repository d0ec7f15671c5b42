#pragma once
// The pass-through codec "PSEUDO" for already-encoded or opaque video data: payloads out are the
// data cut into chunks of at most 1000 bytes (and the caller's capacity); payloads in are appended
// unchanged, one chunk each, to a data queue the reader drains.
#include "pjlib/errno.h"
#include "pjlib/types.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

inline constexpr std::size_t PJMEDIA_PSEUDO_MAX_PAYLOAD = 1000;

struct pjmedia_data_queue {
    std::mutex lock;
    std::deque<std::vector<std::uint8_t>> chunks;
};

class pjmedia_pseudo_codec {
public:
    pj_status_t open(unsigned dir);
    pj_status_t close(unsigned dir);
    // The next chunk of data[0..len) from *pos; PJ_EEOF when nothing is left, PJ_EINVALIDOP while
    // the encoding side is closed. Quality is always 100.
    pj_status_t encode_more(const std::uint8_t* data, std::size_t len, std::size_t* pos, std::size_t capacity,
                            const std::uint8_t** payload, std::size_t* payload_len, bool* has_more);
    // Appends a copy of the payload to queue (under its lock); PJ_EINVALIDOP while decoding is closed.
    pj_status_t decode(const std::uint8_t* payload, std::size_t len, pjmedia_data_queue* queue);

private:
    unsigned open_dirs_ = 0;
};
