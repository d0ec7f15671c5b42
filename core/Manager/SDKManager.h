#pragma once
// The core library's only door to the engine (EngineSdk): engine start, the SIP account of the logged-in
// user, instant messages, and calls (SDKManager.cpp: start and account; SDKManagerCalls.cpp: calls).
//
// Threads:
// - main: every operation, the account-state handling, the re-login after a "not online" delivery failure,
//   the hand-over of incoming messages and delivery results;
// - "ENGINE_SDK_QUEUE" (a serial queue): the engine start, then the token and the account set, in the
//   order queued; nothing here waits for it;
// - the engine's event thread "engine_sdk_user_interface": the engine callbacks (SDKManagerCallbacks.h),
//   engine state and call state handled there; the call manager posts its events to main.
//
// engineAccount is owned and touched on the main thread only. The current call's record is guarded by
// m_callMutex and read through copies; the callback objects of a call belong to the bridge and are freed
// once the engine has reported the call's end (after which the engine calls none of them again).
#include "Base/OLError.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLMessageSendResult.h"
#include "Manager/Model/OLOriginalSipNotice.h"
#include "Manager/OLEngineSettings.h"
#include "Manager/OLEngineSinks.h"
#include "Manager/OLMessageChannel.h"
#include "Manager/SDKManagerErrors.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class OLSerialQueue;
class OLAccountManager;
class OLAppManager;
class OLConfigManager;
class OLLoginManager;
class OLCallInfo;
class CSdkCallCallback;
class CVideoCallBack;
class CBiExceptionCallback;
// The engine's records, complete only in the bridge's sources: no user of this header sees an engine header.
class EngineSdkAccountInformation;
class EngineSdkCallInformation;
struct EngineSdkAccountConfiguration;
struct EngineSdkCallResultReport;

// Engine account states as the bridge reports them: the engine's own codes (EngineSdk.h), checked against them
// in SDKManager.cpp.
enum OLSipAccountState : int {
    OLSipAccountNotRegistered = 0,  // deleted or unregistered on request
    OLSipAccountRegistering = 1,
    OLSipAccountRegistered = 2,
    OLSipAccountFailed = 4,         // refused or lost
};

// One decoded video frame handed to the video manager (valid only during the call that hands it).
struct _OLVideoDataInfo {
    int width = 0;
    int height = 0;
    int rotation = 0;
    intptr_t format = 0;   // the video manager's pixel format code (2: planar YUV 4:2:0)
    const std::uint8_t* data = nullptr;
    int length = 0;
};

// One camera frame for the engine: 32-bit BGRA rows of `stride` bytes.
struct OLVideoFrameBGRA {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* bytes = nullptr;
};

// The managers the bridge reads (the login's token, password and clock, the own account, the SIP domain,
// reachability) and the receiver of what the engine hands back; the composition root gives them, a missing
// one reads as empty.
struct SDKManagerCollaborators {
    OLLoginManager* login = nullptr;
    OLAccountManager* accounts = nullptr;
    OLConfigManager* config = nullptr;
    OLAppManager* app = nullptr;
    OLMessageReceiver* receiver = nullptr;
};

class SDKManager : public QObject, public OLManagerDelegate, public OLMessageSender {
    Q_OBJECT
public:
    using Collaborators = SDKManagerCollaborators;

    // Receives every state the engine reports for the stored account (registered, not registered, failed),
    // on the main thread, after the bridge has updated its account; answers whether a not-registered or
    // failed account stays stored. `requested` marks the not-registered report that ends a deletion the
    // bridge asked for itself (sdkLogOut): that account is gone whatever the answer. The login manager
    // installs it.
    using AccountStateSink = std::function<bool(int state, int reason, bool requested)>;

    explicit SDKManager(Collaborators with = {}, QObject* parent = nullptr);
    ~SDKManager() override;

