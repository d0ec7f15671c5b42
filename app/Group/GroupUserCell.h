#pragma once
// A row of the member list ("Cell") over the drawn row: the member's portrait (a tap opens their page), name
// (the remark name when set) and gender mark, and for the group's owner the member's standing: the agree button
// for an applicant, " 群主 " on the owner's own row, "已踢除", "已退出" or "已接受". Others see neither.
#include "Group/ui/GroupMemberRow.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLGroup.h"

class OLAsyncResult;

class GroupUserCell : public GroupMemberRow {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("Cell");
    GroupUserCell();

    struct Standing {
        bool agree = false; // the agree button shows
        QString text;       // the status text, none when empty
        bool operator==(const Standing&) const = default;
    };
    static Standing standingOf(int viewerRole, int memberRole, int memberState);

    const OLGroupPtr& group() const { return m_group; }
    const OLBuddyPtr& buddy() const { return m_buddy; }
    void setBuddy(const OLGroupPtr& group, const OLBuddyPtr& buddy);
    void RefreshData();
    void headImageTapped();
    void btnAgreeClicked();
    void cbAgreeUser(const OLAsyncResult& result);

private:
    void show(const Standing& standing);
    OLGroupPtr m_group;
    OLBuddyPtr m_buddy;
};
