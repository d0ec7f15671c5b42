/*
 * Lays out one comment of a share row and one entry of the new-comments list. Both cells create
 * their fixed views once, in the constructor; setComment and setRealtimeComment then choose which
 * to show, fill them and place them by hand from the cell's current frame. The frame, the floor
 * icon index and, for a comment, the detail flag must therefore be set before the data, since
 * their setters here redraw nothing. Whether an entry is anonymous is read from its data, not from
 * the reuse identifier. A null entry is stored but leaves the views as they were.
 */
#include "Share/CommentListCell.h"

#include "Common/NSString+UI.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedLinks.h"
#include "Share/OLFeedTime.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareRowViews.h"

namespace {
constexpr int kRoleAnonymous = 7;
constexpr CGFloat kSidePortrait = 45;
constexpr CGFloat kFloorIcon = 24;

bool anonymous(const OLComment& c)
{
    const OLSharePtr s = c.share();
    return s && s->role() == kRoleAnonymous; // a comment without its share takes the family look
}

// The index picks the picture and is separate from the floor number written over it: index 1 gives
// "share_icon_floor_1" whatever row the comment has.
QString floorIcon(int index) { return QStringLiteral("share_icon_floor_%1").arg(index); }
} // namespace

CommentListCell::CommentListCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    imgPortrait = new UIImageView;
    imgPortrait->setContentMode(UIViewContentModeScaleAspectFill);
    btnName = new UIButton;
    btnName->titleLabel()->setFont(ShareStyle::nameFont());
    btnName->setTitleColor(ShareStyle::nameText(), UIControlStateNormal);
    btnName->addTarget(this, [this](UIControl*) { btnNameClicked(); }, UIControlEventTouchUpInside);
    lblTime = ShareRowViews::timeLabel();
    viewContent = new UIView;
    lblFloor = new UILabel;
    lblFloor->setFont(ShareStyle::floorFont());
    lblFloor->setTextColor(ShareStyle::floorNumber());
    // Later subviews lie above earlier ones, so lblFloor has to follow imgPortrait: in the
    // anonymous looks the number is drawn on top of the icon.
    for (UIView* v : QList<UIView*>{imgPortrait, btnName, lblTime, viewContent, lblFloor})
        contentView()->addSubview(v);
}

// Asks the same two questions as setComment, anonymous or not and detail or not, so the row's
// height belongs to the label that will be shown. A new look needs its branch in both places.
CGFloat CommentListCell::heightOf(const OLComment& c, bool detail)
{
    if (anonymous(c))
        return detail ? OLCommentUI::anonymDetailContentHeight(c) : OLCommentUI::anonymContentHeight(c);
    return detail ? OLCommentUI::portraitContentHeight(c) : OLCommentUI::contentHeight(c);
}

