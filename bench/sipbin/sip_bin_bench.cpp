// Binary SIP over the benchmark message set (tests/engine/sipbin/data/sip-bench, a byte copy of the
// shared set): messages per second for binary print, binary read-back (direct, and the reference way
// through SIP text), the packet-to-text step alone, and text print and parse of the same messages;
// and the size of each message in text and binary form. Two pairs run side by side in one benchmark,
// a round of the carried messages each way in turn, and print the time per message of both and their
// relation: binary print beside text print (the difference) and binary read beside text parse (the
// ratio). Messages the binary form cannot carry (Via
// host names, SCTP, methods outside the dictionary...) are listed and left out of the timings.
// The deflate of the bodies the binary form compresses (126 bytes or more) is timed alone as well,
// beside a zlib stream at level 9 reset per body (the anchor), with the bytes each writes, and so is
// their inflate, beside a zlib stream reset per body.
#include "pjsip/sip_bin_msg.h"
#include "clone_paths.h"
#include "pjsip/sip_bin_reader.h"
#include "pjsip/sip_parser.h"

#include "pjlib/log.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Message {
    std::string name;
    std::string text;   // as stored
    std::string packet; // binary form
    std::string wire;   // text form as the text printer sends it (large bodies deflated, "e: deflate")
    std::string body;   // the body data when the binary form compresses it
    pjsip_msg* msg = nullptr;
};

struct Set {
    pj_pool_t* pool = nullptr;
    std::vector<Message> carried;
    std::size_t text_bytes = 0;
    std::size_t bin_bytes = 0;
};

Set& set()
{
    static Set s = [] {
        Set r;
        pj_log_set_level(0);
        sip_bin_init();
        sip_bin_set_sip_domains({"family.example.com", "sip.family.example.com", "", "", "", ""});
        r.pool = pj_pool_create(nullptr, "bench", 64000, 64000, nullptr);
        const std::filesystem::path dir = std::filesystem::path(oltest::sourcePath("tests/engine/sipbin/data/sip-bench"));
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".sip")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::printf("%-52s %6s %6s %6s\n", "message", "text", "binary", "ratio");
        for (const auto& f : files) {
            Message m;
            m.name = f.filename().string();
            std::ifstream in(f, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            m.text = ss.str();
            auto* copy = static_cast<char*>(pj_pool_alloc(r.pool, m.text.size()));
            std::copy(m.text.begin(), m.text.end(), copy);
            m.msg = pjsip_parse_msg(r.pool, copy, m.text.size(), nullptr);
            char buf[SIP_BIN_PKT_BUF_SIZE];
            const pj_ssize_t n = m.msg ? pjsip_sip_bin_msg_print(m.msg, buf, sizeof buf) : -1;
            if (n < 0) {
                std::printf("%-52s %6zu %6s  (%s)\n", m.name.c_str(), m.text.size(), "-",
                            m.msg ? "not carried by the binary form" : "not parsed");
                continue;
            }
            m.packet.assign(buf, static_cast<std::size_t>(n));
            char wire[8192];
            const pj_ssize_t w = pjsip_msg_print(m.msg, wire, sizeof wire);
            m.wire.assign(wire, w > 0 ? static_cast<std::size_t>(w) : 0);
            std::printf("%-52s %6zu %6zu %6.3f\n", m.name.c_str(), m.text.size(), m.packet.size(),
                        double(m.packet.size()) / double(m.text.size()));
            if (m.msg->body && m.msg->body->len >= SIP_BIN_COMPRESS_MIN_BIN)
                m.body.assign(static_cast<const char*>(m.msg->body->data), m.msg->body->len);
            r.text_bytes += m.text.size();
            r.bin_bytes += m.packet.size();
            r.carried.push_back(std::move(m));
        }
        std::printf("%-52s %6zu %6zu %6.3f\n\n", "carried messages together", r.text_bytes, r.bin_bytes,
                    r.text_bytes ? double(r.bin_bytes) / double(r.text_bytes) : 0.0);
        return r;
    }();
    return s;
}

void sizes(benchmark::State& state)
{
    const Set& s = set();
    state.counters["text_bytes"] = double(s.text_bytes);
    state.counters["bin_bytes"] = double(s.bin_bytes);
    state.counters["bin_text_ratio"] = s.text_bytes ? double(s.bin_bytes) / double(s.text_bytes) : 0.0;
}

