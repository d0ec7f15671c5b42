#pragma once
// The account menu in the home screen's side bar ("SetTvmAcct" of "SettingTVM"): the portrait and name over a
// blurred copy of the portrait, the member points with a marker through the first day after registration, and
// rows tagged 100-112 that open the user's own pages. Every row closes the side bar once, except the invitation
// through WeChat, whose sheet opens over the home screen while the bar stays open.
#include "SettingCommon.h"

class OLNotification;

// A menu row: the plain icon (tag 10), the icon while pressed (tag 11) and the title (tag 2).
class SetTvmMenuCell : public UITableViewCell {
    Q_OBJECT
public:
    SetTvmMenuCell(NSInteger tag, const QString& title, const QString& icon);
    void awakeFromNib();
    using UITableViewCell::setHighlighted;
    void setHighlighted(bool highlighted, bool animated) override;

    UIImageView* imgNor() const { return m_imgNor; }
    UIImageView* imgTouch() const { return m_imgTouch; }
    UILabel* lbTitle() const { return m_lbTitle; }

private:
    UIImageView* m_imgNor = nullptr;
    UIImageView* m_imgTouch = nullptr;
    UILabel* m_lbTitle = nullptr;
};

class SetTvmAccountVController : public SettingStaticTableController, public UIActionSheetDelegate {
    Q_OBJECT
public:
    enum Tag {
        kUserInfo = 100, kOwnFeed, kMessageBoard, kAccountSettings, kFamilyList, kTelevisions, kInvite, kAbout,
        kNothing108, kNothing109, kAnonymous, kMemberPoints, kGroups,
    };
    // The marker stays through the first day: from the registration (milliseconds) to NOW_SECONDS, at most
    // 86,399 whole seconds.
    static bool isFirstDay(qint64 registerTimeMs, qint64 nowSeconds);

    SetTvmAccountVController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void showAccount();
    void showMemberPoints();
    void onAccountInfoChanged(const OLNotification& n);
    void onLoginStatusChanged(const OLNotification& n);
    void onMemberPointsListUpdate(const OLNotification& n);
    void cbNewVersion(const OLAsyncResult& result);
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void shareWithWeiBo();
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    UILabel* lbName() const { return m_lbName; }
    UIImageView* portraitView() const { return m_portraitView; }
    UIImageView* headerimagebg() const { return m_headerimagebg; }
    UIImageView* btnNewVersion() const { return m_btnNewVersion; }
    UIImageView* imgviewMemberPointRedHot() const { return m_redHot; }
    UILabel* lbMemberPoints() const { return m_lbMemberPoints; }

private:
    void closeSideBar();
    void pushOnHome(UIViewController* page);

    UIView* m_headBgView = nullptr;
    UILabel* m_lbName = nullptr;
    UIImageView* m_portraitView = nullptr;
    UIImageView* m_headerimagebg = nullptr;
    UIView* m_headerimageMask = nullptr;
    UIImageView* m_btnNewVersion = nullptr;
    UIImageView* m_redHot = nullptr;
    UILabel* m_lbMemberPoints = nullptr;
};
