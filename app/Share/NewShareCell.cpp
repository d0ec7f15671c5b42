/*
 * Fills one reusable row from a share and turns taps on it into delegate calls or navigation. The
 * constructor builds every fixed subview once; setShare then stores the share and showUI runs the
 * show steps, which take their rectangles from the layout functions and place the buttons by
 * measured widths. Some steps read frames that earlier ones set, so their order matters. Because
 * the same views serve one share after another, a step that shows something for one role has to
 * hide it again for the others. Tap handlers read the share held at the time of the tap, except
 * deletion, which remembers its share while the action sheet is open.
 */
#include "Share/NewShareCell.h"

#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedLinks.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareRowViews.h"
#include "Share/SharePlayViewController.h"

namespace {

// Values of the share's role, type and status that the cell branches on. They have to agree with
// what OLShare reports; the two forward types, 40 and 41, are compared directly in showExtent.
constexpr int kRoleFamily = 0;
constexpr int kRoleBabyShow = 4;
constexpr int kRoleAnonymous = 7;
constexpr int kRoleBoard = 9;
constexpr int kRoleHotMom = 20;
constexpr int kTypeVideo = 3;
constexpr int kTypePicture = 2;
constexpr int kStatusTakenDown = 4;

OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }

// Fits a button to its current title and image, so it has to run after both are set and before any
// neighbour is placed from the button's width.
void sizeButton(UIButton* b)
{
    b->sizeToFit();
}

void place(UIView* v, CGFloat x, CGFloat y) { setOrigin(v, CGPointMake(x, y)); }

} // namespace

