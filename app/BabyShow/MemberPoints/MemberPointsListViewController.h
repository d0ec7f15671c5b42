#pragma once
// The member points history ("memberPointsList" of "MemberPoints", OrvaleUIDelegate::showMemberPoints): the user's
// entries newest first, the cached ones at once, then the first 20 fetched again; pulling up past the last row
// fetches 10 more (the manager continues after what it holds, so no entry repeats). Every successful fetch and
// every "ol.event.memberpoints.listupdate" rebuilds the rows from the manager's list and ends the pull-up control,
// which a failed fetch ends too. An empty history shows the tip instead of the list. During the first day after
// registration (by the application's clock) the invite-code panel sits over the list and opens the invite-code
// entry; the bar under the list starts the invitation that earns points. Tapping an invitation entry opens the
// invited relative's page.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLMemberPoint.h"
#include "sms/MFMessageComposeViewController.h"

#include <memory>

class OLAsyncResult;
class OLNotification;

class MemberPointsListViewController : public BaseUIViewController,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate,
                                       public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kFirstPage = 20;
    static constexpr int kMorePage = 10;

    MemberPointsListViewController();
    ~MemberPointsListViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const QList<OLMemberPointPtr>& memberPointsList() const { return m_memberPointsList; }
    UITableView* tableview() const { return m_tableview; }
    UIView* viewTip() const { return m_viewTip; }
    UIImageView* imgviewTipIcon() const { return m_imgviewTipIcon; }
    UIView* viewInputInviteCode() const { return m_viewInputInviteCode; }
    UIButton* btnInputInviteCode() const { return m_btnInputInviteCode; }
    UIView* viewInviteGetPoints() const { return m_viewInviteGetPoints; }
    UIButton* btnInvite() const { return m_btnInvite; }
    OLRefreshView* refreshFooter() const;

    // A copy of LIST, newer createTime first; equal times keep their order.
    static QList<OLMemberPointPtr> sortMemberPointsList(QList<OLMemberPointPtr> list);
    // Whether a user registered at REGISTERTIMEMS still is in the first day at NOWSECONDS (under 86400 s).
    static bool inFirstDay(qint64 registerTimeMs, qint64 nowSeconds);
    // Shows ENTRIES as the manager's list (the screenshots' sample history).
    void showEntries(const QList<OLMemberPointPtr>& entries);
    // Lays out the invite-code panel by the own account's registration time and the application's clock.
    void showInputInviteCodeView();
    // Lays the parts out with the invite-code panel SHOWN or not.
    void layoutInviteCodePanel(bool shown);

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool decelerate) override;
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                         MessageComposeResult result) override;

    void btnInviteClicked();
    void btnInputInviteCodeClicked();

private:
    void requestMemberPointsList();
    void requestMemberPointsMoreList();
    void asyncGetMembmerPointsListCallback(const OLAsyncResult& result);
    void onMemberPointsListUpdate(const OLNotification& notification);
    void refreshMemberPointsList();
    void showTip(bool show);
    void layoutParts();

    QList<OLMemberPointPtr> m_memberPointsList;
    std::unique_ptr<OLPullControls> m_pull;
    bool m_showsInviteCode = false;
    UITableView* m_tableview = nullptr;
    UIView* m_viewTip = nullptr;
    UIImageView* m_imgviewTipIcon = nullptr;
    UILabel* m_tipLabel = nullptr;
    UIView* m_viewInputInviteCode = nullptr;
    UIButton* m_btnInputInviteCode = nullptr;
    UIView* m_viewInviteGetPoints = nullptr;
    UIButton* m_btnInvite = nullptr;
};
