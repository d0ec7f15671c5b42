#pragma once
// Two engines through devserver's SIP edge: this process's engine, registered as a new account, and an
// olengine child (its own account), driven through its command file and read through its output. The
// call tests and the voice call tests build on it.
#include "EngineSdk/EngineSdk.h"
#include "clone_paths.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "child_process.h"
#include "engine_recorder.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjsip/sip_auth.h"
#include "sip_devserver.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace e2e {

class TwoEngines : public ::testing::Test {
protected:
    TwoEngines(const std::string& salt, const std::string& dirPrefix) : salt_(salt), server{salt}, dir{dirPrefix} {}

    void SetUp() override
    {
        ASSERT_TRUE(server.isReady()) << server.errorLog();
        ASSERT_TRUE(dir.ok());
        EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    }
    void TearDown() override
    {
        other.reset();
        EngineSdk_EngineDestroy();
        pjsip_auth_cfg_set({});
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }

    // This process's engine, registered as a new account. `configure` adds to the engine's configuration;
    // `started` runs once the engine is up, before the account is set.
    void startLocalEngine(const std::function<void(EngineSdkEngineConfiguration&)>& configure = {},
                          const std::function<void()>& started = {})
    {
        writeEngineConfig(path("local.json"), salt_);
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.jsonConfigPath = path("local.json");
        c.gslbServer = "127.0.0.1:" + std::to_string(server.discoveryPort());
        if (configure)
            configure(c);
        local = server.createAccount("pw-local");
        ASSERT_FALSE(local.empty());
        ASSERT_EQ(EngineSdk_EngineInit(c), 1);
        if (started)
            started();
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = a.userId = local;
        a.password = "pw-local";
        a.accountCallback = &rec;
        ASSERT_EQ(EngineSdk_AccountSet(a), 1);
        ASSERT_TRUE(oltest::waitUntil([&] { return rec.registeredCount() > 0; }, 20000)) << server.errorLog();
    }
    // The olengine child, registered; `args` adds options, `config` (a JSON object) replaces its engine JSON file.
    void startOther(const std::vector<std::string>& args = {}, const nlohmann::json& config = {})
    {
        remote = server.createAccount("pw-remote");
        ASSERT_FALSE(remote.empty());
        if (config.is_object())
            std::ofstream(path("remote.json")) << config.dump();
        else
            writeEngineConfig(path("remote.json"), salt_, otherConfig);
        std::filesystem::create_directories(path("remote"));
        std::ofstream(commands()).flush();
        std::vector<std::string> all = {"--gslb", "127.0.0.1:" + std::to_string(server.discoveryPort()), "--user",
                                        remote, "--config", path("remote.json"), "--log", path("remote/engine.txt"),
                                        "--commands", commands(), "--timeout", "120"};
        all.insert(all.end(), args.begin(), args.end());
        other = std::make_unique<oltest::ChildProcess>(oltest::olengineProgram(), all, path("remote.out"), path("remote.err"),
                                                       std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "pw-remote"}});
        ASSERT_TRUE(waitOther("registered " + remote)) << otherOut();
    }
    std::string commands() const { return path("remote.cmd"); }
    void command(const std::string& line) { std::ofstream(commands(), std::ios::app) << line << "\n"; }
    // This process's engine log with every line logged so far (its writer gathers lines before it writes them).
    std::string localLog() const
    {
        ktrl::engine_log().flush();
        return oltest::readTextFile(path("local/engine.txt"));
    }
    // The other side's output, and the engine frame's lines of its log.
    std::string otherOut() const
    {
        std::string out = oltest::readTextFile(path("remote.out")) + oltest::readTextFile(path("remote.err"));
        std::istringstream log(oltest::readTextFile(path("remote/engine.txt")));
        for (std::string line; std::getline(log, line);)
            if (line.find("pj_engine") != std::string::npos || line.find("ERROR") != std::string::npos)
                out += line + "\n";
        return out;
    }
    bool waitOther(const std::string& text, int ms = 20000)
    {
        return oltest::waitUntil([&] { return oltest::readTextFile(path("remote.out")).find(text) != std::string::npos; },
                                 ms);
    }
    bool waitLocal(std::int64_t token, const std::string& state, int ms = 20000)
    {
        return oltest::waitUntil([&] {
            auto s = rec.statesOf(token);
            return std::find(s.begin(), s.end(), state) != s.end();
        }, ms);
    }

private:
    std::string salt_;

protected:
    oltest::SipDevServer server;
    oltest::TempDir dir;
    Recorder rec;
    std::string local, remote;
    std::unique_ptr<oltest::ChildProcess> other;
    nlohmann::json otherConfig = nlohmann::json::object();  // added to the far end's engine JSON file
};

} // namespace e2e
