#pragma once
// The SIP edge of devserver: a registrar and a proxy on loopback TCP, built on the engine's own SIP
// message model, text parser and printer and binary SIP codec. Each connection speaks the form its
// peer speaks (a packet starting with byte 2 is binary SIP, anything else SIP text); answers and
// forwarded messages go out in the form the receiving connection last used.
//
// - REGISTER: a "P-Ext-Token" naming a live login token of the user needs nothing more; another token
//   gets 401 with a "Cookie" challenge. Without the header, a digest challenge (MD5, qop "auth") checked
//   against the account password digest kept with the account. Bindings with expiry, tied to the
//   connection they came over.
// - A request outside a dialog is proxied to the callee's binding (by the user part of the Request-URI):
//   Via and Record-Route of the edge, Max-Forwards, "Timestamp" on MESSAGE and its answers. Only a
//   sender registered over the same connection may send (a MESSAGE from a sender without any binding
//   gets 480 "not online", from one bound elsewhere 403); a callee without a binding gets
//   480 "not online"; a callee the reach check refuses the sender (a black list) gets 403 with its
//   reason, unless the request belongs to a call the edge let through between them (CANCEL, ACK).
//   Responses follow their Via back.
// - A request inside a dialog is one of a dialog the edge saw set up: Call-ID and both tags of an INVITE
//   it proxied and saw answered 2xx by the callee, sent by one of the dialog's two users. It goes to the
//   other side (the connection it used in the dialog, else its newest binding), whatever its Request-URI
//   names; the edge's own Route is removed. Anything else, a To tag or not, is a request outside a dialog
//   (a MESSAGE makes no dialog).
// - A text request that cannot be parsed or lacks a mandatory header is answered 400 when its Via and
//   CSeq lines allow an answer; a stream that cannot be framed is closed after that answer, and so is
//   a connection holding a partial message past the read time-out.
// - Chat MESSAGEs ("text/html-fragment-1.0", "text/x-surprise") outside a dialog go to the chat sink first:
//   a refusal is answered 403 with the sink's reason phrase, and so is a Request-URI naming another user than
//   the To header; one to "gp_<id>" is sent, same Call-ID and CSeq,
//   to each bound member the sink names but the sender (copies carrying only the edge's Via, so their
//   answers end at the edge) and answered 200; one to a user without a binding is answered 200 (the
//   service keeps it); others are proxied as any request. Every answer carries the MESSAGE's "Timestamp".
// - Calls: an INVITE proxied outside a dialog starts a call; its 2xx answers it, a final failure ends it
//   unanswered, a BYE of one of its users ends it; the call-end sink hears of each end.
// - One user's requests are budgeted (50 a second, bursts of 300; OL_DEVSERVER_SIP_RATE="rate/burst"):
//   past the budget a request is answered 503 with "Retry-After: 1".
// - What the edge follows (calls, dialogs, MESSAGE times, relay marks) expires by age: a day for calls and
//   dialogs, five minutes for transactions; each table keeps at most 100,000 entries, the oldest going first.
// - What the store says (a REGISTER's token or password digest, a chat text's keeping, the account a dialled
//   number names, the black list between two users) is read on the edge's storage worker, one request after
//   another in the order they came; the edge answers or passes the request on once it is read, and meanwhile
//   serves everything that needs no store: keep-alives, OPTIONS to the edge (200 with Allow), requests inside
//   dialogs, responses. An INVITE still waiting after 200 ms, or sent again, is answered 100 Trying (the
//   callee's own 100 goes no further); a retransmission of a request waiting on the store is absorbed, and a
//   CANCEL of a waiting INVITE is answered 200 and the INVITE 487 when its turn comes.
// - Keep-alives: a binary ping (02 00 00) is answered with a pong (02 00 01), CRLF CRLF with CRLF.
// - Test controls: stop and start again on the same port, a silent mode that answers nothing, and one sender's
//   MESSAGE answers held back.
// - Nothing a peer sends stops the edge: a packet whose handling throws is answered 500 (a request that can
//   be answered) and the edge serves on.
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

// The account password digest (32 lower-case hexadecimal characters) of a user id, or nothing. Runs on the
// edge's storage worker, as do the token check, the reach check and the callee resolver.
using DigestLookup = std::function<std::optional<std::string>(const std::string& userId)>;
// Whether a token is a live login token of the user.
using TokenCheck = std::function<bool(const std::string& userId, const std::string& token)>;

struct EdgeBinding {
    std::string user;
    std::string contact; // the Contact URI as registered
    int expiresIn = 0;   // seconds left
    bool binary = false; // the form of its connection
};

