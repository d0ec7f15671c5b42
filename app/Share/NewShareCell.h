#pragma once
// NewShareCell: one share in the feed lists (family, anonymous, baby show, hot mom, one user's list, the message
// board, the detail page). Every subview takes the rectangle the share's layout computed (OLShare+NewUI.h), so the
// list's row height fits; what the user does goes to the delegate, navigation to the application's interface.
// Built in code; the look comes from ShareStyle.
#include "Manager/Model/OLShare.h"
#include "OLModelRefs.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

class NewShareCell;
class OLComment;

class NewShareCellDelegate {
public:
    virtual ~NewShareCellDelegate() = default;
    virtual void shareListCellDeleteShare(NewShareCell*, const OLSharePtr&) {}
    virtual void shareListCellVoteShare(NewShareCell*, const OLSharePtr&) {}
    virtual void shareListCellTransmit(NewShareCell*, const UIImage&) {}
    virtual void shareListCellGroupShare(NewShareCell*, const OLSharePtr&) {}
    virtual void shareListCellParise(NewShareCell*, const QString& /*authorId*/) {}
    virtual void shareListCellReplay(NewShareCell*, const OLCommentPtr&) {}
    virtual void shareListCellDeleteComment(NewShareCell*, const OLCommentPtr&) {}
    virtual void shareListCellShowPictures(NewShareCell*, int /*index*/) {}
    virtual void shareListCellSortShare(NewShareCell*) {}
    // The "更多评论" footer: with true while the list shows fewer of the share's comments than it has.
    virtual void shareListCellShowMore(NewShareCell*, bool /*more*/) {}
    // The footer once every comment is shown: the list brings the share's own row back into sight.
    virtual void shareListCellScrolltoShare(NewShareCell*, const OLSharePtr&) {}
    // Whether the delegate takes deletions (the delete button asks before it shows its sheet).
    virtual bool answersDeleteShare() const { return false; }
};

class NewShareCell : public UITableViewCell, public UIActionSheetDelegate {
    Q_OBJECT
public:
    explicit NewShareCell(const QString& reuseIdentifier = QStringLiteral("NewShareCell"));

    const OLSharePtr& share() const { return m_share; }
    // Redraws the whole cell, unless the share is of an unknown type (-1).
    void setShare(const OLSharePtr& share);
    NewShareCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(NewShareCellDelegate* d) { m_delegate.set(d); }
    bool showShareDetail() const { return m_showShareDetail; }
    void setShowShareDetail(bool v) { m_showShareDetail = v; }
    bool showForUser() const { return m_showForUser; }
    void setShowForUser(bool v) { m_showForUser = v; }
    // The logged-in user (its own shares show the delete button) and whether the list lets the viewer delete
    // other people's entries (the message board's owner): set by the list before the share.
    const QString& ownUserId() const { return m_ownUserId; }
    void setOwnUserId(const QString& v) { m_ownUserId = v; }
    bool allowDeleteShare() const { return m_allowDeleteShare; }
    void setAllowDeleteShare(bool v) { m_allowDeleteShare = v; }
    // The anonymous feed's channel the list shows (null: none), which the picture explorer pages through.
    void setChannelParam(const OLChannelParaPtr& param) { m_channelParam = param; }

    virtual void showUI();
    virtual void showBackground();
    virtual void showSeprator();
    void showName();
    void showTime();
    void showPortrait();
    void showReportDelete();
    void showShareContent();
    void showSharePicture();
    void showBabyInfo();
    void showExtent();
    void showAnonyExtent();
    void showShareExtend();
    void showPraise();
    void showMoreComment();

    void btnDeleteClicked();
    void btnVoteClicked();
    void btnGroupClicked();
    void btnShareClicked();
    void btnPraiseClicked();
    void btnCommentClicked();
    void btnFlowerClicked(const CGPoint& inButton);
    void btnMoreCommentClicked();
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;

    UIView* viewSeprator = nullptr;
    UIImageView* imgPortrait = nullptr;
    UILabel* lblName = nullptr;
    UILabel* lblTime = nullptr;
    UILabel* lblReportDelete = nullptr;
    DTAttributedLabel* lblContent = nullptr;
    UIView* viewImageContainer = nullptr;
    UIView* viewBabyInfo = nullptr;
    UIImageView* imgBabyRank = nullptr;
    UILabel* lblBabyRank = nullptr;
    UILabel* lblBabyRankTip1 = nullptr;
    UILabel* lblBabyRankTip2 = nullptr;
    UILabel* lblBabyRankTip3 = nullptr;
    UIView* viewExtend = nullptr;
    UILabel* lblAlias = nullptr;
    UIButton* btnDelete = nullptr;
    UIButton* btnShare = nullptr;
    UIButton* btnVote = nullptr;
    UIButton* btnGroup = nullptr;
    UIButton* btnFlower = nullptr;
    UIButton* btnPraise = nullptr;
    UIButton* btnComment = nullptr;
    UIButton* btnReadCount = nullptr;
    UIView* viewPraiseContainer = nullptr;
    DTAttributedLabel* lblPraiseList = nullptr;
    UIButton* btnMoreComment = nullptr;

protected:
    // A link tapped in one of the cell's texts: a user's shares, a phone number, a web page.
    void openLink(const QString& href);
    UIViewController* owningScreen() const;
    void portraitTapped();
    void pictureTapped(int index);
    static UIButton* barButton(const QString& image = {});

    OLSharePtr m_share;
    UIWeak<NewShareCellDelegate> m_delegate;
    bool m_showShareDetail = false;
    bool m_showForUser = false;
    QString m_ownUserId;
    bool m_allowDeleteShare = false;
    OLSharePtr m_deletingShare; // the share whose deletion sheet is shown
    OLChannelParaPtr m_channelParam;
};
