#include "sip/SipEdge.h"

#include "AgedTable.h"
#include "Log.h"
#include "sip/Loopback.h"

#include "pjlib/pool.h"
#include "pjlib/string.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_bin.h"
#include "pjsip/sip_bin_msg.h"
#include "pjsip/sip_bin_reader.h"
#include "pjsip/sip_bin_writer.h"
#include "pjsip/sip_errno.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <algorithm>
#include <random>

namespace devserver::sip {

namespace {

using Clock = std::chrono::steady_clock;
using tcp = asio::ip::tcp;

constexpr int kDefaultExpires = 3600;
constexpr int kMaxExpires = 7200;
constexpr auto kNonceLife = std::chrono::minutes(5);
constexpr std::string_view kTimestampHdr = "Timestamp";
// How long the edge keeps what it follows: a transaction's answers and ACK come within its 32 s time-out;
// a call or dialog lasts at most a day. Each table keeps its newest entries up to its size.
constexpr auto kTransactionLife = std::chrono::minutes(5);
constexpr auto kCallLife = std::chrono::hours(24);
constexpr std::size_t kTableSize = 100000;
// One user's requests through the edge: a bucket of kDefaultBurst requests, refilled at kDefaultRate a second
// (OL_DEVSERVER_SIP_RATE="rate/burst" says otherwise). Past it a request is answered 503 with Retry-After.
constexpr double kDefaultRate = 50;
constexpr double kDefaultBurst = 300;
// RFC 3261 17.2.1: an INVITE whose answer is not known within 200 ms gets a 100 Trying.
constexpr auto kTryingAfter = std::chrono::milliseconds(200);

std::string randomHex(std::size_t n)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(n, '0');
    for (char& c : out)
        c = digits[rng() & 15];
    return out;
}

// A branch for the edge's Via that is the same for a request and its CANCEL or ACK (both carry the
// branch of the request they belong to), so that a stateless hop keeps the callee's transactions
// matching. Lower-case hexadecimal, so that it packs into the binary form.
std::string derivedBranch(std::string_view incoming)
{
    std::uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull ^ 0x9e3779b97f4a7c15ull;
    for (unsigned char c : incoming) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ c) * 0x100000001b3ull + 0x9e3779b9u;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(h1),
                  static_cast<unsigned long long>(h2));
    return std::string("z9hG4bKPj") + buf; // the form the binary codec packs into 16 bytes
}

long long wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Whether an offer has a live video line: a media line "m=video" with a port and without "a=inactive".
bool offersVideo(std::string_view sdp)
{
    for (std::size_t at = 0; (at = sdp.find("m=video ", at)) != std::string_view::npos; at += 8) {
        if (at != 0 && sdp[at - 1] != '\n')
            continue;
        const std::string_view port = sdp.substr(at + 8, 1);
        if (port.empty() || port[0] < '1' || port[0] > '9')
            continue;
        const std::size_t next = sdp.find("\nm=", at);
        const std::string_view section = sdp.substr(at, next == std::string_view::npos ? sdp.npos : next - at);
        if (section.find("\na=inactive") == std::string_view::npos)
            return true;
    }
    return false;
}

std::string uriUser(const pjsip_uri* uri)
{
    const pjsip_sip_uri* sip = uri ? pjsip_uri_as_sip(uri) : nullptr;
    return sip ? std::string(sip->user) : std::string();
}

