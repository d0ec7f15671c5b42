/*
 * Builds the views of a bottle row once and places them on each layout pass from the size of the
 * content view. It holds no bottle: a subclass such as MybottleCell writes into the labels and the
 * picture through the accessors.
 */
#include "BottleRowCell.h"

#include "DriftBottle/DriftBottleStyle.h"

using namespace DriftBottleStyle;

BottleRowCell::BottleRowCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_head = new UIImageView;
    m_head->layer()->setCornerRadius(kPortraitCorner);
    m_head->setClipsToBounds(true);
    m_head->layer()->setBorderWidth(kPortraitBorder);
    m_head->layer()->setBorderColor(portraitBorderColor());
    // Image views ignore touches by default; without this, the tap that MybottleCell attaches to
    // the portrait would not fire.
    m_head->setUserInteractionEnabled(true);
    m_city = new UILabel;
    m_city->setFont(cityFont());
    m_city->setTextColor(cityColor());
    m_content = new UILabel;
    m_content->setFont(contentFont());
    m_content->setTextColor(contentColor());
    m_content->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_time = new UILabel;
    m_time->setFont(dateFont());
    m_time->setTextColor(dateColor());
    m_time->setTextAlignment(NSTextAlignmentRight);
    for (UIView* v : {static_cast<UIView*>(m_head), static_cast<UIView*>(m_city), static_cast<UIView*>(m_content),
                      static_cast<UIView*>(m_time)})
        contentView()->addSubview(v);
}

void BottleRowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_head->setFrame(CGRect(kMargin, (b.height() - kRowPortrait) / 2, kRowPortrait, kRowPortrait));
    const CGFloat x = kMargin + kRowPortrait + kGap;
    // Held at 0 so that a very narrow row does not give the labels a negative width.
    const CGFloat width = std::max<CGFloat>(0, b.width() - x - kMargin);
    // The lines are set around the middle. With a height of 72 the half is 36: place and date run
    // from 10 to 32, the text from 38 to 60, beside a portrait from 11 to 61.
    const CGFloat half = b.height() / 2;
    m_time->setFrame(CGRect(b.width() - kMargin - kDateWidth, half - 26, kDateWidth, 22));
    // The place gives up the date's width and a gap so the two cannot overlap; the text line below
    // has no neighbour and uses the full width.
    m_city->setFrame(CGRect(x, half - 26, std::max<CGFloat>(0, width - kDateWidth - kGap), 22));
    m_content->setFrame(CGRect(x, half + 2, width, 22));
}
