#pragma once
// coturn as the TURN server of tests: UDP and TCP on a free loopback port, long-term credentials
// (user "oltest", realm "oltest.local"), relay ports on loopback, loopback peers allowed. Started in
// the foreground with its own folder and stopped by its process id.
//
//   oltest::CoturnProcess turn;
//   ASSERT_TRUE(turn.isReady()) << turn.log();
//   pj_turn_sock_alloc(sock, turn.address(), turn.user(), turn.password(), 0);
#include "child_process.h"
#include "ports.h"
#include "wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <string>

namespace oltest {

class CoturnProcess {
public:
    explicit CoturnProcess(int readyTimeoutMs = 20000)
    {
        if (!dir_.ok())
            return;
        port_ = freePort();
        // below the ephemeral range: a test's host candidate (bound to port 0) never shares a port with a relayed one
        relayBase_ = freePortWindowBelowEphemeral(kRelayPorts);
        if (port_ <= 0 || relayBase_ <= 0)
            return;
        const int relayBase = relayBase_;
        const std::string p = std::to_string(port_);
        process_ = std::make_unique<ChildProcess>(
            "/usr/bin/turnserver",
            std::vector<std::string>{"-n", "--listening-ip", "127.0.0.1", "--relay-ip", "127.0.0.1",
                                     "--listening-port", p, "--lt-cred-mech", "--fingerprint", "--user",
                                     user() + ":" + password(), "--realm", "oltest.local", "--no-tls", "--no-dtls",
                                     "--no-cli", "--allow-loopback-peers", "--min-port", std::to_string(relayBase),
                                     "--max-port", std::to_string(relayBase + kRelayPorts), "--simple-log",
                                     "--log-file", "stdout", "--pidfile", dir_.path() + "/turnserver.pid", "--userdb",
                                     dir_.path() + "/turndb", "--no-software-attribute"},
            dir_.path() + "/stdout.log", dir_.path() + "/stderr.log");
        // Ready once both listeners serve: coturn's UDP sockets are bound by its relay threads, apart from
        // the TCP listener.
        ready_ = waitUntil([&] { return process_->exited() || (tcpPortAccepts(port_) && udpStunAnswers(port_)); },
                           readyTimeoutMs) &&
                 !process_->exited();
    }
    CoturnProcess(const CoturnProcess&) = delete;
    CoturnProcess& operator=(const CoturnProcess&) = delete;

    bool isReady() const { return ready_; }
    int port() const { return port_; }
    // The ports coturn relays from ("lo-hi" on 127.0.0.1).
    std::string relayPorts() const
    {
        return std::to_string(relayBase_) + "-" + std::to_string(relayBase_ + kRelayPorts);
    }
    std::string user() const { return "oltest"; }
    std::string password() const { return "oltest-secret"; }
    sockaddr_in address() const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<unsigned short>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    ChildLog log() const { return ChildLog({dir_.path() + "/stdout.log", dir_.path() + "/stderr.log"}); }

private:
    static constexpr int kRelayPorts = 200;
    TempDir dir_{"ol-coturn"}; // outlives the process
    int port_ = 0;
    int relayBase_ = 0;
    bool ready_ = false;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace oltest
