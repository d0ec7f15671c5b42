/*
 * Splits and builds RED payloads, which carry older encoded frames in front of the current one.
 * Parsing reads the list of headers first and then hands out the data behind it in the same order;
 * the blocks point into the caller's payload and own nothing. Building goes through red_length for
 * the size and red_write for the bytes.
 */
#include "mediaengine/red.h"

#include <algorithm>

namespace voe {

bool red_parse(const uint8_t* payload, size_t len, std::vector<red_block>* out)
{
    // the blocks go straight into out, whose room a caller may keep from packet to packet
    std::vector<red_block>& blocks = *out;
    blocks.clear();
    auto fail = [&] {
        blocks.clear();
        return false;
    };
    size_t pos = 0;
    size_t data_total = 0;
    for (;;) {
        if (pos >= len) return fail();
        if (!(payload[pos] & 0x80)) {  // the primary's one-octet header ends the list
            red_block primary;
            primary.pt = payload[pos] & 0x7F;
            ++pos;
            blocks.push_back(primary);
            break;
        }
        if (len - pos < 4 || blocks.size() >= 16) return fail();
        const uint8_t* h = payload + pos;
        red_block b;
        b.pt = h[0] & 0x7F;
        // 14 bits of offset, then 10 of length: octets 05 01 2C give offset 5 * 64 = 320 and
        // length 256 + 44 = 300.
        b.ts_offset = (uint32_t(h[1]) << 6) | (h[2] >> 2);
        b.len = (size_t(h[2] & 0x03) << 8) | h[3];
        data_total += b.len;
        blocks.push_back(b);
        pos += 4;
    }
    // Checked before pointers are made, so the loop below cannot run past the payload.
    if (data_total > len - pos) return fail();
    for (auto& b : blocks) {
        b.data = payload + pos;
        // The primary's header has no length; it takes what is left, possibly nothing.
        if (&b == &blocks.back()) b.len = len - pos;
        pos += b.len;
    }
    return true;
}

namespace {
bool with_redundant(const red_block* redundant)
{
    // The limits are the header's field widths. red_length and red_write must both ask here, or
    // size and bytes would disagree.
    return redundant && redundant->len > 0 && redundant->len < 1024 && redundant->ts_offset < (1u << 14);
}
} // namespace

size_t red_length(const red_block* redundant, size_t primary_len)
{
    return 1 + primary_len + (with_redundant(redundant) ? 4 + redundant->len : 0);
}

void red_write(const red_block* redundant, int primary_pt, const uint8_t* primary, size_t primary_len, uint8_t* out)
{
    const bool with = with_redundant(redundant);
    if (with) {
        *out++ = uint8_t(0x80 | (redundant->pt & 0x7F));
        *out++ = uint8_t(redundant->ts_offset >> 6);
        *out++ = uint8_t(((redundant->ts_offset & 0x3F) << 2) | (redundant->len >> 8));
        *out++ = uint8_t(redundant->len & 0xFF);
    }
    *out++ = uint8_t(primary_pt & 0x7F);
    if (with) out = std::copy(redundant->data, redundant->data + redundant->len, out);
    std::copy(primary, primary + primary_len, out);
}

std::vector<uint8_t> red_build(const red_block* redundant, int primary_pt, const uint8_t* primary, size_t primary_len)
{
    std::vector<uint8_t> out(red_length(redundant, primary_len));
    red_write(redundant, primary_pt, primary, primary_len, out.data());
    return out;
}

} // namespace voe
