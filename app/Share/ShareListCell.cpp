/*
 * Shows one share as a table cell: user, text, pictures or video, rank, button bar, praise and a
 * nested comment table that the cell itself feeds. setShare drives it: it derives flags from the
 * share's role, then runs the layout steps from top to bottom, each measuring from the bottom of
 * the part before, so their order is fixed. Frames matter even for hidden views, since later parts
 * are placed by them. Taps go to the delegate or to the app's navigation, and deletions are
 * confirmed in an action sheet first. The detail flag has to be right before setShare runs.
 */
#include "Share/ShareListCell.h"

#include "Common/OLShareServices.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/CommentListCell.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLComment+UI.h"
#include "Share/OLFeedLinks.h"
#include "Share/OLFeedTime.h"
#include "Share/OLShare+NewUI.h"
#include "Share/SharePlayViewController.h"
#include "Share/ShareStyle.h"
#include "Share/ui/ShareRowViews.h"
#include "uikit/UIWebImage.h"

#include <QMouseEvent>

namespace {

// The numbers overlap between the kinds: 7 is anonymous both as a role and as a category, 3 is
// video both as a type and as a category. Each constant belongs with its own kind.
constexpr int kRoleFamily = 0;
constexpr int kRoleBabyShow = 4;
constexpr int kRoleAnonymous = 7;
constexpr int kTypePictures = 2;
constexpr int kTypeVideo = 3;
constexpr int kCategoryAnonymous = 7;
constexpr int kCategoryVideo = 3;
// Above this number the list form gets the "more comments" footer: 10 comments have none, 11 do.
constexpr int kShownInList = 10;
// Floor icon numbers run from 1 to this and then start again at 1.
constexpr int kFloorIcons = 15;

OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
CGFloat W() { return OLShareLayout::screenWidth(); }

UILabel* plainLabel(UIView* in, const UIFont& font, const UIColor& colour)
{
    auto* label = new UILabel;
    label->setFont(font);
    label->setTextColor(colour);
    in->addSubview(label);
    return label;
}

UIView* plainView(UIView* in)
{
    auto* view = new UIView;
    in->addSubview(view);
    return view;
}

// The width comes from the text and the height from the caller. Neighbours are placed by this
// label's right edge, so its text has to be set before the call.
void sizeLabelToFit(UILabel* label, CGFloat x, CGFloat y, CGFloat h)
{
    label->sizeToFit();
    label->setFrame(CGRectMake(x, y, label->frame().width(), h));
}

// The named pictures of the cell, drawn once (a picture not found is looked for again): every row shown asks for
// them again.
UIImage picture(const QString& name)
{
    static QHash<QString, UIImage> drawn;
    if (const auto it = drawn.constFind(name); it != drawn.constEnd())
        return *it;
    const UIImage image = UIImage::imageNamed(name);
    if (!image.isNull())
        drawn.insert(name, image);
    return image;
}

// An empty address starts no load and leaves the view as it was, so a reused view has to be
// cleared by the caller, as layoutContentPart does.
void loadWithSpinner(UIImageView* view, const QString& address)
{
    if (!address.isEmpty())
        setImageWithURL(view, QUrl(address), UIImage(), UIActivityIndicatorViewStyleGray);
}

} // namespace

