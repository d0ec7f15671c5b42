/*
 * Declares four controllers built on SettingStaticTableController, which holds their fixed rows.
 * In each, viewDidLoad creates the rows and their controls, a tap arrives through
 * tableViewDidSelectRowAtIndexPath or a switch handler, and the on... methods react to
 * notifications. The view pointers are null until viewDidLoad has run, so the accessors are of use
 * only after the view is loaded.
 */
#pragma once
// The settings page ("Setting"), the Me page ("Me"), the plain settings menu of "SettingTVM" and the new-message
// reminder switches. Each shows what the account record and the switches hold now; nothing is kept between showings.
#include "SettingCommon.h"

class OLNotification;

// Acts as the alert delegate as well, because signing out takes two steps: the button raises an
// alert, and the alert's answer comes back to this object.
class SettingViewController : public SettingStaticTableController, public UIAlertViewDelegate {
    Q_OBJECT
public:
    // Marks the sign-out alert so that its answer can be told from that of another alert.
    static constexpr NSInteger kTagLogoutAlert = 213;
    // Row taps are resolved through these values, so each must be unique. The names after
    // kTagShield count on from 20: kTagEarPhone is 21 and kTagAbout is 25. Keep 0 free, as it
    // stands for no row and for the sign-out row.
    enum RowTag { kTagHeader = 1, kTagOwnFeed = 10, kTagShield = 20, kTagEarPhone, kTagFriendCheck, kTagDisturb, kTagFlower, kTagAbout };

    SettingViewController();
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Can be called again whenever the account changes, but not before viewDidLoad has made the
    // labels.
    void showAccount();
    void logoutButtonClick();
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;
    void shieldStrangerSwitched(UISwitch* sender);
    void earPhoneSwitched(UISwitch* sender);
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void prepareForSegue(UIStoryboardSegue* segue, QObject* sender) override;
    void showFlowerBadge();
    void onFlowerReceived(const OLNotification& n);
    void onLoginStatusChanged(const OLNotification& n);
    void onAccountInfoChanged(const OLNotification& n);

    UILabel* lbName() const { return m_lbName; }
    UILabel* lbNumber() const { return m_lbNumber; }
    UIImageView* portraitView() const { return m_portraitView; }
    UISwitch* privacySwitch() const { return m_privacySwitch; }
    UISwitch* earPhoneSwitch() const { return m_earPhoneSwitch; }
    UIButton* btnLogout() const { return m_btnLogout; }
    UIView* flowerView() const { return m_flowerView; }

private:
    // These point at views placed in the table's rows; the class declares no destructor that
    // deletes them.
    UILabel* m_lbName = nullptr;
    UILabel* m_lbNumber = nullptr;
    UIImageView* m_portraitView = nullptr;
    UISwitch* m_privacySwitch = nullptr;
    UISwitch* m_earPhoneSwitch = nullptr;
    UIButton* m_btnLogout = nullptr;
    UIView* m_flowerView = nullptr;
};

// Finds its rows by section and row number, so the two tap and height methods depend on the order
// in which viewDidLoad sets the sections.
class MeViewController : public SettingStaticTableController {
    Q_OBJECT
public:
    MeViewController();
    ~MeViewController() override;
    void viewDidLoad() override;
    void showAccountInfo();
    void gotoFeedback();
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void onLoginStatusChanged(const OLNotification& n);
    void onAccountInfoChanged(const OLNotification& n);

    UIImageView* portraitImageView() const { return m_portrait; }
    UILabel* lblName() const { return m_lblName; }
    UILabel* lblNumber() const { return m_lblNumber; }

private:
    UIImageView* m_portrait = nullptr;
    UILabel* m_lblName = nullptr;
    UILabel* m_lblNumber = nullptr;
};

// A menu of settings links; the rows open their pages and nothing else happens here.
class SettingTvmTController : public SettingStaticTableController {
    Q_OBJECT
public:
    SettingTvmTController();
    void viewDidLoad() override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
};

// Sound, vibration and system notification for new messages, stored on this device only.
class SettingSoundViewController : public SettingStaticTableController {
    Q_OBJECT
public:
    SettingSoundViewController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void soundSwitched(UISwitch* sender);
    void shackSwitched(UISwitch* sender);
    void newMsgSwitched(UISwitch* sender);
    // Pops the page, and does nothing when it is not inside a navigation controller.
    void backBtnClicked();

    UISwitch* soundSwitch() const { return m_sound; }
    UISwitch* shakeSwitch() const { return m_shake; }
    UISwitch* newmsgSwitch() const { return m_newmsg; }

private:
    // Set in viewDidLoad from the stored settings; each switch has its own handler that writes its
    // new value back.
    UISwitch* m_sound = nullptr;
    UISwitch* m_shake = nullptr;
    UISwitch* m_newmsg = nullptr;
};
