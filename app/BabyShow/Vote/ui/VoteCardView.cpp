/*
 * Builds the card's view tree once in the constructor and afterwards only changes texts,
 * visibility, opacity and frames. updateSubViewLayout is the central pass: it sizes the picture
 * area and the bar from the card's bounds, then places the picture, the bar's contents, the badges
 * and the decorations inside them. The setters for the counts and the picture size rerun the part
 * of the layout they affect. The tip view at the end is separate and places its two subviews in
 * layoutSubviews.
 */
#include "VoteCardView.h"

#include "BabyShow/Vote/VoteStyle.h"
#include "BabyShow/Vote/ui/VoteStackGeometry.h"

#include <algorithm>

using namespace VoteStyle;

namespace {

UIImageView* picture(const QString& name, UIView* parent)
{
    auto* v = new UIImageView(UIImage::imageNamed(name));
    v->setContentMode(UIViewContentModeScaleAspectFit);
    // Decorations made here lie over the card, so they must not take touches meant for the buttons
    // below them.
    v->setUserInteractionEnabled(false);
    parent->addSubview(v);
    return v;
}

UIButton* countButton(const QString& icon, UIView* parent)
{
    UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setImage(UIImage::imageNamed(icon, CGSize(kCountIcon, kCountIcon)), UIControlStateNormal);
    b->titleLabel()->setFont(countFont());
    b->setTitleColor(countColor(), UIControlStateNormal);
    parent->addSubview(b);
    return b;
}

// Changes the size and keeps the origin; layoutBar moves the view afterwards.
void setSize(UIView* v, const CGSize& s) { v->setFrame(CGRect(v->frame().topLeft(), s)); }

} // namespace

VoteCardView::VoteCardView(const CGRect& frame) : UIView(frame)
{
    m_viewContainer = new UIView(bounds());
    m_viewContainer->setBackgroundColor(cardBackground());
    // Cuts the picture area and the bar to the rounded corners.
    m_viewContainer->setClipsToBounds(true);
    m_viewContainer->layer()->setBorderColor(cardBorderColor());
    m_viewContainer->layer()->setBorderWidth(kCardBorder);
    m_viewContainer->layer()->setCornerRadius(kCardCorner);
    addSubview(m_viewContainer);

    m_viewImgContainer = new UIView;
    // The filled picture is usually larger than this area, and clipping here keeps its overflow
    // out of the bar.
    m_viewImgContainer->setClipsToBounds(true);
    m_viewImgContainer->setBackgroundColor(pictureBackground());
    m_viewContainer->addSubview(m_viewImgContainer);
    m_imgViewPhoto = new UIImageView;
    m_imgViewPhoto->setContentMode(UIViewContentModeScaleToFill);
    m_viewImgContainer->addSubview(m_imgViewPhoto);

    m_viewBar = new UIView;
    m_viewContainer->addSubview(m_viewBar);
    m_imgViewPortrait = picture(QStringLiteral("DefaultPortrait"), m_viewBar);
    m_imgViewPortrait->setFrame(CGRect(kBarGap, 0, kPortrait, kPortrait));
    m_imgViewPortrait->setClipsToBounds(true);
    m_imgViewPortrait->layer()->setCornerRadius(kPortrait / 2);
    m_lblName = new UILabel(CGRect(kBarGap * 2 + kPortrait, 0, 80, kPortrait));
    m_lblName->setFont(nameFont());
    m_lblName->setTextColor(nameColor());
    m_lblName->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_viewBar->addSubview(m_lblName);
    m_btnVote = countButton(QStringLiteral("vote_count_praise"), m_viewBar);
    m_btnFlower = countButton(QStringLiteral("vote_count_flower"), m_viewBar);
    m_btnFlowerDetail = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnFlowerDetail->setImage(UIImage::imageNamed(QStringLiteral("vote_flower_detail"), CGSize(kCountIcon, kCountIcon)),
                                UIControlStateNormal);
    m_btnFlowerDetail->setFrame(CGRect(0, 0, kDetailButton, kDetailButton));
    m_viewBar->addSubview(m_btnFlowerDetail);

    // Names and sizes follow the order of the Decoration enum, because the loop index is also the
    // index into m_decorations.
    const QString names[kDecorationCount] = {
        QStringLiteral("vote_deco_flower"), QStringLiteral("vote_deco_text"),  QStringLiteral("vote_deco_heart"),
        QStringLiteral("vote_deco_flowertop"), QStringLiteral("vote_deco_baby"), QStringLiteral("vote_deco_ball"),
        QStringLiteral("vote_deco_text2"), QStringLiteral("vote_deco_flower2")};
    const CGSize sizes[kDecorationCount] = {kDecoFlower, kDecoText, kDecoHeart, CGSize(260, kDecoFlowerTopHeight),
                                            kDecoBaby, kDecoBall, kDecoText2, kDecoFlower2};
    for (int i = 0; i < kDecorationCount; ++i) {
        // Decorations lie along the card's edges: on the card itself, above the frame view.
        m_decorations[i] = picture(names[i], this);
        m_decorations[i]->setFrame(CGRect(CGPointZero, sizes[i]));
        // The flower top is stretched because placeDecorations gives it the picture area's full
        // width; the others keep their proportions.
        m_decorations[i]->setContentMode(i == kFlowerTop ? UIViewContentModeScaleToFill : UIViewContentModeScaleAspectFit);
    }

    // Added after the photo, so that the badges are drawn over it.
    m_imgViewPraise = picture(QStringLiteral("vote_badge_praise"), m_viewImgContainer);
    m_imgViewIgnore = picture(QStringLiteral("vote_badge_ignore"), m_viewImgContainer);
    resumeStatus();
    setSchemeIndex(0);
    setCounts(QString(), 0, 0);
    // Comes last because it needs every subview to exist. It also repeats the bar layout that
    // setCounts has just run while the bar still had no size.
    updateSubViewLayout();
}

