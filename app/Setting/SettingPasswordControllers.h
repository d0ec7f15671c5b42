#pragma once
// Two small account settings: changing the password ("SettingChgPwd") and the one-switch screen for the night
// do-not-disturb of messages or the verification of friend requests. A switch lives on the device and on the
// service: the screen shows the device's value at once and takes the service's when it differs.
#include "Common/BaseViewController.h"

class OLAsyncResult;

class SettingChgPwdViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
public:
    void viewDidLoad() override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text) override;
    // Checks the three fields in order (the first failure is shown and its field takes the focus), then sends.
    void btnOkClick();
    void CBModifyPassword(const OLAsyncResult& result);
    void viewClicked();
    void timeTicked();
    void btnBackPressed();

    UITextField* txtOldpwd() const { return m_old; }
    UITextField* txtNewpwd() const { return m_new; }
    UITextField* txtReNewpwd() const { return m_again; }
    UIButton* btnOk() const { return m_btnOk; }

private:
    UITextField* m_old = nullptr;
    UITextField* m_new = nullptr;
    UITextField* m_again = nullptr;
    UIButton* m_btnOk = nullptr;
};

class SettingDisturbViewController : public BaseTableViewController {
    Q_OBJECT
    Q_PROPERTY(int CType READ CType WRITE setCType)
public:
    enum { kNightNoDisturb = 1, kFriendVerify = 0 };
    SettingDisturbViewController();
    int CType() const { return m_type; }
    void setCType(int t) { m_type = t; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 1; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 60; }

    void switched();
    void cbGetNeightnoDis(const OLAsyncResult& result);
    void cbGetFriendValde(const OLAsyncResult& result);
    void backBtnClicked();

    UISwitch* Switch() const { return m_switch; }

private:
    bool isNight() const { return m_type == kNightNoDisturb; }
    void takeServiceValue(const OLAsyncResult& result);
    int m_type = kFriendVerify;
    UISwitch* m_switch = nullptr;
    UITableViewCell* m_cell = nullptr;
    UILabel* m_explanation = nullptr;
};
