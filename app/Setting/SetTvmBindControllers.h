#pragma once
// Binding a television account as a relative: the list of bound televisions ("BindList" of "SettingTVM"), the two
// ways of binding ("BindTV": typing the account and password, or scanning the television's code) and the form that
// sends the binding. A television is a relative of the buddy list whose number starts with "600".
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "QRCode/QRCodeViewControllers.h"

class OLAsyncResult;
class OLNotification;

class SetTvmBindListController : public BaseTableViewController {
    Q_OBJECT
public:
    SetTvmBindListController();
    ~SetTvmBindListController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void RefreshData();
    void OnEventBuddyLsChanged(const OLNotification& n);
    void deleteBuddy(const OLBuddyPtr& buddy);
    void CBDeleteBuddy(const OLAsyncResult& result);
    // The "psaddTV" segue: on to the ways of binding.
    void addTV();

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;

    const QList<OLBuddyPtr>& buddyList() const { return m_buddyList; }
    bool noData() const { return m_noData; }

private:
    QList<OLBuddyPtr> m_buddyList;
    bool m_noData = true;
    UIView* m_header = nullptr;
};

class SetTvmBindTypesController : public BaseTableViewController, public QRCodeDelegate {
    Q_OBJECT
public:
    enum { kTagTyped = 100, kTagScanned = 101 };
    SetTvmBindTypesController();
    void viewDidLoad() override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 2; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    // The scanner has left the stack by now. A television code opens the form with its account; anything else
    // is refused and the scanner comes back for another try.
    void QRCodeParsered(bool parsed, const QString& code) override;

private:
    void openForm(const QString& presetAccount);
    void openScanner();
};

class SetTvmBindTVViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
    Q_PROPERTY(QString presetAccount READ presetAccount WRITE setPresetAccount)
public:
    static constexpr int kFieldLimit = 16;
    QString presetAccount() const { return m_presetAccount; }
    void setPresetAccount(const QString& a) { m_presetAccount = a; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text) override;
    void btnOkClick();
    void CBModifyPassword(const OLAsyncResult& result);
    void viewClicked();
    void timeTicked();
    void btnBackPressed();

    UITextField* txtName() const { return m_txtName; }
    UITextField* txtPassword() const { return m_txtPassword; }
    UIButton* btnOk() const { return m_btnOk; }

private:
    QString m_presetAccount;
    UITextField* m_txtName = nullptr;
    UITextField* m_txtPassword = nullptr;
    UIButton* m_btnOk = nullptr;
};
