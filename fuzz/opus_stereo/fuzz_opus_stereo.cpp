// Arbitrary payloads into a two-channel Opus decoder instance: the input is a list of payloads, each a
// two-byte big-endian length and that many bytes (the last one takes what is left). Each payload goes to the
// master and to the slave as a stereo stream's packets do; an empty one is concealed on both, as a lost packet.
#include <mediaengine/opus_adapter.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WebRtcOpusDecInst* dec = nullptr;
    if (WebRtcOpus_DecoderCreate(&dec, 2) != 0) return 0;
    WebRtcOpus_DecoderInitNew(dec);
    WebRtcOpus_DecoderInitSlave(dec);
    static int16_t out[5760];
    size_t pos = 0;
    while (pos < size) {
        size_t len = size - pos;
        if (len >= 2) {
            const size_t want = size_t(data[pos]) << 8 | data[pos + 1];
            pos += 2;
            len = want < size - pos ? want : size - pos;
        } else {
            pos = size - len;
        }
        int16_t type = 0;
        if (len == 0) {
            WebRtcOpus_DecodePlcMaster(dec, out, 2);
            WebRtcOpus_DecodePlcSlave(dec, out, 2);
        } else if (len < 1500) {
            (void)WebRtcOpus_DurationEst(dec, data + pos, int(len));
            WebRtcOpus_DecodeNew(dec, data + pos, int16_t(len), out, &type);
            WebRtcOpus_DecodeSlave(dec, data + pos, int16_t(len), out, &type);
        }
        pos += len;
    }
    WebRtcOpus_DecoderFree(dec);
    return 0;
}
