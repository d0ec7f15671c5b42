#pragma once
// Kamailio as a registrar and proxy on a free loopback port (UDP and TCP) for interop tests, with the
// minimal configuration tests/interop/data/kamailio.cfg (REGISTER saved in memory, other requests
// relayed to the registered contact, 404 for an unknown user; digest authentication of REGISTER with
// the define WITH_AUTH). Started in the foreground with its own run folder and stopped by its process id.
//
//   oltest::KamailioProcess kamailio;
//   ASSERT_TRUE(kamailio.isReady()) << kamailio.log();
//   phone.registerAt(kamailio.hostPort());
#include "child_process.h"
#include "clone_paths.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace oltest {

class KamailioProcess {
public:
    // defines: names the configuration tests with #!ifdef (passed as -A NAME).
    explicit KamailioProcess(const std::string& config = sourcePath("tests/interop/data/kamailio.cfg"),
                             int readyTimeoutMs = 20000, const std::vector<std::string>& defines = {})
    {
        if (!dir_.ok())
            return;
        port_ = freePort();
        const std::string p = std::to_string(port_);
        std::vector<std::string> args{"-DD", "-E", "-f", config, "-P", dir_.path() + "/kamailio.pid", "-Y", dir_.path(), "-w", dir_.path(),
                                      "-m", "32", "-M", "8", "-l", "udp:127.0.0.1:" + p, "-l", "tcp:127.0.0.1:" + p};
        for (const std::string& d : defines)
            args.insert(args.end(), {"-A", d});
        process_ = std::make_unique<ChildProcess>("/usr/sbin/kamailio", args, dir_.path() + "/stdout.log",
                                                  dir_.path() + "/stderr.log");
        ready_ = port_ > 0 && waitUntil([&] { return process_->exited() || tcpPortAccepts(port_); }, readyTimeoutMs) &&
                 !process_->exited();
    }
    KamailioProcess(const KamailioProcess&) = delete;
    KamailioProcess& operator=(const KamailioProcess&) = delete;

    bool isReady() const { return ready_; }
    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    ChildLog log() const { return ChildLog({dir_.path() + "/stderr.log"}); }

private:
    TempDir dir_{"ol-kamailio"}; // outlives the process
    int port_ = 0;
    bool ready_ = false;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace oltest
