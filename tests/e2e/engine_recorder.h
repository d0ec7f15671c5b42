#pragma once
// What the end-to-end tests need around an engine: a recorder of the engine's and the account's
// callbacks (called on the engine's event thread, read by the test under its lock) and the engine's
// JSON configuration file.
#include "EngineSdk/EngineSdk.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace e2e {

struct Delivered {
    int localId;
    bool success;
    std::string tid, time;
};

struct Recorder : EngineSdkEngineCallback, EngineSdkAccountCallback, EngineSdkCallCallback {
    std::mutex m;
    std::vector<EngineSdkAccountInformation> accounts;
    std::vector<std::string> received; // "sender|content type|body"
    std::vector<Delivered> delivered;
    std::vector<EngineSdkCallInformation> calls;  // every call state report
    std::vector<std::string> callEvents;          // "appinfo BODY", "wakeup CALLER CALLEE CALL-ID"

    void onEngineStateChange(const EngineSdkEngineInformation&) override {}
    void onCallStateChange(const EngineSdkCallInformation& info) override
    {
        std::lock_guard l(m);
        calls.push_back(info);
    }
    void onCallAppInfoReceived(const EngineSdkCallInformation&, const char* body, int length) override
    {
        std::lock_guard l(m);
        callEvents.push_back("appinfo " + std::string(body, static_cast<size_t>(length)));
    }
    void onNetworkQualityIndication(const EngineSdkCallInformation&, int) override {}
    void onWaitWakeupTimeout(const char* caller, const char* callee, const char* id) override
    {
        std::lock_guard l(m);
        callEvents.push_back(std::string("wakeup ") + (caller ? caller : "") + " " + (callee ? callee : "") + " " +
                             (id ? id : ""));
    }
    void onWonderfulMomentSaved(const EngineSdkCallInformation&, const char*) override {}
    // The "state/reason" pairs reported for the call, in order.
    std::vector<std::string> statesOf(std::int64_t token)
    {
        std::lock_guard l(m);
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.callConfiguration.callLocalToken == token)
                out.push_back(std::to_string(c.callState) + "/" + std::to_string(c.callEndReason));
        return out;
    }
    // The latest report of any call.
    EngineSdkCallInformation lastCall()
    {
        std::lock_guard l(m);
        return calls.empty() ? EngineSdkCallInformation{} : calls.back();
    }
    void onAccountStateChange(const EngineSdkAccountInformation& info) override
    {
        std::lock_guard l(m);
        accounts.push_back(info);
    }
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char*, const char*, const char*) override {}
    void onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char*, const char*,
                                   const char* sender, const char*, const char* type, const char* body) override
    {
        std::lock_guard l(m);
        received.push_back(std::string(sender ? sender : "") + "|" + (type ? type : "") + "|" + (body ? body : ""));
    }
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int localId, const char* tid,
                                          const char* time, const char*, const char*, const char*, bool success,
                                          const char*, EngineSdkMsgSender) override
    {
        std::lock_guard l(m);
        delivered.push_back({localId, success, tid ? tid : "", time ? time : ""});
    }
    // How many times the account was reported registered.
    int registeredCount()
    {
        std::lock_guard l(m);
        return static_cast<int>(std::count_if(accounts.begin(), accounts.end(), [](const auto& a) {
            return a.accountState == ES_STATE_ON_ACC_REGISTERED;
        }));
    }
    EngineSdkAccountInformation lastAccount()
    {
        std::lock_guard l(m);
        return accounts.empty() ? EngineSdkAccountInformation{} : accounts.back();
    }
};

// Discovery retried at once, and the salt of the account password digest.
// `extra` adds members (engine JSON keys) to the file.
inline void writeEngineConfig(const std::string& path, const std::string& salt, const nlohmann::json& extra = {})
{
    nlohmann::json j{{"gslb_retry_ms", 0}, {"password_salt", salt}};
    if (extra.is_object())
        j.update(extra);
    std::ofstream(path) << j.dump();
}

} // namespace e2e
