// Call set-up time between two engines on loopback through devserver's SIP edge: this process's engine
// (through EngineSdk) calls an olengine child that answers every call. One iteration is one call, timed
// from EngineSdk_StartCall (the INVITE is built and sent) to the caller's connected report; the call is
// then hung up outside the timing, and the next call waits until both sides have ended it. "median_setup_us" is
// the median over the iterations.
// Anchor in the same run: two sipp users calling each other through the same edge, each over its own TCP
// connection (INVITE, 180, 200, ACK, BYE), from the caller's INVITE to its ACK as sipp's message trace stamps
// them; the run ends with both medians and their ratio.
// Beside them the wire's own stamps (a packet socket on loopback, when the process may open one): the callee's 100
// and 200 from the INVITE's arrival at its socket, and the edge's pass of the INVITE and of the 200, for both.
// The floor of the callee's 100 in the same run: a bare asio echo on loopback over TCP and over UDP, from an
// INVITE-sized text's arrival to its echo's on the wire (BM_LoopbackEchoAnchor).
// Form: text, or binary with OL_BENCH_SIP_BIN=1; OL_BENCH_OLENGINE names another callee binary (a baseline build's);
// OL_BENCH_ENGINE_LOG=1 has both engines log as the application's does.
// Run a release build: build/release/bench/calls/bench_engine_calls
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "child_process.h"
#include "sip_devserver.h"
#include "support/loopback_capture.h"
#include "support/sipp_edge.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double wallUs()
{
    return std::chrono::duration<double, std::micro>(std::chrono::system_clock::now().time_since_epoch()).count();
}
constexpr const char* kSalt = "bench salt";

struct Recorder : EngineSdkEngineCallback, EngineSdkAccountCallback {
    std::mutex m;
    std::condition_variable cv;
    bool registered = false;
    std::map<std::int64_t, int> states;  // token -> latest call state
    std::map<std::int64_t, Clock::time_point> connectedAt;
    std::map<std::int64_t, double> connectedWallUs; // the same instant on the wire stamps' clock

    void onEngineStateChange(const EngineSdkEngineInformation&) override {}
    void onCallStateChange(const EngineSdkCallInformation& info) override
    {
        std::lock_guard l(m);
        const std::int64_t token = info.callConfiguration.callLocalToken;
        states[token] = info.callState;
        if (info.callState == ES_CALL_STATE_CONNECTED) {
            connectedAt[token] = Clock::now();
            connectedWallUs[token] = wallUs();
        }
        cv.notify_all();
    }
    void onAccountStateChange(const EngineSdkAccountInformation& info) override
    {
        std::lock_guard l(m);
        if (info.accountState == ES_STATE_ON_ACC_REGISTERED)
            registered = true;
        cv.notify_all();
    }
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char*, const char*, const char*) override {}
    void onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char*, const char*, const char*,
                                   const char*, const char*, const char*) override
    {
    }
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int, const char*, const char*,
                                          const char*, const char*, const char*, bool, const char*,
                                          EngineSdkMsgSender) override
    {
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
    std::unique_ptr<oltest::ChildProcess> callee;
    Recorder rec;
    olbench::LoopbackCapture capture;
    std::vector<olbench::WireMessage> engineWire, sippWire;
    // The caller's own steps from the wire: StartCall to its INVITE leaving, the 200 reaching it to connected.
    std::vector<double> callerToInvite, callerOkToConnected;
    std::string caller, calleeNumber;
    bool ok = false;
};
Setup* g = nullptr;
constexpr int kCalls = 200;
double g_engineMedian = 0, g_sippMedian = 0;

// OL_BENCH_ENGINE_LOG=1: both engines log as the application's engine does (at its level, to a file, with the
// event log beside it); otherwise they log at their default level to standard error.
constexpr int kAppLogLevel = 4; // the engine's level in the application (its SDK manager's configuration)
bool appLog()
{
    const char* v = std::getenv("OL_BENCH_ENGINE_LOG");
    return v && *v == '1';
}