std::string printUri(pjsip_uri_context_e ctx, const pjsip_uri* uri)
{
    char buf[600];
    int n = pjsip_uri_print(ctx, uri, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

template <typename T>
T* findHdr(const pjsip_msg* msg, pjsip_hdr_e type)
{
    return static_cast<T*>(pjsip_msg_find_hdr(msg, type, nullptr));
}

// The binary form of the edge's Digest challenge: attribute 25 with the realm (66), the nonce (67) and
// qop "auth" (41). The engine's codec only reads this attribute; the service's side writes it.
int challengePrintBin(void* hdr, char* buf, pj_size_t size)
{
    const auto& d = static_cast<pjsip_www_authenticate_hdr*>(hdr)->challenge.digest;
    auto* out = reinterpret_cast<std::uint8_t*>(buf);
    if (size < 4)
        return -1;
    std::size_t pos = 2, n = 0;
    if (!sip_bin_generic_string_param_encode(SIP_BIN_AUTH_REALM, d.realm, out + pos, size - pos, &n))
        return -1;
    pos += n;
    if (!sip_bin_generic_string_param_encode(SIP_BIN_AUTH_NONCE, d.nonce, out + pos, size - pos, &n))
        return -1;
    pos += n;
    if (size - pos < 2 || pos - 2 + 2 > 255)
        return -1;
    out[pos++] = SIP_BIN_AUTH_QOP;
    out[pos++] = 1; // "auth"
    out[0] = SIP_BIN_WWW_AUTHENTICATE;
    out[1] = static_cast<std::uint8_t>(pos - 2);
    return static_cast<int>(pos);
}

// The binary form of the edge's Cookie challenge (a login token it does not take): attribute 64 with the realm.
int cookieChallengePrintBin(void* hdr, char* buf, pj_size_t size)
{
    const auto& d = static_cast<pjsip_www_authenticate_hdr*>(hdr)->challenge.digest;
    auto* out = reinterpret_cast<std::uint8_t*>(buf);
    if (size < 4)
        return -1;
    std::size_t n = 0;
    if (!sip_bin_generic_string_param_encode(SIP_BIN_AUTH_REALM, d.realm, out + 2, size - 2, &n) || n > 255)
        return -1;
    out[0] = SIP_BIN_WWW_AUTHENTICATE_COOKIE;
    out[1] = static_cast<std::uint8_t>(n);
    return static_cast<int>(n + 2);
}

pjsip_hdr_vptr* cookieChallengeVptr()
{
    static pjsip_hdr_vptr v = [] {
        pjsip_hdr_vptr copy = pjsip_www_authenticate_hdr_vptr;
        copy.print_bin = &cookieChallengePrintBin;
        return copy;
    }();
    return &v;
}

// The token of a "P-Ext-Token" value r="realm", t="token" (empty when it has none).
std::string extToken(std::string_view value)
{
    std::size_t at = 0;
    while ((at = value.find("t=", at)) != std::string_view::npos) {
        if (at == 0 || value[at - 1] == ' ' || value[at - 1] == ',') {
            std::string_view v = value.substr(at + 2);
            if (!v.empty() && v.front() == '"') {
                v.remove_prefix(1);
                return std::string(v.substr(0, v.find('"')));
            }
            return std::string(v.substr(0, v.find_first_of(", ")));
        }
        at += 2;
    }
    return {};
}

pjsip_hdr_vptr* challengeVptr()
{
    static pjsip_hdr_vptr v = [] {
        pjsip_hdr_vptr copy = pjsip_www_authenticate_hdr_vptr;
        copy.print_bin = &challengePrintBin;
        return copy;
    }();
    return &v;
}

} // namespace

struct Conn;

struct SipEdge::Impl {
    struct Binding {
        std::string user;
        std::string contact;
        std::string host; // of the contact: in-dialog requests find the binding by their Request-URI
        int port = 0;
        std::weak_ptr<Conn> conn;
        Clock::time_point expiry;
        std::uint64_t order = 0;
    };

    DigestLookup lookup;
    TokenCheck tokenCheck;
    std::string realm;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    std::optional<tcp::acceptor> acceptor;
    int port = 0;
    bool silent = false;
    std::map<std::string, std::weak_ptr<Conn>> conns; // by "address:port" of the peer
    std::vector<Binding> bindings;
    std::uint64_t nextOrder = 1;
    std::map<std::string, Clock::time_point> nonces;
    // Call-ID + CSeq of forwarded MESSAGEs: the service time their answers carry.
    AgedTable<std::string, long long> messageTimes{kTransactionLife, kTableSize};
    ChatSink chatSink;
    CalleeResolver calleeResolver;
    SdpHook sdpHook;
    // Call-IDs of INVITEs marked for a relay path (their answers pass the hook).
    AgedTable<std::string, bool> relayMarked{kCallLife, kTableSize};
    // Calls under way, by Call-ID: who called whom over which connections.
    struct EdgeCall {
        std::string caller, callee;
        std::string callerTag; // the INVITE's From tag
        std::weak_ptr<Conn> callerConn, calleeConn;
        bool video = false;
        std::optional<Clock::time_point> answeredAt;
    };
    AgedTable<std::string, EdgeCall> calls{kCallLife, kTableSize};
    // Dialogs of INVITEs the edge proxied and saw answered 2xx, by Call-ID, caller's tag and callee's tag:
    // only a request of one of these is routed inside a dialog, to the other side.
    struct Dialog {
        std::string caller, callee;
        std::weak_ptr<Conn> callerConn, calleeConn;
    };
    AgedTable<std::string, Dialog> dialogs{kCallLife, kTableSize};
    static std::string dialogKey(std::string_view callId, std::string_view callerTag, std::string_view calleeTag)
    {
        return std::string(callId) + "\n" + std::string(callerTag) + "\n" + std::string(calleeTag);
    }
    // The dialog a request belongs to (its sender one of the dialog's sides) and the other side, or null.
    struct DialogPeer {
        std::string key;
        std::string user;
        std::weak_ptr<Conn> conn;
    };
    std::optional<DialogPeer> dialogOf(const pjsip_msg* req, const std::string& sender);
    // One user's request budget (a token bucket).
    struct Budget {
        double tokens = 0;
        Clock::time_point at;
    };
    std::map<std::string, Budget> budgets;
    double rate = kDefaultRate, burst = kDefaultBurst;
    // Takes one request from the user's budget; false when it is spent.
    bool takeBudget(const std::string& user);
    ReachCheck reachCheck;
    ReachChanges reachChanges;
    // Answers of the reach check by "sender>callee" with the count of changes they were read at (the edge's
    // thread only); a pair whose answer holds needs no storage read.
    struct KnownReach {
        std::string refusal;
        std::uint64_t changes = 0;
    };
    std::map<std::string, KnownReach> knownReach;
    const KnownReach* knownReachOf(const std::string& pair)
    {
        const auto it = reachChanges ? knownReach.find(pair) : knownReach.end();
        return it != knownReach.end() && it->second.changes == reachChanges() ? &it->second : nullptr;
    }
    CallEndSink callEndSink;
    std::chrono::seconds skew{0};
    bool codecStarted = false;

    // The wake-up service.
    struct Waiting {
        std::string callee;
        std::string caller;
        std::string callId;
        std::string invite; // the INVITE as SIP text, forwarded when the callee wakes (held calls)
        std::weak_ptr<Conn> conn;
        bool held = true;
    };
    std::map<std::string, bool> asleep; // user -> answer 480 at once
    // Test control: the final answers to MESSAGEs of these senders wait here, as printed for their connection.
    struct HeldAnswer {
        std::string sender;
        std::weak_ptr<Conn> conn;
        std::string bytes;
    };
    std::set<std::string> answersHeldFor;
    std::vector<HeldAnswer> heldAnswers;
    // Sends the held answers of `sender` in the order they came.
    void releaseAnswers(const std::string& sender);
    std::vector<Waiting> waiting;
    // Call-IDs of INVITEs the edge answered itself: their ACK ends here.
    AgedTable<std::string, bool> answeredInvites{kTransactionLife, kTableSize};
    std::chrono::milliseconds readTimeout{20000};

    // Requests set aside while the storage worker reads what their answer needs (awaitStore), by their
    // transaction (transactionKey): a retransmission meanwhile is absorbed, and a CANCEL of a waiting INVITE
    // is answered at once and has the INVITE answered 487 when its turn comes.
    struct SetAside {
        bool cancelled = false;
        bool trying = false; // an INVITE's 100 Trying went out
        std::string invite;  // an INVITE's text, for its 100 Trying
        std::shared_ptr<asio::steady_timer> tryingTimer;
    };
    std::map<std::string, SetAside> setAside;
    // An INVITE the wake-up service hands back to the routing: its caller had its provisional answers.
    bool replaying = false;
    void sendTrying(const std::shared_ptr<Conn>& c, SetAside& entry);

    // The storage worker: the chat and call-end sinks and every read of the store run on it, one job after
    // another in the order the edge handed them over, so that the edge's thread never waits on storage.
    std::mutex jobsMutex;
    std::condition_variable jobsCv;
    std::deque<std::function<void()>> jobs;
    bool jobRunning = false;
    bool workerStopping = false;
    std::thread worker;

    Impl(DigestLookup l, std::string r) : lookup(std::move(l)), realm(std::move(r))
    {
        // Tests shorten the read time-out of partial messages through the environment.
        if (const char* ms = std::getenv("OL_DEVSERVER_SIP_READ_TIMEOUT_MS"); ms && std::atoi(ms) > 0)
            readTimeout = std::chrono::milliseconds(std::atoi(ms));
        if (const char* r = std::getenv("OL_DEVSERVER_SIP_RATE"); r && *r) {
            char* end = nullptr;
            const double perSecond = std::strtod(r, &end);
            const double size = end && *end == '/' ? std::strtod(end + 1, nullptr) : perSecond * 6;
            if (perSecond > 0 && size >= 1) {
                rate = perSecond;
                burst = size;
            }
        }
        codecStarted = sip_bin_init(nullptr) == PJ_SUCCESS;
        thread = std::thread([this] { io.run(); });
        worker = std::thread([this] { workLoop(); });
    }
    ~Impl()
    {
        // The worker finishes what it holds first: its jobs may still call into the edge's thread.
        {
            std::lock_guard lock(jobsMutex);
            workerStopping = true;
        }
        jobsCv.notify_all();
        worker.join();
        run([this] { closeAll(); });
        work.reset();
        io.stop();
        thread.join();
        if (codecStarted)
            sip_bin_deinit();
    }

    // Runs fn on the edge's thread and waits for its result (at once when called there: a chat sink that
    // delivers a notice).
    template <typename F>
    auto run(F fn) -> decltype(fn())
    {
        if (io.get_executor().running_in_this_thread())
            return fn();
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        asio::post(io, [&task] { task(); });
        return result.get();
    }

    Clock::time_point now() const { return Clock::now() + skew; }

    // Queues a job for the storage worker.
    void handOff(std::function<void()> job)
    {
        {
            std::lock_guard lock(jobsMutex);
            jobs.push_back(std::move(job));
        }
        jobsCv.notify_all();
    }
    void workLoop()
    {
        std::unique_lock lock(jobsMutex);
        for (;;) {
            jobsCv.wait(lock, [this] { return workerStopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            jobRunning = true;
            lock.unlock();
            try {
                job();
            } catch (const std::exception& e) {
                logf("sip-edge", "storage job failed: %s", e.what());
            } catch (...) {
                logf("sip-edge", "storage job failed");
            }
            lock.lock();
            jobRunning = false;
            jobsCv.notify_all();
        }
    }
    // Waits (off the edge's thread) until the worker has run every job and the edge every answer they left.
    void settle()
    {
        for (;;) {
            {
                std::unique_lock lock(jobsMutex);
                jobsCv.wait(lock, [this] { return jobs.empty() && !jobRunning; });
            }
            run([] {}); // after the answers the jobs posted
            std::lock_guard lock(jobsMutex);
            if (jobs.empty() && !jobRunning)
                return;
        }
    }

    int start(int wanted);
    void closeAll();
    void accept();
    // Handles one packet inside a guard: whatever its handling throws is logged and the request answered 500.
    void onPacket(const std::shared_ptr<Conn>& c, const std::string& pkt, bool binary);
    void handlePacket(const std::shared_ptr<Conn>& c, const std::string& pkt, bool binary);
    void answerFailure(const std::shared_ptr<Conn>& c, const std::string& pkt, bool binary);
    void onRequest(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool);
    void onResponse(const std::shared_ptr<Conn>& c, pjsip_msg* rsp, pj_pool_t* pool);
    // Hands an "application/sdp" body to the SDP hook and puts its answer in place.
    void passSdpHook(pjsip_msg* msg, pj_pool_t* pool, const std::string& callId, bool answer)
    {
        const pjsip_msg_body* body = msg->body;
        if (!body || body->content_type.type != "application" || body->content_type.subtype != "sdp")
            return;
        std::string sdp(static_cast<const char*>(body->data), body->len);
        if (auto changed = sdpHook(callId, sdp, answer))
            msg->body = pjsip_msg_body_create(pool, "application", "sdp", *changed);
    }
    // Ends the call of callId, if the edge follows it, and tells the sink (after the current message).
    void endCall(const std::string& callId);
    void registrar(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool);
    // Takes the REGISTER's bindings and answers 200 with the user's bindings.
    void bind(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& user);
    void cookieChallenge(const std::shared_ptr<Conn>& c, const pjsip_msg* req, pj_pool_t* pool);
    void proxy(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool);
    // What the store says of a request outside a dialog to a user: the account its user part names (itself
    // unless a dialled number was resolved) and the reach check's refusal (empty: it may reach it).
    struct Reach {
        std::string callee;
        std::string refusal;
    };
    // Reads it on the storage worker: the account of a dialled number when `resolve`, then the reach check.
    Reach reachOf(const std::string& sender, const std::string& callee, bool resolve) const;
    // Passes a request of a registered sender on (the part of proxy() after the chat sink and the store): inside
    // `dialog` when it belongs to one the edge saw set up, else to `reach`'s callee unless it refused the sender.
    void forward(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& sender,
                 const std::optional<DialogPeer>& dialog, const Reach* reach);
    // Whether the request belongs to a call the edge let through between the sender and `callee`.
    bool ofCall(const std::string& callId, const std::string& sender, const std::string& callee);
    // The rest of a request's handling, back on the edge's thread with the request read again.
    using Resume = std::function<void(pjsip_msg* req, pj_pool_t* pool)>;
    // Sets the request aside while `read` runs on the storage worker (in turn with every other job there), and
    // runs the Resume it returns back on the edge's thread; the edge serves everything else meanwhile. A read
    // that throws, or a Resume that does, gets the request answered 500.
    void awaitStore(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, std::function<Resume()> read);
    // A request's server transaction: its connection, method and the top Via's branch (empty when the branch
    // is not of RFC 3261, which gives no way to tell a retransmission).
    static std::string transactionKey(const Conn& c, const pjsip_msg* req, std::string_view method);
    // A request the edge set aside and has not answered yet comes again: a retransmission, absorbed (an INVITE
    // gets a 100 Trying); a CANCEL of a set-aside INVITE is answered here. True when it was one.
    bool absorbed(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool);
    // Checks a REGISTER's digest answer against the account's password digest (read by the worker).
    void checkDigest(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& user,
                     const std::optional<std::string>& digest);
    const pjsip_authorization_hdr* digestCredentials(const pjsip_msg* req) const;
    void badRequest(const std::shared_ptr<Conn>& c, std::string_view pkt, std::string_view why);
    void challenge(const std::shared_ptr<Conn>& c, const pjsip_msg* req, pj_pool_t* pool, bool stale);
    void respond(const std::shared_ptr<Conn>& c, const pjsip_msg* req, pj_pool_t* pool, int code,
                 std::string_view reason, const std::function<void(pjsip_msg*)>& extra = {});
    bool send(Conn& c, const pjsip_msg* msg);
    const Binding* liveBinding(const std::string& user);
    bool registeredOn(const std::string& user, const Conn* c);
    void purge();
    bool holdForWakeup(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& callee);
    bool cancelWaiting(const std::shared_ptr<Conn>& c, pjsip_msg* cancel, pj_pool_t* pool);
    void wake(const std::string& user);
    void rememberAnswered(const std::string& callId) { answeredInvites.put(callId, true, now()); }
    void notifyWakeup(const Waiting& w);
    bool sendMessageTo(const std::string& from, const std::string& user, const std::string& contentType,
                       const std::string& body);
    bool routeChat(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& sender);
    // The sink's verdict on a chat MESSAGE (and the reach check of its addressee) is back on the edge's thread:
    // answered, copied to a group, or passed on.
    void resumeChat(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& sender,
                    const EdgeChat& chat, const EdgeChatVerdict& verdict, const Reach& reach);
    pjsip_via_hdr* ownVia(pj_pool_t* pool, const std::string& seed);
    bool isOwnVia(const pjsip_via_hdr* via) const { return via->sent_by.host == "127.0.0.1" && via->sent_by.port == port; }
};

struct Conn : std::enable_shared_from_this<Conn> {
    Conn(SipEdge::Impl* edge, tcp::socket s) : edge(edge), sock(std::move(s)), partialTimer(sock.get_executor())
    {
        asio::error_code ec;
        auto ep = sock.remote_endpoint(ec);
        address = ep.address().to_string();
        remotePort = ep.port();
    }
    std::string key() const { return address + ":" + std::to_string(remotePort); }

    void read()
    {
        auto self = shared_from_this();
        sock.async_read_some(asio::buffer(chunk), [self](const asio::error_code& ec, std::size_t n) {
            if (ec) {
                self->close();
                return;
            }
            const bool wasPartial = !self->rx.empty();
            self->rx.append(self->chunk, n);
            const std::size_t before = self->rx.size();
            self->drain();
            if (self->sock.is_open()) {
                self->watchPartial(wasPartial && self->rx.size() == before);
                self->read();
            }
        });
    }

    // A message must arrive whole within the edge's read time-out from its first byte: a connection
    // that keeps a partial message longer is closed. `continued`: the bytes held are the same partial
    // message as before (its clock keeps running).
    void watchPartial(bool continued)
    {
        if (rx.empty()) {
            partialTimer.cancel();
            return;
        }
        if (continued)
            return;
        partialTimer.expires_after(edge->readTimeout);
        auto self = shared_from_this();
        partialTimer.async_wait([self](const asio::error_code& ec) {
            if (ec || !self->sock.is_open() || self->rx.empty())
                return;
            logf("sip-edge", "%s held a partial message past the read time-out; closed", self->key().c_str());
            self->close();
        });
    }

    // Frames and hands over every complete packet in rx; answers keep-alives.
    void drain()
    {
        if (edge->silent) {
            rx.clear();
            return;
        }
        while (!rx.empty() && sock.is_open()) {
            if (rx[0] == 0x02) {
                std::size_t size = 0;
                pj_status_t st = pjsip_find_sip_bin_msg(rx.data(), rx.size(), PJ_FALSE, &size);
                if (st == PJSIP_EPARTIALMSG)
                    break;
                if (st != PJ_SUCCESS)
                    return close();
                binary = true;
                if (sip_bin_is_keepalive(rx.data(), size)) {
                    if (rx[2] == 0x00)
                        write(std::string("\x02\x00\x01", 3)); // pong
                    rx.erase(0, size);
                    continue;
                }
                std::string pkt = rx.substr(0, size);
                rx.erase(0, size);
                edge->onPacket(shared_from_this(), pkt, true);
                continue;
            }
            if (rx[0] == '\r' || rx[0] == '\n') {
                // CRLF CRLF is a ping (answered with CRLF); a lone CRLF is a pong or padding.
                if (rx.compare(0, 4, "\r\n\r\n") == 0) {
                    binary = false;
                    write("\r\n");
                    rx.erase(0, 4);
                    continue;
                }
                if (rx.size() < 4 && std::string_view("\r\n\r\n").substr(0, rx.size()) == rx)
                    break; // the rest of a ping may follow
                rx.erase(0, 1);
                continue;
            }
            pj_size_t size = 0;
            pj_status_t st = pjsip_find_msg(rx.data(), rx.size(), PJ_FALSE, &size);
            if (st == PJSIP_EPARTIALMSG)
                break;
            if (st != PJ_SUCCESS) {
                // The stream cannot be framed any more: an answer where one can be formed, then the end.
                edge->badRequest(shared_from_this(), rx, "Bad Request");
                return close();
            }
            std::string pkt = rx.substr(0, size);
            rx.erase(0, size);
            edge->onPacket(shared_from_this(), pkt, false);
        }
        if (rx.size() > PJSIP_MAX_PKT_LEN)
            close(); // a packet larger than any the engine sends
    }

    void write(std::string bytes)
    {
        if (!sock.is_open())
            return;
        tx.push_back(std::move(bytes));
        if (tx.size() == 1)
            writeNext();
    }
    void writeNext()
    {
        auto self = shared_from_this();
        asio::async_write(sock, asio::buffer(tx.front()), [self](const asio::error_code& ec, std::size_t) {
            if (ec)
                return self->close();
            if (!self->sock.is_open())
                return; // closed meanwhile: the queue goes with the connection
            self->tx.pop_front();
            if (!self->tx.empty())
                self->writeNext();
        });
    }
    void close()
    {
        if (!sock.is_open())
            return;
        asio::error_code ec;
        partialTimer.cancel();
        sock.shutdown(tcp::socket::shutdown_both, ec);
        sock.close(ec);
        // The queue stays: a write in flight still reads its front, and its completion may already be
        // queued; both end with the connection object.
        edge->conns.erase(key());
    }

    SipEdge::Impl* edge;
    tcp::socket sock;
    asio::steady_timer partialTimer;
    std::string address;
    int remotePort = 0;
    char chunk[4096];
    std::string rx;
    std::deque<std::string> tx;
    bool binary = false; // the form of the last packet received
    bool takesDeflate = false; // its registration carried "P-KTRL-Flag: compression": text bodies go deflated
};

int SipEdge::Impl::start(int wanted)
{
    if (acceptor)
        return port;
    if (wanted == 0)
        wanted = port;
    tcp::acceptor a(io);
    asio::error_code ec = listenOnLoopback(a, wanted);
    if (ec)
        return 0;
    port = a.local_endpoint(ec).port();
    acceptor.emplace(std::move(a));
    accept();
    return port;
}

void SipEdge::Impl::accept()
{
    acceptor->async_accept([this](const asio::error_code& ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted || !acceptor || !acceptor->is_open())
            return;
        if (!ec) {
            asio::error_code ignore;
            s.set_option(tcp::no_delay(true), ignore);
            auto c = std::make_shared<Conn>(this, std::move(s));
            conns[c->key()] = c;
            c->read();
        }
        accept();
    });
}

void SipEdge::Impl::closeAll()
{
    calls.clear();
    if (acceptor) {
        asio::error_code ec;
        acceptor->close(ec);
        acceptor.reset();
    }
    auto all = conns;
    for (auto& [key, weak] : all)
        if (auto c = weak.lock())
            c->close();
    conns.clear();
    bindings.clear();
    nonces.clear();
    messageTimes.clear();
    waiting.clear();
    answeredInvites.clear();
    relayMarked.clear();
    dialogs.clear();
    budgets.clear();
    setAside.clear();
    answersHeldFor.clear();
    heldAnswers.clear();
}

void SipEdge::Impl::onPacket(const std::shared_ptr<Conn>& c, const std::string& pkt, bool binary)
{
    try {
        handlePacket(c, pkt, binary);
    } catch (const std::exception& e) {
        logf("sip-edge", "a %zu-byte packet from %s failed: %s", pkt.size(), c->key().c_str(), e.what());
        answerFailure(c, pkt, binary);
    } catch (...) {
        logf("sip-edge", "a %zu-byte packet from %s failed", pkt.size(), c->key().c_str());
        answerFailure(c, pkt, binary);
    }
}

// 500 to a request whose handling failed, read again from its bytes; nothing when it cannot be answered.
void SipEdge::Impl::answerFailure(const std::shared_ptr<Conn>& c, const std::string& pkt, bool binary)
{
    try {
        pj::PoolPtr pool = pj::makePool("sipedge-failed", 8000, 8000);
        pjsip_parser_err_list err;
        pjsip_msg* msg = binary ? pjsip_parse_sip_bin_msg(pool.get(), pkt.data(), pkt.size(), &err)
                                : pjsip_parse_msg(pool.get(), pkt.data(), pkt.size(), &err);
        if (msg && msg->type == PJSIP_REQUEST_MSG && msg->line.req.method.id != PJSIP_ACK_METHOD &&
            findHdr<pjsip_via_hdr>(msg, PJSIP_H_VIA) && findHdr<pjsip_cid_hdr>(msg, PJSIP_H_CALL_ID) &&
            findHdr<pjsip_from_hdr>(msg, PJSIP_H_FROM) && findHdr<pjsip_to_hdr>(msg, PJSIP_H_TO) &&
            findHdr<pjsip_cseq_hdr>(msg, PJSIP_H_CSEQ))
            respond(c, msg, pool.get(), 500, "Server Internal Error");
    } catch (...) {
        logf("sip-edge", "no answer to the failed packet from %s", c->key().c_str());
    }
}

void SipEdge::Impl::handlePacket(const std::shared_ptr<Conn>& c, const std::string& pkt, bool binary)
{
    pj::PoolPtr pool = pj::makePool("sipedge", 8000, 8000);
    pjsip_parser_err_list err;
    pjsip_msg* msg = binary ? pjsip_parse_sip_bin_msg(pool.get(), pkt.data(), pkt.size(), &err)
                            : pjsip_parse_msg(pool.get(), pkt.data(), pkt.size(), &err);
    if (!msg) {
        logf("sip-edge", "unreadable %s packet of %zu bytes from %s", binary ? "binary" : "text",
                     pkt.size(), c->key().c_str());
        if (!binary)
            badRequest(c, pkt, "Bad Request");
        return;
    }
    c->binary = binary;
    auto* via = findHdr<pjsip_via_hdr>(msg, PJSIP_H_VIA);
    auto* cid = findHdr<pjsip_cid_hdr>(msg, PJSIP_H_CALL_ID);
    if (!via || !cid || cid->id.empty() || !findHdr<pjsip_hdr>(msg, PJSIP_H_FROM) ||
        !findHdr<pjsip_hdr>(msg, PJSIP_H_TO) || !findHdr<pjsip_hdr>(msg, PJSIP_H_CSEQ)) {
        if (!binary && msg->type == PJSIP_REQUEST_MSG)
            badRequest(c, pkt, "Missing Mandatory Header");
        return;
    }
    if (msg->type == PJSIP_REQUEST_MSG &&
        findHdr<pjsip_cseq_hdr>(msg, PJSIP_H_CSEQ)->method.name != msg->line.req.method.name) {
        if (msg->line.req.method.id != PJSIP_ACK_METHOD)
            respond(c, msg, pool.get(), 400, "CSeq Method Mismatch");
        return;
    }
    if (msg->type == PJSIP_RESPONSE_MSG) {
        onResponse(c, msg, pool.get());
        return;
    }
    via->recvd_param = pj_strdup_sv(pool.get(), c->address);
    if (via->rport_param == 0)
        via->rport_param = c->remotePort;
    onRequest(c, msg, pool.get());
}

// RFC 3261 21.4.1: a request the edge cannot take is answered 400 where an answer can be formed. The
// answer is built from the text itself (the parser refused it): the header lines the client matches its
// transaction with (Via, CSeq) are required, From, To and Call-ID are copied when present, each line as it
// came. Responses, binary packets and texts without those lines get no answer.
void SipEdge::Impl::badRequest(const std::shared_ptr<Conn>& c, std::string_view pkt, std::string_view why)
{
    if (c->binary || pkt.empty() || pkt.substr(0, 4) == "SIP/")
        return;
    std::size_t headEnd = pkt.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        headEnd = pkt.find("\n\n");
    std::string_view head = pkt.substr(0, std::min(headEnd, pkt.size()));
    // Lines without their CR, continuation lines joined to the line they continue.
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < head.size();) {
        std::size_t eol = head.find('\n', pos);
        std::string_view line = head.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? head.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t') && lines.size() > 1) {
            // a folded line of white space alone adds nothing to the header it continues
            const std::size_t text = line.find_first_not_of(" \t");
            if (text != std::string_view::npos)
                lines.back().append(" ").append(line.substr(text));
        } else
            lines.emplace_back(line);
    }
    if (lines.empty() || lines[0].empty() || lines[0].starts_with("ACK "))
        return; // an ACK is never answered
    auto nameIs = [](std::string_view line, std::initializer_list<std::string_view> names) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return pj_iequals(name, n); });
    };
    std::string vias, cseq, from, to, callId;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (nameIs(l, {"Via", "v"}))
            vias += l + "\r\n";
        else if (cseq.empty() && nameIs(l, {"CSeq"}))
            cseq = l + "\r\n";
        else if (from.empty() && nameIs(l, {"From", "f"}))
            from = l + "\r\n";
        else if (to.empty() && nameIs(l, {"To", "t"}))
            to = l;
        else if (callId.empty() && nameIs(l, {"Call-ID", "i"}))
            callId = l + "\r\n";
    }
    if (vias.empty() || cseq.empty())
        return; // nothing the client could match
    if (!to.empty()) {
        if (to.find(";tag=") == std::string::npos && to.find(";TAG=") == std::string::npos)
            to += ";tag=" + randomHex(16);
        to += "\r\n";
    }
    std::string answer = "SIP/2.0 400 " + std::string(why) + "\r\n" + vias + from + to + callId + cseq +
                         "Content-Length: 0\r\n\r\n";
    if (answer.size() > PJSIP_MAX_PKT_LEN)
        return;
    logf("sip-edge", "400 %.*s to %s", static_cast<int>(why.size()), why.data(), c->key().c_str());
    c->write(std::move(answer));
}

