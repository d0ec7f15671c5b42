#pragma once
// The five callback classes the bridge hands the engine. Each reports to the bridge that started the
// engine (sdkbridge::setCurrentBridge); with none the report is dropped.
//
// | callback                    | thread                                   | hop                                   |
// | engine state                | engine event thread                      | none                                  |
// | account state               | engine event thread                      | heap copy, main thread, no wait       |
// | call state                  | engine event thread                      | none (synchronous)                    |
// | incoming instant message    | engine event thread                      | OLOriginalSipNotice, main, no wait    |
// | delivery result             | engine event thread                      | re-login, then OLMessageSendResult,   |
// |                             |                                          | both on main, in that order, no wait  |
// | network quality, wake-up    | engine event thread                      | none (wake-up report: main)           |
// | main video receiving state  | engine event thread                      | none                                  |
// | decoded frame               | the decoding thread, "engine_v_snd" held | none (synchronous)                    |
// | usage exception             | engine event thread                      | none                                  |
#include "EngineSdk/EngineSdk.h"

class SDKManager;

namespace sdkbridge {

// The bridge the callbacks report to (the one that started the engine last). A bridge that goes away
// clears itself and the reports return to the one before it; without any they are dropped. Both wait for
// a report in progress.
void setCurrentBridge(SDKManager* bridge);
void clearCurrentBridge(SDKManager* bridge);

// Video manager pixel format code of an engine pixel format.
int videoManagerFormat(int enginePixelFormat);
// The usage text of an exception code 0..6 ("CE001".."C007"), null for any other.
const char* exceptionText(int code);
// Frames counted by the decoded-frame callback (process-wide).
int frameIndex();

} // namespace sdkbridge

class CSdkEngineCallback : public EngineSdkEngineCallback {
public:
    // The process-wide instance, created on first use.
    static CSdkEngineCallback* instance();
    void onEngineStateChange(const EngineSdkEngineInformation& info) override;
    void onAccountStateChange(const EngineSdkAccountInformation& info) override;
    void onCallStateChange(const EngineSdkCallInformation& info) override;
};

class CAccountCallback : public EngineSdkAccountCallback {
public:
    static CAccountCallback* instance();
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char*, const char*, const char*) override {}
    void onInstanceMessageReceived(const EngineSdkAccountInformation& account, int kind, const char* messageTid,
                                   const char* serverTime, const char* sender, const char* destination,
                                   const char* contentType, const char* body) override;
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation& account, int localId,
                                          const char* messageTid, const char* serverTime, const char* mobile,
                                          const char* contentType, const char* content, bool success,
                                          const char* reason, EngineSdkMsgSender sender) override;
};

class CSdkCallCallback : public EngineSdkCallCallback {
public:
    void onCallAppInfoReceived(const EngineSdkCallInformation&, const char*, int) override {}
    void onNetworkQualityIndication(const EngineSdkCallInformation& call, int level) override;
    void onWaitWakeupTimeout(const char* callerNumber, const char* calleeNumber, const char* sipCallId) override;
    void onWonderfulMomentSaved(const EngineSdkCallInformation&, const char*) override {}
};

class CVideoCallBack : public EngineSdkMediaMainVideoCallback {
public:
    void onMainVideoChannelDataReceived(const EngineSdkCallInformation& call, int pixelFormat, int width, int height,
                                        std::int8_t rotation, const std::uint8_t* data, int length) override;
    void onMainVideoChannelDataReceived2(const EngineSdkCallInformation&, int, int, int, std::int8_t,
                                         const std::uint8_t*, int) override {}
    void onMainVideoTxChannelStateChange(const EngineSdkCallInformation&) override {}
    void onMainVideoChannelStateChange(const EngineSdkCallInformation& call) override;
    void onRemoteVideoRequest(const EngineSdkCallInformation&, int) override {}
    void onMainVideoEvent(const EngineSdkCallInformation&, int, int) override {}
    void onMainVideoEvent2(const EngineSdkCallInformation&, int, int) override {}
};

class CBiExceptionCallback : public EngineSdkBiExceptionCallback {
public:
    void onBiException(const EngineSdkCallInformation& call, int code) override;
};
