/*
 * Run owns the asio loop, the clients and the result, and each Client is a small SIP state machine
 * that reports back to it through registered(), sent(), answered() and failed(). Bytes from a
 * socket gather in rx, take() cuts them into Message values, and onMessage() reacts to each
 * through the write queue. The first MESSAGE waits until all flooding clients are registered;
 * after that each final answer triggers that client's next send. The handlers all run inside go()
 * on one thread, so the shared counters need no lock.
 */
#pragma once
// A flood of chat MESSAGEs at devserver's SIP edge, sent as registered clients send them: `clients` SIP text
// connections register with the account password digest, then each sends `messages` chat texts
// ("text/html-fragment-1.0") to the next client, one after the other (the next once the previous has its final
// answer), and answers 200 to every request the edge passes it. When half of the MESSAGEs are answered, a
// probe sends a CRLF ping over a connection of its own and one more client registers; the result tells
// whether both were answered while MESSAGEs were still waiting for theirs. Everything runs on the calling
// thread and stops by itself at the deadline.
//
//   oltest::SipDevServer server("salt");
//   auto r = oltest::runChatFlood(server, "salt", 20, 20, std::chrono::seconds(120));
//   r.ok == r.sent; r.percentileMs(99); r.okTids: what the edge answered 200, by (sender, receiver)
//
// Test programs that use it link pjsip (the digest) and cpp-httplib.
#include "sip_devserver.h"