bool SipEdge::Impl::send(Conn& c, const pjsip_msg* msg)
{
    char buf[SIP_BIN_PKT_BUF_SIZE];
    pj_ssize_t n = c.binary ? pjsip_sip_bin_msg_print(msg, buf, sizeof buf)
                            : pjsip_msg_print(msg, buf, PJSIP_MAX_PKT_LEN, c.takesDeflate);
    if (n <= 0)
        return false;
    if (!answersHeldFor.empty() && msg->type == PJSIP_RESPONSE_MSG && msg->line.status.code >= 200) {
        const auto* cseq = findHdr<pjsip_cseq_hdr>(msg, PJSIP_H_CSEQ);
        const auto* from = findHdr<pjsip_from_hdr>(msg, PJSIP_H_FROM);
        const std::string sender = from ? uriUser(from->uri) : std::string();
        if (cseq && cseq->method.name == "MESSAGE" && answersHeldFor.count(sender)) {
            heldAnswers.push_back({sender, c.weak_from_this(), std::string(buf, static_cast<std::size_t>(n))});
            return true;
        }
    }
    c.write(std::string(buf, static_cast<std::size_t>(n)));
    return true;
}

void SipEdge::Impl::releaseAnswers(const std::string& sender)
{
    answersHeldFor.erase(sender);
    std::vector<HeldAnswer> going;
    std::erase_if(heldAnswers, [&](HeldAnswer& h) {
        if (h.sender != sender)
            return false;
        going.push_back(std::move(h));
        return true;
    });
    for (HeldAnswer& h : going)
        if (const auto c = h.conn.lock())
            c->write(std::move(h.bytes));
}

