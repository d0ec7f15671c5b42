// Call set-up time through the core against the same through the bare engine, in one run and one process:
// this process runs the registry (logged in as a guest at devserver's SIP edge) and
//   BM_EngineCallSetup (the anchor): EngineSdk_StartCall on the core's own engine to an answering olengine
//     child, timed to the engine's connected report (taken on the engine's event thread);
//   BM_CoreCallSetup: OLCallManager::asyncMakeCall to an answering olcore child, timed to the call manager's
//     connected event on the main thread (bridge, call manager and the hop to main included, and the callee's
//     own core answering through its main thread).
// Each iteration is one voice call, hung up outside the timing. Counters: "median_setup_us" per benchmark;
// the core's also "ratio" (its median over the anchor's), printed again as "ratio R" at the end.
// Run a release build: build/release/bench/calls/bench_core_calls
#include "child_process.h"
#include "clone_paths.h"
#include "ol_test_wait.h"
#include "sip_devserver.h"

#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"
#include "EngineSdk/EngineSdk.h"
#include "Utils/OLAppInfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSalt = "bench salt";

struct Setup;

// Notes the engine's reports as the bridge hands them over on the event thread, then passes them on.
struct EngineWatch final : OLCallEventSink {
    Setup* setup = nullptr;
    OLCallEventSink* next = nullptr;
    void doCallStatusChange(const OLCallInfoPtr& info, bool ok, const OLError* e) override;
    void doNetworkIndication(int level) override { next->doNetworkIndication(level); }
};

struct Setup {
    std::unique_ptr<oltest::SipDevServer> server;
    std::unique_ptr<oltest::TempDir> dir;
    std::unique_ptr<oltest::ChildProcess> coreCallee, engineCallee;
    std::string coreNumber, engineNumber;
    QObject owner;
    // The call manager's statuses on main: token -> latest status, and when 4 (connected) came.
    std::map<qint64, int> statuses;
    std::map<qint64, Clock::time_point> connectedOnMain;
    QEventLoop* loop = nullptr;
    // The engine's reports as the bridge receives them on the event thread.
    std::mutex m;
    std::condition_variable cv;
    std::map<qint64, int> engineStatuses;
    std::map<qint64, Clock::time_point> connectedOnEngine;
    EngineWatch watch;
    double engineMedianUs = 0;
    double ratio = 0;
    bool ok = false;
};
Setup* g = nullptr;

void EngineWatch::doCallStatusChange(const OLCallInfoPtr& info, bool ok, const OLError* e)
{
    {
        std::lock_guard l(setup->m);
        setup->engineStatuses[info->callID()] = info->callStatus();
        if (info->callStatus() == 4)
            setup->connectedOnEngine[info->callID()] = Clock::now();
    }
    setup->cv.notify_all();
    next->doCallStatusChange(info, ok, e);
}

OLCallManager* calls() { return OLFactory::GetInstance()->callManager(); }

// The first match of a pattern in a child's output, waited for.
std::string waitFor(const std::string& file, const std::string& pattern)
{
    std::string found;
    oltest::waitUntil([&] {
        std::smatch m;
        const std::string text = oltest::readTextFile(file);
        if (std::regex_search(text, m, std::regex(pattern)))
            found = m[1];
        return !found.empty();
    }, 30000);
    return found;
}

bool start(Setup& s)
{
    // One user here sends faster than any client: the edge's budget of one user's requests is lifted.
    s.server = std::make_unique<oltest::SipDevServer>(
        kSalt, 30000, std::map<std::string, std::string>{{"OL_DEVSERVER_SIP_RATE", "1000000/1000000"}});
    s.dir = std::make_unique<oltest::TempDir>("ol-bench-corecalls");
    if (!s.server->isReady() || !s.dir->ok())
        return false;
    const std::string d = s.dir->path();
    const std::string config = "http://127.0.0.1:" + std::to_string(s.server->httpPort()) + "/config";
    const std::string gslb = "127.0.0.1:" + std::to_string(s.server->discoveryPort());

    // The answering core and the answering engine.
    s.coreCallee = std::make_unique<oltest::ChildProcess>(
        oltest::olcoreProgram(), std::vector<std::string>{"--data", d + "/callee-core", "--guest", "--answer"}, d + "/core.out",
        d + "/core.err", std::map<std::string, std::string>{{"OL_CONFIG_ADDRESS", config}, {"OL_APPINFO_gslbServer", gslb}});
    std::ofstream(d + "/callee.json") << "{\"gslb_retry_ms\": 0, \"password_salt\": \"" << kSalt << "\"}";
    s.engineNumber = s.server->createAccount("pw-callee");
    s.engineCallee = std::make_unique<oltest::ChildProcess>(
        oltest::olengineProgram(),
        std::vector<std::string>{"--gslb", gslb, "--user", s.engineNumber, "--config", d + "/callee.json", "--answer",
                                 "--timeout", "0"},
        d + "/engine.out", d + "/engine.err", std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "pw-callee"}});

    // This process's core.
    OLPersistentHelper::setDataRoot(QString::fromStdString(d + "/caller"));
    OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), QString::fromStdString(config));
    OLAppInfo::setValueForTesting(QStringLiteral("gslbServer"), QString::fromStdString(gslb));
    OLSession::start();
    SDKManager* sdk = OLFactory::GetInstance()->sdkManager();
    s.watch.setup = &s;
    s.watch.next = sdk->callEventSink();
    sdk->setCallEventSink(&s.watch);
    calls()->eventCallStatusChange().attachBlock(
        [&s](const OLNotification& n) {
            const OLCallInfoPtr info = n.object() ? n.object()->result().value<OLCallInfoPtr>() : nullptr;
            if (!info)
                return;
            s.statuses[info->callID()] = info->callStatus();
            if (info->callStatus() == 4)
                s.connectedOnMain[info->callID()] = Clock::now();
            if (s.loop)
                s.loop->quit();
        },
        &s.owner);
    if (!oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty(); }, 30000))
        return false;
    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    OLError error;
    if (!OLFactory::GetInstance()->loginManager()->asyncLogin(guest, &error) ||
        !oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000))
        return false;
    s.coreNumber = waitFor(d + "/core.out", "login 2 (\\d+)");
    return !s.coreNumber.empty() && !waitFor(d + "/engine.out", "(registered) ").empty();
}

