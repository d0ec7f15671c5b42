// The relay session against a scripted relay (a UDP socket of the test that reads the session's requests and
// answers as each case says) and a scripted peer, on an event loop and a timer heap the test runs on its
// own manual clock.
#include "pjrelay/relay_session.h"
#include "pjrelay/transport_relay.h"

#include "pjlib/pool.h"
#include "pjmedia/transport.h"
#include "scripted_relay.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Scripted = oltest::ScriptedRelay;

pj_relay_msg msg(std::uint32_t key, std::uint8_t type, std::uint8_t e2e = 0)
{
    pj_relay_msg m{};
    pj_relay_msg_create(&m, key, type, e2e, 0, false, false, false);
    return m;
}

constexpr std::uint32_t kWhole = 0x5A5A0001;
constexpr std::uint32_t kComp = 0x0C0C0002;

class RelaySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = pj_pool_create(nullptr, "relaytest", 4000, 4000, nullptr);
        ASSERT_EQ(pj_timer_heap_create(pool, 64, &heap), PJ_SUCCESS);
        pj_timer_heap_set_clock(heap, [this] { return pj_time_val{long(now / 1000), long(now % 1000)}; });
        pj_relay_session_cfg_default(&cfg);
        cfg.pf = pj_pool_factory_default();
        cfg.timer_heap = heap;
        cfg.ioqueue = &io;
        cfg.relay_port = ntohs(relay.addr.sin_port);
    }
    void TearDown() override
    {
        if (sess)
            pj_relay_session_destroy(sess);
        pump();
        pj_timer_heap_destroy(heap);
        pj_pool_release(pool);
    }

    // Runs the socket work and the due timers: each round waits for the next datagram (up to half a
    // millisecond, what crossing loopback takes), then runs whatever else is ready.
    void pump()
    {
        for (int i = 0; i < 3; ++i) {
            io.restart();
            io.run_one_for(std::chrono::microseconds(500));
            io.poll();
            io.restart();
            pj_timer_heap_poll(heap, nullptr);
        }
    }
    void advance(std::int64_t ms)
    {
        for (std::int64_t t = 0; t < ms; t += 10) {
            now += 10;
            pump();
        }
    }

    void create(int role = 0, std::uint32_t gslb_pubaddr = 0)
    {
        pj_relay_session_cb cb;
        cb.on_state = [](pj_relay_session* s, int kind, pj_status_t st) {
            static_cast<RelaySession*>(pj_relay_session_get_user_data(s))->states.emplace_back(kind, st);
        };
        cb.on_rx_pkt = [](pj_relay_session* s, unsigned, const void* p, pj_size_t n, const sockaddr_in*) {
            auto* t = static_cast<RelaySession*>(pj_relay_session_get_user_data(s));
            t->received.emplace_back(static_cast<const char*>(p), n);
        };
        cb.on_channel_switch = [](pj_relay_session* s, int ch) {
            static_cast<RelaySession*>(pj_relay_session_get_user_data(s))->channels.push_back(ch);
        };
        pj_relay_call_info call;
        call.role = role;
        call.whole_session_key = kWhole;
        ASSERT_EQ(pj_relay_session_create(&cfg, 1, this, &cb, gslb_pubaddr, &relay.addr, nullptr, &call, nullptr, &sess),
                  PJ_SUCCESS);
    }
    // The next message at a scripted socket, pumping the session until one comes (or 50 rounds).
    std::optional<pj_relay_msg> next(Scripted& at, sockaddr_in* from)
    {
        for (int i = 0; i < 50; ++i) {
            if (auto m = at.take(from))
                return m;
            pump();
        }
        return std::nullopt;
    }
    // Answers the public-address requests (at least one).
    void answerPubaddr()
    {
        sockaddr_in from{};
        bool answered = false;
        for (auto m = next(relay, &from); m; m = answered ? relay.take(&from) : next(relay, &from))
            if (m->hdr.type == RELAY_PUBADDR_REQUEST) {
                answered = true;
                pj_relay_msg r = msg(m->hdr.key, RELAY_PUBADDR_RESPONSE);
                r.seq = m->seq;
                r.pub_ip = ntohl(from.sin_addr.s_addr);
                r.pub_port = ntohs(from.sin_port);
                relay.send(from, r);
            }
        pump();
    }
    // Starts the relay path with the keys; returns the session's relay socket address (from its confirm).
    sockaddr_in confirmRelay(std::uint8_t result)
    {
        pj_relay_session_set_local_relay_addr(sess, 0, &relay.addr, kComp, kWhole, strategy);
        EXPECT_EQ(pj_relay_session_start_relay(sess, 0), PJ_SUCCESS);
        pump();
        sockaddr_in from{};
        std::optional<pj_relay_msg> m;
        for (int i = 0; i < 20 && !(m && m->hdr.type == RELAY_ALLOC_CONFIRM_REQUEST); ++i)
            m = next(relay, &from);
        EXPECT_TRUE(m && m->hdr.type == RELAY_ALLOC_CONFIRM_REQUEST);
        if (m) {
            EXPECT_EQ(m->hdr.key, kWhole);
            EXPECT_EQ(m->component_key, kComp);
        }
        pj_relay_msg r = msg(kWhole, RELAY_ALLOC_CONFIRM_RESPONSE);
        r.result = result;
        relay.send(from, r);
        pump();
        return from;
    }
    // The relay passes the peer's heartbeat on: the session answers it and its relay is ready.
    void peerHeartbeat(const sockaddr_in& to)
    {
        pj_relay_msg hb = msg(kComp, RELAY_E2E_HEARTBEAT_REQUEST, 1);
        hb.seq = 7;
        relay.send(to, hb);
        pump();
    }
    void sendData(Scripted& from, const sockaddr_in& to, const std::string& payload)
    {
        pj_relay_msg d = msg(kComp, RELAY_DATA, 1);
        d.data = reinterpret_cast<const std::uint8_t*>(payload.data());
        d.data_len = std::uint32_t(payload.size());
        from.send(to, d);
        pump();
    }

    asio::io_context io;
    pj_pool_t* pool = nullptr;
    pj_timer_heap_t* heap = nullptr;
    std::int64_t now = 1000000;
    pj_relay_session_cfg cfg;
    pj_relay_session* sess = nullptr;
    Scripted relay, peer;
    int strategy = 0;
    std::vector<std::pair<int, pj_status_t>> states;
    std::vector<std::string> received;
    std::vector<int> channels;
};

