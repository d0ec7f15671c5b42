// relay_send_ratio R: CPU per packet of pj_relay_session_send_pkt on a ready UDP relay path (the packet
// wrapped in a data message and sent to the relay) against the UDP media transport's send_rtp of the same
// 172-byte packets to the same loopback sink (the anchor), measured side by side in one run.
// Run in the release preset: build/release/bench/relay/bench_relay
#include "pjlib/log.h"
#include "pjlib/pool.h"
#include "pjmedia/transport_udp.h"
#include "pjrelay/relay_session.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPacket = 172; // a 20 ms Opus packet with its RTP header

// A loopback UDP socket owned for the object's lifetime. It is the discard target in both
// benchmarks, and the relay one also answers the session's handshake from it.
struct Sink {
    int fd = -1;
    sockaddr_in addr{};
    Sink()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The bind above asks for port 0, so the kernel picks a free one; getsockname writes it
        // back into addr, which the benchmarks then use as the destination.
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~Sink() { ::close(fd); }
    // Reads what is waiting (keeps the socket's buffer from filling); returns the last message's sender.
    bool take(pj_relay_msg* m, sockaddr_in* from)
    {
        static std::uint8_t buf[2000];
        pollfd p{fd, POLLIN, 0};
        // A zero timeout makes this a pure check, so the handshake loop never blocks here. False
        // also covers a datagram that does not decode, which ends the caller's inner loop until
        // its next pass.
        if (::poll(&p, 1, 0) <= 0)
            return false;
        socklen_t len = sizeof *from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &len);
        pj_relay_msg_next next{};
        return n > 0 && pj_relay_msg_decode(m, buf, std::size_t(n), &next) == PJ_SUCCESS;
    }
    void drain()
    {
        static std::uint8_t buf[2000];
        while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
    void send(const sockaddr_in& to, pj_relay_msg& m)
    {
        std::uint8_t out[1600];
        // The encoder leaves the encoded size in meta.len. A message that fails to encode is
        // dropped silently, and the handshake then has to get ready without it.
        pj_relay_msg_meta meta{out, 0, sizeof out};
        if (pj_relay_msg_encode(&m, &meta) == PJ_SUCCESS)
            ::sendto(fd, out, meta.len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

void BM_UdpTransportSend(benchmark::State& state)
{
    Sink sink;
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    bind_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pjmedia_sock_info si;
    if (pjmedia_udp_sock_bind(bind_to, &si.rtp_sock) != PJ_SUCCESS) {
        state.SkipWithError("no socket");
        return;
    }
    pjmedia_transport* tp = nullptr;
    if (pjmedia_transport_udp_attach("bench", si, &tp) != PJ_SUCCESS) {
        state.SkipWithError("no transport");
        return;
    }
    tp->attach(nullptr, reinterpret_cast<const sockaddr*>(&sink.addr), nullptr, sizeof sink.addr, nullptr, nullptr,
               nullptr);
    std::vector<std::uint8_t> pkt(kPacket, 0x55);
    unsigned n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tp->send_rtp(pkt.data(), pkt.size()));
        // Drains after sends 256, 512 and so on, so at most 256 * 172 = 44,032 payload bytes queue
        // up in between. The drain runs inside the timed loop; keep the interval equal to the one
        // in BM_RelaySessionSend or the ratio shifts.
        if (++n % 256 == 0)
            sink.drain();
    }
    pjmedia_transport_close(tp);
}
BENCHMARK(BM_UdpTransportSend);

void BM_RelaySessionSend(benchmark::State& state)
{
    Sink relay;
    asio::io_context io;
    pj_pool_t* pool = pj_pool_create(nullptr, "bench", 4000, 4000, nullptr);
    pj_timer_heap_t* heap = nullptr;
    pj_timer_heap_create(pool, 64, &heap);
    pj_relay_session_cfg cfg;
    pj_relay_session_cfg_default(&cfg);
    cfg.pf = pj_pool_factory_default();
    cfg.timer_heap = heap;
    cfg.ioqueue = &io;
    pj_relay_session* s = nullptr;
    // Two different keys: the confirm reply below carries kWhole and the heartbeat reply kComp,
    // matching what pj_relay_session_set_local_relay_addr is given.
    constexpr std::uint32_t kWhole = 0x10203040, kComp = 0x50607080;
    pj_relay_call_info call;
    call.whole_session_key = kWhole;
    pj_relay_session_create(&cfg, 1, nullptr, nullptr, 0, &relay.addr, nullptr, &call, nullptr, &s);
    pj_relay_session_set_local_relay_addr(s, 0, &relay.addr, kComp, kWhole, 0);
    pj_relay_session_start_relay(s, 0);
    // the relay path: confirm answered, then a heartbeat from the peer makes it ready
    for (int i = 0; i < 2000 && pj_relay_session_get_relay_state(s, 0) != PJ_RELAY_READY; ++i) {
        io.poll();
        // poll() leaves the context stopped once it runs out of work, and a stopped context runs
        // no more handlers until restart().
        io.restart();
        pj_timer_heap_poll(heap, nullptr);
        pj_relay_msg m{};
        sockaddr_in from{};
        while (relay.take(&m, &from)) {
            if (m.hdr.type == RELAY_ALLOC_CONFIRM_REQUEST) {
                pj_relay_msg r{};
                pj_relay_msg_create(&r, kWhole, RELAY_ALLOC_CONFIRM_RESPONSE, 0, 0, false, false, false);
                r.result = 1;
                relay.send(from, r);
            } else if (m.hdr.type == RELAY_E2E_HEARTBEAT_REQUEST) {
                pj_relay_msg r{};
                pj_relay_msg_create(&r, kComp, RELAY_E2E_HEARTBEAT_RESPONSE, 1, 0, false, false, false);
                // The reply repeats the request's sequence number. This one socket plays both the
                // relay and the peer behind it.
                r.seq = m.seq;
                relay.send(from, r);
            }
        }
        ::usleep(200);
    }
    // Tests the state, not the pass count: the loop gives up after 2000 passes, at least 0.4 s of
    // sleeping.
    if (pj_relay_session_get_relay_state(s, 0) != PJ_RELAY_READY) {
        state.SkipWithError("the relay path did not get ready");
    } else {
        std::vector<std::uint8_t> pkt(kPacket, 0x55);
        unsigned n = 0;
        for (auto _ : state) {
            // Neither io nor the timer heap is polled in this loop, so the handshake's cost stays
            // out of the timing.
            benchmark::DoNotOptimize(pj_relay_session_send_pkt(s, 0, pkt.data(), pkt.size()));
            if (++n % 256 == 0)
                relay.drain();
        }
    }
    // Order matters: the session was configured with the heap and io, so it goes first; the poll
    // runs handlers its destruction left ready; the pool goes last because the heap was created
    // from it.
    pj_relay_session_destroy(s);
    io.poll();
    pj_timer_heap_destroy(heap);
    pj_pool_release(pool);
}
BENCHMARK(BM_RelaySessionSend);

// Keeps each benchmark's CPU time per iteration, for the ratio line.
class Reporter : public benchmark::ConsoleReporter {
public:
    // Failed runs store nothing, and a later run of the same name overwrites the earlier figure.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};

} // namespace

void print_srtp_ratios();  // srtp_bench.cpp

int main(int argc, char** argv)
{
    pj_log_set_level(1);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a benchmark that failed or was filtered out, and the ratio line is
    // then skipped. With 900 ns against 600 ns it prints 1.50.
    const double anchor = reporter.cpu["BM_UdpTransportSend"];
    const double relay = reporter.cpu["BM_RelaySessionSend"];
    if (anchor > 0 && relay > 0)
        std::printf("relay_send_ratio %.2f (relay %.0f ns, udp anchor %.0f ns per packet)\n", relay / anchor, relay,
                    anchor);
    // Must follow the run, since it reads totals the SRTP benchmark gathers while running.
    print_srtp_ratios();
    benchmark::Shutdown();
    return 0;
}
