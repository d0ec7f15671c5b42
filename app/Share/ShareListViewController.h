#pragma once
// ShareListViewController: the older form of the feed list (scene "shareListOld" of "Share"; nothing of the
// application opens it, the share container keeps "shareList"). A table of ShareListCell rows, one per share with
// its comments, under a header that shows the new-comments tip and a banner; pull down to refresh and up for more;
// an input bar for comments (always shown in the detail layout, which shows one share with all its comments); a
// long press on a row offers a report of the share or of the comment under the finger. It owns no data and calls
// no manager: its delegate (ShareListViewControllerDelegate, the newer list's) hands it the shares and performs
// every action the list reports. Without a delegate it shows the empty-list tip and its actions reach nobody.
#include "Chat/ChatInputViewController.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLShare.h"
#include "Share/NewShareListViewController.h"
#include "Share/ShareListCell.h"
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

#include <QPointer>
#include <memory>

class OLAsyncResult;
class OLError;

class ShareListViewController : public UIViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public ShareListCellDelegate,
                                public UIActionSheetDelegate,
                                public ChatInputViewDelegate {
    Q_OBJECT
public:
    ShareListViewController();
    ~ShareListViewController() override;

    // Settings, read when the view loads and appears.
    bool allowDeleteShare() const { return m_allowDeleteShare; }
    void setAllowDeleteShare(bool v) { m_allowDeleteShare = v; }
    bool showShareDetail() const { return m_showShareDetail; }
    void setShowShareDetail(bool v) { m_showShareDetail = v; }
    bool allowReport() const { return m_allowReport; }
    void setAllowReport(bool v) { m_allowReport = v; }
    bool bShowPraise() const { return m_showPraise; }
    void setBShowPraise(bool v) { m_showPraise = v; }
    bool bShowHeaderBanner() const { return m_showBanner; }
    void setBShowHeaderBanner(bool v) { m_showBanner = v; }
    void setStrBtnCommentTitle(const QString& v) { m_commentTitle = v; }
    void setStrBtnShareTitle(const QString& v) { m_shareTitle = v; }
    const QString& strHeaderBannerImage() const { return m_bannerImage; }
    void setStrHeaderBannerImage(const QString& v) { m_bannerImage = v; }
    // The share of the detail layout: it shows all its comments.
    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share);
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    // Keeps the shares, ends both pull controls, rebuilds the header and the rows, and reloads once more shortly.
    void setShareList(const QList<OLSharePtr>& shares);
    ShareListViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ShareListViewControllerDelegate* d) { m_delegate.set(d); }
    const OLSharePtr& selectedShare() const { return m_selectedShare; }
    const OLCommentPtr& selectedComment() const { return m_selectedComment; }

    void refreshTableView();
    void requestShareList();
    void requestMoreShareList();
    void showInputView();
    void scrollToShare(const OLSharePtr& share, UITableViewScrollPosition position);
    void scrollToTop();
    static QList<OLSharePtr> sortShareListByTime(const QList<OLSharePtr>& shares);
    void showShareTip(bool shown, const QString& image, const QString& content);
    void handleAsyncError(const OLError* error);
    // Completions a delegate may give its manager calls with this screen as target.
    void asyncCallbackAddComment(const OLAsyncResult& result);
    void asyncCallbackPraiseShare(const OLAsyncResult& result);
    void asyncCallbackCancelPraiseShare(const OLAsyncResult& result);
    // Shares SHARE to Weibo: its text, and its picture (type 2) or its video with IMAGE as thumbnail (type 3).
    void doWeiBo(const OLSharePtr& share, const UIImage& image);
    // The Weibo request doWeiBo sends.
    static QVariantMap weiboRequest(const OLShare& share, const UIImage& image);

    UITableView* tablView = nullptr;
    UIView* viewSearch = nullptr;
    UIView* viewHeaderTip = nullptr;
    UIView* viewRealtimeCommentTip = nullptr;
    UIView* viewHeaderBanner = nullptr;
    UIImageView* imageviewHeaderBanner = nullptr;
    UIView* viewShareTip = nullptr;
    UIImageView* imageviewShareTip = nullptr;
    UILabel* lblShareTip = nullptr;
    ChatInputViewController* inputController() const { return m_inputController; }
    UIButton* btnMask() const { return m_mask; }
    OLRefreshView* refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
    OLRefreshView* refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }

    // UITableViewDataSource, UITableViewDelegate
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return NSInteger(m_shareList.size()); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    void scrollViewDidScroll(UIScrollView* sv) override;
    void scrollViewDidEndDragging(UIScrollView* sv, bool decelerate) override;

    // ShareListCellDelegate
    bool answersDeleteShare() const override { return m_delegate && m_delegate->answersDeleteShare(); }
    bool answersDeleteComment() const override { return bool(m_delegate); }
    void shareListCellDeleteShare(ShareListCell*, const OLSharePtr& share) override;
    void shareListCellDeleteComment(ShareListCell* cell, const OLCommentPtr& comment) override;
    void shareListCellParise(ShareListCell* cell, const QString& authorId) override;
    void shareListCellTransmit(ShareListCell* cell, const UIImage& thumbnail) override;
    void shareListCellVoteShare(ShareListCell*, const OLSharePtr& share) override;
    void shareListCellShowMore(ShareListCell* cell, bool more) override;
    void shareListCellScrolltoShare(ShareListCell*, const OLSharePtr& share) override;
    void shareListCellReplay(ShareListCell* cell, const OLCommentPtr& comment) override;

    // UIActionSheetDelegate: the long-press report sheet.
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    // ChatInputViewDelegate
    void chatInputViewWillShow(UIView* view, int top, float duration) override;
    void chatInputViewSendMessageText(UIView* view, const QString& text) override;
    int setMaxTextCount() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showHeaderTip();
    void showReportSheet(const OLSharePtr& share, const OLCommentPtr& comment);
    void createInputView();
    void showMaskButton(CGFloat height);
    void maskTapped();
    void openShare(const OLSharePtr& share, int category);
    int rowOf(const OLSharePtr& share) const;

    QList<OLSharePtr> m_shareList;
    OLSharePtr m_share;
    UIWeak<ShareListViewControllerDelegate> m_delegate;
    std::unique_ptr<OLPullControls> m_pull;
    bool m_allowDeleteShare = false;
    bool m_showShareDetail = false;
    bool m_allowReport = false;
    bool m_showPraise = true;
    bool m_showBanner = false;
    bool m_longPressOn = false;
    QString m_commentTitle;
    QString m_shareTitle;
    QString m_bannerImage;
    UIView* m_header = nullptr;
    QPointer<ChatInputViewController> m_inputController;
    UIButton* m_mask = nullptr;
    OLSharePtr m_selectedShare;
    OLCommentPtr m_selectedComment;
    UIActionSheet* m_reportSheet = nullptr;
    OLSharePtr m_reportShare;
    OLCommentPtr m_reportComment;
};
