// SRTP per packet, side by side with its anchor in the same loop, for a voice packet (172 bytes: RTP with
// Opus and its RED copy) and a video packet (1200 bytes):
//   plain      the UDP media transport's send of the packet to a loopback socket (the anchor);
//   protected  the same send through the SRTP wrapper (protect, then the UDP send), plus the peer's
//              unprotect of the protected packet (its wrapper's receive path).
// CPU time of the sending thread. After the run: "srtp_cpu_ratio R" (protected / plain, voice packets)
// and "srtp_cpu_ratio_video R".
#include "pjlib/log.h"
#include "pjlib/pool.h"
#include "pjmedia-sdp/sdp.h"
#include "pjmedia-srtp/transport_srtp.h"
#include "pjmedia/transport_udp.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBlock = 100;  // packets of one path timed in one piece
std::map<std::string, std::pair<double, long>> g_runs;  // CPU seconds and packets, by name

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double perPacket(const std::string& name)
{
    return g_runs[name].first / double(std::max(1L, g_runs[name].second));
}

// A member whose receive path the bench drives itself: what it "receives" goes straight to the
// attached wrapper's callback on this thread.
struct LoopMember final : pjmedia_transport {
    pj_status_t send_rtp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t send_rtcp(const void*, pj_size_t) override { return PJ_SUCCESS; }
    pj_status_t attach(void* ud, const sockaddr*, const sockaddr*, unsigned, pjmedia_tp_rtp_cb rtp, pjmedia_tp_rtcp_cb,
                       pjmedia_tp_chan_cb) override
    {
        user_data = ud;
        rtp_cb = rtp;
        return PJ_SUCCESS;
    }
    void detach(void*) override { rtp_cb = nullptr; }
    void receive(const std::string& pkt)
    {
        buf = pkt;
        rtp_cb(user_data, buf.data(), pj_ssize_t(buf.size()));
    }
    void* user_data = nullptr;
    pjmedia_tp_rtp_cb rtp_cb = nullptr;
    std::string buf;
};

// A member that keeps what it sends, for the bench to hand to the peer.
struct Tap final : pjmedia_transport {
    explicit Tap(pjmedia_transport* out) : out(out) {}
    ~Tap() override { pjmedia_transport_close(out); }
    pj_status_t send_rtp(const void* p, pj_size_t n) override
    {
        last.assign(static_cast<const char*>(p), n);
        return out->send_rtp(p, n);
    }
    pj_status_t send_rtcp(const void* p, pj_size_t n) override { return out->send_rtcp(p, n); }
    pj_status_t attach(void* ud, const sockaddr* a, const sockaddr* b, unsigned len, pjmedia_tp_rtp_cb r,
                       pjmedia_tp_rtcp_cb c, pjmedia_tp_chan_cb ch) override
    {
        return out->attach(ud, a, b, len, r, c, ch);
    }
    void detach(void* ud) override { out->detach(ud); }
    pjmedia_transport* out;
    std::string last;
};

