// libFuzzer target for devserver's SIP edge. The input is a connection count byte (1-4 used) followed by
// chunks: one byte naming the connection, two bytes of length (little-endian), then that many bytes (cut
// short at the end of the input). Users "u0".."u3" are registered over the connections, so requests to them
// are routed; every account's password digest is the same fixed value.
#include "Log.h"
#include "sip/SipEdge.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* edge = [] {
        devserver::muteLog(true); // the edge logs every refused REGISTER and unreadable packet
        return new devserver::sip::SipEdge(
            [](const std::string&) -> std::optional<std::string> { return std::string(32, 'a'); });
    }();
    if (size == 0)
        return 0;
    const int connections = data[0] % 4 + 1;
    std::vector<std::pair<int, std::string>> chunks;
    size_t pos = 1;
    while (pos + 3 <= size) {
        const int conn = data[pos];
        size_t len = data[pos + 1] | (static_cast<size_t>(data[pos + 2]) << 8);
        pos += 3;
        len = std::min(len, size - pos);
        chunks.emplace_back(conn, std::string(reinterpret_cast<const char*>(data + pos), len));
        pos += len;
    }
    edge->feedForFuzzing(chunks, connections);
    return 0;
}
