#pragma once
// The media transport as the media components see it: RTP and RTCP sends, and the RTP send with an
// operation key that may complete later (pending). Tests fake it.
#include "pj/types.h"

struct op_key;

class pjmedia_transport {
public:
    virtual ~pjmedia_transport() = default;
    virtual pj_status_t send_rtp(const void* pkt, pj_size_t size) = 0;
    virtual pj_status_t send_rtcp(const void* pkt, pj_size_t size) = 0;
    // 0 sent, 70002 pending (the key's completion is called later), 70011 busy, or a failure.
    virtual pj_status_t send_rtp_with_opkey(op_key* key, const void* pkt, pj_size_t size)
    {
        (void)key;
        return send_rtp(pkt, size);
    }
};
