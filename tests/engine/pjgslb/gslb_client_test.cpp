/*
 * Runs gslb_query against servers on the loopback interface and checks either the answer it hands
 * back or the status code it fails with. A shared helper decodes what the client sent and builds a
 * reply of two messages, a stray one and then the real one. The TCP cases plug such handlers into
 * LoopbackTcpServer, which maps received bytes to reply bytes, while the UDP case runs its own
 * socket and thread because there each message has to be a datagram of its own.
 */
#include "ktrl_loopback_server.h"
#include "pjgslb/gslb_client.h"

#include <gtest/gtest.h>

namespace {

// Answers every complete request with a server-info response of the same sequence.
std::optional<std::string> answer_server_info(const std::string& received, std::uint32_t type_delta = 1)
{
    gslb_msg req;
    size_t rest = 0;
    // A request that does not decode, a partial one included, gives nullopt rather than a reply
    // built from unset fields.
    if (gslb_msg_decode(&req, reinterpret_cast<const std::uint8_t*>(received.data()), received.size(), &rest) != PJ_SUCCESS)
        return std::nullopt;
    gslb_msg rsp;
    gslb_msg_create(&rsp, GSLB_MSG_SERVER_INFO_RESPONSE, 1);
    // The type set by gslb_msg_create is overwritten: a request of type 1 with the default delta
    // gives 2, the matching response, and a delta of 4 gives 5, which the client has to refuse.
    rsp.type = req.type + type_delta;
    rsp.seq = req.seq;
    rsp.server_info_rsp.edge_proxy = "127.0.0.1:5070";
    std::uint8_t buf[GSLB_MSG_BUF_LEN];
    size_t len = 0;
    gslb_msg_encode(&rsp, buf, sizeof buf, &len);
    // A stray answer to an older request first: the client must skip it.
    gslb_msg stray = rsp;
    // Copied once the answer is filled in, the stray differs from it only in its sequence number,
    // one below the request's.
    stray.seq = req.seq - 1;
    std::uint8_t sbuf[GSLB_MSG_BUF_LEN];
    size_t slen = 0;
    gslb_msg_encode(&stray, sbuf, sizeof sbuf, &slen);
    // Nothing separates the two messages; the total length in the first header marks where the
    // second begins.
    return std::string(reinterpret_cast<char*>(sbuf), slen) + std::string(reinterpret_cast<char*>(buf), len);
}

gslb_msg server_info_request()
{
    gslb_msg req;
    gslb_msg_create(&req, GSLB_MSG_SERVER_INFO_REQUEST, 1);
    req.server_info_req.server_type = 6;
    return req;
}

TEST(GslbClient, TcpExchangeSkipsStrayAnswers)
{
    ktrltest::LoopbackTcpServer server([](const std::string& r) { return answer_server_info(r); });
    gslb_msg rsp;
    ASSERT_EQ(gslb_query({"127.0.0.1", server.port(), gslb_transport::tcp}, server_info_request(), &rsp, 5000),
              PJ_SUCCESS);
    EXPECT_EQ(rsp.server_info_rsp.edge_proxy, "127.0.0.1:5070");
}

TEST(GslbClient, UdpExchange)
{
    asio::io_context io;
    asio::ip::udp::socket sock(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
    // The socket is bound before this thread starts, so its port is known to the query and a
    // datagram sent before receive_from runs waits in the socket.
    std::thread t([&] {
        char buf[2048];
        asio::ip::udp::endpoint peer;
        size_t n = sock.receive_from(asio::buffer(buf), peer);
        auto answer = answer_server_info(std::string(buf, n));
        // Send the stray and the real answer as two datagrams.
        gslb_msg first;
        size_t rest = 0;
        gslb_msg_decode(&first, reinterpret_cast<const std::uint8_t*>(answer->data()), answer->size(), &rest);
        // rest counts the bytes after the first message, so of 120 bytes with rest 60 the first 60
        // are the stray.
        size_t first_len = answer->size() - rest;
        sock.send_to(asio::buffer(answer->data(), first_len), peer);
        sock.send_to(asio::buffer(answer->data() + first_len, rest), peer);
    });
    gslb_msg rsp;
    pj_status_t st = gslb_query({"127.0.0.1", sock.local_endpoint().port(), gslb_transport::udp},
                                server_info_request(), &rsp, 5000);
    // Join before the ASSERT: a failing ASSERT returns from the test, and destroying a std::thread
    // that is still joinable ends the process.
    t.join();
    ASSERT_EQ(st, PJ_SUCCESS);
    EXPECT_EQ(rsp.server_info_rsp.edge_proxy, "127.0.0.1:5070");
}

TEST(GslbClient, FailuresHaveTheirOwnCodes)
{
    gslb_msg rsp;
    EXPECT_EQ(gslb_query({"127.0.0.1", ktrltest::closed_loopback_port(), gslb_transport::tcp}, server_info_request(),
                         &rsp, 5000),
              PJ_GSLB_ECONNECT);
    // An empty string is an answer of no bytes, unlike nullopt, so the client sees the connection
    // end without a message.
    ktrltest::LoopbackTcpServer closer([](const std::string&) -> std::optional<std::string> { return std::string(); });
    EXPECT_EQ(gslb_query({"127.0.0.1", closer.port(), gslb_transport::tcp}, server_info_request(), &rsp, 5000),
              PJ_GSLB_ECLOSED);
    ktrltest::LoopbackTcpServer wrong_type([](const std::string& r) { return answer_server_info(r, 4); });
    EXPECT_EQ(gslb_query({"127.0.0.1", wrong_type.port(), gslb_transport::tcp}, server_info_request(), &rsp, 5000),
              PJ_GSLB_ETYPE);
    ktrltest::LoopbackTcpServer garbage([](const std::string&) -> std::optional<std::string> { return "HTTP/1.1 400\r\n"; });
    EXPECT_EQ(gslb_query({"127.0.0.1", garbage.port(), gslb_transport::tcp}, server_info_request(), &rsp, 5000),
              PJ_GSLB_EMAGIC);
}

TEST(GslbClient, HostPortParsing)
{
    std::string host;
    std::uint16_t port = 0;
    EXPECT_TRUE(gslb_parse_host_port("127.0.0.1:5060", &host, &port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 5060);
    EXPECT_TRUE(gslb_parse_host_port("edge.example:80", &host, &port));
    // These lack a host or a port, have a port outside 1 to 65535, have a letter after the digits,
    // or have a blank in the host.
    for (const char* bad : {"", "127.0.0.1", ":5060", "h:0", "h:70000", "h:12x", "a b:5"})
        EXPECT_FALSE(gslb_parse_host_port(bad, &host, &port)) << bad;
}

} // namespace
