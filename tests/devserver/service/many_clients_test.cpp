// devserver under many clients at once: a burst of connects held by the listen queue while the server cannot
// accept, every answered login kept across a crash, idle, slow and malformed connections that never starve
// the others, and the served configuration following every change written to the store.
#include "service_fixture.h"

#include <fcntl.h>
#include <zlib.h>

#include <csignal>
#include <thread>

namespace {

using namespace oltest::service;

// Many raw connections opened at once without waiting for each (non-blocking connects).
class Crowd {
public:
    // The results of connect() are not looked at: a non-blocking connect normally returns at once
    // with EINPROGRESS, and connected() finds out later how each one ended.
    Crowd(int port, int count)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            conns_.push_back({fd, false, false, {}});
        }
    }
    ~Crowd()
    {
        for (const Conn& c : conns_)
            ::close(c.fd);
    }
    // A copy would hold the same descriptors, and the two destructors would close each of them
    // twice.
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    // How many connects have completed (the handshake done by the kernel, accepted or not).
    int connected()
    {
        int n = 0;
        for (Conn& c : conns_) {
            // Once seen complete, a connection is not polled again, so the count never falls even
            // if the server closes it later.
            if (!c.connected) {
                pollfd p{c.fd, POLLOUT, 0};
                int error = 0;
                socklen_t len = sizeof error;
                // A failed connect also makes the socket writable, so POLLOUT alone proves
                // nothing. SO_ERROR tells the two apart: it is 0 when the handshake succeeded. The
                // timeout of 0 keeps this a snapshot; the waiting is left to waitUntil().
                c.connected = ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) &&
                              ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            }
            n += c.connected;
        }
        return n;
    }
    void sendAll(const std::string& request)
    {
        // Each socket gets one send() whose result is ignored, so call this once connected() has
        // reached the full count, and with requests short enough for the socket buffer.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        for (const Conn& c : conns_)
            ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    // Reads what arrived; answers how many connections the server has closed after answering.
    int finished()
    {
        int n = 0;
        char buf[8192];
        for (Conn& c : conns_) {
            // Reads until the socket has nothing more for now (EAGAIN), the server closes (0), or
            // another error such as a reset occurs. A reset counts as closed too, and a connection
            // closed without a byte is counted as well, so pair this with answeredWith() to know
            // that answers came.
            while (!c.closed) {
                const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
                if (got > 0)
                    c.received.append(buf, static_cast<size_t>(got));
                else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    c.closed = true;
                else
                    break;
            }
            n += c.closed;
        }
        return n;
    }
    int answeredWith(const std::string& statusLine) const
    {
        // Looks at what finished() has gathered and reads nothing itself, so finished() has to run
        // first. rfind(statusLine, 0) == 0 is a prefix test: it tries position 0 and does not
        // search the rest.
        return static_cast<int>(std::count_if(conns_.begin(), conns_.end(), [&](const Conn& c) {
            return c.received.rfind(statusLine, 0) == 0;
        }));
    }

private:
    // Holds the descriptor as a plain number and does not close it, because the vector moves its
    // elements as it grows; Crowd's destructor does the closing.
    struct Conn {
        int fd;
        bool connected, closed;
        std::string received;
    };
    std::vector<Conn> conns_;
};

