// Media pipeline benchmarks. Run in the release preset:
//   build/release/bench/media/bench_media
#include "media_pipeline.h"
#include "pjlib/log.h"
#include "pjmedia/seq.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using bytes = std::vector<pj_uint8_t>;

bytes media_packet(pj_uint16_t seq, unsigned payload = 1000)
{
    bytes p(12 + payload);
    p[0] = 0x80;
    p[1] = 97;
    pjm::put_be16(p.data() + 2, seq);
    pjm::put_be32(p.data() + 4, 3000u * seq);
    pjm::put_be32(p.data() + 8, 0x1111);
    for (unsigned i = 0; i < payload; ++i)
        p[12 + i] = pj_uint8_t(seq + i);
    return p;
}

struct Collect : pj_fec_send_target {
    int send(const pj_uint8_t* p, unsigned len) override
    {
        if (keep)
            pkts.emplace_back(p, p + len);
        return 0;
    }
    bool keep = false;
    std::vector<bytes> pkts;
};

struct Null : pj_fec_delivery_target {
    int deliver(const pj_uint8_t*, unsigned) override { return 0; }
};

void quiet() { pj_log_set_level(0); }

// RED wrapping and one parity packet per group of four, 1000-byte payloads.
void BM_FecEncode(benchmark::State& state)
{
    quiet();
    Collect out;
    pj_fec_producer* p = nullptr;
    pj_fec_producer_create(&p, &out, nullptr, 100, 127, 1);
    std::vector<bytes> pkts;
    for (int i = 0; i < 1024; ++i)
        pkts.push_back(media_packet(pj_uint16_t(i)));
    size_t i = 0;
    for (auto _ : state) {
        const bytes& m = pkts[i++ & 1023];
        benchmark::DoNotOptimize(pj_fec_producer_produce(p, m.data(), unsigned(m.size()) - 12, 12, 0, false));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["packets/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    pj_fec_producer_destroy(&p);
}
BENCHMARK(BM_FecEncode);

// Receiving groups of four with one media packet lost: three media packets and the parity in, one
// packet rebuilt. Counted per rebuilt packet.
void BM_FecRebuild(benchmark::State& state)
{
    quiet();
    Collect out;
    out.keep = true;
    pj_fec_producer* p = nullptr;
    pj_fec_producer_create(&p, &out, nullptr, 100, 127, 1);
    const int groups = 4096;
    for (int i = 0; i < groups * 4 + 4; ++i) {
        bytes m = media_packet(pj_uint16_t(i));
        pj_fec_producer_produce(p, m.data(), unsigned(m.size()) - 12, 12, 0, false);
    }
    pj_fec_producer_destroy(&p);
    Null sink;
    pj_fec_receiver* r = nullptr;
    pj_fec_receiver_create(&r, &sink, nullptr);
    size_t at = 0;
    std::int64_t rebuilt = 0;
    for (auto _ : state) {
        if (at + 5 > size_t(groups) * 5) {
            state.PauseTiming();
            pj_fec_receiver_destroy(&r);
            pj_fec_receiver_create(&r, &sink, nullptr);
            rebuilt += 0;
            at = 0;
            state.ResumeTiming();
        }
        unsigned before = r->rebuilt;
        for (size_t k = 0; k < 5; ++k) {
            if (k == 1)
                continue;  // the second packet of each group is lost
            const bytes& b = out.pkts[at + k];
            pj_fec_insert_packet(r, b.data(), unsigned(b.size()), b.data(), 12, b.data() + 12, unsigned(b.size()) - 12);
            pj_fec_recover(r, &sink);
        }
        rebuilt += r->rebuilt - before;
        at += 5;
    }
    state.SetItemsProcessed(rebuilt);
    state.counters["rebuilt/s"] = benchmark::Counter(double(rebuilt), benchmark::Counter::kIsRate);
    pj_fec_receiver_destroy(&r);
}
BENCHMARK(BM_FecRebuild);

// Jitter buffer: insert a packet and take the head, in steady state with 50 packets buffered.
void BM_JbufInsertFetch(benchmark::State& state)
{
    quiet();
    pjm::manual_clock clock;
    pjmedia_jbuf* jb = nullptr;
    pjmedia_jbuf_create(clock, "bench", 2000, 10, 1000, &jb);
    pjmedia_jbuf_set_discard(jb, PJMEDIA_JB_DISCARD_NONE);
    pj_uint8_t payload[1000] = {};
    pjmedia_jb_rtp_pkg pkg;
    pkg.payload = payload;
    pkg.payload_len = sizeof(payload);
    pj_uint16_t seq = 0;
    for (; seq < 50; ++seq) {
        pkg.seq = seq;
        pjmedia_jbuf_put_rtp_pkg(jb, pkg, nullptr);
    }
    for (auto _ : state) {
        pkg.seq = seq++;
        pkg.ts = pj_uint32_t(seq) * 3000;
        pjmedia_jbuf_put_rtp_pkg(jb, pkg, nullptr);
        const pj_uint8_t* out = nullptr;
        pjmedia_jb_slot_desc d;
        benchmark::DoNotOptimize(pjmedia_jbuf_peek(jb, 0, &out, &d));
        pjmedia_jbuf_remove_frame(jb, 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["packets/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    pjmedia_jbuf_destroy(jb);
}
BENCHMARK(BM_JbufInsertFetch);

mediasim::pipeline_result run_pipeline(double loss, bool nack, std::uint32_t seed)
{
    mediasim::pipeline_config cfg;
    cfg.forward.loss = loss;
    cfg.forward.seed = seed;
    cfg.forward.jitter_ms = 5;
    cfg.fec_mode = 1;
    cfg.nack = nack;
    cfg.rtt_ms = 100;
    cfg.packets = 20000;
    return mediasim::pipeline(cfg).run();
}

// Share of lost media packets that FEC alone rebuilt, against the bound of one parity packet per
// group of four: a lost packet comes back only when the other three and the parity arrive,
// (1 - p)^4.
void BM_FecRecoveryRate(benchmark::State& state)
{
    quiet();
    double p = double(state.range(0)) / 100.0;
    double measured = 0;
    for (auto _ : state) {
        mediasim::pipeline_result r = run_pipeline(p, false, 42);
        unsigned rebuilt = 0;
        for (pj_uint16_t s : r.lost)
            rebuilt += r.rebuilt.count(s) ? 1u : 0u;
        measured = r.lost.empty() ? 0 : double(rebuilt) / double(r.lost.size());
        state.counters["lost"] = double(r.lost.size());
    }
    state.counters["recovered_%"] = 100.0 * measured;
    state.counters["bound_%"] = 100.0 * std::pow(1.0 - p, 4);
}
BENCHMARK(BM_FecRecoveryRate)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Share of lost media packets recovered by FEC plus retransmission on request, 100 ms round trip.
void BM_FecNackRecovery(benchmark::State& state)
{
    quiet();
    double p = double(state.range(0)) / 100.0;
    double measured = 0;
    for (auto _ : state) {
        mediasim::pipeline_result r = run_pipeline(p, true, 42);
        measured = r.lost.empty() ? 0 : double(r.recovered()) / double(r.lost.size());
        state.counters["lost"] = double(r.lost.size());
        state.counters["played_in_order"] = r.in_order ? 1 : 0;
    }
    state.counters["recovered_%"] = 100.0 * measured;
}
BENCHMARK(BM_FecNackRecovery)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
