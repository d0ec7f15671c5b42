// libFuzzer target for devserver's chat path. A whole devserver (test mode, data in a temporary folder) runs in
// the fuzzing process, so its SIP edge has the chat sink, the SDP hook and the call-end sink devserver gives it:
// a fuzzed MESSAGE reaches the chat records, the message box, the conversations and the notices, a fuzzed INVITE
// the relay's hook and, once it ends, the calls of the conversations.
// The input is read as fuzz_devserver_sip_edge reads it (fuzz/devserver_sip_edge/edge_input.h). Four accounts
// are registered over the connections; "u0".."u3" in the bytes name them (their user ids are put in place), so
// that seeds stay valid. The accounts are replaced by new ones every 256 inputs: no conversation grows without
// bound over a long run.
#include "Log.h"
#include "devserver_sip_edge/edge_input.h"
#include "Server.h"
#include "features/account_store.h"
#include "features/chat.h"
#include "sip/SipEdge.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

char g_dir[] = "/tmp/ol-fuzz-devserver-XXXXXX";

devserver::Server* startServer()
{
    char* dir = mkdtemp(g_dir);
    if (!dir)
        std::abort();
    std::atexit([] { std::filesystem::remove_all(g_dir); }); // the data of this run only
    devserver::muteLog(true);
    devserver::ServerOptions options;
    options.testHooks = true;
    auto* server = new devserver::Server(dir, options);
    std::thread([server] { server->run(0); }).detach();
    // The features (the SIP edge among them) are set up by run() before it listens.
    for (int i = 0; i < 6000 && !(devserver::sipEdge() && devserver::sipEdge()->running()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!devserver::sipEdge())
        std::abort();
    return server;
}

std::vector<std::string> newAccounts(devserver::Server& server)
{
    std::vector<std::string> ids;
    std::lock_guard lock(devserver::account::lock());
    server.store().transaction([&] {
        for (int k = 0; k < 4; ++k) {
            devserver::json record = devserver::account::create(server);
            devserver::account::save(server, record);
            ids.push_back(record["userId"].get<std::string>());
        }
    });
    return ids;
}

std::string named(std::string bytes, const std::vector<std::string>& ids)
{
    for (std::size_t at = bytes.find('u'); at != std::string::npos && at + 1 < bytes.size(); at = bytes.find('u', at + 1)) {
        const char d = bytes[at + 1];
        if (d >= '0' && d <= '3') {
            bytes.replace(at, 2, ids[std::size_t(d - '0')]);
            at += ids[std::size_t(d - '0')].size() - 1;
        }
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static devserver::Server* server = startServer();
    static std::vector<std::string> ids;
    static unsigned inputs = 0;
    if (inputs++ % 256 == 0)
        ids = newAccounts(*server);
    if (size == 0)
        return 0;
    EdgeInput in = readEdgeInput(data, size);
    for (auto& chunk : in.chunks)
        chunk.second = named(std::move(chunk.second), ids);
    devserver::sipEdge()->feedForFuzzing(in.chunks, in.connections, ids);
    return 0;
}
