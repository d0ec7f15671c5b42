#pragma once
// RED (RFC 2198) payloads as this engine writes them: at most one redundant block (the previous packet's
// payload) ahead of the primary.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voe {

struct red_block {
    int pt = 0;
    uint32_t ts_offset = 0;  // how much earlier than the packet's timestamp (0 for the primary)
    const uint8_t* data = nullptr;
    size_t len = 0;
};

// Reads the blocks of a RED payload, the primary last, into out (its room is reused). False (and nothing in
// out) for a truncated header or a block length past the payload's end.
bool red_parse(const uint8_t* payload, size_t len, std::vector<red_block>* out);

// Writes a RED payload of an optional redundant block and the primary. The redundant block is left out
// when its offset or length does not fit its header fields (14 and 10 bits).
// The same written into a caller's buffer: red_length gives its size.
size_t red_length(const red_block* redundant, size_t primary_len);
void red_write(const red_block* redundant, int primary_pt, const uint8_t* primary, size_t primary_len, uint8_t* out);
std::vector<uint8_t> red_build(const red_block* redundant, int primary_pt, const uint8_t* primary, size_t primary_len);

} // namespace voe
