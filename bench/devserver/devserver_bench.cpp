// Requests per second devserver answers with 64 concurrent keep-alive clients: GET /config and a passport
// login. "current" is this build's devserver; "baseline" the binary named by OL_BENCH_DEVSERVER_BASELINE (the
// anchor: an older build, run side by side in the same run; left out when not set). Each server runs in test
// mode with a fresh data folder and one registered account.
#include "child_process.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <regex>
#include <string>

namespace {

using json = nlohmann::json;

constexpr const char* kMobile = "13912345678";
constexpr const char* kPassword = "secret1";

class Server {
public:
    explicit Server(const std::string& binary)
    {
        const std::string out = dir_.path() + "/stdout.log";
        process_ = std::make_unique<oltest::ChildProcess>(
            binary, std::vector<std::string>{"--port", "0", "--data", dir_.path() + "/data", "--test-hooks"}, out,
            dir_.path() + "/stderr.log", std::map<std::string, std::string>{{"OL_DEVSERVER_SIP_SALT", "bench"}});
        oltest::waitUntil(
            [&] {
                std::smatch m;
                const std::string text = oltest::readTextFile(out);
                if (std::regex_search(text, m, std::regex("listening 127\\.0\\.0\\.1:(\\d+)")))
                    port_ = std::stoi(m[1]);
                return port_ > 0 || process_->exited();
            },
            30000);
        if (port_ > 0)
            registered_ = registerAccount();
    }
    bool ready() const { return port_ > 0 && registered_; }
    int port() const { return port_; }

private:
    json call(httplib::Client& c, const std::string& endpoint, const httplib::Params& fields)
    {
        auto r = c.Post(("/api/" + endpoint).c_str(), fields);
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    bool registerAccount()
    {
        httplib::Client c("127.0.0.1", port_);
        const std::string ticket = call(c, "Register", {{"passport", kMobile}}).value("ticket", "");
        call(c, "RegisterSendCode", {{"ticket", ticket}, {"mobileNo", kMobile}});
        auto sms = c.Get((std::string("/test/sms?mobile=") + kMobile).c_str());
        const std::string code = sms ? json::parse(sms->body, nullptr, false).value("code", "") : "";
        const std::string randomCode =
            call(c, "RegisterCheckCode", {{"ticket", ticket}, {"mobileNo", kMobile}, {"checkCode", code}})
                .value("randomCode", "");
        return !call(c, "RegisterPassword", {{"ticket", ticket}, {"randomCode", randomCode}, {"password", kPassword}})
                    .value("token", "")
                    .empty();
    }

    oltest::TempDir dir_{"ol-devbench"};
    std::unique_ptr<oltest::ChildProcess> process_;
    int port_ = 0;
    bool registered_ = false;
};

Server* server(bool baseline)
{
    // Started on the main thread before the benchmarks run: a child ends with the thread that started it.
    static std::mutex mutex;
    static std::unique_ptr<Server> current, before;
    std::lock_guard lock(mutex);
    auto& slot = baseline ? before : current;
    if (!slot) {
        const char* binary = baseline ? std::getenv("OL_BENCH_DEVSERVER_BASELINE") : OL_BINARY_DIR "/devserver/devserver";
        if (!binary || !*binary)
            return nullptr;
        slot = std::make_unique<Server>(binary);
    }
    return slot->ready() ? slot.get() : nullptr;
}

// Runs one request per iteration on this thread's keep-alive client.
template <typename Request>
void run(benchmark::State& state, Request request)
{
    Server* s = server(state.range(0) == 1);
    if (!s) {
        state.SkipWithError("server not available (baseline: set OL_BENCH_DEVSERVER_BASELINE)");
        return;
    }
    httplib::Client client("127.0.0.1", s->port());
    client.set_keep_alive(true);
    client.set_read_timeout(30, 0);
    for (auto _ : state) {
        auto r = request(client);
        if (!r) // the server closed the idle keep-alive connection: the client opens a new one
            r = request(client);
        if (!r || r->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Config(benchmark::State& state)
{
    run(state, [](httplib::Client& c) { return c.Get("/config"); });
}

void BM_Login(benchmark::State& state)
{
    run(state, [](httplib::Client& c) {
        auto r = c.Post("/api/Login", httplib::Params{{"passport", kMobile}, {"password", kPassword}});
        if (r && r->body.find("\"token\"") == std::string::npos)
            r->status = 500;
        return r;
    });
}

// Argument 0: this build; 1: the baseline.
BENCHMARK(BM_Config)->ArgName("baseline")->Arg(1)->Arg(0)->Threads(64)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Login)->ArgName("baseline")->Arg(1)->Arg(0)->Threads(64)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    server(false);
    server(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
