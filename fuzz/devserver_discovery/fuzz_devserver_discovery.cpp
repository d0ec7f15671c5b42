// libFuzzer target for devserver's discovery service: the input reaches a running Discovery (on loopback) as a
// TCP session (the messages one after the other, as the engine frames them; the service answers each and closes
// on bytes that can never become a message) and as a UDP request. The service may not crash, hang or read past
// what arrived, and keeps answering.
#include "sip/Discovery.h"

#include "../loopback_service.h"
#include "pjgslb/gslb_msg.h"
#include "pjlib/log.h"

#include <cstdint>
#include <cstdlib>

namespace {
devserver::sip::Discovery* g_discovery = nullptr;
int g_port = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    gslb_errno_register();
    g_discovery = new devserver::sip::Discovery();
    g_port = g_discovery->start(0);
    if (g_port <= 0)
        std::abort();
    g_discovery->update([](devserver::sip::DiscoverySettings& s) {
        s.edgeProxy = "127.0.0.1:5060";
        s.relayPaths = {{"127.0.0.1", "127.0.0.2"}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    olfuzz::sendDatagram(g_port, data, size);
    olfuzz::sendStream(g_port, data, size);
    return 0;
}
