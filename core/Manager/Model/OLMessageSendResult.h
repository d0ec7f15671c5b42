#pragma once
// The delivery result of one SIP MESSAGE this client sent, as the engine bridge hands it to the message
// manager. localId is the engine's number of the message ("%d"), the key of the sender's pending pool.
#include <QString>
#include <QtGlobal>
#include <memory>

class OLMessageSendResult {
public:
    const QString& localId() const { return m_localId; }
    void setLocalId(const QString& v) { m_localId = v; }
    // Call-ID followed by the CSeq number of the answer; empty when no answer arrived.
    const QString& messageTid() const { return m_messageTid; }
    void setMessageTid(const QString& v) { m_messageTid = v; }
    // The answer's "Timestamp" (milliseconds since 1970); 0 when none.
    qint64 serverTime() const { return m_serverTime; }
    void setServerTime(qint64 v) { m_serverTime = v; }
    // The peer's user id, or "gp_" and a group id.
    const QString& mobile() const { return m_mobile; }
    void setMobile(const QString& v) { m_mobile = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    bool isSuccess() const { return m_isSuccess; }
    void setIsSuccess(bool v) { m_isSuccess = v; }
    // The answer's reason phrase ("not online", "ERROR_00222"...).
    const QString& reason() const { return m_reason; }
    void setReason(const QString& v) { m_reason = v; }

private:
    QString m_localId;
    QString m_messageTid;
    qint64 m_serverTime = 0;
    QString m_mobile;
    QString m_content;
    bool m_isSuccess = false;
    QString m_reason;
};

using OLMessageSendResultPtr = std::shared_ptr<OLMessageSendResult>;