// Makes the views once; what depends on the share comes with setShare. The order of adding is the
// stacking order: the two background views go in first, and btnPlayVideo after imgViewImage, so
// that it lies on top and takes the taps.
ShareListCell::ShareListCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    UIView* c = contentView();
    viewShareInfo = plainView(c);
    viewCommentInfo = plainView(c);
    viewInfoContainer = plainView(c);
    imgPortrait = ShareRowViews::portrait(this, [this] { btnPortraitClicked(); });
    imgPortrait->setFrame(ShareStyle::olderPortraitFrame());
    // Half the width turns a square frame into a circle, so the frame has to be set before this
    // line.
    imgPortrait->layer()->setCornerRadius(imgPortrait->frame().width() / 2);
    imgPortrait->setClipsToBounds(true);
    c->addSubview(imgPortrait);
    viewUserInfo = plainView(c);
    lblName = ShareRowViews::nameLabel();
    viewUserInfo->addSubview(lblName);
    lblSource = plainLabel(viewUserInfo, ShareStyle::timeFont(), ShareStyle::timeText());
    lblSource->setTextAlignment(NSTextAlignmentRight);

    viewContent = plainView(c);
    viewContent->setUserInteractionEnabled(true);
    // Only an anonymous share opens from its text. The handler reads m_share at the time of the
    // tap, since a reused cell shows a different share by then.
    viewContent->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (m_share && m_share->role() == kRoleAnonymous)
            if (OrvaleUIDelegate* nav = navigation())
                nav->showShare(owningScreen(), QString(), m_share, kCategoryAnonymous);
    }));
    imgViewImage = new UIImageView;
    imgViewImage->setContentMode(UIViewContentModeScaleAspectFill);
    imgViewImage->setClipsToBounds(true);
    c->addSubview(imgViewImage);
    // Serves lone pictures too: it then lies over the picture without an image of its own, and its
    // handler decides by the share's type.
    btnPlayVideo = UIButton::buttonWithType(UIButtonTypeCustom);
    btnPlayVideo->addTarget(this, &ShareListCell::btnPlayVideoClicked, UIControlEventTouchUpInside);
    c->addSubview(btnPlayVideo);
    viewPicturesContainer = plainView(c);
    viewPicturesContainer->setUserInteractionEnabled(false); // its touches end in the cell (mouseReleaseEvent)

    viewRank = plainView(c);
    imageviewRank = new UIImageView;
    viewRank->addSubview(imageviewRank);
    lblRank = plainLabel(viewRank, ShareStyle::rankFont(), ShareStyle::rankOnRibbon());
    lblRankTip1 = plainLabel(viewRank, ShareStyle::rankFont(), ShareStyle::timeText());
    lblRankTip1->setText(QStringLiteral("获得"));
    lblRankTip2 = plainLabel(viewRank, ShareStyle::rankFont(), ShareStyle::nameText());
    lblRankTip3 = plainLabel(viewRank, ShareStyle::rankFont(), ShareStyle::timeText());
    lblRankTip3->setText(QStringLiteral("票"));

    viewExtend = plainView(c);
    lblTime = ShareRowViews::timeLabel();
    viewExtend->addSubview(lblTime);
    // The praise and comment buttons get an empty title here because they show counts, which
    // layoutRankAndBar fills in.
    auto barButton = [this](const QString& title, void (ShareListCell::*action)()) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(ShareStyle::nameText(), UIControlStateNormal);
        b->titleLabel()->setFont(ShareStyle::barFont());
        b->addTarget(this, action, UIControlEventTouchUpInside);
        viewExtend->addSubview(b);
        return b;
    };
    btnDelete = barButton(QStringLiteral("删除"), &ShareListCell::btnDeleteClicked);
    btnShare = barButton(QStringLiteral("转发"), &ShareListCell::btnTransmitClicked);
    btnVote = barButton(QStringLiteral("投票"), &ShareListCell::btnVoteClicked);
    btnPraise = barButton(QString(), &ShareListCell::btnPraiseClicked);
    btnComment = barButton(QString(), &ShareListCell::btnCommentClicked);
    btnComment->setImage(picture(QStringLiteral("share_btn_comment_normal")), UIControlStateNormal);

    viewPraiseContainer = plainView(c);
    imgPraise = new UIImageView(picture(QStringLiteral("share_praise")));
    imgPraise->setContentMode(UIViewContentModeCenter);
    viewPraiseContainer->addSubview(imgPraise);
    viewPraise = plainView(viewPraiseContainer);

    viewCommentContainer = plainView(c);
    imageviewCommentIcon = new UIImageView(picture(QStringLiteral("share_btn_comment_normal")));
    viewCommentContainer->addSubview(imageviewCommentIcon);
    tableComment = new UITableView;
    tableComment->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // As the table cannot scroll, it has to be as high as all its rows together; layoutCommentPart
    // sees to that.
    tableComment->setScrollEnabled(false);
    tableComment->setDataSource(this);
    tableComment->setDelegate(this);
    viewCommentContainer->addSubview(tableComment);
}

QString ShareListCell::ownUserId() const
{
    // The test is for a null string: an override that is empty but not null is kept. The callers
    // treat an empty id as owning nothing.
    return m_ownUserId.isNull() ? OLShareServices::ownUserId() : m_ownUserId;
}

UIViewController* ShareListCell::owningScreen() const { return viewController(this); }

namespace {
constexpr const char* kPressProperty = "ol.olderPress";

// BEGAN runs when a press on VIEW has lasted long enough, LIFTED when that press ends.
void addLongPress(UIView* view, QObject* guard, std::function<void()> began, std::function<void()> lifted = {})
{
    // Comment cells are reused, and without this mark each pass would add another recognizer. The
    // callbacks of the first call therefore stay for the view's lifetime and have to look up the
    // current state when they run.
    if (view->property(kPressProperty).toBool())
        return;
    view->setProperty(kPressProperty, true);
    // LIFTED is optional. A cancelled press counts as lifted too, otherwise a flag set by BEGAN
    // would stay set.
    auto* press = new UILongPressGestureRecognizer(guard, [began = std::move(began), lifted = std::move(lifted)](UIGestureRecognizer* g) {
        if (g->state() == UIGestureRecognizerStateBegan)
            began();
        else if (lifted && (g->state() == UIGestureRecognizerStateEnded || g->state() == UIGestureRecognizerStateCancelled))
            lifted();
    });
    press->setMinimumPressDuration(ShareStyle::kOlderLongPressSeconds);
    view->addGestureRecognizer(press);
}
} // namespace

