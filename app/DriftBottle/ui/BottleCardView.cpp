/*
 * Builds the overlay for one bottle: the view itself is the dimming layer, and a card inside it
 * holds the portrait, labels and buttons. The constructor sets looks and parentage, while
 * layoutSubviews works out all frames from the current bounds, so a resized page is laid out
 * afresh. The card's children use the card's own coordinates, which is why their offsets start at
 * the margin and not at the card's position. Texts and picture stay empty until the owner sets
 * them through the accessors.
 */
#include "BottleCardView.h"

#include "DriftBottle/DriftBottleStyle.h"

using namespace DriftBottleStyle;

namespace {

UIButton* cardButton(const QString& title, bool primary)
{
    auto* b = new UIButton;
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(primary ? OLPalette::onAccent() : OLPalette::textPrimary(), UIControlStateNormal);
    b->setBackgroundColor(primary ? OLPalette::accent() : OLPalette::groupedBackground());
    b->layer()->setCornerRadius(OLSpacing::kCorner);
    b->titleLabel()->setFont(OLType::font(OLType::kBody));
    return b;
}

} // namespace

BottleCardView::BottleCardView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(cardDimming());
    m_card = new UIView;
    m_card->setBackgroundColor(cardBackground());
    m_card->layer()->setCornerRadius(OLSpacing::kCardCorner);
    addSubview(m_card);
    m_head = new UIImageView;
    m_head->layer()->setCornerRadius(kPortraitCorner);
    // The corner radius alone does not cut the picture; clipping makes it follow the rounded
    // corners.
    m_head->setClipsToBounds(true);
    m_head->layer()->setBorderWidth(kPortraitBorder);
    m_head->layer()->setBorderColor(portraitBorderColor());
    m_city = new UILabel;
    m_city->setFont(cityFont());
    m_city->setTextColor(cityColor());
    m_time = new UILabel;
    m_time->setFont(dateFont());
    m_time->setTextColor(dateColor());
    m_content = new UILabel;
    m_content->setFont(cardTextFont());
    m_content->setTextColor(cardTextColor());
    // Zero lifts the limit on lines, so the label's fixed height is what bounds the text and the
    // tail is cut where it no longer fits.
    m_content->setNumberOfLines(0);
    m_content->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_chat = cardButton(QStringLiteral("聊天"), true);
    m_close = cardButton(QStringLiteral("关闭"), false);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (UIView* v : {static_cast<UIView*>(m_head), static_cast<UIView*>(m_city), static_cast<UIView*>(m_time),
                      static_cast<UIView*>(m_content), static_cast<UIView*>(m_chat), static_cast<UIView*>(m_close)})
        m_card->addSubview(v);
}

void BottleCardView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    // The card narrows on a page too slim for its full width of 280 plus a margin on both sides.
    const CGFloat width = std::min<CGFloat>(kCardWidth, b.width() - 2 * kMargin);
    // Adds up the rows placed below: 60 for the portrait, 120 for the text and 40 for the buttons
    // make 220, plus two margins and two gaps. A row added or resized below must be changed here
    // too.
    const CGFloat height = kMargin + kCardPortrait + kGap + kCardTextHeight + kGap + kCardButtonHeight + kMargin;
    // On a page lower than the card the top is held at 0, so the portrait and place stay visible
    // and the overflow goes to the bottom.
    m_card->setFrame(CGRect((b.width() - width) / 2, std::max<CGFloat>(0, (b.height() - height) / 2), width, height));
    m_head->setFrame(CGRect(kMargin, kMargin, kCardPortrait, kCardPortrait));
    const CGFloat x = kMargin + kCardPortrait + kGap;
    const CGFloat inner = std::max<CGFloat>(0, width - x - kMargin);
    // The place takes 6 to 30 and the date 34 to 54 below the margin, both within the portrait's
    // 60.
    m_city->setFrame(CGRect(x, kMargin + 6, inner, 24));
    m_time->setFrame(CGRect(x, kMargin + 34, inner, 20));
    const CGFloat textTop = kMargin + kCardPortrait + kGap;
    m_content->setFrame(CGRect(kMargin, textTop, width - 2 * kMargin, kCardTextHeight));
    const CGFloat buttonTop = textTop + kCardTextHeight + kGap;
    // What remains after two margins and the gap is halved, so both buttons are equally wide and
    // end at the text's edges.
    const CGFloat buttonWidth = (width - 2 * kMargin - kGap) / 2;
    m_close->setFrame(CGRect(kMargin, buttonTop, buttonWidth, kCardButtonHeight));
    m_chat->setFrame(CGRect(kMargin + buttonWidth + kGap, buttonTop, buttonWidth, kCardButtonHeight));
}