// Creates the views and their handlers without any share. Texts set here are the fixed ones;
// whatever depends on the share is set by the show steps, again for each share.
NewShareCell::NewShareCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    UIView* content = contentView();
    viewSeprator = new UIView;
    viewSeprator->setBackgroundColor(ShareStyle::separatorColor());
    imgPortrait = ShareRowViews::portrait(this, [this] { portraitTapped(); });
    lblName = ShareRowViews::nameLabel();
    lblTime = ShareRowViews::timeLabel();
    lblReportDelete = new UILabel;
    lblReportDelete->setFont(ShareStyle::barFont());
    lblReportDelete->setTextColor(ShareStyle::reportedCommentText());
    lblReportDelete->setText(ShareStyle::takenDownNotice());
    lblContent = ShareRowViews::richText(this, [this](const QString& href) { openLink(href); });
    viewImageContainer = new UIView;
    viewImageContainer->setClipsToBounds(true);
    viewBabyInfo = new UIView;
    imgBabyRank = new UIImageView;
    lblBabyRank = new UILabel;
    lblBabyRankTip1 = new UILabel;
    lblBabyRankTip1->setText(QStringLiteral("已有"));
    lblBabyRankTip2 = new UILabel;
    lblBabyRankTip3 = new UILabel;
    lblBabyRankTip3->setText(QStringLiteral("票"));
    viewBabyInfo->addSubview(imgBabyRank);
    for (UILabel* l : {lblBabyRank, lblBabyRankTip1, lblBabyRankTip2, lblBabyRankTip3}) {
        l->setFont(ShareStyle::rankFont());
        l->setTextColor(ShareStyle::timeText());
        viewBabyInfo->addSubview(l);
    }
    viewExtend = new UIView;
    lblAlias = new UILabel;
    lblAlias->setFont(ShareStyle::barFont());
    lblAlias->setTextColor(ShareStyle::timeText());
    btnDelete = barButton();
    btnDelete->setTitle(QStringLiteral("删除"), UIControlStateNormal);
    btnShare = barButton();
    btnShare->setTitle(QStringLiteral("拉票"), UIControlStateNormal);
    btnVote = barButton();
    btnVote->setTitle(QStringLiteral("投票"), UIControlStateNormal);
    btnGroup = barButton(QStringLiteral("share_btn_group"));
    btnFlower = barButton(QStringLiteral("share_btn_flower"));
    btnPraise = barButton(QStringLiteral("share_praise"));
    btnComment = barButton(QStringLiteral("share_btn_comment_normal"));
    btnReadCount = barButton();
    btnDelete->addTarget(this, [this](UIControl*) { btnDeleteClicked(); }, UIControlEventTouchUpInside);
    btnShare->addTarget(this, [this](UIControl*) { btnShareClicked(); }, UIControlEventTouchUpInside);
    btnVote->addTarget(this, [this](UIControl*) { btnVoteClicked(); }, UIControlEventTouchUpInside);
    btnGroup->addTarget(this, [this](UIControl*) { btnGroupClicked(); }, UIControlEventTouchUpInside);
    btnPraise->addTarget(this, [this](UIControl*) { btnPraiseClicked(); }, UIControlEventTouchUpInside);
    btnComment->addTarget(this, [this](UIControl*) { btnCommentClicked(); }, UIControlEventTouchUpInside);
    // The flower button takes a tap recognizer instead of a touch target because btnFlowerClicked
    // needs the point of the tap: the two halves of the button lead to different pages.
    btnFlower->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer* g) {
        btnFlowerClicked(g->locationInView(btnFlower));
    }));
    // The list type is spelled out because labels and buttons are mixed, and a bare braced list of
    // different pointer types would not compile in a range loop. The rank labels above share one
    // type and need no such help.
    for (UIView* v : QList<UIView*>{lblAlias, btnDelete, btnShare, btnVote, btnGroup, btnFlower, btnPraise, btnComment, btnReadCount})
        viewExtend->addSubview(v);
    viewPraiseContainer = new UIView;
    lblPraiseList = ShareRowViews::richText(this, [this](const QString& href) { openLink(href); });
    viewPraiseContainer->addSubview(lblPraiseList);
    btnMoreComment = new UIButton;
    btnMoreComment->setTitle(QStringLiteral("更多评论"), UIControlStateNormal);
    btnMoreComment->titleLabel()->setFont(ShareStyle::cellMoreCommentFont());
    btnMoreComment->setTitleColor(ShareStyle::cellMoreCommentTitle(), UIControlStateNormal);
    btnMoreComment->setImageEdgeInsets(ShareStyle::cellMoreCommentImageInsets());
    // Hidden until showMoreComment finds a rectangle for it, so that an unfilled cell shows no
    // footer.
    btnMoreComment->setHidden(true);
    btnMoreComment->addTarget(this, [this](UIControl*) { btnMoreCommentClicked(); }, UIControlEventTouchUpInside);
    for (UIView* v : QList<UIView*>{viewSeprator, imgPortrait, lblName, lblTime, lblReportDelete, lblContent, viewImageContainer,
                                    viewBabyInfo, viewExtend, viewPraiseContainer, btnMoreComment})
        content->addSubview(v);
}

// Makes a bar button with the common font and colour. Without an image name no image is looked up
// and the button carries its title alone. The caller adds it to a view and sizes it once the title
// is known.
UIButton* NewShareCell::barButton(const QString& image)
{
    auto* b = new UIButton;
    b->titleLabel()->setFont(ShareStyle::barFont());
    b->setTitleColor(ShareStyle::timeText(), UIControlStateNormal);
    if (!image.isEmpty())
        b->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    return b;
}

// Looks the screen up at each call instead of keeping it. The result can be null, which
// pictureTapped treats as having nowhere to go.
UIViewController* NewShareCell::owningScreen() const { return viewController(this); }

// Stores the share even when it is null or of type -1, but then draws nothing, so the views keep
// what they showed before. The setters for the detail flag, the user id and the delete permission
// do not redraw, so they must be called before this one to take effect.
void NewShareCell::setShare(const OLSharePtr& share)
{
    m_share = share;
    if (share && share->type() != -1)
        showUI();
}

