/*
 * Walks the NAL units of an access unit to find its first slice and read the leading fields of the
 * slice header. Parameter sets met on the way update the parser object, which keeps them between
 * calls, so a later unit without its own sets can still be read. A slice is only examined once
 * both an SPS and a PPS have been seen. The bit reader below does the field decoding, and its
 * error flag stays set, so one check after a run of reads is enough.
 */
#include "pjmedia-codec/h264_parser.h"

#include "pjmedia/log.h"

namespace {
constexpr const char* THIS_FILE = "h264_parser";

// Position just after the next 00 00 01 at or after from, with at least one byte behind it; or len.
std::size_t next_nal(const std::uint8_t* buf, std::size_t len, std::size_t from)
{
    // Asking for a fourth byte lets the caller read the NAL header at the returned position
    // without another bounds check.
    for (std::size_t i = from; i + 3 < len; ++i)
        if (buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] == 1)
            return i + 3;
    return len;
}
} // namespace

void pjmedia_bit_reader_init(pjmedia_bit_reader* br, const std::uint8_t* data, std::size_t size)
{
    *br = pjmedia_bit_reader{data, size, 0, false};
}

std::uint32_t pjmedia_bit_reader_read(pjmedia_bit_reader* br, unsigned k)
{
    std::uint32_t v = 0;
    for (unsigned i = 0; i < k && i < 32; ++i) {
        const std::size_t byte = br->bit_pos / 8;
        unsigned bit = 0;
        // Reads past the end give zero bits while bit_pos still advances, so the buffer is never
        // overrun.
        if (byte < br->size)
            bit = (br->data[byte] >> (7 - br->bit_pos % 8)) & 1u;
        v = (v << 1) | bit;
        ++br->bit_pos;
    }
    return v;
}

std::uint32_t pjmedia_bit_reader_ue(pjmedia_bit_reader* br)
{
    unsigned zeros = 0;
    while (pjmedia_bit_reader_read(br, 1) == 0) {
        // The limit also ends the loop at the end of the data, where zeros come without end. With
        // 31 zeros the largest result is 2^32 - 2, which still fits.
        if (++zeros > 31) {
            br->error = true;
            return 0;
        }
    }
    if (zeros == 0)
        return 0;
    // The bits 00101 have two leading zeros, then the suffix 01, giving 4 - 1 + 1 = 4.
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + pjmedia_bit_reader_read(br, zeros));
}

std::unique_ptr<pjmedia_h264_parser> pjmedia_h264_parser_create()
{
    return std::make_unique<pjmedia_h264_parser>();
}

pj_status_t pjmedia_h264_parser_destroy(std::unique_ptr<pjmedia_h264_parser> parser)
{
    parser.reset();
    return PJ_SUCCESS;
}

std::size_t pjmedia_h264_parser_parse(pjmedia_h264_parser* p, const std::uint8_t* buf, std::size_t len,
                                      int* slice_found, int* idr, int* first_mb)
{
    // The outputs are set to "no slice" before any early return, so the caller can read them
    // whatever the result.
    if (slice_found)
        *slice_found = 0;
    if (idr)
        *idr = 0;
    if (first_mb)
        *first_mb = -1;
    if (!p || !buf)
        return len;
    for (std::size_t pos = next_nal(buf, len, 0); pos < len; pos = next_nal(buf, len, pos)) {
        const unsigned type = buf[pos] & 0x1f;
        pjmedia_bit_reader br;
        pjmedia_bit_reader_init(&br, buf + pos + 1, len - pos - 1);
        if (type == 8) {
            p->pps_seen = true;
        } else if (type == 7) {
            const unsigned profile_idc = pjmedia_bit_reader_read(&br, 8);
            pjmedia_bit_reader_read(&br, 8); // constraint flags and reserved bits
            pjmedia_bit_reader_read(&br, 8); // level_idc
            pjmedia_bit_reader_ue(&br);      // seq_parameter_set_id
            // For these profiles the chroma and bit depth fields come before the frame number
            // length and must be consumed to reach it.
            if (profile_idc >= 100) {
                pjmedia_bit_reader_ue(&br); // chroma_format_idc
                pjmedia_bit_reader_ue(&br); // bit_depth_luma_minus8
                pjmedia_bit_reader_ue(&br); // bit_depth_chroma_minus8
                pjmedia_bit_reader_read(&br, 2);
            }
            const std::uint32_t minus4 = pjmedia_bit_reader_ue(&br);
            // The value later sets how many bits are read for frame_num, so it is checked before
            // being stored; a refused SPS leaves the earlier state in place.
            if (br.error || minus4 > PJMEDIA_H264_MAX_LOG2_FRAME_NUM_MINUS4) {
                ++p->malformed;
                PJ_LOG(4, (THIS_FILE, "SPS refused: log2_max_frame_num_minus4 %u%s", minus4,
                           br.error ? " (malformed Exp-Golomb code)" : ""));
            } else {
                p->log2_max_frame_num = minus4 + 4;
                p->sps_seen = true;
            }
        } else if ((type == 1 || type == 5) && p->sps_seen && p->pps_seen) {
            const std::uint32_t mb = pjmedia_bit_reader_ue(&br);
            pjmedia_bit_reader_ue(&br); // slice_type
            pjmedia_bit_reader_ue(&br); // pic_parameter_set_id
            // This is frame_num, whose width comes from the SPS; it is read only to move on to the
            // IDR picture id.
            pjmedia_bit_reader_read(&br, p->log2_max_frame_num);
            std::uint32_t idr_id = 0;
            if (type == 5)
                idr_id = pjmedia_bit_reader_ue(&br);
            if (br.error) {
                ++p->malformed;
                PJ_LOG(4, (THIS_FILE, "slice header refused: malformed Exp-Golomb code"));
                continue;
            }
            p->idr = type == 5;
            if (type == 5)
                p->idr_pic_id = idr_id;
            if (slice_found)
                *slice_found = 1;
            if (idr)
                *idr = p->idr ? 1 : 0;
            if (first_mb)
                *first_mb = mb > 0x7fffffffu ? -1 : static_cast<int>(mb);
            // Returns the offset of the three-byte start code: after 00 00 00 01 at the front, pos
            // is 4 and the result is 1.
            return pos - 3;
        }
    }
    return len;
}
