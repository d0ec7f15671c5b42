#pragma once
// MessageBoardViewController (scene "MessageBoardList" of "Share"): one user's message board, the text and video
// messages relatives left for that user with their comments, in the share list table. The owner's user id (or a
// relative's number, for a relative without an account) comes as the property "shareUserID". The button at the
// foot leaves a message (a sheet: "视频留言" or "文字留言", then the share composer in that mode); the table's bar
// comments and answers comments. Only a message's author sees its delete button, except on the user's own board,
// where the owner deletes any message. A message left for someone without an account brings, half a second later,
// the invitation popup "留言成功！".
//
// The screen keeps no list of its own: every answer and every board event redraws the table from the board
// manager's cache. The first page asks for 10 messages, each further page for 20. Without a board manager in
// the registry nothing is asked and the empty board's tip shows.
#include "Common/ShareTextViewParam.h"
#include "Manager/Model/OLShare.h"
#include "OLModelRefs.h"
#include "Share/NewShareListViewController.h"
#include "uikit/UIKit.h"

class MessageBoardTipView;
class OLAsyncResult;
class OLNotification;

class MessageBoardViewController : public UIViewController,
                                   public ShareListViewControllerDelegate,
                                   public ShareTextViewDelegate,
                                   public UIActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr int kFirstPage = 10;
    static constexpr int kMorePage = 20;
    // The invitation after a message to someone without an account waits this long.
    static constexpr qint64 kInvitationDelayMs = 500;
    // The tag of the sheet that chooses the kind of message.
    static constexpr NSInteger kKindSheetTag = 1;

    MessageBoardViewController();
    ~MessageBoardViewController() override;

    // The board's owner; set before the view loads (the navigation hands it as the property "shareUserID").
    const QString& shareUserID() const { return m_shareUserID; }
    void setShareUserID(const QString& v) { m_shareUserID = v; }
    NewShareListViewController* shareListController() const { return m_list; }

    void refreshShareList();
    QList<OLSharePtr> getShareList() const;
    void btnLeaveMessage();
    // After a message: the invitation, when the owner has no account.
    void showRegisterMessageView();
    // The invitation popup "留言成功！" for OWNER over this screen.
    void showInvitation(const OLBuddyPtr& owner);
    void showShareTip();

    UIView* viewContainer = nullptr;
    UIView* viewShareTip = nullptr;
    UIImageView* imageviewShareTip = nullptr;
    UILabel* lblShareTip = nullptr;
    UIView* viewBottom = nullptr;
    UIButton* btnLeave = nullptr;

    // ShareListViewControllerDelegate
    void requestShareList() override;
    void requestMoreShareList() override;
    bool answersDeleteShare() const override { return true; }
    void deleteShare(const OLSharePtr& share) override;
    bool commentShare(const OLSharePtr& share, const OLCommentPtr& replay, const QString& content) override;
    void deleteShareComment(const OLSharePtr& share, const OLCommentPtr& comment) override;

    // ShareTextViewDelegate
    void publish(int kind, const ShareTextDataObject* data) override;

    // UIActionSheetDelegate: the kind of message.
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void onBoardEvent(const OLNotification& n);
    void onRequestListCallback(const OLAsyncResult& r);
    void asyncCallbackAddComment(const OLAsyncResult& r);
    void handleAsyncError(const OLAsyncResult& r);
    void openComposer(bool video);
    bool isOwnBoard() const;
    // The page this board counts as: the own board, another user's, or none (no owner).
    QString pageName() const;

    QString m_shareUserID;
    NewShareListViewController* m_list = nullptr;
    MessageBoardTipView* m_tip = nullptr;
};
