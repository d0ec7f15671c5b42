#pragma once
// OLGroup: one chat group as the group manager keeps it: identity, owner, description and picture, who may join
// (gender and area limits), the review state, the logged-in user's own role and membership status, the members
// (OLBuddy records carrying groupState and groupRole) and the quiz overview the quiz manager sets (memory only).
//
// Value sets: state 0 under review, 1 open, 2 refused by the review, 5 reported, 8 open with an edit waiting for
// review. Roles (myRole, a member's groupRole): 0 none, 1 owner, 3 member. Membership (myState, a member's
// groupState): 0 applied, 1 member, 2 refused, 3 removed by the owner, 4 quit. -1 in myRole and myState means
// unknown and is never copied over a known value (OLGroupManager::merge).
//
// Archived under snake-case keys ("groupListPath.dat", "groupCmtListPath.dat"); qasScore is not archived, and
// members read back from an archive have status 0 and role 0 until the members are fetched again.
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLShare.h"
#include "Utils/OLKeyedArchiver.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>

class OLGroup;
using OLGroupPtr = std::shared_ptr<OLGroup>;

class OLGroup {
public:
    enum State : int { StateReview = 0, StateOpen = 1, StateRefused = 2, StateReported = 5, StateEditReview = 8 };
    enum Role : int { RoleNone = 0, RoleOwner = 1, RoleMember = 3 };
    enum MemberStatus : int { Applied = 0, Member = 1, Refused = 2, Removed = 3, Quit = 4 };
    static constexpr qint8 kUnset = -1;

    const QString& Id() const { return m_id; }
    void setId(const QString& v) { m_id = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    // The description ("description" in the service's records).
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    const QString& pic() const { return m_pic; }
    void setPic(const QString& v) { m_pic = v; }
    // The owner's user id.
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& ownerRealName() const { return m_ownerRealName; }
    void setOwnerRealName(const QString& v) { m_ownerRealName = v; }
    // 1 man, 0 woman, -1 unset.
    qint64 ownerGender() const { return m_ownerGender; }
    void setOwnerGender(qint64 v) { m_ownerGender = v; }
    qint32 userCount() const { return m_userCount; }
    void setUserCount(qint32 v) { m_userCount = v; }
    // Null until the members are known (a fetch, or a notice about a member).
    const std::shared_ptr<QList<OLBuddyPtr>>& usersList() const { return m_usersList; }
    void setUsersList(const std::shared_ptr<QList<OLBuddyPtr>>& v) { m_usersList = v; }
    // Gender limit: 0 women only, 1 men only, anything else everyone.
    qint64 genderForbid() const { return m_genderForbid; }
    void setGenderForbid(qint64 v) { m_genderForbid = v; }
    // Area limit: an area code.
    const QString& areaForbid() const { return m_areaForbid; }
    void setAreaForbid(const QString& v) { m_areaForbid = v; }
    qint64 state() const { return m_state; }
    void setState(qint64 v) { m_state = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    qint8 myRole() const { return m_myRole; }
    void setMyRole(qint8 v) { m_myRole = v; }
    qint8 myState() const { return m_myState; }
    void setMyState(qint8 v) { m_myState = v; }
    qint32 recommend() const { return m_recommend; }
    void setRecommend(qint32 v) { m_recommend = v; }
    bool isFull() const { return m_isFull; }
    void setIsFull(bool v) { m_isFull = v; }
    // An edited description and picture waiting for review.
    const QString& updateContent() const { return m_updateContent; }
    void setUpdateContent(const QString& v) { m_updateContent = v; }
    const QString& updatePic() const { return m_updatePic; }
    void setUpdatePic(const QString& v) { m_updatePic = v; }
    // The group's quiz overview (set by the quiz manager, never archived).
    const OLQuestionPtr& qasScore() const { return m_qasScore; }
    void setQasScore(const OLQuestionPtr& v) { m_qasScore = v; }

    // A new record with the same fields, sharing the member list; recommend, isFull and qasScore start afresh.
    OLGroupPtr clone() const;

    void encodeWithCoder(OLArchiveWriter& coder) const;
    // Keys missing from the archive read as 0, false or null (myRole, myState and ownerGender included).
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_id;
    QString m_name;
    QString m_content;
    QString m_pic;
    QString m_userId;
    QString m_ownerRealName;
    qint64 m_ownerGender = -1;
    qint32 m_userCount = 0;
    std::shared_ptr<QList<OLBuddyPtr>> m_usersList;
    qint64 m_genderForbid = 0;
    QString m_areaForbid;
    qint64 m_state = 0;
    qint64 m_createAt = 0;
    qint8 m_myRole = kUnset;
    qint8 m_myState = kUnset;
    qint32 m_recommend = 0;
    bool m_isFull = false;
    QString m_updateContent;
    QString m_updatePic;
    OLQuestionPtr m_qasScore;
};

Q_DECLARE_METATYPE(OLGroupPtr)
using OLGroupList = QList<OLGroupPtr>;
Q_DECLARE_METATYPE(OLGroupList)
