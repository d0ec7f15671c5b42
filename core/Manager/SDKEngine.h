#pragma once
// The engine as the bridge sees it: the records the bridge hands the engine or gets back, the engine
// operations the bridge calls, and the account-state report the engine makes. The engine itself is plain
// C++; the adapter over its API table implements SDKEngine, and tests use a double of it.
#include <memory>
#include <string>

// Engine configuration (the fields the bridge sets; everything else keeps the engine's defaults).
struct SDKEngineConfiguration {
    int serverType = 4;            // 4 production, 5 test, 6 development server set
    int maxCaptureWidth = 320;
    int maxCaptureHeight = 240;
    int maxRenderWidth = 320;
    int maxRenderHeight = 240;
    std::string instanceId;        // the device instance id
    std::string userAgent;
    std::string dnsServer;         // empty: none
    int cpuCoreCount = 2;
    int cpuFrequencyMhz = 3000;
    int cpuMips = 500;
    int cpuInstructionSet = 5;
    int cpuManufacturer = 3;
    int netType = 0;               // the engine network type
    int logToFile = 1;
    int logLevel = 4;
    std::string logFilePath;
    int audioChannelSupported = 1;
    int mainVideoChannelSupported = 1;
    int secondVideoChannelSupported = 0;
    int dataChannelSupported = 0;
    int engineMode = 0;
    int dnsMode = 1;
};

// SIP account configuration. Texts are UTF-8. The password never reaches a log line.
struct SDKAccountConfiguration {
    std::string sipServer;
    std::string accountNumber;
    std::string userId;
    std::string password;
    int accountId = 0;             // assigned by the engine
};

// Account registration states reported by the engine.
enum SDKAccountState : int {
    SDKAccountStateNotRegistered = 0,
    SDKAccountStateRegistering = 1,
    SDKAccountStateRegistered = 2,
    SDKAccountStateUnregistered = 4,
};

// The engine's record of an account: its configuration, registration state and reason code.
struct SDKAccountInformation {
    SDKAccountConfiguration config;
    int state = SDKAccountStateNotRegistered;
    int reason = 0;
    std::unique_ptr<SDKAccountInformation> copy() const { return std::make_unique<SDKAccountInformation>(*this); }
};

// The engine operations the bridge calls. Each copies its arguments and returns at once; outcomes come
// back through SDKManager::onEngineStateChange and SDKManager::onAccountStateChange.
class SDKEngine {
public:
    virtual ~SDKEngine() = default;
    // Starts the engine; returns 1 on success, 0 on failure.
    virtual int engineInit(const SDKEngineConfiguration& config) = 0;
    virtual void engineDestroy() = 0;
    virtual void notifyNetType(int netType) = 0;
    // Queues the registration of the account.
    virtual int accountSet(const SDKAccountConfiguration& config) = 0;
    // Queues the deletion (unregistration) of the account.
    virtual int accountDel(const SDKAccountConfiguration& config) = 0;
};
