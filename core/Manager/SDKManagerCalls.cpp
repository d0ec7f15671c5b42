// The call half of the engine bridge: make, answer and end calls, the call status of every engine report,
// usage reports, the wake-up report, and the small per-call controls (microphone, loudspeaker, outgoing
// video, camera frames, the camera information message, the frame conversion for display).
#include "Manager/SDKManager.h"

#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "EngineSdk/MediaEngine.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLFormPost.h"
#include "Manager/SDKManagerCallbacks.h"
#include "Utils/OLBIData.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "pjmedia-av/av_calls.h"

#include <cstdio>
#include <cstring>
#include <vector>

// The callback objects of one call, owned by the bridge until the engine has reported the call's end.
struct SDKManager::CallCallbacks {
    // The engine gets the plain addresses of these members, so the struct is held through a
    // shared_ptr: moving that pointer into the map leaves the objects where they are.
    CSdkCallCallback call;
    CVideoCallBack video;
    CBiExceptionCallback bi;
};

namespace {

// One line of the status tables: the status given to the app, the text for the log and the text
// for the error.
struct StatusRow {
    int status;
    const char* logName;   // null: none
    const char* message;   // null: no error
};

// Ended calls by end reason (state 7).
StatusRow endedRow(int endReason)
{
    // The numbers do not run in parallel: reason 13 gives status 17, while 14 gives 12. A reason
    // without a case, such as 2, ends as status 21. callStatusError holds the reverse of this
    // table, so a change here needs the same change there.
    switch (endReason) {
    case 1: return {5, "CallStatus_Disconnected OK", nullptr};
    case 7: return {6, "CallStatus_Disconnected NetworkBad", "通话过程中，因网络原因，信令到达了服务器，但是对方网络不好，送达不了对方"};
    case 8: return {7, "CallStatus_Disconnected NoResponse", "非通话过程中，信令到达了对方，但对方因某种原因没有回应(比如程序死锁)"};
    case 9: return {8, "CallStatus_Disconnected Unavailable", "网络服务不可用"};
    case 10: return {9, nullptr, "传输视音频的多媒体transport初始化失败"};
    case 11: return {10, "CallStatus_Disconnected Unlogin", "被叫没有登录(不在线)"};
    case 12: return {11, "CallStatus_Disconnected Timeout", "呼叫超时"};
    case 14: return {12, "CallStatus_Disconnected Terminated", "请求终止"};
    case 15: return {13, "CallStatus_Disconnected Busy", "被叫忙"};
    case 16: return {14, "CallStatus_Disconnected Declined", "被叫拒接"};
    case 17: return {15, "CallStatus_Disconnected Forbidden", "免打扰(非好友对方隐私设置)"};
    case 18: return {16, "CallStatus_Disconnected CallerInvalid", "主叫方验证信息不合法"};
    case 13: return {17, "CallStatus_Disconnected UserUnreachable", "不可到达用户"};
    case 19: return {18, "CallStatus_Disconnected Is not callee's friend", "不是被叫的好友"};
    case 20: return {19, "CallStatus_Disconnected Callee in blacklist of caller", "被叫在主叫的黑名单列表中"};
    case 21: return {20, "CallStatus_Disconnected Caller in blacklist of callee", "主叫在被叫的黑名单列表中"};
    default: return {21, "CallStatus_Disconnected UnknownReason", "通话异常断开"};
    }
}

// A call in progress: placed, ringing either way or connected.
bool inProgress(int callState)
{
    // The null state counts as in progress because a call just placed may still be in it;
    // getCallStatus likewise reports it as calling out.
    return callState == ES_CALL_STATE_NULL || callState == ES_CALL_STATE_INCOMING ||
           callState == ES_CALL_STATE_CALLING || callState == ES_CALL_STATE_RINGBACK ||
           callState == ES_CALL_STATE_CONNECTED;
}

QString mediaKind(bool video) { return video ? QStringLiteral("2") : QStringLiteral("1"); }

} // namespace

