/*
 * Fills the comment rows of the share lists. setComment stores the comment and, unless it is null,
 * calls the virtual showComment, where each kind of row places its own views around the rich-text
 * label built by the base constructor. Frames and texts are taken from the comment's layout
 * helpers; only the views that follow a measured label are positioned here. The talk and
 * add-friend buttons are decided inside showComment from the user id held at that moment, so the
 * id has to be set before the comment. Taps look up the owning screen when they happen and go
 * through the app delegate.
 */
#include "Share/FamilyCommentCell.h"

#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedLinks.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareRowViews.h"

namespace {
constexpr int kRoleFamily = 0;
constexpr int kRoleBabyShow = 4;
constexpr int kRoleHotMom = 20;
constexpr int kStatusTakenDown = 4;

// The taps that use the result test it for null first, so without an app delegate they do nothing.
OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
} // namespace

FamilyCommentCell::FamilyCommentCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The handler asks for the owning screen at tap time; during construction the cell is not yet
    // in any screen's view tree.
    lblComment = ShareRowViews::richText(this, [this](const QString& href) { openLink(href); });
    lblComment->setBackgroundColor(OLPalette::clear());
    contentView()->addSubview(lblComment);
}

UIViewController* FamilyCommentCell::owningScreen() const { return viewController(this); }

void FamilyCommentCell::setComment(const OLCommentPtr& comment)
{
    m_comment = comment;
    // A null comment is stored but the views are left as they were. The test must stay, because
    // showComment and its overrides dereference m_comment without checking it.
    if (comment)
        showComment();
}

void FamilyCommentCell::showComment()
{
    lblComment->setFrame(OLCommentNewUI::NewListCommentContentRect(*m_comment));
    lblComment->setEdgeInsets(UIEdgeInsetsMake(ShareStyle::kRichTextTopInset, 3, 0, 0));
    lblComment->setAttributedString(OLCommentNewUI::NewListCommentAttributeString(*m_comment));
    lblComment->setNeedsLayout();
}

void FamilyCommentCell::setSelected(bool selected, bool animated)
{
    // This row tints only the text block. The two derived rows tint their whole content view
    // instead, which is why they call UITableViewCell::setSelected directly and skip this version.
    UITableViewCell::setSelected(selected, animated);
    lblComment->setBackgroundColor(selected ? ShareStyle::selectedComment() : OLPalette::clear());
}

void FamilyCommentCell::openLink(const QString& href) { OLFeedOpenLink(owningScreen(), href); }

// Detail page.

FamilyCommentDetailCell::FamilyCommentDetailCell(const QString& reuseIdentifier) : FamilyCommentCell(reuseIdentifier)
{
    imgMessage = new UIImageView;
    imgMessage->setImage(UIImage::imageNamed(QStringLiteral("share_btn_comment_normal")));
    imgPortrait = ShareRowViews::portrait(this, [this] { portraitTapped(); });
    lblName = ShareRowViews::nameLabel();
    lblTime = ShareRowViews::timeLabel();
    lblTime->setTextAlignment(NSTextAlignmentRight);
    btnTalk = new UIButton;
    btnTalk->setTitle(QStringLiteral("私聊"), UIControlStateNormal);
    btnTalk->titleLabel()->setFont(ShareStyle::barFont());
    btnTalk->setTitleColor(ShareStyle::nameText(), UIControlStateNormal);
    btnTalk->addTarget(this, [this](UIControl*) { btnTalkClicked(); }, UIControlEventTouchUpInside);
    for (UIView* v : QList<UIView*>{imgMessage, imgPortrait, lblName, lblTime, btnTalk})
        contentView()->addSubview(v);
}

