/*
 * Stacks a picture, a two-line text and an arrow for an empty feed. The constructor sets looks and
 * sizes, while layoutSubviews works out the positions from the current bounds, so the x positions
 * given at construction are provisional. The arrow is placed from the bottom up, and the picture
 * and text then share the room above it.
 */
#include "Share/ui/FamilyFeedTipView.h"

#include <algorithm>

FamilyFeedTipView::FamilyFeedTipView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(ShareStyle::rowBackground());
    const CGFloat size = ShareStyle::kEmptyTipPicture;
    picture = new UIImageView(CGRectMake(0, ShareStyle::kEmptyTipTop, size, size));
    picture->setImage(UIImage::imageNamed(QStringLiteral("share_family_empty")));
    picture->setContentMode(UIViewContentModeScaleAspectFit);
    label = new UILabel;
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(2);
    label->setFont(ShareStyle::emptyTipFont());
    label->setTextColor(ShareStyle::emptyTipText());
    label->setText(QStringLiteral("亲友们还没有分享动态\n发一张照片，让家人看看你的近况吧"));
    arrow = new UIImageView(CGRectMake(0, 0, ShareStyle::kEmptyTipArrow, ShareStyle::kEmptyTipArrow));
    arrow->setImage(UIImage::imageNamed(QStringLiteral("share_family_empty_arrow")));
    arrow->setContentMode(UIViewContentModeScaleAspectFit);
    for (UIView* v : QList<UIView*>{picture, label, arrow})
        addSubview(v);
}

void FamilyFeedTipView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat size = ShareStyle::kEmptyTipPicture;
    // The arrow's own frame holds its size: the constructor sets it, and each layout writes back
    // the same width and height.
    const CGFloat a = arrow->frame().width();
    const CGFloat arrowTop = b.height() - ShareStyle::kEmptyTipBottomGap - a;
    // Under a banner on a short window the picture rises, so the text stays clear of the arrow.
    const CGFloat content = size + ShareStyle::kEmptyTipGap + ShareStyle::kEmptyTipLabelHeight;
    // Centres picture and text in the room above the arrow, but never lower than kEmptyTipTop and
    // never above the tip's edge. With arrowTop 260 and content 200 the result is 30, if
    // kEmptyTipTop is at least that; with arrowTop 180 it would be -10 and becomes 0. kEmptyTipTop
    // must not be negative, since std::clamp needs its low bound no greater than its high one.
    const CGFloat top = std::clamp((arrowTop - content) / 2, CGFloat(0), ShareStyle::kEmptyTipTop);
    picture->setFrame(CGRectMake(b.width() / 2 - size / 2, top, size, size));
    label->setFrame(CGRectMake(ShareStyle::kEmptyTipMargin, CGRectGetMaxY(picture->frame()) + ShareStyle::kEmptyTipGap,
                               b.width() - 2 * ShareStyle::kEmptyTipMargin, ShareStyle::kEmptyTipLabelHeight));
    arrow->setFrame(CGRectMake(b.width() / 2 - a / 2, arrowTop, a, a));
}
