#pragma once
// The engine's public interface: configuration and information records, the callback interfaces the
// application implements, and the engine operations. Every operation copies its arguments into a command
// for the engine's event thread "engine_sdk_user_interface" and returns at once; results come back
// through the callbacks, which the engine calls on that thread (decoded video frames excepted).
//
// Texts in the records are std::string; an empty text means "not given". Texts handed to callbacks are
// zero-terminated UTF-8, null when not given, and valid only during the call.
#include <cstdint>
#include <string>
#include <vector>

class EngineSdkEngineCallback;
class EngineSdkAccountCallback;
class EngineSdkCallCallback;
class EngineSdkMediaMainVideoCallback;
class EngineSdkBiExceptionCallback;

// Discovery server set: 4 production, 5 test, 6 development.
enum EngineSdkServerType : int {
    EngineSdkServerType_Unknown = 0,
    EngineSdkServerType_Production = 4,
    EngineSdkServerType_Test = 5,
    EngineSdkServerType_Development = 6,
};

// Engine network type.
enum EngineSdkNetType : int {
    EngineSdkNetType_Unknown = 0,
    EngineSdkNetType_ADSL = 1,
    EngineSdkNetType_WiFi = 2,
    EngineSdkNetType_FDDI = 3,
    EngineSdkNetType_GPRS = 4,
    EngineSdkNetType_3GUnicom = 5,
    EngineSdkNetType_3GTelecom = 6,
    EngineSdkNetType_3GMobile = 7,
    EngineSdkNetType_4G = 8,
};

// Engine state: 0 before the user agent runs, 1 once it runs.
enum EngineSdkEngineState : int {
    EngineSdkEngineState_NotRunning = 0,
    EngineSdkEngineState_Running = 1,
};

// Account state reported through EngineSdkEngineCallback::onAccountStateChange.
enum EngineSdkAccountState : int {
    ES_STATE_ON_ACC_UNREGISTERED = 0,   // not registered (deleted, or unregistered on request)
    ES_STATE_ON_ACC_REGISTERING = 1,
    ES_STATE_ON_ACC_REGISTERED = 2,
    ES_STATE_ON_ACC_UNREGISTERING = 3,
    ES_STATE_ON_ACC_REG_FAILED = 4,     // registration refused or lost; reason holds the SIP status (700: too many contacts)
};

// Who asked for an instant message.
enum EngineSdkMsgSender : int {
    EngineSdkMsgSender_Engine = 0,
    EngineSdkMsgSender_Application = 1,
};

// Call state of EngineSdkCallInformation::callState.
enum EngineSdkCallState : int {
    ES_CALL_STATE_NULL = 0,          // just started (the record EngineSdk_StartCall returns)
    ES_CALL_STATE_INCOMING = 1,      // an incoming call that rings here
    ES_CALL_STATE_CALLING = 3,       // the INVITE went out
    ES_CALL_STATE_RINGBACK = 4,      // the callee rings
    ES_CALL_STATE_CONNECTED = 5,
    ES_CALL_STATE_ENDED = 7,         // callEndReason tells why
};

// Why a call ended (callEndReason of a call in state 7).
enum EngineSdkCallEndReason : int {
    ES_CALL_END_NONE = 0,
    ES_CALL_END_NORMAL = 1,            // hung up by either side, or cancelled or rejected here
    ES_CALL_END_OTHER = 2,             // any failure without a reason of its own
    ES_CALL_END_NETWORK_BAD = 7,       // a connected call lost its signalling or its media
    ES_CALL_END_NO_RESPONSE = 8,       // the callee rang but never answered finally
    ES_CALL_END_UNAVAILABLE = 9,       // the service or the engine could not place the call
    ES_CALL_END_MEDIA_INIT_FAILED = 10,// a side could not set up its media transports
    ES_CALL_END_UNLOGIN = 11,          // the callee is not online
    ES_CALL_END_TIMEOUT = 12,          // nobody answered in time
    ES_CALL_END_UNREACHABLE = 13,      // no such user
    ES_CALL_END_TERMINATED = 14,       // the caller cancelled before the answer
    ES_CALL_END_BUSY = 15,
    ES_CALL_END_DECLINED = 16,
    ES_CALL_END_FORBIDDEN = 17,
    ES_CALL_END_CALLER_INVALID = 18,   // the service refused the caller's credentials
};

