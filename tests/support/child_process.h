#pragma once
// A program started by a test (devserver, kamailio, sipp): its standard output and error go to files,
// extra environment variables are set in the child only, and it is stopped with SIGTERM by its process
// id when the object goes away (SIGKILL when it does not end within five seconds). Plain C++, no Qt.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include "ports.h"
#include "wait.h"

namespace oltest {

inline std::string readTextFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// What a started program wrote (one or more files, read when the object is made), for a failed assertion's
// message and for tests that read it. Streamed (`<< b.log()`), it shows only the last kTailLines lines of each file,
// headed by the file's line count and where a copy of the whole file is kept (failed-logs/ in the working folder:
// the harness's own folder goes with the harness), so that the assertion above it stays in CI's excerpt.
// text() is the whole output, for tests that search it.
class ChildLog {
public:
    static constexpr std::size_t kTailLines = 60;
    explicit ChildLog(std::vector<std::string> paths);
    const std::string& text() const { return text_; }
    operator const std::string&() const { return text_; }
    // The last `lines` lines of each file under its header; the whole files are copied first.
    std::string tail(std::size_t lines = kTailLines) const;

private:
    std::vector<std::string> paths_;
    std::vector<std::string> texts_;
    std::string text_;
};
std::ostream& operator<<(std::ostream& os, const ChildLog& log);

// The groups of the first match of PATTERN (ECMAScript) in TEXT, the whole match first; empty when nothing matches.
// Out of line (regex_groups.cpp), so that <regex> is compiled once, not in every test.
std::vector<std::string> regexGroups(const std::string& text, const std::string& pattern);

// Runs WORK when the test program exits, all from one exit handler, the last registered first (as objects are
// destroyed): a child program registered after the folder it writes in is ended before the folder goes. For the
// harnesses made once and never destroyed (the managers and their threads may reach them until the very end): a
// server is ended and its folders removed only then.
inline void atExit(std::function<void()> work)
{
    static std::mutex* lock = new std::mutex;
    static std::vector<std::function<void()>>* works = new std::vector<std::function<void()>>;
    static const bool registered = [] {
        std::atexit([] {
            std::lock_guard hold(*lock);
            for (auto w = works->rbegin(); w != works->rend(); ++w)
                (*w)();
        });
        return true;
    }();
    (void)registered;
    if (!work)
        return;
    std::lock_guard hold(*lock);
    works->push_back(std::move(work));
}

// Removes PATH with everything in it when the test program exits: without it every run of a program whose
// harness is never destroyed leaves its data folders under /tmp.
inline void removeAtExit(const std::string& path)
{
    if (path.empty())
        return;
    atExit([path] {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    });
}

// A fresh folder under the temporary folder the environment names (TMPDIR, /tmp by default), removed with
// everything in it when the object goes away. A Qt test program's TMPDIR is a folder of its own (qt_main.cpp), and a
// run given a TMPDIR of its own finds there everything its harnesses made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                 const std::string& errFile, const std::map<std::string, std::string>& env = {},
                 const std::string& workDir = {})
    {
        // Everything the child needs is made before the fork: between fork and exec the child of a program with
        // threads may only make async-signal-safe calls, since another thread may have held a lock of stdio, the
        // allocator or the environment at the fork, and the child would wait on it for ever (printing nothing).
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!env.count(entry.substr(0, entry.find('='))))
                environment.push_back(entry);
        }
        for (const auto& [k, v] : env)
            environment.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        const int out = ::open(outFile.c_str(), flags, 0666);
        const int err = errFile == outFile ? (out < 0 ? -1 : ::fcntl(out, F_DUPFD_CLOEXEC, 0)) : ::open(errFile.c_str(), flags, 0666);
        if (out < 0 || err < 0) {
            if (out >= 0)
                ::close(out);
            if (err >= 0)
                ::close(err);
            return; // not started
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The child ends with the test program, also when the program dies without cleaning up.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(125);
            if (!workDir.empty() && chdir(workDir.c_str()) != 0)
                _exit(126);
            if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
                _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        ::close(out);
        ::close(err);
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0 || exited_; }
    // True once the program has ended (exitCode() then holds its status, 128 + signal when killed).
    bool exited()
    {
        if (exited_ || pid_ <= 0)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }
    int exitCode() const { return exitCode_; }
    pid_t pid() const { return pid_; }
    void stop()
    {
        if (pid_ <= 0 || exited())
            return;
        kill(pid_, SIGTERM);
        if (!pumpUntil([&] { return exited(); }, sleepStep, 5000)) {
            kill(pid_, SIGKILL);
            pumpUntil([&] { return exited(); }, sleepStep, 5000);
        }
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

} // namespace oltest
