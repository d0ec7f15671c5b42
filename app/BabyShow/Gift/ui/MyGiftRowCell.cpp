/*
 * Builds the four views of a gift row once and positions them from the row's current size. The
 * cell keeps no gift and attaches no action to the detail button, so its user supplies the content
 * and the tap handling through the accessors or tags.
 */
#include "MyGiftRowCell.h"

#include "BabyShow/Gift/GiftStyle.h"

#include <algorithm>

using namespace GiftStyle;

MyGiftRowCell::MyGiftRowCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_picture = new UIImageView;
    m_picture->setTag(kTagPicture);
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_title = new UILabel;
    m_title->setTag(kTagTitle);
    m_title->setFont(rowTitleFont());
    m_title->setTextColor(titleColor());
    m_title->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_description = new UILabel;
    m_description->setTag(kTagDescription);
    m_description->setFont(descriptionFont());
    m_description->setTextColor(descriptionColor());
    m_description->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_detail = UIButton::buttonWithType(UIButtonTypeCustom);
    m_detail->setTag(kTagDetail);
    m_detail->setTitle(QStringLiteral("详情"), UIControlStateNormal);
    m_detail->setTitleColor(linkColor(), UIControlStateNormal);
    m_detail->titleLabel()->setFont(descriptionFont());
    // The casts give the braced list a single element type, which the loop needs because the
    // pointers are of different classes.
    for (UIView* v : {static_cast<UIView*>(m_picture), static_cast<UIView*>(m_title), static_cast<UIView*>(m_description),
                      static_cast<UIView*>(m_detail)})
        contentView()->addSubview(v);
}

void MyGiftRowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_picture->setFrame(CGRect(kMargin, (b.height() - kRowPicture) / 2, kRowPicture, kRowPicture));
    const CGFloat x = kMargin + kRowPicture + kGap;
    const CGFloat right = b.width() - kMargin;
    m_detail->setFrame(CGRect(right - kDetailButtonRowWidth, (b.height() - kDetailButtonRowHeight) / 2, kDetailButtonRowWidth,
                              kDetailButtonRowHeight));
    // The text gets what is left between the picture and the detail button. In a very narrow row
    // that would be negative, so it stops at zero.
    const CGFloat w = std::max<CGFloat>(0, right - kDetailButtonRowWidth - kGap - x);
    // The two lines sit around the row's middle with 2 points between them: in a row 80 high the
    // title ends at 39 and the description starts at 41.
    m_title->setFrame(CGRect(x, b.height() / 2 - kLineHeight - 1, w, kLineHeight));
    m_description->setFrame(CGRect(x, b.height() / 2 + 1, w, kLineHeight));
}
