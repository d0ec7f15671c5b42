#pragma once
// The greetings page: the greetings the user received, newest first, under the heading "收到的招呼（n）" with n
// the unread ones. Choosing a row marks that sender's greetings read and opens the sender's card; the clear
// button asks "是否清除所有招呼" and clears them all on the service. The list follows the greeting manager's
// update event (the page changes nothing itself). Opened by the conversations tab's greeting button.
#include "Common/BaseViewController.h"
#include "Manager/OLGreetingManager.h"

class OLNotification;

class SayHelloViewController : public BaseTableViewController, public UIActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kClearSheetTag = 1;

    SayHelloViewController();
    ~SayHelloViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The greeting manager the page shows (the registry's unless set before the view loads).
    void setGreetingManager(OLGreetingManagerDelegate* m) { m_greetings = m; }
    OLGreetingManagerDelegate* greetingManager() const;

    const OLGreetingList& greetingList() const { return m_greetingList; }
    UILabel* sayHelloTitleLabel() const { return m_titleLabel; }
    UIButton* clearButton() const { return m_clearButton; }

    void initData();
    void onGreetingListUpdate(const OLNotification& n);
    void clearBtnClicked();
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;
    void backBtnClicked();
    static QString getDefaultBuddyPortrait() { return QStringLiteral("DefaultPortrait"); }
    // LIST newest first by server time (equal times keep their order).
    static OLGreetingList sortConversationDataByTime(OLGreetingList list);

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    OLGreetingList m_greetingList;
    OLGreetingManagerDelegate* m_greetings = nullptr;
    UILabel* m_titleLabel = nullptr;
    UIButton* m_clearButton = nullptr;
};
