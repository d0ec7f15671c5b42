#pragma once
// Starts the built devserver in test mode for engine-level tests (plain C++, no Qt): a fresh data folder, free
// loopback ports for HTTP, the SIP edge and the discovery service, and the account password salt in
// its environment. Stopped (SIGTERM, by its process id) when the object goes away. Test programs that
// use it depend on the `devserver` target; its answers are nlohmann::json (a test that reads them or builds a
// request includes <nlohmann/json.hpp>). The HTTP client and the readers of its output are in sip_devserver.cpp.
//
//   oltest::SipDevServer server("salt");
//   ASSERT_TRUE(server.isReady());
//   std::string user = server.createAccount("secret");     // registers over SIP with that password
//   server.edge("stop"); server.edge("start");              // the edge goes away and comes back
//   server.setSip({{"use_sip_bin", 1}, {"refuse", 4}});     // discovery answers
#include "child_process.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>

namespace oltest {

// The user id devserver sends its notices from (message-box entries, relatives, played marks): never an account.
inline constexpr const char* kServiceSender = "10000";

class SipDevServer {
public:
    // `env`: more environment variables of the server (for example OL_DEVSERVER_SIP_READ_TIMEOUT_MS);
    // `binary`: another devserver build (a benchmark's baseline); empty for this build's.
    explicit SipDevServer(const std::string& passwordSalt = "devserver-test-salt", int readyTimeoutMs = 30000,
                          std::map<std::string, std::string> env = {},
                          const std::string& binary = {});
    SipDevServer(const SipDevServer&) = delete;
    SipDevServer& operator=(const SipDevServer&) = delete;

    bool isReady() const { return httpPort_ > 0 && edgePort_ > 0 && discoveryPort_ > 0; }
    // The server's process id (a test stops and continues it with SIGSTOP and SIGCONT).
    int pid() const { return process_ ? process_->pid() : -1; }
    // Ends the server with SIGKILL, as a crash would, and starts it again on the same data folder (its ports
    // are new); answers isReady().
    bool killAndRestart();
    int httpPort() const { return httpPort_; }
    int edgePort() const { return edgePort_; }
    int discoveryPort() const { return discoveryPort_; }
    int stunPort() const { return stunPort_; } // the STUN binding service (UDP)
    std::string dataDir() const { return dir_.path() + "/data"; }
    // What the server wrote on its standard error (it never writes secrets there).
    ChildLog errorLog() const { return ChildLog({dir_.path() + "/stderr.log"}); }

    // A sanitised server on a loaded machine can answer a hook later than the client's default five
    // seconds (a new account is a store transaction written to disk): wait up to 30 s.
    nlohmann::json get(const std::string& path);
    nlohmann::json post(const std::string& path, const nlohmann::json& body);

    // The SMS code the service last sent to MOBILE (empty when none).
    std::string smsCode(const std::string& mobile);
    // A new account that registers over SIP with this password; answers its user id.
    std::string createAccount(const std::string& password);
    // Users A and B become confirmed relatives of each other (no notices); false, the server's answer in WHY, when
    // the server refused.
    bool linkRelatives(const std::string& a, const std::string& b, std::string* why = nullptr);
    // "stop", "start", "silent" or "normal".
    void edge(const std::string& action);
    // Moves the edge's clock for binding expiry.
    void advanceEdgeClock(int seconds);
    // The wake-up service for `user`: asleep with INVITEs held ("hold") or answered 480 at once ("480");
    // asleep false wakes the user.
    void setAsleep(const std::string& user, bool asleep, const std::string& answer = "hold");
    // Discovery answers and settings: "use_sip_bin", "refuse", "nat_strategy", "relay", "upload_log".
    void setSip(const nlohmann::json& settings);
    nlohmann::json info();

    // Ends the server and removes its folder when the test program exits: for the server of a harness made once
    // and never destroyed, which would otherwise leave its folder (its store, its logs) under /tmp at every run.
    void removeAtExit();

private:
    void start();

    TempDir dir_{"ol-sipdev"};
    std::string binary_;
    std::map<std::string, std::string> env_;
    int readyTimeoutMs_ = 0;
    std::unique_ptr<ChildProcess> process_;
    int httpPort_ = 0, edgePort_ = 0, discoveryPort_ = 0, stunPort_ = 0;
};

} // namespace oltest
