// devserver under a burst of OL_BENCH_CLIENTS (1000) clients that connect at once, each sending one request:
// GET /config, then a passport login (POST /api/Login). Each request's time runs from its connect to the last
// byte of its answer; printed per burst: how many were answered 200, the 50th and 99th percentile.
// The anchor, in the same run: bench_devserver_anchor (anchor_server.cpp), a bare cpp-httplib server with a
// listen backlog of 1024 that answers the bodies devserver answered, its login a SQLite login in WAL mode.
// OL_BENCH_ROUNDS (5) rounds, the anchor and devserver in turns within each; the summary gives the medians over
// the rounds and devserver's p99 over the anchor's. Loopback only; a burst gives up after 30 s.
#include "child_process.h"
#include "clone_paths.h"
#include "sip_devserver.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The same number and password go into the registration, the probe login, the anchor's arguments
// and the raw login request, so all four have to agree.
constexpr const char* kMobile = "13912345678";
constexpr const char* kPassword = "secret1";

// An unset, non-numeric, zero or negative value gives the fallback, so a count of 0 can't be asked
// for.
int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Gives a null value when no HTTP answer came; a body that isn't JSON gives a discarded value, as
// parse runs with exceptions off.
json call(httplib::Client& c, const std::string& endpoint, const httplib::Params& fields)
{
    auto r = c.Post(("/api/" + endpoint).c_str(), fields);
    return r ? json::parse(r->body, nullptr, false) : json();
}

// Registers kMobile with kPassword through the four registration steps.
bool registerAccount(oltest::SipDevServer& server)
{
    httplib::Client c("127.0.0.1", server.httpPort());
    c.set_read_timeout(30, 0);
    // The ticket from this first step is passed to each later one, so the order of the calls is
    // fixed.
    const std::string ticket = call(c, "Register", {{"passport", kMobile}}).value("ticket", "");
    call(c, "RegisterSendCode", {{"ticket", ticket}, {"mobileNo", kMobile}});
    // The code is read back through the devserver's test hook, after RegisterSendCode was called
    // for this number.
    const std::string code = server.get(std::string("/test/sms?mobile=") + kMobile).value("code", "");
    const std::string randomCode =
        call(c, "RegisterCheckCode", {{"ticket", ticket}, {"mobileNo", kMobile}, {"checkCode", code}}).value("randomCode", "");
    // Success is judged by the token in the last answer; the earlier steps are not checked one by
    // one.
    return !call(c, "RegisterPassword", {{"ticket", ticket}, {"randomCode", randomCode}, {"password", kPassword}})
                .value("token", "")
                .empty();
}

struct Burst {
    int answered = 0; // with 200
    double p50 = 0, p99 = 0; // ms, over the answered ones
};