// Turns an engine state into the app's status 0 to 21 and logs its name. The end reason matters
// for an ended call alone: state ended with reason 15 gives 13, a connected call gives 4 whatever
// the reason.
int SDKManager::getCallStatus(int callState, int endReason)
{
    // Stays in force for a state the switch does not know, which gives status 0.
    StatusRow row{0, "CallStatus_UnknownStatus", nullptr};
    switch (callState) {
    case ES_CALL_STATE_NULL:
    case ES_CALL_STATE_CALLING:
        row = {2, "CallStatus_CallingOut", nullptr};
        break;
    case ES_CALL_STATE_INCOMING:
        row = {1, "CallStatus_IncommingCall", nullptr};
        break;
    case ES_CALL_STATE_RINGBACK:
        row = {3, "CallStatus_RingBack", nullptr};
        break;
    case ES_CALL_STATE_CONNECTED:
        row = {4, "CallStatus_Connected", nullptr};
        break;
    case ES_CALL_STATE_ENDED:
        row = endedRow(endReason);
        break;
    default:
        break;
    }
    if (row.logName)
        OLLog(OLLogLevelInfo, QString::fromUtf8(row.logName));
    return row.status;
}

// Builds the error for a failed status, 6 to 21. Others, among them 5 for an ordinary end, give a
// default OLError.
OLError SDKManager::callStatusError(int status)
{
    if (status < 6 || status > 21)
        return OLError();
    // The end reason for each status, starting at status 6, so that the message can be taken from
    // endedRow. Status 17 reads index 11, which is reason 13. The last entry, 2, has no case in
    // endedRow and so picks its default row, status 21.
    static const int reasons[] = {7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 13, 19, 20, 21, 2};
    const StatusRow row = endedRow(reasons[status - 6]);
    // Status 6 gives OLErrorCallEnded + 1 and status 20 gives OLErrorCallEnded + 15; 21, the
    // unknown reason, gives the plain base code.
    const qint64 code = status == 21 ? OLErrorCallEnded : OLErrorCallEnded + (status - 5);
    return OLMakeError(code, QString(), QString::fromUtf8(row.message));
}

// Drops the callback objects of an ended call. The stored call loses its pointers to them in the
// same locked step, so that a later currentCall() does not hand out addresses of freed objects. If
// another call is stored by now, its pointers stay.
void SDKManager::releaseCallCallbacks(std::int64_t token)
{
    std::lock_guard lock(m_callMutex);
    m_callCallbacks.erase(token);
    if (m_engineCallInfo->callConfiguration.callLocalToken == token) {
        m_engineCallInfo->callConfiguration.callCallback = nullptr;
        m_engineCallInfo->callConfiguration.mainVideoCallback = nullptr;
        m_engineCallInfo->callConfiguration.biExceptionCallback = nullptr;
    }
}

