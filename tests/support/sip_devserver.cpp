// The devserver a test starts (sip_devserver.h): its ports read from what it prints, and its test hooks called
// over HTTP. cpp-httplib, nlohmann::json and <regex> stay in this file, out of every test that uses the server.
#include "sip_devserver.h"
#include "clone_paths.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace oltest {

namespace {

// Works on its own copy of the map, and the salt given here replaces an entry of the same name
// from the caller.
std::map<std::string, std::string> withSalt(std::map<std::string, std::string> env, const std::string& salt)
{
    env["OL_DEVSERVER_SIP_SALT"] = salt;
    return env;
}

// Does not throw: no HTTP reply gives a null value and a body that is not JSON a discarded one, so
// is_object() tells a usable answer from both.
nlohmann::json parsed(const httplib::Result& r)
{
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

} // namespace

// Returns once the server has printed its HTTP port, has exited, or the timeout is over.
SipDevServer::SipDevServer(const std::string& passwordSalt, int readyTimeoutMs, std::map<std::string, std::string> env,
                           const std::string& binary)
    : binary_(binary.empty() ? oltest::binaryPath("devserver/devserver") : binary)
    , env_(withSalt(std::move(env), passwordSalt))
    , readyTimeoutMs_(readyTimeoutMs)
{
    start();
}

// Serves the first start and each restart. The data folder is the same each time, so a new process
// finds what the previous one stored there.
void SipDevServer::start()
{
    if (!dir_.ok())
        return;
    const std::string out = dir_.path() + "/stdout.log";
    // Cleared so that a failed restart does not leave the ports of the dead process behind.
    httpPort_ = edgePort_ = discoveryPort_ = stunPort_ = 0;
    std::remove(out.c_str()); // a restart reads the ports of the new process only
    process_ = std::make_unique<ChildProcess>(binary_,
                                              std::vector<std::string>{"--port", "0", "--data", dir_.path() + "/data", "--test-hooks"},
                                              out, dir_.path() + "/stderr.log", env_);
    waitUntil(
        [&] {
            // Ends the wait early for a process that died; httpPort_ is then still 0 unless an
            // earlier pass read it.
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
        readyTimeoutMs_);
}

void SipDevServer::removeAtExit()
{
    // The handler keeps a pointer to this object, which must therefore still exist when it runs.
    atExit([this] {
        // Ended first, so that nothing writes into the folder while it goes; no event loop is left to pump, so the
        // wait is a plain one.
        if (process_ && !process_->exited()) {
            ::kill(process_->pid(), SIGKILL);
            int status = 0;
            ::waitpid(process_->pid(), &status, 0);
        }
        // With an error_code, a folder that cannot be removed does not throw during exit.
        std::error_code ec;
        std::filesystem::remove_all(dir_.path(), ec);
    });
}

// SIGKILL cannot be caught, so the server gets no chance to shut down in order, as in a crash.
bool SipDevServer::killAndRestart()
{
    if (process_ && !process_->exited()) {
        ::kill(process_->pid(), SIGKILL);
        // The old process should be gone before the new one opens the same data folder.
        waitUntil([&] { return process_->exited(); }, 10000);
    }
    start();
    return isReady();
}

std::string SipDevServer::smsCode(const std::string& mobile) { return get("/test/sms?mobile=" + mobile).value("code", ""); }

// Blocks the calling thread, for up to 30 seconds while waiting to read, and opens a client per
// call, so a port changed by a restart is picked up.
nlohmann::json SipDevServer::get(const std::string& path)
{
    httplib::Client c("127.0.0.1", httpPort_);
    c.set_read_timeout(30, 0);
    return parsed(c.Get(path.c_str()));
}

nlohmann::json SipDevServer::post(const std::string& path, const nlohmann::json& body)
{
    httplib::Client c("127.0.0.1", httpPort_);
    c.set_read_timeout(30, 0);
    return parsed(c.Post(path.c_str(), body.dump(), "application/json"));
}

// Only a result of 0 counts as linked; a reply without one reads as -1. On failure, why receives
// the whole reply as text, "null" when none came.
bool SipDevServer::linkRelatives(const std::string& a, const std::string& b, std::string* why)
{
    const nlohmann::json reply = post("/test/relatives/link", {{"a", a}, {"b", b}});
    const bool linked = reply.is_object() && reply.value("result", -1) == 0;
    if (!linked && why)
        *why = reply.dump();
    return linked;
}

// An empty string means that no account was made, which callers have to check.
std::string SipDevServer::createAccount(const std::string& password)
{
    const nlohmann::json reply = post("/test/sip/account", {{"password", password}});
    return reply.is_object() ? reply.value("userId", "") : std::string();
}

void SipDevServer::edge(const std::string& action) { post("/test/sip/edge", {{"action", action}}); }

// Uses the same hook as edge(), told apart by the key in the body; neither reports whether the
// call succeeded.
void SipDevServer::advanceEdgeClock(int seconds) { post("/test/sip/edge", {{"advance_s", seconds}}); }

void SipDevServer::setAsleep(const std::string& user, bool asleep, const std::string& answer)
{
    post("/test/sip/asleep", {{"user", user}, {"asleep", asleep}, {"answer", answer}});
}

void SipDevServer::setSip(const nlohmann::json& settings) { post("/test/sip", settings); }

nlohmann::json SipDevServer::info() { return get("/test/sip"); }

} // namespace oltest
