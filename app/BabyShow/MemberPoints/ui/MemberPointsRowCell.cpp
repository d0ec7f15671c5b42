/*
 * Creates the row's portrait, text and time views once and places them again on each layout pass.
 * Texts, picture and the portrait's visibility are set from outside through the accessors.
 */
#include "MemberPointsRowCell.h"

#include "BabyShow/MemberPoints/MemberPointsStyle.h"

#include <algorithm>

using namespace MemberPointsStyle;

MemberPointsRowCell::MemberPointsRowCell(const QString& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    contentView()->setBackgroundColor(rowBackground());
    m_portrait = new UIImageView;
    m_portrait->setTag(kTagPortrait);
    // Half of the side, 20 of 40, turns the square into a circle, and the clipping below cuts the
    // picture to it.
    m_portrait->layer()->setCornerRadius(kPortrait / 2);
    m_portrait->setClipsToBounds(true);
    m_content = new UILabel;
    m_content->setTag(kTagContent);
    m_content->setFont(contentFont());
    m_content->setTextColor(contentColor());
    m_content->setNumberOfLines(2); // the longest kind's text takes two lines on a narrow screen
    m_time = new UILabel;
    m_time->setTag(kTagTime);
    m_time->setFont(timeFont());
    m_time->setTextColor(timeColor());
    m_time->setTextAlignment(NSTextAlignmentRight);
    for (UIView* v : {static_cast<UIView*>(m_portrait), static_cast<UIView*>(m_content), static_cast<UIView*>(m_time)})
        contentView()->addSubview(v);
}

void MemberPointsRowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // Placed even while hidden, so the portrait already has its size when it is shown.
    m_portrait->setFrame(CGRect(kMargin, (b.height() - kPortrait) / 2, kPortrait, kPortrait));
    // The hidden flag is read here, so a change to it shows in the text's position after the next
    // layout pass.
    const CGFloat x = m_portrait->isHidden() ? kMargin : kMargin + kPortrait + kGap;
    const CGFloat right = b.width() - kMargin;
    m_time->setFrame(CGRect(right - kTimeWidth, (b.height() - kLineHeight) / 2, kTimeWidth, kLineHeight));
    // In a very narrow row the space left between x and the time falls below zero; the width then
    // stays at 0.
    m_content->setFrame(CGRect(x, kGap / 2, std::max<CGFloat>(0, right - kTimeWidth - kGap - x), std::max<CGFloat>(0, b.height() - kGap)));
}
