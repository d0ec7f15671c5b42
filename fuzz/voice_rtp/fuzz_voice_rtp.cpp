// Arbitrary packets into one voice channel: the input is a list of packets, each a two-byte big-endian length
// and that many bytes (the last one takes what is left). After every packet the playout takes 10 ms, so the
// jitter buffer hands packets to the decoders and conceals the gaps.
#include "voice_channel.h"

#include <pjlib/log.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    voe::voice_channel ch(0);
    ch.set_receiving(true);
    ch.set_playing(true);
    int16_t frame[160];
    size_t pos = 0;
    while (pos < size) {
        size_t len = size - pos;
        if (len >= 2) {
            size_t want = size_t(data[pos]) << 8 | data[pos + 1];
            pos += 2;
            len = want < size - pos ? want : size - pos;
        } else {
            pos = size - len;
        }
        ch.received_rtp(data + pos, len);
        pos += len;
        ch.get_playout(frame);
    }
    for (int i = 0; i < 8; ++i) ch.get_playout(frame);
    (void)ch.statistics();
    return 0;
}
