#pragma once
// The about pages: the older one ("SettingAbout" of "Setting": version row, rating, help, feedback), the one of
// the side menu ("SetAbout" of "SettingTVM": version, a check-for-upgrade button, rating and the certification
// link) and the page of two QR pictures that a long press saves into the photo album ("SetAboutWX"). A version
// check answers a newer version (with the store address), none, or a failure; the page keeps the last answer in
// downloadUrl: null for none yet or not newer, "error" for a failed check, else the address.
#include "SettingCommon.h"

class OLNotification;

// The store's rating page for the application (https on the configured store host).
QUrl OLSettingAppraiseUrl();

class SettingAboutViewController : public SettingStaticTableController {
    Q_OBJECT
public:
    SettingAboutViewController();
    void viewDidLoad() override;
    void onLoginStatusChanged(const OLNotification& n);
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void cbNewVersion(const OLAsyncResult& result);
    void gotoScore();
    void gotoHelp();
    void gotoFeedback();
    void backBtnClicked();

    UILabel* verDetail() const { return m_verDetail; }
    UIImageView* verImg() const { return m_verImg; }
    QString downloadUrl() const { return m_downloadUrl; }

private:
    void check();
    UILabel* m_verDetail = nullptr;
    UIImageView* m_verImg = nullptr;
    QString m_downloadUrl;
};

class SetTvmAboutTController : public SettingStaticTableController, public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTagUpgradeAlert = 200;
    SetTvmAboutTController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void cbNewVersion(const OLAsyncResult& result);
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;
    void btnChecked();
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void gotoScore();
    void bacMTCClicked();

    UIButton* btnVersion() const { return m_btnVersion; }
    UIButton* btnBaiduMtc() const { return m_btnMtc; }
    UILabel* lblVersion() const { return m_lblVersion; }
    QString downloadUrl() const { return m_downloadUrl; }

private:
    UIButton* m_btnVersion = nullptr;
    UIButton* m_btnMtc = nullptr;
    UILabel* m_lblVersion = nullptr;
    QString m_downloadUrl;
};

class SetTvmAboutWXController : public BaseUIViewController {
    Q_OBJECT
public:
    void viewDidLoad() override;
    void longPressImage(UIGestureRecognizer* recognizer);
    void longPressImage2(UIGestureRecognizer* recognizer);
    // The album's answer: 0, or the code of a failed save.
    void Saved(int code);

    UIImageView* portraitView() const { return m_first; }
    UIImageView* TavrinImgView() const { return m_second; }

private:
    void save(UIGestureRecognizer* recognizer, UIImageView* view);
    UIImageView* m_first = nullptr;
    UIImageView* m_second = nullptr;
    UIScrollView* m_scroll = nullptr;
};