// `count` connections opened at once on loopback, each sending `request` once it is connected; driven by one
// epoll loop. Gives up on what is unanswered after 30 s.
Burst burst(int port, const std::string& request, int count)
{
    struct Conn {
        int fd = -1;
        Clock::time_point start;
        bool sent = false, done = false;
        std::string in;
    };
    // Sized once and not resized afterwards: each epoll event carries an index into it.
    std::vector<Conn> conns(static_cast<size_t>(count));
    const int ep = ::epoll_create1(0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        Conn& c = conns[size_t(i)];
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The clock starts before connect, so time spent waiting in the server's listen backlog
        // counts towards the latency.
        c.start = Clock::now();
        ::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        epoll_event ev{};
        // The connect is non-blocking; EPOLLOUT reports that it has ended, in success or in
        // failure.
        ev.events = EPOLLOUT | EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    }
    std::vector<double> ms;
    int open = count;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::vector<epoll_event> events(256);
    // Only a 200 answer adds a time; a failure just lowers the open count. Closing the descriptor,
    // which has no duplicate, also takes it out of the epoll set.
    auto finish = [&](Conn& c, bool answered) {
        if (answered)
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c.start).count());
        ::close(c.fd);
        c.done = true;
        --open;
    };
    while (open > 0 && Clock::now() < deadline) {
        // The 100 ms timeout lets the loop look at the deadline again even when no socket has an
        // event.
        const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
        for (int k = 0; k < n; ++k) {
            Conn& c = conns[events[size_t(k)].data.u32];
            if (c.done)
                continue;
            if (!c.sent && (events[size_t(k)].events & EPOLLOUT)) {
                // Writable does not mean connected: SO_ERROR holds the result of the non-blocking
                // connect.
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &len);
                // The request goes out in one send, and a partial send counts as a failure.
                // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
                // SIGPIPE that would end the benchmark.
                if (error != 0 || ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
                    finish(c, false);
                    continue;
                }
                c.sent = true;
                epoll_event ev{};
                // EPOLLOUT is dropped once the request is out: epoll is level-triggered here, so a
                // writable socket would wake the loop over and over.
                ev.events = EPOLLIN;
                ev.data.u32 = events[size_t(k)].data.u32;
                ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
                continue;
            }
            char buf[16384];
            ssize_t got;
            // Reads until nothing is left. Afterwards got is 0 if the server closed the connection
            // and negative if the read would block or failed; the checks below rely on that.
            while ((got = ::recv(c.fd, buf, sizeof buf, 0)) > 0)
                c.in.append(buf, size_t(got));
            // Both servers write "Content-Length: N" (httplib); without it the answer ends with the connection.
            const size_t head = c.in.find("\r\n\r\n");
            // A match after the blank line belongs to the body and is treated as no header.
            const size_t length = c.in.find("Content-Length: ");
            // With the blank line at offset 100 and "Content-Length: 50", the answer is whole at
            // 100 + 4 + 50 = 154 bytes. The 16 skips the text "Content-Length: " to reach the
            // digits.
            const bool whole = head != std::string::npos &&
                               (length == std::string::npos || length > head
                                    ? got == 0
                                    : c.in.size() >= head + 4 + std::strtoul(c.in.c_str() + length + 16, nullptr, 10));
            if (whole)
                finish(c, c.in.rfind("HTTP/1.1 200", 0) == 0);
            else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                finish(c, false);
        }
    }
    // What is still open at the deadline has no time recorded, so the percentiles must be read
    // together with the answered count.
    for (Conn& c : conns)
        if (!c.done)
            ::close(c.fd);
    ::close(ep);
    std::sort(ms.begin(), ms.end());
    Burst b;
    b.answered = static_cast<int>(ms.size());
    if (!ms.empty()) {
        b.p50 = ms[ms.size() / 2];
        // Over 1000 answers this takes index 990 of the sorted times, and p50 takes index 500; a
        // single answer gives index 0 for both.
        b.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
    return b;
}

// Takes a copy, so the caller's order by round stays. An even count gives the upper middle value:
// of 4 rounds the third smallest. Empty gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One entry per round in each vector.
struct Series {
    std::vector<double> answered, p50, p99;
    void add(const Burst& b)
    {
        answered.push_back(b.answered);
        p50.push_back(b.p50);
        p99.push_back(b.p99);
    }
};

// The temporary stream closes at the end of the statement, so the file is complete before the
// anchor is started on it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