void SipEdge::Impl::respond(const std::shared_ptr<Conn>& c, const pjsip_msg* req, pj_pool_t* pool, int code,
                            std::string_view reason, const std::function<void(pjsip_msg*)>& extra)
{
    pjsip_msg* rsp = pjsip_msg_create(pool, PJSIP_RESPONSE_MSG);
    rsp->line.status.code = code;
    rsp->line.status.reason = reason.empty() ? pjsip_get_status_text(code)->view() : pj_strdup_sv(pool, reason);
    for (pjsip_hdr* h = req->hdr.next; h != &req->hdr; h = h->next) {
        const bool copy = h->type == PJSIP_H_VIA || h->type == PJSIP_H_FROM || h->type == PJSIP_H_TO ||
                          h->type == PJSIP_H_CALL_ID || h->type == PJSIP_H_CSEQ ||
                          (h->type == PJSIP_H_OTHER && pj_iequals(h->name, kTimestampHdr));
        if (!copy)
            continue;
        auto* clone = static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h));
        if (clone->type == PJSIP_H_TO && code > 100) {
            // The same tag for every answer to one request (a 181 and the final answer after it); 16 hex
            // digits, the size the binary form packs.
            auto* to = static_cast<pjsip_to_hdr*>(clone);
            const auto* cid = findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID);
            const auto* from = findHdr<pjsip_from_hdr>(req, PJSIP_H_FROM);
            if (to->tag.empty())
                to->tag = pj_strdup_sv(pool, derivedBranch(std::string(cid->id) + "/" + std::string(from->tag)).substr(9, 16));
        }
        pjsip_msg_add_hdr(rsp, clone);
    }
    if (extra)
        extra(rsp);
    send(*c, rsp);
}

void SipEdge::Impl::challenge(const std::shared_ptr<Conn>& c, const pjsip_msg* req, pj_pool_t* pool, bool stale)
{
    std::string nonce = randomHex(32);
    nonces[nonce] = now() + kNonceLife;
    respond(c, req, pool, 401, {}, [&](pjsip_msg* rsp) {
        auto* h = pjsip_www_authenticate_hdr_create(pool);
        h->vptr = challengeVptr();
        h->scheme = "Digest";
        auto& d = h->challenge.digest;
        d.realm = pj_strdup_sv(pool, realm);
        d.nonce = pj_strdup_sv(pool, nonce);
        d.algorithm = "MD5";
        d.qop = "auth";
        d.stale = stale ? 1 : 0;
        pjsip_msg_add_hdr(rsp, h);
    });
}

void SipEdge::Impl::purge()
{
    const auto t = now();
    std::erase_if(bindings, [&](const Binding& b) { return b.expiry <= t || b.conn.expired(); });
    std::erase_if(nonces, [&](const auto& n) { return n.second <= t; });
}

const SipEdge::Impl::Binding* SipEdge::Impl::liveBinding(const std::string& user)
{
    purge();
    const Binding* best = nullptr;
    for (const Binding& b : bindings)
        if (b.user == user && (!best || b.order > best->order))
            best = &b;
    return best;
}

bool SipEdge::Impl::registeredOn(const std::string& user, const Conn* c)
{
    purge();
    for (const Binding& b : bindings)
        if (b.user == user && b.conn.lock().get() == c)
            return true;
    return false;
}

void SipEdge::Impl::onRequest(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool)
{
    if (absorbed(c, req, pool))
        return;
    if (req->line.req.method.id == PJSIP_REGISTER_METHOD)
        registrar(c, req, pool);
    else
        proxy(c, req, pool);
}

std::string SipEdge::Impl::transactionKey(const Conn& c, const pjsip_msg* req, std::string_view method)
{
    const auto* via = findHdr<pjsip_via_hdr>(req, PJSIP_H_VIA);
    if (!via || !via->branch_param.starts_with("z9hG4bK"))
        return {};
    return c.key() + "\n" + std::string(method) + "\n" + std::string(via->branch_param);
}

bool SipEdge::Impl::absorbed(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool)
{
    if (setAside.empty())
        return false;
    const std::string_view method = req->line.req.method.name;
    if (const auto it = setAside.find(transactionKey(*c, req, method)); it != setAside.end()) {
        // RFC 3261 17.2.1: an INVITE server transaction answers a retransmission with its provisional answer.
        if (req->line.req.method.id == PJSIP_INVITE_METHOD && !it->second.cancelled) {
            respond(c, req, pool, 100, "Trying");
            it->second.trying = true;
        }
        return true;
    }
    if (req->line.req.method.id != PJSIP_CANCEL_METHOD)
        return false;
    const auto invite = setAside.find(transactionKey(*c, req, "INVITE"));
    if (invite == setAside.end())
        return false;
    // RFC 3261 9.2: the CANCEL is answered at once; the INVITE gets its 487 when the store lets it go.
    invite->second.cancelled = true;
    respond(c, req, pool, 200, {});
    return true;
}

