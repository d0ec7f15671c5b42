#pragma once
// ShareListCell: one share of the older share list (ShareListViewController), in its list or detail layout: the
// author's portrait, name and source, the text, one picture, a picture grid or a video cover, the contest rank,
// the time with delete, share and praise buttons, the praise line and, in an inner table, the comments. It lays
// itself out from the older list's layout (OLShareUI), so its content ends where the row height the screen takes
// from the share says; it does no server work and reports every action to its delegate or to the navigation
// interface. Built in code; the look comes from ShareStyle.
#include "Manager/Model/OLShare.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

#include <QPointer>

#include <functional>

class ShareListCell;

// Every operation is optional.
class ShareListCellDelegate {
public:
    virtual ~ShareListCellDelegate() = default;
    // Whether the delegate takes deletions (the delete button asks before it shows its sheet).
    virtual bool answersDeleteShare() const { return false; }
    virtual void shareListCellDeleteShare(ShareListCell*, const OLSharePtr&) {}
    // The "更多评论" footer: true while fewer comments are shown than the share has.
    virtual void shareListCellShowMore(ShareListCell*, bool /*more*/) {}
    // An answer to the share (null comment) or to one of its comments.
    virtual void shareListCellReplay(ShareListCell*, const OLCommentPtr&) {}
    virtual void shareListCellParise(ShareListCell*, const QString& /*authorId*/) {}
    virtual void shareListCellShowUserInfo(ShareListCell*, const QString& /*userId*/) {}
    virtual bool answersDeleteComment() const { return false; }
    virtual void shareListCellDeleteComment(ShareListCell*, const OLCommentPtr&) {}
    virtual void shareListCellTransmit(ShareListCell*, const UIImage& /*thumbnail*/) {}
    virtual void shareListCellScrolltoShare(ShareListCell*, const OLSharePtr&) {}
    virtual void shareListCellVoteShare(ShareListCell*, const OLSharePtr&) {}
};

class ShareListCell : public UITableViewCell,
                      public UITableViewDataSource,
                      public UITableViewDelegate,
                      public UIActionSheetDelegate {
    Q_OBJECT
public:
    explicit ShareListCell(const QString& reuseIdentifier = QStringLiteral("shareCell"));

    const OLSharePtr& share() const { return m_share; }
    // Keeps SHARE and lays the cell out: user part, content, rank and bar, praise, comments, backgrounds.
    void setShare(const OLSharePtr& share);
    ShareListCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ShareListCellDelegate* d) { m_delegate.set(d); }
    bool allowDeleteShare() const { return m_allowDeleteShare; }
    void setAllowDeleteShare(bool v) { m_allowDeleteShare = v; }
    bool bShowPraise() const { return m_showPraise; }
    void setBShowPraise(bool v) { m_showPraise = v; }
    bool showShareDetail() const { return m_showShareDetail; }
    void setShowShareDetail(bool v) { m_showShareDetail = v; }
    void setStrBtnCommentTitle(const QString& v) { m_commentTitle = v; }
    void setStrBtnShareTitle(const QString& v) { m_shareTitle = v; }
    // The logged-in user (own shares show delete, own comments offer deletion): the account's unless set.
    QString ownUserId() const;
    void setOwnUserId(const QString& v) { m_ownUserId = v; }

    // A long press (0.6 s) on the cell or on one of its comments calls PRESSED with that comment, null beside the
    // comments. Set once; the recognizers stay with the cell and its comment rows.
    void setLongPressHandler(std::function<void(const OLCommentPtr&)> pressed);
    QList<OLCommentPtr> getCommentList() const;
    void showPicture(int index);
    bool bShowUserInfo() const { return m_showUserInfo; }
    bool bShowComment() const { return m_showComment; }
    int indexIconFloor() const { return m_indexIconFloor; }

    void btnPortraitClicked();
    void btnVoteClicked();
    void btnCommentClicked();
    void btnPraiseClicked();
    void btnDeleteClicked();
    void btnTransmitClicked();
    void btnPlayVideoClicked();
    void btnMoreCommentClicked();

    // The inner comment table.
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index) override;
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    UIView* viewInfoContainer = nullptr;
    UIView* viewUserInfo = nullptr;
    UIImageView* imgPortrait = nullptr;
    UILabel* lblName = nullptr;
    UILabel* lblSource = nullptr;
    UIView* viewContent = nullptr;
    // The share's own text label (kept with the share, moved here); null without a text.
    QPointer<DTAttributedLabel> lblContent;
    UIImageView* imgViewImage = nullptr;
    UIButton* btnPlayVideo = nullptr;
    UIView* viewPicturesContainer = nullptr;
    UIView* viewRank = nullptr;
    UIImageView* imageviewRank = nullptr;
    UILabel* lblRank = nullptr;
    UILabel* lblRankTip1 = nullptr;
    UILabel* lblRankTip2 = nullptr;
    UILabel* lblRankTip3 = nullptr;
    UIView* viewExtend = nullptr;
    UILabel* lblTime = nullptr;
    UIButton* btnDelete = nullptr;
    UIButton* btnShare = nullptr;
    UIButton* btnVote = nullptr;
    UIButton* btnPraise = nullptr;
    UIButton* btnComment = nullptr;
    UIView* viewPraiseContainer = nullptr;
    UIView* viewPraise = nullptr;
    UIImageView* imgPraise = nullptr;
    // The praise record's own label (moved here); null without praise.
    QPointer<DTAttributedLabel> lblPraise;
    UIView* viewCommentContainer = nullptr;
    UIImageView* imageviewCommentIcon = nullptr;
    UITableView* tableComment = nullptr;
    UIButton* btnMoreComment = nullptr;
    UIView* viewShareInfo = nullptr;
    UIView* viewCommentInfo = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    UIViewController* owningScreen() const;
    void layoutUserPart();
    void layoutContentPart();
    void layoutLonePicture(CGFloat x, CGFloat y);
    void layoutPictureGrid(CGFloat x, CGFloat y);
    void layoutRankAndBar();
    void layoutPraisePart();
    void layoutCommentPart();
    void layoutBackgrounds();
    CGFloat contentLeft() const;
    CGFloat contentWidth() const;
    CGFloat partLeft() const;
    CGFloat partWidth() const;

    OLSharePtr m_share;
    UIWeak<ShareListCellDelegate> m_delegate;
    bool m_allowDeleteShare = false;
    bool m_showPraise = false;
    bool m_showShareDetail = false;
    bool m_showUserInfo = true;
    bool m_showRank = false;
    bool m_showComment = true;
    int m_indexIconFloor = 1;
    QString m_commentTitle;
    QString m_shareTitle;
    QString m_ownUserId;
    QList<UIImageView*> m_grid;
    std::function<void(const OLCommentPtr&)> m_pressed;
    bool m_commentPressed = false; // a long press on a comment row is under way: its lift selects nothing
    UIActionSheet* m_deleteShareSheet = nullptr;
    UIActionSheet* m_deleteCommentSheet = nullptr;
    OLSharePtr m_deletingShare;
    OLCommentPtr m_deletingComment;
};