// Places a call and returns its token, or -1 with the error set when the number is empty. A
// refusal by the engine still returns the token; it is made known through the status report
// instead of the error argument.
qint64 SDKManager::asyncMakeCall(const QString& number, bool withVideo, OLError* error, bool randomCall)
{
    if (number.isEmpty()) {
        OLLog(OLLogLevelError, QStringLiteral("asyncMakeCall: invalid number"));
        OLSetError(error, OLMakeError(OLErrorCallInvalidNumber, QString(), QString()));
        return -1;
    }
    EngineSdkCallConfiguration config;
    config.localAccountId = m_account->mobile().toStdString();
    config.remoteAccountId = number.toStdString();
    config.audioChannelEnabled = true;
    config.mainVideoChannelEnabled = withVideo;
    config.randomCall = randomCall ? 1 : 0;
    config.mainVideoChannelConfiguration.receivingVideoFormat.format = EngineSdkVideoPixelFormat_BGRA;
    // The callbacks exist before the engine can call them; they are filed under the call's token below.
    auto callbacks = std::make_shared<CallCallbacks>();
    // Plain pointers that own nothing: the local shared_ptr keeps the objects alive until the map
    // takes them over. For a refused call they are not filed and go when this method returns,
    // after the stored pointers have been cleared.
    config.callCallback = &callbacks->call;
    config.mainVideoCallback = &callbacks->video;
    config.biExceptionCallback = &callbacks->bi;
    EngineSdkCallInformation info;
    {
        // A report on another thread waits for this lock in processSdkCallStatusChange. Without it
        // that report could find no entry for the token, and this method would then overwrite the
        // newer state with the older one.
        std::lock_guard lock(m_callMutex);
        // Held while the engine queues the call, so that its first report finds the call filed here.
        info = EngineSdk_StartCall(config);
        if (info.callState != ES_CALL_STATE_ENDED)
            m_callCallbacks[info.callConfiguration.callLocalToken] = std::move(callbacks);
        *m_engineCallInfo = info;
    }
    // The log shows the low 32 bits; the caller gets the whole token.
    const std::int64_t token = info.callConfiguration.callLocalToken;
    OLLog(OLLogLevelInfo, QStringLiteral("asyncMakeCall CallID:%1").arg(static_cast<int>(token & 0xffffffff)));
    // An engine that is not running refuses the call at once and will never report it: the call's end is
    // reported here, so that the call manager hears of it as of any other failed call.
    if (info.callState == ES_CALL_STATE_ENDED)
        processSdkCallStatusChange(info);
    return token;
}

void SDKManager::asyncAnswerCall()
{
    // Works on a copy, so the lock is not held during the usage report and the engine call. Its
    // configuration carries the callback pointers that processSdkCallStatusChange filled in when
    // the call came in.
    const EngineSdkCallInformation call = currentCall();
    const auto& c = call.callConfiguration;
    // The remote number comes first because the other side is the caller here.
    OLBIReportCallProcess(QString::fromStdString(c.remoteAccountId), QString::fromStdString(c.localAccountId),
                          mediaKind(c.mainVideoChannelEnabled), QString::fromStdString(call.callSessionId),
                          QStringLiteral("CallAnswer"));
    EngineSdk_AnswerCall(c);
}

void SDKManager::asyncHangup()
{
    // Leaves the stored call as it is; its state moves on when the engine's report reaches
    // processSdkCallStatusChange.
    EngineSdk_EndCall(currentCall().callConfiguration.callLocalToken, nullptr);
}

// Takes a token rather than using the stored call, because a newcomer arriving during another call
// is not stored.
void SDKManager::asyncRejectCallBusy(qint64 token)
{
    EngineSdk_RejectCallBusy(token);
}

// Returns a copy made under the lock, so that callers can use it, and call the engine with it,
// without holding the mutex. The state may have moved on by then, and the callback pointers in the
// copy are good only until the call's end has been processed.
EngineSdkCallInformation SDKManager::currentCall() const
{
    std::lock_guard lock(m_callMutex);
    return *m_engineCallInfo;
}

bool SDKManager::isTalking() const
{
    std::lock_guard lock(m_callMutex);
    // Token 0 stands for no call, so a state left over beside it does not count.
    return m_engineCallInfo->callConfiguration.callLocalToken != 0 && m_engineCallInfo->callState == ES_CALL_STATE_CONNECTED;
}

// True from placing or ringing until the call connects or ends. Connected is left out, so
// isTalking and isCalling are not both true for the same stored state.
bool SDKManager::isCalling() const
{
    std::lock_guard lock(m_callMutex);
    const int s = m_engineCallInfo->callState;
    return m_engineCallInfo->callConfiguration.callLocalToken != 0 &&
           (s == ES_CALL_STATE_NULL || s == ES_CALL_STATE_INCOMING || s == ES_CALL_STATE_CALLING ||
            s == ES_CALL_STATE_RINGBACK);
}