#include "pjsip/sip_auth.h"

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oltest {

// Run fills this in as answers arrive, so after an early stop it still holds the counts up to that
// moment; error stays empty when the run ended by itself.
struct ChatFloodResult {
    int sent = 0;     // MESSAGEs sent
    int answered = 0; // with a final answer
    int ok = 0;       // answered 200
    std::vector<double> latencyMs; // from sending to the final answer, each answered MESSAGE
    double seconds = 0;            // from the first MESSAGE to the last final answer
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> okTids; // (from, to) -> tids
    bool pingAnswered = false, registerAnswered = false; // the probe's answers
    bool probeDuringFlood = false; // both came while MESSAGEs were still unanswered
    std::string error;             // what stopped the flood before its end

    // Picks the nearest rank from a sorted copy, which leaves latencyMs in order of arrival. With
    // 100 latencies and p = 99 the index is 0.99 * 99 + 0.5 = 98.51, cut to 98, the 99th smallest.
    double percentileMs(double p) const
    {
        if (latencyMs.empty())
            return 0;
        std::vector<double> sorted = latencyMs;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(p / 100.0 * double(sorted.size() - 1) + 0.5);
        return sorted[std::min(at, sorted.size() - 1)];
    }
    // Counts refusals as well as 200s, and gives 0 instead of dividing by zero when nothing was
    // answered. 400 answers in 8 seconds give 50.
    double perSecond() const { return seconds > 0 ? answered / seconds : 0; }
};

namespace flood {

using Clock = std::chrono::steady_clock;
using tcp = asio::ip::tcp;

// One SIP message as the flood reads it: first line, headers (names in lower case, compact forms
// expanded), body.
struct Message {
    std::string first;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The name must be given in lower case and in its long form, as take() stores it. A repeated
    // header gives its first value, a missing one an empty string.
    std::string header(const std::string& name) const
    {
        for (const auto& [n, v] : headers)
            if (n == name)
                return v;
        return {};
    }
    bool isResponse() const { return first.rfind("SIP/2.0 ", 0) == 0; }
    // The number starts after the 8 characters of "SIP/2.0 ", so "SIP/2.0 401 Unauthorized" gives
    // 401; a request gives 0.
    int code() const { return isResponse() ? std::atoi(first.c_str() + 8) : 0; }
};

inline std::string lower(std::string s)
{
    // The cast matters for bytes above 127: std::tolower is undefined for a negative char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes one whole message off the front of rx; false while it is not all there.
inline bool take(std::string& rx, Message& out)
{
    // Line ends left ahead of a message would otherwise be taken for an empty first line.
    while (!rx.empty() && (rx[0] == '\r' || rx[0] == '\n'))
        rx.erase(0, 1);
    const std::size_t end = rx.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    Message m;
    // The length stays 0 when there is no Content-Length header, so such a message has an empty
    // body.
    std::size_t pos = 0, length = 0;
    for (bool first = true; pos < end; first = false) {
        std::size_t eol = rx.find("\r\n", pos);
        std::string line = rx.substr(pos, std::min(eol, end) - pos);
        pos = std::min(eol, end) + 2;
        if (first) {
            m.first = line;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = lower(line.substr(0, colon));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        static const std::map<std::string, std::string> compact{{"v", "via"}, {"f", "from"}, {"t", "to"},
                                                                {"i", "call-id"}, {"l", "content-length"},
                                                                {"c", "content-type"}, {"m", "contact"}};
        // Expanding "v" or "l" here lets the rest of the code look up a single name per header.
        if (auto it = compact.find(name); it != compact.end())
            name = it->second;
        std::string value = line.substr(colon + 1);
        // For a value of spaces only, the search gives npos and the erase empties the whole
        // string.
        value.erase(0, value.find_first_not_of(' '));
        if (name == "content-length")
            length = std::strtoul(value.c_str(), nullptr, 10);
        m.headers.emplace_back(name, value);
    }
    // Until the body is complete the message stays in rx and is parsed again after the next read.
    // With the blank line found at 100 and a length of 20, 124 bytes must be there: 100 of head, 4
    // of line ends, 20 of body.
    if (rx.size() < end + 4 + length)
        return false;
    m.body = rx.substr(end + 4, length);
    rx.erase(0, end + 4 + length);
    out = std::move(m);
    return true;
}

// A quoted parameter of a challenge ("nonce", "realm").
inline std::string param(const std::string& header, const std::string& name)
{
    // Only the quoted form is found: realm="test" gives test, while an unquoted or unclosed value
    // gives an empty string.
    const std::size_t at = header.find(name + "=\"");
    if (at == std::string::npos)
        return {};
    const std::size_t begin = at + name.size() + 2, end = header.find('"', begin);
    return end == std::string::npos ? std::string() : header.substr(begin, end - begin);
}

// Client refers to Run and Run calls Client, so the Client methods that use Run are defined after
// both classes.
class Run;

// One registered client: a TCP connection to the edge.
struct Client : std::enable_shared_from_this<Client> {
    Client(Run& run, asio::io_context& io, std::string user, std::string ha1)
        : run(run), sock(io), user(std::move(user)), ha1(std::move(ha1))
    {
    }
    void start(int edgePort);
    void read();
    // Queues the bytes and starts sending only when nothing else is in flight. Overlapping
    // async_write calls on one socket could mix the bytes of two messages.
    void write(std::string bytes)
    {
        tx.push_back(std::move(bytes));
        if (tx.size() == 1)
            writeNext();
    }
    void writeNext()
    {
        // The handler holds a shared_ptr so that the socket and the buffer outlive the operation;
        // a Client therefore has to be created with make_shared. The front string stays in place
        // until its write is done, and push_back on a deque does not move it.
        auto self = shared_from_this();
        asio::async_write(sock, asio::buffer(tx.front()), [self](const asio::error_code& ec, std::size_t) {
            if (ec)
                return;
            self->tx.pop_front();
            if (!self->tx.empty())
                self->writeNext();
        });
    }
    // Each call takes a new branch number, so each request is a transaction of its own. The port
    // is known only after connecting, so this must not be called earlier.
    std::string via()
    {
        return "Via: SIP/2.0/TCP 127.0.0.1:" + std::to_string(localPort) + ";rport;branch=z9hG4bK" + user + "x" +
               std::to_string(++branches) + "\r\n";
    }
    void sendRegister(const std::string& authorization);
    void sendMessage();
    void onMessage(const Message& m);
    void answer(const Message& request);

    Run& run;
    tcp::socket sock;
    std::string user, ha1, peer;
    int localPort = 0, branches = 0, cseq = 0, edgePort = 0;
    bool registered = false;
    int sentCount = 0, toSend = 0;
    // Call-ID of the one MESSAGE waiting for its final answer, empty when none is.
    std::string pendingCallId;
    Clock::time_point pendingSince;
    char chunk[8192];
    std::string rx;
    std::deque<std::string> tx;
};

class Run {
public:
    Run(SipDevServer& server, const std::string& salt, int clients, int messages, std::chrono::seconds deadline)
        : server_(server), clients_(clients), messages_(messages), deadline_(deadline)
    {
        // The salt has to be set before go() creates the password digest from it.
        pjsip_auth_cfg_set(pjsip_auth_cfg_t{salt});
    }

    ChatFloodResult go()
    {
        const std::string password = "flood-secret";
        char digest[32];
        if (pjsip_auth_create_password_digest(password, digest) != PJ_SUCCESS) {
            result_.error = "no salt";
            return result_;
        }
        // The array has no room for a terminating zero, so the length is given explicitly. The
        // digest is made from the password alone, which is why one value serves all the accounts.
        const std::string ha1(digest, sizeof digest);
        for (int i = 0; i <= clients_; ++i) { // the last one is the probe's late registration
            // Accounts are made before the loop runs because createAccount() blocks on HTTP, which
            // would stall each connection and spoil the latencies.
            const std::string user = server_.createAccount(password);
            if (user.empty()) {
                result_.error = "no account";
                return result_;
            }
            all_.push_back(std::make_shared<Client>(*this, io_, user, ha1));
        }
        // Taken out of the list, the late client is neither part of the ring nor counted among the
        // registrations that start the flood.
        late_ = all_.back();
        all_.pop_back();
        for (std::size_t i = 0; i < all_.size(); ++i) {
            // The clients form a ring: of three, 0 writes to 1, 1 to 2 and 2 to 0. A single client
            // writes to itself.
            all_[i]->peer = all_[(i + 1) % all_.size()]->user;
            all_[i]->toSend = messages_;
            all_[i]->start(server_.edgePort());
        }
        asio::steady_timer timer(io_);
        timer.expires_after(deadline_);
        timer.async_wait([this](const asio::error_code& ec) {
            if (!ec) {
                result_.error = "deadline";
                io_.stop();
            }
        });
        // The pending timer keeps the loop supplied with work, so it returns through a stop():
        // from probeStep(), failed() or the deadline. The stopped context is not restarted, so a
        // Run serves for one flood.
        io_.run();
        return result_;
    }

    // Holds the flood back until the last client is registered, so that no MESSAGE goes to a peer
    // the edge does not know yet and registration time stays out of the figures. The late client
    // takes the first branch and sends no MESSAGE.
    void registered(Client& c)
    {
        if (&c == late_.get()) {
            result_.registerAnswered = true;
            // Compared at this moment, because the count goes on rising: with 400 in total, an
            // answer arriving at 250 counts as during the flood, one arriving at 400 does not.
            lateAnsweredDuring_ = result_.answered < total();
            return probeStep();
        }
        if (++registeredCount_ < clients_)
            return;
        begin_ = Clock::now();
        for (auto& client : all_)
            client->sendMessage();
    }
    void failed(const std::string& what)
    {
        result_.error = what;
        io_.stop();
    }
    void sent() { ++result_.sent; }
    void answered(Client& c, const std::string& callId, int code, Clock::time_point since)
    {
        const auto now = Clock::now();
        ++result_.answered;
        result_.latencyMs.push_back(std::chrono::duration<double, std::milli>(now - since).count());
        if (code == 200) {
            ++result_.ok;
            // The tid is the Call-ID with "1" added, so flood-bob-0 is stored as flood-bob-01.
            result_.okTids[{c.user, c.peer}].push_back(callId + "1");
        }
        // Overwritten by each answer, so the value left at the end belongs to the last one.
        result_.seconds = std::chrono::duration<double>(now - begin_).count();
        // The count grows by one at a time, so this holds once at most. With 20 clients of 20
        // messages the probe starts at answer 200.
        if (result_.answered == total() / 2)
            startProbe();
        probeStep();
    }

private:
    int total() const { return clients_ * messages_; }

    void startProbe()
    {
        probing_ = true;
        // The read handler captures both the socket and the buffer, which keeps them alive until
        // the answer comes.
        auto ping = std::make_shared<tcp::socket>(io_);
        auto buf = std::make_shared<std::array<char, 8>>();
        ping->async_connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(server_.edgePort())},
                            [this, ping, buf](const asio::error_code& ec) {
                                if (ec)
                                    return;
                                asio::async_write(*ping, asio::buffer("\r\n\r\n", 4), [](const asio::error_code&, std::size_t) {});
                                ping->async_read_some(asio::buffer(*buf), [this, ping, buf](const asio::error_code& e, std::size_t n) {
                                    if (!e && n >= 2 && (*buf)[0] == '\r' && (*buf)[1] == '\n') {
                                        result_.pingAnswered = true;
                                        pingAnsweredDuring_ = result_.answered < total();
                                    }
                                    probeStep();
                                });
                            });
        // Connecting only now makes this client's registration compete with the MESSAGEs still
        // under way.
        late_->start(server_.edgePort());
    }
    // Ends the run once every MESSAGE has its answer and the probe is done.
    void probeStep()
    {
        const bool probeDone = result_.pingAnswered && result_.registerAnswered;
        result_.probeDuringFlood = probeDone && pingAnsweredDuring_ && lateAnsweredDuring_;
        // If the flood ends first, the run goes on until both probe answers are in or the deadline
        // passes. With one MESSAGE in total, half is 0, which the count never equals after its
        // first step, so no probe starts and the run ends without it.
        if (result_.answered >= total() && (probeDone || !probing_ || total() < 2))
            io_.stop();
    }

    SipDevServer& server_;
    int clients_, messages_;
    std::chrono::seconds deadline_;
    // Declared before the clients, so it is destroyed after them: a socket must not outlive its
    // io_context.
    asio::io_context io_;
    std::vector<std::shared_ptr<Client>> all_;
    std::shared_ptr<Client> late_;
    int registeredCount_ = 0;
    bool probing_ = false, pingAnsweredDuring_ = false, lateAnsweredDuring_ = false;
    Clock::time_point begin_ = Clock::now();
    ChatFloodResult result_;
};

inline void Client::start(int port)
{
    edgePort = port;
    auto self = shared_from_this();
    sock.async_connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)},
                       [self](const asio::error_code& ec) {
                           if (ec)
                               return self->run.failed("connect: " + ec.message());
                           asio::error_code ignore;
                           self->sock.set_option(tcp::no_delay(true), ignore);
                           // Has to be set before the REGISTER, whose Via and Contact both carry
                           // this port.
                           self->localPort = self->sock.local_endpoint(ignore).port();
                           self->read();
                           self->sendRegister({});
                       });
}