void BM_BinaryPrint(benchmark::State& state)
{
    Set& s = set();
    char buf[SIP_BIN_PKT_BUF_SIZE];
    std::size_t i = 0;
    for (auto _ : state) {
        const pj_ssize_t n = pjsip_sip_bin_msg_print(s.carried[i].msg, buf, sizeof buf);
        benchmark::DoNotOptimize(n);
        i = (i + 1) % s.carried.size();
    }
    state.SetItemsProcessed(state.iterations());
    sizes(state);
}

void BM_BinaryToText(benchmark::State& state)
{
    Set& s = set();
    std::string text;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& p = s.carried[i].packet;
        benchmark::DoNotOptimize(sip_bin_packet_to_text(reinterpret_cast<const std::uint8_t*>(p.data()), p.size(), &text));
        i = (i + 1) % s.carried.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BinaryParse(benchmark::State& state)
{
    Set& s = set();
    pj_pool_t* pool = pj_pool_create(nullptr, "parse", 16000, 16000, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& p = s.carried[i].packet;
        pjsip_msg* m = pjsip_parse_sip_bin_msg(pool, p.data(), p.size(), nullptr);
        benchmark::DoNotOptimize(m);
        pj_pool_reset(pool);
        i = (i + 1) % s.carried.size();
    }
    pj_pool_release(pool);
    state.SetItemsProcessed(state.iterations());
    sizes(state);
}

void BM_TextPrintSameMessages(benchmark::State& state)
{
    Set& s = set();
    static char buf[8192];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pjsip_msg_print(s.carried[i].msg, buf, sizeof buf));
        i = (i + 1) % s.carried.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TextParseSameMessages(benchmark::State& state)
{
    Set& s = set();
    pj_pool_t* pool = pj_pool_create(nullptr, "parse", 16000, 16000, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& t = s.carried[i].text;
        benchmark::DoNotOptimize(pjsip_parse_msg(pool, t.data(), t.size(), nullptr));
        pj_pool_reset(pool);
        i = (i + 1) % s.carried.size();
    }
    pj_pool_release(pool);
    state.SetItemsProcessed(state.iterations());
}

void BM_BinaryParseThroughText(benchmark::State& state)
{
    Set& s = set();
    pj_pool_t* pool = pj_pool_create(nullptr, "parse", 16000, 16000, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& p = s.carried[i].packet;
        benchmark::DoNotOptimize(pjsip_parse_sip_bin_msg_through_text(pool, p.data(), p.size(), nullptr));
        pj_pool_reset(pool);
        i = (i + 1) % s.carried.size();
    }
    pj_pool_release(pool);
    state.SetItemsProcessed(state.iterations());
}

// One round of the carried messages through `binary`, then one through `text`, in turn; the time per
// message of each.
template <typename Binary, typename Text>
void side_by_side(benchmark::State& state, Binary&& binary, Text&& text, bool ratio)
{
    Set& s = set();
    using clock = std::chrono::steady_clock;
    clock::duration tb{}, tt{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (const Message& m : s.carried)
            binary(m);
        const auto t1 = clock::now();
        for (const Message& m : s.carried)
            text(m);
        const auto t2 = clock::now();
        tb += t1 - t0;
        tt += t2 - t1;
    }
    const double n = double(state.iterations()) * double(s.carried.size());
    const double bin_ns = std::chrono::duration<double, std::nano>(tb).count() / n;
    const double text_ns = std::chrono::duration<double, std::nano>(tt).count() / n;
    state.counters["bin_ns_per_msg"] = bin_ns;
    state.counters["text_ns_per_msg"] = text_ns;
    if (ratio)
        state.counters["bin_text_ratio"] = bin_ns / text_ns;
    else
        state.counters["bin_minus_text_ns"] = bin_ns - text_ns;
}

// Binary print beside the text print of the same messages (the anchor; bodies deflated by both).
void BM_EncodeBesideTextPrint(benchmark::State& state)
{
    static char bin[SIP_BIN_PKT_BUF_SIZE];
    static char text[8192];
    side_by_side(
        state, [](const Message& m) { benchmark::DoNotOptimize(pjsip_sip_bin_msg_print(m.msg, bin, sizeof bin)); },
        [](const Message& m) { benchmark::DoNotOptimize(pjsip_msg_print(m.msg, text, sizeof text)); }, false);
}

// Binary read (as the transport reads) beside the text parse of the same messages: `wire` false parses
// them as stored (the anchor), true as the text printer sends them, large bodies deflated, so that both
// sides inflate.
void decode_beside_text_parse(benchmark::State& state, bool wire)
{
    pj_pool_t* pool = pj_pool_create(nullptr, "parse", 16000, 16000, nullptr);
    side_by_side(
        state,
        [pool](const Message& m) {
            benchmark::DoNotOptimize(pjsip_parse_sip_bin_msg(pool, m.packet.data(), m.packet.size(), nullptr));
            pj_pool_reset(pool);
        },
        [pool, wire](const Message& m) {
            const std::string& t = wire ? m.wire : m.text;
            benchmark::DoNotOptimize(pjsip_parse_msg(pool, t.data(), t.size(), nullptr));
            pj_pool_reset(pool);
        },
        true);
    pj_pool_release(pool);
}
void BM_DecodeBesideTextParse(benchmark::State& state) { decode_beside_text_parse(state, false); }
void BM_DecodeBesideWireTextParse(benchmark::State& state) { decode_beside_text_parse(state, true); }

// The bodies the binary form deflates, round-robin.
std::vector<const std::string*> bodies()
{
    std::vector<const std::string*> out;
    for (const Message& m : set().carried)
        if (!m.body.empty())
            out.push_back(&m.body);
    return out;
}

void BM_BodyDeflate(benchmark::State& state)
{
    const auto b = bodies();
    std::string z;
    std::size_t i = 0, in = 0, out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sip_bin_deflate(*b[i], &z));
        in += b[i]->size();
        out += z.size();
        i = (i + 1) % b.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["deflated_ratio"] = in ? double(out) / double(in) : 0.0;
}