bool start(Setup& s)
{
    // One user here sends faster than any client: the edge's budget of one user's requests is lifted.
    s.server = std::make_unique<oltest::SipDevServer>(
        kSalt, 30000, std::map<std::string, std::string>{{"OL_DEVSERVER_SIP_RATE", "1000000/1000000"}});
    s.dir = std::make_unique<oltest::TempDir>("ol-bench-calls");
    if (!s.server->isReady() || !s.dir->ok())
        return false;
    if (!s.capture.open({s.server->edgePort()}))
        std::fprintf(stderr, "bench_engine_calls: no packet socket on loopback (CAP_NET_RAW): no wire stamps\n");
    const char* bin = std::getenv("OL_BENCH_SIP_BIN");
    s.server->setSip({{"use_sip_bin", bin && *bin == '1' ? 1 : 0}});
    const std::string config = "{\"gslb_retry_ms\": 0, \"password_salt\": \"" + std::string(kSalt) + "\"}";
    std::ofstream(s.dir->path() + "/engine.json") << config;
    std::ofstream(s.dir->path() + "/callee.json") << config;
    const std::string gslb = "127.0.0.1:" + std::to_string(s.server->discoveryPort());

    s.calleeNumber = s.server->createAccount("pw-callee");
    // OL_BENCH_OLENGINE: another olengine build as the callee (a baseline's, run beside this one).
    const char* calleeBinary = std::getenv("OL_BENCH_OLENGINE");
    std::vector<std::string> args{"--gslb", gslb, "--user", s.calleeNumber, "--config", s.dir->path() + "/callee.json",
                                  "--answer", "--timeout", "0"};
    if (appLog()) {
        for (const char* side : {"/caller", "/callee"})
            std::filesystem::create_directories(s.dir->path() + side);
        args.insert(args.end(), {"--log", s.dir->path() + "/callee/engine.txt", "--log-level", std::to_string(kAppLogLevel)});
    }
    s.callee = std::make_unique<oltest::ChildProcess>(
        calleeBinary && *calleeBinary ? calleeBinary : oltest::olengineProgram(), args,
        s.dir->path() + "/callee.out", s.dir->path() + "/callee.err",
        std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "pw-callee"}});

    EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    EngineSdkEngineConfiguration c;
    c.engineCallback = &s.rec;
    c.serverType = EngineSdkServerType_Development;
    c.jsonConfigPath = s.dir->path() + "/engine.json";
    c.gslbServer = gslb;
    if (appLog()) {
        c.logToFile = 1;
        c.logFilePath = s.dir->path() + "/caller/engine.txt";
        c.logLevel = kAppLogLevel;
    }
    if (EngineSdk_EngineInit(c) != 1)
        return false;
    s.caller = s.server->createAccount("pw");
    EngineSdkAccountConfiguration a;
    a.sipServer = "127.0.0.1";
    a.accountNumber = a.userId = s.caller;
    a.password = "pw";
    a.accountCallback = &s.rec;
    EngineSdk_AccountSet(a);
    return s.rec.wait([&] { return s.rec.registered; }) && oltest::waitUntil([&] {
               return oltest::readTextFile(s.dir->path() + "/callee.out").find("registered " + s.calleeNumber) !=
                      std::string::npos;
           }, 30000);
}

