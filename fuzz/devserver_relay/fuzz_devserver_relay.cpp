// libFuzzer target for devserver's media relay: the input reaches a running RelayServer (on loopback, with one
// call's keys expected, so that allocations, confirms and forwarding are reachable) as a UDP datagram and as a
// TCP stream. Whatever it decodes, the relay may not crash, hang or read past what arrived, and keeps serving.
#include "relay/RelayServer.h"

#include "../loopback_service.h"
#include "pjlib/log.h"

#include <cstdint>
#include <cstdlib>

namespace {
devserver::relay::RelayServer* g_relay = nullptr;
int g_port = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    g_relay = new devserver::relay::RelayServer();
    g_port = g_relay->start(0);
    if (g_port <= 0)
        std::abort();
    g_relay->expectKeys(0x01020304, {0x0a0b0c0d, 0x11121314});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    olfuzz::sendDatagram(g_port, data, size);
    olfuzz::sendStream(g_port, data, size);
    if (!g_relay->running())
        std::abort();
    return 0;
}
