// The engine against devserver on loopback, through EngineSdk: the engine's account (one per engine)
// registered at devserver's SIP edge (found through discovery).
//   Register: one REGISTER refresh of an account, sent to the REGISTERED report (round trips per second).
//   Message:  one MESSAGE from the account to itself through the edge (the edge proxies it back), from
//             EngineSdk_SendInstantMessage to the delivery result (round trips per second);
//             "median_delivery_us" is the median time from the send to the message's arrival.
//   SippMessage: the anchor in the same run, a sipp user doing the same through the same edge over its own TCP
//             connection: MESSAGE to itself, the copy the edge proxies back answered 200; "median_delivery_us"
//             from the MESSAGE's send to the copy's arrival as sipp's message trace stamps them. The run ends
//             with both medians and their ratio.
// Form: text, or binary with OL_BENCH_SIP_BIN=1. Run a release build: build/release/bench/engine/bench_engine_loopback
#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "pjsua/pjsua.h"
#include "sip_devserver.h"
#include "support/sipp_edge.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <vector>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSalt = "bench salt";

struct Recorder : EngineSdkEngineCallback, EngineSdkAccountCallback {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, EngineSdkAccountInformation> registered; // by number
    int registrations = 0;
    int received = 0;
    Clock::time_point receivedAt;
    int deliveredId = -1;
    bool deliveredOk = false;

    void onEngineStateChange(const EngineSdkEngineInformation&) override {}
    void onCallStateChange(const EngineSdkCallInformation&) override {}
    void onAccountStateChange(const EngineSdkAccountInformation& info) override
    {
        std::lock_guard l(m);
        if (info.accountState == ES_STATE_ON_ACC_REGISTERED) {
            registered[info.accountConfiguration.accountNumber] = info;
            ++registrations;
        }
        cv.notify_all();
    }
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char*, const char*, const char*) override {}
    void onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char*, const char*, const char*,
                                   const char*, const char*, const char*) override
    {
        std::lock_guard l(m);
        ++received;
        receivedAt = Clock::now();
        cv.notify_all();
    }
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int localId, const char*, const char*,
                                          const char*, const char*, const char*, bool success, const char*,
                                          EngineSdkMsgSender) override
    {
        std::lock_guard l(m);
        deliveredId = localId;
        deliveredOk = success;
        cv.notify_all();
    }
    template <class Pred> bool wait(Pred pred)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(30), pred);
    }
};

struct Setup {
    std::unique_ptr<oltest::SipDevServer> server;
    std::unique_ptr<oltest::TempDir> dir;
    Recorder rec;
    std::string from;
    bool ok = false;
};
Setup* g = nullptr;
double g_engineMedian = 0, g_sippMedian = 0;

bool start(Setup& s)
{
    // One user here sends faster than any client: the edge's budget of one user's requests is lifted.
    s.server = std::make_unique<oltest::SipDevServer>(
        kSalt, 30000, std::map<std::string, std::string>{{"OL_DEVSERVER_SIP_RATE", "1000000/1000000"}});
    s.dir = std::make_unique<oltest::TempDir>("ol-bench-engine");
    if (!s.server->isReady() || !s.dir->ok())
        return false;
    const char* bin = std::getenv("OL_BENCH_SIP_BIN");
    s.server->setSip({{"use_sip_bin", bin && *bin == '1' ? 1 : 0}});
    std::ofstream(s.dir->path() + "/engine.json") << "{\"gslb_retry_ms\": 0, \"password_salt\": \"" << kSalt << "\"}";
    EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    EngineSdkEngineConfiguration c;
    c.engineCallback = &s.rec;
    c.serverType = EngineSdkServerType_Development;
    c.jsonConfigPath = s.dir->path() + "/engine.json";
    c.gslbServer = "127.0.0.1:" + std::to_string(s.server->discoveryPort());
    if (EngineSdk_EngineInit(c) != 1)
        return false;
    s.from = s.server->createAccount("pw");
    EngineSdkAccountConfiguration a;
    a.sipServer = "127.0.0.1";
    a.accountNumber = a.userId = s.from;
    a.password = "pw";
    a.accountCallback = &s.rec;
    EngineSdk_AccountSet(a);
    return s.rec.wait([&] { return s.rec.registered.size() == 1; });
}

