#pragma once
// The dial pad screen (scene "Dial", first tab of the tab screen): the key pad at the foot, above it the relatives
// and friends whose mobile number holds the typed digits (while nothing is typed, the recent list: the people of the
// user's latest calls, newest first, from the kept call records and the calls the conversation list ends with), a dial button
// that slides out on the tab bar while a number is typed, and a tab-bar toggle that puts the key pad up and down.
// Dialling places a video call to an 11-digit number that is not the user's own.
#include "Common/ContactBaseCell.h"
#include "NumberDailKeyboardView.h"
#include "Manager/OLConversationManager.h"
#include "OLConfluence.h"

#include <QPointer>

class OLNotification;

// A row of the dial list: a person with a video-call button.
class DialViewCell : public ContactBaseCell {
    Q_OBJECT
public:
    explicit DialViewCell(const QString& reuseIdentifier);
    void videoCallClick();
};

class DialViewController : public UIViewController,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public NumberDailKeyboardViewDelegate {
    Q_OBJECT
public:
    static constexpr CGFloat kTabToggleWidth = 80;
    static constexpr double kSlideSeconds = 0.4;

    DialViewController();
    ~DialViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    QList<OLBuddyPtr> tableList() const { return m_isSearch ? m_filterList : m_recentList; }
    // The recent contacts shown while nothing is typed.
    void setRecentList(const QList<OLBuddyPtr>& list);
    // The call records the recent list is made from, read again each time the screen appears and when the
    // conversation list changes (by default the kept call records and the calls the conversations end with; an empty source leaves the list
    // as set).
    void setRecordSource(std::function<QList<OLConfluencePtr>()> source);
    // The call records of the conversations whose last message is a call: placed (out), answered by the user (in)
    // or not answered (missed), at the message's time, with the peer's mobile number or else their user id.
    static QList<OLConfluencePtr> callRecordsOf(const OLConversationList& conversations);
    // The numbers of the people of RECORDS' calls (out, in and missed; friendships and invitations are no calls),
    // the latest call first, each person once; the numbers ISOWN tells are the user's own are left out.
    static QStringList recentNumbers(QList<OLConfluencePtr> records, const std::function<bool(const QString&)>& isOwn);

    void keyboardViewValueUpdate(NumberDailKeyboardView* keyboard) override;
    void keyboardViewDail(NumberDailKeyboardView* keyboard) override;

    void setKeyboardUp();
    void setKeyboardDown();
    void switchKeyboard();
    bool isKeyboardUp() const;
    void open();
    void close();
    void fakeAction();
    void dialAction();

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return ContactBaseCell::kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    UITableView* tableView() const { return m_tableView; }
    NumberDailKeyboardView* numberKeyboard() const { return m_numberKeyboard; }
    UILabel* numberTipLabel() const { return m_numberTipLabel; }
    UIButton* dialButton() const { return m_dialButton; }
    UIButton* tabButton() const { return m_tabButton; }
    bool isSearch() const { return m_isSearch; }

    // Whether NUMBER is the user's own (the login passport, the account's mobile or its user id).
    static bool isOwnNumber(const QString& number);

private:
    void buddysInfoChanged(const OLNotification&);
    void conversationsChanged(const OLNotification&);
    void reloadRecentList();
    UIView* barHost();

    UITableView* m_tableView = nullptr;
    NumberDailKeyboardView* m_numberKeyboard = nullptr;
    bool m_closing = false; // the call button is sliding shut; an open() before it ends keeps it
    UILabel* m_numberTipLabel = nullptr;
    // On the tab bar, which may go before or after this screen.
    QPointer<UIButton> m_fakeButton;
    QPointer<UIButton> m_dialButton;
    QPointer<UIButton> m_tabButton;
    QList<OLBuddyPtr> m_recentList;
    std::function<QList<OLConfluencePtr>()> m_recordSource;
    QList<OLBuddyPtr> m_filterList;
    bool m_isSearch = false;
};
