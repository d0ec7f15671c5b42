// Chat MESSAGEs devserver's SIP edge answers and keeps under a flood: OL_BENCH_CHAT_CLIENTS (200) registered
// clients on loopback each send OL_BENCH_CHAT_MESSAGES (50) chat texts to the next client, one after the other
// (tests/support/sip_chat_flood.h), while a CRLF ping and a REGISTER come in halfway. Printed per server: the
// MESSAGE rate, the 50th and 99th percentile and the maximum of the final answers, how many took over 1 s, how
// many were answered 200 and how many of those are in the history, whether the probe was answered during the
// flood, and the answers of one sender's 20 MESSAGEs before the flood (an empty store) and after it.
// "current" is this build's devserver; "baseline" the binary named by OL_BENCH_DEVSERVER_BASELINE (the anchor: an
// older build, run in the same run; left out when not set). Each flood stops at OL_BENCH_CHAT_SECONDS (120).
#include "sip_chat_flood.h"
#include "clone_paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr const char* kSalt = "bench-salt";

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// How many of the texts answered 200 the history holds (-1: the server has no such hook).
int keptOf(oltest::SipDevServer& server, const oltest::ChatFloodResult& r)
{
    int kept = 0;
    for (const auto& [pair, tids] : r.okTids) {
        const auto reply = server.get("/test/chat/between?a=" + pair.first + "&b=" + pair.second);
        if (!reply.is_object() || !reply["tids"].is_array())
            return -1;
        std::set<std::string> held;
        for (const auto& t : reply["tids"])
            held.insert(t.get<std::string>());
        for (const std::string& tid : tids)
            kept += held.count(tid) ? 1 : 0;
    }
    return kept;
}

void report(const char* label, const char* what, const oltest::ChatFloodResult& r)
{
    int late = 0;
    for (double ms : r.latencyMs)
        late += ms > 1000 ? 1 : 0;
    std::printf("%-8s %-12s sent %5d answered %5d (200: %5d) %8.0f MESSAGE/s  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms  "
                "over 1 s: %d%s%s\n",
                label, what, r.sent, r.answered, r.ok, r.perSecond(), r.percentileMs(50), r.percentileMs(99),
                r.latencyMs.empty() ? 0.0 : *std::max_element(r.latencyMs.begin(), r.latencyMs.end()), late,
                r.error.empty() ? "" : "  stopped: ", r.error.c_str());
    std::fflush(stdout); // before the next server starts: a child would print what is still buffered again
}

void run(const char* label, const std::string& binary)
{
    const int clients = envInt("OL_BENCH_CHAT_CLIENTS", 200), messages = envInt("OL_BENCH_CHAT_MESSAGES", 50);
    const std::chrono::seconds limit(envInt("OL_BENCH_CHAT_SECONDS", 120));
    oltest::SipDevServer server(kSalt, 30000, {}, binary);
    if (!server.isReady()) {
        std::printf("%-8s devserver did not start: %s\n", label, server.errorLog().tail().c_str());
        return;
    }
    report(label, "one sender", oltest::runChatFlood(server, kSalt, 2, 20, limit));
    const auto flood = oltest::runChatFlood(server, kSalt, clients, messages, limit);
    report(label, "flood", flood);
    const int kept = keptOf(server, flood);
    std::printf("%-8s flood        kept %s of %d answered 200; ping %s, REGISTER %s%s\n", label,
                kept < 0 ? "?" : std::to_string(kept).c_str(), flood.ok, flood.pingAnswered ? "answered" : "unanswered",
                flood.registerAnswered ? "answered" : "unanswered", flood.probeDuringFlood ? " during the flood" : "");
    std::fflush(stdout);
    report(label, "one sender", oltest::runChatFlood(server, kSalt, 2, 20, limit));
}

} // namespace

int main()
{
    if (const char* baseline = std::getenv("OL_BENCH_DEVSERVER_BASELINE"); baseline && *baseline)
        run("baseline", baseline);
    run("current", oltest::binaryPath("devserver/devserver"));
    return 0;
}
