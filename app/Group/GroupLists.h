#pragma once
// What the two group list screens (GroupListVController, MyGroupVController) share: the requests of the user's
// groups (1000 at once) and of the recommended groups (20 a page, filtered by the own area and gender when the
// account has an area code, else by the located province and city), the events that rebuild or refetch them, the
// pull controls, swipe delete of the own rows, row selection, the address button and the create button.
//
// Own rows: a member may swipe away a group in any status, an owner only a group refused by review. A tap on an
// open group (state 1 or 8) opens the chat when the user is in it, else the details; a group under review or
// refused opens the creation form to correct it; a closed one only says so. A tap on a recommended row asks for a
// login and then opens the details of the group taken at the tap.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLGroup.h"

#include <optional>

class OLAsyncResult;
class OLNotification;

enum class OwnGroupTap { Details, Chat, Edit, Closed };

bool OLGroupRowDeletable(const OLGroup& group);
OwnGroupTap OLOwnGroupTap(const OLGroup& group);

class GroupListsBase : public BaseDragTableVC {
    Q_OBJECT
public:
    static constexpr int kMyGroupsCount = 1000;
    static constexpr int kRecommendedPage = 20;
    GroupListsBase();
    ~GroupListsBase() override;

    const QList<OLGroupPtr>& myGroups() const { return m_myGroups; }
    // Lists handed by the screenshots in place of the manager's (nothing is fetched for them).
    void setSources(const QList<OLGroupPtr>& mine, const QList<OLGroupPtr>& recommended, const QString& ownArea);
    const QList<OLGroupPtr>& commentGroups() const { return m_commentGroups; }

    void viewDidLoad() override;
    virtual void RefreshData() = 0;
    void requestMyGroupList();
    void requestRefreshCommentGroupList();
    void requestMoreCommentGroupList();
    void OnGroupListChange(const OLNotification& n);
    void onAccountInfoChanged(const OLNotification& n);
    void onLocationChanged(const OLNotification& n);

    void deleteGroup(const OLGroupPtr& group);
    void cbDeleteGroup(const OLAsyncResult& result);
    void btnSettingMyAddr();
    void btnCreateGroup();
    void backButtonPressed();

    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;

    // The address and create buttons of the notices (made by the screens that show them).
    UIButton* addressButton() const { return m_address; }
    UIButton* createButton() const { return m_create; }

protected:
    // The row's group and whether it is a recommended one; null for a row of no list.
    virtual OLGroupPtr groupAt(const NSIndexPath& indexPath, bool* recommended) const = 0;
    // A failed own-groups refresh; a finished recommended refresh.
    virtual void myGroupsFailed() = 0;
    virtual void recommendedRefreshed(bool succeeded) = 0;
    void takeLists();
    bool hasArea() const;
    UITableViewCell* groupCell(UITableView* tableView, const OLGroupPtr& group, bool isComment);
    // A notice: TEXT over an orange line button titled TITLE that calls ACTION, inside a view of HEIGHT.
    UIView* makeNotice(const QString& text, const QString& title, void (GroupListsBase::*action)(), CGFloat height,
                       UIButton** button);

    QList<OLGroupPtr> m_myGroups;
    QList<OLGroupPtr> m_commentGroups;
    struct Sources {
        QList<OLGroupPtr> mine, recommended;
        QString ownArea;
    };
    std::optional<Sources> m_sources;
    UIButton* m_address = nullptr;
    UIButton* m_create = nullptr;
};