// Draws every part of the row; m_share must not be null here. showName has to come before
// showTime, which hangs the time on the name's frame. Subclasses can override this to change which
// parts are drawn.
void NewShareCell::showUI()
{
    showBackground();
    showSeprator();
    showName();
    showTime();
    showPortrait();
    showReportDelete();
    showShareContent();
    showSharePicture();
    showBabyInfo();
    showExtent();
    showPraise();
    showMoreComment();
}

// Chooses between two backgrounds: the detail page and a share with the taken-down status get the
// detail colour, any other row the normal one. Both cases set a colour, so a reused cell does not
// keep the previous one.
void NewShareCell::showBackground()
{
    const bool grey = m_showShareDetail || m_share->status() == kStatusTakenDown;
    contentView()->setBackgroundColor(grey ? ShareStyle::detailBackground() : ShareStyle::rowBackground());
}

void NewShareCell::showSeprator() { viewSeprator->setFrame(OLShareNewUI::NewSeparateRect(*m_share)); }

void NewShareCell::showName()
{
    lblName->setFrame(OLShareNewUI::NewNameRect(*m_share));
    // A layout without a name line gives a zero height; the text is emptied too, so the previous
    // share's name does not stay in the label.
    lblName->setText(lblName->frame().height() > 0 ? m_share->name() : QString());
}

// Puts the time on the name's line, against the right edge. It depends on the frame showName has
// just set: without a name line there is no time either.
void NewShareCell::showTime()
{
    const CGRect name = lblName->frame();
    lblTime->setHidden(name.height() <= 0);
    if (lblTime->isHidden())
        return;
    lblTime->setText(OLShareNewUI::NewGetTime(*m_share));
    lblTime->sizeToFit();
    const CGFloat w = lblTime->frame().width();
    // The width is known only after sizeToFit, so the left edge is worked out last. In a cell 320
    // wide, a time 60 wide starts at 320 - 60 - 15 = 245 and ends 15 points before the edge.
    lblTime->setFrame(CGRectMake(frame().width() - w - 15, name.y(), w, name.height()));
}