// Runs the main thread's events until the call manager has reported the call in one of the statuses.
bool waitOnMain(qint64 id, std::initializer_list<int> wanted)
{
    auto reached = [&] {
        auto it = g->statuses.find(id);
        return it != g->statuses.end() && std::find(wanted.begin(), wanted.end(), it->second) != wanted.end();
    };
    QEventLoop loop;
    bool timedOut = false;
    g->loop = &loop;
    QTimer::singleShot(30000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    while (!reached() && !timedOut)
        loop.exec();
    g->loop = nullptr;
    return reached();
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_EngineCallSetup(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("cores, engines or devserver did not start");
        return;
    }
    EngineSdkCallConfiguration c;
    c.localAccountId = OLFactory::GetInstance()->accountManager()->account()->userId().toStdString();
    c.remoteAccountId = g->engineNumber;
    c.audioChannelEnabled = true;
    std::vector<double> setups;
    for (auto _ : state) {
        const auto startedAt = Clock::now();
        const std::int64_t token = EngineSdk_StartCall(c).callConfiguration.callLocalToken;
        std::unique_lock l(g->m);
        auto reached = [&](int status) {
            auto it = g->engineStatuses.find(token);
            return it != g->engineStatuses.end() && (it->second == status || it->second >= 5);
        };
        if (!g->cv.wait_for(l, std::chrono::seconds(30), [&] { return reached(4); }) || g->engineStatuses[token] != 4) {
            state.SkipWithError("the call did not connect");
            return;
        }
        state.PauseTiming();
        setups.push_back(std::chrono::duration<double, std::micro>(g->connectedOnEngine[token] - startedAt).count());
        l.unlock();
        EngineSdk_EndCall(token, nullptr);
        l.lock();
        if (!g->cv.wait_for(l, std::chrono::seconds(30), [&] { return reached(5); })) {
            state.SkipWithError("the call did not end");
            return;
        }
        l.unlock();
        oltest::drainEvents(); // the call manager's posts of this call
        state.ResumeTiming();
    }
    g->engineMedianUs = median(setups);
    state.counters["median_setup_us"] = g->engineMedianUs;
}

void BM_CoreCallSetup(benchmark::State& state)
{
    if (!g->ok) {
        state.SkipWithError("cores, engines or devserver did not start");
        return;
    }
    const QString number = QString::fromStdString(g->coreNumber);
    std::vector<double> setups;
    for (auto _ : state) {
        const auto startedAt = Clock::now();
        OLError error;
        const qint64 id = calls()->asyncMakeCall(number, false, &error);
        if (id < 0 || !waitOnMain(id, {4}) || g->statuses[id] != 4) {
            state.SkipWithError("the call did not connect");
            return;
        }
        state.PauseTiming();
        setups.push_back(std::chrono::duration<double, std::micro>(g->connectedOnMain[id] - startedAt).count());
        calls()->asyncHangup();
        if (!waitOnMain(id, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})) {
            state.SkipWithError("the call did not end");
            return;
        }
        state.ResumeTiming();
    }
    const double core = median(setups);
    state.counters["median_setup_us"] = core;
    if (g->engineMedianUs > 0) {
        g->ratio = core / g->engineMedianUs;
        state.counters["ratio"] = g->ratio;
    }
}

// The anchor runs first: the ratio needs its median.
BENCHMARK(BM_EngineCallSetup)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_CoreCallSetup)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup setup;
    g = &setup;
    setup.ok = start(setup);
    if (!setup.ok)
        std::fprintf(stderr, "bench_core_calls: cores, engines or devserver did not start\n");
    benchmark::RunSpecifiedBenchmarks();
    if (setup.ratio > 0)
        std::printf("ratio %.3f\n", setup.ratio);
    OLFactory::GetInstance()->sdkManager()->sdkDestroy();
    setup.coreCallee.reset();
    setup.engineCallee.reset();
    benchmark::Shutdown();
    g = nullptr;
    return setup.ok ? 0 : 1;
}
