#pragma once
// One entry of the user's call and message history (a call out, in, missed or refused, a message, a welcome).
// Nothing here writes entries: the history screen takes them from a record source, by default the call manager's
// records of the signed-in user's calls.
#include "Utils/OLKeyedArchiver.h"

class OLCallRecord;

#include <QList>
#include <QString>
#include <limits>
#include <memory>

class OLHistory {
public:
    static constexpr qint64 kUnset = std::numeric_limits<qint64>::min();
    enum : int { TypeCall = 0, TypeAnswer = 2, TypeMissed = 3, TypeForbidden = 7, TypeMessage = 9, TypeWelcome = 100 };

    qint64 historyId() const { return m_historyId; }
    void setHistoryId(qint64 v) { m_historyId = v; }
    qint64 userId() const { return m_userId; }
    void setUserId(qint64 v) { m_userId = v; }
    // The person's number, which identifies them in the list.
    const QString& friendMobile() const { return m_friendMobile; }
    void setFriendMobile(const QString& v) { m_friendMobile = v; }
    int historyType() const { return m_historyType; }
    void setHistoryType(int v) { m_historyType = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    // Milliseconds since 1970.
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    int messageType() const { return m_messageType; }
    void setMessageType(int v) { m_messageType = v; }
    int unreadMessageCount() const { return m_unreadMessageCount; }
    void setUnreadMessageCount(int v) { m_unreadMessageCount = v; }
    const QString& messageTid() const { return m_messageTid; }
    void setMessageTid(const QString& v) { m_messageTid = v; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    // A decoded entry starts from zeros (a missing key reads as 0 or none), not from the creation values.
    void initWithCoder(const OLArchiveReader& coder);

    // Call records as entries (out, answered, missed, refused here), in their order; without CALLS, the signed-in
    // user's (the call manager's; none without one).
    static QList<std::shared_ptr<OLHistory>> ofCallRecords();
    static QList<std::shared_ptr<OLHistory>> ofCallRecords(const QList<OLCallRecord>& calls);
    // Removes the signed-in user's call records that gave the entries of those ids (ofCallRecords numbers them
    // from 1 in the records' order) and saves the rest.
    static void removeCallRecords(const QList<qint64>& historyIds);

private:
    qint64 m_historyId = kUnset;
    qint64 m_userId = kUnset;
    QString m_friendMobile;
    int m_historyType = 0;
    QString m_content;
    qint64 m_createAt = 0;
    int m_messageType = -1;
    int m_unreadMessageCount = 0;
    QString m_messageTid;
};

using OLHistoryPtr = std::shared_ptr<OLHistory>;