void NewShareCell::showPortrait()
{
    const CGRect r = OLShareNewUI::NewPortraitRect(*m_share);
    imgPortrait->setFrame(r);
    // Without a portrait rectangle the image is not requested at all.
    if (r.height() <= 0)
        return;
    // Half the width as radius makes a square portrait round: a 40 by 40 portrait gets a radius of
    // 20. Clipping is needed for the image to follow the rounded corners.
    imgPortrait->layer()->setCornerRadius(r.width() / 2);
    imgPortrait->setClipsToBounds(true);
    setImageWithURL(imgPortrait, QUrl(m_share->portrait()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")),
                    UIActivityIndicatorViewStyleGray);
}

// The text is fixed in the constructor, so the rectangle alone decides whether the notice can be
// seen.
void NewShareCell::showReportDelete() { lblReportDelete->setFrame(OLShareNewUI::NewReportDeleteRect(*m_share)); }

void NewShareCell::showShareContent()
{
    const CGRect r = OLShareNewUI::NewContentRect(*m_share);
    lblContent->setFrame(r);
    // A height of 0 means there is nothing to centre. Otherwise the space left over is split
    // evenly: a text 40 high in a rectangle of 80 starts (80 - 40) / 2 = 20 points lower, on top
    // of the usual inset.
    const CGFloat msg = OLShareNewUI::NewMsgContentHeight(*m_share);
    // The text's own top inset, and a short anonymous text centred in its four-line rectangle.
    const CGFloat top = msg > 0 ? (r.height() - msg) / 2 : 0;
    lblContent->setEdgeInsets(UIEdgeInsetsMake(ShareStyle::kRichTextTopInset + top, 0, 0, 0));
    lblContent->setAttributedString(OLShareNewUI::NewContentAttributedString(*m_share));
}

// Rebuilds the pictures from scratch, since their number and sizes change from share to share. The
// old views go before the height is checked, so a share without pictures also clears those of the
// previous one.
void NewShareCell::showSharePicture()
{
    viewImageContainer->setFrame(OLShareNewUI::NewPictureRect(*m_share));
    for (UIView* v : viewImageContainer->subviews()) {
        v->removeFromSuperview();
        // Deletion waits for the event loop, so a view whose own tap led to this redraw is not
        // destroyed while its handler is still running.
        v->deleteLater();
    }
    if (viewImageContainer->frame().height() <= 0)
        return;
    const QStringList& pictures = m_share->pictures();
    // Adds one picture that reports its index when tapped. The index must exist in the share's
    // list, so a rectangle with a height has to go with at least one picture.
    auto addPicture = [&](int index, const CGRect& frame) {
        auto* view = new UIImageView(frame);
        view->setContentMode(UIViewContentModeScaleAspectFill);
        view->setClipsToBounds(true);
        view->setUserInteractionEnabled(true);
        view->addGestureRecognizer(new UITapGestureRecognizer(view, [this, index](UIGestureRecognizer*) { pictureTapped(index); }));
        viewImageContainer->addSubview(view);
        setImageWithURL(view, QUrl(pictures.at(index)), UIActivityIndicatorViewStyleGray);
        return view;
    };
    if (pictures.size() > 1) {
        // Several pictures stand in rows of three squares with 5 points between them. With a side
        // of 100, picture 4 is in column 4 % 3 = 1 and row 4 / 3 = 1, so it stands at (105, 105).
        const int d = int(OLShareNewUI::NewMultiPictureSingleHeight(*m_share));
        for (int i = 0; i < pictures.size(); ++i)
            addPicture(i, CGRectMake((i % 3) * (d + 5), (i / 3) * (d + 5), d, d));
        return;
    }
    const CGSize size = OLShareNewUI::NewSinglePictureSize(*m_share);
    UIImageView* picture = addPicture(0, CGRect(CGPointZero, size));
    if (m_share->type() == kTypeVideo) {
        // The play mark covers the whole picture but takes no touches, so a tap on it still
        // reaches the picture below. It is added after the picture in order to lie on top, which
        // also keeps the picture the first subview, as btnShareClicked expects.
        auto* play = new UIImageView(CGRect(CGPointZero, size));
        play->setImage(UIImage::imageNamed(QStringLiteral("share_video_play")));
        play->setContentMode(UIViewContentModeCenter);
        play->setUserInteractionEnabled(false);
        viewImageContainer->addSubview(play);
    }
    // A family share that forwards another one gets a 40 by 40 badge in the picture's top right
    // corner, chosen by the role of the forwarded share. On a picture 200 wide it starts at x =
    // 160.
    if (m_share->role() == kRoleFamily && m_share->forwardShare()) {
        auto* badge = new UIImageView(CGRectMake(CGRectGetMaxX(picture->frame()) - 40, 0, 40, 40));
        badge->setImage(UIImage::imageNamed(m_share->forwardShare()->role() == kRoleHotMom ? QStringLiteral("share_icon_hotmom")
                                                                                       : QStringLiteral("share_icon_babyshare")));
        badge->setUserInteractionEnabled(false);
        viewImageContainer->addSubview(badge);
    }
}

void NewShareCell::showBabyInfo()
{
    // The layout gives the rank line no height of its own: it stands in the 15 points below the pictures (a view
    // draws only inside its frame here, so the frame takes that gap).
    const CGRect info = OLShareNewUI::NewBabyInfoRect(*m_share);
    // The line is moved up by its own height: with the layout's y at 200 and a height of 15 it
    // covers 185 to 200.
    viewBabyInfo->setFrame(CGRectMake(info.x(), info.y() - ShareStyle::kRankLineHeight, info.width(), ShareStyle::kRankLineHeight));
    viewBabyInfo->setHidden(m_share->role() != kRoleBabyShow);
    if (viewBabyInfo->isHidden())
        return;
    // Lists other than the rankings (the newest, the detail) carry no place: the ribbon goes, the votes stay.
    const bool ranked = m_share->rank() > 0;
    imgBabyRank->setHidden(!ranked);
    lblBabyRank->setHidden(!ranked);
    // The label is measured first because the ribbon is sized from it. A label 40 wide gives a
    // ribbon of 60, with the text starting at 8 and 12 points left after it. The cap insets keep
    // the ribbon's left 5 and right 10 points from being stretched.
    if (ranked) {
        lblBabyRank->setText(QStringLiteral("第%1名").arg(m_share->rank()));
        lblBabyRank->setTextColor(ShareStyle::rankOnRibbon());
        lblBabyRank->sizeToFit();
        imgBabyRank->setImage(UIImage::imageNamed(QStringLiteral("share_rank")).resizableImageWithCapInsets(UIEdgeInsetsMake(0, 5, 0, 10)));
        imgBabyRank->setFrame(CGRectMake(0, 0, lblBabyRank->frame().width() + 20, ShareStyle::kRankLineHeight));
        place(lblBabyRank, 8, 0);
    }
    lblBabyRankTip1->sizeToFit();
    // The three vote labels follow one another from left to right, each placed from the right edge
    // of the one before, so each is sized before the next is placed. With a ribbon 60 wide the
    // first starts at 68, without one at 0.
    place(lblBabyRankTip1, ranked ? right(imgBabyRank) + 8 : 0, 0);
    lblBabyRankTip2->setText(QStringLiteral("%1").arg(m_share->upCount()));
    lblBabyRankTip2->sizeToFit();
    place(lblBabyRankTip2, right(lblBabyRankTip1) + 2, 0);
    lblBabyRankTip3->sizeToFit();
    place(lblBabyRankTip3, right(lblBabyRankTip2) + 2, 0);
}

// Gives the bar its frame before either variant runs, because both place their buttons from its
// width. Forward shares of types 40 and 41 take their rectangle from the forward layout; the role
// then chooses the contents.
void NewShareCell::showExtent()
{
    const bool forward = m_share->type() == 40 || m_share->type() == 41;
    viewExtend->setFrame(forward ? OLShareForward::NewShareForwardExtendRect(*m_share) : OLShareNewUI::NewExtendRect(*m_share));
    if (m_share->role() == kRoleAnonymous)
        showAnonyExtent();
    else
        showShareExtend();
}

// Fills the bar of an anonymous share: comment, group and read count are stacked from the right
// edge inwards, alias and delete from the left. Each button is sized before the next is placed
// against it. In a bar 300 wide with buttons of 50, 40 and 70, they start at 250, 210 and 140.
void NewShareCell::showAnonyExtent()
{
    const CGFloat barWidth = viewExtend->frame().width();
    btnComment->setTitle(m_share->commentCount() > 0 ? QString::number(m_share->commentCount()) : QStringLiteral("评论"),
                         UIControlStateNormal);
    sizeButton(btnComment);
    place(btnComment, barWidth - btnComment->frame().width(), 0);
    btnGroup->setHidden(false);
    sizeButton(btnGroup);
    place(btnGroup, btnComment->frame().x() - btnGroup->frame().width(), 0);
    btnReadCount->setHidden(false);
    btnReadCount->setTitle(m_share->visits() > 0 ? QStringLiteral("%1人已读").arg(m_share->visits()) : QStringLiteral("阅读"),
                           UIControlStateNormal);
    sizeButton(btnReadCount);
    place(btnReadCount, btnGroup->frame().x() - btnReadCount->frame().width(), 0);
    lblAlias->setText(OLShareNewUI::NewGetAlias(*m_share));
    lblAlias->sizeToFit();
    lblAlias->setHidden(lblAlias->text().isEmpty());
    const CGFloat y = btnGroup->frame().y();
    place(lblAlias, 0, y);
    sizeButton(btnDelete);
    // The empty id is tested first, so that a viewer without an id does not count as the author of
    // a share that has none either.
    btnDelete->setHidden(m_ownUserId.isEmpty() || m_ownUserId != m_share->userId());
    place(btnDelete, lblAlias->isHidden() ? 0 : right(lblAlias) + 2, y);
    for (UIView* v : QList<UIView*>{btnComment, btnReadCount})
        place(v, v->frame().x(), y);
    // These belong to the other kinds of share and may still be visible from the cell's previous
    // use.
    for (UIView* v : QList<UIView*>{btnVote, btnShare, btnPraise, btnFlower})
        v->setHidden(true);
}

// Fills the bar of every share that is not anonymous, and is also called alone after flowers were
// sent to refresh the counts. It relies on the bar's width from showExtent and sets the visibility
// of the buttons the anonymous bar changes.
void NewShareCell::showShareExtend()
{
    const OLShare& s = *m_share;
    const CGFloat barWidth = viewExtend->frame().width();
    btnReadCount->setHidden(true);
    lblAlias->setText(OLShareNewUI::NewGetAlias(s));
    lblAlias->sizeToFit();
    lblAlias->setHidden(true);
    btnGroup->setHidden(true);

    // Only the author deletes a share; on a message board its owner deletes any entry too.
    const bool own = !m_ownUserId.isEmpty() && m_ownUserId == s.userId();
    btnDelete->setHidden(!(own || (s.role() == kRoleBoard && m_allowDeleteShare)));
    sizeButton(btnDelete);
    place(btnDelete, 0, 3);

    // Voting is offered only on a family share that forwards another one; btnVoteClicked tests the
    // same condition again.
    btnVote->setHidden(!(s.role() == kRoleFamily && s.forwardShare()));
    sizeButton(btnVote);
    const bool contest = s.role() == kRoleBabyShow || s.role() == kRoleHotMom;
    btnShare->setHidden(!contest);
    sizeButton(btnShare);
    // Takes the left edge when the delete button is hidden, otherwise follows it with a gap of 5.
    // It is placed even when hidden, but its right edge is only used for contest shares.
    place(btnShare, btnDelete->isHidden() ? 0 : right(btnDelete) + 5, 1);
    btnShare->layer()->setBorderWidth(0.5);
    btnShare->layer()->setBorderColor(btnShare->titleColorForState(UIControlStateNormal));
    btnShare->layer()->setCornerRadius(2);
    btnShare->setClipsToBounds(true);

    btnPraise->setHidden(s.role() == kRoleBoard);
    // A share without praise data counts as zero praises and as not praised by the viewer.
    const int total = s.praise() ? s.praise()->total() : 0;
    const QString praiseTitle = QStringLiteral(" %1").arg(total);
    btnPraise->setTitle(praiseTitle, UIControlStateNormal);
    btnPraise->setTitle(praiseTitle, UIControlStateHighlighted);
    const bool praised = s.praise() && s.praise()->praised();
    // Only family shares show whether the viewer has praised; the other roles keep one icon in
    // both states.
    btnPraise->setImage(UIImage::imageNamed(s.role() != kRoleFamily ? QStringLiteral("show_praise_default")
                                            : praised               ? QStringLiteral("share_praise_done")
                                                                    : QStringLiteral("share_praise")),
                        UIControlStateNormal);
    btnComment->setTitle(QString::number(s.commentCount()), UIControlStateNormal);
    btnFlower->setTitle(QStringLiteral(" %1 (查看)").arg(std::max(0, s.flowerCount())), UIControlStateNormal);
    // The titles above change the widths, so the buttons are measured again before being placed
    // from right to left.
    for (UIButton* b : {btnComment, btnPraise, btnFlower})
        sizeButton(b);
    place(btnComment, barWidth - btnComment->frame().width(), 3);
    place(btnPraise, btnComment->frame().x() - 5 - btnPraise->frame().width(), 3);
    place(btnFlower, btnPraise->frame().x() - 5 - btnFlower->frame().width(), 3);
    // Vote and flower both stand directly left of praise. They cannot collide on screen, because
    // vote needs the family role and flower one of the two contest roles.
    place(btnVote, btnPraise->frame().x() - 5 - btnVote->frame().width(), 3);
    btnFlower->setHidden(!contest);
    if (contest) {
        // Contest bars spread praise and flower over the spare room. With a bar of 300, share
        // ending at 80, and widths of 40, 40 and 80, free is 300 - 80 - 40 - 40 - 80 - 20 = 40, so
        // each gap grows from 5 to 10. At 10 or less the buttons keep the gaps of 5 set above,
        // since a quarter would be narrower than that.
        const CGFloat free = barWidth - right(btnShare) - btnComment->frame().width() - btnPraise->frame().width() -
                             btnFlower->frame().width() - 20;
        if (free > 10) {
            place(btnPraise, btnComment->frame().x() - free / 4 - btnPraise->frame().width(), 3);
            place(btnFlower, btnPraise->frame().x() - free / 4 - btnFlower->frame().width(), 3);
        }
    }
}

// The detail page has its own rectangle for the praise list. A zero height hides the label, and
// the text is then not built.
void NewShareCell::showPraise()
{
    viewPraiseContainer->setFrame(m_showShareDetail ? OLShareNewUI::NewDetailPraiseListRect(*m_share)
                                                    : OLShareNewUI::NewPraiseListRect(*m_share));
    lblPraiseList->setHidden(viewPraiseContainer->frame().height() <= 0);
    if (lblPraiseList->isHidden() || !m_share->praise())
        return;
    const CGRect box = viewPraiseContainer->bounds();
    // Leaves 20 points at each side and 8 above and below: a box of 300 by 50 gives a text area of
    // 260 by 34.
    lblPraiseList->setFrame(CGRectMake(20, 8, box.width() - 40, box.height() - 16));
    lblPraiseList->setEdgeInsets(UIEdgeInsetsZero);
    lblPraiseList->setAttributedString(OLPraiseUI::praiseAttributedString(*m_share->praise(), ShareStyle::praiseName()));
}

void NewShareCell::openLink(const QString& href) { OLFeedOpenLink(owningScreen(), href); }

// Only a family share leads from the portrait to its author's shares; for the other roles the tap
// does nothing.
void NewShareCell::portraitTapped()
{
    if (m_share && m_share->role() == kRoleFamily)
        if (OrvaleUIDelegate* nav = navigation())
            nav->showShare(owningScreen(), m_share->userId(), nullptr);
}

// Decides where a tapped picture leads. Video is tested first, so an anonymous video goes to the
// player and not to the explorer; what neither case takes is left to the delegate.
void NewShareCell::pictureTapped(int index)
{
    if (!m_share)
        return;
    if (m_share->type() == kTypeVideo) {
        UIViewController* screen = owningScreen();
        if (!screen || !screen->navigationController())
            return;
        SharePlayViewController* player = SharePlayViewController::controllerFromStoryboard();
        player->setShare(m_share);
        screen->navigationController()->pushViewController(player, true);
        return;
    }
    // An anonymous share's pictures open in the explorer, which pages through the channel's picture shares.
    if (m_share->role() == kRoleAnonymous && m_share->type() == kTypePicture) {
        OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
        UIViewController* screen = owningScreen();
        if (!nav || !screen)
            return;
        // With a channel set the explorer receives it along with the share; without one it is
        // opened on the share alone.
        if (m_channelParam)
            nav->showPictureExplorer(screen, m_channelParam, m_share, unsigned(index), nullptr);
        else
            nav->showPictureExplorer(screen, m_share, unsigned(index), nullptr);
        return;
    }
    if (NewShareCellDelegate* d = delegate())
        d->shareListCellShowPictures(this, index);
}

// Asks for confirmation and deletes nothing itself. Without a delegate that takes deletions no
// sheet appears.
void NewShareCell::btnDeleteClicked()
{
    NewShareCellDelegate* d = delegate();
    if (!d || !d->answersDeleteShare())
        return;
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("删除"));
    // Remembered separately because the cell may be given another share while the sheet is open;
    // the answer must apply to the share the user was asked about.
    m_deletingShare = m_share;
    sheet->showInView(window());
}