// A press on the cell itself reports null, one on a comment row reports that comment. The
// recognizer calls through m_pressed, so a later handler replaces the earlier one without a second
// recognizer. Comment rows get theirs only while a handler is set, so it should be set before the
// comment table is filled.
void ShareListCell::setLongPressHandler(std::function<void(const OLCommentPtr&)> pressed)
{
    m_pressed = std::move(pressed);
    addLongPress(this, this, [this] {
        if (m_pressed)
            m_pressed(nullptr);
    });
}

QList<OLCommentPtr> ShareListCell::getCommentList() const { return m_share ? m_share->commentList() : QList<OLCommentPtr>(); }

// Both values follow m_showUserInfo, which setShare sets before the layout. On a screen 320 wide
// the content is 320 - 84 = 236 wide beside a portrait and 320 - 30 = 290 without one.
CGFloat ShareListCell::contentLeft() const { return m_showUserInfo ? ShareStyle::kOlderLeftWithUser : ShareStyle::kOlderLeft; }
CGFloat ShareListCell::contentWidth() const { return W() - (m_showUserInfo ? 84 : 30); }
// Praise and comments reach under the portrait in the detail form: 290 wide instead of 236 on a
// screen 320 wide.
CGFloat ShareListCell::partLeft() const { return m_showShareDetail ? ShareStyle::kOlderLeft : contentLeft(); }
CGFloat ShareListCell::partWidth() const { return m_showShareDetail ? W() - 30 : contentWidth(); }

// With a null share the method returns early: no layout step runs, and the comment table answers
// no rows from then on. Otherwise the flags come first, as every step reads them, and the
// backgrounds last, as they span parts placed before.
void ShareListCell::setShare(const OLSharePtr& share)
{
    m_share = share;
    if (!share)
        return;
    m_showUserInfo = share->role() != kRoleAnonymous;
    m_showRank = share->role() == kRoleBabyShow;
    // Comments are left out only for an anonymous share in a list; its detail form and the other
    // roles have them.
    m_showComment = share->role() == kRoleAnonymous ? m_showShareDetail : true;
    // Numbering restarts here, so a reused cell does not go on from the previous share's last
    // icon.
    m_indexIconFloor = 1;
    layoutUserPart();
    layoutContentPart();
    layoutPraisePart();
    layoutCommentPart();
    layoutBackgrounds();
}

void ShareListCell::layoutUserPart()
{
    const OLShare& s = *m_share;
    imgPortrait->setHidden(!m_showUserInfo);
    if (m_showUserInfo)
        setImageWithURL(imgPortrait, QUrl(s.portrait()), picture(QStringLiteral("DefaultPortrait")),
                                              UIActivityIndicatorViewStyleGray);
    viewInfoContainer->setFrame(CGRectMake(0, 0, contentView()->frame().width(), 0));
    const CGFloat w = contentWidth();
    // With a user the part ends at 10 + 20 = 30 and the text starts 5 below, at 35. Without one it
    // is an empty strip at 20, and the text starts there.
    viewUserInfo->setFrame(m_showUserInfo ? CGRectMake(contentLeft(), 10, w, 20) : CGRectMake(ShareStyle::kOlderLeft, 20, w, 0));
    viewUserInfo->setHidden(!m_showUserInfo);
    lblName->setText(OLShareExt::displayName(s));
    lblName->setFrame(CGRectMake(0, 0, w * 2 / 3, 20));
    lblSource->setText(s.category() == kCategoryVideo ? QStringLiteral("来自微视") : QStringLiteral("来自用户"));
    lblSource->setFrame(CGRectMake(w * 2 / 3, 0, w / 3, 20));
}