int main()
{
    const int clients = envInt("OL_BENCH_CLIENTS", 1000);
    const int rounds = envInt("OL_BENCH_ROUNDS", 5);

    oltest::SipDevServer devserver("bench");
    if (!devserver.isReady() || !registerAccount(devserver)) {
        std::fprintf(stderr, "devserver did not start: %s\n", devserver.errorLog().tail().c_str());
        return 1;
    }
    // The anchor answers what devserver answered.
    httplib::Client c("127.0.0.1", devserver.httpPort());
    c.set_read_timeout(30, 0);
    auto config = c.Get("/config");
    auto login = c.Post("/api/Login", httplib::Params{{"passport", kMobile}, {"password", kPassword}});
    // The login body is checked for a token because the anchor will repeat it as its own answer.
    if (!config || !login || login->body.find("\"token\"") == std::string::npos) {
        std::fprintf(stderr, "devserver did not answer the configuration or the login\n");
        return 1;
    }
    // Declared before the anchor process, so it is destroyed after it and the directory outlasts
    // the process object.
    oltest::TempDir dir("ol-devbench-anchor");
    writeFile(dir.path() + "/config.json", config->body);
    writeFile(dir.path() + "/login.json", login->body);
    oltest::ChildProcess anchorProcess(oltest::binaryPath("bench/devserver/bench_devserver_anchor"),
                                       {"--data", dir.path(), "--config", dir.path() + "/config.json", "--login",
                                        dir.path() + "/login.json", "--passport", kMobile, "--password", kPassword},
                                       dir.path() + "/out.log", dir.path() + "/err.log");
    // 0 means not known yet; the port is taken from the line the anchor prints to its output log.
    int anchorPort = 0;
    oltest::waitUntil(
        [&] {
            std::smatch m;
            const std::string out = oltest::readTextFile(dir.path() + "/out.log");
            if (std::regex_search(out, m, std::regex("listening 127\\.0\\.0\\.1:(\\d+)")))
                anchorPort = std::stoi(m[1]);
            // Also ends the wait when the anchor has exited, rather than sitting out the 30 s.
            return anchorPort > 0 || anchorProcess.exited();
        },
        30000);
    if (anchorPort <= 0) {
        std::fprintf(stderr, "the anchor did not start: %s\n", oltest::readTextFile(dir.path() + "/err.log").c_str());
        return 1;
    }

    // "Connection: close" keeps it to one request per connection and lets an answer without a
    // length end with the connection.
    const std::string getConfig = "GET /config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The fields are not percent-encoded, which works because both constants hold only letters and
    // digits. The length comes to 9 + 11 + 1 + 9 + 7 = 37 bytes.
    const std::string form = std::string("passport=") + kMobile + "&password=" + kPassword;
    const std::string postLogin = "POST /api/Login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(form.size()) + "\r\n\r\n" + form;
    struct Kind {
        const char* name;
        // A reference, so the request strings must outlive the array.
        const std::string& request;
        Series anchor, devserver;
    } kinds[] = {{"config", getConfig, {}, {}}, {"login", postLogin, {}, {}}};
    std::printf("%d clients at once, %d rounds; times in ms from connect to the answer's last byte\n", clients, rounds);
    for (int round = 1; round <= rounds; ++round) {
        for (Kind& k : kinds) {
            // Both servers get the same request and client count right after each other, so a
            // change in the machine's load tends to touch both.
            const Burst a = burst(anchorPort, k.request, clients);
            const Burst d = burst(devserver.httpPort(), k.request, clients);
            k.anchor.add(a);
            k.devserver.add(d);
            std::printf("round %d %-6s anchor: %4d answered p50 %7.1f p99 %7.1f | devserver: %4d answered p50 %7.1f "
                        "p99 %7.1f\n",
                        round, k.name, a.answered, a.p50, a.p99, d.answered, d.p50, d.p99);
            std::fflush(stdout);
        }
    }
    // The ratio divides the two medians and is not a median of per-round ratios: an anchor p99 of
    // 20 ms and a devserver p99 of 30 ms print 1.50. It prints 0.00 when the anchor's median is 0.
    for (const Kind& k : kinds)
        std::printf("median %-6s anchor: %4.0f answered p50 %7.1f p99 %7.1f | devserver: %4.0f answered p50 %7.1f "
                    "p99 %7.1f | p99 ratio %.2f\n",
                    k.name, median(k.anchor.answered), median(k.anchor.p50), median(k.anchor.p99),
                    median(k.devserver.answered), median(k.devserver.p50), median(k.devserver.p99),
                    median(k.anchor.p99) > 0 ? median(k.devserver.p99) / median(k.anchor.p99) : 0.0);
    return 0;
}
