// SIP message parse and print, round-robin over the benchmark set (bench/engine/data, MANIFEST.tsv
// order). Parse is the full structured parse: start line, URIs, every known header; the body is
// left raw. Print writes the parsed message back as text (bodies of 129 bytes or more deflated, as
// the stack sends them; the "NoDeflate" variant shows the cost without compression).
// The floor beside the parse: a plain byte scan of the same messages that only finds the line ends
// (memchr), the least any reader must do; the run ends with the parse/floor ratio.
// Run a release build: build/release/bench/engine/bench_sip_msg
#include "pjsip/sip_parser.h"
#include "clone_paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct BenchMessage {
    std::string name;
    std::string text;
};

const std::vector<BenchMessage>& messages()
{
    static const std::vector<BenchMessage> set = [] {
        std::vector<BenchMessage> v;
        const std::string dir = oltest::sourcePath("bench/engine/data/");
        std::ifstream manifest(dir + "MANIFEST.tsv");
        std::string line;
        while (std::getline(manifest, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::string file = line.substr(0, line.find('\t'));
            std::ifstream f(dir + file, std::ios::binary);
            v.push_back({file, std::string((std::istreambuf_iterator<char>(f)), {})});
        }
        return v;
    }();
    return set;
}

void BM_TextParse(benchmark::State& state)
{
    const auto& set = messages();
    pj::PoolPtr pool = pj::makePool("bench", 16000, 16000);
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const std::string& t = set[i].text;
        pjsip_msg* m = pjsip_parse_msg(pool.get(), t.data(), t.size(), nullptr);
        benchmark::DoNotOptimize(m);
        if (!m)
            state.SkipWithError(("does not parse: " + set[i].name).c_str());
        bytes += t.size();
        pj_pool_reset(pool.get());
        i = (i + 1) % set.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TextParse);

// The floor: every line end of the message found with memchr, nothing else.
void BM_LineScanFloor(benchmark::State& state)
{
    const auto& set = messages();
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const std::string& t = set[i].text;
        const char* p = t.data();
        const char* end = p + t.size();
        size_t lines = 0;
        while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
            p = static_cast<const char*>(nl) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
        bytes += t.size();
        i = (i + 1) % set.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LineScanFloor);

void printBench(benchmark::State& state, bool deflate)
{
    const auto& set = messages();
    pj::PoolPtr pool = pj::makePool("bench", 64000, 16000);
    std::vector<pjsip_msg*> parsed;
    for (const auto& m : set)
        parsed.push_back(pjsip_parse_msg(pool.get(), m.text.data(), m.text.size(), nullptr));
    bool old = pjsip_cfg()->compress_body;
    pjsip_cfg()->compress_body = deflate;
    static char out[PJSIP_MAX_PKT_LEN + 1];
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        pj_ssize_t n = pjsip_msg_print(parsed[i], out, PJSIP_MAX_PKT_LEN);
        benchmark::DoNotOptimize(n);
        if (n < 0)
            state.SkipWithError(("does not print: " + set[i].name).c_str());
        bytes += static_cast<size_t>(n);
        i = (i + 1) % set.size();
    }
    pjsip_cfg()->compress_body = old;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
void BM_TextPrint(benchmark::State& state) { printBench(state, true); }
void BM_TextPrintNoDeflate(benchmark::State& state) { printBench(state, false); }
BENCHMARK(BM_TextPrint);
BENCHMARK(BM_TextPrintNoDeflate);

// The size of each message as received and as the stack prints it.
void printSizes()
{
    pj::PoolPtr pool = pj::makePool("sizes", 16000, 16000);
    static char out[PJSIP_MAX_PKT_LEN + 1];
    std::printf("%-52s %8s %8s\n", "message", "input", "text");
    for (const auto& m : messages()) {
        pjsip_msg* msg = pjsip_parse_msg(pool.get(), m.text.data(), m.text.size(), nullptr);
        pj_ssize_t n = msg ? pjsip_msg_print(msg, out, PJSIP_MAX_PKT_LEN) : -1;
        std::printf("%-52s %8zu %8zd\n", m.name.c_str(), m.text.size(), n);
    }
}

// The console output plus the ratios of this run: parse against the floor, print with deflate
// against the plain print.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("parse / floor", "BM_TextParse", "BM_LineScanFloor");
        ratio("print with deflate / plain print", "BM_TextPrint", "BM_TextPrintNoDeflate");
    }

private:
    void ratio(const char* what, const std::string& a, const std::string& b)
    {
        if (cpu_.count(a) && cpu_.count(b) && cpu_[b] > 0)
            std::printf("%-34s %.2f\n", what, cpu_[a] / cpu_[b]);
    }
    std::map<std::string, double> cpu_;
};

} // namespace

int main(int argc, char** argv)
{
    printSizes();
    // The ratios print under the console format; another format (csv, json) runs unchanged.
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 && std::strcmp(argv[i] + 19, "console") != 0)
            console = false;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    if (console)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