inline void Client::read()
{
    auto self = shared_from_this();
    sock.async_read_some(asio::buffer(chunk), [self](const asio::error_code& ec, std::size_t n) {
        if (ec)
            return self->run.failed("connection of " + self->user + " closed");
        self->rx.append(self->chunk, n);
        // One read may bring several messages or only a piece of one, so the loop takes what is
        // complete and leaves the rest in rx.
        Message m;
        while (take(self->rx, m))
            self->onMessage(m);
        self->read();
    });
}

// Called first with an empty string, then with a whole Authorization line including its line end.
// Both attempts share the Call-ID while CSeq goes from 1 to 2.
inline void Client::sendRegister(const std::string& authorization)
{
    const std::string uri = "sip:127.0.0.1:" + std::to_string(edgePort) + ";transport=tcp";
    write("REGISTER " + uri + " SIP/2.0\r\n" + via() + "Max-Forwards: 70\r\n" + "From: <sip:" + user +
          "@127.0.0.1>;tag=r" + user + "\r\n" + "To: <sip:" + user + "@127.0.0.1>\r\n" + "Call-ID: reg-" + user +
          "\r\n" + "CSeq: " + std::to_string(++cseq) + " REGISTER\r\n" + "Contact: <sip:" + user +
          "@127.0.0.1:" + std::to_string(localPort) + ";transport=tcp>\r\n" + "Expires: 3600\r\n" + authorization +
          "Content-Length: 0\r\n\r\n");
}