void SipEdge::Impl::awaitStore(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool,
                               std::function<Resume()> read)
{
    // The worker gets a copy of the request as it stands (Via received and rport, Max-Forwards, Timestamp).
    std::string text(PJSIP_MAX_PKT_LEN + 1, '\0');
    const pj_ssize_t n = pjsip_msg_print(req, text.data(), PJSIP_MAX_PKT_LEN);
    if (n <= 0)
        return respond(c, req, pool, 500, "Server Internal Error");
    text.resize(static_cast<std::size_t>(n));
    const std::string key = transactionKey(*c, req, req->line.req.method.name);
    if (!key.empty()) {
        SetAside& entry = setAside[key] = {};
        // An INVITE still waiting after a while is told it is on its way.
        if (req->line.req.method.id == PJSIP_INVITE_METHOD && !replaying) {
            entry.invite = text;
            entry.tryingTimer = std::make_shared<asio::steady_timer>(io, kTryingAfter);
            entry.tryingTimer->async_wait([this, c, key](const asio::error_code& ec) {
                const auto it = ec ? setAside.end() : setAside.find(key);
                if (it != setAside.end() && !it->second.trying && !it->second.cancelled)
                    sendTrying(c, it->second);
            });
        }
    }
    handOff([this, c, key, text = std::move(text), read = std::move(read)] {
        Resume resume;
        try {
            resume = read();
        } catch (const std::exception& e) {
            logf("sip-edge", "a storage read for %s failed: %s", c->key().c_str(), e.what());
        } catch (...) {
            logf("sip-edge", "a storage read for %s failed", c->key().c_str());
        }
        asio::post(io, [this, c, key, text, resume = std::move(resume)] {
            bool cancelled = false;
            if (const auto it = key.empty() ? setAside.end() : setAside.find(key); it != setAside.end()) {
                cancelled = it->second.cancelled;
                setAside.erase(it);
            }
            try {
                pj::PoolPtr owned = pj::makePool("sipedge-resumed", 8000, 8000);
                pjsip_parser_err_list err;
                pjsip_msg* req = pjsip_parse_msg(owned.get(), text.data(), text.size(), &err);
                if (!req || !resume)
                    return answerFailure(c, text, false);
                if (cancelled) {
                    respond(c, req, owned.get(), 487, {});
                    rememberAnswered(std::string(findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID)->id));
                    return;
                }
                resume(req, owned.get());
            } catch (const std::exception& e) {
                logf("sip-edge", "a request from %s failed after its storage read: %s", c->key().c_str(), e.what());
                answerFailure(c, text, false);
            } catch (...) {
                logf("sip-edge", "a request from %s failed after its storage read", c->key().c_str());
                answerFailure(c, text, false);
            }
        });
    });
}

void SipEdge::Impl::sendTrying(const std::shared_ptr<Conn>& c, SetAside& entry)
{
    entry.trying = true;
    pj::PoolPtr pool = pj::makePool("sipedge-trying", 4000, 4000);
    pjsip_parser_err_list err;
    if (pjsip_msg* invite = pjsip_parse_msg(pool.get(), entry.invite.data(), entry.invite.size(), &err))
        respond(c, invite, pool.get(), 100, "Trying");
}

void SipEdge::Impl::registrar(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool)
{
    const std::string user = uriUser(findHdr<pjsip_to_hdr>(req, PJSIP_H_TO)->uri);
    if (user.empty() || uriUser(findHdr<pjsip_from_hdr>(req, PJSIP_H_FROM)->uri) != user)
        return respond(c, req, pool, 403, "Forbidden");

    // A login token of this user needs no digest; a token the service does not take meets a Cookie challenge.
    if (auto* ext = static_cast<pjsip_generic_string_hdr*>(
            pjsip_msg_find_hdr_by_name(req, PJSIP_EXT_TOKEN_HDR, nullptr))) {
        const std::string token = extToken(ext->hvalue);
        auto refuse = [this, c, user](pjsip_msg* req, pj_pool_t* pool) {
            logf("sip-edge", "REGISTER of %s with a token not taken", user.c_str());
            cookieChallenge(c, req, pool);
        };
        if (token.empty() || !tokenCheck)
            return refuse(req, pool);
        return awaitStore(c, req, pool, [this, c, user, token, refuse]() -> Resume {
            if (!tokenCheck(user, token))
                return refuse;
            return [this, c, user](pjsip_msg* req, pj_pool_t* pool) { bind(c, req, pool, user); };
        });
    }

    const pjsip_authorization_hdr* auth = digestCredentials(req);
    if (!auth)
        return challenge(c, req, pool, false);
    purge();
    if (!nonces.contains(std::string(auth->credential.digest.nonce)))
        return challenge(c, req, pool, true);
    awaitStore(c, req, pool, [this, c, user]() -> Resume {
        std::optional<std::string> digest = lookup ? lookup(user) : std::nullopt;
        return [this, c, user, digest](pjsip_msg* req, pj_pool_t* pool) { checkDigest(c, req, pool, user, digest); };
    });
}

// The last Digest credentials of the edge's realm, or null.
const pjsip_authorization_hdr* SipEdge::Impl::digestCredentials(const pjsip_msg* req) const
{
    const pjsip_authorization_hdr* auth = nullptr;
    for (auto* h = findHdr<pjsip_authorization_hdr>(req, PJSIP_H_AUTHORIZATION); h;
         h = static_cast<pjsip_authorization_hdr*>(pjsip_msg_find_hdr(req, PJSIP_H_AUTHORIZATION, h->next)))
        if (pj_iequals(h->scheme, "Digest") && h->credential.digest.realm == realm)
            auth = h;
    return auth;
}

void SipEdge::Impl::checkDigest(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& user,
                                const std::optional<std::string>& digest)
{
    const pjsip_authorization_hdr* auth = digestCredentials(req);
    if (!auth)
        return respond(c, req, pool, 403, "Forbidden");
    const auto& d = auth->credential.digest;
    bool ok = digest && d.username == user && d.qop == "auth" && !d.cnonce.empty() && !d.nc.empty();
    if (ok) {
        pjsip_cred_info cred;
        cred.realm = realm;
        cred.username = user;
        cred.data_type = PJSIP_CRED_DATA_DIGEST;
        cred.data = *digest;
        auto matches = [&](std::string_view nc) {
            std::string expected;
            return pjsip_auth_create_digest(&expected, d.nonce, nc, d.cnonce, d.qop, d.uri, realm, cred,
                                            req->line.req.method.name) == PJ_SUCCESS &&
                   constantTimeEquals(expected, d.response);
        };
        ok = matches(d.nc);
        // The binary form carries the nonce count as a number and reads it back in decimal, while the
        // client hashed its hexadecimal text: from 10 on they differ, so the hexadecimal text is tried too.
        if (!ok && c->binary && d.nc.size() <= 8 &&
            d.nc.find_first_not_of("0123456789") == std::string_view::npos) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08lx", std::strtoul(std::string(d.nc).c_str(), nullptr, 10));
            ok = matches(hex);
        }
    }
    if (!ok) {
        logf("sip-edge", "REGISTER of %s refused", user.c_str());
        return respond(c, req, pool, 403, "Forbidden");
    }
    bind(c, req, pool, user);
}

void SipEdge::Impl::cookieChallenge(const std::shared_ptr<Conn>& c, const pjsip_msg* req, pj_pool_t* pool)
{
    respond(c, req, pool, 401, {}, [&](pjsip_msg* rsp) {
        auto* h = pjsip_www_authenticate_hdr_create(pool);
        h->vptr = cookieChallengeVptr();
        h->scheme = "Cookie";
        h->challenge.digest.realm = pj_strdup_sv(pool, realm);
        pjsip_msg_add_hdr(rsp, h);
    });
}

void SipEdge::Impl::bind(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& user)
{
    int defaultExpires = kDefaultExpires;
    if (auto* e = findHdr<pjsip_expires_hdr>(req, PJSIP_H_EXPIRES))
        defaultExpires = e->ivalue;
    for (auto* ct = findHdr<pjsip_contact_hdr>(req, PJSIP_H_CONTACT); ct;
         ct = static_cast<pjsip_contact_hdr*>(pjsip_msg_find_hdr(req, PJSIP_H_CONTACT, ct->next))) {
        if (ct->star) {
            if (defaultExpires == 0)
                std::erase_if(bindings, [&](const Binding& b) { return b.user == user; });
            continue;
        }
        if (!ct->uri)
            continue;
        int expires = ct->expires >= 0 ? ct->expires : defaultExpires;
        expires = std::clamp(expires, 0, kMaxExpires);
        std::string contact = printUri(PJSIP_URI_IN_CONTACT_HDR, pjsip_uri_get_uri(ct->uri));
        std::erase_if(bindings, [&](const Binding& b) { return b.user == user && b.contact == contact; });
        if (expires > 0) {
            const pjsip_sip_uri* su = pjsip_uri_as_sip(pjsip_uri_get_uri(ct->uri));
            bindings.push_back({user, contact, su ? std::string(su->host) : std::string(),
                                su ? (su->port ? su->port : 5060) : 0, c, now() + std::chrono::seconds(expires),
                                nextOrder++});
        }
    }
    logf("sip-edge", "REGISTER of %s accepted", user.c_str());
    // A client that takes compressed bodies is told the edge takes them too; other clients get plain bodies.
    const bool compression = pjsip_msg_has_ktrl_flag(req, "compression") == 1;
    c->takesDeflate = compression;
    respond(c, req, pool, 200, {}, [&](pjsip_msg* rsp) {
        if (compression) {
            static const char* const kFlags[] = {"compression"};
            pjsip_msg_add_ktrl_flags(pool, rsp, kFlags);
        }
        const auto t = now();
        for (const Binding& b : bindings) {
            if (b.user != user)
                continue;
            auto* ct = pjsip_contact_hdr_create(pool);
            ct->uri = pjsip_parse_uri(pool, pj_strdup_sv(pool, b.contact));
            if (!ct->uri)
                continue;
            ct->expires = static_cast<pj_int32_t>(std::chrono::duration_cast<std::chrono::seconds>(b.expiry - t).count());
            pjsip_msg_add_hdr(rsp, ct);
        }
    });
}