// Takes each call report through fixed steps: store it, unless another call is in progress, then
// refuse a newcomer, log, send the usage report, tell the sink, and last release the callbacks of
// an ended call. asyncMakeCall also comes here directly for a call refused at once.
void SDKManager::processSdkCallStatusChange(const EngineSdkCallInformation& info)
{
    const std::int64_t token = info.callConfiguration.callLocalToken;
    // Decided under the lock and acted on after it, so that the engine and the sink are not called
    // with m_callMutex held; a sink may ask for currentCall() in turn.
    bool endAtOnce = false;
    {
        std::lock_guard lock(m_callMutex);
        const EngineSdkCallInformation& stored = *m_engineCallInfo;
        // A stored call blocks others while it has a token, the token differs and its state is in
        // progress. With call 5 connected, an incoming call 7 is refused and 5 stays stored; once
        // 5 has ended, a report for 7 replaces it.
        const bool otherCallBusy = stored.callConfiguration.callLocalToken != 0 &&
                                   stored.callConfiguration.callLocalToken != token && inProgress(stored.callState);
        if (otherCallBusy) {
            // The call in progress keeps answer and hang-up; a newcomer ringing here is ended at once.
            endAtOnce = info.callState == ES_CALL_STATE_INCOMING;
        } else {
            *m_engineCallInfo = info;
            // The callbacks the answer will carry: the bridge's own, filed under the call's token.
            if (info.callState == ES_CALL_STATE_INCOMING && !m_callCallbacks.count(token)) {
                // Made once for a token: a repeated incoming report takes the branch below, since
                // new objects would free the ones whose addresses may already be with the engine.
                auto callbacks = std::make_shared<CallCallbacks>();
                m_engineCallInfo->callConfiguration.callCallback = &callbacks->call;
                m_engineCallInfo->callConfiguration.mainVideoCallback = &callbacks->video;
                m_engineCallInfo->callConfiguration.biExceptionCallback = &callbacks->bi;
                m_callCallbacks[token] = std::move(callbacks);
            } else if (auto it = m_callCallbacks.find(token); it != m_callCallbacks.end()) {
                // Storing the report has just overwritten these pointers with whatever the engine
                // sent, so they are set again from the filed objects.
                m_engineCallInfo->callConfiguration.callCallback = &it->second->call;
                m_engineCallInfo->callConfiguration.mainVideoCallback = &it->second->video;
                m_engineCallInfo->callConfiguration.biExceptionCallback = &it->second->bi;
            }
        }
    }
    if (endAtOnce) {
        // Refused busy (486), so that the caller hears busy rather than a declined call.
        OLLog(OLLogLevelInfo, QStringLiteral("通话中，挂断新来电 id:%1").arg(static_cast<int>(token & 0xffffffff)));
        // The report still goes on below, to the usage report and the sink, as an incoming call.
        EngineSdk_RejectCallBusy(token);
    }

    auto callInfo = std::make_shared<OLCallInfo>();
    callInfo->setCallID(token);
    callInfo->setWithVideo(info.callConfiguration.mainVideoChannelEnabled);
    callInfo->setRandomCall(info.callConfiguration.randomCall == 1);
    callInfo->setLocalNumber(QString::fromStdString(info.callConfiguration.localAccountId));
    callInfo->setRemoteNumber(QString::fromStdString(info.callConfiguration.remoteAccountId));
    callInfo->setCallStatus(getCallStatus(info.callState, info.callEndReason));
    if (info.callState == ES_CALL_STATE_CONNECTED && !endAtOnce)
        API_SetLoundspeakerStatus();
    OLLog(OLLogLevelInfo, QStringLiteral("CallStatusChange[%1, %2], id:%3, status:%4, endreason:%5")
                              .arg(callInfo->localNumber(), callInfo->remoteNumber())
                              .arg(static_cast<int>(token & 0xffffffff))
                              .arg(info.callState)
                              .arg(info.callEndReason));
    logAndTraceCallStatusWithSessionId(info.callSessionId.empty() ? QString() : QString::fromStdString(info.callSessionId),
                                       *callInfo, info.callResultReport);
    // Statuses up to 5 go out as success without an error, which includes 5, the ordinary end.
    // From 6 on the sink gets false and an error; that error lives on this stack, so the sink must
    // copy what it wants to keep.
    const int status = callInfo->callStatus();
    OLCallEventSink* sink = callEventSink();
    if (sink && status >= 0 && status <= 21) {
        if (status <= 5) {
            sink->doCallStatusChange(callInfo, true, nullptr);
        } else {
            const OLError error = callStatusError(status);
            sink->doCallStatusChange(callInfo, false, &error);
        }
    }
    // The engine calls none of a call's callbacks after reporting its end.
    if (info.callState == ES_CALL_STATE_ENDED)
        releaseCallCallbacks(token);
}

