#pragma once
// A group membership change (or a group audit result) as a message-box entry or a type 0 chat record carries
// it; toStatusContent is the line the chat shows for it.
#include <QString>
#include <QtGlobal>
#include <memory>

class OLGroupStatusMessageInfo {
public:
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& v) { m_groupId = v; }
    const QString& fromUser() const { return m_fromUser; }
    void setFromUser(const QString& v) { m_fromUser = v; }
    const QString& fromUserName() const { return m_fromUserName; }
    void setFromUserName(const QString& v) { m_fromUserName = v; }
    const QString& fromUserPic() const { return m_fromUserPic; }
    void setFromUserPic(const QString& v) { m_fromUserPic = v; }
    const QString& fromGroupDescription() const { return m_fromGroupDescription; }
    void setFromGroupDescription(const QString& v) { m_fromGroupDescription = v; }
    // 0 applied, 1 joined, 2 refused, 3 removed by the owner, 4 quit (kept in 8 bits).
    qint8 fromUserStatus() const { return m_fromUserStatus; }
    void setFromUserStatus(qint8 v) { m_fromUserStatus = v; }
    // 0 a member status change, 1 a group audit result.
    int changeType() const { return m_changeType; }
    void setChangeType(int v) { m_changeType = v; }

    // "您" and the status text when the member is ownUserId, else the member's name and the status text (a
    // status without a text adds nothing).
    QString toStatusContent(const QString& ownUserId) const;

private:
    QString m_groupId;
    QString m_fromUser;
    QString m_fromUserName;
    QString m_fromUserPic;
    QString m_fromGroupDescription;
    qint8 m_fromUserStatus = 0;
    int m_changeType = 0;
};
using OLGroupStatusMessageInfoPtr = std::shared_ptr<OLGroupStatusMessageInfo>;
