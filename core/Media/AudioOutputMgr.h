#pragma once
// Moves sound between the loudspeaker and the earpiece. In automatic mode (while a voice message plays, and on
// the call and chat screens) the proximity sensor decides: near the ear means earpiece, away means loudspeaker.
// Closing the mode while the device is at the ear waits until it leaves the ear, selects the loudspeaker, then
// ends the mode. Runs on the main thread.
#include "Media/OLAudioDevices.h"

class AudioOutputMgr {
public:
    // The process's instance; its devices are set by the application (setDevices) before first use.
    static AudioOutputMgr* getInstance();

    AudioOutputMgr() = default;
    AudioOutputMgr(OLAudioSession* session, OLProximitySensor* proximity) { setDevices(session, proximity); }
    AudioOutputMgr(const AudioOutputMgr&) = delete;
    AudioOutputMgr& operator=(const AudioOutputMgr&) = delete;
    ~AudioOutputMgr();

    void setDevices(OLAudioSession* session, OLProximitySensor* proximity);

    void openAutoSwitchMode();
    void closeAutoSwitchMode();
    void proximityStateChanged(bool near);
    void switchToSpeaker(bool speaker);
    void openProximitySensor();
    void closeProximitySensor();
    // True when the device has a proximity sensor (monitoring can be turned on).
    bool isAutoSwitchEnabled();

    bool switchMode() const { return m_switchMode; }
    bool willClose() const { return m_willClose; }

private:
    OLAudioSession* m_session = nullptr;
    OLProximitySensor* m_proximity = nullptr;
    bool m_switchMode = false;
    bool m_willClose = false;
};
