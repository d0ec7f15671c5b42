#pragma once
// NewShareListViewController: the table of shares the feed screens embed. One row per share, then, where the
// share's kind allows, an order row and one row per loaded comment; pull down to refresh and up for more; taps,
// the long-press menu (report, block, delete by author) and an input bar under the table for comments typed
// inline. The table owns no data and calls no manager: it shows the shares its embedding screen hands it and
// turns what the user does into calls on its delegate (ShareListViewControllerDelegate) or on the application's
// navigation interface; the screen answers with a new share list.
//
// Rows (OFShareItem): a family share shows all its loaded comments and no order row; any other role shows up to
// the table's comment counter (50 at first, 50 more with each page pulled up or, on a share's own page, each time
// the list is scrolled within 80 points of its end), and the counter follows the number last shown, so a later
// share of the same table starts from it. An anonymous share shows its comments only on its own page.
#include "Chat/ChatInputViewController.h"
#include "Manager/Model/OLShare.h"
#include "Share/HeadADView.h"
#include "Share/NewShareCell.h"
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

#include <QPointer>
#include <functional>
#include <memory>

class OLPullControls;
class OLRefreshView;

// One row of the table: a share (type 0), a comment (1) or the comment-order row of a share (2).
struct OFShareItem {
    enum Type { Share = 0, Comment = 1, CommentOrder = 2 };
    static OFShareItem initWithItem(const OLSharePtr& share, int type) { return {share, nullptr, type}; }
    static OFShareItem initWithItem(const OLSharePtr& share, const OLCommentPtr& comment) { return {share, comment, Comment}; }
    OLSharePtr share;     // the row's share; a comment row's is the comment's share
    OLCommentPtr comment; // a comment row's comment
    int type = Share;
};

// What the table asks of its embedding screen; every operation is optional (the defaults do nothing).
class ShareListViewControllerDelegate {
public:
    virtual ~ShareListViewControllerDelegate() = default;
    virtual void requestShareList() {}
    virtual void requestMoreShareList() {}
    virtual int getRealtimeCommentCount() { return 0; }
    virtual void clickRealtimeTip() {}
    virtual void clickHeaderBanner() {}
    virtual void showChatInputBar(bool /*shown*/) {}
    virtual void transmitShare(const OLSharePtr&, const UIImage& /*thumbnail*/) {}
    // Whether the screen takes deletions of shares (the cell's delete button asks first).
    virtual bool answersDeleteShare() const { return false; }
    virtual void deleteShare(const OLSharePtr&) {}
    // Whether the screen takes praise (the praise button then asks for a login first).
    virtual bool answersPraiseShare() const { return false; }
    virtual void praiseShare(const OLSharePtr&) {}
    // A comment typed inline; true when the screen takes it.
    virtual bool commentShare(const OLSharePtr&, const OLCommentPtr& /*replay*/, const QString& /*content*/) { return false; }
    // Before the input bar opens; false keeps it closed.
    virtual bool prepareCommentShare(const OLSharePtr&, const OLCommentPtr& /*replay*/) { return true; }
    virtual void deleteShareComment(const OLSharePtr&, const OLCommentPtr&) {}
    virtual void reportShare(const OLSharePtr&, const OLCommentPtr&) {}
    virtual void blockShare(const OLSharePtr&, const OLCommentPtr&) {}
    virtual void voteShare(const OLSharePtr&) {}
    virtual void groupShare(const OLSharePtr&) {}
    // A picture of a row tapped; true when the screen shows it (else the table opens the picture viewer).
    virtual bool showSharePictures(const OLSharePtr&, int /*index*/) { return false; }
    virtual void sortShareCommentlist(const OLSharePtr&) {}
    // Before an anonymous share's page opens; false stops it.
    virtual bool prepareShowShareDetail(const OLSharePtr&) { return true; }
    virtual void showShareDetail(const OLSharePtr&) {}
    // Before the long-press menu; false stops it.
    virtual bool prepareShowShareLongPressedSheet(const OLSharePtr&, const OLCommentPtr&) { return true; }
};

