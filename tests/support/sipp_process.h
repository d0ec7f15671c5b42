#pragma once
// Running sipp from a test: a sipp process started with its arguments in the build folder's sipp-run/ and stopped by
// its process id, never by name. Each run writes its output to a file of its own there, named after the test, the
// scenario and this process (`logPath()`), so that runs side by side or one after the other never overwrite a
// failure's evidence; the file is removed when the scenario passed in a test that has not failed.
#include "child_process.h"
#include "clone_paths.h"
#include "ports.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace oltest {

inline const std::string kSipp = "/usr/bin/sipp";

// Arguments for one sipp call over UDP on loopback: the scenario file, sipp's own port and, when sipp
// is the client, the port it calls.
inline std::vector<std::string> sippCallArgs(const std::string& scenarioFile, int sippPort, int remotePort, bool client)
{
    std::vector<std::string> args{"-sf", scenarioFile};
    if (client)
        args.push_back("127.0.0.1:" + std::to_string(remotePort));
    for (std::string a : {"-t", "u1", "-i", "127.0.0.1", "-p"})
        args.push_back(a);
    args.push_back(std::to_string(sippPort));
    for (std::string a : {"-m", "1", "-timeout", "20", "-nostdin", "-trace_err"})
        args.push_back(a);
    return args;
}

class SippProcess {
public:
    explicit SippProcess(std::vector<std::string> args)
    {
        std::string dir = binaryPath("sipp-run");
        std::string mk = "mkdir -p '" + dir + "'";
        if (std::system(mk.c_str()) != 0)
            return;
        logPath_ = dir + "/" + logName(args);
        // Made before the fork: the child of a program with threads may only make async-signal-safe calls.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kSipp.c_str()));
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            int fd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execv(kSipp.c_str(), argv.data());
            _exit(127);
        }
    }
    ~SippProcess()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (exited_ && exitCode_ == 0 && !::testing::Test::HasFailure() && !logPath_.empty())
            std::remove(logPath_.c_str());
    }
    // Polls for the exit; true once exited (exitCode then holds the status).
    bool poll()
    {
        if (exited_ || pid_ <= 0)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        return exited_;
    }
    int exitCode() const { return exitCode_; }
    bool started() const { return pid_ > 0; }
    // This run's output file, and its name with what sipp wrote so far (for a failure's message).
    const std::string& logPath() const { return logPath_; }
    ChildLog log() const { return ChildLog({logPath_}); }

private:
    // "<suite>.<test>-<scenario>-<process>-<n>.log": the running test's name, the scenario file's name without
    // its folder and extension, this test program's process id and a count of the runs it started.
    static std::string logName(const std::vector<std::string>& args)
    {
        static std::atomic<int> runs{0};
        std::string test = "no-test";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        std::string scenario = "scenario";
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-sf") {
                scenario = args[i + 1].substr(args[i + 1].find_last_of('/') + 1);
                scenario = scenario.substr(0, scenario.rfind(".xml"));
            }
        std::string name = test + "-" + scenario + "-" + std::to_string(getpid()) + "-" + std::to_string(++runs) + ".log";
        for (char& c : name)
            if (c == '/' || c == ' ')
                c = '_';
        return name;
    }

    std::string logPath_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

} // namespace oltest
