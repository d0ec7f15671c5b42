#pragma once
// One call or contact event with a person (a call out, in or missed, becoming friends, an invitation sent), as the
// call-records screen lists it. Nothing here writes records: the screen takes them from a record source; the
// calls come from the call manager's records.
#include "Utils/OLKeyedArchiver.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <limits>
#include <memory>

class OLCallRecord;

class OLConfluence {
public:
    // confluenceId and userId of a record that was never given one.
    static constexpr qint64 kUnset = std::numeric_limits<qint64>::min();
    // Kinds of record.
    enum : int { TypeOut = 0, TypeIn = 2, TypeMissed = 3, TypeFriends = 4, TypeInvited = 5 };

    qint64 confluenceId() const { return m_confluenceId; }
    void setConfluenceId(qint64 v) { m_confluenceId = v; }
    qint64 userId() const { return m_userId; }
    void setUserId(qint64 v) { m_userId = v; }
    const QString& friendMobile() const { return m_friendMobile; }
    void setFriendMobile(const QString& v) { m_friendMobile = v; }
    qint64 duration() const { return m_duration; }
    void setDuration(qint64 v) { m_duration = v; }
    // Milliseconds since 1970-01-01 UTC.
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    int recordType() const { return m_recordType; }
    void setRecordType(int v) { m_recordType = v; }

    // The row's picture and text of a kind (an unknown kind: the invitation picture and no text).
    static QString typePicture(int recordType);
    static QString typeText(int recordType);

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

    // The signed-in user's ended calls as records (out, in when answered here, else missed), in the call
    // manager's order; none without a call manager.
    static QList<std::shared_ptr<OLConfluence>> ofCallRecords();
    // The calls of CALLS with any of PEERS (a person's user id and mobile number), newest first; a record's
    // confluenceId is its call's position in CALLS.
    static QList<std::shared_ptr<OLConfluence>> ofCallRecords(const QList<OLCallRecord>& calls, const QStringList& peers);

private:
    qint64 m_confluenceId = kUnset;
    qint64 m_userId = kUnset;
    QString m_friendMobile;
    qint64 m_duration = 0;
    qint64 m_createAt = 0;
    int m_recordType = 0;
};

using OLConfluencePtr = std::shared_ptr<OLConfluence>;
