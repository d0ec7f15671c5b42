/*
 * Parses the service's history of member points, archives single entries and keeps the process's
 * cached list. Parsed lists reach the cache through addMemberPointsList, which either takes over a
 * new list or appends a further page. Both ways compare entries by memberPointId, and the total
 * score is set separately from the entries.
 */
#include "Manager/Model/OLMemberPoint.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QSet>

namespace {
using P = OLJsonParser;
// Archive keys, shared by encoding and decoding so that the two cannot drift apart. Changing a
// text leaves the values stored under the old key unread.
const QString kId = QStringLiteral("member_point_id");
const QString kUserId = QStringLiteral("user_id");
const QString kInviteUserId = QStringLiteral("invite_user_id");
const QString kInviteUserName = QStringLiteral("invite_user_name");
const QString kInviteUserPortrait = QStringLiteral("invite_user_portrait");
const QString kType = QStringLiteral("type");
const QString kScore = QStringLiteral("score");
const QString kCreateTime = QStringLiteral("create_time");

// Reads the id as a 64-bit number and formats it as decimal text, so the same id gives the same
// text wherever it is compared. Entries without an id share one text and therefore count as the
// same entry in the cache.
QString idText(const QJsonObject& d, const char* key)
{
    return QString::number(P::int64ValueInDictionary(d, QLatin1String(key)));
}
} // namespace

void OLMemberPoint::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeString(kId, m_memberPointId);
    c.encodeString(kUserId, m_userId);
    c.encodeString(kInviteUserId, m_inviteUserId);
    c.encodeString(kInviteUserName, m_inviteUserName);
    c.encodeString(kInviteUserPortrait, m_inviteUserPortrait);
    c.encodeInt(kType, m_type);
    c.encodeInt64(kScore, m_score);
    c.encodeInt64(kCreateTime, m_createTime);
}

void OLMemberPoint::initWithCoder(const OLArchiveReader& c)
{
    m_memberPointId = c.decodeString(kId);
    m_userId = c.decodeString(kUserId);
    m_inviteUserId = c.decodeString(kInviteUserId);
    m_inviteUserName = c.decodeString(kInviteUserName);
    m_inviteUserPortrait = c.decodeString(kInviteUserPortrait);
    m_type = c.decodeInt(kType);
    m_score = c.decodeInt64(kScore);
    m_createTime = c.decodeInt64(kCreateTime);
}

OLMemberPointsList* OLMemberPointsList::getInstance()
{
    // Created on the first call and kept until the process ends; callers get a plain pointer and
    // must not delete it.
    static OLMemberPointsList instance;
    return &instance;
}

OLMemberPointPtr OLMemberPointsList::parseMemberPointInDictionary(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject d = value.toObject();
    auto p = std::make_shared<OLMemberPoint>();
    p->setMemberPointId(idText(d, "id"));
    p->setUserId(idText(d, "userId"));
    p->setInviteUserId(idText(d, "inviteUser"));
    p->setInviteUserName(P::stringValueInDictionary(d, QStringLiteral("inviteUserName")));
    p->setInviteUserPortrait(P::stringValueInDictionary(d, QStringLiteral("inviteUserPic")));
    // Stores the converted type, so code working with the record compares against the app's type
    // numbers and not the service's.
    p->setType(OLLibUtils::converMemberPointType(P::intValueInDictionary(d, QStringLiteral("type"))));
    p->setScore(P::int64ValueInDictionary(d, QStringLiteral("score")));
    p->setCreateTime(P::int64ValueInDictionary(d, QStringLiteral("createTime")));
    return p;
}

QList<OLMemberPointPtr> OLMemberPointsList::parseMemberPointsInArray(const QJsonArray& array)
{
    QList<OLMemberPointPtr> out;
    // A value that is no object gives null and is left out, so the result can be shorter than the
    // array and holds no null pointers.
    for (const QJsonValue& v : array)
        if (OLMemberPointPtr p = parseMemberPointInDictionary(v))
            out.append(p);
    return out;
}

// With old holding ids 1 and 2 and fresh holding 3 and 1, the result is the fresh 3 followed by
// the old object of 1; 2 is dropped. A matched entry keeps the cached object with its contents, so
// pointers held elsewhere still point at the listed entry. Neither list may contain null pointers.
QList<OLMemberPointPtr> OLMemberPointsList::mergeMemberPointsList(const QList<OLMemberPointPtr>& old,
                                                                  const QList<OLMemberPointPtr>& fresh)
{
    if (old.isEmpty())
        return fresh;
    QHash<QString, OLMemberPointPtr> byId;
    // The check lets the first of several entries with one id win; a bare insert would let the
    // last one replace it.
    for (const OLMemberPointPtr& p : old)
        if (!byId.contains(p->memberPointId()))
            byId.insert(p->memberPointId(), p);
    QList<OLMemberPointPtr> out;
    // The second argument of value() is the fallback: an id unknown to the cache yields the fresh
    // entry itself.
    for (const OLMemberPointPtr& p : fresh)
        out.append(byId.value(p->memberPointId(), p));
    return out;
}

void OLMemberPointsList::addMemberPointsList(const QList<OLMemberPointPtr>& list, bool isReplace)
{
    if (isReplace) {
        // Cached entries missing from the list disappear here, so an empty list empties the cache.
        m_memberPointsList = mergeMemberPointsList(m_memberPointsList, list);
        return;
    }
    // A later page may repeat entries when the history grew meanwhile: each id is kept once.
    QSet<QString> known;
    for (const OLMemberPointPtr& p : m_memberPointsList)
        known.insert(p->memberPointId());
    for (const OLMemberPointPtr& p : list)
        if (!known.contains(p->memberPointId())) {
            // Recording the id at once also catches repeats within the new page: a cache of 1, 2
            // and a page of 2, 3, 3 give 1, 2, 3.
            known.insert(p->memberPointId());
            m_memberPointsList.append(p);
        }
}

// Clears the total together with the history, unlike clearMemberPointsList, which leaves the total
// standing.
void OLMemberPointsList::reset()
{
    m_memberPointsList.clear();
    m_totalScore = 0;
}
