// Feeds outside bytes to discovery's readers: the message decoder over a stream (messages one after
// the other, as the client reads them), the "host:port" reader, and the engine configuration file (a
// file that loads is saved and must load again to the same settings). Nothing may crash, hang or read
// past the input.
#include "EngineSdk/EngineConfig.h"
#include "pjgslb/gslb_client.h"
#include "pjgslb/gslb_msg.h"
#include "pjlib/log.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string g_path;

void decodeStream(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        gslb_msg msg;
        std::size_t rest = size;
        if (gslb_msg_decode(&msg, data, size, &rest) != PJ_SUCCESS)
            return;
        if (rest >= size)
            std::abort(); // a decoded message consumes bytes
        // What the client does with an answer: each address is read as "host:port".
        std::string host;
        std::uint16_t port = 0;
        for (const std::string* a : {&msg.server_info_rsp.edge_proxy, &msg.server_info_rsp.stun,
                                     &msg.server_info_rsp.turn, &msg.server_info_rsp.relay,
                                     &msg.server_info_rsp.log_server})
            gslb_parse_host_port(*a, &host, &port);
        data += size - rest;
        size = rest;
    }
}

bool sameSettings(const EngineSettings& a, const EngineSettings& b)
{
    return a.gslb_server_production == b.gslb_server_production && a.gslb_server_test == b.gslb_server_test &&
           a.gslb_server_development == b.gslb_server_development && a.gslb_transport == b.gslb_transport &&
           a.gslb_timeout_ms == b.gslb_timeout_ms && a.gslb_retry_ms == b.gslb_retry_ms &&
           a.hardcode_edge_proxy == b.hardcode_edge_proxy && a.hardcode_relay == b.hardcode_relay &&
           a.log_upload_path == b.log_upload_path && a.password_salt == b.password_salt &&
           a.edge_proxy == b.edge_proxy && a.stun == b.stun && a.turn == b.turn && a.relay == b.relay &&
           a.pubaddr_relay == b.pubaddr_relay && a.log_server == b.log_server && a.nat_strategy == b.nat_strategy &&
           a.use_sip_bin == b.use_sip_bin && a.upload_log == b.upload_log && a.check_ports == b.check_ports;
}

void loadConfig(const std::uint8_t* data, std::size_t size)
{
    std::ofstream(g_path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    EngineSettings s;
    if (engine_config_load(g_path, &s) != PJ_SUCCESS)
        return;
    if (engine_config_save(g_path, s) != PJ_SUCCESS)
        std::abort();
    EngineSettings back;
    if (engine_config_load(g_path, &back) != PJ_SUCCESS || !sameSettings(s, back))
        std::abort(); // what was saved must read back the same
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    gslb_errno_register();
    char dir[] = "/tmp/fuzz-discovery-XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    g_path = std::string(dir) + "/engine.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    decodeStream(data, size);
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string host;
    std::uint16_t port = 0;
    gslb_parse_host_port(text, &host, &port);
    loadConfig(data, size);
    return 0;
}
