// Relay message decoder over arbitrary bytes, read the way a TCP stream reader reads: decode, keep
// the unconsumed bytes, decode again; every decoded message is encoded again.
#include "pjlib/log.h"
#include "pjrelay/relay_msg.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    std::vector<std::uint8_t> buf(data, data + size);  // exact size: reads past it are caught
    const pj_uint8_t* at = buf.data();
    pj_size_t left = buf.size();
    for (int rounds = 0; rounds < 64 && left > 0; ++rounds) {
        pj_relay_msg msg;
        pj_relay_msg_next next;
        pj_status_t st = pj_relay_msg_decode(&msg, at, left, &next);
        if (st == PJ_SUCCESS && msg.codec && msg.codec->encode) {
            std::vector<std::uint8_t> out(2000);
            pj_relay_msg_meta meta;
            meta.buf = out.data();
            meta.cap = out.size();
            pj_relay_msg_encode(&msg, &meta);
        }
        if (st == PJRELAY_EINMSGUNEND || next.len >= left)
            break;
        at = next.buf;
        left = next.len;
    }
    return 0;
}
