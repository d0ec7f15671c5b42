// libFuzzer target for devserver's SIP edge. The input is read as edge_input.h says. Users "u0".."u3" are
// registered over the connections, so requests to them are routed; every account's password digest is the same
// fixed value.
#include "Log.h"
#include "edge_input.h"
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
    const EdgeInput in = readEdgeInput(data, size);
    edge->feedForFuzzing(in.chunks, in.connections);
    return 0;
}
