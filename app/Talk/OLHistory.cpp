/*
 * Builds history entries from the call manager's records, removes records by entry id, and stores
 * and restores an entry under named keys. An entry's id is its record's place in the list plus
 * one, so ids fit only the list they were made from: after a removal the later records move up,
 * and the entries must be built again before their ids are used.
 */
#include "OLHistory.h"

#include "Base/OLFactory.h"
#include "Manager/OLCallManager.h"

QList<OLHistoryPtr> OLHistory::ofCallRecords()
{
    const OLCallManager* calls = OLFactory::GetInstance()->callManager();
    return calls ? ofCallRecords(calls->callRecords()) : QList<OLHistoryPtr>();
}

void OLHistory::removeCallRecords(const QList<qint64>& historyIds)
{
    OLCallManager* calls = OLFactory::GetInstance()->callManager();
    if (!calls)
        return;
    QList<int> positions;
    // Ids count from 1 and positions from 0: ids 1 and 3 remove the records at positions 0 and 2.
    for (qint64 id : historyIds)
        positions.append(int(id - 1));
    calls->removeCallRecords(positions);
}

QList<OLHistoryPtr> OLHistory::ofCallRecords(const QList<OLCallRecord>& calls)
{
    QList<OLHistoryPtr> out;
    qint64 id = 0;
    for (const OLCallRecord& c : calls) {
        auto h = std::make_shared<OLHistory>();
        h->setHistoryId(++id);
        h->setFriendMobile(c.peer());
        h->setCreateAt(c.startAt());
        // The direction is tested first, so a call out gets TypeCall whatever its outcome. An
        // incoming call that was neither answered nor refused counts as missed.
        if (c.isOutgoing())
            h->setHistoryType(TypeCall);
        else if (c.outcome() == OLCallRecord::Answered)
            h->setHistoryType(TypeAnswer);
        else
            h->setHistoryType(c.outcome() == OLCallRecord::Refused ? TypeForbidden : TypeMissed);
        out.append(h);
    }
    return out;
}

void OLHistory::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeInt64(QStringLiteral("history_id"), m_historyId);
    coder.encodeInt64(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("friend_mobile"), m_friendMobile);
    coder.encodeInt(QStringLiteral("history_type"), m_historyType);
    coder.encodeString(QStringLiteral("content"), m_content);
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
    coder.encodeInt(QStringLiteral("message_type"), m_messageType);
    coder.encodeInt(QStringLiteral("unread_message_count"), m_unreadMessageCount);
    coder.encodeString(QStringLiteral("message_tid"), m_messageTid);
}

// Must read the same keys and integer widths that encodeWithCoder writes; a key changed on one
// side only loses that field in stored entries.
void OLHistory::initWithCoder(const OLArchiveReader& coder)
{
    m_historyId = coder.decodeInt64(QStringLiteral("history_id"));
    m_userId = coder.decodeInt64(QStringLiteral("user_id"));
    m_friendMobile = coder.decodeString(QStringLiteral("friend_mobile"));
    m_historyType = coder.decodeInt(QStringLiteral("history_type"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"));
    m_messageType = coder.decodeInt(QStringLiteral("message_type"));
    m_unreadMessageCount = coder.decodeInt(QStringLiteral("unread_message_count"));
    m_messageTid = coder.decodeString(QStringLiteral("message_tid"));
}
