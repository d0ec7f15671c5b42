#pragma once
// sipp (package sip-tester) as a server, started by a test on a free loopback port with a scenario file, over TCP
// ("t1") or UDP ("u1"); stopped by its process id. The scenarios of the interop tests live in
// tests/interop/data/sipp (register_message_uas.xml: a registrar and MESSAGE server).
//
//   oltest::SippServer sipp(oltest::SippServer::scenario("register_message_uas.xml"), 2);
//   ... phone.registerAt(sipp.hostPort()); phone.send("MESSAGE", ..., sipp.hostPort());
//   oltest::waitUntil([&] { return sipp.exited(); }); EXPECT_EQ(sipp.exitCode(), 0) << sipp.log();
#include "child_process.h"
#include "clone_paths.h"

#include <filesystem>
#include <memory>

namespace oltest {

class SippServer {
public:
    static std::string scenario(const std::string& name) { return sourcePath("tests/interop/data/sipp/" + name); }

    // Runs `scenarioFile` as a server for `calls` calls; extra arguments are appended.
    SippServer(const std::string& scenarioFile, int calls, bool tcp = true, const std::vector<std::string>& extra = {})
    {
        if (!dir_.ok())
            return;
        port_ = freePort();
        std::vector<std::string> args{"-sf", scenarioFile, "-t", tcp ? "t1" : "u1", "-i", "127.0.0.1", "-p",
                                      std::to_string(port_), "-m", std::to_string(calls), "-timeout", "30",
                                      "-nostdin", "-trace_err"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<ChildProcess>("/usr/bin/sipp", args, dir_.path() + "/stdout.log", dir_.path() + "/stderr.log",
                                                  std::map<std::string, std::string>{}, dir_.path());
        tcp_ = tcp;
    }
    SippServer(const SippServer&) = delete;
    SippServer& operator=(const SippServer&) = delete;

    // Waits until sipp listens (TCP) or is running (UDP).
    bool waitReady(int timeoutMs = 10000)
    {
        return port_ > 0 && waitUntil([&] { return process_->exited() || !tcp_ || tcpPortAccepts(port_); }, timeoutMs) &&
               !process_->exited();
    }
    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    bool exited() { return process_->exited(); }
    // 0 when every call of the scenario succeeded.
    int exitCode() const { return process_->exitCode(); }
    // sipp's output and its error trace.
    ChildLog log() const
    {
        std::vector<std::string> files = {dir_.path() + "/stdout.log", dir_.path() + "/stderr.log"};
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            if (e.path().extension() == ".log" && e.path().filename().string().find("_errors") != std::string::npos)
                files.push_back(e.path().string());
        return ChildLog(files);
    }

private:
    TempDir dir_{"ol-sipp"}; // outlives the process
    int port_ = 0;
    bool tcp_ = true;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace oltest