void BM_Register(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("engine or devserver did not start");
        return;
    }
    const pjsua_acc_id acc = g->rec.registered[g->from].accountConfiguration.accountId;
    for (auto _ : state) {
        int before;
        {
            std::lock_guard l(g->rec.m);
            before = g->rec.registrations;
        }
        pjsua_acc_set_registration(acc, PJ_TRUE);
        if (!g->rec.wait([&] { return g->rec.registrations > before; })) {
            state.SkipWithError("no REGISTERED report");
            return;
        }
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

void BM_Message(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("engine or devserver did not start");
        return;
    }
    EngineSdkAccountInformation from;
    {
        std::lock_guard l(g->rec.m);
        from = g->rec.registered[g->from];
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        int received;
        {
            std::lock_guard l(g->rec.m);
            received = g->rec.received;
        }
        const auto sentAt = Clock::now();
        const int id = EngineSdk_SendInstantMessage(from, g->from.c_str(), "text/plain", "benchmark message",
                                                    EngineSdkMsgSender_Application);
        if (id < 0 || !g->rec.wait([&] { return g->rec.deliveredId == id && g->rec.received > received; }) ||
            !g->rec.deliveredOk) {
            state.SkipWithError("message not delivered");
            return;
        }
        std::lock_guard l(g->rec.m);
        latencies.push_back(std::chrono::duration<double, std::micro>(g->rec.receivedAt - sentAt).count());
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    if (!latencies.empty()) {
        std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
        g_engineMedian = latencies[latencies.size() / 2];
        state.counters["median_delivery_us"] = g_engineMedian;
    }
}

void BM_SippMessage(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("engine or devserver did not start");
        return;
    }
    constexpr int kMessages = 1000;
    static int users = 0;
    const oltest::ApiLogin user = olbench::sippUser(*g->server, ++users);
    if (user.token.empty()) {
        state.SkipWithError("no sipp account");
        return;
    }
    for (auto _ : state) {
        // The first message, which also registers the connection, is left out of the median.
        olbench::SippAtEdge sipp(*g->server, user, g->dir->path(), "message" + std::to_string(users),
                                 "edge_message_self.xml",
                                 {"-m", std::to_string(kMessages + 1), "-l", "1", "-r", "100000", "-timeout", "120"});
        if (!oltest::waitUntil([&] { return sipp.exited(); }, 150000) || sipp.exitCode() != 0) {
            state.SkipWithError("sipp messages failed");
            return;
        }
        std::vector<double> spans = olbench::sippSpans(sipp.trace(), "MESSAGE", true, "MESSAGE", false);
        if (!spans.empty())
            spans.erase(spans.begin());
        g_sippMedian = olbench::medianOf(spans);
        state.counters["median_delivery_us"] = g_sippMedian;
        state.counters["messages"] = double(spans.size());
    }
}

BENCHMARK(BM_Register)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Message)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SippMessage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Setup setup;
    g = &setup;
    setup.ok = start(setup);
    if (!setup.ok)
        std::fprintf(stderr, "bench_engine_loopback: engine or devserver did not start\n");
    benchmark::RunSpecifiedBenchmarks();
    if (g_engineMedian > 0 && g_sippMedian > 0)
        std::printf("MESSAGE delivery median: engine %.1f us, sipp through the same edge %.1f us, ratio %.2f\n",
                    g_engineMedian, g_sippMedian, g_engineMedian / g_sippMedian);
    EngineSdk_EngineDestroy();
    benchmark::Shutdown();
    g = nullptr;
    return setup.ok ? 0 : 1;
}