void BM_CallSetup(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("engines or devserver did not start");
        return;
    }
    EngineSdkCallConfiguration c;
    c.localAccountId = g->caller;
    c.remoteAccountId = g->calleeNumber;
    c.audioChannelEnabled = true;
    std::vector<double> setups;
    auto calleeCallsEnded = [] {
        const std::string out = oltest::readTextFile(g->dir->path() + "/callee.out");
        int n = 0;
        for (std::size_t at = out.find(" state 7 "); at != std::string::npos; at = out.find(" state 7 ", at + 1))
            ++n;
        return n;
    };
    int ended = calleeCallsEnded();
    g->capture.drain(); // what registration and earlier runs left
    for (auto _ : state) {
        const auto startedAt = Clock::now();
        const double startedWall = wallUs();
        const std::int64_t token = EngineSdk_StartCall(c).callConfiguration.callLocalToken;
        auto state_is = [&](int s) {
            auto it = g->rec.states.find(token);
            return it != g->rec.states.end() && (it->second == s || it->second == ES_CALL_STATE_ENDED);
        };
        if (!g->rec.wait([&] { return state_is(ES_CALL_STATE_CONNECTED); }) ||
            g->rec.states[token] != ES_CALL_STATE_CONNECTED) {
            state.SkipWithError("the call did not connect");
            return;
        }
        state.PauseTiming();
        {
            std::lock_guard l(g->rec.m);
            setups.push_back(std::chrono::duration<double, std::micro>(g->rec.connectedAt[token] - startedAt).count());
        }
        EngineSdk_EndCall(token, nullptr);
        // The next call starts once both sides are done with this one (the callee answers the hang-up last).
        ++ended;
        if (!g->rec.wait([&] { return state_is(ES_CALL_STATE_ENDED); }) ||
            !oltest::waitUntil([&] { return calleeCallsEnded() >= ended; }, 30000)) {
            state.SkipWithError("the call did not end");
            return;
        }
        const std::vector<olbench::WireMessage> wire = g->capture.drain();
        const int edge = g->server->edgePort();
        const auto invite = std::find_if(wire.begin(), wire.end(), [&](const olbench::WireMessage& w) {
            return w.isRequest() && w.method() == "INVITE" && w.dstPort == edge;
        });
        if (invite != wire.end()) {
            g->callerToInvite.push_back(invite->at - startedWall);
            const auto ok = std::find_if(wire.begin(), wire.end(), [&](const olbench::WireMessage& w) {
                return w.status() == 200 && w.method() == "INVITE" && w.srcPort == edge && w.dstPort == invite->srcPort;
            });
            std::lock_guard l(g->rec.m);
            if (ok != wire.end())
                g->callerOkToConnected.push_back(g->rec.connectedWallUs[token] - ok->at);
        }
        g->engineWire.insert(g->engineWire.end(), wire.begin(), wire.end());
        state.ResumeTiming();
    }
    if (!setups.empty()) {
        std::nth_element(setups.begin(), setups.begin() + setups.size() / 2, setups.end());
        g_engineMedian = setups[setups.size() / 2];
        state.counters["median_setup_us"] = g_engineMedian;
    }
}

BENCHMARK(BM_CallSetup)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(kCalls);

// sipp calling sipp through the edge: kCalls calls one after another (the first, which also registers the
// caller's connection, is left out of the median).
void BM_SippCallSetup(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("engines or devserver did not start");
        return;
    }
    static int users = 0;
    const oltest::ApiLogin callee = olbench::sippUser(*g->server, ++users);
    const oltest::ApiLogin caller = olbench::sippUser(*g->server, ++users);
    if (callee.token.empty() || caller.token.empty()) {
        state.SkipWithError("no sipp accounts");
        return;
    }
    for (auto _ : state) {
        const std::string tag = std::to_string(users);
        olbench::SippAtEdge uas(*g->server, callee, g->dir->path(), "uas" + tag, "edge_register.xml",
                                {"-oocsf", oltest::sourcePath("bench/support/sipp/edge_answer.xml"), "-m", "1"});
        if (!oltest::waitUntil([&] { return olbench::boundAtEdge(*g->server, callee.userId); }, 30000)) {
            state.SkipWithError("sipp callee did not register");
            return;
        }
        olbench::SippAtEdge uac(*g->server, caller, g->dir->path(), "uac" + tag, "edge_calls.xml",
                                {"-s", callee.userId, "-m", std::to_string(kCalls + 1), "-l", "1", "-r", "1000",
                                 "-timeout", "120"});
        if (!oltest::waitUntil([&] { return uac.exited(); }, 150000) || uac.exitCode() != 0) {
            state.SkipWithError("sipp calls failed");
            return;
        }
        uas.stop();
        g->sippWire = g->capture.drain();
        std::vector<olbench::SippTraced> trace = uac.trace();
        std::vector<double> spans = olbench::sippSpans(trace, "INVITE", true, "ACK", true);
        if (!spans.empty())
            spans.erase(spans.begin());
        g_sippMedian = olbench::medianOf(spans);
        state.counters["median_setup_us"] = g_sippMedian;
        state.counters["calls"] = double(spans.size());
    }
}

