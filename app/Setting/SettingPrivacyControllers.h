#pragma once
// The account settings page ("MeSet" of "Me") and the pages over the black list: the black list itself
// ("BlackList" of "Me"), the privacy-protection list ("AllowLIst" of "SettingTVM", the same list under the name
// the relatives know it by) and the relatives that can still join it. Lists shown are copies; the black-list
// manager's list stays the truth and each change event redraws them. Removals and additions that fail are shown.
#include "Common/AccSettingDelegate.h"
#include "Common/ContactBaseCell.h"
#include "SettingCommon.h"

class OLNotification;
class OLError;

class MeSettingViewController : public SettingStaticTableController, public AccSettingDelegate, public UIAlertViewDelegate {
    Q_OBJECT
public:
    enum Tag { kMobile = 101, kPasswordRow = 102, kDisturb = 103, kReminders = 104, kPrivacy = 105, kClearMessages = 107,
               kTelevisions = 108, kBlackList = 120 };
    static constexpr NSInteger kTagPasswordRefused = 213;

    MeSettingViewController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void showAccountInfo();
    void onLoginStatusChanged(const OLNotification& n);
    void handleLoginError(const OLError& error);
    void prepareForSegue(UIStoryboardSegue* segue, QObject* sender) override;
    void settingFinished(const QString& key, const QString& value) override;
    void btnExitPressed();
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;
    void btnBackPressed();
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    // The confirmed clearing of the message box.
    void clearMessages();

    UILabel* lblMobileNumber() const { return m_lblMobileNumber; }
    UIButton* btnExit() const { return m_btnExit; }

private:
    UILabel* m_lblMobileNumber = nullptr;
    UIButton* m_btnExit = nullptr;
};

// A black-listed person: the contact row whose button takes the person off the list.
class SettingBlackTableCell : public ContactBaseCell {
    Q_OBJECT
public:
    explicit SettingBlackTableCell(const QString& reuseIdentifier);
    void awakeFromNib();
    void DeleteBlack();
};

class SettingBlackTableController : public BaseTableViewController {
    Q_OBJECT
public:
    SettingBlackTableController();
    ~SettingBlackTableController() override;
    void viewDidLoad() override;
    void onBlackListChanged(const OLNotification& n);
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_buddyList.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return ContactBaseCell::kRowHeight; }
    void backBtnClicked();
    const QList<OLBuddyPtr>& buddyList() const { return m_buddyList; }

private:
    QList<OLBuddyPtr> m_buddyList;
};

// A row of the privacy-protection pages: portrait, name, and a button that adds (after a confirmation) or, on
// the list page, removes.
class AllowedTableViewCell : public UITableViewCell, public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTagAddAlert = 999;
    explicit AllowedTableViewCell(const QString& reuseIdentifier);
    void awakeFromNib();
    void setBuddy(const OLBuddyPtr& buddy);
    OLBuddyPtr buddy() const { return m_buddy; }
    bool IsDeleted() const { return m_isDeleted; }
    void setIsDeleted(bool d) { m_isDeleted = d; }
    void btnAllowClicked();
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;
    void AddBuddy();
    void DeletaBuddy();

    UIImageView* headImageView() const { return m_head; }
    UILabel* nameLabel() const { return m_name; }
    UIButton* btnAdd() const { return m_btnAdd; }
    UILabel* lbAdded() const { return m_lbAdded; }

private:
    OLBuddyPtr m_buddy;
    bool m_isDeleted = false;
    UIImageView* m_head = nullptr;
    UILabel* m_name = nullptr;
    UIButton* m_btnAdd = nullptr;
    UILabel* m_lbAdded = nullptr;
};

class SetTvmAllowVController : public UITableViewController {
    Q_OBJECT
public:
    SetTvmAllowVController();
    ~SetTvmAllowVController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void RefreshData();
    void onBlackListChanged(const OLNotification& n);
    // The "psallow" link: on to the relatives that can be added.
    void addAllowed();
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_buddyList.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override { return section == 0 ? 15 : 20; }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 60; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;
    void deletebuddy(const OLBuddyPtr& buddy);
    void CBDeleteAllow(const OLAsyncResult& result);
    const QList<OLBuddyPtr>& buddyList() const { return m_buddyList; }

private:
    QList<OLBuddyPtr> m_buddyList;
};

class SetTvmAllowAddController : public UITableViewController {
    Q_OBJECT
public:
    SetTvmAllowAddController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void RefreshData();
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_buddyList.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override { return section == 0 ? 15 : 20; }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 60; }
    const QList<OLBuddyPtr>& buddyList() const { return m_buddyList; }

private:
    QList<OLBuddyPtr> m_buddyList;
};