// Sends the usage events for one status. Statuses 1 to 5 and 21 have their own events and return
// from the switch; the rest go on to the failure table at the end.
void SDKManager::logAndTraceCallStatusWithSessionId(const QString& sessionId, const OLCallInfo& info,
                                                    const EngineSdkCallResultReport& r)
{
    const QString kind = mediaKind(info.withVideo());
    const QString local = info.localNumber(), remote = info.remoteNumber();
    switch (info.callStatus()) {
    case 1:
        // An incoming call was placed by the remote side, so the numbers change places compared
        // with the cases below.
        OLBIReportCallProcess(remote, local, kind, sessionId, QStringLiteral("Arrive"));
        return;
    case 2:
        OLBIReportCallProcess(local, remote, kind, sessionId, QStringLiteral("Invite"));
        return;
    case 3:
        OLBIReportCallProcess(local, remote, kind, sessionId, QStringLiteral("KnowArrive"));
        return;
    case 4:
        OLBIReportCallProcess(local, remote, kind, sessionId, QStringLiteral("CallOk"));
        return;
    case 21:
        OLBIReportCallProcess(local, remote, kind, sessionId, QStringLiteral("CallDrop"));
        return;
    case 5:
        // The figures of the whole call go out after an ordinary end, status 5; a dropped call,
        // 21, sends its one event and none of these. The %f format writes six decimals, so 15
        // becomes 15.000000.
        OLBIReportCallQuality(QStringLiteral("VIDEO_FPS"), sessionId, QString::asprintf("%f", r.avgRemoteVideoFps));
        OLBIReportCallQuality(QStringLiteral("VIDEO_CODEC"), sessionId, QString::asprintf("%ld", r.avgRemoteVideoBitrate));
        OLBIReportCallQuality(QStringLiteral("VOICE_DELAY"), sessionId, QString::number(r.maxAudioDelayMs));
        OLBIReportCallQuality(QStringLiteral("VIDEO_DELAY"), sessionId, QString::number(r.maxVideoDelayMs));
        OLBIReportCallQuality(QStringLiteral("LOST_FPS"), sessionId, QString::number(r.lowFpsTimes));
        OLBIReportCallQuality(QStringLiteral("VIDEO_LOST_PACKAGE"), sessionId, QString::asprintf("%f", r.videoLossRate));
        OLBIReportCallQuality(QStringLiteral("VOICE_LOST_PACKAGE"), sessionId, QString::asprintf("%f", r.audioLossRate));
        OLBIReportCallQualityRT(QStringLiteral("VIDEO_RES"), QString::fromStdString(r.resolutionComposition), sessionId);
        // Durations in milliseconds joined by a colon: 60000 in landscape and 5000 in portrait
        // give 60000:5000.
        OLBIReportCallQualityRT(QStringLiteral("VIDEO_SCREEN_MODE"),
                                QStringLiteral("%1:%2").arg(r.landscapeMs).arg(r.portraitMs), sessionId);
        // Both items carry the same three durations.
        for (const char* item : {"VIDEO_LISTEN", "VOICE_LISTEN"})
            OLBIReportCallQualityRT(QString::fromLatin1(item),
                                    QStringLiteral("%1:%2:%3").arg(r.loudspeakerMs).arg(r.earphoneMs).arg(r.smallSpeakerMs),
                                    sessionId);
        OLBIReportCallQualityRT(QStringLiteral("VIDEO_CAMERA"),
                                QStringLiteral("%1:%2").arg(r.cameraOnMs).arg(r.cameraOffMs), sessionId);
        OLBIReportCallQualityRT(QStringLiteral("VIDEO_MAC"), QStringLiteral("%1:%2").arg(r.micOnMs).arg(r.micOffMs),
                                sessionId);
        return;
    default:
        break;
    }
    // Failure codes by app status, not by engine end reason: a busy callee is end reason 15,
    // status 13, and so CF006. A status without a row, such as 9 or 12, sends no failure event.
    static const std::pair<int, const char*> fails[] = {{7, "CF007"},  {8, "CF001"},  {10, "CF004"}, {11, "CF002"},
                                                        {13, "CF006"}, {14, "CF005"}, {17, "CF003"}};
    for (const auto& [status, code] : fails)
        if (status == info.callStatus())
            OLBIReportCallFail(sessionId, QString::fromLatin1(code));
}

