#include "mediaengine/red.h"

namespace voe {

bool red_parse(const uint8_t* payload, size_t len, std::vector<red_block>* out)
{
    out->clear();
    std::vector<red_block> blocks;
    size_t pos = 0;
    size_t data_total = 0;
    for (;;) {
        if (pos >= len) return false;
        if (!(payload[pos] & 0x80)) {  // the primary's one-octet header ends the list
            red_block primary;
            primary.pt = payload[pos] & 0x7F;
            ++pos;
            blocks.push_back(primary);
            break;
        }
        if (len - pos < 4 || blocks.size() >= 16) return false;
        const uint8_t* h = payload + pos;
        red_block b;
        b.pt = h[0] & 0x7F;
        b.ts_offset = (uint32_t(h[1]) << 6) | (h[2] >> 2);
        b.len = (size_t(h[2] & 0x03) << 8) | h[3];
        data_total += b.len;
        blocks.push_back(b);
        pos += 4;
    }
    if (data_total > len - pos) return false;
    for (auto& b : blocks) {
        b.data = payload + pos;
        if (&b == &blocks.back()) b.len = len - pos;
        pos += b.len;
    }
    *out = std::move(blocks);
    return true;
}

std::vector<uint8_t> red_build(const red_block* redundant, int primary_pt, const uint8_t* primary, size_t primary_len)
{
    std::vector<uint8_t> out;
    bool with = redundant && redundant->len > 0 && redundant->len < 1024 && redundant->ts_offset < (1u << 14);
    out.reserve(5 + (with ? redundant->len : 0) + primary_len);
    if (with) {
        out.push_back(uint8_t(0x80 | (redundant->pt & 0x7F)));
        out.push_back(uint8_t(redundant->ts_offset >> 6));
        out.push_back(uint8_t(((redundant->ts_offset & 0x3F) << 2) | (redundant->len >> 8)));
        out.push_back(uint8_t(redundant->len & 0xFF));
    }
    out.push_back(uint8_t(primary_pt & 0x7F));
    if (with) out.insert(out.end(), redundant->data, redundant->data + redundant->len);
    out.insert(out.end(), primary, primary + primary_len);
    return out;
}

} // namespace voe
