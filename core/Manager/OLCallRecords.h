#pragma once
// The user's call records: every ended call (the peer's number, which way it went, when it started, how long the
// two talked, whether it was answered, missed or refused, audio or video), newest last. The call manager feeds it
// the call-status reports; the list is kept in the user's data folder as a keyed archive (written atomically, a
// damaged file reads as no records), loaded at sign-in.
//
// Threads: main thread only.
#include "Manager/Model/OLCallInfo.h"
#include "Utils/OLKeyedArchiver.h"

#include <QHash>
#include <QList>
#include <QString>

class OLCallRecord {
public:
    enum Outcome : int { Answered = 0, Missed = 1, Refused = 2 };

    const QString& peer() const { return m_peer; }
    void setPeer(const QString& v) { m_peer = v; }
    bool isOutgoing() const { return m_outgoing; }
    void setOutgoing(bool v) { m_outgoing = v; }
    // Milliseconds since 1970-01-01 UTC: when the call was placed or began to ring here.
    qint64 startAt() const { return m_startAt; }
    void setStartAt(qint64 v) { m_startAt = v; }
    // Seconds from the answer to the end (0 for a call nobody answered).
    qint64 talkSeconds() const { return m_talkSeconds; }
    void setTalkSeconds(qint64 v) { m_talkSeconds = v; }
    // Missed: nobody answered (here for an incoming call, at the peer for an outgoing one). Refused: declined, by
    // this user for an incoming call, by the peer for an outgoing one.
    Outcome outcome() const { return m_outcome; }
    void setOutcome(Outcome v) { m_outcome = v; }
    bool isVideo() const { return m_video; }
    void setVideo(bool v) { m_video = v; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);
    bool operator==(const OLCallRecord&) const = default;

private:
    QString m_peer;
    bool m_outgoing = false;
    qint64 m_startAt = 0;
    qint64 m_talkSeconds = 0;
    Outcome m_outcome = Missed;
    bool m_video = false;
};

class OLCallRecords {
public:
    // At most this many records are kept; older ones give way.
    static constexpr int kMaxRecords = 500;

    // One call-status report at NOWMS (milliseconds since 1970). Answers true when it ended a call, whose record
    // was then added.
    bool observe(const OLCallInfo& info, qint64 nowMs);
    // This user declined the call of that id while it rang here.
    void markRefused(qint64 callID);
    // This user hung up the ringing incoming call (if one rings): it is recorded as refused.
    void markRingingRefused();

    const QList<OLCallRecord>& records() const { return m_records; }
    // Removes the records at those positions of records() (positions outside it are passed over).
    void removeAt(QList<int> positions);
    void clear();

    // Load answers false (and keeps the records) when the file is missing or damaged.
    bool load(const QString& path);
    bool save(const QString& path) const;

private:
    struct Running {
        OLCallRecord record;
        qint64 connectedAt = 0;
        bool refused = false;
    };
    QHash<qint64, Running> m_running;
    QList<OLCallRecord> m_records;
};
