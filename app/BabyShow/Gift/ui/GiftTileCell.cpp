/*
 * Builds a catalogue tile's picture and title once in the constructor and places them again on
 * each layout pass. The cell holds no gift; whoever configures it fills the two views through the
 * accessors or their tags.
 */
#include "GiftTileCell.h"

#include "BabyShow/Gift/GiftStyle.h"

#include <algorithm>

using namespace GiftStyle;

GiftTileCell::GiftTileCell()
{
    contentView()->setBackgroundColor(tileBackground());
    contentView()->layer()->setCornerRadius(kCardCorner);
    m_picture = new UIImageView;
    m_picture->setTag(kTagPicture);
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_title = new UILabel;
    m_title->setTag(kTagTitle);
    m_title->setFont(titleFont());
    m_title->setTextColor(titleColor());
    m_title->setTextAlignment(NSTextAlignmentCenter);
    m_title->setLineBreakMode(NSLineBreakByTruncatingTail);
    contentView()->addSubview(m_picture);
    contentView()->addSubview(m_title);
}

void GiftTileCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // The picture stays square and shrinks with a tile narrower than kTilePicture, so it never
    // sticks out at the sides.
    const CGFloat side = std::min(kTilePicture, b.width());
    m_picture->setFrame(CGRect((b.width() - side) / 2, kGap / 2, side, side));
    m_title->setFrame(CGRect(0, b.height() - kTitleHeight - kGap / 2, b.width(), kTitleHeight));
}