// The anchor: one zlib stream at level 9, reset per body (the way bodies were deflated before).
void BM_BodyDeflateZlibLevel9Anchor(benchmark::State& state)
{
    const auto b = bodies();
    std::vector<Bytef> z(PJSIP_DEFLATE_OUT_MAX);
    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK) {
        state.SkipWithError("deflateInit");
        return;
    }
    std::size_t i = 0, in = 0, out = 0;
    for (auto _ : state) {
        deflateReset(&zs);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b[i]->data()));
        zs.avail_in = static_cast<uInt>(b[i]->size());
        zs.next_out = z.data();
        zs.avail_out = static_cast<uInt>(z.size());
        benchmark::DoNotOptimize(deflate(&zs, Z_FINISH));
        in += b[i]->size();
        out += zs.total_out;
        i = (i + 1) % b.size();
    }
    deflateEnd(&zs);
    state.SetItemsProcessed(state.iterations());
    state.counters["deflated_ratio"] = in ? double(out) / double(in) : 0.0;
}

// The deflated bodies as the binary form carries them, round-robin.
std::vector<std::string> deflated_bodies()
{
    std::vector<std::string> out;
    for (const std::string* b : bodies()) {
        std::string z;
        sip_bin_deflate(*b, &z);
        out.push_back(z);
    }
    return out;
}

void BM_BodyInflate(benchmark::State& state)
{
    const auto z = deflated_bodies();
    std::string back;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sip_bin_inflate(z[i], &back));
        i = (i + 1) % z.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// The anchor: one zlib stream reset per body (the way bodies were inflated before).
void BM_BodyInflateZlibAnchor(benchmark::State& state)
{
    const auto z = deflated_bodies();
    std::vector<Bytef> out(PJSIP_INFLATE_OUT_MAX);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        state.SkipWithError("inflateInit");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        inflateReset(&zs);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z[i].data()));
        zs.avail_in = static_cast<uInt>(z[i].size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        benchmark::DoNotOptimize(inflate(&zs, Z_FINISH));
        i = (i + 1) % z.size();
    }
    inflateEnd(&zs);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BinaryPrint);
BENCHMARK(BM_BinaryToText);
BENCHMARK(BM_BinaryParse);
BENCHMARK(BM_BinaryParseThroughText);
BENCHMARK(BM_EncodeBesideTextPrint);
BENCHMARK(BM_DecodeBesideTextParse);
BENCHMARK(BM_DecodeBesideWireTextParse);
BENCHMARK(BM_TextPrintSameMessages);
BENCHMARK(BM_TextParseSameMessages);
BENCHMARK(BM_BodyDeflate);
BENCHMARK(BM_BodyDeflateZlibLevel9Anchor);
BENCHMARK(BM_BodyInflate);
BENCHMARK(BM_BodyInflateZlibAnchor);

} // namespace

BENCHMARK_MAIN();
