#pragma once
// One received SIP MESSAGE as the engine bridge hands it to the notice routing: content type, body, message
// id (Call-ID followed by the CSeq number), sender, destination and service time. Built on the engine's
// event thread, read once on the main thread; never changed after the hand-over.
#include <QString>
#include <QtGlobal>
#include <memory>

class OLOriginalSipNotice {
public:
    const QString& type() const { return m_type; }
    void setType(const QString& v) { m_type = v; }
    const QString& body() const { return m_body; }
    void setBody(const QString& v) { m_body = v; }
    const QString& messageTid() const { return m_messageTid; }
    void setMessageTid(const QString& v) { m_messageTid = v; }
    const QString& fromUserId() const { return m_fromUserId; }
    void setFromUserId(const QString& v) { m_fromUserId = v; }
    // Milliseconds since 1970 on the service's clock.
    qint64 serverTime() const { return m_serverTime; }
    void setServerTime(qint64 v) { m_serverTime = v; }
    // The receiver's user id, or "gp_" and a group id.
    const QString& destId() const { return m_destId; }
    void setDestId(const QString& v) { m_destId = v; }

private:
    QString m_type;
    QString m_body;
    QString m_messageTid;
    QString m_fromUserId;
    qint64 m_serverTime = 0;
    QString m_destId;
};

using OLOriginalSipNoticePtr = std::shared_ptr<OLOriginalSipNotice>;
