#pragma once
// UserShareListViewController (scene "UserShareList" of "Share", "shareUserID" set by the navigation): one user's
// family-feed shares as a diary, one row per day (UserShareListCell, 85 points a share) under a header with the
// user's portrait, pulled down to refresh and up for more. The own page is titled "我的实名圈" and has the floating
// publish menu ("BabyShow_Publish") that opens the share composer; another user's page carries their name and no
// menu. A channel the service empties empties the page too.
//
// The portrait: a web address is loaded (the default portrait meanwhile); a local file only for the own account and
// only inside the data root, since another user's portrait text comes from outside; anything else shows
// "DefaultPortrait".
#include "Common/ButtonMenuView.h"
#include "Common/ShareTextViewParam.h"
#include "Manager/Model/OLChannel.h"
#include "Share/DayShareList.h"
#include "Share/ShareButtonView.h"
#include "uikit/UIKit.h"

#include <memory>

class OLAsyncResult;
class OLNotification;
class OLPullControls;
class OLRefreshView;

class UserShareListViewController : public UIViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate,
                                    public ButtonMenuDelegate,
                                    public ShareTextViewDelegate,
                                    public ShareButtonViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    // Where a portrait text is shown from.
    struct PortraitSource {
        enum Kind { Default, Web, File } kind = Default;
        QString location; // the address or the file
    };
    // TEXT as the portrait of the own account (OWN) or another user, with local files allowed under DATAROOT only.
    static PortraitSource portraitSource(const QString& text, bool own, const QString& dataRoot);

    UserShareListViewController();
    ~UserShareListViewController() override;

    const QString& shareUserID() const { return m_shareUserID; }
    void setShareUserID(const QString& v) { m_shareUserID = v; }
    bool isOwnPage() const;
    const QList<DayShareList>& dayShareLists() const { return m_days; }
    ButtonMenuView* menu() const { return m_menu; }

    UITableView* tablView = nullptr;
    UIImageView* imgPortrait = nullptr;
    // The new-share button panel, hidden (the publish menu stands in for it).
    ShareButtonView* shareButtonView = nullptr;
    OLRefreshView* refreshHeader() const;
    OLRefreshView* refreshFooter() const;

    void showUserInfo();
    // Rebuilds the days from the channel's cached shares and reloads the table.
    void refreshTabliew();
    // The days of SHARES, shown.
    void showShares(const QList<OLSharePtr>& shares);
    void requestShareList();
    void requestMoreShareList();
    void portraitTaped();
    void doNewShare(NSInteger tag);

    // UITableViewDataSource, UITableViewDelegate
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return NSInteger(m_days.size()); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

    // ButtonMenuDelegate
    void onClickMenuItem(NSInteger tag) override { doNewShare(tag); }
    // ShareTextViewDelegate
    void publish(int kind, const ShareTextDataObject* data) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void createMenu();
    void buddysInfoChanged(const OLNotification& n);
    void requestListCallback(const OLAsyncResult& r);
    void showPortrait(const QString& text);
    // The analytics page of this page, or empty for none.
    QString analyticsPage() const;

    QString m_shareUserID;
    OLChannelPara m_channelPara = OLChannelPara::initWithFamily(1);
    QList<DayShareList> m_days;
    ButtonMenuView* m_menu = nullptr;
    bool m_menuCreated = false;
    std::unique_ptr<OLPullControls> m_pull;
    QString m_openedPage;
};