BENCHMARK(BM_SippCallSetup)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor of the callee's first answer: a bare asio echo on loopback, its loop waiting like the SIP thread's
// (run_one_for with a 10 ms cap, on the socket), answering with one non-blocking send as the SIP transport
// does. Each round sends an INVITE-sized SIP text and waits for it back, a few milliseconds apart as calls are
// (so the loop sleeps before each, as the callee's does before an INVITE); the wire stamps give the text's
// arrival to the echo's, the same span as the callee's INVITE to its 100.
constexpr int kEchoes = 200;
std::vector<double> g_tcpEcho, g_udpEcho;

std::string echoText(int i)
{
    std::string t = "INVITE sip:10001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:5060;branch=z9hG4bK-echo" +
                    std::to_string(i) + "\r\nCall-ID: echo-" + std::to_string(i) + "\r\nCSeq: 1 INVITE\r\n";
    t += "X-Pad: " + std::string(900, 'x') + "\r\nContent-Length: 0\r\n\r\n";
    return t;
}

// Arrival of each echoed text at the server to the echo's arrival back, from the wire.
std::vector<double> echoSpans(const std::vector<olbench::WireMessage>& wire, int serverPort)
{
    std::map<std::string, double> in, out;
    for (const olbench::WireMessage& w : wire) {
        if (w.callId.rfind("echo-", 0) != 0)
            continue;
        auto& side = w.dstPort == serverPort ? in : out;
        side.emplace(w.callId, w.at);
    }
    std::vector<double> spans;
    for (const auto& [id, at] : in)
        if (auto it = out.find(id); it != out.end())
            spans.push_back(it->second - at);
    return spans;
}