bool SipEdge::Impl::takeBudget(const std::string& user)
{
    const auto t = now();
    if (budgets.size() > kTableSize) // users whose budget is whole again need no entry
        std::erase_if(budgets, [&](const auto& b) {
            return b.second.tokens + std::chrono::duration<double>(t - b.second.at).count() * rate >= burst;
        });
    auto [it, fresh] = budgets.try_emplace(user, Budget{burst, t});
    Budget& b = it->second;
    b.tokens = std::min(burst, b.tokens + std::chrono::duration<double>(t - b.at).count() * rate);
    b.at = t;
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

std::optional<SipEdge::Impl::DialogPeer> SipEdge::Impl::dialogOf(const pjsip_msg* req, const std::string& sender)
{
    const std::string_view callId = findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID)->id;
    const std::string_view fromTag = findHdr<pjsip_from_hdr>(req, PJSIP_H_FROM)->tag;
    const std::string_view toTag = findHdr<pjsip_to_hdr>(req, PJSIP_H_TO)->tag;
    if (toTag.empty() || fromTag.empty())
        return std::nullopt;
    const auto t = now();
    std::string key = dialogKey(callId, fromTag, toTag);
    if (const Dialog* d = dialogs.find(key, t); d && d->caller == sender)
        return DialogPeer{key, d->callee, d->calleeConn};
    key = dialogKey(callId, toTag, fromTag);
    if (const Dialog* d = dialogs.find(key, t); d && d->callee == sender)
        return DialogPeer{key, d->caller, d->callerConn};
    return std::nullopt;
}

void SipEdge::Impl::proxy(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool)
{
    const bool isAck = req->line.req.method.id == PJSIP_ACK_METHOD;
    const std::string callId(findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID)->id);
    if (isAck && answeredInvites.erase(callId))
        return; // the ACK of an answer the edge gave itself
    auto reject = [&](int code, std::string_view reason, const std::function<void(pjsip_msg*)>& extra = {}) {
        if (!isAck)
            respond(c, req, pool, code, reason, extra);
    };
    if (auto* mf = findHdr<pjsip_max_fwd_hdr>(req, PJSIP_H_MAX_FORWARDS)) {
        if (mf->ivalue <= 0)
            return reject(483, "Too Many Hops");
        --mf->ivalue;
    } else {
        pjsip_msg_insert_first_hdr(req, pjsip_max_fwd_hdr_create(pool, 70));
    }
    // Only a user registered over this connection may send through the edge.
    const std::string sender = uriUser(findHdr<pjsip_from_hdr>(req, PJSIP_H_FROM)->uri);
    if (!registeredOn(sender, c.get())) {
        // A text from a user the edge no longer knows tells it to register again.
        if (req->line.req.method.name == "MESSAGE" && !liveBinding(sender))
            return reject(480, "not online");
        return reject(403, "Forbidden");
    }
    if (!takeBudget(sender)) {
        logf("sip-edge", "%s sends faster than the edge takes; refused for now", sender.c_str());
        return reject(503, "Service Unavailable", [&](pjsip_msg* rsp) {
            // A string header: the binary form carries it as it stands.
            pjsip_msg_add_hdr(rsp, pjsip_generic_string_hdr_create(pool, "Retry-After", "1"));
        });
    }
    // Inside a dialog means inside one the edge saw set up (a MESSAGE makes none); every other request,
    // To tag or not, is routed and checked as one outside a dialog.
    const std::optional<DialogPeer> dialog = dialogOf(req, sender);
    if (dialog)
        return forward(c, req, pool, sender, dialog, nullptr);
    const std::string callee = uriUser(req->line.req.uri);
    // An OPTIONS to the edge itself (no user named) asks what it takes (RFC 3261 11).
    if (callee.empty() && req->line.req.method.id == PJSIP_OPTIONS_METHOD)
        return respond(c, req, pool, 200, {}, [&](pjsip_msg* rsp) {
            pjsip_msg_add_hdr(rsp, pjsip_generic_string_hdr_create(
                                       pool, "Allow", "INVITE, ACK, CANCEL, BYE, REGISTER, OPTIONS, MESSAGE, INFO, UPDATE"));
        });
    if (req->line.req.method.id == PJSIP_CANCEL_METHOD && cancelWaiting(c, req, pool))
        return;
    if (req->line.req.method.name == "MESSAGE" && routeChat(c, req, pool, sender))
        return;
    // The account a dialled number names and the black list are read on the storage worker; a request of a call
    // the edge let through between the two (its CANCEL, the ACK of a refusal) needs neither.
    const bool resolve = calleeResolver && !callee.empty() && !liveBinding(callee);
    const bool check = reachCheck && !callee.empty() && !ofCall(callId, sender, callee);
    if (!resolve && !check) {
        const Reach reach{callee, {}};
        return forward(c, req, pool, sender, std::nullopt, &reach);
    }
    // A pair whose answer is known and still holds goes on at once.
    const std::string pair = sender + ">" + callee;
    if (!resolve)
        if (const KnownReach* known = knownReachOf(pair)) {
            const Reach reach{callee, known->refusal};
            return forward(c, req, pool, sender, std::nullopt, &reach);
        }
    awaitStore(c, req, pool, [this, c, sender, callee, resolve, pair]() -> Resume {
        // The count is read before the store: a change landing meanwhile moves it past the answer's.
        const std::uint64_t changes = reachChanges ? reachChanges() : 0;
        const Reach reach = reachOf(sender, callee, resolve);
        return [this, c, sender, reach, resolve, pair, changes](pjsip_msg* req, pj_pool_t* pool) {
            if (reachChanges && !resolve) {
                if (knownReach.size() >= kTableSize)
                    knownReach.clear();
                knownReach[pair] = KnownReach{reach.refusal, changes};
            }
            forward(c, req, pool, sender, std::nullopt, &reach);
        };
    });
}

SipEdge::Impl::Reach SipEdge::Impl::reachOf(const std::string& sender, const std::string& callee, bool resolve) const
{
    Reach reach{callee, {}};
    // A dialled mobile number reaches the account that holds it.
    if (resolve && calleeResolver)
        if (std::string account = calleeResolver(callee); !account.empty())
            reach.callee = std::move(account);
    if (reachCheck && !reach.callee.empty())
        reach.refusal = reachCheck(sender, reach.callee);
    return reach;
}

bool SipEdge::Impl::ofCall(const std::string& callId, const std::string& sender, const std::string& callee)
{
    const EdgeCall* call = calls.find(callId, now());
    return call && ((call->caller == sender && call->callee == callee) || (call->callee == sender && call->caller == callee));
}

void SipEdge::Impl::forward(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& sender,
                            const std::optional<DialogPeer>& dialog, const Reach* reach)
{
    const bool isAck = req->line.req.method.id == PJSIP_ACK_METHOD;
    const std::string callId(findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID)->id);
    auto reject = [&](int code, std::string_view reason) {
        if (!isAck)
            respond(c, req, pool, code, reason);
    };
    const bool inDialog = dialog.has_value();
    if (req->line.req.method.id == PJSIP_BYE_METHOD) {
        const EdgeCall* call = calls.find(callId, now());
        if (call && (call->caller == sender || call->callee == sender))
            endCall(callId);
    }
    // The edge's own Record-Route comes back as the first Route of requests inside a dialog (loose routing).
    if (auto* route = findHdr<pjsip_route_hdr>(req, PJSIP_H_ROUTE)) {
        const pjsip_sip_uri* r = route->name_addr.uri ? pjsip_uri_as_sip(route->name_addr.uri) : nullptr;
        if (r && r->host == "127.0.0.1" && r->port == port)
            pj_list_erase(static_cast<pjsip_hdr*>(route));
    }
    auto* top = findHdr<pjsip_via_hdr>(req, PJSIP_H_VIA);

    // Inside a dialog the request goes to the dialog's other side: the connection it used in the dialog,
    // else its newest binding. Outside one it goes to the newest binding of the Request-URI's user, and only
    // when that user takes requests from the sender (the black list), or it belongs to a call the edge let
    // through between them (its CANCEL, the ACK of a refusal).
    std::shared_ptr<Conn> target;
    if (inDialog) {
        target = dialog->conn.lock();
        if (!target)
            if (const Binding* b = liveBinding(dialog->user))
                target = b->conn.lock();
        if (!target)
            return reject(404, "Not Found");
        if (req->line.req.method.id == PJSIP_BYE_METHOD)
            dialogs.erase(dialog->key);
    } else {
        // The INVITE it cancels may have been held for a wake-up while this waited on the store.
        if (req->line.req.method.id == PJSIP_CANCEL_METHOD && cancelWaiting(c, req, pool))
            return;
        const std::string& callee = reach->callee;
        if (!reach->refusal.empty() && !ofCall(callId, sender, callee))
            return reject(403, reach->refusal);
        const EdgeCall* call = calls.find(callId, now());
        if (req->line.req.method.id == PJSIP_INVITE_METHOD && asleep.count(callee) && holdForWakeup(c, req, pool, callee))
            return;
        const Binding* b = callee.empty() ? nullptr : liveBinding(callee);
        target = b ? b->conn.lock() : nullptr;
        if (!target)
            return reject(480, "not online");
        if (pjsip_uri* contact = pjsip_parse_uri(pool, pj_strdup_sv(pool, b->contact)))
            req->line.req.uri = pjsip_uri_get_uri(contact);
        if (req->line.req.method.id == PJSIP_INVITE_METHOD && !call) {
            EdgeCall fresh;
            fresh.caller = sender;
            fresh.callee = callee;
            fresh.callerTag = std::string(findHdr<pjsip_from_hdr>(req, PJSIP_H_FROM)->tag);
            fresh.callerConn = c;
            fresh.calleeConn = target;
            if (const pjsip_msg_body* body = req->body)
                fresh.video = offersVideo(std::string_view(static_cast<const char*>(body->data), body->len));
            calls.put(callId, std::move(fresh), now());
        }
    }

    pjsip_msg_insert_first_hdr(req, ownVia(pool, std::string(top->branch_param) + std::string(top->recvd_param) +
                                                     std::to_string(top->rport_param)));
    if (req->line.req.method.id == PJSIP_INVITE_METHOD && !inDialog && sdpHook &&
        pjsip_msg_has_ktrl_flag(req, "GSLBRelayPath") == 1) {
        relayMarked.put(callId, true, now());
        passSdpHook(req, pool, callId, false);
    }
    if (req->line.req.method.id == PJSIP_INVITE_METHOD) {
        auto* rr = pjsip_rr_hdr_create(pool);
        std::string self = "sip:127.0.0.1:" + std::to_string(port) + ";transport=tcp;lr";
        pjsip_uri* uri = pjsip_parse_uri(pool, pj_strdup_sv(pool, self));
        if (uri) {
            rr->name_addr.uri = pjsip_uri_get_uri(uri);
            pjsip_msg_insert_first_hdr(req, rr);
        }
    }
    if (req->line.req.method.name == "MESSAGE") {
        auto* ts = static_cast<pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(req, kTimestampHdr, nullptr));
        if (!ts) {
            ts = pjsip_generic_string_hdr_create(pool, kTimestampHdr, pj_strdup_sv(pool, std::to_string(wallMs())));
            pjsip_msg_add_hdr(req, ts);
        }
        auto* cseq = findHdr<pjsip_cseq_hdr>(req, PJSIP_H_CSEQ);
        messageTimes.put(callId + "/" + std::to_string(cseq->cseq), std::atoll(std::string(ts->hvalue).c_str()), now());
    }
    if (!send(*target, req))
        reject(500, "Server Internal Error");
}

