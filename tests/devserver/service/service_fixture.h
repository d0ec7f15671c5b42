#pragma once
// The fixture of devserver's service tests: a server in test mode, an HTTP client of it, the four registration
// steps, and a raw loopback connection for clients that misbehave.
#include "clone_paths.h"
#include "sip_devserver.h"
#include "test_pictures.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace oltest::service {

using json = nlohmann::json;
using oltest::waitUntil;

// A raw loopback connection to the server, for clients that misbehave.
class RawClient {
public:
    explicit RawClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // Reads what has arrived without waiting; false once the server closed the connection.
    bool pump()
    {
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return true;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            received_.append(buf, static_cast<size_t>(n));
        }
    }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

// devserver started as for users (no --test-hooks) on a free port.
class PlainServer {
public:
    PlainServer()
        : process_(binaryPath("devserver/devserver"), {"--port", "0", "--data", dir_.path() + "/data"},
                   dir_.path() + "/out.log", dir_.path() + "/err.log")
    {
        waitUntil(
            [&] {
                std::smatch m;
                const std::string out = readTextFile(dir_.path() + "/out.log");
                if (std::regex_search(out, m, std::regex("listening 127\\.0\\.0\\.1:(\\d+)")))
                    port_ = std::stoi(m[1]);
                return port_ > 0 || process_.exited();
            },
            30000);
    }
    int port() const { return port_; }
    ChildLog errorLog() const { return ChildLog({dir_.path() + "/err.log"}); }

private:
    TempDir dir_{"ol-devserver-plain"};
    ChildProcess process_;
    int port_ = 0;
};

struct Service : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.isReady()) << server.errorLog(); }

    std::unique_ptr<httplib::Client> client()
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", server.httpPort());
        c->set_read_timeout(30, 0);
        return c;
    }
    json call(const std::string& endpoint, const httplib::Params& fields)
    {
        auto r = client()->Post(("/api/" + endpoint).c_str(), fields);
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    std::string smsCode(const std::string& mobile) { return server.get("/test/sms?mobile=" + mobile).value("code", ""); }
    // The code WeChat's stand-in hands the app when user `name` agrees to sign in.
    std::string weChatCode(const std::string& name) { return server.post("/test/wechat/code", {{"name", name}}).value("code", ""); }
    std::string freshMobile() { return "139" + std::to_string(10000000 + ++mobiles_); }

    // Registers the number with the password through the four registration steps; answers the login token.
    std::string registerAccount(const std::string& mobile, const std::string& password = "secret1")
    {
        const std::string ticket = call("Register", {{"passport", mobile}}).value("ticket", "");
        call("RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}});
        const std::string randomCode =
            call("RegisterCheckCode", {{"ticket", ticket}, {"mobileNo", mobile}, {"checkCode", smsCode(mobile)}})
                .value("randomCode", "");
        return call("RegisterPassword", {{"ticket", ticket}, {"randomCode", randomCode}, {"password", password}})
            .value("token", "");
    }
    std::string login(const std::string& mobile, const std::string& password = "secret1")
    {
        return call("Login", {{"passport", mobile}, {"password", password}}).value("token", "");
    }
    struct Account {
        std::string token, id;
    };
    // A new registered account, signed in.
    Account account()
    {
        const std::string mobile = freshMobile();
        registerAccount(mobile);
        const json r = call("Login", {{"passport", mobile}, {"password", "secret1"}});
        return Account{r.value("token", ""), r.value("userId", "")};
    }
    std::string error(const json& answer) { return answer.is_object() ? answer.value("error_code", "") : "no answer"; }

    oltest::SipDevServer server;
    int mobiles_ = 0;
};

} // namespace oltest::service
