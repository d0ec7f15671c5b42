#pragma once
// One call-status report of the call manager: the call's id (the engine's call token), whether it has main
// video, the numbers and the call status (0 unknown, 1 incoming, 2 calling out, 3 ringing back,
// 4 connected, 5 ended normally, 6..21 ended with a failure).
#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <memory>

class OLCallInfo {
public:
    qint64 callID() const { return m_callID; }
    void setCallID(qint64 v) { m_callID = v; }
    bool withVideo() const { return m_withVideo; }
    void setWithVideo(bool v) { m_withVideo = v; }
    const QString& localNumber() const { return m_localNumber; }
    void setLocalNumber(const QString& v) { m_localNumber = v; }
    const QString& remoteNumber() const { return m_remoteNumber; }
    void setRemoteNumber(const QString& v) { m_remoteNumber = v; }
    int callStatus() const { return m_callStatus; }
    void setCallStatus(int v) { m_callStatus = v; }
    // The call was placed from random-call mode (its INVITE carried the "randomcall" flag).
    bool isRandomCall() const { return m_randomCall; }
    void setRandomCall(bool v) { m_randomCall = v; }

private:
    qint64 m_callID = -1;
    bool m_withVideo = false;
    QString m_localNumber;
    QString m_remoteNumber;
    int m_callStatus = 0;
    bool m_randomCall = false;
};

using OLCallInfoPtr = std::shared_ptr<OLCallInfo>;
Q_DECLARE_METATYPE(OLCallInfoPtr)

// The network quality level of the running call (1..3), the result of "ol.event.networkindication".
class OLNetworkIndicationArgs {
public:
    int indication() const { return m_indication; }
    void setIndication(int v) { m_indication = v; }

private:
    int m_indication = 0;
};

using OLNetworkIndicationArgsPtr = std::shared_ptr<OLNetworkIndicationArgs>;
Q_DECLARE_METATYPE(OLNetworkIndicationArgsPtr)