// Pixel formats of video frames: 2 planar YUV 4:2:0, 3 32-bit BGRA (the camera's); 4..9 other decoder formats.
enum EngineSdkVideoPixelFormat : int {
    EngineSdkVideoPixelFormat_Unknown = 0,
    EngineSdkVideoPixelFormat_I420 = 2,
    EngineSdkVideoPixelFormat_BGRA = 3,
};

struct EngineSdkEngineConfiguration {
    EngineSdkEngineConfiguration();

    EngineSdkEngineCallback* engineCallback;
    int reserved0;
    EngineSdkServerType serverType;
    int maxCaptureWidth, maxCaptureHeight;
    int maxRenderWidth, maxRenderHeight;
    std::string appName;             // empty: the engine's own name
    std::string instanceId;
    std::string userAgent;
    std::string dnsServer;           // used in DNS modes 0 and 2 only
    int cpuCores;                    // 1..6, else 1
    int cpuMHz;                      // 800..5000, else 800
    int cpuMips;                     // 1..1000, else 500
    int cpuInstructionSet;           // 1 neon, 2 armv5te, 3 armv6, 4 armv6t2, 5 intelx86
    int cpuManufacturer;             // 1 mtk, 2 qcom, 3 intel
    int reserved1;
    int netType;                     // EngineSdkNetType
    int logToFile;
    int logLevel;
    std::string logFilePath;         // the engine log; the event log lives in the same folder
    // The five optional strings.
    std::string jsonConfigPath;      // the engine JSON configuration file
    std::string gslbServer;          // discovery service "host:port" (overrides the configured one)
    std::string edgeProxy;           // built-in edge proxy "host:port" used when discovery gives up
    std::string relayServer;         // built-in relay "host:port" used when discovery gives up
    std::string logServer;           // log server "host:port" until discovery names one
    int audioChannelSupported;
    int mainVideoChannelSupported;
    int secondVideoChannelSupported;
    int dataChannelSupported;
    int engineMode;                  // 1: standby, without transports
    int reserved2;
    int dnsMode;                     // 1: the system resolver; 0 and 2: dnsServer
};

struct EngineSdkEngineInformation {
    int engineState = EngineSdkEngineState_NotRunning;
    int reason = 0;                  // engine status of a failed start
};

struct EngineSdkCredential {
    std::string realm;
    std::string scheme;
    std::string userName;
    int dataType = 0;                // 0 plain password, 1 password digest
    std::string data;
    std::string digest;
};

struct EngineSdkAccountConfiguration {
    EngineSdkAccountConfiguration();

    std::string sipServer;
    std::string accountNumber;
    std::string userId;
    std::string password;
    int credentialCount;
    std::vector<EngineSdkCredential> credentials;
    int accountId;                   // assigned by the engine
    EngineSdkAccountCallback* accountCallback;
};

class EngineSdkAccountInformation {
public:
    virtual ~EngineSdkAccountInformation() = default;
    // A heap copy that the receiver owns.
    virtual EngineSdkAccountInformation* copy() const;

    EngineSdkAccountConfiguration accountConfiguration;
    int accountState = ES_STATE_ON_ACC_UNREGISTERED;
    int reason = 0;
    std::string regInfoContentType;  // of a successful registration's answer body
    std::string regInfoBody;
};

struct EngineSdkVideoFormat {
    int format = 0;
    int width = 0;
    int height = 0;
    int fps = 0;
};

struct EngineSdkVideoChannelConfiguration {
    EngineSdkVideoFormat sendingVideoFormat;
    EngineSdkVideoFormat receivingVideoFormat;
};

struct EngineSdkCallConfiguration {
    EngineSdkCallConfiguration();

    std::string localAccountId;
    std::string remoteAccountId;
    int audioSampleRate;
    int audioBitsPerSample;
    bool audioChannelEnabled;
    bool mainVideoChannelEnabled;
    bool secondVideoChannelEnabled;
    bool dataChannelEnabled;
    EngineSdkVideoChannelConfiguration mainVideoChannelConfiguration;
    EngineSdkVideoChannelConfiguration secondVideoChannelConfiguration;
    int reqAutoAnswer;
    int randomCall;
    std::int64_t callLocalToken;
    EngineSdkCallCallback* callCallback;
    EngineSdkMediaMainVideoCallback* mainVideoCallback;
    EngineSdkBiExceptionCallback* biExceptionCallback;
};