// The input bar of share comments (the chat screens' bar for comments) at the top of HOLDER, a child of OWNER.
ChatInputViewController* OLCreateCommentInputBar(UIViewController* owner, UIView* holder, ChatInputViewDelegate* delegate);
// The transparent button over OWNER's view from the top down to HEIGHT, just under the bar's HOLDER: made on first
// use into MASK, it runs TAPPED on EVENTS (a tap beside the bar closes it).
void OLShowInputMask(UIButton*& mask, UIViewController* owner, UIView* holder, CGFloat height, unsigned events,
                     std::function<void()> tapped);

class NewShareListViewController : public UIViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public NewShareCellDelegate,
                                   public UIActionSheetDelegate,
                                   public ChatInputViewDelegate,
                                   public SizeChangedDelegate {
    Q_OBJECT
public:
    // How many comments a share of a feed other than the family's shows at first, and how many more each page.
    static constexpr unsigned kCommentPage = 50;
    // A detail page reveals more comments when scrolled this close to its end.
    static constexpr CGFloat kRevealDistance = 80;
    static constexpr int kMaxTextCount = 140;

    NewShareListViewController();
    ~NewShareListViewController() override;

    // The rows, rebuilt from the shares.
    const QList<OFShareItem>& shareCommentList() const { return m_rows; }
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    // Ends both pull controls' refreshing, rebuilds the rows and reloads the table.
    void setShareList(const QList<OLSharePtr>& shares);
    void refreshDone();
    void refreshTableView();
    void deSelectTableView();
    void scrollToTop();
    // The banner over the rows (the table's header view, as high as the banner).
    UIView* tableHeaderView() const { return m_header; }
    void setTableHeaderView(UIView* header);
    // SizeChangedDelegate: the header's rows came or went; the rows are laid out under its new height.
    void OnSizeChanged(UIView* header, const CGRect& rect) override;

    ShareListViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ShareListViewControllerDelegate* d) { m_delegate.set(d); }
    bool showShareDetail() const { return m_showShareDetail; }
    void setShowShareDetail(bool v) { m_showShareDetail = v; }
    bool showForUser() const { return m_showForUser; }
    void setShowForUser(bool v) { m_showForUser = v; }
    bool showComments() const { return m_showComments; }
    void setShowComments(bool v) { m_showComments = v; }
    bool allowReport() const { return m_allowReport; }
    void setAllowReport(bool v) { m_allowReport = v; }
    // Lets the viewer delete other people's entries (a message board's owner); handed to every share cell.
    bool allowDeleteShare() const { return m_allowDeleteShare; }
    void setAllowDeleteShare(bool v) { m_allowDeleteShare = v; }
    bool bShowPraise() const { return m_showPraise; }
    void setBShowPraise(bool v) { m_showPraise = v; }
    const QString& strBtnCommentTitle() const { return m_commentTitle; }
    void setStrBtnCommentTitle(const QString& v) { m_commentTitle = v; }
    unsigned currentCommentsCount() const { return m_currentCommentsCount; }
    // The logged-in user (own comments and shares): the account manager's unless a test sets one.
    QString ownUserId() const;
    void setOwnUserId(const QString& v) { m_ownUserId = v; }

    // The inline comment input.
    bool bShowInputBar() const { return m_showInputBar; }
    void setBShowInputBar(bool v) { m_showInputBar = v; }
    bool initInputView() const { return m_initInputView; }
    void setInitInputView(bool v);
    UIView* inputTopView() const { return m_inputTopView; }
    void setInputTopView(UIView* v);
    const OLSharePtr& selectedShare() const { return m_selectedShare; }
    const OLCommentPtr& selectedComment() const { return m_selectedComment; }
    ChatInputViewController* inputController() const { return m_inputController; }
    UIButton* btnMask() const { return m_mask; }
    void showInputView();
    // The long-press menu of SHARE (or of its COMMENT), without asking the delegate again.
    void showLongPressedSheet(const OLSharePtr& share, const OLCommentPtr& comment);
    void resignInputView();

    UITableView* tablView = nullptr;
    // The input container at the foot of the view.
    UIView* viewSearch = nullptr;
    OLRefreshView* refreshHeader() const;
    OLRefreshView* refreshFooter() const;

    // UITableViewDataSource, UITableViewDelegate
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return NSInteger(m_rows.size()); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index) override;
    NSIndexPath tableViewWillSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

    // NewShareCellDelegate
    void shareListCellDeleteShare(NewShareCell*, const OLSharePtr& share) override;
    void shareListCellVoteShare(NewShareCell*, const OLSharePtr& share) override;
    void shareListCellTransmit(NewShareCell* cell, const UIImage& thumbnail) override;
    void shareListCellGroupShare(NewShareCell*, const OLSharePtr& share) override;
    void shareListCellParise(NewShareCell* cell, const QString& authorId) override;
    void shareListCellReplay(NewShareCell* cell, const OLCommentPtr& comment) override;
    void shareListCellDeleteComment(NewShareCell*, const OLCommentPtr& comment) override;
    void shareListCellShowPictures(NewShareCell* cell, int index) override;
    void shareListCellSortShare(NewShareCell* cell) override;
    void shareListCellShowMore(NewShareCell* cell, bool more) override;
    void shareListCellScrolltoShare(NewShareCell* cell, const OLSharePtr& share) override;
    bool answersDeleteShare() const override { return m_delegate && m_delegate->answersDeleteShare(); }

    // UIActionSheetDelegate: the delete sheet of an own comment and the long-press menu.
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    // ChatInputViewDelegate
    void chatInputViewWillShow(UIView* view, int top, float duration) override;
    void chatInputViewTopChanged(UIView* view, int top) override;
    void chatInputViewWillHide(UIView* view, int top, float duration) override;
    void chatInputViewSendMessageText(UIView* view, const QString& text) override;
    int setMaxTextCount() override { return kMaxTextCount; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void buildRows();
    UITableViewCell* makeCell(UITableView* table, const NSIndexPath& index);
    void longPressed(UIGestureRecognizer* g);
    void createInputView();
    void keyboardShown(int heightAbove);
    void showMaskButton(CGFloat height);
    void hideMaskButton();
    void placeInputTopView();
    OLSharePtr shareOfCell(const NewShareCell* cell) const;

    QList<OLSharePtr> m_shareList;
    QList<OFShareItem> m_rows;
    UIWeak<ShareListViewControllerDelegate> m_delegate;
    std::unique_ptr<OLPullControls> m_pull;
    QPointer<UIView> m_header;
    // The long press is on (allowReport, from the first appearance), and one has begun and not yet lifted.
    bool m_longPressOn = false;
    bool m_pressBegan = false;
    unsigned m_currentCommentsCount = kCommentPage;
    bool m_showShareDetail = false;
    bool m_showForUser = false;
    bool m_showComments = true;
    bool m_allowReport = false;
    bool m_allowDeleteShare = false;
    bool m_showPraise = false;
    bool m_watchOffset = false;
    QString m_commentTitle;
    QString m_ownUserId;

    // The inline comment input.
    bool m_showInputBar = false;
    bool m_initInputView = true;
    QPointer<UIView> m_inputTopView;
    QPointer<ChatInputViewController> m_inputController;
    UIButton* m_mask = nullptr;
    OLSharePtr m_selectedShare;
    OLCommentPtr m_selectedComment;
    // What the open sheet is about: the comment of the delete sheet; the share and comment of the long-press menu.
    UIActionSheet* m_deleteSheet = nullptr;
    UIActionSheet* m_menu = nullptr;
    OLSharePtr m_menuShare;
    OLCommentPtr m_menuComment;
    OLCommentPtr m_deletingComment;
};
