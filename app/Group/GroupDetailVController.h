#pragma once
// One group ("GroupDetail" of "GroupView", showGroupDetail; groupId names it): picture, name, member count (a row
// that opens the members), description, the owner's name and gender, the gender and area limits, and what the
// viewer may do: join ("申请加入"), leave ("退出该群", with "举报该群" in the bar's sheet), or, as the owner, change
// the picture and description and save them ("保存"). Groups under review (0) or closed (5) offer nothing. The
// cached group shows at once and its details replace it. The owner sees the picture and description waiting for
// review. Back with an unsaved picture or description asks "群资料已经修改,是否放弃". A member-status event for
// this group refreshes it and keeps the owner's unsaved picture and description. A report says "已举报" only when
// it went through. Leaving closes the details and this group's chat under them, nothing else.
#include "Common/AccSettingDelegate.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLGroup.h"

#include <functional>

class OLAsyncResult;
class OLNotification;

class GroupDetailVController : public BaseTableViewController, public AccSettingDelegate {
    Q_OBJECT
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId)
public:
    enum Tag { kTagMembers = 100, kTagContent = 101, kTagPicture = 110 };
    enum class Buttons { None, Join, Leave, Save };
    GroupDetailVController();
    ~GroupDetailVController() override;

    static Buttons buttonsFor(qint64 state, int role, int myState);
    static QString getOwnerGender(qint64 gender);
    static QString getGenderString(qint64 genderForbid);

    QString groupId() const { return m_groupId; }
    void setGroupId(const QString& v) { m_groupId = v; }
    const OLGroupPtr& group() const { return m_group; }
    // A group to show before the view loads, in place of the manager's (the screenshots: nothing is fetched).
    void setGroup(const OLGroupPtr& group)
    {
        m_group = group;
        m_given = true;
    }
    const OLGroupPtr& uigroup() const { return m_uigroup; }
    bool isEditMode() const { return m_editMode; }

    UIImageView* headImageView() const { return m_picture; }
    UILabel* valueLabel(int row) const { return m_cells.value(row) ? m_cells.value(row)->detailTextLabel() : nullptr; }
    UILabel* lbName() const { return valueLabel(1); }
    UILabel* lbCount() const { return valueLabel(2); }
    UILabel* lbContent() const { return valueLabel(3); }
    UILabel* lbOwner() const { return valueLabel(4); }
    UILabel* lbOwnerGender() const { return valueLabel(5); }
    UILabel* lbGender() const { return valueLabel(6); }
    UILabel* lbArea() const { return valueLabel(7); }
    UIButton* btnGroupUpdate() const { return m_update; }
    UIButton* btnGroupJoin() const { return m_join; }
    UIButton* btnGroupQuit() const { return m_quit; }
    UIBarButtonItem* barItem() const { return m_barItem; }
    UITableViewCell* cellWithTag(int tag) const;

    void viewDidLoad() override;
    void RefreshData();
    void cbGetDetail(const OLAsyncResult& result);
    void OnGroupMemberChange(const OLNotification& n);
    void doSelectPhoto();
    void btnClickInfo();
    void settingFinished(const QString& type, const QString& value) override;
    bool checkCondition();
    void btnUpdateClick();
    void btnJoinClick();
    void btnQuitClick();
    void rightBarButtonAction();
    void btnBackClick();

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 4; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override { return section == 0 ? 0.1 : 10; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    OLGroupPtr getUIgroup(const OLGroupPtr& group) const;
    void takeGroup(const OLGroupPtr& group, bool keepUnsaved);
    void leaveScreen();
    std::function<void(const OLAsyncResult&)> closingAnswer();
    QString m_groupId;
    OLGroupPtr m_group;
    bool m_given = false;
    OLGroupPtr m_uigroup;
    bool m_editMode = false;
    QString m_bkPic, m_bkContent;
    QList<UITableViewCell*> m_cells;
    UIImageView* m_picture = nullptr;
    UIButton* m_update = nullptr;
    UIButton* m_join = nullptr;
    UIButton* m_quit = nullptr;
    UIBarButtonItem* m_barItem = nullptr;
};
