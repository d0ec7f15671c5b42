#pragma once
// The engine on a fake user agent: a recorder of every callback and a fixture that starts the engine
// against an in-test discovery service.
#include "EngineSdk/EngineConfig.h"
#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "fake_user_agent.h"
#include "ktrl_fake_gslb.h"
#include "pjlib/errno.h"
#include "pjlib/os.h"
#include "EngineSdk/EngineKtrl.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjmedia-bitrate/bitrate.h"
#include "pjktrl-util/ktrl_log.h"
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace enginetest {

namespace fs = std::filesystem;
using ktrltest::waitUntil;

// A file that can't be opened reads as an empty string, so a test that looks for the absence of
// some text should first find something it expects there.
inline std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives an empty string when pjlib returns no descriptor for the calling thread.
inline std::string thread_name()
{
    pj_thread_t* t = pj_thread_this();
    return t ? pj_thread_get_name(t) : "";
}

struct Delivered {
    int local_id;
    std::string tid, mobile, reason;
    bool success;
};

// Records every callback with the thread it arrived on.
struct Recorder : EngineSdkEngineCallback, EngineSdkAccountCallback {
    // Guards the vectors below. It is not recursive: a test that holds it to read a vector
    // directly must not call account_count() or another locking accessor in the same scope.
    std::mutex m;
    std::vector<int> engine_states;
    std::vector<EngineSdkAccountInformation> accounts;
    std::vector<std::string> im_events;
    std::vector<Delivered> delivered;
    // Message notifications and delivery results add no name here, so an index into this vector
    // does not line up with the others.
    std::vector<std::string> threads;

    void onEngineStateChange(const EngineSdkEngineInformation& info) override
    {
        std::lock_guard l(m);
        engine_states.push_back(info.engineState);
        threads.push_back(thread_name());
    }
    void onAccountStateChange(const EngineSdkAccountInformation& info) override
    {
        std::lock_guard l(m);
        accounts.push_back(info);
        threads.push_back(thread_name());
    }
    std::vector<EngineSdkCallInformation> calls;
    void onCallStateChange(const EngineSdkCallInformation& info) override
    {
        std::lock_guard l(m);
        calls.push_back(info);
        threads.push_back(thread_name());
    }
    size_t call_count()
    {
        std::lock_guard l(m);
        return calls.size();
    }
    EngineSdkCallInformation call(size_t i)
    {
        std::lock_guard l(m);
        return calls.at(i);
    }
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char* tid, const char* sender,
                                 const char*) override
    {
        std::lock_guard l(m);
        im_events.push_back(std::string("notify ") + tid + " " + sender);
    }
    void onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char* tid, const char* time,
                                   const char* sender, const char* dest, const char* type, const char* body) override
    {
        std::lock_guard l(m);
        // A null dest is written as "-", which keeps the number of fields in the line fixed.
        im_events.push_back(std::string("received ") + tid + " " + time + " " + sender + " " + (dest ? dest : "-") +
                            " " + type + " " + body);
        threads.push_back(thread_name());
    }
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int local_id, const char* tid,
                                          const char*, const char* mobile, const char*, const char*, bool success,
                                          const char* reason, EngineSdkMsgSender) override
    {
        std::lock_guard l(m);
        // Null strings become empty ones, since a std::string can't be built from a null pointer.
        delivered.push_back({local_id, tid ? tid : "", mobile ? mobile : "", reason ? reason : "", success});
    }

    size_t account_count()
    {
        std::lock_guard l(m);
        return accounts.size();
    }
    // Returns a copy, because a later callback may grow the vector and move its elements. An index
    // not yet reached throws, so wait on account_count() first.
    EngineSdkAccountInformation account(size_t i)
    {
        std::lock_guard l(m);
        return accounts.at(i);
    }
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes running side by side out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("enginesdk_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Each agent the factory makes writes to the same ua, so what it recorded can still be
        // read after the engine has dropped the agent.
        EngineSdk_SetUserAgentFactory([this] { return std::make_unique<FakeUserAgent>(&ua); });
        // With no delay between discovery retries, tests of failing discovery finish quickly.
        write_settings("{\"gslb_retry_ms\": 0}");
    }
    void TearDown() override
    {
        // The engine goes first: it holds pointers to rec and ua, and its log lies in dir. The
        // factory goes next because it captures this.
        EngineSdk_EngineDestroy();
        EngineSdk_SetUserAgentFactory(nullptr);
        fs::remove_all(dir);
    }

    void write_settings(const std::string& json) { std::ofstream(dir / "engine.json") << json; }

    EngineSdkEngineConfiguration config(unsigned short gslb_port)
    {
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.logToFile = 1;
        c.logLevel = 4;
        c.logFilePath = (dir / "engine.txt").string();
        c.jsonConfigPath = (dir / "engine.json").string();
        c.gslbServer = "127.0.0.1:" + std::to_string(gslb_port);
        c.instanceId = "inst-1";
        c.netType = EngineSdkNetType_WiFi;
        return c;
    }

    EngineSdkAccountConfiguration account()
    {
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = "1001";
        a.userId = "1001";
        // The log test searches for this exact text, so change both together.
        a.password = "s3cret-pw";
        a.accountCallback = &rec;
        return a;
    }

    // The lock is released before the caller uses the pointer, so a report made through it does
    // not run under ua.mutex, which the fake's own methods take. The result is null before start
    // and after destroy.
    EngineUserAgentObserver* observer()
    {
        std::lock_guard l(ua.mutex);
        return ua.observer;
    }

    // Starts the engine against a discovery service answering ANSWER and waits until the edge proxy is in place.
    void start_discovered(ktrltest::LoopbackTcpServer& gslb)
    {
        // A failed ASSERT in this helper leaves the helper, not the test that called it.
        ASSERT_EQ(EngineSdk_EngineInit(config(gslb.port())), 1);
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard l(ua.mutex);
            return ua.edge_known;
        }));
    }

    // Sets the account and waits for its "registering" report; returns its information.
    EngineSdkAccountInformation set_account()
    {
        // The count is taken before the call, so a report that arrives at once is still seen, and
        // it doubles as the index of the first new report.
        size_t before = rec.account_count();
        EXPECT_EQ(EngineSdk_AccountSet(account()), 1);
        EXPECT_TRUE(waitUntil([&] { return rec.account_count() > before; }));
        return rec.account(before);
    }

    // Tests compare against these literals. The log server is not filled in here; the upload test
    // sets it on its own copy.
    static gslb_server_info_response answer()
    {
        gslb_server_info_response a;
        a.edge_proxy = "127.0.0.1:5070";
        a.relay = "127.0.0.1:8080";
        a.stun = "127.0.0.1:3478";
        a.nat_strategy = 1;
        a.use_sip_bin = 1;
        a.upload_log = 1;
        return a;
    }

    fs::path dir;
    FakeUserAgent::State ua;
    Recorder rec;
};

} // namespace enginetest