void ShareListCell::layoutContentPart()
{
    const OLShare& s = *m_share;
    const CGFloat x = contentLeft();
    const CGFloat y0 = bottom(viewUserInfo) + (m_showUserInfo ? 5 : 0);
    const QString text = OLShareUI::getMsgContent(s);
    const int h = OLShareUI::textHeight(s);
    // The old label is taken out but not deleted: it belongs to its share, which hands it out
    // again the next time it is shown.
    for (UIView* v : viewContent->subviews())
        v->removeFromSuperview();
    lblContent = nullptr;
    if (!text.isEmpty()) {
        // The share's own label, laid out once and moved here.
        lblContent = OLShareUI::contentLable(s);
        setOrigin(lblContent, CGPointMake(0, 0));
        viewContent->setFrame(CGRectMake(x, y0, lblContent->frame().width(), lblContent->frame().height()));
        viewContent->addSubview(lblContent);
    } else {
        viewContent->setFrame(CGRectMake(x, y0, 0, 0));
    }
    // The gap of 10 exists only below a text. With a user and a text 40 high, the pictures start
    // at 35 + 40 + 10 = 85.
    const CGFloat y1 = y0 + h + (text.isEmpty() ? 0 : 10);
    viewPicturesContainer->setHidden(true);
    imgViewImage->setHidden(true);
    btnPlayVideo->setHidden(true);
    // A load begun for the previous share could otherwise finish late and put its picture into
    // this one.
    cancelCurrentImageLoad(imgViewImage);
    imgViewImage->setImage(UIImage());
    if (s.type() == kTypeVideo) {
        imgViewImage->setHidden(false);
        btnPlayVideo->setHidden(false);
        imgViewImage->setFrame(CGRectMake(x, y1, ShareStyle::kOlderVideoSide, ShareStyle::kOlderVideoSide));
        btnPlayVideo->setFrame(imgViewImage->frame());
        btnPlayVideo->setImage(picture(QStringLiteral("share_video_play")), UIControlStateNormal);
        if (!s.pictures().isEmpty())
            loadWithSpinner(imgViewImage, s.pictures().first());
    } else if (s.type() == kTypePictures) {
        // A picture share with an empty list also goes this way: it gets the lone picture's frame,
        // and no load is started.
        if (s.pictures().size() < 2)
            layoutLonePicture(x, y1);
        else
            layoutPictureGrid(x, y1);
    } else {
        // Nothing is shown, but the frame still counts: layoutRankAndBar measures from its bottom.
        // Taking the 10 back puts that bottom at the end of the text.
        imgViewImage->setFrame(CGRectMake(x, y1 - (text.isEmpty() ? 0 : 10), 0, 0));
        btnPlayVideo->setFrame(imgViewImage->frame());
    }
    layoutRankAndBar();
}

void ShareListCell::layoutLonePicture(CGFloat x, CGFloat y)
{
    const CGSize size = OLShareUI::singlePictureSize(*m_share);
    imgViewImage->setFrame(CGRectMake(x, y, size.width(), size.height()));
    btnPlayVideo->setFrame(imgViewImage->frame());
    // Clears the play symbol that a video share may have left in this reused cell; the button
    // stays on top to catch the tap that enlarges the picture.
    btnPlayVideo->setImage(UIImage(), UIControlStateNormal);
    imgViewImage->setHidden(false);
    btnPlayVideo->setHidden(false);
    if (!m_share->pictures().isEmpty())
        loadWithSpinner(imgViewImage, m_share->pictures().first());
}

void ShareListCell::layoutPictureGrid(CGFloat x, CGFloat y)
{
    const OLShare& s = *m_share;
    const CGRect grid = CGRectMake(x, y, OLShareUI::multiPictureContentWidth(s), OLShareUI::multiPictureHeight(s));
    viewPicturesContainer->setHidden(false);
    viewPicturesContainer->setFrame(grid);
    // imgViewImage stays hidden here and takes the grid's frame only because the rank and the bar
    // are placed below it.
    imgViewImage->setFrame(grid);
    // Unlike the text label, these views belong to the cell alone and are deleted. m_grid points
    // to the same views, so it has to be emptied together with them.
    qDeleteAll(viewPicturesContainer->subviews());
    m_grid.clear();
    const int side = OLShareUI::multiPictureSingleHeight(s);
    for (int i = 0; i < s.pictures().size(); ++i) {
        // Three to a row with gaps of 5. With a side of 70, index 4 falls in column 1 of row 1, at
        // (75, 75).
        auto* picture = new UIImageView(CGRectMake((side + 5) * (i % 3), (side + 5) * (i / 3), side, side));
        picture->setClipsToBounds(true);
        picture->setContentMode(UIViewContentModeScaleAspectFill);
        viewPicturesContainer->addSubview(picture);
        m_grid.append(picture);
        loadWithSpinner(picture, s.pictures().at(i));
    }
}

