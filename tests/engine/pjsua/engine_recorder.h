/*
 * Runs the engine for a test and collects what it reports. SetUp writes the configuration and
 * installs the user agent factory; the test then passes config() to EngineSdk_EngineInit and
 * account() to EngineSdk_AccountSet, and both point the engine's callbacks at the fixture's
 * recorder. The callbacks append copies under one mutex, while the test polls for the entries it
 * expects. TearDown destroys the engine before it resets the process-wide SIP settings and deletes
 * the folder.
 */
#pragma once
// What the engine-frame tests of this folder share: a recorder of the engine's callbacks and a fixture
// base that runs the engine on the pjsua user agent with a JSON configuration (the password salt) in a
// fresh folder.
#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "pjsip/sip_auth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace enginetest {

struct Delivered {
    int local_id;
    std::string tid, time;
    bool success;
};

struct Recorder : EngineSdkEngineCallback, EngineSdkAccountCallback {
    // Guards the three vectors. Tests lock it to read them directly, but registered() and
    // lastAccount() lock it themselves and must not be called while it is held.
    std::mutex m;
    std::vector<EngineSdkAccountInformation> accounts;
    std::vector<std::string> received; // "sender|type|body|time|tid"
    std::vector<Delivered> delivered;
    void onEngineStateChange(const EngineSdkEngineInformation&) override {}
    void onAccountStateChange(const EngineSdkAccountInformation& info) override
    {
        std::lock_guard l(m);
        accounts.push_back(info);
    }
    void onCallStateChange(const EngineSdkCallInformation&) override {}
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char*, const char*, const char*) override {}
    void onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char* tid, const char* time,
                                   const char* sender, const char*, const char* type, const char* body) override
    {
        std::lock_guard l(m);
        // Null text becomes an empty string, because building a std::string from a null pointer is
        // undefined.
        auto s = [](const char* p) { return std::string(p ? p : ""); };
        received.push_back(s(sender) + "|" + s(type) + "|" + s(body) + "|" + s(time) + "|" + s(tid));
    }
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int local_id, const char* tid,
                                          const char* time, const char*, const char*, const char*, bool success,
                                          const char*, EngineSdkMsgSender) override
    {
        std::lock_guard l(m);
        delivered.push_back({local_id, tid ? tid : "", time ? time : "", success});
    }
    // Looks at the latest state only, so it turns false again once another state follows a
    // registration.
    bool registered()
    {
        std::lock_guard l(m);
        return !accounts.empty() && accounts.back().accountState == ES_STATE_ON_ACC_REGISTERED;
    }
    // Call it only after an account state has arrived, for instance once registered() was true:
    // back() on an empty vector is undefined.
    EngineSdkAccountInformation lastAccount()
    {
        std::lock_guard l(m);
        return accounts.back();
    }
};

template <typename Param>
class EngineTest : public ::testing::TestWithParam<Param> {
protected:
    explicit EngineTest(std::string salt) : salt_(std::move(salt)) {}
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the name, so leftovers are removed first.
        dir = std::filesystem::temp_directory_path() / ("engine_pjsua_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the engine reads it. The salt is inserted unescaped and must not contain quotes
        // or backslashes.
        std::ofstream(dir / "engine.json") << "{\"gslb_retry_ms\": 0, \"password_salt\": \"" << salt_ << "\"}";
        EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    }
    void TearDown() override
    {
        // The engine goes first because it was given pointers to rec.
        EngineSdk_EngineDestroy();
        pjsip_cfg()->use_sip_bin = false;
        pjsip_auth_cfg_set({});
        std::filesystem::remove_all(dir);
    }
    EngineSdkEngineConfiguration config(int discovery_port)
    {
        EngineSdkEngineConfiguration c;
        c.engineCallback = &rec;
        c.serverType = EngineSdkServerType_Development;
        c.jsonConfigPath = (dir / "engine.json").string();
        c.gslbServer = "127.0.0.1:" + std::to_string(discovery_port);
        return c;
    }
    EngineSdkAccountConfiguration account(const std::string& number, const std::string& password)
    {
        EngineSdkAccountConfiguration a;
        a.sipServer = "127.0.0.1";
        a.accountNumber = number;
        a.userId = number;
        a.password = password;
        a.accountCallback = &rec;
        return a;
    }

    std::filesystem::path dir;
    Recorder rec;

private:
    std::string salt_;
};

} // namespace enginetest
