/*
 * Builds and arranges the subviews of one flower-list row. The constructor makes the views once,
 * with fonts, colours and borders but no record data, and layoutSubviews places them. The count
 * and icon have fixed widths at the right, while the name is only as wide as its text and the chat
 * button follows it, so a changed name needs a new layout pass.
 */
#include "SendFlowerRowCell.h"

#include "BabyShow/SendFlower/SendFlowerStyle.h"

#include <algorithm>

using namespace SendFlowerStyle;

namespace {

UILabel* label(const UIFont& font, const UIColor& color)
{
    auto* l = new UILabel;
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}

} // namespace

SendFlowerRowCell::SendFlowerRowCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_head = new UIImageView;
    // Half the side as radius turns the square portrait into a circle; clipping cuts the picture
    // to it.
    m_head->layer()->setCornerRadius(kPortrait / 2);
    m_head->setClipsToBounds(true);
    m_head->layer()->setBorderWidth(kPortraitBorder);
    m_head->layer()->setBorderColor(portraitBorder());
    // UIKit image views ignore touches by default, so a tap on the portrait needs this.
    m_head->setUserInteractionEnabled(true);
    m_name = label(nameFont(), nameColor());
    m_name->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_content = label(timeFont(), timeColor());
    m_icon = new UIImageView(UIImage::imageNamed(QStringLiteral("share_btn_flower")));
    m_icon->setContentMode(UIViewContentModeScaleAspectFit);
    m_count = label(countTextFont(), countColor());
    m_count->setTextAlignment(NSTextAlignmentRight);
    m_chat = UIButton::buttonWithType(UIButtonTypeCustom);
    m_chat->setTitle(QStringLiteral("聊天"), UIControlStateNormal);
    m_chat->setTitleColor(chatTitle(), UIControlStateNormal);
    m_chat->titleLabel()->setFont(chatFont());
    m_chat->layer()->setBorderWidth(kPortraitBorder);
    m_chat->layer()->setBorderColor(chatBorder());
    m_chat->layer()->setCornerRadius(kChatHeight / 2);
    for (UIView* v : std::initializer_list<UIView*>{m_head, m_name, m_content, m_icon, m_count, m_chat})
        contentView()->addSubview(v);
}

void SendFlowerRowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_head->setFrame(CGRect(kMargin, (b.height() - kPortrait) / 2, kPortrait, kPortrait));
    const CGFloat x = kMargin + kPortrait + kGap;
    const CGFloat right = b.width() - kMargin;
    const CGFloat half = b.height() / 2;
    m_count->setFrame(CGRect(right - kRowCountWidth, half - kLineHeight / 2, kRowCountWidth, kLineHeight));
    m_icon->setFrame(CGRect(right - kRowCountWidth - kIcon, half - kIcon / 2, kIcon, kIcon));
    // The name is as wide as its text, within the room the chat button and the count leave.
    const CGFloat room = std::max<CGFloat>(0, right - kRowCountWidth - kIcon - kGap - x - kChatGap - kChatWidth);
    // With a room of 120, a text of 80 gets 80 and the button moves up to it; a text of 200 gets
    // 120 and is cut at its tail.
    const CGFloat nameWidth = std::min(room, m_name->sizeThatFits(CGSize(room, kLineHeight)).width());
    m_name->setFrame(CGRect(x, half - kLineHeight - 1, nameWidth, kLineHeight));
    m_chat->setFrame(CGRect(x + nameWidth + kChatGap, half - kLineHeight - 1 + (kLineHeight - kChatHeight) / 2, kChatWidth, kChatHeight));
    // No button shares this line, so it may run kChatGap + kChatWidth further than the name.
    m_content->setFrame(CGRect(x, half + 1, std::max<CGFloat>(0, right - kRowCountWidth - kIcon - kGap - x), kLineHeight));
}