void ShareListCell::layoutRankAndBar()
{
    const OLShare& s = *m_share;
    const CGFloat x = contentLeft();
    const CGFloat w = contentWidth();
    // Without a rank the part has no height but keeps its place. If the picture ends at 200, the
    // bar starts at 230, or with a rank at 230 plus the rank's height plus 5.
    viewRank->setFrame(CGRectMake(x, bottom(imgViewImage) + 30, w, m_showRank ? ShareStyle::kOlderRankHeight : 0));
    viewRank->setHidden(!m_showRank);
    if (m_showRank) {
        // A share from a list other than the rankings carries no place: the ribbon goes, the votes stay.
        const bool ranked = s.rank() > 0;
        lblRank->setHidden(!ranked);
        imageviewRank->setHidden(!ranked);
        if (ranked) {
            lblRank->setText(QStringLiteral("第%1名").arg(s.rank()));
            sizeLabelToFit(lblRank, 10, 0, ShareStyle::kOlderRankHeight);
            // The left 5 and right 10 points of the ribbon keep their shape while the middle
            // stretches. The label starts at 10 and the ribbon is 20 wider, which leaves 10 on
            // either side of the text.
            imageviewRank->setImage(picture(QStringLiteral("share_rank")).resizableImageWithCapInsets(UIEdgeInsetsMake(0, 5, 0, 10)));
            imageviewRank->setFrame(CGRectMake(0, 0, lblRank->frame().width() + 20, ShareStyle::kOlderRankHeight));
        }
        // From here each label starts where the one before ends, so they have to be sized from
        // left to right. Without a ribbon the row begins at 0.
        sizeLabelToFit(lblRankTip1, ranked ? CGRectGetMaxX(imageviewRank->frame()) + 8 : 0, 0, ShareStyle::kOlderRankHeight);
        lblRankTip2->setText(QString::number(s.upCount()));
        sizeLabelToFit(lblRankTip2, CGRectGetMaxX(lblRankTip1->frame()) + 2, 0, ShareStyle::kOlderRankHeight);
        sizeLabelToFit(lblRankTip3, CGRectGetMaxX(lblRankTip2->frame()) + 2, 0, ShareStyle::kOlderRankHeight);
    }
    const CGFloat barTop = bottom(viewRank) + (m_showRank ? 5 : 0);
    const CGFloat barH = m_showUserInfo ? ShareStyle::kOlderBarHeight : ShareStyle::kOlderAnonymBarHeight;
    viewExtend->setFrame(CGRectMake(x, barTop, w, barH));
    lblTime->setText(OLFeedTime::relativeText(s.createAt(), OLShareLayout::now()));
    sizeLabelToFit(lblTime, 0, 0, barH);
    const QString own = ownUserId();
    // The button appears where deleting is allowed for any share, or on the user's own. The test
    // for an empty id keeps a signed-out user from matching a share that has no user id either.
    btnDelete->setHidden(!(m_allowDeleteShare || (!own.isEmpty() && s.userId() == own)));
    btnDelete->setFrame(CGRectMake(CGRectGetMaxX(lblTime->frame()) + 5, 0, ShareStyle::kOlderBarButtonWidth, barH));
    btnVote->setHidden(true);
    // From the right: comment, praise, share.
    CGFloat right = w;
    // Moves the right edge inwards by one button and places the button there; a hidden one takes
    // no room, so isHidden has to be settled before the call. With a bar of 236 and buttons of,
    // say, 50, comment stands at 186, praise at 136 and share at 86, or at 136 when praise is
    // hidden.
    auto place = [&](UIButton* b) {
        if (b->isHidden())
            return;
        right -= ShareStyle::kOlderBarButtonWidth;
        b->setFrame(CGRectMake(right, 0, ShareStyle::kOlderBarButtonWidth, barH));
    };
    btnComment->setTitle(QString::number(s.commentList().size()), UIControlStateNormal);
    place(btnComment);
    btnPraise->setHidden(!m_showPraise);
    if (m_showPraise) {
        const QString total = QString::number(s.praise() ? s.praise()->total() : 0);
        btnPraise->setTitle(total, UIControlStateNormal);
        btnPraise->setTitle(total, UIControlStateHighlighted);
        const bool done = s.praise() && s.praise()->praised();
        btnPraise->setImage(picture(done ? QStringLiteral("share_praise_done") : QStringLiteral("share_praise")), UIControlStateNormal);
        place(btnPraise);
    }
    btnShare->setHidden(s.role() == kRoleFamily);
    if (!m_shareTitle.isEmpty())
        btnShare->setTitle(m_shareTitle, UIControlStateNormal);
    place(btnShare);
}

void ShareListCell::layoutPraisePart()
{
    const OLShare& s = *m_share;
    // The container gets a frame in either case, even when hidden, because the comments start at
    // its bottom.
    const CGFloat top = bottom(viewExtend) + 5;
    if (s.role() == kRoleAnonymous) {
        viewPraiseContainer->setFrame(CGRectMake(partLeft(), top, 0, 0));
        viewPraiseContainer->setHidden(true);
        return;
    }
    const CGFloat h = s.praise() ? OLPraiseUI::contentHeight(*s.praise()) : 0;
    viewPraiseContainer->setFrame(CGRectMake(partLeft(), top, partWidth(), h));
    viewPraiseContainer->setHidden(h < 1);
    for (UIView* v : viewPraise->subviews())
        v->removeFromSuperview();
    lblPraise = nullptr;
    imgPraise->setFrame(CGRectMake(0, 0, 30, h));
    if (s.praise() && h >= 1) {
        // The praise record's own label, moved here.
        lblPraise = OLPraiseUI::contentLable(*s.praise(), ShareStyle::praiseName());
        // The label stands right of the 30 wide icon and 5 below the top, so a height of 24 leaves
        // it 19. The max keeps a height between 1 and 5 from turning negative.
        viewPraise->setFrame(CGRectMake(30, 5, partWidth() - 30, std::max<CGFloat>(0, h - 5)));
        lblPraise->setFrame(viewPraise->bounds());
        viewPraise->addSubview(lblPraise);
    }
}

