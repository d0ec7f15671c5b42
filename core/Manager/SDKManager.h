#pragma once
// The bridge from the core library to the engine: engine start, SIP account registration and the
// handling of the engine's account-state reports, which move the login status.
//
// Threads: every operation runs on the main thread except the engine callbacks (onEngineStateChange,
// onAccountStateChange), which the engine calls on its event thread. The engine start and the account
// set run one after the other on the serial queue "ENGINE_SDK_QUEUE"; nothing here blocks the caller.
#include "Base/OLManagerDelegate.h"
#include "Manager/SDKEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class OLLoginManager;
class OLSerialQueue;

class SDKManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // What the bridge reads from the rest of the library. initialize() fills every unset entry from the
    // registry's managers; tests set their own. An unset entry reads as empty (0 for numbers).
    struct Environment {
        std::function<int()> networkStatus;       // 0 not reachable, 1 cellular, 2 Wi-Fi
        std::function<int()> engineNetType;       // the engine network type now
        std::function<QString()> configAddress;   // the configuration address
        std::function<QString()> sipServer;       // the SIP domain
        std::function<QString()> ownUserId;       // the own account's user id
        std::function<QString()> instanceId;
        std::function<QString()> userAgent;
        std::function<QString()> dnsServer;       // first resolver address, empty when none
        std::function<QString()> logFilePath;     // "engine.txt" in the logs folder
    };

    explicit SDKManager(QObject* parent = nullptr);
    ~SDKManager() override;

    // The process-wide bridge, created on first call (on the main thread at start-up).
    static SDKManager* getInstance();

    void setEngine(std::shared_ptr<SDKEngine> engine);
    void setEnvironment(Environment env);
    // The login manager whose status the account-state reports move (the registry's one by default).
    void setLoginManager(OLLoginManager* loginManager);

    void initialize() override;
    // Leaves the engine and its account alone (logout removes the account through sdkLogOut).
    void reset() override {}
    void sdkInit();
    // Registers the logged-in user's SIP account. When the engine is not running its start is queued
    // first; the account set follows it on the same serial queue.
    void sdkLogin();
    // Deletes the stored engine account; does nothing without one.
    void sdkLogOut();
    void sdkDestroy();

    int engineState() const { return m_engineState.load(); }
    void setEngineState(int state) { m_engineState.store(state); }
    const SDKAccountInformation* getCurrentEngineAccount() const { return m_engineAccount.get(); }

    // Server type from the configuration address: absent or containing "test" 5, containing "dev" 6, else 4.
    static int serverTypeForConfigAddress(const QString& address);
    // Engine network type from the application's network type and carrier code.
    static int engineNetTypeFor(int appNetType, int carrierCode);

    // Engine callbacks (engine event thread).
    void onEngineStateChange(int state);
    // Copies the report and hands it to the main thread without waiting.
    void onAccountStateChange(const SDKAccountInformation& info);

    // Main thread: the account-state handling; takes ownership of the report.
    void processSdkAccountStateChanged(std::unique_ptr<SDKAccountInformation> info);
    // Main thread: the failure branch for reported states 0 and 4.
    void doSDKLoginFailed(const SDKAccountInformation& info, int state);

    // Waits until every task queued so far on "ENGINE_SDK_QUEUE" has run (tests and shutdown only).
    void waitForQueue();

private:
    OLLoginManager* loginManager() const;
    // Fills every unset environment entry from the registry's managers.
    void fillEnvironment();
    void queueEngineStart();
    SDKAccountConfiguration buildAccountConfiguration() const;

    std::unique_ptr<OLSerialQueue> m_sdkQueue;
    std::shared_ptr<SDKEngine> m_engine;
    Environment m_env;
    QPointer<OLLoginManager> m_loginManager;
    std::atomic<int> m_engineState{0};
    std::unique_ptr<SDKAccountInformation> m_engineAccount;
};