TEST_F(RelaySession, RelayPathCarriesDataBothWaysAndOnlyFromTheRelay)
{
    create();
    answerPubaddr();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0], std::make_pair(int(PJ_RELAY_KIND_PUBADDR), PJ_SUCCESS));
    sockaddr_in pub{};
    EXPECT_EQ(pj_relay_session_get_local_public_addr(sess, 0, &pub), PJ_SUCCESS);

    // before the relay is ready nothing can be sent
    EXPECT_EQ(pj_relay_session_send_pkt(sess, 0, "x", 1), PJRELAY_ESESSIONNOTREADY);
    const sockaddr_in sock = confirmRelay(1);
    EXPECT_EQ(pj_relay_session_get_relay_state(sess, 0), PJ_RELAY_ALLOCED);
    peerHeartbeat(sock);
    EXPECT_EQ(pj_relay_session_get_relay_state(sess, 0), PJ_RELAY_READY);
    EXPECT_EQ(pj_relay_session_get_channel_type(sess), PJ_RELAY_CHANNEL_RELAY);
    EXPECT_EQ(channels, std::vector<int>{PJ_RELAY_CHANNEL_RELAY});
    EXPECT_EQ(states.back(), std::make_pair(int(PJ_RELAY_KIND_RELAY), PJ_SUCCESS));
    // the heartbeat was answered through the relay with its sequence
    std::optional<pj_relay_msg> answer;
    while (auto m = relay.take())
        if (m->hdr.type == RELAY_E2E_HEARTBEAT_RESPONSE)
            answer = m;
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->seq, 7);
    EXPECT_EQ(answer->hdr.key, kComp);

    // out: a data message with the component key and the payload
    ASSERT_EQ(pj_relay_session_send_pkt(sess, 0, "rtp-out", 7), PJ_SUCCESS);
    pump();
    std::optional<pj_relay_msg> data;
    while (auto m = relay.take())
        if (m->hdr.type == RELAY_DATA)
            data = m;
    ASSERT_TRUE(data);
    EXPECT_EQ(data->hdr.key, kComp);
    EXPECT_EQ(data->hdr.e2e, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data), data->data_len), "rtp-out");

    // in: from the relay it is handed on; the same message from another address is dropped
    sendData(relay, sock, "from-relay");
    Scripted intruder;
    sendData(intruder, sock, "forged");
    EXPECT_EQ(received, std::vector<std::string>{"from-relay"});
    EXPECT_EQ(pj_relay_session_get_channel_type(sess), PJ_RELAY_CHANNEL_RELAY);
}