// Quality counters and times of a call, read at its normal end.
struct EngineSdkCallResultReport {
    double avgRemoteVideoFps = 0;
    long avgRemoteVideoBitrate = 0;
    int maxAudioDelayMs = 0;
    int maxVideoDelayMs = 0;
    int lowFpsTimes = 0;
    double videoLossRate = 0;
    double audioLossRate = 0;
    std::string resolutionComposition;
    int landscapeMs = 0, portraitMs = 0;
    int loudspeakerMs = 0, earphoneMs = 0, smallSpeakerMs = 0;
    int cameraOnMs = 0, cameraOffMs = 0;
    int micOnMs = 0, micOffMs = 0;
};

class EngineSdkCallInformation {
public:
    virtual ~EngineSdkCallInformation() = default;

    EngineSdkCallConfiguration callConfiguration;
    int callState = 0;               // 0 and 3 calling out, 1 incoming, 4 ringing back, 5 connected, 7 ended
    int callEndReason = 0;
    std::string callSessionId;
    EngineSdkCallResultReport callResultReport;
    int mainVideoReceivingChannelState = 0;  // 1 peer video open, 2 closed
};

// Engine state, account state and call state; called on the event thread.
class EngineSdkEngineCallback {
public:
    virtual ~EngineSdkEngineCallback() = default;
    virtual void onEngineStateChange(const EngineSdkEngineInformation& info) = 0;
    virtual void onAccountStateChange(const EngineSdkAccountInformation& info) = 0;
    virtual void onCallStateChange(const EngineSdkCallInformation& info) = 0;
};

// Instant messages of an account; called on the event thread (notify, then received, for every message).
class EngineSdkAccountCallback {
public:
    virtual ~EngineSdkAccountCallback() = default;
    virtual void onInstanceMessageNotify(const EngineSdkAccountInformation& account, const char* messageTid,
                                         const char* sender, const char* contentType) = 0;
    virtual void onInstanceMessageReceived(const EngineSdkAccountInformation& account, int kind, const char* messageTid,
                                           const char* serverTime, const char* sender, const char* destination,
                                           const char* contentType, const char* body) = 0;
    virtual void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation& account, int localId,
                                                  const char* messageTid, const char* serverTime, const char* mobile,
                                                  const char* contentType, const char* content, bool success,
                                                  const char* reason, EngineSdkMsgSender sender) = 0;
};

// Call-level reports; called on the event thread.
class EngineSdkCallCallback {
public:
    virtual ~EngineSdkCallCallback() = default;
    virtual void onCallAppInfoReceived(const EngineSdkCallInformation& call, const char* body, int length) = 0;
    virtual void onNetworkQualityIndication(const EngineSdkCallInformation& call, int level) = 0;
    virtual void onWaitWakeupTimeout(const char* callerNumber, const char* calleeNumber, const char* sipCallId) = 0;
    virtual void onWonderfulMomentSaved(const EngineSdkCallInformation& call, const char* path) = 0;
};

// Main video channel. Decoded frames arrive on the decoding thread with the engine's lock "engine_v_snd"
// held, only for a connected call; the state slots arrive on the event thread.
class EngineSdkMediaMainVideoCallback {
public:
    virtual ~EngineSdkMediaMainVideoCallback() = default;
    virtual void onMainVideoChannelDataReceived(const EngineSdkCallInformation& call, int pixelFormat, int width,
                                                int height, std::int8_t rotation, const std::uint8_t* data,
                                                int length) = 0;
    virtual void onMainVideoChannelDataReceived2(const EngineSdkCallInformation& call, int pixelFormat, int width,
                                                 int height, std::int8_t rotation, const std::uint8_t* data,
                                                 int length) = 0;
    virtual void onMainVideoTxChannelStateChange(const EngineSdkCallInformation& call) = 0;
    virtual void onMainVideoChannelStateChange(const EngineSdkCallInformation& call) = 0;
    virtual void onRemoteVideoRequest(const EngineSdkCallInformation& call, int request) = 0;
    virtual void onMainVideoEvent(const EngineSdkCallInformation& call, int event, int value) = 0;
    virtual void onMainVideoEvent2(const EngineSdkCallInformation& call, int event, int value) = 0;
};

// Usage exceptions of a call (codes 0..6); called on the event thread.
class EngineSdkBiExceptionCallback {
public:
    virtual ~EngineSdkBiExceptionCallback() = default;
    virtual void onBiException(const EngineSdkCallInformation& call, int code) = 0;
};

