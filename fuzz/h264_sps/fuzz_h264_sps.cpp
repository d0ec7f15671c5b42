// Feeds peer Annex B bytes to the H.264 bit-stream parser twice (the second pass with the parameter
// sets of the first remembered), then reads the same bytes as Exp-Golomb codes. Nothing may crash,
// hang or read past the input; the frame-number width stays within what H.264 allows.
#include "pjlib/log.h"
#include "pjmedia-codec/h264_parser.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> buf(data, data + size);
    auto parser = pjmedia_h264_parser_create();
    for (int pass = 0; pass < 2; ++pass) {
        int found = -1, idr = -1, mb = -2;
        const std::size_t off = pjmedia_h264_parser_parse(parser.get(), buf.data(), buf.size(), &found, &idr, &mb);
        if (off > buf.size() || (found == 0 && (off != buf.size() || mb != -1)))
            std::abort();
        if (parser->log2_max_frame_num > 16)
            std::abort();
    }
    pjmedia_bit_reader br;
    pjmedia_bit_reader_init(&br, buf.data(), buf.size());
    while (br.bit_pos < buf.size() * 8 && !br.error)
        pjmedia_bit_reader_ue(&br);
    return 0;
}