void ShareListCell::layoutCommentPart()
{
    const OLShare& s = *m_share;
    viewCommentContainer->setHidden(!m_showComment);
    if (!m_showComment) {
        viewCommentContainer->setFrame(CGRectMake(partLeft(), bottom(viewPraiseContainer), 0, 0));
        return;
    }
    // These heights have to agree with the row heights answered further down, form by form; the
    // table does not scroll, so a smaller value would cut off the last comments.
    int h = 0;
    if (s.role() == kRoleAnonymous)
        h = m_showShareDetail ? OLShareUI::anonymDetailCommentListHeight(s) : OLShareUI::anonymCommentListHeight(s);
    else
        h = m_showShareDetail ? OLShareUI::detailCommentListHeight(s) : OLShareUI::commentListHeight(s);
    const CGFloat w = partWidth();
    viewCommentContainer->setFrame(CGRectMake(partLeft(), bottom(viewPraiseContainer), w, h));
    const bool icon = m_showShareDetail && m_showUserInfo;
    imageviewCommentIcon->setHidden(!icon);
    imageviewCommentIcon->setFrame(CGRectMake(0, 6, 30, 30));
    const CGFloat indent = icon ? 35 : 0;
    // The list heights keep 6 above and below the comments; a family share's detail height counts the comments only.
    const int pad = s.role() != kRoleAnonymous && m_showShareDetail ? 0 : 12;
    // A height of 112 with a pad of 12 puts the table at 6 with a height of 100. The max covers a
    // share without comments, whose height may be less than the pad.
    static_cast<UIView*>(tableComment)->setFrame(CGRectMake(indent, pad / 2, w - indent, std::max(0, h - pad)));
    tableComment->setBackgroundColor(ShareStyle::olderCommentBackground());
    viewCommentContainer->setBackgroundColor(ShareStyle::olderCommentBackground());
    if (!m_showShareDetail && s.commentList().size() > kShownInList) {
        if (!btnMoreComment) {
            btnMoreComment = UIButton::buttonWithType(UIButtonTypeCustom);
            btnMoreComment->setTitle(QStringLiteral("更多评论"), UIControlStateNormal);
            btnMoreComment->titleLabel()->setFont(ShareStyle::barFont());
            btnMoreComment->setTitleColor(ShareStyle::olderMoreCommentTitle(), UIControlStateNormal);
            btnMoreComment->setImageEdgeInsets(UIEdgeInsetsMake(0, -10, 0, 0));
            btnMoreComment->addTarget(this, &ShareListCell::btnMoreCommentClicked, UIControlEventTouchUpInside);
        }
        // The symbol shows what a tap will do: expand while, say, 10 of 14 comments are shown,
        // collapse once all 14 are.
        const bool more = OLShareUI::currentCommentListCount(s) < s.commentList().size();
        btnMoreComment->setImage(picture(more ? QStringLiteral("share_icon_more_comment_expand")
                                                          : QStringLiteral("share_icon_more_comment_collapse")),
                                 UIControlStateNormal);
        auto* footer = new UIView(CGRectMake(0, 0, w - indent, ShareStyle::kOlderMoreCommentHeight));
        btnMoreComment->setFrame(footer->bounds());
        // Adding the button here takes it out of the previous footer. This has to come before that
        // footer is deleted, since a deleted view takes its children with it.
        footer->addSubview(btnMoreComment);
        UIView* old = tableComment->tableFooterView();
        tableComment->setTableFooterView(footer);
        if (old && old != footer)
            old->deleteLater();
    } else if (tableComment->tableFooterView()) {
        UIView* old = tableComment->tableFooterView();
        // The button is made once and kept for later shares, so it leaves the footer before the
        // footer goes.
        if (btnMoreComment && btnMoreComment->superview() == old)
            btnMoreComment->removeFromSuperview();
        tableComment->setTableFooterView(nullptr);
        old->deleteLater();
    }
    // Comes last, since the rows take their width from the table frame set above.
    tableComment->reloadData();
}

// The two kinds of share are coloured in opposite ways. For an anonymous one, viewShareInfo covers
// everything down to the bar in the row colour, and the cell's own background shows below it as
// the comment colour. For the others the cell has the row colour, and in the detail form
// viewCommentInfo lies behind praise and comments.
void ShareListCell::layoutBackgrounds()
{
    const OLShare& s = *m_share;
    const bool comments = !s.commentList().isEmpty();
    // A cell that has not been given a size yet has no width; the screen's is used until then.
    const CGFloat w = contentView()->frame().width() > 0 ? contentView()->frame().width() : W();
    if (s.role() == kRoleAnonymous) {
        viewShareInfo->setHidden(false);
        viewShareInfo->setFrame(CGRectMake(0, 0, w, bottom(viewExtend)));
        viewShareInfo->setBackgroundColor(ShareStyle::rowBackground());
        viewCommentInfo->setHidden(true);
        contentView()->setBackgroundColor(m_showShareDetail && comments ? ShareStyle::olderCommentBackground() : ShareStyle::rowBackground());
        return;
    }
    viewShareInfo->setHidden(true);
    viewCommentInfo->setHidden(!m_showShareDetail);
    const CGFloat top = viewPraiseContainer->frame().y();
    viewCommentInfo->setFrame(CGRectMake(0, top, w, bottom(viewCommentContainer) - top));
    viewCommentInfo->setBackgroundColor(m_showShareDetail && comments ? ShareStyle::olderCommentBackground() : ShareStyle::rowBackground());
    contentView()->setBackgroundColor(ShareStyle::rowBackground());
}