    void setAccountStateSink(AccountStateSink sink) { m_accountStateSink = std::move(sink); }
    // What the bridge reads, swapped by tests (null: the default again): the account it registers (by default
    // the login collaborator's token, password and clock and the account collaborator's user id and mobile
    // number) and the engine's settings (OLSessionEngineSettings of the config and app collaborators).
    void setEngineAccount(const OLEngineAccount* account);
    void setEngineSettings(const OLEngineSettings* settings);
    // Where the engine's call reports and its video go (the call and video managers wire themselves before the
    // engine starts; unset: dropped). Read on engine threads.
    void setCallEventSink(OLCallEventSink* sink) { m_callSink.store(sink); }
    OLCallEventSink* callEventSink() const { return m_callSink.load(); }
    void setVideoSink(OLVideoSink* sink) { m_videoSink.store(sink); }
    OLVideoSink* videoSink() const { return m_videoSink.load(); }

    void initialize() override;
    // Leaves the engine and its account alone (logout removes the account through sdkLogOut).
    void reset() override {}
    void notifyEnterBackground() {}
    void notifyEnterForeground() {}

    // Queues the engine start when the network is reachable.
    void sdkInit();
    // Registers the logged-in user's SIP account: queues the engine start first when the engine is not
    // running, then the token and the account set. Never waits.
    void sdkLogin();
    // Deletes the stored engine account; does nothing without one.
    void sdkLogOut();
    // Ends the engine (application end). Waits for the queued start and account work first.
    void sdkDestroy();

    int engineState() const { return m_engineState.load(); }
    void setEngineState(int state) { m_engineState.store(state); }
    // Main thread only.
    const EngineSdkAccountInformation* getCurrentEngineAccount() const { return m_engineAccount.get(); }
    int currentEngineNetType() const;

    // Server type from the configuration address: absent or containing "test" 5, containing "dev" 6, else 4.
    static int serverTypeForConfigAddress(const QString& address);
    // Engine network type from the application's network type and carrier code.
    static int engineNetTypeFor(int appNetType, int carrierCode);

    // Main thread: the account-state handling; takes ownership of the engine's copy.
    void processSdkAccountStateChanged(std::unique_ptr<EngineSdkAccountInformation> info);
    // Main thread: a delivery failure asks for the account again ("not online", or no reason): the first
    // time a registration, the second a deletion and registration, and the count starts over.
    void processDeliveryFailure(const QString& reason);
    // Main thread: the hand-overs of the account callback to the receiver (without one: logged and dropped).
    void handOverSipNotice(const OLOriginalSipNoticePtr& notice);
    void handOverSendResult(const OLMessageSendResultPtr& result);

    // Sends an instant message with the stored account (main thread); the engine's local id, or -1 with
    // error 42000000 when no account is stored or the engine refuses it.
    int asyncSendMessage(const QString& number, const QString& content, const QString& type, OLError* error);
    // OLMessageSender: asyncSendMessage.
    int sendInstantMessage(const QString& number, const QString& content, const QString& type,
                           OLError* error) override
    {
        return asyncSendMessage(number, content, type, error);
    }

