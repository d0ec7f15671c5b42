// The user agent against a peer that writes its requests by hand on a UDP socket: requests a standard
// stack would never send, or sends only inside a dialog, and what the user agent answers to each. The
// user agent runs without worker threads; the test thread polls it while it waits for an answer.
#include "pjsua/pjsua.h"

#include "ports.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* kWireOffer = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     "m=audio 46000 RTP/AVP 83\r\na=rtpmap:83 opus/16000\r\n";
// An audio line with no codec the user agent knows.
const char* kWireForeignOffer = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=audio 46000 RTP/AVP 99\r\na=rtpmap:99 FOO/8000\r\n";

struct WireAnswer {
    int code = 0;
    std::string text;
    std::string header(const std::string& name) const
    {
        const std::string key = "\r\n" + name + ":";
        size_t at = text.find(key);
        if (at == std::string::npos)
            return {};
        at += key.size();
        while (at < text.size() && text[at] == ' ')
            ++at;
        return text.substr(at, text.find("\r\n", at) - at);
    }
};

// What the request looks like, by the fields a case changes.
struct WireRequest {
    std::string method;
    std::string toTag{};   // empty: none
    std::string extra{};   // header lines, each ending in CRLF
    const char* body = nullptr;
    bool contact = true;
    int cseq = 1;
};

struct PeerWire;
PeerWire* g_wire = nullptr;

struct PeerWire : ::testing::Test {
    int uaPort = 0;
    int sock = -1;
    int peerPort = 0;
    unsigned incomingAnswer = 200;
    int branch = 0;

    static void onIncoming(pjsua_acc_id, pjsua_call_id id, pjsip_rx_data*)
    {
        pjsua_call_answer(id, g_wire->incomingAnswer, {}, nullptr);
    }

    void SetUp() override
    {
        g_wire = this;
        ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
        pjsua_config cfg;
        cfg.thread_cnt = 0;
        cfg.max_calls = 4;
        cfg.cb.on_incoming_call = &onIncoming;
        ASSERT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_SUCCESS);
        pjsua_transport_config tc;
        tc.bound_addr = "127.0.0.1";
        uaPort = oltest::freePort();
        tc.port = static_cast<unsigned>(uaPort);
        ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_UDP, &tc, nullptr), PJ_SUCCESS);
        ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
        pjsua_acc_config ac;
        ac.id = "sip:alice@127.0.0.1";
        pjsua_acc_id acc = PJSUA_INVALID_ID;
        ASSERT_EQ(pjsua_acc_add(&ac, PJ_TRUE, &acc), PJ_SUCCESS);

        sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(sock, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
        peerPort = ntohs(a.sin_port);
    }
    void TearDown() override
    {
        if (sock >= 0)
            close(sock);
        pjsua_destroy();
        g_wire = nullptr;
    }

    std::string text(const WireRequest& r, const std::string& callId) const
    {
        const std::string host = "127.0.0.1";
        const std::string me = host + ":" + std::to_string(peerPort);
        const std::string method = r.method;
        std::string t = method + " sip:alice@" + host + ":" + std::to_string(uaPort) + " SIP/2.0\r\n";
        t += "Via: SIP/2.0/UDP " + me + ";branch=z9hG4bKwire" + std::to_string(++const_cast<PeerWire*>(this)->branch) +
             "\r\n";
        t += "From: <sip:bob@" + me + ">;tag=peer1\r\n";
        t += "To: <sip:alice@" + host + ">" + (r.toTag.empty() ? "" : ";tag=" + r.toTag) + "\r\n";
        t += "Call-ID: " + callId + "\r\n";
        t += "CSeq: " + std::to_string(r.cseq) + " " + method + "\r\n";
        if (r.contact)
            t += "Contact: <sip:bob@" + me + ">\r\n";
        t += "Max-Forwards: 70\r\n" + r.extra;
        if (r.body)
            t += "Content-Type: application/sdp\r\n";
        t += "Content-Length: " + std::to_string(r.body ? strlen(r.body) : 0) + "\r\n\r\n";
        if (r.body)
            t += r.body;
        return t;
    }
    void send(const std::string& t)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(uaPort));
        ASSERT_EQ(sendto(sock, t.data(), t.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(t.size()));
    }
    // The first response to `method` (of CSeq number `cseq`, when not 0) of at least `minCode`: provisional
    // ones below it and retransmitted answers to earlier requests are skipped.
    WireAnswer await(const std::string& method, int minCode = 200, int cseq = 0)
    {
        WireAnswer got;
        oltest::pumpUntil([&] { return got.code != 0; },
                          [&] {
                              pjsua_handle_events(5);
                              char buf[8192];
                              ssize_t n;
                              while (got.code == 0 && (n = recv(sock, buf, sizeof buf, 0)) > 0) {
                                  std::string m(buf, static_cast<size_t>(n));
                                  WireAnswer r{std::atoi(m.c_str() + 8), m};
                                  const std::string cs = r.header("CSeq");
                                  if (m.rfind("SIP/2.0 ", 0) == 0 && cs.find(method) != std::string::npos &&
                                      r.code >= minCode && (!cseq || cs.rfind(std::to_string(cseq) + " ", 0) == 0))
                                      got = r;
                              }
                          },
                          5000);
        return got;
    }
    // The To tag of a response.
    static std::string toTag(const WireAnswer& r)
    {
        std::string to = r.header("t");
        if (to.empty())
            to = r.header("To");
        size_t at = to.find(";tag=");
        return at == std::string::npos ? std::string() : to.substr(at + 5, to.find_first_of(";>", at + 5) - at - 5);
    }
};

} // namespace

