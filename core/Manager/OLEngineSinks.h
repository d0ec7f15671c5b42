#pragma once
// Where the engine bridge (SDKManager) hands what the engine reports, one named interface per receiver: the call
// manager takes the call reports, the video manager the decoded frames and the peer's video state. Both are called
// on engine threads (the event thread; frames on the decoding thread): the call manager posts its events to main,
// the video manager keeps frames under its own lock.
#include <memory>

class OLCallInfo;
class OLError;
struct _OLVideoDataInfo;

class OLCallEventSink
{
public:
    virtual ~OLCallEventSink() = default;
    virtual void doCallStatusChange(const std::shared_ptr<OLCallInfo>& info, bool succeeded, const OLError* error) = 0;
    virtual void doNetworkIndication(int level) = 0;
    // The audio route to the loudspeaker when a call connects (by default nothing).
    virtual void routeToLoudspeaker() {}
};

class OLVideoSink
{
public:
    virtual ~OLVideoSink() = default;
    virtual void receiveEngineVideoData(const _OLVideoDataInfo& info) = 0;
    // The peer opened (false) or closed (true) its video.
    virtual void receiveOpenCloseVideo(bool closed) = 0;
};