TEST_F(RelaySession, ConfirmRefusedEndsTheRelayPath)
{
    create();
    answerPubaddr();
    confirmRelay(0);
    EXPECT_EQ(pj_relay_session_get_relay_state(sess, 0), PJ_RELAY_STOPPED);
    EXPECT_EQ(states.back(), std::make_pair(int(PJ_RELAY_KIND_RELAY), PJRELAY_ESESSIONALLOC));
    EXPECT_EQ(pj_relay_session_get_channel_type(sess), PJ_RELAY_CHANNEL_STOPPED);
    EXPECT_EQ(pj_relay_session_send_pkt(sess, 0, "x", 1), PJRELAY_ESESSIONCHANNELTYPE);
    // the transport reports a stopped session as its own "end" value
    EXPECT_EQ(pjmedia_relay_channel_event(PJ_RELAY_CHANNEL_STOPPED), PJMEIDA_TP_CHANNEL_TYPE_END);
    EXPECT_EQ(pjmedia_relay_channel_event(PJ_RELAY_CHANNEL_DISCONNECTED), PJMEIDA_TP_CHANNEL_TYPE_DISCONNECT);
}

TEST_F(RelaySession, WithoutAPublicAddressTheDiscoveryOneOrNone)
{
    struct Case {
        std::uint32_t gslb;
        pj_status_t status;
        int p2p_state;
    } cases[] = {{0, PJRELAY_ESESSIONTIMEOUT, PJ_RELAY_P2P_STOPPED},
                 {0x0A000001, PJ_SUCCESS, PJ_RELAY_P2P_PUBADDR_KNOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gslb);
        states.clear();
        if (sess)
            pj_relay_session_destroy(sess);
        sess = nullptr;
        create(0, c.gslb);
        // ten rounds of 200 ms go unanswered
        advance(2500);
        while (relay.take()) {
        }
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0], std::make_pair(int(PJ_RELAY_KIND_PUBADDR), c.status));
        EXPECT_EQ(pj_relay_session_get_p2p_state(sess, 0), c.p2p_state);
        sockaddr_in pub{};
        EXPECT_EQ(pj_relay_session_get_local_public_addr(sess, 0, &pub) == PJ_SUCCESS, c.gslb != 0);
        if (c.gslb) {
            EXPECT_EQ(ntohl(pub.sin_addr.s_addr), c.gslb);
        }
    }
}

// A direct path that answers first, then the relay: with strategy 1 a public direct path gives way to the
// relay, a private one never does; with strategy 0 neither does.
TEST_F(RelaySession, StrategyDecidesBetweenDirectPathAndRelay)
{
    struct Case {
        bool private_path;
        int strategy;
        int direct_channel, final_channel;
    } cases[] = {{true, 1, PJ_RELAY_CHANNEL_P2P_PRIVATE, PJ_RELAY_CHANNEL_P2P_PRIVATE},
                 {false, 1, PJ_RELAY_CHANNEL_P2P_PUBLIC, PJ_RELAY_CHANNEL_RELAY},
                 {false, 0, PJ_RELAY_CHANNEL_P2P_PUBLIC, PJ_RELAY_CHANNEL_P2P_PUBLIC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.private_path ? "private" : "public") + " strategy " + std::to_string(c.strategy));
        if (sess)
            pj_relay_session_destroy(sess);
        sess = nullptr;
        strategy = c.strategy;
        create();
        pj_relay_session_set_strategy(sess, c.strategy);
        answerPubaddr();
        if (c.private_path)
            pj_relay_session_set_remote_private_addr(sess, 0, &peer.addr);
        else
            pj_relay_session_set_remote_public_addr(sess, 0, &peer.addr);
        ASSERT_EQ(pj_relay_session_start_p2p(sess, 0), PJ_SUCCESS);
        pump();
        sockaddr_in from{};
        auto hb = next(peer, &from);
        ASSERT_TRUE(hb);
        ASSERT_EQ(hb->hdr.type, RELAY_E2E_HEARTBEAT_REQUEST);
        pj_relay_msg r = msg(kComp, RELAY_E2E_HEARTBEAT_RESPONSE, 1);
        r.seq = hb->seq;
        peer.send(from, r);
        pump();
        EXPECT_EQ(pj_relay_session_get_channel_type(sess), c.direct_channel);
        // data on the direct path reaches the peer
        ASSERT_EQ(pj_relay_session_send_pkt(sess, 0, "direct", 6), PJ_SUCCESS);
        pump();
        bool got = false;
        while (auto m = peer.take())
            got = got || m->hdr.type == RELAY_DATA;
        EXPECT_TRUE(got);

        const sockaddr_in sock = confirmRelay(1);
        peerHeartbeat(sock);
        EXPECT_EQ(pj_relay_session_get_relay_state(sess, 0), PJ_RELAY_READY);
        EXPECT_EQ(pj_relay_session_get_channel_type(sess), c.final_channel);
        while (relay.take()) {
        }
    }
}

