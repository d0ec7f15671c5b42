#pragma once
// The input of the SIP edge's fuzz targets: a connection count byte (1-4 used) followed by chunks of one byte
// naming the connection, two bytes of length (little-endian), then that many bytes (cut short at the end of the
// input), as SipEdge::feedForFuzzing takes them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct EdgeInput {
    int connections = 1;
    std::vector<std::pair<int, std::string>> chunks;
};

inline EdgeInput readEdgeInput(const uint8_t* data, size_t size)
{
    EdgeInput in;
    if (size == 0)
        return in;
    in.connections = data[0] % 4 + 1;
    size_t pos = 1;
    while (pos + 3 <= size) {
        const int conn = data[pos];
        size_t len = data[pos + 1] | (static_cast<size_t>(data[pos + 2]) << 8);
        pos += 3;
        len = std::min(len, size - pos);
        in.chunks.emplace_back(conn, std::string(reinterpret_cast<const char*>(data + pos), len));
        pos += len;
    }
    return in;
}