void NewShareCell::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // Emptied on any answer, cancel included, so that one confirmation cannot delete twice and the
    // share is not held longer than needed.
    const OLSharePtr share = std::exchange(m_deletingShare, nullptr);
    if (share && index == sheet->destructiveButtonIndex())
        if (NewShareCellDelegate* d = delegate())
            d->shareListCellDeleteShare(this, share);
}

void NewShareCell::btnVoteClicked()
{
    if (m_share->role() == kRoleFamily && m_share->forwardShare())
        if (NewShareCellDelegate* d = delegate())
            d->shareListCellVoteShare(this, m_share);
}

void NewShareCell::btnGroupClicked()
{
    if (NewShareCellDelegate* d = delegate())
        d->shareListCellGroupShare(this, m_share);
}

// Passes on the image of the first picture. The picture container is empty for a share without
// pictures, and the delegate then receives an empty image.
void NewShareCell::btnShareClicked()
{
    UIImage first;
    if (!viewImageContainer->subviews().isEmpty())
        if (auto* v = qobject_cast<UIImageView*>(viewImageContainer->subviews().first()))
            first = v->image();
    if (NewShareCellDelegate* d = delegate())
        d->shareListCellTransmit(this, first);
}

void NewShareCell::btnPraiseClicked()
{
    if (NewShareCellDelegate* d = delegate())
        d->shareListCellParise(this, m_share->userId());
}

