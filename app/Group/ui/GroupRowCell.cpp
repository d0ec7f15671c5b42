/*
 * Draws a group row in steps that depend on each other. sizeNameTo sets the name's frame from its
 * text, placeAfterName reads that frame to position an icon, and layoutSubviews fits the name and
 * description to the cell's current width. The name must therefore be sized before the icons are
 * placed, and again when a reused row gets another text.
 */
#include "GroupRowCell.h"

#include "Group/GroupStyle.h"

#include <algorithm>
#include <cmath>

using namespace GroupStyle;

namespace {
constexpr CGFloat kTextLeft = kMargin + kRowPicture + kGap;
constexpr CGFloat kNameTop = 12;
constexpr CGFloat kNameHeight = 22;
} // namespace

GroupRowCell::GroupRowCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_head = new UIImageView(CGRect(kMargin, (kRowHeight - kRowPicture) / 2, kRowPicture, kRowPicture));
    m_head->layer()->setCornerRadius(kRowPicture / 2);
    m_head->setClipsToBounds(true);
    m_head->setObjectName(QStringLiteral("groupPicture"));
    contentView()->addSubview(m_head);
    m_name = new UILabel(CGRect(kTextLeft, kNameTop, 0, 0));
    m_name->setFont(rowNameFont());
    m_name->setTextColor(rowName());
    contentView()->addSubview(m_name);
    m_desc = new UILabel(CGRectZero);
    m_desc->setFont(rowDescriptionFont());
    m_desc->setTextColor(rowDescription());
    contentView()->addSubview(m_desc);
    // The icons are centred on the name's minimum height of 22, so a taller measured name does not
    // shift them.
    const CGFloat iconY = kNameTop + (kNameHeight - kRowIcon) / 2;
    m_gender = new UIImageView(CGRect(kTextLeft, iconY, kRowIcon, kRowIcon));
    m_gender->setObjectName(QStringLiteral("genderIcon"));
    contentView()->addSubview(m_gender);
    m_full = new UIImageView(CGRect(kTextLeft, iconY, kRowIcon, kRowIcon));
    m_full->setObjectName(QStringLiteral("fullIcon"));
    contentView()->addSubview(m_full);
    m_check = UIButton::buttonWithType(UIButtonTypeCustom);
    m_check->setObjectName(QStringLiteral("stateIcon"));
    contentView()->addSubview(m_check);
}

void GroupRowCell::sizeNameTo(const QString& name)
{
    m_name->setText(name);
    const CGSize size = name.isEmpty() ? CGSize(0, 0) : m_name->sizeThatFits(CGSize(kNameMaxWidth, kNameMaxHeight));
    // The height never falls below kNameHeight. An empty name gets width 0, so an icon placed
    // after it starts at kTextLeft + kIconGap + offset.
    m_name->setFrame(CGRect(kTextLeft, kNameTop, std::ceil(size.width()), std::max<CGFloat>(size.height(), kNameHeight)));
}

void GroupRowCell::placeAfterName(UIView* icon, CGFloat offset)
{
    const CGRect f = icon->frame();
    // Only x changes. Offset 0 puts an icon right after the gap, and an offset of kRowIcon puts a
    // second one directly beside it.
    icon->setFrame(CGRect(m_name->frame().x() + m_name->frame().width() + kIconGap + offset, f.y(), f.width(), f.height()));
}

void GroupRowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    m_check->setFrame(CGRect(w - kMargin - kStateIconWidth, (kRowHeight - kRowIcon) / 2, kStateIconWidth, kRowIcon));
    // The name keeps its measured width, short of the state icon.
    const CGFloat textRight = w - kMargin - kStateIconWidth - kGap;
    const CGRect n = m_name->frame();
    // Room is kept for one gap and two icons side by side, which then end exactly at textRight.
    // The width stops at 0 when the cell is too narrow.
    if (n.x() + n.width() > textRight - 2 * kRowIcon - kIconGap)
        m_name->setFrame(CGRect(n.x(), n.y(), std::max<CGFloat>(0, textRight - 2 * kRowIcon - kIconGap - n.x()), n.height()));
    // The description starts at 12 + 22 + 4 = 38 and ends at 58, whatever height the name was
    // given.
    m_desc->setFrame(CGRect(kTextLeft, kNameTop + kNameHeight + 4, std::max<CGFloat>(0, textRight - kTextLeft), 20));
}