TEST_F(Service, ABurstOfAThousandConnectsWaitsInTheListenQueueAndEveryOneIsAnswered)
{
    // This process holds one descriptor per client, so a larger count also needs room under its
    // limit of open files.
    constexpr int kClients = 1000;
    // The server stopped: nothing is accepted, so every connect that completes waits in the listen queue.
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    // Wakes the server however the test body is left, since a stopped process could not serve or
    // shut down normally. On the usual path SIGCONT is sent a second time, which does nothing to a
    // running process.
    struct Continue {
        int pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{server.pid()};
    Crowd crowd(server.httpPort(), kClients);
    EXPECT_TRUE(waitUntil([&] { return crowd.connected() == kClients; }, 30000))
        << crowd.connected() << " of " << kClients << " connects completed while the server was stopped";

    ::kill(server.pid(), SIGCONT);
    // "Connection: close" is what lets the wait below end: HTTP/1.1 keeps connections open by
    // default, and finished() counts closed ones.
    crowd.sendAll("GET /config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(waitUntil([&] { return crowd.finished() == kClients; }, 60000));
    EXPECT_EQ(crowd.answeredWith("HTTP/1.1 200"), kClients);
}

TEST_F(Service, EveryAnsweredLoginAndRegistrationOutlivesAKill)
{
    constexpr int kAccounts = 4;
    constexpr int kLoginsEach = 8;
    std::vector<std::string> mobiles;
    for (int i = 0; i < kAccounts; ++i) {
        mobiles.push_back(freshMobile());
        ASSERT_FALSE(registerAccount(mobiles.back()).empty());
    }
    // Logins at once from many clients; the server is killed as soon as the last one is answered.
    std::vector<std::future<std::string>> logins;
    // 4 accounts times 8 gives 32 logins, spread by i % 4, so login 5 uses mobiles[1].
    // std::launch::async starts each at once; a deferred one would not run until get(). i is
    // captured by value because the loop goes on changing it.
    for (int i = 0; i < kAccounts * kLoginsEach; ++i)
        logins.push_back(std::async(std::launch::async, [&, i] { return login(mobiles[size_t(i % kAccounts)]); }));
    // Runs while the logins are in flight. freshMobile() raises a counter without a lock, which is
    // fine here because login() does not touch it.
    const std::string registered = freshMobile();
    std::vector<std::string> tokens{registerAccount(registered)};
    // get() waits for each answer, so the kill below comes after all 33 tokens have been handed
    // out. Killing earlier would lose logins that were never answered, which is not what is
    // tested.
    for (auto& l : logins)
        tokens.push_back(l.get());
    ASSERT_TRUE(server.killAndRestart()) << server.errorLog();

    for (const std::string& token : tokens) {
        ASSERT_FALSE(token.empty());
        const json detail = call("AccountDetail", {{"token", token}});
        EXPECT_TRUE(detail.contains("user")) << "token " << token << " was answered: " << detail.dump();
    }
    // Signing in again needs the stored account and its password, not just the token checked
    // above.
    EXPECT_FALSE(login(registered).empty()) << "the account registered last is there";
}

TEST_F(Service, IdleSilentAndSlowConnectionsDoNotStarveTheOthers)
{
    const std::string mobile = freshMobile();
    ASSERT_FALSE(registerAccount(mobile).empty());
    // Many more connections than the server has workers: some have been answered once and stay open
    // (keep-alive), some never send a byte, some send half their headers and stop, some send their headers and
    // the start of the body they announce and stop.
    constexpr int kEach = 70;
    Crowd kept(server.httpPort(), kEach);
    ASSERT_TRUE(waitUntil([&] { return kept.connected() == kEach; }));
    kept.sendAll("GET /config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // finished() is called for its reading; its count is of no use here, as these connections are
    // meant to stay open.
    ASSERT_TRUE(waitUntil([&] {
        kept.finished();
        return kept.answeredWith("HTTP/1.1 200") == kEach;
    }));
    Crowd silent(server.httpPort(), kEach), slow(server.httpPort(), kEach), slowBody(server.httpPort(), kEach);
    ASSERT_TRUE(waitUntil([&] { return silent.connected() == kEach && slow.connected() == kEach && slowBody.connected() == kEach; }));
    // The last header line has no line end, so the server cannot tell that the headers are over.
    slow.sendAll("POST /api/Login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    // The headers are complete and announce 100 bytes, but "passport=" is 9, so 91 never arrive.
    slowBody.sendAll("POST /api/Login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: 100\r\n\r\npassport=");
    // Adding the counts, rather than joining conditions with &&, makes sure that all four crowds
    // are read on each call.
    auto finished = [&] { return kept.finished() + silent.finished() + slow.finished() + slowBody.finished(); };

    EXPECT_FALSE(login(mobile).empty());
    // Zero closed shows that the login did not get its turn by the server dropping the 280 waiting
    // connections first.
    EXPECT_EQ(finished(), 0) << "the login was answered while every waiting connection was open";
    // And the server closes them once they have waited too long.
    EXPECT_TRUE(waitUntil([&] { return finished() == 4 * kEach; }, 60000));
}

// A POST whose url-encoded body is `fields` repeated to `bytes`, sent compressed: small on the wire.
std::string deflatedPost(const std::string& path, const std::string& field, std::size_t bytes)
{
    // Grows by whole fields, so the body ends at or just past the size asked for: "a=1&" is 4
    // bytes, and 262144 of them make exactly 1 MiB.
    std::string body;
    while (body.size() < bytes)
        body += field;
    // size goes in as the room available and comes back as the bytes written. Without the resize()
    // below, the unused zero bytes would be sent and counted in Content-Length. compress2() writes
    // the zlib format, which is what HTTP calls "deflate".
    uLongf size = compressBound(body.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size(), 9);
    packed.resize(size);
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Encoding: deflate\r\nContent-Length: " + std::to_string(packed.size()) + "\r\n\r\n" + packed;
}

TEST_F(Service, MalformedAndHugeRequestsGetAClearErrorAndTheServerGoesOn)
{
    const std::string mobile = freshMobile();
    ASSERT_FALSE(registerAccount(mobile).empty());
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"not HTTP", "HELLO\r\n\r\n", "HTTP/1.1 400"},
        {"unknown method", "BREW /config HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"no version", "GET /config\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"a 20 kB address", "GET /" + std::string(20 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"a 100 kB address", "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 431"},
        {"a 100 kB header", "GET /config HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100 * 1024, 'b') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"endless headers", "GET /config HTTP/1.1\r\nHost: x\r\n" + std::string(256 * 1024, 'c'), "HTTP/1.1 431"},
        {"ten thousand headers", "GET /config HTTP/1.1\r\nHost: x\r\n" + [] {
             // Each header is tiny, at most 12 bytes with its line end, but together they come to
             // 118890 bytes.
             std::string h;
             for (int i = 0; i < 10000; ++i)
                 h += "X-H" + std::to_string(i) + ": v\r\n";
             return h;
         }() + "\r\n", "HTTP/1.1 431"},
        {"a length that is no number", "POST /api/Login HTTP/1.1\r\nHost: x\r\nContent-Length: lots\r\n\r\n",
         "HTTP/1.1 400"},
        {"a negative length", "POST /api/Login HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400"},
        {"a broken chunk", "POST /test/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n",
         "HTTP/1.1 400"},
        {"a chunked body, the word in capitals", "POST /api/Login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: CHUNKED\r\n\r\n"
         "5\r\na=b&c\r\n0\r\n\r\n", "HTTP/1.1 411"},
        {"a form that inflates past its limit", deflatedPost("/api/Login", "a=1&", 1024 * 1024), "HTTP/1.1 413"},
        {"a body that inflates past any limit", deflatedPost("/config", "version=1&", 40 * 1024 * 1024), "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, so that one bad request cannot affect how the next is
        // read.
        RawClient raw(server.httpPort());
        ASSERT_TRUE(raw.connected());
        raw.send(c.request);
        // Ends when the server closes or when the blank line after the answer's headers has
        // arrived; the status line is complete in either case if an answer came.
        EXPECT_TRUE(waitUntil([&] { return !raw.pump() || raw.received().find("\r\n\r\n") != std::string::npos; }, 20000));
        // "HTTP/1.1 400" is 12 characters: the version, a space and the three digits.
        EXPECT_EQ(raw.received().substr(0, 12), c.status) << raw.received().substr(0, 200);
        EXPECT_FALSE(login(mobile).empty()) << "and answers the next client";
    }
}

TEST_F(Service, ARequestWhoseEndCannotBeToldGetsOne400AndTheConnectionCloses)
{
    // What follows each would read as a request of its own if the server went on reading the connection.
    const std::string next = "GET /config HTTP/1.1\r\nHost: x\r\n\r\n";
    // In the case of two lengths, "a=b" fills the first, 3, and `next` would then be a second
    // request. By the other, 40, the 33 bytes of `next` would be swallowed as body, with 4 still
    // awaited.
    struct Case {
        const char* name;
        std::string request;
    } cases[] = {
        {"an unknown method", "BREW /config HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"another version", "GET /config HTTP/2.5\r\nHost: x\r\n\r\n"},
        {"a request line of four words", "GET /config x HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"two lengths that differ", "POST /api/Login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: 3\r\nContent-Length: 40\r\n\r\na=b"},
        {"HTTP/1.1 without a Host", "GET /config HTTP/1.1\r\nAccept: */*\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(server.httpPort());
        ASSERT_TRUE(raw.connected());
        // Sent in one piece, so the following request is already on its way when the bad one is
        // judged.
        raw.send(c.request + next);
        EXPECT_TRUE(waitUntil([&] { return !raw.pump(); }, 20000)) << "the connection is closed";
        // Compares everything received, so a second answer, to `next`, would fail the test.
        EXPECT_EQ(raw.received(), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
}

TEST_F(Service, AnEndpointAskedWithAnotherMethodAnswers405)
{
    // this-> is needed: inside its own initialiser the plain name would mean the new variable, not
    // the fixture's method.
    auto client = this->client();
    for (const char* method : {"PUT", "DELETE", "PATCH"}) {
        SCOPED_TRACE(method);
        httplib::Request req;
        req.method = method;
        req.path = "/api/Login";
        const auto r = client->send(req);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 405);
        EXPECT_EQ(r->get_header_value("Allow"), "GET, POST");
        EXPECT_EQ(json::parse(r->body, nullptr, false).value("error_code", ""), "ERROR_METHOD_NOT_ALLOWED");
    }
    // The same DELETE got 405 on /api/Login, so the path is what decides here.
    EXPECT_EQ(client->Delete("/api/no_such_key")->status, 404) << "a path without an endpoint is still unknown";
}

TEST_F(Service, TheConfigurationFollowsEveryChangeOfTheStore)
{
    const json before = server.get("/config");
    const long long version = before.value("version", 0LL);
    ASSERT_GT(version, 0);
    EXPECT_EQ(server.get("/config"), before) << "nothing changed, the same answer";

    // Changed through the hook, and by a feature writing the configuration's namespace itself (a sent flower
    // counts its ids there).
    server.post("/test/config", {{"key", "velotateam"}, {"value", "10002"}});
    const json hooked = server.get("/config");
    EXPECT_EQ(hooked["config"].value("velotateam", ""), "10002");
    EXPECT_GT(hooked.value("version", 0LL), version);
    // Asks for what changed since the first version. The exact comparison below also fails if an
    // unchanged key is sent along.
    const json delta = server.get("/config?increment=1&version=" + std::to_string(version));
    EXPECT_EQ(delta["config"], (json{{"velotateam", "10002"}}));
    EXPECT_EQ(delta["version"], hooked["version"]);

    const Account from = account(), to = account();
    // dump() compares the value whether it is stored as a number or as text. An absent key gives
    // "", which dump() never returns, so a counter appearing for the first time also counts as
    // changed. contains() comes first because [] on a const object must not be given a missing
    // key.
    const std::string flowerId = hooked["config"].contains("flower_next_id") ? hooked["config"]["flower_next_id"].dump() : "";
    ASSERT_TRUE(call("sendFlower", {{"token", from.token}, {"friendId", to.id}}).contains("id"));
    // Starts from the version of the hook's change, so velotateam is no longer news and the flower
    // counter has to show up through its own write.
    const json after = server.get("/config?increment=1&version=" + hooked["version"].dump());
    ASSERT_TRUE(after["config"].contains("flower_next_id")) << after.dump();
    EXPECT_NE(after["config"]["flower_next_id"].dump(), flowerId);
    EXPECT_GT(after.value("version", 0LL), hooked.value("version", 0LL));
}

} // namespace