bool SipEdge::Impl::holdForWakeup(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool,
                                  const std::string& callee)
{
    if (!liveBinding(callee))
        return false; // not registered at all: "not online" as for anyone
    char text[PJSIP_MAX_PKT_LEN + 1];
    pj_ssize_t n = pjsip_msg_print(req, text, PJSIP_MAX_PKT_LEN);
    if (n <= 0)
        return false;
    Waiting w;
    w.callee = callee;
    w.caller = uriUser(findHdr<pjsip_from_hdr>(req, PJSIP_H_FROM)->uri);
    w.callId = std::string(findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID)->id);
    w.invite.assign(text, static_cast<std::size_t>(n));
    w.conn = c;
    w.held = !asleep[callee];
    respond(c, req, pool, 181, "Call Notification Is Pushed");
    if (!w.held) {
        respond(c, req, pool, 480, "Waiting Wakeup");
        rememberAnswered(w.callId);
    }
    logf("sip-edge", "INVITE to sleeping %s waits for wake-up", callee.c_str());
    waiting.push_back(std::move(w));
    return true;
}

bool SipEdge::Impl::cancelWaiting(const std::shared_ptr<Conn>& c, pjsip_msg* cancel, pj_pool_t* pool)
{
    const std::string callId(findHdr<pjsip_cid_hdr>(cancel, PJSIP_H_CALL_ID)->id);
    auto it = std::find_if(waiting.begin(), waiting.end(), [&](const Waiting& w) { return w.held && w.callId == callId; });
    if (it == waiting.end())
        return false;
    respond(c, cancel, pool, 200, {});
    pjsip_parser_err_list err;
    if (pjsip_msg* invite = pjsip_parse_msg(pool, it->invite.data(), it->invite.size(), &err)) {
        respond(c, invite, pool, 487, {});
        rememberAnswered(callId);
    }
    waiting.erase(it);
    return true;
}

void SipEdge::Impl::wake(const std::string& user)
{
    asleep.erase(user);
    std::vector<Waiting> due;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->callee == user) {
            due.push_back(std::move(*it));
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const Waiting& w : due) {
        if (!w.held) {
            notifyWakeup(w);
            continue;
        }
        if (auto c = w.conn.lock()) {
            replaying = true;
            onPacket(c, w.invite, false); // now forwarded as any INVITE
            replaying = false;
        }
    }
}

// Tells the caller of an INVITE answered 480 "Waiting Wakeup" that the callee woke: a MESSAGE of type
// "application/ktrl_notify+json" naming the call's Call-ID, to the caller's newest binding.
void SipEdge::Impl::notifyWakeup(const Waiting& w)
{
    sendMessageTo("wakeup", w.caller, "application/ktrl_notify+json", "{\"callId\":\"" + w.callId + "\"}");
}

// The edge's Via on a request it sends on, its branch derived from `seed`.
pjsip_via_hdr* SipEdge::Impl::ownVia(pj_pool_t* pool, const std::string& seed)
{
    auto* via = pjsip_via_hdr_create(pool);
    via->transport = "TCP";
    via->sent_by.host = "127.0.0.1";
    via->sent_by.port = port;
    via->rport_param = 0;
    via->branch_param = pj_strdup_sv(pool, derivedBranch(seed));
    return via;
}

// A MESSAGE of the edge's own from `from` to the user's newest binding.
bool SipEdge::Impl::sendMessageTo(const std::string& from, const std::string& user, const std::string& contentType,
                                  const std::string& body)
{
    const Binding* b = liveBinding(user);
    std::shared_ptr<Conn> target = b ? b->conn.lock() : nullptr;
    if (!target)
        return false;
    pj::PoolPtr pool = pj::makePool("sipedge-notify", 4000, 4000);
    pjsip_uri* contact = pjsip_parse_uri(pool.get(), pj_strdup_sv(pool.get(), b->contact));
    if (!contact)
        return false;
    const std::string text =
        "MESSAGE " + printUri(PJSIP_URI_IN_REQ_URI, pjsip_uri_get_uri(contact)) + " SIP/2.0\r\n" +
        "Via: SIP/2.0/TCP 127.0.0.1:" + std::to_string(port) + ";rport;branch=z9hG4bKPj" + randomHex(32) + "\r\n" +
        "Max-Forwards: 70\r\n" + "From: <sip:" + from + "@127.0.0.1>;tag=" + randomHex(16) + "\r\n" + "To: <sip:" +
        user + "@127.0.0.1>\r\n" + "Call-ID: " + randomHex(32) + "\r\n" + "CSeq: 1 MESSAGE\r\n" +
        "Timestamp: " + std::to_string(wallMs()) + "\r\n" + "Content-Type: " + contentType + "\r\n" +
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string copy = text; // the parsed message points into it
    pjsip_parser_err_list err;
    pjsip_msg* msg = pjsip_parse_msg(pool.get(), copy.data(), copy.size(), &err);
    return msg && send(*target, msg);
}

// A chat MESSAGE outside a dialog: the sink keeps it (or refuses it) on the storage worker; then a group text
// is copied to the members' bindings, a text to a user without a binding is answered by the edge and any other
// is passed on. True when it went to the sink (resumeChat goes on with it).
bool SipEdge::Impl::routeChat(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& sender)
{
    const pjsip_msg_body* body = req->body;
    if (!chatSink || !body || body->content_type.type != "text" ||
        (body->content_type.subtype != "html-fragment-1.0" && body->content_type.subtype != "x-surprise"))
        return false;
    auto* ts = static_cast<pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(req, kTimestampHdr, nullptr));
    if (!ts) {
        ts = pjsip_generic_string_hdr_create(pool, kTimestampHdr, pj_strdup_sv(pool, std::to_string(wallMs())));
        pjsip_msg_add_hdr(req, ts);
    }
    EdgeChat chat;
    chat.from = sender;
    chat.to = uriUser(req->line.req.uri);
    // A chat's addressee is named once: a Request-URI naming someone else than the To header (a member's
    // contact under a group's To) is refused.
    if (uriUser(findHdr<pjsip_to_hdr>(req, PJSIP_H_TO)->uri) != chat.to) {
        respond(c, req, pool, 403, "Forbidden");
        return true;
    }
    chat.callId = std::string(findHdr<pjsip_cid_hdr>(req, PJSIP_H_CALL_ID)->id);
    chat.cseq = unsigned(findHdr<pjsip_cseq_hdr>(req, PJSIP_H_CSEQ)->cseq);
    chat.timestamp = std::atoll(std::string(ts->hvalue).c_str());
    chat.contentType = std::string(body->content_type.type) + "/" + std::string(body->content_type.subtype);
    chat.body.assign(static_cast<const char*>(body->data), body->len);
    // The sink keeps the text on the storage worker, where the reach check of a text passed on is read too.
    awaitStore(c, req, pool, [this, c, sender, chat = std::move(chat)]() -> Resume {
        EdgeChatVerdict verdict;
        try {
            verdict = chatSink(chat);
        } catch (const std::exception& e) {
            logf("sip-edge", "the chat sink failed: %s", e.what());
            verdict = EdgeChatVerdict{"Server Internal Error", 500, {}};
        }
        const bool passedOn = verdict.refusal.empty() && !verdict.reachChecked && chat.to.rfind("gp_", 0) != 0;
        const Reach reach = passedOn ? reachOf(sender, chat.to, false) : Reach{chat.to, {}};
        return [this, c, sender, chat, verdict, reach](pjsip_msg* req, pj_pool_t* pool) {
            resumeChat(c, req, pool, sender, chat, verdict, reach);
        };
    });
    return true;
}

