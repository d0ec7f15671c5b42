#pragma once
// The one-to-one chat screen (scene "ChatView" of "Chat"): the conversation of the user with one person as
// bubble rows (ChatMessageCells.h), paged in from the chat manager (8 newest, then 20 older a pull), sending
// texts, pictures, video messages, hold-to-talk voice and surprise stickers (role 1), appending messages as they
// arrive, one voice playing at a time, surprise rows playing their sticker over the screen, and a long-press
// menu and link sheet on the bubbles. A caller sets userId and/or the person record, may set loadFinish, and
// pushes it.
#include "ChatInputHost.h"
#include "ChatMessageCells.h"
#include "MsgHandler.h"

#include "Common/BaseViewController.h"
#include "OLModelRefs.h"
#include "uikit/UIAlertView.h"

#include <QDateTime>
#include <QPointer>

class OLAsyncResult;
class OLConversationManagerDelegate;
class OLMessageManager;
class OLNotification;
class NSNotification;
class OLSurpriseManagerDelegate;

class ChatViewController : public BaseUIViewController,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public ChatInputHost,
                           public MsgSenderDelegate,
                           public ChatMessageCellOwner,
                           public QHAttributedLabelDelegate,
                           public UIActionSheetDelegate {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId WRITE setUserId)
public:
    static constexpr qint64 kTimeGapMs = 1800000;
    static constexpr int kNewestPageSize = 8;
    static constexpr int kOlderPageSize = 20;
    // Sheet tags.
    enum SheetTag { SheetDelete = 0, SheetPhone = 1, SheetMail = 2, SheetWeb = 3 };

    ChatViewController();
    ~ChatViewController() override;

    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    // Called once, after the first history page has been shown.
    void setLoadFinish(OLBlock block) { m_loadFinish = std::move(block); }
    // Sources (the registry's unless set before the view loads).
    void setMessageManager(OLMessageManager* m) { m_manager = m; }
    void setStickerSource(OLSurpriseManagerDelegate* s) { m_stickers = s; }
    void setConversationManager(OLConversationManagerDelegate* c) { m_conversations = c; }

    bool isAppear() const { return m_isAppear; }
    const QList<MessageItemPtr>& messageList() const { return m_messageList; }
    UITableView* tableView() const { return m_tableView; }
    OLRefreshView* refreshHeader() const { return m_refreshHeader; }
    UIButton* coverButton() const { return m_coverButton; }
    UILabel* buddyDisplayName() const { return m_buddyDisplayName; }
    const QList<MessageItemPtr>& uploadList() const { return m_uploadList; }
    OLBuddyPtr person() const;

    // The row kinds' owner.
    void stopAllPlay(ChatMessageBaseCell* except) override;
    void playSurprise(const QString& surpriseCode) override;
    void longPressOnCell(ChatMessageBaseCell* cell, UIGestureRecognizer* gesture) override;

    MessageItemPtr appendMessage(const OLMessagePtr& message);
    void reloadMessages();
    static QString createCUID();
    // Now in milliseconds since 1970, from whole seconds.
    static qint64 timeIntervalSince1970ToNow();

    // The time texts of a list, oldest first: the first row's, then each row more than 30 minutes after the last
    // stamped one; the others are cleared.
    static void calculateTimeFlag(const QList<MessageItemPtr>& list, const QDateTime& now = QDateTime::currentDateTime());

    // Sending.
    void sendMessageText(const QString& text);
    bool sendSurprise(const QString& surpriseCode) override;
    void sendMessageVideo(const QString& moviePath);
    void sendMessageVoice(const QString& path, int seconds);
    void loadMoreMessages(int count);

    // The long-press menu and the link sheet: the picked text they act on.
    static QString pickedText();
    void longPressAtRow(int row);
    void onMenuCopy();
    void onMenuDelete();
    // The address a picked link text opens: http(s) only; a text without a scheme gets "http://". Invalid when
    // the text names any other scheme or no host.
    static QUrl webAddressOfPickedText(const QString& text);
    void btnAudioChatClicked();
    void btnVideoChatClicked();
    void onCovertaped();
    void backButtonClicked();

    // QHAttributedLabelDelegate: a bubble's link was tapped (the label opens nothing itself).
    std::optional<bool> attributedLabelShouldFollowLink(QHAttributedLabel* label, const NSTextCheckingResult& link) override;
    // UIActionSheetDelegate
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    // UITableViewDataSource / UITableViewDelegate
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewWillBeginDragging(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

    // ChatInputViewDelegate
    void chatInputViewWillShow(UIView* view, int top, float duration) override;
    void chatInputViewWillHide(UIView* view, int top, float duration) override;
    void chatInputViewTopChanged(UIView* view, int top) override;
    void chatInputViewSendMessageText(UIView* view, const QString& text) override;
    void chatInputViewSendMessageImage(UIView* view, const QString& path, int width, int height) override;
    void chatInputViewSendMessageVideo(UIView* view, const QString& moviePath) override;

    // RecordTipDelegate
    void stopAllPlay() override { stopAllPlay(nullptr); }
    void sendVoiceMessageWithFileName(const QString& path, int seconds) override { sendMessageVoice(path, seconds); }

    // MsgSenderDelegate: a row for each message that goes out, its upload ring, and its failure mark.
    void onSendingMsg(const OLMessagePtr& message) override;
    void onSendMsgSucceed(const OLMessagePtr& message) override;
    void onSendMsgFailed(const OLMessagePtr& message, const OLError& error) override;
    void onError(const OLError& error) override;
    void onSendProgress(const OLMessagePtr& message, float progress, int state) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    OLMessageManager* manager() const;
    OLSurpriseManagerDelegate* stickers() const;
    OLConversationManagerDelegate* conversations() const;
    void showError(const OLError& error);
    void requestHistoryMessages();
    void insertPage(const OLMessageList& page, int* inserted);
    void asyncGetMessagesCallback(const OLAsyncResult& result);
    void asyncGetMoreMessagesCallback(const OLAsyncResult& result);
    void queryBuddyCallback(const OLAsyncResult& result);
    // The sender to the person as now known (a sender made for an earlier id keeps answering for its sends).
    MsgSender* sender();
    MessageItemPtr uploadRowOf(const OLMessagePtr& message) const;
    void removeRefreshHeader();
    void tableViewScrollBottom(bool animated);
    void scrollMessageToBottom(bool animated);
    void setAllMessageRead();
    void setAllConversationRead();
    void eventMessageReceived(const OLNotification& notification);
    void onCallStatusChange(const OLNotification& notification);
    void buddysInfoChanged(const OLNotification& notification);
    void onEnterForeground(const NSNotification& notification);
    void onEnterBackground(const NSNotification& notification);
    void loadPortraits();
    void showLinkSheet(SheetTag tag, const QStringList& buttons);
    // The text message sheet to NUMBER; it dismisses itself when sent or cancelled.
    void showMessageSheet(const QString& number);
    void deleteRowOf(const MessageItemPtr& item);

    QString m_userId;
    OLBlock m_loadFinish;
    QPointer<OLMessageManager> m_manager;
    MsgSender* m_sender = nullptr;
    OLSurpriseManagerDelegate* m_stickers = nullptr;
    OLConversationManagerDelegate* m_conversations = nullptr;
    QList<MessageItemPtr> m_messageList;
    QList<MessageItemPtr> m_uploadList;
    UITableView* m_tableView = nullptr;
    OLRefreshView* m_refreshHeader = nullptr;
    UIButton* m_coverButton = nullptr;
    UILabel* m_buddyDisplayName = nullptr;
    UIView* m_viewTop = nullptr;
    UIButton* m_btnAudioChat = nullptr;
    UIButton* m_btnVideoChat = nullptr;
    UIImageView* m_imageviewAVLine = nullptr;
    UIImage m_selfPortrait;
    UIImage m_buddyPortrait;
    MessageItemPtr m_menuItem;
    bool m_firstLoad = true;
    bool m_isAppear = false;
    bool m_hasAppeared = false;
    bool m_loadingOlder = false;
    quint64 m_foregroundCheck = 0;
};

// The one-to-one chat screen whose view loaded last and still exists, or null.
ChatViewController* CurrentChatViewController();