// Starts the engine; 1 on success, 0 on failure. Reports state 0 and then 1 through the engine callback.
int EngineSdk_EngineInit(const EngineSdkEngineConfiguration& configuration);
// Ends the engine: accounts, discovery, event thread, logs.
void EngineSdk_EngineDestroy();
// Network change: the new engine network type; discovery runs again and accounts re-register.
int EngineSdk_NotifyNetType(int netType);
// Adds (or replaces) the account; 1 when queued (also when refused for lack of memory), 0 without an engine.
int EngineSdk_AccountSet(const EngineSdkAccountConfiguration& configuration);
// Unregisters and deletes the account; the engine then reports it as not registered.
int EngineSdk_AccountDel(const EngineSdkAccountConfiguration& configuration);
// Queues a SIP MESSAGE; the message's local id, or -1 when the account is unknown, the number or the body is
// missing, or memory runs out. The delivery result arrives with the same local id.
int EngineSdk_SendInstantMessage(const EngineSdkAccountInformation& account, const char* number,
                                 const char* contentType, const char* body, EngineSdkMsgSender sender);
// The login token the engine adds to outgoing requests as "P-Ext-Token".
int EngineSdk_UpdateTokenHeader(const char* token, const char* realm);

// Calls. A call is named by its 64-bit local token. Its states arrive through
// EngineSdkEngineCallback::onCallStateChange: an outgoing call 3 (INVITE sent), 4 (ringing), 5 (connected),
// 7 (ended, with callEndReason); an incoming call 1 (ringing here: the engine has sent 180), 5, 7. App
// information, the network quality and the wake-up time-out go to the call's EngineSdkCallCallback, the
// media-change events 8208 and 8209 to its main-video callback (onMainVideoEvent, value 0).
// A call's callback objects (callCallback, mainVideoCallback, biExceptionCallback) stay the caller's: the engine
// calls none of them after it has reported the call's end (state 7), so the caller may free them then.
//
// Places a call from the account whose number is localAccountId (else the first account) to
// remoteAccountId. Returns the configuration with the call's new token, and state 0.
EngineSdkCallInformation EngineSdk_StartCall(const EngineSdkCallConfiguration& configuration);
// Answers the incoming call named by configuration.callLocalToken with the configuration's channels;
// its callbacks become the call's callbacks. 1 when queued.
int EngineSdk_AnswerCall(const EngineSdkCallConfiguration& configuration);
// Ends the call (cancel, reject or hang up as its state asks); reason is an optional status text. 1 when queued.
int EngineSdk_EndCall(std::int64_t callLocalToken, const char* reason);
// Ends a call like EngineSdk_EndCall; an incoming call not yet answered is refused with 486 (busy here).
int EngineSdk_RejectCallBusy(std::int64_t callLocalToken);
// Sends an INFO "application/app_info+json" with the text on the connected call; 1 when queued, 0 when
// there is no text or it cannot be copied.
int EngineSdk_SendAppInfo(const EngineSdkCallInformation& call, const char* json);
// One camera picture for the connected call's main video (pixelFormat: RGBA 1, RGB3 2, BGRA 3, YUY2 4, UYVY 5,
// I420 6, I422 7, NV21 8, J420 9, J422 10; rotation 0..3 in quarter turns), under the engine's lock
// "engine_v_snd". 1 when taken; 0 when the call is not a connected video call, its video does not send, or size
// is not the byte count of a width x height picture of the format (4:2:0 formats need even sizes).
int EngineSdk_MainVideoDataSend(const EngineSdkCallInformation& call, int pixelFormat, int width, int height,
                                std::int8_t rotation, const std::uint8_t* data, int size);
// 1 stops sending the call's main video, 0 sends it again (an UPDATE with the new direction). 1 when queued.
int EngineSdk_SetTxVideo(std::int64_t callLocalToken, int flag);
// The data channel of a connected call whose configuration enabled it (dataChannelEnabled, on an engine with
// dataChannelSupported). Send copies the bytes and sends them in order on the engine's event thread, in chunks
// of 100 to 1000 bytes; 1 when queued, 0 without an engine or bytes. A call without a data channel drops them
// (logged).
int EngineSdk_DataChannelSend(std::int64_t callLocalToken, const std::uint8_t* data, int size);
// Copies what arrived on the call's data channel into buf: whole chunks in order, as many as fit. The number
// of bytes (0 when nothing waits), or -1 when the call is not a connected call with a data channel.
int EngineSdk_DataChannelReceive(std::int64_t callLocalToken, std::uint8_t* buf, int capacity);
