/*
 * Converts the call manager's records into the form the call-records screen lists, and gives each
 * kind its picture and text. Both conversions share one helper for the common fields; they differ
 * in filtering, order and whether a record gets an id. A record can also be written to a keyed
 * archive and read back.
 */
#include "OLConfluence.h"

#include "Base/OLFactory.h"
#include "Manager/OLCallManager.h"

namespace {
// Leaves confluenceId and userId at kUnset; a caller that needs an id sets it afterwards.
OLConfluencePtr recordOf(const OLCallRecord& c)
{
    auto r = std::make_shared<OLConfluence>();
    r->setFriendMobile(c.peer());
    r->setCreateAt(c.startAt());
    r->setDuration(c.talkSeconds());
    // Direction is tested before outcome, so an outgoing call nobody answered is still TypeOut,
    // not TypeMissed.
    r->setRecordType(c.isOutgoing()                           ? OLConfluence::TypeOut
                     : c.outcome() == OLCallRecord::Answered ? OLConfluence::TypeIn
                                                              : OLConfluence::TypeMissed);
    return r;
}
} // namespace

QList<OLConfluencePtr> OLConfluence::ofCallRecords()
{
    QList<OLConfluencePtr> out;
    const OLCallManager* calls = OLFactory::GetInstance()->callManager();
    if (!calls)
        return out;
    for (const OLCallRecord& c : calls->callRecords())
        out.append(recordOf(c));
    return out;
}

QList<OLConfluencePtr> OLConfluence::ofCallRecords(const QList<OLCallRecord>& calls, const QStringList& peers)
{
    QList<OLConfluencePtr> out;
    // Walking backwards gives newest first only because CALLS is ordered oldest first. If calls 0
    // and 2 of three match, the result holds ids 2 and 0.
    for (qsizetype i = calls.size() - 1; i >= 0; --i) {
        // The empty check comes first so that a blank entry in PEERS, such as a lacking mobile
        // number, can't match calls without a peer.
        if (calls[i].peer().isEmpty() || !peers.contains(calls[i].peer()))
            continue;
        OLConfluencePtr r = recordOf(calls[i]);
        r->setConfluenceId(i);
        out.append(r);
    }
    return out;
}

QString OLConfluence::typePicture(int recordType)
{
    switch (recordType) {
    case TypeOut: return QStringLiteral("record_type_out");
    case TypeIn: return QStringLiteral("record_type_in");
    case TypeMissed: return QStringLiteral("record_type_unreceived");
    // TypeFriends and TypeInvited share this picture and are told apart by their text.
    default: return QStringLiteral("record_type_invite");
    }
}

QString OLConfluence::typeText(int recordType)
{
    switch (recordType) {
    case TypeOut: return QStringLiteral("呼出");
    case TypeIn: return QStringLiteral("呼入");
    case TypeMissed: return QStringLiteral("未接");
    case TypeFriends: return QStringLiteral("成为朋友");
    case TypeInvited: return QStringLiteral("邀请已发出");
    default: return QString();
    }
}

void OLConfluence::encodeWithCoder(OLArchiveWriter& coder) const
{
    // These keys are the stored format. Each must match its twin in initWithCoder in name and
    // integer width, and renaming one would leave that field unread in archives already written.
    coder.encodeInt64(QStringLiteral("confluence_id"), m_confluenceId);
    coder.encodeInt64(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("friend_mobile"), m_friendMobile);
    coder.encodeInt64(QStringLiteral("duration"), m_duration);
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
    coder.encodeInt(QStringLiteral("record_type"), m_recordType);
}

void OLConfluence::initWithCoder(const OLArchiveReader& coder)
{
    m_confluenceId = coder.decodeInt64(QStringLiteral("confluence_id"));
    m_userId = coder.decodeInt64(QStringLiteral("user_id"));
    m_friendMobile = coder.decodeString(QStringLiteral("friend_mobile"));
    m_duration = coder.decodeInt64(QStringLiteral("duration"));
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"));
    m_recordType = coder.decodeInt(QStringLiteral("record_type"));
}