void BM_LoopbackEchoAnchor(benchmark::State& state)
{
    const bool tcp = state.range(0) == 1;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    asio::ip::udp::socket udp(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
    const int port = tcp ? acceptor.local_endpoint().port() : udp.local_endpoint().port();
    olbench::LoopbackCapture capture;
    if (!capture.open({port})) {
        state.SkipWithError("no packet socket on loopback (CAP_NET_RAW)");
        return;
    }
    std::vector<char> buf(70000);
    asio::ip::tcp::socket peer(io);
    asio::ip::udp::endpoint from;
    std::function<void()> readTcp = [&] {
        peer.async_read_some(asio::buffer(buf), [&](const asio::error_code& ec, std::size_t n) {
            if (ec)
                return;
            (void)::send(peer.native_handle(), buf.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL);
            readTcp();
        });
    };
    std::function<void()> readUdp = [&] {
        udp.async_receive_from(asio::buffer(buf), from, [&](const asio::error_code& ec, std::size_t n) {
            if (ec)
                return;
            asio::error_code ignored;
            udp.send_to(asio::buffer(buf.data(), n), from, 0, ignored);
            readUdp();
        });
    };
    if (tcp)
        acceptor.async_accept(peer, [&](const asio::error_code& ec) {
            if (!ec) {
                peer.set_option(asio::ip::tcp::no_delay(true));
                readTcp();
            }
        });
    else
        readUdp();
    std::atomic<bool> quit{false};
    std::thread loop([&] {
        auto guard = asio::make_work_guard(io);
        while (!quit)
            io.run_one_for(std::chrono::milliseconds(10));
    });
    asio::io_context clientIo;
    asio::ip::tcp::socket tcpClient(clientIo);
    asio::ip::udp::socket udpClient(clientIo);
    asio::error_code ec;
    if (tcp) {
        tcpClient.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
        if (!ec)
            tcpClient.set_option(asio::ip::tcp::no_delay(true), ec);
    } else {
        udpClient.connect(asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
    }
    int i = 0;
    std::vector<char> back(70000);
    for (auto _ : state) {
        if (ec)
            break;
        const std::string text = echoText(++i);
        if (tcp) {
            asio::write(tcpClient, asio::buffer(text), ec);
            if (!ec)
                asio::read(tcpClient, asio::buffer(back.data(), text.size()), ec);
        } else {
            udpClient.send(asio::buffer(text), 0, ec);
            if (!ec)
                udpClient.receive(asio::buffer(back), 0, ec);
        }
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        state.ResumeTiming();
    }
    quit = true;
    io.stop();
    loop.join();
    if (ec) {
        state.SkipWithError("the echo failed");
        return;
    }
    std::vector<double> spans = echoSpans(capture.drain(), port);
    (tcp ? g_tcpEcho : g_udpEcho) = spans;
    state.counters["median_echo_us"] = olbench::medianOf(spans);
    state.counters["echoes"] = double(spans.size());
}

BENCHMARK(BM_LoopbackEchoAnchor)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(kEchoes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Setup setup;
    g = &setup;
    setup.ok = start(setup);
    if (!setup.ok)
        std::fprintf(stderr, "bench_engine_calls: engines or devserver did not start\n");
    benchmark::RunSpecifiedBenchmarks();
    if (g_engineMedian > 0 && g_sippMedian > 0)
        std::printf("call set-up median: engines %.1f us, sipp through the same edge %.1f us, ratio %.2f%s\n",
                    g_engineMedian, g_sippMedian, g_engineMedian / g_sippMedian,
                    appLog() ? " (the engines logging as the application's)" : "");
    if (setup.capture.isOpen() && g_engineMedian > 0 && g_sippMedian > 0) {
        const int edge = setup.server->edgePort();
        const olbench::WireSteps e = olbench::wireSteps(setup.engineWire, edge);
        const olbench::WireSteps s = olbench::wireSteps(setup.sippWire, edge);
        using olbench::medianOf;
        std::printf("at the callee from the INVITE's arrival (wire, medians of %zu and %zu calls): engine 100 Trying "
                    "%.1f us, 200 %.1f us; sipp first answer (180) %.1f us, 200 %.1f us\n",
                    e.ok.size(), s.ok.size(), medianOf(e.trying), medianOf(e.ok), medianOf(s.firstAnswer),
                    medianOf(s.ok));
        std::printf("bare asio echo on loopback, the text's arrival to the echo's (wire, medians of %zu and %zu): TCP "
                    "%.1f us, UDP %.1f us\n",
                    g_tcpEcho.size(), g_udpEcho.size(), medianOf(g_tcpEcho), medianOf(g_udpEcho));
        std::printf("the edge passing the INVITE: engines %.1f us, sipp %.1f us; passing the 200: engines %.1f us, "
                    "sipp %.1f us\n",
                    medianOf(e.edgeInvite), medianOf(s.edgeInvite), medianOf(e.edgeOk), medianOf(s.edgeOk));
        std::printf("the calling engine: StartCall to its INVITE on the wire %.1f us, the 200 reaching it to connected "
                    "%.1f us\n",
                    medianOf(setup.callerToInvite), medianOf(setup.callerOkToConnected));
    }
    EngineSdk_EngineDestroy();
    setup.callee.reset();
    benchmark::Shutdown();
    g = nullptr;
    return setup.ok ? 0 : 1;
}