// A chat MESSAGE the edge accepted from a registered sender.
struct EdgeChat {
    std::string from;
    std::string to; // the Request-URI's user: a user id or "gp_" and a group id
    std::string callId;
    unsigned cseq = 0;
    long long timestamp = 0; // the "Timestamp" the edge gives it, ms since 1970
    std::string contentType;
    std::string body;
};
struct EdgeChatVerdict {
    std::string refusal;              // a reason phrase ("ERROR_00221"...): refused
    int code = 403;                   // the status code of a refusal (400: the text cannot be kept)
    std::vector<std::string> members; // a group's members
    bool reachChecked = false;        // the sink applied the reach check itself: the edge does not read it again
};
using ChatSink = std::function<EdgeChatVerdict(const EdgeChat&)>;
// Whether `from` may reach `to` with a request outside a dialog: empty, or the reason phrase of a 403
// (`to` has put `from` on its black list...).
using ReachCheck = std::function<std::string(const std::string& from, const std::string& to)>;
// A count that moves whenever what the reach check reads changes; an answer read while it stood at N holds as
// long as it stays N. Called on the edge's thread and on its storage worker.
using ReachChanges = std::function<std::uint64_t()>;
// The account a request's user part names when it is not a user id (an 11-digit mobile number); empty: none.
using CalleeResolver = std::function<std::string(const std::string& user)>;

// The session description of an INVITE the service marked for a relay path ("P-KTRL-Flag: GSLBRelayPath")
// and of its 2xx answer, on their way through the edge: the hook may return a new body (the relay feature
// reads the caller's relay keys and adds its "VR" path). Runs on the edge's thread.
using SdpHook = std::function<std::optional<std::string>(const std::string& callId, const std::string& sdp, bool answer)>;
// A call the edge proxied has ended: answered (and then hung up), or refused, cancelled or unanswered.
struct EdgeCallEnd {
    std::string caller;
    std::string callee;
    bool video = false;   // the offer had a live video line
    bool answered = false;
    long long seconds = 0; // from the answer to the hang-up
};
using CallEndSink = std::function<void(const EdgeCallEnd&)>;

class SipEdge {
public:
    explicit SipEdge(DigestLookup lookup, std::string realm = "devserver");
    // Set before start(): the check of "P-Ext-Token" (unset: every token meets the Cookie challenge).
    void setTokenCheck(TokenCheck check);
    // Set before start(): where chat MESSAGEs go (unset: proxied as any request). Runs on the edge's storage
    // worker, one MESSAGE after another in the order they arrived; the edge answers (or passes the MESSAGE on)
    // once the sink has returned, and serves everything else meanwhile. A sink that throws gets the MESSAGE
    // answered 500.
    void setChatSink(ChatSink sink);
    // Set before start(): who may reach whom outside a dialog (unset: everybody). With `changes`, the edge keeps
    // each pair's answer while the count stands, and a request of a pair it knows goes on without waiting
    // for the storage worker.
    void setReachCheck(ReachCheck check, ReachChanges changes = {});
    // Set before start(): how a request outside a dialog to a user without binding finds its account (a dialled
    // mobile number); the request then goes to that account's binding.
    void setCalleeResolver(CalleeResolver resolver);
    // Set before start(): the hook of marked INVITEs' descriptions (unset: they pass unchanged).
    void setSdpHook(SdpHook hook);
    // Set before start(): told of each call's end (after the message that ended it went on). Runs on the
    // edge's storage worker, in turn with the chat sink.
    void setCallEndSink(CallEndSink sink);
    // Sends a MESSAGE of contentType from `from` to the user's newest binding; false when it has none.
    bool deliver(const std::string& from, const std::string& user, const std::string& contentType,
                 const std::string& body);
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
    // A slow network's delivery answers: while held, the final answers to the MESSAGEs `sender` sends (the edge's
    // own and those passed back from the addressee) wait at the edge; let go, they go out in the order they came.
    void holdMessageAnswers(const std::string& sender, bool hold);

    std::vector<EdgeBinding> bindings();
    // Forgets the user's bindings and keeps their connections open (tests of a lost registration).
    void dropBindings(const std::string& user);
    // Connections open now.
    std::size_t connectionCount();

    // Test-facing clock: seconds added to the real clock for binding expiry (moves forward only).
    void advanceClock(std::chrono::seconds by);

    // For the fuzz target: hands byte chunks to the connection reader and routing as if they arrived over
    // `connections` (1-8) new connections, chunk i over connection `chunks[i].first % connections`, with user
    // `users[k]` ("u<k>" when not given) registered over connection k. The connections are never connected:
    // what the edge sends on them is
    // lost. The chat and call-end sinks have run on everything fed and the edge has finished with their
    // verdicts before everything is closed and forgotten, as by stop().
    void feedForFuzzing(const std::vector<std::pair<int, std::string>>& chunks, int connections,
                        const std::vector<std::string>& users = {});

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace devserver::sip
