#pragma once
// The message box, scene "MessageBoxList" of "MessageBox": the notices the message-box manager keeps, one row
// each (MessageBoxCell), shown as the share container's message page. A tap opens what the notice is about (a
// relative's page, a chat, the family feed, a group's members) and marks it read; a swipe deletes one; the menu
// button marks all read or, after asking, clears the box. A link in a notice opens the user's shares, dials a
// phone number (digits, "+" and "-" only) or opens an http(s) page. An empty box shows its tip in front.
#include "Common/BaseViewController.h"
#include "Manager/OLMessageInfo.h"

class OLAsyncResult;
class OLNotification;

class MessageBoxViewController : public BaseUIViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public UIActionSheetDelegate,
                                 public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTagMenu = 1;
    static constexpr NSInteger kTagClearAlert = 2;

    MessageBoxViewController();
    ~MessageBoxViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Reads the manager's list again and shows it (the tip in front when it is empty).
    Q_INVOKABLE void refreshMessageInfoList();
    const OLMessageInfoArray& messageInfoList() const { return m_messageInfoList; }

    void btnMoreClicked();
    void linkPushed(const QString& href);
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style,
                                     const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    // What tests and screenshots read.
    UITableView* tableView() const { return m_tableView; }
    UIView* viewNoMessage() const { return m_viewNoMessage; }
    UIImageView* imageviewNoMessageTip() const { return m_imageviewNoMessageTip; }
    UILabel* lblNoMessageTip() const { return m_lblNoMessageTip; }
    UIButton* btnMore() const { return m_btnMore; }

private:
    void onMessageInfoListUpdate(const OLNotification& n);
    void readEntry(const QString& messageInfoId);

    OLMessageInfoArray m_messageInfoList;
    UIView* m_viewBar = nullptr;
    UIButton* m_btnMore = nullptr;
    UITableView* m_tableView = nullptr;
    UIView* m_viewNoMessage = nullptr;
    UIImageView* m_imageviewNoMessageTip = nullptr;
    UILabel* m_lblNoMessageTip = nullptr;
};
