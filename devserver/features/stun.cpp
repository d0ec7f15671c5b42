// A STUN binding service (RFC 5389) on one loopback UDP port: a Binding request is answered with the
// address it came from (XOR-MAPPED-ADDRESS and MAPPED-ADDRESS) and a FINGERPRINT, as a public STUN
// server answers; a request of another method or with an unknown comprehension-required attribute
// gets the standard error (400 / 420); indications and responses are ignored. The discovery service
// hands its address to clients as the STUN server.
//
// Port: OL_DEVSERVER_STUN_PORT (default 0, a free port), printed at start as "devserver stun 127.0.0.1:PORT"; a
// port that cannot be bound stops the start.
// Test hook: GET /test/stun {"address", "requests"}.
#include "Server.h"
#include "pjnath/stun_msg.h"
#include "sip/Discovery.h"

#include <asio.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using devserver::json;

class StunService {
public:
    ~StunService()
    {
        io_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    int start(int port)
    {
        asio::error_code ec;
        sock_.open(asio::ip::udp::v4(), ec);
        if (!ec)
            sock_.bind({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
        if (ec)
            return 0;
        read();
        thread_ = std::thread([this] { io_.run(); });
        port_ = sock_.local_endpoint().port();
        return port_;
    }
    // "127.0.0.1:PORT" (port 0 when the service could not bind).
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

private:
    void read()
    {
        sock_.async_receive_from(asio::buffer(buf_), from_, [this](const asio::error_code& ec, std::size_t n) {
            if (ec == asio::error::operation_aborted)
                return;
            if (!ec)
                answer(n);
            read();
        });
    }
    void answer(std::size_t n)
    {
        pj_stun_msg req;
        if (pj_stun_msg_decode(buf_, n, PJ_STUN_IS_DATAGRAM, &req, nullptr) != PJ_SUCCESS ||
            !pj_stun_is_request(req.type))
            return; // not a request: nothing to answer
        ++requests_;
        pj_stun_msg resp;
        std::vector<pj_uint16_t> unknown;
        for (const auto& a : req.attrs)
            if (a.type < 0x8000 && std::string_view(pj_stun_get_attr_name(a.type)) == "???")
                unknown.push_back(a.type);
        if (pj_stun_get_method(req.type) != PJ_STUN_BINDING_METHOD) {
            pj_stun_msg_create_response(req, PJ_STUN_ERROR_CLASS, &resp);
            resp.add_errcode(PJ_STUN_SC_BAD_REQUEST, "Bad Request");
        } else if (!unknown.empty()) {
            pj_stun_msg_create_response(req, PJ_STUN_ERROR_CLASS, &resp);
            resp.add_errcode(PJ_STUN_SC_UNKNOWN_ATTRIBUTE, "Unknown Attribute");
            resp.add(PJ_STUN_ATTR_UNKNOWN_ATTRIBUTES).list = unknown;
        } else {
            pj_stun_msg_create_response(req, PJ_STUN_SUCCESS_CLASS, &resp);
            sockaddr_in src{};
            src.sin_family = AF_INET;
            src.sin_port = htons(from_.port());
            src.sin_addr.s_addr = htonl(from_.address().to_v4().to_uint());
            resp.add_sockaddr(PJ_STUN_ATTR_XOR_MAPPED_ADDR, src);
            resp.add_sockaddr(PJ_STUN_ATTR_MAPPED_ADDR, src);
        }
        resp.add_fingerprint();
        pj_uint8_t out[512];
        pj_size_t len = 0;
        if (pj_stun_msg_encode(resp, out, sizeof out, {}, &len) != PJ_SUCCESS)
            return;
        asio::error_code ec;
        sock_.send_to(asio::buffer(out, len), from_, 0, ec);
    }

    asio::io_context io_;
    asio::ip::udp::socket sock_{io_};
    pj_uint8_t buf_[PJ_STUN_MAX_PKT_LEN];
    asio::ip::udp::endpoint from_;
    std::thread thread_;
    std::atomic<int> requests_{0};
    int port_ = 0; // set before the server serves
};

StunService& stunService()
{
    static StunService service;
    return service;
}

void testStun(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    devserver::replyJson(res, json{{"address", stunService().address()}, {"requests", stunService().requests()}});
}

} // namespace

OL_DEVSERVER_FEATURE(stun)
{
    StunService& service = stunService();
    const char* v = std::getenv("OL_DEVSERVER_STUN_PORT");
    const int wanted = v ? std::atoi(v) : 0;
    const int port = service.start(wanted > 0 && wanted < 65536 ? wanted : 0);
    const std::string address = service.address();
    if (port > 0) {
        std::printf("devserver stun %s\n", address.c_str());
        if (auto* discovery = devserver::discoveryService())
            discovery->update([&](devserver::sip::DiscoverySettings& s) { s.stun = address; });
    } else {
        server.cannotBind("stun", wanted > 0 && wanted < 65536 ? wanted : 0);
    }
    server.testGet("/test/stun", server.handler(testStun));
}