void SipEdge::Impl::resumeChat(const std::shared_ptr<Conn>& c, pjsip_msg* req, pj_pool_t* pool, const std::string& sender,
                               const EdgeChat& chat, const EdgeChatVerdict& verdict, const Reach& reach)
{
    if (!verdict.refusal.empty())
        return respond(c, req, pool, verdict.code, verdict.refusal);
    if (chat.to.rfind("gp_", 0) == 0) {
        respond(c, req, pool, 200, "OK");
        while (auto* via = findHdr<pjsip_via_hdr>(req, PJSIP_H_VIA))
            pj_list_erase(static_cast<pjsip_hdr*>(via));
        for (const std::string& member : verdict.members) {
            const Binding* b = member == sender ? nullptr : liveBinding(member);
            std::shared_ptr<Conn> target = b ? b->conn.lock() : nullptr;
            pjsip_uri* contact = target ? pjsip_parse_uri(pool, pj_strdup_sv(pool, b->contact)) : nullptr;
            if (!contact)
                continue;
            req->line.req.uri = pjsip_uri_get_uri(contact);
            pjsip_via_hdr* via = ownVia(pool, chat.callId + "/" + member);
            pjsip_msg_insert_first_hdr(req, via);
            send(*target, req);
            pj_list_erase(static_cast<pjsip_hdr*>(via));
        }
        return;
    }
    if (!liveBinding(chat.to))
        return respond(c, req, pool, 200, "OK");
    forward(c, req, pool, sender, std::nullopt, &reach); // the sink takes only texts outside a dialog
}

void SipEdge::Impl::endCall(const std::string& callId)
{
    const EdgeCall* call = calls.find(callId, now());
    if (!call)
        return;
    EdgeCallEnd end;
    end.caller = call->caller;
    end.callee = call->callee;
    end.video = call->video;
    end.answered = call->answeredAt.has_value();
    if (end.answered)
        end.seconds = std::chrono::duration_cast<std::chrono::seconds>(now() - *call->answeredAt).count();
    calls.erase(callId);
    if (callEndSink)
        handOff([this, end] { callEndSink(end); });
}

void SipEdge::Impl::onResponse(const std::shared_ptr<Conn>& c, pjsip_msg* rsp, pj_pool_t* pool)
{
    auto* top = findHdr<pjsip_via_hdr>(rsp, PJSIP_H_VIA);
    // RFC 3261 16.7: a 100 is hop by hop (the edge gave the caller its own); it goes no further.
    if (!isOwnVia(top) || rsp->line.status.code == 100)
        return;
    pj_list_erase(static_cast<pjsip_hdr*>(top));
    auto* next = findHdr<pjsip_via_hdr>(rsp, PJSIP_H_VIA);
    if (!next)
        return;
    std::string host(next->recvd_param.empty() ? next->sent_by.host : next->recvd_param);
    int p = next->rport_param > 0 ? next->rport_param : (next->sent_by.port ? next->sent_by.port : 5060);
    auto it = conns.find(host + ":" + std::to_string(p));
    std::shared_ptr<Conn> target = it == conns.end() ? nullptr : it->second.lock();
    if (!target)
        return;
    auto* cseq = findHdr<pjsip_cseq_hdr>(rsp, PJSIP_H_CSEQ);
    const std::string rspCallId(findHdr<pjsip_cid_hdr>(rsp, PJSIP_H_CALL_ID)->id);
    const auto t = now();
    if (cseq->method.id == PJSIP_INVITE_METHOD && rsp->line.status.code / 100 == 2) {
        if (sdpHook && relayMarked.contains(rspCallId, t))
            passSdpHook(rsp, pool, rspCallId, true);
        EdgeCall* call = calls.find(rspCallId, t);
        const std::string_view calleeTag = findHdr<pjsip_to_hdr>(rsp, PJSIP_H_TO)->tag;
        // The callee's answer over the connection the INVITE went to sets the dialog up.
        if (call && call->calleeConn.lock() == c && !calleeTag.empty() &&
            findHdr<pjsip_from_hdr>(rsp, PJSIP_H_FROM)->tag == call->callerTag) {
            if (!call->answeredAt)
                call->answeredAt = t;
            dialogs.put(dialogKey(rspCallId, call->callerTag, calleeTag),
                        Dialog{call->caller, call->callee, call->callerConn, call->calleeConn}, t);
        }
    }
    if (cseq->method.id == PJSIP_INVITE_METHOD && rsp->line.status.code >= 300) {
        const EdgeCall* call = calls.find(rspCallId, t);
        if (call && !call->answeredAt && call->calleeConn.lock() == c)
            endCall(rspCallId);
    }
    if (cseq->method.name == "MESSAGE" && rsp->line.status.code >= 200) {
        const std::string key = rspCallId + "/" + std::to_string(cseq->cseq);
        if (const long long* at = messageTimes.find(key, t)) {
            if (!pjsip_msg_find_hdr_by_name(rsp, kTimestampHdr, nullptr))
                pjsip_msg_add_hdr(rsp, pjsip_generic_string_hdr_create(pool, kTimestampHdr,
                                                                       pj_strdup_sv(pool, std::to_string(*at))));
            messageTimes.erase(key);
        }
    }
    send(*target, rsp);
}

SipEdge::SipEdge(DigestLookup lookup, std::string realm) : impl_(std::make_unique<Impl>(std::move(lookup), std::move(realm))) {}

SipEdge::~SipEdge() = default;

void SipEdge::setChatSink(ChatSink sink) { impl_->chatSink = std::move(sink); }
void SipEdge::setReachCheck(ReachCheck check, ReachChanges changes)
{
    impl_->reachCheck = std::move(check);
    impl_->reachChanges = std::move(changes);
}
void SipEdge::setCalleeResolver(CalleeResolver resolver) { impl_->calleeResolver = std::move(resolver); }
void SipEdge::setSdpHook(SdpHook hook) { impl_->sdpHook = std::move(hook); }

void SipEdge::setCallEndSink(CallEndSink sink) { impl_->callEndSink = std::move(sink); }

bool SipEdge::deliver(const std::string& from, const std::string& user, const std::string& contentType,
                      const std::string& body)
{
    return impl_->run([&] { return impl_->sendMessageTo(from, user, contentType, body); });
}

int SipEdge::start(int port)
{
    return impl_->run([&] { return impl_->start(port); });
}

void SipEdge::stop()
{
    impl_->run([&] { impl_->closeAll(); });
}

bool SipEdge::running() const
{
    return impl_->run([&] { return impl_->acceptor.has_value(); });
}

int SipEdge::port() const
{
    return impl_->run([&] { return impl_->port; });
}

void SipEdge::setReadTimeout(std::chrono::milliseconds timeout)
{
    impl_->run([&] { impl_->readTimeout = timeout; });
}

void SipEdge::setTokenCheck(TokenCheck check)
{
    impl_->run([&] { impl_->tokenCheck = std::move(check); });
}

void SipEdge::dropBindings(const std::string& user)
{
    impl_->run([&] { std::erase_if(impl_->bindings, [&](const Impl::Binding& b) { return b.user == user; }); });
}

void SipEdge::setSilent(bool silent)
{
    impl_->run([&] { impl_->silent = silent; });
}

void SipEdge::holdMessageAnswers(const std::string& sender, bool hold)
{
    impl_->run([&] {
        if (hold)
            impl_->answersHeldFor.insert(sender);
        else
            impl_->releaseAnswers(sender);
    });
}

void SipEdge::setAsleep(const std::string& user, bool asleep, bool answerAtOnce)
{
    impl_->run([&] {
        if (asleep)
            impl_->asleep[user] = answerAtOnce;
        else
            impl_->wake(user);
    });
}

std::vector<EdgeBinding> SipEdge::bindings()
{
    return impl_->run([&] {
        impl_->purge();
        std::vector<EdgeBinding> out;
        const auto t = impl_->now();
        for (const auto& b : impl_->bindings) {
            auto c = b.conn.lock();
            out.push_back({b.user, b.contact,
                           static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(b.expiry - t).count()),
                           c && c->binary});
        }
        return out;
    });
}

std::size_t SipEdge::connectionCount()
{
    return impl_->run([&] { return impl_->conns.size(); });
}

void SipEdge::advanceClock(std::chrono::seconds by)
{
    impl_->run([&] {
        if (by.count() > 0)
            impl_->skew += by;
    });
}

void SipEdge::feedForFuzzing(const std::vector<std::pair<int, std::string>>& chunks, int connections,
                             const std::vector<std::string>& users)
{
    connections = std::clamp(connections, 1, 8);
    std::vector<std::shared_ptr<Conn>> conns;
    impl_->run([&] {
        for (int k = 0; k < connections; ++k) {
            tcp::socket sock(impl_->io);
            asio::error_code ec;
            sock.open(tcp::v4(), ec);
            auto c = std::make_shared<Conn>(impl_.get(), std::move(sock));
            c->address = "127.0.0.1";
            c->remotePort = 40000 + k;
            impl_->conns[c->key()] = c;
            const std::string user = std::size_t(k) < users.size() ? users[std::size_t(k)] : "u" + std::to_string(k);
            impl_->bindings.push_back({user, "sip:" + user + "@127.0.0.1:" + std::to_string(c->remotePort) + ";transport=tcp",
                                       "127.0.0.1", c->remotePort, c, impl_->now() + std::chrono::hours(1),
                                       impl_->nextOrder++});
            conns.push_back(std::move(c));
        }
        for (const auto& [index, bytes] : chunks) {
            Conn& c = *conns[static_cast<std::size_t>(index) % conns.size()];
            if (!c.sock.is_open())
                continue;
            c.rx.append(bytes);
            c.drain();
        }
    });
    impl_->settle();
    impl_->run([&] {
        impl_->closeAll();
        conns.clear();
    });
}

} // namespace devserver::sip