// A stream sends (a report, a retransmission request) while it holds its own lock, and a packet that arrives
// meanwhile goes to the stream's receive callback, which waits for that lock: the relay transport's send must
// not wait for the callback in progress, or the event loop and the stream stop for good.
TEST_F(RelaySession, TransportSendDoesNotWaitForAReceiveCallback)
{
    pjmedia_relay_options opt;
    opt.comp_cnt = 1;
    opt.cfg = cfg;
    opt.pub_srv = relay.addr;
    opt.call.whole_session_key = kWhole;
    pjmedia_transport* tp = nullptr;
    ASSERT_EQ(pjmedia_relay_create(opt, &tp), PJ_SUCCESS);
    std::unique_ptr<pjmedia_transport> owner(tp);
    sess = pjmedia_relay_get_session(tp);
    answerPubaddr();
    const sockaddr_in sock = confirmRelay(1);
    peerHeartbeat(sock);
    ASSERT_EQ(pj_relay_session_get_channel_type(sess), PJ_RELAY_CHANNEL_RELAY);

    struct Stream {
        std::mutex lock; // the stream's own lock
        std::atomic<bool> in_callback{false};
        std::atomic<int> received{0};
    } stream;
    ASSERT_EQ(tp->attach(&stream, nullptr, nullptr, 0,
                         [](void* ud, void*, pj_ssize_t) {
                             auto* st = static_cast<Stream*>(ud);
                             st->in_callback = true;
                             std::lock_guard l(st->lock);
                             ++st->received;
                         },
                         nullptr, nullptr),
              PJ_SUCCESS);

    std::promise<pj_status_t> sent;
    auto result = sent.get_future();
    std::atomic<bool> holding{false};
    std::thread sender([&] {
        std::lock_guard held(stream.lock);
        holding = true;
        while (!stream.in_callback)
            std::this_thread::yield();
        sent.set_value(tp->send_rtp("report", 6));
    });
    while (!holding)
        std::this_thread::yield();
    std::thread watchdog([&] {
        if (result.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            std::fprintf(stderr, "the send waits for the receive callback, which waits for the sender\n");
            std::_Exit(1);
        }
    });
    sendData(relay, sock, "rtp-in"); // the callback runs here, on the event loop
    sender.join();
    watchdog.join();
    EXPECT_EQ(result.get(), PJ_SUCCESS);
    EXPECT_EQ(stream.received, 1);
    tp->detach(&stream);
    owner.reset();
    sess = nullptr;
}

TEST_F(RelaySession, ServerKeysAreRandomAndLogTagsHideThem)
{
    create(1);
    std::uint32_t k0 = 0;
    ASSERT_EQ(pj_relay_session_get_component_server_key(sess, 0, &k0), PJ_SUCCESS);
    EXPECT_NE(k0, 0u);
    EXPECT_TRUE(pj_relay_session_is_getrelaypath_enabled(sess));
    pj_relay_session* other = nullptr;
    pj_relay_call_info call;
    call.role = 1;
    ASSERT_EQ(pj_relay_session_create(&cfg, 1, nullptr, nullptr, 0, &relay.addr, nullptr, &call, nullptr, &other),
              PJ_SUCCESS);
    std::uint32_t k1 = 0;
    pj_relay_session_get_component_server_key(other, 0, &k1);
    EXPECT_NE(k0, k1);
    pj_relay_session_destroy(other);
    const std::string tag = pj_relay_key_tag(k0);
    EXPECT_EQ(tag, pj_relay_key_tag(k0));
    EXPECT_EQ(tag.find(std::to_string(k0)), std::string::npos);
    EXPECT_LE(tag.size(), 6u);
}