// --- Actions

void ShareListCell::btnPortraitClicked()
{
    // Passes the user's id and no share, the reverse of a tap on an anonymous text, which passes
    // the share and no id.
    if (m_share)
        if (OrvaleUIDelegate* nav = navigation())
            nav->showShare(owningScreen(), m_share->userId(), nullptr);
}

void ShareListCell::btnVoteClicked()
{
    if (ShareListCellDelegate* d = delegate())
        d->shareListCellVoteShare(this, m_share);
}

void ShareListCell::btnCommentClicked()
{
    // Null stands for the share itself; a tap on a comment row passes that comment through the
    // same call.
    if (ShareListCellDelegate* d = delegate())
        d->shareListCellReplay(this, nullptr);
}

void ShareListCell::btnPraiseClicked()
{
    if (ShareListCellDelegate* d = delegate(); d && m_share)
        d->shareListCellParise(this, m_share->userId());
}

void ShareListCell::btnDeleteClicked()
{
    ShareListCellDelegate* d = delegate();
    // Asked before the sheet is shown, so that the user does not confirm a deletion nobody would
    // carry out.
    if (!d || !d->answersDeleteShare() || !m_share)
        return;
    // Remembered apart from m_share: the cell can be given another share while the sheet is open,
    // and the answer must go to the one asked about.
    m_deletingShare = m_share;
    m_deleteShareSheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("删除"));
    UIViewController* screen = owningScreen();
    m_deleteShareSheet->showInView(screen ? screen->view() : window());
}

void ShareListCell::btnTransmitClicked()
{
    // The image is the lone picture or the video's preview. For a text or a grid layoutContentPart
    // has cleared it, so an empty image goes along.
    if (ShareListCellDelegate* d = delegate(); d && m_share)
        d->shareListCellTransmit(this, imgViewImage->image());
}

void ShareListCell::btnPlayVideoClicked()
{
    if (!m_share)
        return;
    // Over a lone picture the same button enlarges it, and that picture has index 0.
    if (m_share->type() == kTypePictures) {
        showPicture(0);
        return;
    }
    if (m_share->type() != kTypeVideo)
        return;
    UIViewController* screen = owningScreen();
    if (!screen || !screen->navigationController())
        return;
    SharePlayViewController* player = SharePlayViewController::controllerFromStoryboard();
    player->setShare(m_share);
    screen->navigationController()->pushViewController(player, true);
}

void ShareListCell::btnMoreCommentClicked()
{
    // True asks for all comments while some are held back, false asks for the short list again.
    // The cell changes nothing itself; the new count has to come from the delegate's side,
    // followed by a new layout.
    if (ShareListCellDelegate* d = delegate(); d && m_share)
        d->shareListCellShowMore(this, OLShareUI::currentCommentListCount(*m_share) < m_share->commentList().size());
}

void ShareListCell::showPicture(int index)
{
    OrvaleUIDelegate* nav = navigation();
    if (!m_share || !nav)
        return;
    // An anonymous share in a list opens in the explorer, which gets the share as a whole; in all
    // other cases the viewer gets just the list of pictures.
    if (!m_showShareDetail && m_share->role() == kRoleAnonymous)
        nav->showPictureExplorer(owningScreen(), m_share, unsigned(index), nullptr);
    else
        nav->showPictures(owningScreen(), m_share->pictures(), index, UIImage(), nullptr);
}

void ShareListCell::mouseReleaseEvent(QMouseEvent* e)
{
    // A touch ending on a grid picture shows it; elsewhere, also between the pictures, the cell handles it.
    if (m_share && !viewPicturesContainer->isHidden()) {
        // The touch is in the cell's coordinates and the pictures' frames are in the container's,
        // hence the conversion before the comparison.
        const CGPoint at = viewPicturesContainer->convertPointFromView(CGPoint(e->position().x(), e->position().y()), this);
        for (int i = 0; i < m_grid.size(); ++i) {
            // A hit returns without calling the base class, so the release does not count as a tap
            // on the row as well.
            if (m_grid[i]->frame().contains(at)) {
                showPicture(i);
                return;
            }
        }
    }
    UITableViewCell::mouseReleaseEvent(e);
}

// --- The comment table

NSInteger ShareListCell::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    // The number of rows has to match the height layoutCommentPart reserved: every comment in the
    // detail form, the share's current count in a list.
    if (!m_share || !m_showComment)
        return 0;
    return m_showShareDetail ? m_share->commentList().size() : OLShareUI::currentCommentListCount(*m_share);
}

