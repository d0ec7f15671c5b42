#pragma once
// The SIP edge of devserver: a registrar and a proxy on loopback TCP, built on the engine's own SIP
// message model, text parser and printer and binary SIP codec. Each connection speaks the form its
// peer speaks (a packet starting with byte 2 is binary SIP, anything else SIP text); answers and
// forwarded messages go out in the form the receiving connection last used.
//
// - REGISTER: digest challenge (MD5, qop "auth") checked against the account password digest kept
//   with the account; bindings with expiry, tied to the connection they came over.
// - A request outside a dialog is proxied to the callee's binding (by the user part of the Request-URI):
//   Via and Record-Route of the edge, Max-Forwards, "Timestamp" on MESSAGE and its answers. Only a
//   sender registered over the same connection may send; a callee without a binding gets
//   480 "not online". Responses follow their Via back.
// - A request inside a dialog (To tag) is routed as by any loose-routing proxy: the edge's own Route
//   is removed and the request goes to the next Route, else to its Request-URI (the binding whose
//   contact has that address, else a connection from it); 404 when nothing matches. The ACK of an
//   INVITE a callee refused takes the INVITE's way.
// - A text request that cannot be parsed or lacks a mandatory header is answered 400 when its Via and
//   CSeq lines allow an answer; a stream that cannot be framed is closed after that answer, and so is
//   a connection holding a partial message past the read time-out.
// - Keep-alives: a binary ping (02 00 00) is answered with a pong (02 00 01), CRLF CRLF with CRLF.
// - Test controls: stop and start again on the same port, and a silent mode that answers nothing.
//
// Nothing here logs credentials, authorization values or message bodies.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace devserver::sip {

// The account password digest (32 lower-case hexadecimal characters) of a user id, or nothing.
using DigestLookup = std::function<std::optional<std::string>(const std::string& userId)>;

struct EdgeBinding {
    std::string user;
    std::string contact; // the Contact URI as registered
    int expiresIn = 0;   // seconds left
    bool binary = false; // the form of its connection
};

class SipEdge {
public:
    explicit SipEdge(DigestLookup lookup, std::string realm = "devserver");
    ~SipEdge();
    SipEdge(const SipEdge&) = delete;
    SipEdge& operator=(const SipEdge&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port; after a stop, 0 takes the previous port again).
    // Returns the port, or 0 when it cannot bind.
    int start(int port = 0);
    // Closes the listener and every connection and forgets all bindings.
    void stop();
    bool running() const;
    int port() const;

    // A connection holding a partial message this long after its first byte is closed (20 s unless the
    // environment variable OL_DEVSERVER_SIP_READ_TIMEOUT_MS says otherwise).
    void setReadTimeout(std::chrono::milliseconds timeout);
    // Silent: reads and drops everything, answering neither requests nor keep-alives.
    void setSilent(bool silent);
    // The wake-up service. An INVITE to a callee marked asleep is answered 181 "Call Notification Is
    // Pushed" and then either held until the callee wakes (and forwarded then; a CANCEL meanwhile gets
    // 200 and the INVITE 487), or, with `answerAtOnce`, answered 480 "Waiting Wakeup" at once, the
    // caller getting a MESSAGE "application/ktrl_notify+json" {"callId": ...} when the callee wakes.
    // Marking a user awake (asleep false) wakes it.
    void setAsleep(const std::string& user, bool asleep, bool answerAtOnce = false);

    std::vector<EdgeBinding> bindings();
    // Connections open now.
    std::size_t connectionCount();

    // Test-facing clock: seconds added to the real clock for binding expiry (moves forward only).
    void advanceClock(std::chrono::seconds by);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace devserver::sip
