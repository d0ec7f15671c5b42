// Bytes from a relay's TCP connection, as the relay session reads them: the first byte splits the input into
// reads of that many bytes (at least one); after each read every whole message is taken out. The reader must
// always move on: never more messages out than could fit, and a refused length is never read again.
#include "pjlib/log.h"
#include "pjrelay/relay_session.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    if (size == 0)
        return 0;
    const std::size_t step = std::size_t(data[0] % 64) + 1;
    std::vector<std::uint8_t> bytes(data + 1, data + size); // exact size: reads past it are caught
    pj_relay_stream_reader reader;
    std::size_t outcomes = 0;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::size_t n = std::min(step, bytes.size() - at);
        reader.append(bytes.data() + at, n);
        for (;;) {
            pj_relay_msg m{};
            pj_status_t st = reader.next(&m);
            if (st == PJRELAY_EINMSGUNEND)
                break;
            // each outcome (a message or a refusal) consumes at least four bytes
            if (++outcomes > bytes.size() / 4 + 1)
                std::abort();
            if (st == PJ_SUCCESS && m.hdr.type == RELAY_DATA && m.data_len > 0) {
                volatile std::uint8_t sink = m.data[m.data_len - 1];
                (void)sink;
            }
        }
    }
    return 0;
}