TEST(RelayCandidateKeys, PrivateCandidateTextGivesServerAndSessionKeys)
{
    struct Case {
        const char* text;
        pj_status_t status;
        std::uint32_t server, whole;
    } cases[] = {
        {"1 UDP 10.0.0.1 4000 private 305419896 2271560481", PJ_SUCCESS, 305419896u, 2271560481u},
        {"1 UDP 10.0.0.1 4000 private 305419896", PJRELAY_ECANDKEYS, 0, 0},
        {"1 UDP 10.0.0.1 4000 public", PJ_SUCCESS, 0, 0},  // no "private": nothing changes
        {"1 UDP 10.0.0.1 4000 private 99999999999 1", PJRELAY_ECANDKEYS, 0, 0},
    };
    asio::io_context io;
    pj_pool_t* pool = pj_pool_create(nullptr, "cand", 4000, 4000, nullptr);
    pj_timer_heap_t* heap = nullptr;
    ASSERT_EQ(pj_timer_heap_create(pool, 16, &heap), PJ_SUCCESS);
    pj_relay_session_cfg cfg;
    pj_relay_session_cfg_default(&cfg);
    cfg.pf = pj_pool_factory_default();
    cfg.timer_heap = heap;
    cfg.ioqueue = &io;
    Scripted srv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pj_relay_session* s = nullptr;
        ASSERT_EQ(pj_relay_session_create(&cfg, 1, nullptr, nullptr, 0, &srv.addr, nullptr, nullptr, nullptr, &s),
                  PJ_SUCCESS);
        EXPECT_EQ(pj_relay_session_set_server_relay_key_from_remote_private_addr(s, 0, c.text), c.status);
        std::uint32_t server = 0, whole = 0, comp = 0;
        pj_relay_session_get_component_server_key(s, 0, &server);
        pj_relay_session_get_component_relay_local_key(s, 0, &whole);
        pj_relay_session_get_local_relay_addr(s, 0, nullptr, &comp, nullptr, nullptr);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(comp, c.server); // the component key is the server key
        pj_relay_session_destroy(s);
    }
    io.poll();
    pj_timer_heap_destroy(heap);
    pj_pool_release(pool);
}

std::vector<std::uint8_t> wire(pj_relay_msg m)
{
    std::vector<std::uint8_t> out(1600);
    pj_relay_msg_meta meta{out.data(), 0, out.size()};
    EXPECT_EQ(pj_relay_msg_encode(&m, &meta), PJ_SUCCESS);
    out.resize(meta.len);
    return out;
}

// The TCP reader always moves on: a length that can never be a message is refused and stepped over,
// garbage before a message is skipped, a message split over reads waits for its rest.
TEST(RelayStreamReader, RefusesImpossibleLengthsAndAlwaysAdvances)
{
    pj_relay_msg hb = msg(kComp, RELAY_E2E_HEARTBEAT_REQUEST, 1);
    hb.seq = 42;
    const auto good = wire(hb);
    auto withLength = [&](unsigned len) {
        auto b = good;
        b[8] = std::uint8_t(len >> 8);
        b[9] = std::uint8_t(len);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> before;
        std::vector<pj_status_t> refusals;
    } cases[] = {
        {"length 5", withLength(5), {PJRELAY_EINMSGLEN}},
        {"length 22", withLength(22), {PJRELAY_EINMSGLEN}},
        {"length 1501", withLength(1501), {PJRELAY_EINMSGLEN}},
        {"length 65535", withLength(65535), {PJRELAY_EINMSGLEN}},
        {"garbage", {'x', 'K', 'T', 0, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pj_relay_stream_reader r;
        r.append(c.before.data(), c.before.size());
        std::vector<pj_status_t> refused;
        pj_relay_msg m{};
        pj_status_t st;
        for (int i = 0; i < 8 && (st = r.next(&m)) != PJRELAY_EINMSGUNEND; ++i)
            refused.push_back(st);
        EXPECT_EQ(refused, c.refusals);
        // the good message after it, in two reads
        r.append(good.data(), 10);
        EXPECT_EQ(r.next(&m), PJRELAY_EINMSGUNEND);
        r.append(good.data() + 10, good.size() - 10);
        ASSERT_EQ(r.next(&m), PJ_SUCCESS);
        EXPECT_EQ(m.hdr.type, RELAY_E2E_HEARTBEAT_REQUEST);
        EXPECT_EQ(m.seq, 42);
        EXPECT_EQ(r.next(&m), PJRELAY_EINMSGUNEND);
    }
}

} // namespace
