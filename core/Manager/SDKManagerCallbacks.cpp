/*
 * Passes the engine's reports to the bridge currently registered, and keeps the registry that
 * decides which bridge that is. A report enters through a callback object, takes the registry lock
 * shared in withBridge and runs the matching SDKManager method before it returns to the engine.
 * Registering or clearing a bridge takes the same lock exclusively, so it waits until running
 * reports have left the bridge. Usage exceptions skip the bridge and go straight to the usage
 * report.
 */
#include "Manager/SDKManagerCallbacks.h"

#include "Base/OLLog.h"
#include "Manager/SDKManager.h"
#include "Utils/OLBIData.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

// Shared by running reports, exclusive for a change of bridge. Code reached from a report must not
// set or clear the bridge on the same thread: it would wait for its own shared lock.
std::shared_mutex g_bridgeMutex;
SDKManager* g_bridge = nullptr;
// Ordered from oldest to latest; the current bridge is not in the list.
std::vector<SDKManager*> g_earlierBridges; // a bridge that goes away hands the reports back to these
std::atomic<int> g_frameIndex{0};

// Runs fn with the current bridge; reports arriving without one are dropped.
template <class F>
void withBridge(F fn)
{
    std::shared_lock lock(g_bridgeMutex);
    if (g_bridge)
        fn(*g_bridge);
}

} // namespace

namespace sdkbridge {

void setCurrentBridge(SDKManager* bridge)
{
    std::unique_lock lock(g_bridgeMutex);
    if (g_bridge == bridge)
        return;
    // Keeps a bridge from being listed twice. With A listed and B current, setting A empties the
    // list, then files B and makes A current.
    std::erase(g_earlierBridges, bridge);
    if (g_bridge)
        g_earlierBridges.push_back(g_bridge);
    g_bridge = bridge;
}

void clearCurrentBridge(SDKManager* bridge)
{
    std::unique_lock lock(g_bridgeMutex);
    // Done before the test below, so that a bridge which is not current also leaves the list and
    // cannot be brought back after it is gone.
    std::erase(g_earlierBridges, bridge);
    if (g_bridge != bridge)
        return;
    g_bridge = nullptr;
    if (!g_earlierBridges.empty()) {
        g_bridge = g_earlierBridges.back();
        g_earlierBridges.pop_back();
    }
}

int videoManagerFormat(int enginePixelFormat)
{
    // Unlisted formats become 0. Engine format 6 becomes 2, the one code SDKManager::convertFormat
    // accepts.
    switch (enginePixelFormat) {
    case 2:
        return 4;
    case 3:
        return 5;
    case 4:
        return 1;
    case 6:
        return 2;
    case 9:
        return 3;
    default:
        return 0;
    }
}

const char* exceptionText(int code)
{
    static const char* const texts[] = {"CE001", "CE002", "CE003", "CE004", "CE005", "C006", "C007"};
    return code >= 0 && code < 7 ? texts[code] : nullptr;
}

int frameIndex() { return g_frameIndex.load(); }

} // namespace sdkbridge

// ---- engine ----

CSdkEngineCallback* CSdkEngineCallback::instance()
{
    // Never deleted, so the pointer stays valid for engine threads during process exit.
    static CSdkEngineCallback* callback = new CSdkEngineCallback();
    return callback;
}

void CSdkEngineCallback::onEngineStateChange(const EngineSdkEngineInformation& info)
{
    withBridge([&](SDKManager& b) { b.onEngineStateChange(info.engineState); });
}

void CSdkEngineCallback::onAccountStateChange(const EngineSdkAccountInformation& info)
{
    withBridge([&](SDKManager& b) { b.onAccountStateChange(info); });
}

void CSdkEngineCallback::onCallStateChange(const EngineSdkCallInformation& info)
{
    withBridge([&](SDKManager& b) { b.processSdkCallStatusChange(info); });
}

// ---- account ----

CAccountCallback* CAccountCallback::instance()
{
    static CAccountCallback* callback = new CAccountCallback();
    return callback;
}

void CAccountCallback::onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char* messageTid,
                                                 const char* serverTime, const char* sender, const char* destination,
                                                 const char* contentType, const char* body)
{
    withBridge([&](SDKManager& b) {
        b.onInstanceMessageReceived(messageTid, serverTime, sender, destination, contentType, body);
    });
}

void CAccountCallback::onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int localId,
                                                        const char* messageTid, const char* serverTime,
                                                        const char* mobile, const char*, const char* content,
                                                        bool success, const char* reason, EngineSdkMsgSender)
{
    withBridge([&](SDKManager& b) {
        b.onInstanceMessageDeliveredResult(localId, messageTid, serverTime, mobile, content, success, reason);
    });
}

// ---- call ----

void CSdkCallCallback::onNetworkQualityIndication(const EngineSdkCallInformation&, int level)
{
    // Levels 1 to 3 go to the usage report even without a bridge; the bridge gets every level,
    // these included.
    if (level >= 1 && level <= 3)
        OLBIReportNetworkBad(QString::number(level));
    withBridge([&](SDKManager& b) { b.processSdkNetworkQualityIndication(level); });
}

void CSdkCallCallback::onWaitWakeupTimeout(const char*, const char* calleeNumber, const char* sipCallId)
{
    // A null string from the engine is read as empty.
    const QString callee = QString::fromUtf8(calleeNumber ? calleeNumber : "");
    const QString callId = QString::fromUtf8(sipCallId ? sipCallId : "");
    withBridge([&](SDKManager& b) { b.processSdkWaitWackupTimeout(callId, 1, callee); });
}

// ---- video ----

void CVideoCallBack::onMainVideoChannelDataReceived(const EngineSdkCallInformation&, int pixelFormat, int width,
                                                    int height, std::int8_t rotation, const std::uint8_t* data,
                                                    int length)
{
    // fetch_add returns the count before this frame, so frames 0, 150 and 300 are logged. Frames
    // count even when no bridge takes them.
    if (g_frameIndex.fetch_add(1) % 150 == 0)
        OLLog(OLLogLevelInfo, QStringLiteral("Receive video data"));
    withBridge([&](SDKManager& b) { b.onMainVideoChannelDataReceived(pixelFormat, width, height, rotation, data, length); });
}

void CVideoCallBack::onMainVideoChannelStateChange(const EngineSdkCallInformation& call)
{
    withBridge([&](SDKManager& b) { b.onMainVideoChannelStateChange(call); });
}

// ---- usage exceptions ----

void CBiExceptionCallback::onBiException(const EngineSdkCallInformation& call, int code)
{
    // A code outside 0 to 6 has no text and is not reported.
    if (const char* text = sdkbridge::exceptionText(code))
        OLBIReportCallException(QString::fromStdString(call.callSessionId), QString::fromLatin1(text), QString());
}