    // ---- calls (SDKManagerCalls.cpp) ----
    // Places a call; the call's id (the engine's token), or -1 with error 26000020 for an empty number.
    // RANDOM_CALL marks the INVITE with the "randomcall" flag.
    qint64 asyncMakeCall(const QString& number, bool withVideo, OLError* error, bool randomCall = false);
    void asyncAnswerCall();
    void asyncHangup();
    // Ends the call of TOKEN; while it still rings here it is refused as busy (486).
    void asyncRejectCallBusy(qint64 token);
    bool isTalking() const;
    bool isCalling() const;
    void muteMic(bool mute);
    void API_SetLoundspeakerStatus();
    void closeVideo(bool close);
    // Engine event thread: one call-state report.
    void processSdkCallStatusChange(const EngineSdkCallInformation& info);
    void processSdkNetworkQualityIndication(int level);
    void processSdkWaitWackupTimeout(const QString& sipCallId, int reasonInt, const QString& calleeNum);
    // Main thread: posts "ReportCallStatus" (token, callId, friendMobile, reasonInt); the answer is only logged.
    void asyncReportCallStatus(const QString& sipCallId, int reasonInt, const QString& calleeNum);
    // The call status (0..21) of an engine call state and end reason; logs its name.
    static int getCallStatus(int callState, int endReason);
    // Code and message of a failed status (6..21); code 0 for the others.
    static OLError callStatusError(int status);
    void logAndTraceCallStatusWithSessionId(const QString& sessionId, const OLCallInfo& info,
                                            const EngineSdkCallResultReport& report);
    // Planar YUV 4:2:0 to BGRA (same size): only format 2, positive even sizes, a source of at least
    // width*height*3/2 bytes and room for width*height*4; otherwise the buffer is left alone. True when done.
    static bool convertFormat(const _OLVideoDataInfo& info, std::uint8_t* dstBuf, int dstBufLen);
    // Hands one camera frame to the engine while the call is connected.
    void transferVideoDataToEngine(const OLVideoFrameBGRA& frame, int rotate);
    // The camera information message (type 301) to the peer.
    void sendConfigAppInfo(int rotate, bool frontCamera);
    // The record of the current call (a copy).
    EngineSdkCallInformation currentCall() const;

    // Engine event thread, from the callbacks.
    void onEngineStateChange(int state);
    void onAccountStateChange(const EngineSdkAccountInformation& info);
    void onInstanceMessageReceived(const char* messageTid, const char* serverTime, const char* sender,
                                   const char* destination, const char* contentType, const char* body);
    void onInstanceMessageDeliveredResult(int localId, const char* messageTid, const char* serverTime,
                                          const char* mobile, const char* content, bool success, const char* reason);
    void onMainVideoChannelDataReceived(int pixelFormat, int width, int height, int rotation, const std::uint8_t* data,
                                        int length);
    void onMainVideoChannelStateChange(const EngineSdkCallInformation& call);

    // Waits until every task queued so far on "ENGINE_SDK_QUEUE" has run (tests and shutdown only).
    void waitForQueue();

private:
    struct CallCallbacks;

    void queueEngineStart();
    EngineSdkAccountConfiguration buildAccountConfiguration() const;
    void releaseCallCallbacks(std::int64_t token);

    // The engine account the collaborators give.
    struct CollaboratorAccount final : OLEngineAccount {
        OLLoginManager* login = nullptr;
        OLAccountManager* accounts = nullptr;
        QString token() const override;
        QString userId() const override;
        QString mobile() const override;
        QString password() const override;
        qint64 serverTime() const override;
    };
    CollaboratorAccount m_collaboratorAccount;
    OLSessionEngineSettings m_collaboratorSettings;
    const OLEngineAccount* m_account = nullptr;
    const OLEngineSettings* m_settings = nullptr;
    std::atomic<OLCallEventSink*> m_callSink{nullptr};
    std::atomic<OLVideoSink*> m_videoSink{nullptr};
    Collaborators m_with;
    AccountStateSink m_accountStateSink;
    std::unique_ptr<OLSerialQueue> m_sdkQueue;
    std::atomic<int> m_engineState{0};
    std::unique_ptr<EngineSdkAccountInformation> m_engineAccount;  // main thread only
    int m_notOnlineTimes = 0;                                      // main thread only
    // Accounts whose deletion the bridge asked for and whose removal report has not come back (main thread only).
    std::set<int> m_requestedRemovals;

    mutable std::mutex m_callMutex;          // guards the members below
    std::unique_ptr<EngineSdkCallInformation> m_engineCallInfo;  // never null
    std::map<std::int64_t, std::shared_ptr<CallCallbacks>> m_callCallbacks;
};
