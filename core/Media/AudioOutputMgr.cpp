/*
 * Lets the proximity sensor choose the sound route. Opening the mode installs a handler and turns
 * monitoring on; each change then reaches proximityStateChanged, which sets the route through the
 * session. A close requested at the ear is only noted in m_willClose and carried out by the next
 * "away" change. The flags have no lock and rely on the main thread.
 */
#include "Media/AudioOutputMgr.h"

#include "Base/OLLog.h"

AudioOutputMgr* AudioOutputMgr::getInstance()
{
    static AudioOutputMgr instance;
    return &instance;
}

AudioOutputMgr::~AudioOutputMgr()
{
    if (m_proximity)
        m_proximity->setChangeHandler({});
}

void AudioOutputMgr::setDevices(OLAudioSession* session, OLProximitySensor* proximity)
{
    // The old sensor's handler captures this object, so it is removed before the sensor is
    // forgotten.
    if (m_proximity && m_proximity != proximity)
        m_proximity->setChangeHandler({});
    m_session = session;
    m_proximity = proximity;
}

void AudioOutputMgr::openAutoSwitchMode()
{
    if (m_switchMode) {
        OLLog(OLLogLevelInfo, QStringLiteral("openAutoSwitchMode: already in open mode"));
        return;
    }
    m_switchMode = true;
    m_willClose = false;
    if (m_proximity) {
        m_proximity->setChangeHandler([this](bool near) { proximityStateChanged(near); });
        m_proximity->setMonitoring(true);
    }
    OLLog(OLLogLevelInfo, QStringLiteral("openAutoSwitchMode: sucs"));
}

void AudioOutputMgr::closeAutoSwitchMode()
{
    // Monitoring and the handler stay on here, since the change that completes the close arrives
    // through them. m_switchMode also stays true until then.
    if (m_proximity && m_proximity->monitoring() && m_proximity->isNear()) {
        m_willClose = true;
        OLLog(OLLogLevelInfo, QStringLiteral("closeAutoSwitchMode: close until proximity state == NO"));
        return;
    }
    if (!m_switchMode) {
        OLLog(OLLogLevelInfo, QStringLiteral("closeAutoSwitchMode: _switchMode == NO"));
        return;
    }
    m_switchMode = false;
    m_willClose = false;
    if (m_proximity) {
        m_proximity->setChangeHandler({});
        m_proximity->setMonitoring(false);
    }
    OLLog(OLLogLevelInfo, QStringLiteral("closeAutoSwitchMode: sucs"));
}

void AudioOutputMgr::proximityStateChanged(bool near)
{
    if (near) {
        OLLog(OLLogLevelInfo, QStringLiteral("proximityStateChanged, proximityState == YES"));
        switchToSpeaker(false);
        return;
    }
    OLLog(OLLogLevelInfo, QStringLiteral("proximityStateChanged, proximityState == NO"));
    // The loudspeaker is chosen before the mode ends, so the route is not left on the earpiece.
    // The repeated close goes through only if isNear() already answers false; otherwise it is
    // deferred again.
    switchToSpeaker(true);
    if (m_willClose) {
        OLLog(OLLogLevelInfo, QStringLiteral("proximityStateChanged, closeAutoSwitchMode"));
        closeAutoSwitchMode();
    }
}

// The route is changed by setting the play-and-record category again with the other default;
// without a session nothing happens.
void AudioOutputMgr::switchToSpeaker(bool speaker)
{
    if (m_session)
        m_session->setPlayAndRecord(speaker);
}

void AudioOutputMgr::openProximitySensor()
{
    if (m_proximity)
        m_proximity->setMonitoring(true);
}

void AudioOutputMgr::closeProximitySensor()
{
    if (m_proximity)
        m_proximity->setMonitoring(false);
}

// Finds out by trying: monitoring is turned on and read back, as it stays off without a sensor.
// The earlier setting is then restored, so an open mode keeps its monitoring.
bool AudioOutputMgr::isAutoSwitchEnabled()
{
    if (!m_proximity)
        return false;
    const bool was = m_proximity->monitoring();
    m_proximity->setMonitoring(true);
    const bool supported = m_proximity->monitoring();
    m_proximity->setMonitoring(was);
    return supported;
}