void SDKManager::processSdkNetworkQualityIndication(int level)
{
    // The sink is called on the thread that brought the report, so it must move to the main thread
    // itself before touching the interface.
    if (OLCallEventSink* sink = callEventSink())
        sink->doNetworkIndication(level);
}

void SDKManager::processSdkWaitWackupTimeout(const QString& sipCallId, int reasonInt, const QString& calleeNum)
{
    OLLog(OLLogLevelInfo, QStringLiteral("processSdkWaitWackupTimeout。"));
    // The strings are captured by value because the work runs later on the main thread, after the
    // arguments of this call may be gone.
    ol::runOnMain(this, [this, sipCallId, reasonInt, calleeNum] { asyncReportCallStatus(sipCallId, reasonInt, calleeNum); });
}

// Posts the missed wake-up with the account's token as a form. The outcome goes to the log and
// nowhere else: a failed report is not repeated and the caller is not told.
void SDKManager::asyncReportCallStatus(const QString& sipCallId, int reasonInt, const QString& calleeNum)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步上报未读消息。"));
    const OLFormFields fields = {{QStringLiteral("token"), m_account->token()},
                                 {QStringLiteral("callId"), sipCallId},
                                 {QStringLiteral("friendMobile"), calleeNum},
                                 {QStringLiteral("reasonInt"), QString::number(reasonInt)}};
    OLError error;
    const bool sent = OLPostForm(
        this, QStringLiteral("ReportCallStatus"), fields, {},
        [](const OLFormReply& reply) {
            // The checks go from the transport inwards: a body is parsed when the transfer worked,
            // and searched for an error when it is a JSON object. The presence of error_code alone
            // marks a failure; its value is just logged. The lambda captures nothing, so the reply
            // does not need the bridge.
            if (reply.transportError) {
                OLLog(OLLogLevelError, QStringLiteral("未接上报失败: %1").arg(reply.transportError.code()));
                return;
            }
            const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
            if (!doc.isObject()) {
                OLLog(OLLogLevelError, QStringLiteral("解析未接上报json失败."));
                return;
            }
            if (doc.object().contains(QLatin1String("error_code"))) {
                // Going through a variant prints the code whether the server sends it as a number
                // or as a string; QJsonValue::toString would give an empty string for a number.
                OLLog(OLLogLevelError, QStringLiteral("未接上报失败: %1").arg(doc.object().value(QLatin1String("error_code")).toVariant().toString()));
                return;
            }
            OLLog(OLLogLevelInfo, QStringLiteral("数据上报信息成功。"));
        },
        0, &error);
    if (!sent)
        OLLog(OLLogLevelError, QStringLiteral("未接上报失败: 没有上报地址"));
}

