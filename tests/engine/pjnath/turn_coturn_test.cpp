// Our TURN client against coturn on loopback, over UDP and TCP: the allocation with long-term
// credentials, data to a peer as a Send indication, a channel binding, data both ways through the
// channel, and the release of the allocation.
#include "coturn_process.h"
#include "pjnath/errno.h"
#include "pjnath/turn_sock.h"
#include "wait.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

struct TurnClient {
    pj_stun_config* loop = nullptr;
    pj_turn_sock* sock = nullptr;
    std::atomic<int> state{PJ_TURN_STATE_NULL};
    std::mutex mu;
    std::vector<std::pair<std::string, std::string>> rx; // (data, peer)

    explicit TurnClient(pj_turn_tp_type type)
    {
        pj_stun_config_create("turntest", &loop);
        pj_turn_sock_cb cb;
        cb.on_state = [this](pj_turn_sock*, pj_turn_state_t, pj_turn_state_t n) { state = n; };
        cb.on_rx_data = [this](pj_turn_sock*, void* pkt, pj_size_t len, const sockaddr_in& peer) {
            std::lock_guard<std::mutex> g(mu);
            rx.emplace_back(std::string(static_cast<char*>(pkt), len), pj_sockaddr_print(peer));
        };
        pj_turn_sock_create(loop, type, cb, pj_sockaddr_in_make("127.0.0.1", 0), nullptr, &sock);
    }
    ~TurnClient()
    {
        pj_turn_sock_destroy(sock);
        pj_stun_config_destroy(loop);
    }
    bool got(const std::string& data, const std::string& peer)
    {
        std::lock_guard<std::mutex> g(mu);
        for (const auto& [d, p] : rx)
            if (d == data && p == peer)
                return true;
        return false;
    }
    bool channelBound()
    {
        bool bound = false;
        pj_stun_config_run(loop, [&] {
            for (const auto& [k, ch] : sock->sess->channels)
                bound = bound || ch.bound;
        });
        return bound;
    }
};

// A plain UDP peer on loopback that reads what the relay forwards.
struct Peer {
    asio::io_context io;
    asio::ip::udp::socket s{io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0)};
    Peer() { s.non_blocking(true); }
    sockaddr_in addr() const { return pj_sockaddr_in_make("127.0.0.1", s.local_endpoint().port()); }
    // The next datagram and where it came from, or empty.
    std::pair<std::string, asio::ip::udp::endpoint> read()
    {
        char buf[2048];
        asio::ip::udp::endpoint from;
        asio::error_code ec;
        const std::size_t n = s.receive_from(asio::buffer(buf), from, 0, ec);
        return ec ? std::make_pair(std::string(), from) : std::make_pair(std::string(buf, n), from);
    }
};

class TurnAgainstCoturn : public ::testing::TestWithParam<pj_turn_tp_type> {};

TEST_P(TurnAgainstCoturn, AllocatesBindsAChannelAndRelays)
{
    oltest::CoturnProcess turn;
    ASSERT_TRUE(turn.isReady()) << turn.log();
    TurnClient client(GetParam());
    ASSERT_NE(client.sock, nullptr);
    ASSERT_EQ(pj_turn_sock_alloc(client.sock, turn.address(), turn.user(), turn.password(), 0), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return client.state >= PJ_TURN_STATE_READY; })) << turn.log();
    ASSERT_EQ(client.state, PJ_TURN_STATE_READY) << turn.log();
    pj_turn_session_info info;
    pj_turn_sock_get_info(client.sock, &info);
    EXPECT_EQ(pj_sockaddr_print(info.relay_addr).rfind("127.0.0.1:", 0), 0u);
    EXPECT_NE(info.relay_addr.sin_port, 0);

    Peer peer;
    // No permission yet: the send asks for one, and the data goes as a Send indication.
    std::pair<std::string, asio::ip::udp::endpoint> in;
    ASSERT_TRUE(oltest::waitUntil([&] {
        pj_turn_sock_sendto(client.sock, "indication", 10, peer.addr());
        in = peer.read();
        return in.first == "indication";
    }));
    EXPECT_EQ(in.second.port(), ntohs(info.relay_addr.sin_port)); // it came from the relayed address

    ASSERT_EQ(pj_turn_sock_bind_channel(client.sock, peer.addr()), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return client.channelBound(); }));
    ASSERT_TRUE(oltest::waitUntil([&] {
        pj_turn_sock_sendto(client.sock, "over the channel", 16, peer.addr());
        in = peer.read();
        return in.first == "over the channel";
    }));

    // The peer answers to the relayed address; the client hears it from the peer's address.
    const std::string peerName = pj_sockaddr_print(peer.addr());
    ASSERT_TRUE(oltest::waitUntil([&] {
        peer.s.send_to(asio::buffer(std::string("back to you")), in.second);
        return client.got("back to you", peerName);
    }));

    // Sends with a key take the same path.
    pj_ioqueue_op_key_t key;
    EXPECT_EQ(pj_turn_sock_sendto_with_opkey(client.sock, "keyed", 5, peer.addr(), sizeof(sockaddr_in), &key),
              PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return peer.read().first == "keyed"; }));
}

INSTANTIATE_TEST_SUITE_P(Transports, TurnAgainstCoturn, ::testing::Values(PJ_TURN_TP_UDP, PJ_TURN_TP_TCP),
                         [](const ::testing::TestParamInfo<pj_turn_tp_type>& i) {
                             return std::string(i.param == PJ_TURN_TP_UDP ? "Udp" : "Tcp");
                         });

TEST(TurnAgainstCoturnAuth, WrongPasswordEndsDeallocated)
{
    oltest::CoturnProcess turn;
    ASSERT_TRUE(turn.isReady()) << turn.log();
    TurnClient client(PJ_TURN_TP_UDP);
    ASSERT_EQ(pj_turn_sock_alloc(client.sock, turn.address(), turn.user(), "not the password", 0), PJ_SUCCESS);
    ASSERT_TRUE(oltest::waitUntil([&] { return client.state >= PJ_TURN_STATE_DEALLOCATED; }));
    pj_turn_session_info info;
    pj_turn_sock_get_info(client.sock, &info);
    EXPECT_EQ(info.last_status, PJ_STATUS_FROM_STUN_CODE(401));
    // Nothing goes out on a session that is not ready.
    EXPECT_EQ(pj_turn_sock_sendto(client.sock, "x", 1, pj_sockaddr_in_make("127.0.0.1", 9)), PJ_EIGNORED);
}

} // namespace
