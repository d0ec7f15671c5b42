/*
 * Sends one discovery request and blocks the calling thread until an answer, an error or the
 * deadline ends the exchange. gslb_query encodes the request, then runs a private io_context on
 * its own stack, so the handlers run on the caller's thread and share its locals without a lock.
 * Timer, connect, write and read handlers settle the outcome through one finish step, and answers
 * are paired with the request by sequence number.
 */
#include "pjgslb/gslb_client.h"

#include <asio.hpp>

#include <charconv>
#include <vector>

// Splits at the last colon and writes the outputs after the checks pass, so a failure leaves them
// untouched: "a.b:5060" gives "a.b" and 5060.
bool gslb_parse_host_port(const std::string& text, std::string* host, std::uint16_t* port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    unsigned value = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The ptr test refuses trailing text such as "80x", the range test refuses 0 and 70000.
    if (ec != std::errc() || ptr != last || value == 0 || value > 65535)
        return false;
    std::string h = text.substr(0, colon);
    // A colon left in the host fails here, which turns away IPv6 texts such as "::1:80".
    for (char c : h)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
            return false;
    *host = h;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

namespace {

// Checks one decoded answer against the request.
bool matches(const gslb_msg& req, const gslb_msg& rsp) { return rsp.seq == req.seq; }

} // namespace

pj_status_t gslb_query(const gslb_server& server, const gslb_msg& req, gslb_msg* rsp, unsigned timeout_ms)
{
    if (!rsp || server.host.empty() || server.port == 0)
        return PJ_GSLB_EINVAL;
    std::uint8_t out[GSLB_MSG_BUF_LEN];
    size_t out_len = 0;
    pj_status_t st = gslb_msg_encode(&req, out, sizeof out, &out_len);
    if (st != PJ_SUCCESS)
        return st;

    asio::io_context io;
    asio::steady_timer deadline(io, std::chrono::milliseconds(timeout_ms));
    pj_status_t result = PJ_GSLB_ETIMEOUT;
    bool finished = false;
    std::vector<std::uint8_t> in;
    std::uint8_t chunk[2048];
    asio::ip::tcp::resolver resolver(io);
    asio::ip::tcp::socket tcp(io);
    asio::ip::udp::socket udp(io);

    // The first outcome wins; later calls do nothing. Cancelling the timer and closing the sockets
    // completes pending operations with an error, and their handlers then return early, which
    // leaves io.run() without work.
    auto finish = [&](pj_status_t s) {
        if (finished)
            return;
        finished = true;
        result = s;
        deadline.cancel();
        std::error_code ignore;
        tcp.close(ignore);
        udp.close(ignore);
    };
    // Consumes the bytes in IN: returns true when the exchange ended.
    auto consume = [&]() -> bool {
        // One read may bring part of a message or several, so whole ones are taken off the front:
        // with 150 bytes held and a 100-byte message, rest is 50 and the first 100 are erased.
        while (!in.empty()) {
            gslb_msg m;
            size_t rest = 0;
            pj_status_t s = gslb_msg_decode(&m, in.data(), in.size(), &rest);
            if (s == PJ_GSLB_EINCOMPLETE)
                return false;
            // After a broken message the next boundary in the stream is unknown, so the exchange
            // ends.
            if (s != PJ_SUCCESS) {
                finish(s);
                return true;
            }
            in.erase(in.begin(), in.end() - static_cast<std::ptrdiff_t>(rest));
            if (!matches(req, m))
                continue;  // a late answer to an earlier request
            if (m.type != req.type + 1) {
                finish(PJ_GSLB_ETYPE);
                return true;
            }
            *rsp = std::move(m);
            finish(PJ_SUCCESS);
            return true;
        }
        return false;
    };

    deadline.async_wait([&](const std::error_code& ec) {
        // A cancelled timer also arrives here, with ec set, and must not count as a timeout.
        if (!ec)
            finish(PJ_GSLB_ETIMEOUT);
    });

    std::function<void()> read_tcp = [&] {
        tcp.async_read_some(asio::buffer(chunk), [&](const std::error_code& ec, size_t n) {
            if (finished)
                return;
            if (ec)
                return finish(PJ_GSLB_ECLOSED);
            in.insert(in.end(), chunk, chunk + n);
            if (!consume())
                read_tcp();
        });
    };
    std::function<void()> read_udp = [&] {
        udp.async_receive(asio::buffer(chunk), [&](const std::error_code& ec, size_t n) {
            if (finished)
                return;
            if (ec)
                return finish(PJ_GSLB_ECONNECT);  // ICMP unreachable surfaces here
            in.assign(chunk, chunk + n);           // one datagram, one message
            gslb_msg m;
            size_t rest = 0;
            pj_status_t s = gslb_msg_decode(&m, in.data(), in.size(), &rest);
            if (s == PJ_SUCCESS && matches(req, m))
                return m.type == req.type + 1 ? (*rsp = std::move(m), finish(PJ_SUCCESS)) : finish(PJ_GSLB_ETYPE);
            read_udp();  // stray or broken datagram: wait for the real answer
        });
    };

    std::error_code ec;
    auto results = resolver.resolve(server.host, std::to_string(server.port), ec);
    if (ec || results.empty())
        return PJ_GSLB_ECONNECT;
    if (server.transport == gslb_transport::tcp) {
        asio::async_connect(tcp, results, [&](const std::error_code& err, const auto&) {
            if (finished)
                return;
            if (err)
                return finish(PJ_GSLB_ECONNECT);
            asio::async_write(tcp, asio::buffer(out, out_len), [&](const std::error_code& werr, size_t) {
                if (finished)
                    return;
                if (werr)
                    return finish(PJ_GSLB_ECLOSED);
                read_tcp();
            });
        });
    } else {
        // UDP uses the first resolved address, while async_connect above tries the results in
        // turn. Connecting the socket limits reception to this peer.
        asio::ip::udp::endpoint ep(results.begin()->endpoint().address(), server.port);
        udp.open(ep.protocol(), ec);
        if (!ec)
            udp.connect(ep, ec);
        if (!ec)
            udp.send(asio::buffer(out, out_len), 0, ec);
        if (ec)
            return PJ_GSLB_ECONNECT;
        read_udp();
    }
    // Returns once finish has run and the aborted handlers have drained. They refer to locals of
    // this function, so none may outlive it.
    io.run();
    return result;
}