void SDKManager::muteMic(bool mute)
{
    // Takes no call token: the setting is made on the media engine, not on the stored call.
    const int result = mediaengine_mute_mic(mute ? 1 : 0);
    std::printf("mediaengine_mute_mic(%d): %d\n", mute ? 1 : 0, result);
}

// The bridge does no audio routing of its own. It asks the sink, and without a sink the route
// stays as it is. processSdkCallStatusChange calls this when a call connects.
void SDKManager::API_SetLoundspeakerStatus()
{
    if (OLCallEventSink* sink = callEventSink())
        sink->routeToLoudspeaker();
}

void SDKManager::closeVideo(bool close)
{
    OLLog(OLLogLevelInfo, QStringLiteral("CloseVide:%1").arg(close ? 1 : 0));
    // The flag handed on is 1 for closing and 0 for opening the outgoing video.
    EngineSdk_SetTxVideo(currentCall().callConfiguration.callLocalToken, close ? 1 : 0);
}

// Converts one planar 4:2:0 frame, format code 2, to BGRA of the same size with rows packed
// without gaps. The data passes through padded copies in a scratch buffer. On false, dstBuf has
// not been written.
bool SDKManager::convertFormat(const _OLVideoDataInfo& info, std::uint8_t* dstBuf, int dstBufLen)
{
    const qint64 w = info.width, h = info.height;
    // Sides must be even because the two colour planes have half the width and height. The limit
    // of 16384 keeps the sizes within int: the largest output is 16384 * 16384 * 4 = 1073741824
    // bytes.
    if (info.format != 2 || !info.data || !dstBuf || w <= 0 || h <= 0 || w % 2 || h % 2 || w > 16384 || h > 16384)
        return false;
    // A 640x480 frame needs at least 460800 bytes in and 1228800 bytes out; longer buffers are
    // accepted.
    if (info.length < w * h * 3 / 2 || dstBufLen < w * h * 4)
        return false;
    // Source and target sizes are equal, so this changes the pixel format without scaling. The
    // context is made for each frame and must be freed below.
    SwsContext* ctx = lav::sws_getContext(int(w), int(h), AV_PIX_FMT_YUV420P, int(w), int(h), AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr);
    if (!ctx)
        return false;
    // swscale's vector code reads and writes whole blocks past the end of a row (and of the last one), so it
    // works on copies with padded rows and a spare row: neither the decoded frame nor the caller's buffer is
    // touched past its length.
    auto padded = [](qint64 bytes) { return (bytes + 63) / 64 * 64; };
    // Row lengths rounded up to 64 bytes for the three source planes and the BGRA output. Width
    // 642 gives 704, 384, 384 and 2624; width 640 is already a multiple and gives 640, 320, 320
    // and 2560.
    const qint64 strides[4] = {padded(w), padded(w / 2), padded(w / 2), padded(w * 4)};
    const qint64 rows[4] = {h + 1, h / 2 + 1, h / 2 + 1, h + 1};
    // One buffer for each thread, so conversions on different threads do not share it. Its memory
    // is kept between frames, and assign sizes and zeroes it again.
    thread_local std::vector<std::uint8_t> scratch;
    scratch.assign(std::size_t(strides[0] * rows[0] + 2 * strides[1] * rows[1] + strides[3] * rows[3]), 0);
    // The four planes lie one after another in the scratch buffer, each starting after the spare
    // row of the one before.
    std::uint8_t* planes[4] = {scratch.data()};
    for (int i = 1; i < 4; ++i)
        planes[i] = planes[i - 1] + strides[i - 1] * rows[i - 1];
    // The decoded planes follow each other without padding. At 640x480 the colour planes start at
    // bytes 307200 and 384000.
    const std::uint8_t* from[3] = {info.data, info.data + w * h, info.data + w * h + w * h / 4};
    const qint64 widths[3] = {w, w / 2, w / 2};
    // Copied row by row because the packed rows and the padded rows differ in length; one copy of
    // a whole plane would shift each row after the first when the width is not a multiple of 64.
    for (int i = 0; i < 3; ++i)
        for (qint64 r = 0; r < (i ? h / 2 : h); ++r)
            std::memcpy(planes[i] + r * strides[i], from[i] + r * widths[i], std::size_t(widths[i]));
    const std::uint8_t* src[3] = {planes[0], planes[1], planes[2]};
    const int srcStride[3] = {int(strides[0]), int(strides[1]), int(strides[2])};
    std::uint8_t* dst[1] = {planes[3]};
    const int dstStride[1] = {int(strides[3])};
    lav::sws_scale(ctx, src, srcStride, 0, int(h), dst, dstStride);
    lav::sws_freeContext(ctx);
    // Leaves the padding behind: exactly w * h * 4 bytes are written to dstBuf, and a longer
    // buffer keeps its remaining content.
    for (qint64 r = 0; r < h; ++r)
        std::memcpy(dstBuf + r * w * 4, planes[3] + r * strides[3], std::size_t(w * 4));
    return true;
}

