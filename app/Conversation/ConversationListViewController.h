#pragma once
// The conversations tab (the initial scene of "Conversation"): the user's one-to-one conversations, newest
// first, as the conversation manager keeps them. A tap opens the chat with the peer; a swipe deletes the
// conversation with its history (the row goes when the manager's update event reloads the list; a refusal is
// shown as an alert). The greeting button counts unread greetings, the share button shows an empty badge when
// the family feed has news; the greeting button opens the greetings page.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLMessage.h"

class OLAsyncResult;
class OLConversationManagerDelegate;
class OLGreetingManagerDelegate;
class OLNotification;
class UIButton;

class ConversationListViewController : public BaseTableViewController {
    Q_OBJECT
public:
    ConversationListViewController();
    ~ConversationListViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The managers the screen shows (the registry's unless set before the view loads).
    void setConversationManager(OLConversationManagerDelegate* m) { m_conversations = m; }
    OLConversationManagerDelegate* conversationManager() const;
    void setGreetingManager(OLGreetingManagerDelegate* m) { m_greetings = m; }
    OLGreetingManagerDelegate* greetingManager() const;

    const QList<std::shared_ptr<OLConversation>>& conversationList() const { return m_conversationList; }
    UIButton* sayHelloButton() const { return m_sayHelloButton; }
    // Over the list while it holds no conversation: says so and where conversations come from.
    UILabel* emptyLabel() const { return m_emptyLabel; }
    UIButton* shareButton() const { return m_shareButton; }

    void initData();
    void onConversationUpdate(const OLNotification& n);
    void onBuddysInfoChanged(const OLNotification& n);
    void onGreetingListUpdate(const OLNotification& n);
    void onShareCommonNew(const OLNotification& n);
    void onRealTimeCommentUpdate(const OLNotification& n);
    void asyncDeleteHistoryCallback(const OLAsyncResult& result);
    void showShareButtonBadge();
    void btnShareClicked() {}
    // The greeting button: pushes the greetings page, showing the same greeting manager.
    void sayHelloButtonClicked();

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    QString tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style,
                                     const NSIndexPath& indexPath) override;

    // The row's summary of a last message of TYPE with CONTENT.
    static QString summaryOf(int type, const QString& content);
    // A length of SECONDS as the rows show it: "mm:ss", "hh:mm:ss", or "d天 hh:mm:ss" from a day on.
    static QString formatTimeSec2String(qint64 seconds);
    // The row's time of a message at SERVER_MS: "HH:mm" on the day of NOW, else "yy-MM-dd".
    static QString timeTextOf(qint64 serverMs, const QDateTime& now);

private:
    QList<std::shared_ptr<OLConversation>> m_conversationList;
    OLConversationManagerDelegate* m_conversations = nullptr;
    OLGreetingManagerDelegate* m_greetings = nullptr;
    UIButton* m_sayHelloButton = nullptr;
    UILabel* m_emptyLabel = nullptr;
    UIButton* m_shareButton = nullptr;
};