QList<VoteCardView::Decoration> VoteCardView::decorationsOfScheme(NSUInteger index)
{
    switch (index) {
    case 0: return {kFlower, kText, kHeart};
    case 1: return {kFlowerTop, kBaby, kBall};
    case 2: return {kText2, kFlower2};
    default: return {};
    }
}

void VoteCardView::setSchemeIndex(NSUInteger index)
{
    // Hides all eight first, so nothing of the former set remains; an index without a set gives an
    // empty list and leaves them hidden.
    for (UIImageView* d : m_decorations)
        d->setHidden(true);
    m_schemeIndex = index;
    for (Decoration d : decorationsOfScheme(index))
        m_decorations[d]->setHidden(false);
}

void VoteCardView::setCounts(const QString& name, int votes, int flowers)
{
    // A negative count is shown as 0, so -3 gives " 0"; the leading space keeps the number off the
    // icon.
    m_btnVote->setTitle(QStringLiteral(" %1").arg(std::max(0, votes)), UIControlStateNormal);
    m_btnFlower->setTitle(QStringLiteral(" %1").arg(std::max(0, flowers)), UIControlStateNormal);
    m_lblName->setText(name);
    // The titles' widths may have changed, which moves the buttons and the room left for the name.
    layoutBar();
}

void VoteCardView::layoutBar()
{
    for (UIButton* b : {m_btnVote, m_btnFlower}) {
        // Fitting to the title before widening resets the width, so repeated layouts don't add
        // kCountWiden again and again.
        b->sizeToFit();
        setSize(b, CGSize(b->frame().width() + kCountWiden, b->frame().height()));
    }
    const CGFloat barW = m_viewBar->bounds().width(), barH = m_viewBar->bounds().height();
    auto placeRight = [barH](UIView* v, CGFloat right) {
        v->setFrame(CGRect(right - v->frame().width(), (barH - v->frame().height()) / 2, v->frame().width(), v->frame().height()));
    };
    // Works from right to left: each button is placed against the left edge of the one before it,
    // so this order must stay. The vote count gets a gap, while the flower count touches the
    // detail button.
    placeRight(m_btnFlowerDetail, barW - kBarGap);
    placeRight(m_btnFlower, m_btnFlowerDetail->frame().x());
    placeRight(m_btnVote, m_btnFlower->frame().x() - kBarGap);
    // Leaves 2 points above and below in a low bar: at a height of 30 the portrait is at most 26
    // wide. Below 4 points it shrinks to 0 rather than going negative.
    const CGFloat side = std::min<CGFloat>(kPortrait, std::max<CGFloat>(0, barH - 4));
    m_imgViewPortrait->setFrame(CGRect(kBarGap, (barH - side) / 2, side, side));
    // Half the current side keeps the portrait round after it has shrunk.
    m_imgViewPortrait->layer()->setCornerRadius(side / 2);
    const CGFloat nameX = m_imgViewPortrait->frame().right() + kBarGap;
    // The name gets what is left between the portrait and the vote count, down to a width of 0
    // when the counts take it all.
    m_lblName->setFrame(CGRect(nameX, 0, std::max<CGFloat>(0, m_btnVote->frame().x() - kBarGap - nameX), barH));
}

void VoteCardView::setPictureSize(const std::optional<CGSize>& pixels)
{
    m_pixels = pixels;
    updateSubViewLayout();
}

void VoteCardView::updateSubViewLayout()
{
    const CGFloat w = bounds().width(), h = bounds().height();
    // Set by bounds and centre, which stay meaningful while a view carries a transform; frame does
    // not.
    m_viewContainer->setBounds(CGRect(0, 0, w, h));
    m_viewContainer->setCenter(CGPoint(w / 2, h / 2));
    const CGFloat imgH = h * kImageShare, barH = h * kBarShare;
    // The picture area and the bar need their frames before the calls below, which read the bounds
    // of both.
    m_viewImgContainer->setFrame(CGRect(0, 0, w, imgH));
    m_viewBar->setFrame(CGRect(0, imgH, w, barH));
    // The same size test as when the card is filled: a picture without a usable size fills the area.
    layoutImagePhotoViewWithImageSize(m_pixels.value_or(CGSize(0, 0)));
    layoutBar();
    // On a card 200 wide a badge is at most 100 wide, so the two can't take more than half each;
    // the height follows in the same ratio.
    const CGFloat badgeW = std::min<CGFloat>(kBadgeWidth, w / 2), badgeH = badgeW * kBadgeHeight / kBadgeWidth;
    m_imgViewPraise->setFrame(CGRect(kBadgeInset, kBadgeInset, badgeW, badgeH));
    m_imgViewIgnore->setFrame(CGRect(w - kBadgeInset - badgeW, kBadgeInset, badgeW, badgeH));
    placeDecorations();
}

