/*
 * Lays out a member row from fixed sizes and two passes over the name. The constructor creates the
 * subviews, showName measures the text and moves the gender mark behind it, and layoutSubviews
 * places the right-hand controls and cuts a name that would run into them. The layout pass only
 * narrows the name, so a reused row needs showName again to get its full width back.
 */
#include "GroupMemberRow.h"

#include "Group/GroupStyle.h"
#include "Group/ui/GroupControls.h"

#include <algorithm>
#include <cmath>

using namespace GroupStyle;

namespace {
constexpr CGFloat kTextLeft = kMargin + kMemberPortrait + kGap;
constexpr CGFloat kNameTop = (kMemberRowHeight - kNameRowHeight) / 2;
} // namespace

GroupMemberRow::GroupMemberRow(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_head = new UIImageView(CGRect(kMargin, (kMemberRowHeight - kMemberPortrait) / 2, kMemberPortrait, kMemberPortrait));
    // Half the side turns the square into a circle, and the clipping below cuts the picture to it.
    m_head->layer()->setCornerRadius(kMemberPortrait / 2);
    m_head->setClipsToBounds(true);
    m_head->layer()->setBorderColor(formPictureBorder());
    m_head->layer()->setBorderWidth(OLSpacing::kHairline);
    // Image views ignore touches by default; this lets the portrait receive them.
    m_head->setUserInteractionEnabled(true);
    contentView()->addSubview(m_head);
    m_name = new UILabel(CGRect(kTextLeft, kNameTop, 0, kNameRowHeight));
    m_name->setFont(rowNameFont());
    m_name->setTextColor(rowName());
    contentView()->addSubview(m_name);
    m_gender = new UIImageView(CGRect(kTextLeft, kNameTop + (kNameRowHeight - kRowIcon) / 2, kRowIcon, kRowIcon));
    contentView()->addSubview(m_gender);
    m_desc = new UILabel(CGRectZero);
    m_desc->setHidden(true);
    contentView()->addSubview(m_desc);
    m_check = OLGroupLineButton(QStringLiteral("同意"));
    m_check->titleLabel()->setFont(rowDescriptionFont());
    contentView()->addSubview(m_check);
    m_agree = new UILabel(CGRectZero);
    m_agree->setFont(rowDescriptionFont());
    m_agree->setTextColor(rowDescription());
    m_agree->setTextAlignment(NSTextAlignmentRight);
    contentView()->addSubview(m_agree);
}

void GroupMemberRow::showName(const QString& name)
{
    m_name->setText(name);
    // A text 60.2 points wide gives a label of 61 + 5 = 66 points; an empty name is not measured
    // and gives 5.
    const CGSize size = name.isEmpty() ? CGSize(0, 0) : m_name->sizeThatFits(CGSize(kNameMaxWidth, kNameMaxHeight));
    m_name->setFrame(CGRect(kTextLeft, kNameTop, std::ceil(size.width()) + 5, kNameRowHeight));
    const CGRect g = m_gender->frame();
    m_gender->setFrame(CGRect(m_name->frame().x() + m_name->frame().width() + kIconGap, g.y(), g.width(), g.height()));
}

void GroupMemberRow::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    // The agree button and the status end 35 points short of the screen's right edge.
    const CGFloat right = UIScreen::mainScreen()->bounds().width() - kMemberStatusRight;
    // The button and the status share a right edge, so they overlap if both are shown.
    m_check->setFrame(CGRect(right - kAgreeWidth, (kMemberRowHeight - kAgreeHeight) / 2, kAgreeWidth, kAgreeHeight));
    m_agree->setFrame(CGRect(right - kStatusWidth, (kMemberRowHeight - kNameRowHeight) / 2, kStatusWidth, kNameRowHeight));
    // A long name stops short of the status.
    const CGFloat limit = right - kStatusWidth - kGap - kRowIcon - kIconGap;
    const CGRect n = m_name->frame();
    // The limit reserves the mark and its gap as well, so after a cut the mark ends kGap before
    // the status.
    if (n.x() + n.width() > limit) {
        m_name->setFrame(CGRect(n.x(), n.y(), std::max<CGFloat>(0, limit - n.x()), n.height()));
        const CGRect g = m_gender->frame();
        m_gender->setFrame(CGRect(m_name->frame().x() + m_name->frame().width() + kIconGap, g.y(), g.width(), g.height()));
    }
}
