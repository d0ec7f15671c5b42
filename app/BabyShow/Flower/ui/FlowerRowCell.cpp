/*
 * Builds the row's seven views once and places them anew at each layout. The constructor fixes
 * fonts, colours and tags, while texts and images come from outside through the accessors. The
 * frames depend on the name's text and on whether the send-back button is hidden, so whoever
 * changes either has to ask for a new layout.
 */
#include "FlowerRowCell.h"

#include "BabyShow/Flower/FlowerStyle.h"

#include <algorithm>

using namespace FlowerStyle;

namespace {

UILabel* label(NSInteger tag, const UIFont& font, const UIColor& color)
{
    auto* l = new UILabel;
    l->setTag(tag);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}

} // namespace

FlowerRowCell::FlowerRowCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_portrait = new UIImageView;
    m_portrait->setTag(kTagPortrait);
    // Half the side as radius makes the square a circle, and clipping cuts the picture to it.
    m_portrait->layer()->setCornerRadius(kPortrait / 2);
    m_portrait->setClipsToBounds(true);
    m_portrait->layer()->setBorderWidth(kPortraitBorder);
    m_portrait->layer()->setBorderColor(portraitBorderColor());
    // UIKit's image views ignore touches unless told otherwise.
    m_portrait->setUserInteractionEnabled(true);
    m_name = label(kTagName, nameFont(), nameColor());
    m_name->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_content = label(kTagContent, countFont(), countColor());
    m_time = label(kTagTime, timeFont(), timeColor());
    m_time->setTextAlignment(NSTextAlignmentRight);
    m_gender = new UIImageView;
    m_gender->setTag(kTagGender);
    m_age = label(kTagAge, ageFont(), ageColor());
    m_sendBack = UIButton::buttonWithType(UIButtonTypeCustom);
    m_sendBack->setTag(kTagSendBack);
    m_sendBack->setTitle(QStringLiteral("回送鲜花"), UIControlStateNormal);
    m_sendBack->setTitleColor(sendTitleColor(), UIControlStateNormal);
    m_sendBack->titleLabel()->setFont(sendFont());
    m_sendBack->layer()->setCornerRadius(kSendButtonCorner);
    setSendBackEnabled(true);
    for (UIView* v : {static_cast<UIView*>(m_portrait), static_cast<UIView*>(m_name), static_cast<UIView*>(m_gender),
                      static_cast<UIView*>(m_age), static_cast<UIView*>(m_content), static_cast<UIView*>(m_time),
                      static_cast<UIView*>(m_sendBack)})
        contentView()->addSubview(v);
}

void FlowerRowCell::setSendBackEnabled(bool enabled)
{
    m_sendBack->setEnabled(enabled);
    m_sendBack->setBackgroundColor(enabled ? sendBackground() : sendDisabledBackground());
}

void FlowerRowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_portrait->setFrame(CGRect(kMargin, (b.height() - kPortrait) / 2, kPortrait, kPortrait));
    const CGFloat x = kMargin + kPortrait + kGap;
    const CGFloat right = b.width() - kMargin;
    const CGFloat half = b.height() / 2;
    // The two lines sit around the middle of the row: this one ends 2 points above it, the button
    // starts 2 below.
    const CGFloat top = half - kLineHeight - 2;
    m_time->setFrame(CGRect(right - kTimeWidth, top, kTimeWidth, kLineHeight));
    m_sendBack->setFrame(CGRect(right - kSendButtonWidth, half + 2, kSendButtonWidth, kSendButtonHeight));
    // What is left for the name after the time, the icon, the age and the two 4-point gaps, never
    // below 0. With room for 100, a name 60 wide gets 60 and the icon starts at x + 64; one of 140
    // is cut to 100 with an ellipsis.
    const CGFloat nameRoom = std::max<CGFloat>(0, right - kTimeWidth - kGap - x - kGenderIcon - kAgeWidth - 2 * 4);
    const CGFloat nameWidth = std::min(nameRoom, m_name->sizeThatFits(CGSize(nameRoom, kLineHeight)).width());
    m_name->setFrame(CGRect(x, top, nameWidth, kLineHeight));
    m_gender->setFrame(CGRect(x + nameWidth + 4, top + (kLineHeight - kGenderIcon) / 2, kGenderIcon, kGenderIcon));
    m_age->setFrame(CGRect(x + nameWidth + 4 + kGenderIcon + 4, top, kAgeWidth, kLineHeight));
    // A hidden button gives its space to the count text.
    const CGFloat contentRight = m_sendBack->isHidden() ? right : right - kSendButtonWidth - kGap;
    m_content->setFrame(CGRect(x, half + 4, std::max<CGFloat>(0, contentRight - x), kLineHeight));
}