void NewShareCell::btnCommentClicked()
{
    // The null comment tells the delegate that no particular comment is being answered.
    if (NewShareCellDelegate* d = delegate())
        d->shareListCellReplay(this, nullptr);
}

// Shows the footer only in lists, and only where the layout gives it a height. The icon follows
// the number of comments now shown: 5 of 12 gives the expand icon, 12 of 12 the collapse icon.
void NewShareCell::showMoreComment()
{
    const CGRect r = OLShareNewUI::NewMoreCommentRect(*m_share);
    const bool shown = !m_showShareDetail && r.height() > 0;
    btnMoreComment->setHidden(!shown);
    if (!shown)
        return;
    btnMoreComment->setFrame(r);
    const bool more = OLShareUI::currentCommentListCount(*m_share) < int(m_share->commentList().size());
    btnMoreComment->setImage(UIImage::imageNamed(more ? QStringLiteral("share_icon_more_comment_expand")
                                                      : QStringLiteral("share_icon_more_comment_collapse")),
                             UIControlStateNormal);
}

void NewShareCell::btnMoreCommentClicked()
{
    NewShareCellDelegate* d = delegate();
    if (!d || !m_share)
        return;
    // The same comparison as in showMoreComment, made again at the tap, so the action follows the
    // current count and not the icon drawn earlier.
    if (OLShareUI::currentCommentListCount(*m_share) < int(m_share->commentList().size()))
        d->shareListCellShowMore(this, true);
    else
        d->shareListCellScrolltoShare(this, m_share);
}

void NewShareCell::btnFlowerClicked(const CGPoint& inButton)
{
    OrvaleUIDelegate* nav = navigation();
    if (!nav)
        return;
    // The point is in the button's own coordinates. On a button 120 wide, a tap beyond 60 opens
    // the page of received flowers; at 60 or less it opens the sending page.
    if (inButton.x() > btnFlower->frame().width() / 2) {
        nav->showFlowerReceviePage(owningScreen(), m_share);
        return;
    }
    // The callback can come after the cell is gone. The guarded pointer is then null and nothing
    // is drawn; otherwise the bar is redrawn for the share the cell holds at that moment.
    QPointer<NewShareCell> self(this);
    nav->showSendFlowerViewController(owningScreen(), m_share, [self] {
        if (self && self->m_share)
            self->showShareExtend();
    });
}