UITableViewCell* ShareListCell::tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    const bool anonym = m_share && m_share->role() == kRoleAnonymous;
    // One id for each combination of anonymous and detail, so a reused comment cell was made for
    // the same form.
    const QString id = anonym ? (m_showShareDetail ? QStringLiteral("anonymCommentDetailCell") : QStringLiteral("anonymCommentCell"))
                              : (m_showShareDetail ? QStringLiteral("commentDetail") : QStringLiteral("commentCell"));
    auto* cell = qobject_cast<CommentListCell*>(table->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new CommentListCell(id);
    // Icons are numbered in the order in which cells are asked for, not by row: 1 to 15, then the
    // sixteenth gets 1 again.
    if (m_indexIconFloor > kFloorIcons)
        m_indexIconFloor = 1;
    cell->setIndexIconFloor(m_indexIconFloor++);
    if (m_pressed) {
        // The callback outlives this call and the row may be gone when it runs; the QPointer is
        // null then.
        QPointer<CommentListCell> row(cell);
        addLongPress(
            cell, this,
            [this, row] {
                m_commentPressed = true;
                // The row is looked up at the time of the press, because a reused cell may by then
                // stand in another place than the one it was made for.
                const NSIndexPath at = row ? tableComment->indexPathForCell(row) : NSIndexPath();
                const QList<OLCommentPtr> comments = getCommentList();
                // A row that can no longer be found reports null, the same as a press on the share
                // itself.
                if (m_pressed)
                    m_pressed(at.isValid() && at.row() < comments.size() ? comments.at(at.row()) : nullptr);
            },
            [this] {
                // The lift reaches the row after the recognizer: the tap it would make is refused until then.
                QPointer<ShareListCell> self(this);
                QMetaObject::invokeMethod(this, [self] { if (self) self->m_commentPressed = false; }, Qt::QueuedConnection);
            });
    }
    cell->setShowShareDetail(m_showShareDetail);
    const QList<OLCommentPtr> comments = getCommentList();
    // The comment cell places its text in the height it has: it gets its row's before the comment.
    cell->setFrame(CGRectMake(0, 0, table->frame().width(), tableViewHeightForRowAtIndexPath(table, index)));
    cell->setComment(index.row() < comments.size() ? comments.at(index.row()) : nullptr);
    return cell;
}

CGFloat ShareListCell::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index)
{
    // A row beyond the list, as after comments were removed, gets height 0 instead of reading past
    // the end.
    const QList<OLCommentPtr> comments = getCommentList();
    if (!m_share || index.row() >= comments.size())
        return 0;
    const OLComment& c = *comments.at(index.row());
    if (m_share->role() == kRoleAnonymous)
        return m_showShareDetail ? OLCommentUI::anonymDetailContentHeight(c) : OLCommentUI::anonymContentHeight(c);
    return m_showShareDetail ? OLCommentUI::portraitContentHeight(c) : OLCommentUI::contentHeight(c);
}

void ShareListCell::tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    // Comes before all the returns, so a refused tap does not leave the row highlighted.
    table->deselectRowAtIndexPath(index, false);
    if (m_commentPressed)
        return;
    const QList<OLCommentPtr> comments = getCommentList();
    if (index.row() >= comments.size())
        return;
    const OLCommentPtr comment = comments.at(index.row());
    ShareListCellDelegate* d = delegate();
    if (!d)
        return;
    const QString own = ownUserId();
    // A tap on one's own comment offers to delete it, a tap on another's starts a reply. With an
    // empty own id every comment counts as another's.
    if (!own.isEmpty() && comment->userId() == own) {
        // If the delegate does not delete comments, a tap on one's own does nothing; it does not
        // turn into a reply.
        if (!d->answersDeleteComment())
            return;
        m_deletingComment = comment;
        m_deleteCommentSheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("删除"));
        UIViewController* screen = owningScreen();
        m_deleteCommentSheet->showInView(screen ? screen->view() : window());
        return;
    }
    d->shareListCellReplay(this, comment);
}

void ShareListCell::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    const bool remove = index == sheet->destructiveButtonIndex();
    // The sheets are told apart by their pointers. The pending share or comment is forgotten
    // whichever button was pressed, so a cancelled request cannot be carried out by a later
    // answer.
    if (sheet == m_deleteShareSheet) {
        m_deleteShareSheet = nullptr;
        // Moved into a local before the delegate is called: the delegate may reload the list and
        // give this cell another share, and the one to delete stays held until the call returns.
        const OLSharePtr share = std::exchange(m_deletingShare, nullptr);
        if (remove && share)
            if (ShareListCellDelegate* d = delegate())
                d->shareListCellDeleteShare(this, share);
    } else if (sheet == m_deleteCommentSheet) {
        m_deleteCommentSheet = nullptr;
        const OLCommentPtr comment = std::exchange(m_deletingComment, nullptr);
        if (remove && comment)
            if (ShareListCellDelegate* d = delegate())
                d->shareListCellDeleteComment(this, comment);
    }
}
