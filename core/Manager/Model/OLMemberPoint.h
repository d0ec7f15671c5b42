#pragma once
// Member points: OLMemberPoint is one change of a user's points (type 1 an invited relative joined, 2 a group
// created, 3 a refused group's points back, 4 a present of the service, 7 won in the quiz, 9 flowers sent, -1
// any other kind: kept, never shown); OLMemberPointsList the process's cache of the history (in the service's
// order) and the current total, memory only. Ids are decimal text. Main thread only.
#include "Utils/OLKeyedArchiver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <climits>
#include <memory>

class OLMemberPoint {
public:
    const QString& memberPointId() const { return m_memberPointId; }
    void setMemberPointId(const QString& v) { m_memberPointId = v; }
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& inviteUserId() const { return m_inviteUserId; }
    void setInviteUserId(const QString& v) { m_inviteUserId = v; }
    const QString& inviteUserName() const { return m_inviteUserName; }
    void setInviteUserName(const QString& v) { m_inviteUserName = v; }
    const QString& inviteUserPortrait() const { return m_inviteUserPortrait; }
    void setInviteUserPortrait(const QString& v) { m_inviteUserPortrait = v; }
    qint32 type() const { return m_type; }
    void setType(qint32 v) { m_type = v; }
    qint64 score() const { return m_score; }
    void setScore(qint64 v) { m_score = v; }
    qint64 createTime() const { return m_createTime; }
    void setCreateTime(qint64 v) { m_createTime = v; }

    // Snake-case keys; decoding starts from zero values.
    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_memberPointId;
    QString m_userId;
    QString m_inviteUserId;
    QString m_inviteUserName;
    QString m_inviteUserPortrait;
    qint32 m_type = -1;
    qint64 m_score = 0;
    qint64 m_createTime = LLONG_MIN;
};
using OLMemberPointPtr = std::shared_ptr<OLMemberPoint>;

class OLMemberPointsList {
public:
    static OLMemberPointsList* getInstance();

    // One entry of the service's history; null for an absent or non-object value. A missing id reads as the
    // text of INT64_MIN, as the service's readers do for every 64-bit id.
    static OLMemberPointPtr parseMemberPointInDictionary(const QJsonValue& value);
    static QList<OLMemberPointPtr> parseMemberPointsInArray(const QJsonArray& array);
    // The new list in its order, each entry replaced by the cached entry of the same id when there is one.
    static QList<OLMemberPointPtr> mergeMemberPointsList(const QList<OLMemberPointPtr>& old,
                                                         const QList<OLMemberPointPtr>& fresh);
    // isReplace: the cache becomes the merge of itself and list; otherwise the entries whose ids the cache does
    // not hold yet are appended.
    void addMemberPointsList(const QList<OLMemberPointPtr>& list, bool isReplace);
    void clearMemberPointsList() { m_memberPointsList.clear(); }
    void reset();

    const QList<OLMemberPointPtr>& memberPointsList() const { return m_memberPointsList; }
    void setMemberPointsList(const QList<OLMemberPointPtr>& v) { m_memberPointsList = v; }
    qint64 totalScore() const { return m_totalScore; }
    void setTotalScore(qint64 v) { m_totalScore = v; }

private:
    QList<OLMemberPointPtr> m_memberPointsList;
    qint64 m_totalScore = 0;
};

Q_DECLARE_METATYPE(OLMemberPointPtr)
Q_DECLARE_METATYPE(QList<OLMemberPointPtr>)
