// devserver's SIP edge against malformed input as a standard peer may send it over TCP: a request the
// edge cannot take is answered 400 where an answer can be formed (its Via and CSeq lines), and nothing
// is answered where it cannot; a stream that cannot be framed is closed after its answer, and a
// connection that holds a partial message past the read time-out is closed. Others are served meanwhile.
#include "sip_devserver.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kReadTimeoutMs = 300;

// What the edge sends on a fresh connection after `bytes`, until `until` holds for it or the
// connection closes (closed then true), within the time given.
struct Reply {
    std::string text;
    bool closed = false;
};
Reply exchange(int port, const std::string& bytes, const std::function<bool(const Reply&)>& until, int ms = 5000)
{
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
    asio::write(s, asio::buffer(bytes));
    s.non_blocking(true);
    Reply r;
    oltest::waitUntil([&] {
        char buf[4096];
        asio::error_code ec;
        const std::size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec && ec != asio::error::would_block)
            r.closed = true;
        r.text.append(buf, ec ? 0 : n);
        return r.closed || until(r);
    }, ms);
    return r;
}

std::string request(const std::string& startLine, const std::string& headers, const std::string& body = {})
{
    return startLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kVia = "Via: SIP/2.0/TCP 127.0.0.1:5999;branch=z9hG4bK-malformed-1\r\n";
const std::string kFromTo = "From: <sip:a@127.0.0.1>;tag=a1\r\nTo: <sip:b@127.0.0.1>\r\n";
const std::string kCallId = "Call-ID: malformed-1@127.0.0.1\r\n";

} // namespace

TEST(EdgeMalformedInput, AnswersWhatItCanAndClosesWhatItCannotFrameOrFinish)
{
    oltest::SipDevServer server("edge salt", 30000, {{"OL_DEVSERVER_SIP_READ_TIMEOUT_MS", std::to_string(kReadTimeoutMs)}});
    ASSERT_TRUE(server.isReady()) << server.errorLog();
    const int port = server.edgePort();
    struct Row {
        const char* name;
        std::string bytes;
        std::string answer; // the status line expected, empty: none
        bool closes;        // the edge closes the connection after it
    } rows[] = {
        {"no Call-ID", request("MESSAGE sip:b@127.0.0.1 SIP/2.0", kVia + kFromTo + "CSeq: 1 MESSAGE\r\n"),
         "SIP/2.0 400 ", false},
        {"CSeq of another method", request("MESSAGE sip:b@127.0.0.1 SIP/2.0", kVia + kFromTo + kCallId + "CSeq: 1 INVITE\r\n"),
         "SIP/2.0 400 ", false},
        {"CSeq without a number", request("MESSAGE sip:b@127.0.0.1 SIP/2.0", kVia + kFromTo + kCallId + "CSeq: one MESSAGE\r\n"),
         "SIP/2.0 400 ", false},
        {"unreadable Via", request("OPTIONS sip:b@127.0.0.1 SIP/2.0", "Via: SIP/2.0/TCP 127.0.0.1:port;branch=z9hG4bK-malformed-1\r\n" + kFromTo + kCallId + "CSeq: 1 OPTIONS\r\n"),
         "SIP/2.0 400 ", false},
        {"unreadable To", request("OPTIONS sip:b@127.0.0.1 SIP/2.0", kVia + "From: <sip:a@127.0.0.1>;tag=a1\r\nTo: <sip:b@127.0.0.1\r\n" + kCallId + "CSeq: 1 OPTIONS\r\n"),
         "SIP/2.0 400 ", false},
        {"Content-Length that is no number",
         "MESSAGE sip:b@127.0.0.1 SIP/2.0\r\n" + kVia + kFromTo + kCallId + "CSeq: 1 MESSAGE\r\nContent-Length: many\r\n\r\nhi",
         "SIP/2.0 400 ", true},
        {"no Via: nothing to answer to", request("MESSAGE sip:b@127.0.0.1 SIP/2.0", kFromTo + kCallId + "CSeq: 1 MESSAGE\r\n"),
         "", false},
        {"ACK is never answered", request("ACK sip:b@127.0.0.1 SIP/2.0", kVia + kFromTo + kCallId + "CSeq: 1 INVITE\r\n"), "", false},
        {"a response is never answered", "SIP/2.0 200 OK\r\n" + kVia + "CSeq: x\r\nContent-Length: 0\r\n\r\n", "", false},
        {"a partial message past the read time-out", "MESSAGE sip:b@127.0.0.1 SIP/2.0\r\n" + kVia + kFromTo, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A ping after the bytes shows that the connection still reads (its CRLF answer) when nothing else comes.
        const bool partial = r.bytes.find("\r\n\r\n") == std::string::npos;
        Reply got = exchange(port, partial ? r.bytes : r.bytes + "\r\n\r\n", [&](const Reply& x) {
            if (r.closes)
                return false; // until closed
            return r.answer.empty() ? x.text.ends_with("\r\n") : x.text.find("\r\n\r\n") != std::string::npos;
        }, partial ? 10 * kReadTimeoutMs : 5000);
        EXPECT_EQ(got.closed, r.closes) << got.text;
        if (r.answer.empty()) {
            EXPECT_EQ(got.text.find("SIP/2.0"), std::string::npos) << got.text;
            continue;
        }
        EXPECT_EQ(got.text.rfind(r.answer, 0), 0u) << got.text;
        // The answer matches the client's transaction: its Via and CSeq come back, To with a tag.
        EXPECT_NE(got.text.find("branch=z9hG4bK-malformed-1"), std::string::npos) << got.text;
        EXPECT_NE(got.text.find("CSeq: "), std::string::npos) << got.text;
        if (got.text.find("\r\nTo: <sip:b@127.0.0.1>") != std::string::npos) {
            EXPECT_NE(got.text.find(">;tag="), std::string::npos) << got.text;
        }
    }
}