void CommentListCell::setComment(const OLCommentPtr& comment)
{
    m_comment = comment;
    if (!comment)
        return;
    const OLComment& c = *comment;
    const CGFloat s = OLShareLayout::screenWidth();
    const bool anony = anonymous(c);
    // The text width depends on the look. On a screen 320 wide it is 170 for the anonymous detail,
    // 250 for the anonymous list, 195 for the family detail and 226 for the family list. It is
    // handed to the comment before any of its labels is requested below.
    const int textWidth = int(anony ? (m_showShareDetail ? s - 150 : s - 70) : (m_showShareDetail ? s - 125 : s - 94));
    OLCommentUI::setContentMaxWidth(c, textWidth);
    const CGFloat h = frame().height();
    // The old labels are only taken out, not deleted, because they are kept with their comments
    // and may be shown again.
    for (UIView* v : viewContent->subviews())
        v->removeFromSuperview();
    imgPortrait->setHidden(false);
    btnName->setHidden(anony);
    lblFloor->setHidden(!anony);
    lblTime->setHidden(!m_showShareDetail);

    // Both are cleared first, so after a layout just the label of the current look is set.
    lblText = nullptr;
    lblAnonymText = nullptr;
    if (!anony && !m_showShareDetail) {
        // The list look: nothing but the comment's label, centred in the row.
        imgPortrait->setHidden(true);
        lblText = OLCommentUI::contentLable(c);
        const CGFloat textHeight = lblText->frame().height();
        // A row 40 high with text 20 high puts the text at y 10.
        viewContent->setFrame(CGRectMake(10, (h - textHeight) / 2, textWidth, textHeight));
        setOrigin(lblText, CGPointMake(0, 0));
        viewContent->addSubview(lblText);
        return;
    }
    if (!anony) {
        setImageWithURL(imgPortrait, QUrl(c.picUrl()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")), UIActivityIndicatorViewStyleGray);
        imgPortrait->setFrame(CGRectMake(2, 4, kSidePortrait, kSidePortrait));
        // Half the side, 22.5 of 45, turns the square portrait into a circle once clipping is on.
        imgPortrait->layer()->setCornerRadius(kSidePortrait / 2);
        imgPortrait->setClipsToBounds(true);
        btnName->setTitle(c.name(), UIControlStateNormal);
        btnName->sizeToFit();
        setOrigin(btnName, CGPointMake(60, 5));
        lblTime->setText(OLFeedTime::relativeText(c.createAt(), OLShareLayout::now()));
        lblTime->sizeToFit();
        // Right-aligned with a margin of 5, which needs the label's fitted width: in a cell 320
        // wide, a time 50 wide starts at x 265.
        setOrigin(lblTime, CGPointMake(frame().width() - 5 - lblTime->frame().width(), btnName->frame().y()));
        lblText = OLCommentUI::detailContentLable(c);
        // The text hangs from the bottom of the name button, so the button must have been titled,
        // sized and placed by now.
        viewContent->setFrame(CGRectMake(60, CGRectGetMaxY(btnName->frame()), textWidth, lblText->frame().height()));
        setOrigin(lblText, CGPointMake(0, 0));
        viewContent->addSubview(lblText);
        return;
    }
    // The anonymous looks: a floor icon with the floor number, never a portrait or a name.
    imgPortrait->setImage(UIImage::imageNamed(floorIcon(m_indexIconFloor)));
    // Takes back the rounding that the family detail look may have left on this view when the cell
    // is reused.
    imgPortrait->layer()->setCornerRadius(0);
    imgPortrait->setClipsToBounds(true);
    imgPortrait->setFrame(CGRectMake(8, 4, kFloorIcon, kFloorIcon));
    lblFloor->setText(QStringLiteral("%1F").arg(c.rows()));
    lblFloor->sizeToFit();
    // Centres the number on the icon, whose middle is at (20, 16). A label 10 wide starts at x 15;
    // one 30 wide starts at x 5 and sticks out equally on both sides.
    lblFloor->setFrame(CGRectMake(8 + (kFloorIcon - lblFloor->frame().width()) / 2, 4 + (kFloorIcon - lblFloor->frame().height()) / 2,
                                  lblFloor->frame().width(), lblFloor->frame().height()));
    viewContent->setFrame(CGRectMake(40, 7, textWidth, h - 7));
    lblAnonymText = m_showShareDetail ? OLCommentUI::anonymDetailContentLable(c) : OLCommentUI::anonymContentLable(c);
    setOrigin(lblAnonymText, CGPointMake(0, 0));
    viewContent->addSubview(lblAnonymText);
    if (m_showShareDetail) {
        lblTime->setText(OLFeedTime::relativeText(c.createAt(), OLShareLayout::now()));
        lblTime->sizeToFit();
        // On a cell as wide as a 320 screen the text ends at 40 + 170 = 210 and the time starts at
        // 240, so the two stay apart.
        setOrigin(lblTime, CGPointMake(frame().width() - 80, viewContent->frame().y()));
    }
}

// Opens the commenter's shares, from whichever controller holds this cell. Without a comment or an
// app delegate the tap does nothing.
void CommentListCell::btnNameClicked()
{
    if (!m_comment)
        return;
    if (OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->showShare(viewController(this), m_comment->userId(), nullptr);
}

// New-comments list.

RealtimeCommentCell::RealtimeCommentCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    imgPortrait = new UIImageView(CGRectMake(10, 10, 40, 40));
    imgPortrait->setContentMode(UIViewContentModeScaleAspectFill);
    lblName = ShareRowViews::nameLabel();
    lblTime = ShareRowViews::timeLabel();
    viewContent = new UIView(CGRectMake(60, 32, 180, 36));
    imgPreview = new UIImageView;
    viewContentTopic = new UIView;
    viewContentTopic->setBackgroundColor(ShareStyle::forwardBox());
    imageviewFloor = new UIImageView(CGRectMake(10, 10, 24, 24));
    lblFloor = new UILabel;
    lblFloor->setFont(ShareStyle::floorFont());
    lblFloor->setTextColor(ShareStyle::floorOther());
    for (UIView* v : QList<UIView*>{imgPortrait, lblName, lblTime, viewContent, imgPreview, viewContentTopic, imageviewFloor, lblFloor})
        contentView()->addSubview(v);
}

void RealtimeCommentCell::setRealtimeComment(const OLRealTimeCommentPtr& entry)
{
    m_entry = entry;
    if (!entry)
        return;
    const OLRealTimeComment& e = *entry;
    const CGFloat w = frame().width();
    // The entry carries its share's category itself, so no share object is needed here, unlike in
    // the comment cell.
    const bool anony = e.shareCategory == kRoleAnonymous;
    imgPreview->setFrame(CGRectMake(w - 70, 10, 60, 60));
    viewContentTopic->setFrame(CGRectMake(w - 110, 10, 100, 60));
    // Where the time starts when no name is shown; the family branch moves it to the right of the
    // name.
    CGFloat timeLeft = 60;
    imgPortrait->setHidden(anony);
    lblName->setHidden(anony);
    if (!anony) {
        imgPortrait->layer()->setCornerRadius(imgPortrait->frame().width() / 2);
        imgPortrait->setClipsToBounds(true);
        setImageWithURL(imgPortrait, QUrl(e.commentUserPortrait), UIImage::imageNamed(QStringLiteral("DefaultPortrait")),
                        UIActivityIndicatorViewStyleGray);
        lblName->setText(e.commentUserName);
        lblName->sizeToFit();
        // A long name is cut to 200 so that it cannot push the time away without limit: a name 80
        // wide puts the time at 145, one 250 wide puts it at 265.
        lblName->setFrame(CGRectMake(60, 10, std::min<CGFloat>(lblName->frame().width(), 200), lblName->frame().height()));
        timeLeft = CGRectGetMaxX(lblName->frame()) + 5;
    }
    lblTime->setText(OLFeedTime::realtimeText(e.commentCreateAt, OLShareLayout::now()));
    lblTime->sizeToFit();
    setOrigin(lblTime, CGPointMake(timeLeft, 10));

    // Replaces the label held in the given field with a new one. The new label takes the
    // container's bounds, so the container must have its frame before the call. These labels
    // belong to the cell, so the old one is deleted, once control is back in the event loop.
    auto textLabel = [](DTAttributedLabel*& label, UIView* into, const QString& text) {
        if (label) {
            label->removeFromSuperview();
            label->deleteLater();
        }
        label = new DTAttributedLabel(into->bounds());
        label->setEdgeInsets(UIEdgeInsetsZero);
        label->setAttributedString(NSStringUI::DTEmtionsAttributeString(text, true, NSStringUI::kDefaultCheckTypes,
                                                                        ShareStyle::commentFont(), ShareStyle::commentText()));
        into->addSubview(label);
    };
    // The text ends at w - 80, which leaves 10 before the preview picture at w - 70.
    viewContent->setFrame(CGRectMake(60, 32, w - 140, 36));
    textLabel(lbContent, viewContent, e.commentContent);

    imageviewFloor->setHidden(!anony);
    lblFloor->setHidden(!anony);
    viewContentTopic->setHidden(!anony);
    if (anony) {
        imageviewFloor->setImage(UIImage::imageNamed(QStringLiteral("share_icon_floor_%1").arg(m_indexIconFloor)));
        // The alias needs both a text and the flag that says to use it; otherwise the floor stands
        // in, "3F" for row 3.
        lblFloor->setText(!e.commentUserAliasName.isEmpty() && e.commentUserUseAliasName ? e.commentUserAliasName
                                                                                          : QStringLiteral("%1F").arg(e.commentRows));
        lblFloor->sizeToFit();
        setOrigin(lblFloor, CGPointMake(10, 38));
        if (e.shareType == 1) {
            // Topic "周末" with text "放风筝" becomes "#周末#放风筝". Passing both values to one arg call
            // fills the places in a single pass, so a "%2" typed in the topic stays as it is.
            const QString topic = e.shareSpec.isEmpty() ? e.shareContent : QStringLiteral("#%1#%2").arg(e.shareSpec, e.shareContent);
            textLabel(lbContentTopic, viewContentTopic, topic);
        } else {
            // Shares of other types have no text box; their picture, if there is one, goes into
            // imgPreview below.
            viewContentTopic->setHidden(true);
        }
    }
    // Serves family and anonymous entries alike; a share of type 1 gets no picture even if it has
    // an address for one.
    if (e.shareType != 1 && !e.sharePicture.isEmpty()) {
        imgPreview->setClipsToBounds(true);
        imgPreview->setContentMode(UIViewContentModeScaleAspectFill);
        setImageWithURL(imgPreview, QUrl(e.sharePicture), UIActivityIndicatorViewStyleGray);
    }
}