inline void Client::sendMessage()
{
    if (sentCount >= toSend)
        return;
    pendingCallId = "flood-" + user + "-" + std::to_string(sentCount++);
    // Taken before the write is queued, so the latency includes any wait behind earlier bytes in
    // tx.
    pendingSince = Clock::now();
    // The Chinese text takes more bytes than characters; Content-Length needs bytes, which is what
    // size() counts.
    const std::string body = "<p>" + pendingCallId + " 你好</p>";
    write("MESSAGE sip:" + peer + "@127.0.0.1 SIP/2.0\r\n" + via() + "Max-Forwards: 70\r\n" + "From: <sip:" + user +
          "@127.0.0.1>;tag=m" + user + "\r\n" + "To: <sip:" + peer + "@127.0.0.1>\r\n" + "Call-ID: " + pendingCallId +
          "\r\n" + "CSeq: 1 MESSAGE\r\n" + "Content-Type: text/html-fragment-1.0\r\n" +
          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    run.sent();
}

inline void Client::answer(const Message& request)
{
    std::string out = "SIP/2.0 200 OK\r\n";
    // Every Via is copied, in the order received, because a response finds its way back along
    // them.
    for (const auto& [name, value] : request.headers)
        if (name == "via")
            out += "Via: " + value + "\r\n";
    std::string to = request.header("to");
    // A To without a tag gets one of this client's own; a tag already there is kept, since it
    // names an existing dialog.
    if (to.find(";tag=") == std::string::npos)
        to += ";tag=a" + user;
    out += "From: " + request.header("from") + "\r\nTo: " + to + "\r\nCall-ID: " + request.header("call-id") +
           "\r\nCSeq: " + request.header("cseq") + "\r\nContent-Length: 0\r\n\r\n";
    write(out);
}

inline void Client::onMessage(const Message& m)
{
    if (!m.isResponse()) {
        // SIP never answers an ACK.
        if (m.first.rfind("ACK ", 0) != 0)
            answer(m);
        return;
    }
    const std::string cseqText = m.header("cseq");
    if (cseqText.find("REGISTER") != std::string::npos) {
        if (m.code() == 401 && !registered) {
            const std::string challenge = m.header("www-authenticate");
            const std::string realm = param(challenge, "realm"), nonce = param(challenge, "nonce");
            // Must be the same text as the request URI in sendRegister(), as the digest covers it.
            // The nonce count, cnonce and qop likewise have to agree between the digest and the
            // header below.
            const std::string uri = "sip:127.0.0.1:" + std::to_string(edgePort) + ";transport=tcp";
            pjsip_cred_info cred;
            cred.realm = realm;
            cred.username = user;
            cred.data_type = PJSIP_CRED_DATA_DIGEST;
            cred.data = ha1;
            std::string response;
            pjsip_auth_create_digest(&response, nonce, "00000001", "flood", "auth", uri, realm, cred, "REGISTER");
            return sendRegister("Authorization: Digest username=\"" + user + "\", realm=\"" + realm +
                                "\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", response=\"" + response +
                                "\", algorithm=MD5, cnonce=\"flood\", qop=auth, nc=00000001\r\n");
        }
        if (m.code() == 200 && !registered) {
            registered = true;
            return run.registered(*this);
        }
        if (m.code() >= 300)
            return run.failed("REGISTER of " + user + " answered " + std::to_string(m.code()));
        return;
    }
    // Provisional answers below 200 are passed over. Clearing the pending Call-ID before reporting
    // keeps a repeated answer from being counted twice.
    if (cseqText.find("MESSAGE") != std::string::npos && m.code() >= 200 && m.header("call-id") == pendingCallId) {
        const std::string callId = pendingCallId;
        pendingCallId.clear();
        run.answered(*this, callId, m.code(), pendingSince);
        sendMessage();
    }
}

} // namespace flood

// Blocks until the flood ends. The result is copied out before the Run goes, and handlers still
// pending are then dropped without being called.
inline ChatFloodResult runChatFlood(SipDevServer& server, const std::string& salt, int clients, int messages,
                                    std::chrono::seconds deadline)
{
    flood::Run run(server, salt, clients, messages, deadline);
    return run.go();
}

} // namespace oltest