// Each decoration sits at its place along the card's edges. The layer draws a subview only inside its parent, so
// one whose place lies over the card's edge (the heart left of it, the flower and the title above it, the ball
// right of it) is moved just inside, where it shows whole instead of cut.
void VoteCardView::placeDecorations()
{
    const CGFloat cw = m_viewContainer->bounds().width();
    const CGFloat iw = m_viewImgContainer->bounds().width(), ih = m_viewImgContainer->bounds().height();
    const CGRect card(0, 0, bounds().width(), bounds().height());
    auto at = [this, card](Decoration d, CGFloat x, CGFloat y) {
        UIImageView* v = m_decorations[d];
        const CGFloat w = v->frame().width(), h = v->frame().height();
        // Limits the far edge first and the near edge last: the heart's x of -8 becomes 0, and a
        // decoration wider than the card starts at its left edge. The next line does the same for
        // the height.
        x = std::max(card.left(), std::min(x, card.right() - w));
        y = std::max(card.top(), std::min(y, card.bottom() - h));
        v->setFrame(CGRect(x, y, w, h));
    };
    auto size = [this](Decoration d) { return m_decorations[d]->frame().size(); };
    at(kFlower, 10, -5);
    at(kText, cw - 2 - size(kText).width(), -5);
    // Asks for a bottom edge 10 points below the picture area, so the heart reaches over the bar.
    at(kHeart, -8, ih + 10 - size(kHeart).height());
    // Bypasses the clamp because its width must follow the picture area on each layout, while the
    // others keep their size.
    m_decorations[kFlowerTop]->setFrame(CGRect(0, 0, iw, kDecoFlowerTopHeight));
    at(kText2, 3, 3);
    at(kFlower2, iw - 2 - size(kFlower2).width(), 3);
    at(kBaby, 5, ih - 4 - size(kBaby).height());
    at(kBall, iw + 3 - size(kBall).width(), ih - 2 - size(kBall).height());
}

CGRect VoteCardView::aspectFillToSquareWithImageSize(const CGSize& size) const
{
    // Uses the picture area's current bounds, so that view has to be framed first.
    return VoteStackGeometry::aspectFillToSquare(size, m_viewImgContainer->bounds().size());
}

void VoteCardView::layoutImagePhotoViewWithImageSize(const CGSize& size)
{
    m_imgViewPhoto->setFrame(aspectFillToSquareWithImageSize(size));
}

void VoteCardView::updateStatusForPraise(bool praise, CGFloat percent)
{
    (praise ? m_imgViewPraise : m_imgViewIgnore)->setAlpha(percent);
}

void VoteCardView::resumeStatus()
{
    // Clears both, because updateStatusForPraise sets one badge and leaves the other; a drag that
    // changes sides would otherwise show the two together.
    m_imgViewPraise->setAlpha(0);
    m_imgViewIgnore->setAlpha(0);
}

// ---- the exhausted tip

NoPhotoTipView::NoPhotoTipView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(cardBackground());
    setClipsToBounds(true);
    layer()->setBorderColor(cardBorderColor());
    layer()->setBorderWidth(kCardBorder);
    layer()->setCornerRadius(kCardCorner);
    m_picture = picture(QStringLiteral("vote_no_photo"), this);
    m_text = new UILabel;
    m_text->setFont(tipFont());
    m_text->setTextColor(tipColor());
    m_text->setTextAlignment(NSTextAlignmentCenter);
    m_text->setNumberOfLines(2);
    m_text->setText(QStringLiteral("照片都看完了，去排行榜看看吧~"));
    addSubview(m_text);
}

void NoPhotoTipView::layoutSubviews()
{
    const CGFloat w = bounds().width(), h = bounds().height();
    // The text keeps its full height and the picture gives way: with 50 points above the text's
    // height, the side is at most 50. The two are then centred as one block, starting at 0 when
    // there is no spare height.
    const CGFloat side = std::min<CGFloat>(kTipPicture, std::max<CGFloat>(0, h - kTipTextHeight));
    const CGFloat top = std::max<CGFloat>(0, (h - side - kTipTextHeight) / 2);
    m_picture->setFrame(CGRect((w - side) / 2, top, side, side));
    m_text->setFrame(CGRect(OLSpacing::kSmall, top + side, std::max<CGFloat>(0, w - 2 * OLSpacing::kSmall), kTipTextHeight));
}
