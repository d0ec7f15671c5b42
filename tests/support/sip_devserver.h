#pragma once
// Starts the built devserver in test mode for engine-level tests (plain C++, no Qt): a fresh data folder, free
// loopback ports for HTTP, the SIP edge and the discovery service, and the account password salt in
// its environment. Stopped (SIGTERM, by its process id) when the object goes away. Test programs that
// use it depend on the `devserver` target and link cpp-httplib.
//
//   oltest::SipDevServer server("salt");
//   ASSERT_TRUE(server.isReady());
//   std::string user = server.createAccount("secret");     // registers over SIP with that password
//   server.edge("stop"); server.edge("start");              // the edge goes away and comes back
//   server.setSip({{"use_sip_bin", 1}, {"refuse", 4}});     // discovery answers
#include "child_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

namespace oltest {

// The user id devserver sends its notices from (message-box entries, relatives, played marks): never an account.
inline constexpr const char* kServiceSender = "10000";

class SipDevServer {
public:
    // `env`: more environment variables of the server (for example OL_DEVSERVER_SIP_READ_TIMEOUT_MS);
    // `binary`: another devserver build (a benchmark's baseline).
    explicit SipDevServer(const std::string& passwordSalt = "devserver-test-salt", int readyTimeoutMs = 30000,
                          std::map<std::string, std::string> env = {},
                          const std::string& binary = OL_BINARY_DIR "/devserver/devserver")
    {
        if (!dir_.ok())
            return;
        const std::string out = dir_.path() + "/stdout.log";
        process_ = std::make_unique<ChildProcess>(binary,
                                                  std::vector<std::string>{"--port", "0", "--data", dir_.path() + "/data", "--test-hooks"},
                                                  out, dir_.path() + "/stderr.log",
                                                  withSalt(std::move(env), passwordSalt));
        waitUntil(
            [&] {
                if (process_->exited())
                    return true;
                const std::string text = readTextFile(out);
                std::smatch m;
                if (std::regex_search(text, m, std::regex("sip-edge 127\\.0\\.0\\.1:(\\d+)")))
                    edgePort_ = std::stoi(m[1]);
                if (std::regex_search(text, m, std::regex("discovery 127\\.0\\.0\\.1:(\\d+)")))
                    discoveryPort_ = std::stoi(m[1]);
                if (std::regex_search(text, m, std::regex("devserver stun 127\\.0\\.0\\.1:(\\d+)")))
                    stunPort_ = std::stoi(m[1]);
                if (std::regex_search(text, m, std::regex("listening 127\\.0\\.0\\.1:(\\d+)")))
                    httpPort_ = std::stoi(m[1]);
                return httpPort_ > 0;
            },
            readyTimeoutMs);
    }
    SipDevServer(const SipDevServer&) = delete;
    SipDevServer& operator=(const SipDevServer&) = delete;

    bool isReady() const { return httpPort_ > 0 && edgePort_ > 0 && discoveryPort_ > 0; }
    int httpPort() const { return httpPort_; }
    int edgePort() const { return edgePort_; }
    int discoveryPort() const { return discoveryPort_; }
    int stunPort() const { return stunPort_; } // the STUN binding service (UDP)
    std::string dataDir() const { return dir_.path() + "/data"; }
    // What the server wrote on its standard error (it never writes secrets there).
    std::string errorLog() const { return readTextFile(dir_.path() + "/stderr.log"); }

    // A sanitised server on a loaded machine can answer a hook later than the client's default five
    // seconds (a new account is a store transaction written to disk): wait up to 30 s.
    nlohmann::json get(const std::string& path)
    {
        httplib::Client c("127.0.0.1", httpPort_);
        c.set_read_timeout(30, 0);
        auto r = c.Get(path.c_str());
        return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
    }
    nlohmann::json post(const std::string& path, const nlohmann::json& body)
    {
        httplib::Client c("127.0.0.1", httpPort_);
        c.set_read_timeout(30, 0);
        auto r = c.Post(path.c_str(), body.dump(), "application/json");
        return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
    }

    // A new account that registers over SIP with this password; answers its user id.
    std::string createAccount(const std::string& password)
    {
        const nlohmann::json reply = post("/test/sip/account", {{"password", password}});
        return reply.is_object() ? reply.value("userId", "") : std::string();
    }
    // A service endpoint (/api/<endpoint>) called with form fields, as the client calls it; null without an answer.
    nlohmann::json api(const std::string& endpoint, const httplib::Params& fields,
                       const httplib::MultipartFormDataItems& files = {})
    {
        httplib::Client c("127.0.0.1", httpPort_);
        c.set_read_timeout(30, 0);
        const std::string path = "/api/" + endpoint;
        httplib::MultipartFormDataItems items = files;
        for (const auto& [name, value] : fields)
            items.push_back({name, value, "", ""});
        auto r = files.empty() ? c.Post(path.c_str(), fields) : c.Post(path.c_str(), items);
        return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
    }
    // A new account of the mobile number through the client's registration steps (number, the SMS code, the
    // password), logged in: its user id and login token (empty when a step failed). It registers over SIP
    // with the same password.
    struct Login {
        std::string userId, token;
    };
    Login registerMobile(const std::string& mobile, const std::string& password)
    {
        const std::string ticket = api("Register", {{"passport", mobile}}).value("ticket", "");
        api("RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}});
        const std::string code = get("/test/sms?mobile=" + mobile).value("code", "");
        const std::string randomCode =
            api("RegisterCheckCode", {{"ticket", ticket}, {"mobileNo", mobile}, {"checkCode", code}}).value("randomCode", "");
        api("RegisterPassword", {{"ticket", ticket}, {"randomCode", randomCode}, {"password", password}});
        const nlohmann::json login = api("Login", {{"passport", mobile}, {"password", password}});
        return login.is_object() ? Login{login.value("userId", ""), login.value("token", "")} : Login{};
    }
    // "stop", "start", "silent" or "normal".
    void edge(const std::string& action) { post("/test/sip/edge", {{"action", action}}); }
    // Moves the edge's clock for binding expiry.
    void advanceEdgeClock(int seconds) { post("/test/sip/edge", {{"advance_s", seconds}}); }
    // The wake-up service for `user`: asleep with INVITEs held ("hold") or answered 480 at once ("480");
    // asleep false wakes the user.
    void setAsleep(const std::string& user, bool asleep, const std::string& answer = "hold")
    {
        post("/test/sip/asleep", {{"user", user}, {"asleep", asleep}, {"answer", answer}});
    }
    // Discovery answers and settings: "use_sip_bin", "refuse", "nat_strategy", "relay", "upload_log".
    void setSip(const nlohmann::json& settings) { post("/test/sip", settings); }
    nlohmann::json info() { return get("/test/sip"); }

private:
    static std::map<std::string, std::string> withSalt(std::map<std::string, std::string> env, const std::string& salt)
    {
        env["OL_DEVSERVER_SIP_SALT"] = salt;
        return env;
    }

    TempDir dir_{"ol-sipdev"}; // outlives the process
    std::unique_ptr<ChildProcess> process_;
    int httpPort_ = 0, edgePort_ = 0, discoveryPort_ = 0, stunPort_ = 0;
};

} // namespace oltest
