#pragma once
// The chat screen: one conversation with a person or a group. It pages the history in through its message
// handler, shows each message as a row (time bars by the 30-minute rule), sends texts, pictures and voice
// messages from the input bar, receives new messages live, and holds the rows above the input bar while a panel
// is up. Opened by the shell's makeChat with toID and forGroup set before the view loads.
#include "AnonyChatTipViewController.h"
#include "ChatInputHost.h"
#include "MsgCells.h"
#include "MsgHandler.h"
#include "Manager/Model/OLGroup.h"
#include "uikit/UIKit.h"

#include <QDateTime>
#include <QPointer>

class OLNotification;
class DTAttributedLabel;
class OLRefreshView;
class WaitingLabel;
class RecordTipImpl;
class UIActionSheet;

class GroupVC : public UIViewController,
                public UITableViewDataSource,
                public UITableViewDelegate,
                public MsgHandlerDelegate,
                public MsgCellDelegate,
                public ChatInputHost {
    Q_OBJECT
    Q_PROPERTY(QString toID READ toID WRITE setToID)
    Q_PROPERTY(bool forGroup READ forGroup WRITE setForGroup)
public:
    static constexpr qint64 kTimeBarGapMs = 1800000;

    GroupVC();
    ~GroupVC() override;

    const QString& toID() const { return m_toID; }
    void setToID(const QString& v) { m_toID = v; }
    bool forGroup() const { return m_forGroup; }
    void setForGroup(bool v) { m_forGroup = v; }

    // The chat manager the handler uses (the registry's unless set before the view loads).
    void setMessageManager(OLMessageManager* m) { m_manager = m; }

    const QList<OLMessageUIPtr>& messageList() const { return m_messageList; }
    MsgHandler* msgHandler() const { return m_handler; }
    UITableView* tableView() const { return m_tableView; }
    ChatInputViewController* inputVC() const { return inputController(); }
    UIView* inputViewContainer() const { return inputContainer(); }
    OLRefreshView* refreshHeader() const { return m_refreshHeader; }
    RecordTipImpl* recordTipImpl() const { return recordTip(); }
    int keyboardTop() const { return m_keyboardTop; }
    UIView* viewTop() const { return m_viewTop; }
    // The anonymous chat tip while it is up, and the last invite sheet.
    AnonyChatTipViewController* anonyChatTip() const { return m_anonyTip; }
    UIActionSheet* inviteSheet() const { return m_inviteSheet; }

    // The time bar's text of a message time (ms since 1970) seen at NOW.
    static QString timeToDisplayString(qint64 ms, const QDateTime& now = QDateTime::currentDateTime());
    static QString weekdayToString(int weekday);
    // Sets the time bars of a list, oldest first: the first message and each one more than 30 minutes after the
    // last barred one; group status lines take no part. Texts are set, never cleared.
    // A chat's pull header following the table: pulling past 60 points shows PULLING, less shows NORMAL
    // (nothing changes while it refreshes).
    static void followPull(OLRefreshView* header, UIScrollView* table, const QString& pulling, const QString& normal);
    static void addDisplayTimeToMessages(const QList<OLMessageUIPtr>& list, const QDateTime& now = QDateTime::currentDateTime());

    // The group header (group chats): the group's picture, points and rank, the quiz summary and the answer
    // button, which waits until the next question after an answered one.
    void refeshGroupNavigaitonHeader();
    void showGroupQuesionInfo(const OLQuestionPtr& question);
    void showLastAnswerInfo();
    void btnAnswerClicked();
    void onGroupInfoClicked();
    bool isAnswerWaiting() const { return m_loadingTimer != nullptr; }
    UILabel* lblGroupInfo() const { return m_lblGroupInfo; }
    // The group's name in the group header, which stands in for the hidden navigation bar (the screen's title).
    UILabel* lblGroupName() const { return m_lblGroupName; }
    void setTitle(const QString& title) override;
    DTAttributedLabel* lblGroupQuesionInfo() const { return m_lblGroupQuesionInfo; }
    WaitingLabel* lblAnswerQuestion() const { return m_lblAnswerQuestion; }
    UIImageView* imgViewLoading() const { return m_imgViewLoading; }
    // The waiting animation's frame counter, shared by every chat screen (1 to 25).
    static int loadingFrame();

    void btnReturnPressed();
    void rightBarButtonPressed();
    void strangerRightbarPressed(int tag);
    void requestMoreMessageList();
    void stopAllPlay() override { stopAllPlayExceptCell(nullptr); }
    void stopAllPlayExceptCell(TableVoiceCell* cell);
    void scrollToBottomWithAnimated(bool animated);
    Q_INVOKABLE void openTextLink(const QString& href);

    // MsgHandlerDelegate
    void onSendingMsg(const OLMessagePtr& message) override;
    void onSendMsgSucceed(const OLMessagePtr& message) override;
    void onReceiveMsg(const OLMessagePtr& message) override;
    void onGetMsgList(const OLMessageList& list) override;
    void onGetMoreMsgList(const OLMessageList& list) override;
    void onError(const OLError& error) override;
    void onSendMsgFailed(const OLMessagePtr& message, const OLError& error) override;
    void onSpeakTargetDisplayNameRefresh(const QString& name) override;
    void onSpeakTargetsRefresh(const QList<OLBuddyPtr>& buddies) override;
    void onGetMsgListFailed(const OLError& error) override;

    // UITableViewDataSource / UITableViewDelegate
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

    // MsgCellDelegate
    void onTapPortraitForMsg(const OLMessageUIPtr& msg) override;
    void onLongPressPortraitForMsg(const OLMessageUIPtr& msg) override;
    void onPictureCellTapPictureForMsg(const OLMessageUIPtr& msg) override;
    void onShareLinkTapForMsg(const OLMessageUIPtr& msg) override;
    void onOperationLinkTapForMsg(const OLMessageUIPtr& msg) override;
    void onVoiceCellBeforePlay(TableVoiceCell* cell) override;
    void onVoiceCellDownloadVoiceFileError(const OLError& error) override;

    // ChatInputViewDelegate
    void chatInputViewWillShow(UIView* view, int top, float duration) override;
    void chatInputViewWillHide(UIView* view, int top, float duration) override;
    void chatInputViewTopChanged(UIView* view, int top) override;
    void chatInputViewSendMessageText(UIView* view, const QString& text) override;
    void chatInputViewSendMessageImage(UIView* view, const QString& path, int width, int height) override;
    void chatInputViewVideoCall() override;
    void chatInputViewAudioCall() override;
    void chatInputViewInviteNewMember() override;

    // What the recorder asks of its owner.
    void sendVoiceMessageWithFileName(const QString& path, int seconds) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void initTalkInfo();
    void buildGroupHeader();
    void onLoadingTimer();
    void refreshNavigationTitle();
    void refreshNavigationRightbar();
    void showTableHeaderViewAnimate(bool animate);
    void showAnonyChatTip();
    void checkIsInGroup();
    void requestMessageList();
    void addOneMessageToTableView(const OLMessagePtr& message);
    void addMultiMessageToTableView(const OLMessageList& list);
    void addBuddyToMessage(OLMessageUI& msg) const;
    void addDisplayTimeToMessage();
    void endRefreshing();
    void showMaskButton(int height);
    void hideMaskButton();
    CGFloat lastRowBottom() const;
    // The rows end at the bar's top edge, TOP in the view (above a panel while one is up), the newest row on it.
    void fitRowsAbove(int top, bool animated);
    CGFloat viewTopHeight() const;
    void onCallStatusChange(const OLNotification& notification);
    void onBuddyListUpdate(const OLNotification& notification);
    bool isPeerRelative() const;

    QString m_toID;
    bool m_forGroup = false;
    QPointer<OLMessageManager> m_manager;
    QList<OLMessageUIPtr> m_messageList;
    MsgHandler* m_handler = nullptr;
    UITableView* m_tableView = nullptr;
    OLRefreshView* m_refreshHeader = nullptr;
    UIView* m_viewTop = nullptr;
    QPointer<AnonyChatTipViewController> m_anonyTip;
    QPointer<UIActionSheet> m_inviteSheet;
    UIButton* m_btnMask = nullptr;
    OLGroupPtr m_group;
    QPointer<NSTimer> m_loadingTimer;
    UIImageView* m_imgViewGroup = nullptr;
    UILabel* m_lblGroupInfo = nullptr;
    UILabel* m_lblGroupName = nullptr;
    DTAttributedLabel* m_lblGroupQuesionInfo = nullptr;
    WaitingLabel* m_lblAnswerQuestion = nullptr;
    UIImageView* m_imgViewLoading = nullptr;
    int m_keyboardTop = 0;
    CGPoint m_contentOffset{-1, -1};
};