// Requests that are refused before any dialog exists, each with the answer its fault calls for.
TEST_F(PeerWire, RequestsOutsideADialogGetTheAnswerOfTheirFault)
{
    struct Row {
        const char* name;
        WireRequest request;
        int code;
        const char* header; // a header the answer must carry, with its value
        const char* value;
    };
    const Row rows[] = {
        {"INVITE without Contact", {"INVITE", "", "", kWireOffer, false}, 400, nullptr, nullptr},
        {"INVITE requiring an unknown extension", {"INVITE", "", "Require: foo, timer\r\n", kWireOffer}, 420,
         "Unsupported", "foo"},
        {"OPTIONS requiring unknown extensions", {"OPTIONS", "", "Require: foo\r\nRequire: bar\r\n"}, 420,
         "Unsupported", "foo, bar"},
        {"INVITE with no codec in common", {"INVITE", "", "", kWireForeignOffer}, 488, nullptr, nullptr},
        {"BYE without a To tag", {"BYE"}, 481, nullptr, nullptr},
        {"UPDATE without a To tag", {"UPDATE", "", "", kWireOffer}, 481, nullptr, nullptr},
        {"PRACK without a To tag", {"PRACK", "", "RAck: 1 1 INVITE\r\n"}, 481, nullptr, nullptr},
        {"INFO without a To tag", {"INFO"}, 481, nullptr, nullptr},
        // Held: an extension the user agent has is taken.
        {"INVITE requiring the session timer", {"INVITE", "", "Require: timer\r\nSession-Expires: 1800\r\n", kWireOffer},
         200, nullptr, nullptr},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string callId = "wire-out-" + std::to_string(++n);
        send(text(row.request, callId));
        WireAnswer r = await(row.request.method);
        EXPECT_EQ(r.code, row.code) << r.text;
        if (row.header) {
            EXPECT_EQ(r.header(row.header), row.value) << r.text;
        }
        if (row.request.method == "INVITE" && r.code >= 200) {
            WireRequest ack{"ACK", toTag(r)};
            send(text(ack, callId));
            if (r.code == 200) {
                WireRequest bye{"BYE", toTag(r), "", nullptr, true, 2};
                send(text(bye, callId));
                EXPECT_EQ(await("BYE").code, 200);
            }
        }
    }
}

// Requests inside the early dialog of a call that rings here and has not been answered.
TEST_F(PeerWire, RequestsInARingingCallGetTheAnswerOfTheirFault)
{
    incomingAnswer = 180;
    const std::string callId = "wire-early";
    send(text(WireRequest{"INVITE", "", "", kWireOffer}, callId));
    WireAnswer ringing = await("INVITE", 180);
    ASSERT_EQ(ringing.code, 180) << ringing.text;
    const std::string tag = toTag(ringing);
    ASSERT_FALSE(tag.empty());

    // The INVITE received is not answered yet: a second one waits and tries again.
    send(text(WireRequest{"INVITE", tag, "", kWireOffer, true, 2}, callId));
    WireAnswer again = await("INVITE", 200);
    EXPECT_EQ(again.code, 500) << again.text;
    const std::string retry = again.header("Retry-After");
    ASSERT_FALSE(retry.empty()) << again.text;
    EXPECT_LE(std::stoi(retry), 10);
    send(text(WireRequest{"ACK", tag, "", nullptr, true, 2}, callId));

    // No reliable provisional response was sent, so no PRACK acknowledges one; a RAck that does not read is
    // refused as such.
    send(text(WireRequest{"PRACK", tag, "RAck: 1 1 INVITE\r\n", nullptr, true, 3}, callId));
    EXPECT_EQ(await("PRACK").code, 481);
    send(text(WireRequest{"PRACK", tag, "RAck: one\r\n", nullptr, true, 4}, callId));
    EXPECT_EQ(await("PRACK").code, 400);

    // The call still rings and ends as a caller's hang-up ends it.
    send(text(WireRequest{"BYE", tag, "", nullptr, true, 5}, callId));
    EXPECT_EQ(await("BYE").code, 200);
    EXPECT_EQ(await("INVITE", 400).code, 487);
}

// A re-INVITE without an offer gets our offer in its 2xx; an ACK that brings no usable answer to it leaves the
// call as it was agreed, and the next re-INVITE is taken.
TEST_F(PeerWire, AckWithoutAUsableAnswerLeavesTheCallOpenToTheNextOffer)
{
    struct Row {
        const char* name;
        const char* ackBody; // nullptr: an ACK without a body
    };
    const Row rows[] = {{"answer that does not parse", "garbage"}, {"no answer", nullptr}};
    const std::string callId = "wire-ack";
    send(text(WireRequest{"INVITE", "", "", kWireOffer}, callId));
    WireAnswer ok = await("INVITE");
    ASSERT_EQ(ok.code, 200) << ok.text;
    const std::string tag = toTag(ok);
    send(text(WireRequest{"ACK", tag}, callId));
    int cseq = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        send(text(WireRequest{"INVITE", tag, "", nullptr, true, ++cseq}, callId));
        WireAnswer offer = await("INVITE", 200, cseq);
        ASSERT_EQ(offer.code, 200) << offer.text;
        EXPECT_NE(offer.text.find("m=audio"), std::string::npos) << offer.text;
        send(text(WireRequest{"ACK", tag, "", row.ackBody, true, cseq}, callId));
        send(text(WireRequest{"INVITE", tag, "", kWireOffer, true, ++cseq}, callId));
        WireAnswer next = await("INVITE", 200, cseq);
        EXPECT_EQ(next.code, 200) << next.text;
        send(text(WireRequest{"ACK", tag, "", nullptr, true, cseq}, callId));
    }
    send(text(WireRequest{"BYE", tag, "", nullptr, true, ++cseq}, callId));
    EXPECT_EQ(await("BYE").code, 200);
}