struct Sink {
    int sock = -1;
    sockaddr_in addr{};
    Sink()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        pjmedia_udp_sock_bind(a, &sock);
        socklen_t len = sizeof addr;
        getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~Sink() { ::close(sock); }
    // Reads what is waiting, so the socket's buffer never fills.
    void drain()
    {
        static char buf[2048];
        while (::recv(sock, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
};

pjmedia_transport* udp_to(const Sink& sink)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pjmedia_sock_info si;
    pjmedia_udp_sock_bind(a, &si.rtp_sock);
    pjmedia_transport* tp = nullptr;
    pjmedia_transport_udp_attach("bench", si, &tp);
    tp->attach(nullptr, reinterpret_cast<const sockaddr*>(&sink.addr), nullptr, sizeof sink.addr, nullptr, nullptr, nullptr);
    return tp;
}

std::string packet(size_t size, uint16_t seq)
{
    std::string p(size, 'x');
    p[0] = char(0x80);
    p[1] = 83;
    p[2] = char(seq >> 8), p[3] = char(seq);
    p[8] = 0x12, p[11] = 0x34;
    return p;
}

void noop_rtp(void*, void*, pj_ssize_t) {}

// Both paths in one loop, in alternating blocks of kBlock packets (which goes first alternates too): a
// change in the machine's load during the run falls on the plain send and the protected path alike, so
// their ratio holds still while both costs move. The sink is emptied between blocks, outside the timing,
// so both paths always send to a socket with room.
void Srtp_SideBySide(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    Sink sink;
    pjmedia_transport* plain = udp_to(sink);
    auto* tap = new Tap(udp_to(sink));
    auto* loop = new LoopMember;
    pjmedia_srtp_setting s;
    pjmedia_transport* a = nullptr;
    pjmedia_transport* b = nullptr;
    pjmedia_transport_srtp_create(tap, &s, &a);
    pjmedia_transport_srtp_create(loop, &s, &b);
    // keyed as an offer and answer would key them
    pj::PoolPtr pool = pj::makePool("bench", 4000, 4000);
    std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
    pjmedia_sdp_session *offer = nullptr, *answer = nullptr;
    pjmedia_sdp_parse(pool.get(), text.data(), text.size(), &offer);
    pjmedia_sdp_parse(pool.get(), text.data(), text.size(), &answer);
    a->encode_sdp(pool.get(), offer, nullptr, 0);
    b->media_create(pool.get(), 0, offer, 0);
    b->encode_sdp(pool.get(), answer, offer, 0);
    a->media_start(pool.get(), offer, answer, 0);
    b->media_start(pool.get(), answer, offer, 0);
    a->attach(nullptr, reinterpret_cast<const sockaddr*>(&sink.addr), nullptr, sizeof sink.addr, nullptr, nullptr, nullptr);
    b->attach(nullptr, reinterpret_cast<const sockaddr*>(&sink.addr), nullptr, sizeof sink.addr, &noop_rtp, nullptr, nullptr);

    uint16_t plain_seq = 0, srtp_seq = 0;
    auto sendPlain = [&] {
        const double start = threadCpu();
        for (int i = 0; i < kBlock; ++i) {
            const std::string p = packet(size, plain_seq++);
            benchmark::DoNotOptimize(plain->send_rtp(p.data(), p.size()));
        }
        return threadCpu() - start;
    };
    auto sendProtected = [&] {
        const double start = threadCpu();
        for (int i = 0; i < kBlock; ++i) {
            const std::string p = packet(size, srtp_seq++);
            benchmark::DoNotOptimize(a->send_rtp(p.data(), p.size()));
            loop->receive(tap->last);
        }
        return threadCpu() - start;
    };
    double plain_s = 0, srtp_s = 0;
    bool plain_first = true;
    for (auto _ : state) {
        if (plain_first) {
            plain_s += sendPlain();
            sink.drain();
            srtp_s += sendProtected();
        } else {
            srtp_s += sendProtected();
            sink.drain();
            plain_s += sendPlain();
        }
        sink.drain();
        plain_first = !plain_first;
    }
    const double packets = double(state.iterations()) * kBlock;
    auto& rp = g_runs["plain" + std::to_string(size)];
    rp.first += plain_s;
    rp.second += long(packets);
    auto& rs = g_runs["srtp" + std::to_string(size)];
    rs.first += srtp_s;
    rs.second += long(packets);
    state.counters["plain_us"] = plain_s / packets * 1e6;
    state.counters["srtp_us"] = srtp_s / packets * 1e6;
    state.counters["ratio"] = srtp_s / plain_s;

    pjmedia_srtp_info info;
    pjmedia_transport_srtp_get_info(b, &info);
    if (info.rx_unprotected == 0 || info.rx_auth_failed + info.rx_replayed + info.rx_other_failed != 0)
        state.SkipWithError("the peer did not unprotect every packet");
    pjmedia_transport_close(a);
    pjmedia_transport_close(b);
    pjmedia_transport_close(plain);
}

} // namespace

BENCHMARK(Srtp_SideBySide)->Arg(172)->Arg(1200)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(3)->ReportAggregatesOnly(true);

// Printed by bench_relay's main after every benchmark of the program ran.
void print_srtp_ratios()
{
    std::printf("srtp_cpu_ratio %.3f (voice, 172 bytes: %.2f us protected+unprotected+sent, %.2f us sent plain)\n",
                perPacket("srtp172") / perPacket("plain172"), perPacket("srtp172") * 1e6, perPacket("plain172") * 1e6);
    std::printf("srtp_cpu_ratio_video %.3f (1200 bytes: %.2f us protected+unprotected+sent, %.2f us sent plain)\n",
                perPacket("srtp1200") / perPacket("plain1200"), perPacket("srtp1200") * 1e6, perPacket("plain1200") * 1e6);
}