void FamilyCommentDetailCell::showComment()
{
    const OLComment& c = *m_comment;
    const OLSharePtr share = c.share();
    // The icon marks the head of the comment list, so it shows only when this comment is the first
    // one. The comparison is between pointers: another object holding the same comment would not
    // match.
    imgMessage->setHidden(!share || share->commentList().isEmpty() || share->commentList().first() != m_comment);
    imgMessage->setFrame(OLCommentNewDetail::NewDetailMessageIconRect(c));
    lblTime->setFrame(OLCommentNewDetail::NewDetailTimeRect(c));
    lblTime->setText(OLCommentNewDetail::NewGetTime(c));
    const CGRect portrait = OLCommentNewDetail::NewDetailPortraitRect(c);
    imgPortrait->setFrame(portrait);
    // Half the width makes a square portrait round, for example radius 20 for a width of 40. It
    // takes effect on the picture only together with the clipping below.
    imgPortrait->layer()->setCornerRadius(portrait.width() / 2);
    imgPortrait->setClipsToBounds(true);
    setImageWithURL(imgPortrait, QUrl(c.picUrl()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")), UIActivityIndicatorViewStyleGray);
    const CGRect name = OLCommentNewDetail::NewDetailCommentNameRect(c);
    // The label takes its layout rectangle, shrinks to the text, then gets back the layout's
    // position and height with the smaller of the two widths. In a rectangle 120 wide, a text of
    // 50 keeps 50 and one of 200 is cut to 120. The talk button is placed from this final right
    // edge, so the name must be settled first.
    lblName->setFrame(name);
    lblName->setText(c.name());
    lblName->sizeToFit();
    lblName->setFrame(CGRectMake(name.x(), name.y(), std::min(lblName->frame().width(), name.width()), name.height()));
    // A contest share's author may talk with whoever commented.
    const bool contest = share && (share->role() == kRoleBabyShow || share->role() == kRoleHotMom);
    // The test for an empty id keeps a missing login from matching a share whose user id is empty
    // too. The author's own comments get no button.
    const bool talk = contest && !m_ownUserId.isEmpty() && share->userId() == m_ownUserId && c.userId() != m_ownUserId;
    // Set in both directions, because a reused cell still carries the state of its previous
    // comment.
    btnTalk->setHidden(!talk);
    if (talk)
        btnTalk->setFrame(CGRectMake(CGRectGetMaxX(lblName->frame()) + 2, name.y(), 65, name.height()));
    showContent();
}

void FamilyCommentDetailCell::showContent()
{
    lblComment->setFrame(OLCommentNewDetail::NewDetailCommentContentRect(*m_comment));
    // Measured 3 narrower than its rectangle: it lays out inside a right inset of 3.
    lblComment->setEdgeInsets(UIEdgeInsetsMake(ShareStyle::kRichTextTopInset, 0, 0, 3));
    lblComment->setAttributedString(OLCommentNewDetail::NewDetailCommentAttributeString(*m_comment));
}

void FamilyCommentDetailCell::btnTalkClicked()
{
    if (OrvaleUIDelegate* nav = navigation())
        nav->makeChatUserId(owningScreen(), m_comment->userId());
}

// Only a comment of a family share leads on to the commenter's shares; for the other roles the tap
// does nothing. The comment is tested because the portrait exists before any comment has been set.
void FamilyCommentDetailCell::portraitTapped()
{
    const OLSharePtr share = m_comment ? m_comment->share() : nullptr;
    if (share && share->role() == kRoleFamily)
        if (OrvaleUIDelegate* nav = navigation())
            nav->showShare(owningScreen(), m_comment->userId(), nullptr);
}

void FamilyCommentDetailCell::setSelected(bool selected, bool animated)
{
    UITableViewCell::setSelected(selected, animated);
    // The tint lies on the content view and the text block stays clear, so the colour runs evenly
    // behind portrait, name and text.
    contentView()->setBackgroundColor(selected ? ShareStyle::selectedComment() : OLPalette::clear());
    lblComment->setBackgroundColor(OLPalette::clear());
}

// Anonymous thread.

AnonymCommentCell::AnonymCommentCell(const QString& reuseIdentifier) : FamilyCommentCell(reuseIdentifier)
{
    viewFloorContainer = new UIView;
    imgFloor = new UIImageView(CGRectMake(0, 0, 18, 18));
    lblFloor = new UILabel;
    lblFloor->setFont(ShareStyle::floorFont());
    lblTime = ShareRowViews::timeLabel();
    lblTime->setTextAlignment(NSTextAlignmentRight);
    btnAddFriend = new UIButton;
    btnAddFriend->setTitle(QStringLiteral("加好友"), UIControlStateNormal);
    btnAddFriend->titleLabel()->setFont(ShareStyle::floorFont());
    btnAddFriend->setTitleColor(ShareStyle::nameText(), UIControlStateNormal);
    btnAddFriend->addTarget(this, [this](UIControl*) { btnAddFriendClicked(); }, UIControlEventTouchUpInside);
    // The icon, floor name and button live in the container, so showComment gives them coordinates
    // relative to it, with y at 0. The time label sits beside the container in the content view.
    for (UIView* v : QList<UIView*>{imgFloor, lblFloor, btnAddFriend})
        viewFloorContainer->addSubview(v);
    contentView()->addSubview(viewFloorContainer);
    contentView()->addSubview(lblTime);
}

QString AnonymCommentCell::floorIconName(const QString& rows)
{
    // Text that is not a number converts to 0 and so gets icon 6. Floor "7" gives 1, "6" gives 0
    // and then 6, and "-1" stays -1 and becomes 6 as well.
    int k = rows.toInt() % 6; // the remainder keeps the floor's sign
    if (k < 1)
        k = 6;
    return QStringLiteral("share_icon_floor_%1").arg(k);
}

void AnonymCommentCell::showComment()
{
    const OLComment& c = *m_comment;
    const OLSharePtr share = c.share();
    viewFloorContainer->setFrame(OLCommentNewAnony::NewAnonyFloorRect(c));
    imgFloor->setImage(UIImage::imageNamed(floorIconName(c.rows())));
    lblFloor->setText(OLCommentNewAnony::NewGetFloorName(c));
    const bool author = share && c.userId() == share->userId();
    // The taken-down colour is tested first, so in such a share the author's floors lose their own
    // colour too.
    lblFloor->setTextColor(share && share->status() == kStatusTakenDown ? ShareStyle::floorTakenDown()
                           : author                                  ? ShareStyle::floorAuthor()
                                                                     : ShareStyle::floorOther());
    // The row is built from left to right, each view starting at the measured end of the one
    // before. The icon ends at 18, so the label starts at 22; with a label 30 wide the button
    // starts at 57. Changing the order would place a view by the previous comment's widths.
    lblFloor->sizeToFit();
    const CGFloat h = viewFloorContainer->frame().height();
    lblFloor->setFrame(CGRectMake(CGRectGetMaxX(imgFloor->frame()) + 4, 0, lblFloor->frame().width(), h));
    btnAddFriend->sizeToFit();
    btnAddFriend->setFrame(CGRectMake(CGRectGetMaxX(lblFloor->frame()) + 5, 0, btnAddFriend->frame().width(), h));
    lblTime->setFrame(OLCommentNewAnony::NewAnonyTimeRect(c));
    lblTime->setText(OLCommentNewAnony::NewGetTime(c));
    lblComment->setFrame(OLCommentNewAnony::NewAnonyCommentRect(c));
    lblComment->setEdgeInsets(UIEdgeInsetsZero);
    lblComment->setAttributedString(OLCommentNewAnony::NewAnonyContentAttributeString(c));
    lblComment->setBackgroundColor(OLPalette::clear());
    // True when the user wrote either this comment or the share itself. The button also needs the
    // comment's bContact flag.
    const bool mine = !m_ownUserId.isEmpty() && (c.userId() == m_ownUserId || (share && share->userId() == m_ownUserId));
    btnAddFriend->setHidden(!(c.bContact() && mine));
}

void AnonymCommentCell::btnAddFriendClicked()
{
    if (OrvaleUIDelegate* nav = navigation())
        nav->showBuddyInfo(owningScreen(), m_comment->userId());
}

void AnonymCommentCell::setSelected(bool selected, bool animated)
{
    UITableViewCell::setSelected(selected, animated);
    contentView()->setBackgroundColor(selected ? ShareStyle::selectedComment() : ShareStyle::rowBackground());
    lblComment->setBackgroundColor(OLPalette::clear());
}