// Sends a camera frame while the stored call is connected and drops it otherwise, so the camera
// may run before and after a call. Frames without data, without a size or with rows shorter than
// four bytes a pixel are dropped too.
void SDKManager::transferVideoDataToEngine(const OLVideoFrameBGRA& frame, int rotate)
{
    const EngineSdkCallInformation call = currentCall();
    if (call.callState != ES_CALL_STATE_CONNECTED || !frame.bytes || frame.width <= 0 || frame.height <= 0 ||
        frame.stride < frame.width * 4)
        return;
    // The length counts row padding: 640x480 with a stride of 2624 is sent as 1259520 bytes.
    EngineSdk_MainVideoDataSend(call, EngineSdkVideoPixelFormat_BGRA, frame.width, frame.height,
                                static_cast<std::int8_t>(rotate), frame.bytes, frame.stride * frame.height);
}

void SDKManager::sendConfigAppInfo(int rotate, bool frontCamera)
{
    // Large enough for the text: with the longest int for the rotation it takes 79 characters and
    // the ending zero.
    char json[128];
    std::snprintf(json, sizeof json, "{\"type\":301,\"info\":{\"devicetype\":%d,\"camera\":%d,\"facing\":%d,\"rotate\":%d}}",
                  3, 1, frontCamera ? 1 : 0, rotate);
    EngineSdk_SendAppInfo(currentCall(), json);
}

// Wraps the engine's frame for the sink without copying the pixels. The sink runs on the decoding
// thread before this returns and must copy what it needs later. The format is translated first, so
// the sink sees video manager codes, with 0 for a format that has none.
void SDKManager::onMainVideoChannelDataReceived(int pixelFormat, int width, int height, int rotation,
                                                const std::uint8_t* data, int length)
{
    OLVideoSink* sink = videoSink();
    if (!sink)
        return;
    _OLVideoDataInfo info;
    info.width = width;
    info.height = height;
    info.rotation = rotation;
    info.format = sdkbridge::videoManagerFormat(pixelFormat);
    info.data = data;
    info.length = length;
    sink->receiveEngineVideoData(info);
}

void SDKManager::onMainVideoChannelStateChange(const EngineSdkCallInformation& call)
{
    // The sink's argument means closed, hence false for state 1 and true for state 2. Other states
    // are ignored.
    if (call.mainVideoReceivingChannelState == 1) {
        OLLog(OLLogLevelInfo, QStringLiteral("Remote open video"));
        if (OLVideoSink* sink = videoSink())
            sink->receiveOpenCloseVideo(false);
    } else if (call.mainVideoReceivingChannelState == 2) {
        OLLog(OLLogLevelInfo, QStringLiteral("Remote close video"));
        if (OLVideoSink* sink = videoSink())
            sink->receiveOpenCloseVideo(true);
    }
}
