#pragma once
// Sizes, colours and fonts of the entry and login screens (welcome pages, login screen, picture code, pop-up),
// drawn from the application's palette and spacing (Common/OLStyle.h).
#include "Common/OLStyle.h"

namespace LoginStyle {

inline UIColor accent() { return OLPalette::accent(); }
inline UIColor popBorder() { return OLPalette::popBorder(); }
inline UIColor formGrey() { return OLPalette::formGrey(); }
inline UIColor screenBackground() { return OLPalette::groupedBackground(); }
// The bottom panel of the entry view, over the background picture.
inline UIColor entryPanel() { return OLPalette::background().colorWithAlphaComponent(0.88); }

constexpr int kWelcomePages = 4;
constexpr CGFloat kMaskHeight = 120;        // the entry view's bottom panel
constexpr CGFloat kEntryButtonHeight = OLSpacing::kControlHeight;
constexpr CGFloat kEntryMargin = OLSpacing::kLarge;
constexpr CGFloat kSmallScreenHeight = 480; // screens this high or lower use the short background

constexpr CGFloat kFieldHeight = OLSpacing::kControlHeight;
constexpr CGFloat kFormMargin = OLSpacing::kMargin;
constexpr CGFloat kPictureCodeFieldHeight = 45;
constexpr int kAccountLength = 11;          // a mobile number
constexpr int kPictureCodeLength = 4;

constexpr CGFloat kPopWidth = 280;
constexpr CGFloat kPopHeight = 230;
constexpr CGFloat kPopCornerRadius = 6;
constexpr CGFloat kPopBorderWidth = 0.8;

enum class ButtonKind { Primary, Outline, Secondary };

// A button of the entry screens: its NORMAL and HIGHLIGHTED pictures when the resources hold them, otherwise TITLE
// in the button family's look of KIND.
inline void setButtonLook(UIButton* button, const QString& normal, const QString& highlighted, const QString& title,
                          ButtonKind kind = ButtonKind::Primary)
{
    const UIImage n = UIImage::imageNamed(normal);
    if (!n.isNull()) {
        button->setImage(n, UIControlStateNormal);
        button->setImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
        return;
    }
    button->setTitle(title, UIControlStateNormal);
    switch (kind) {
    case ButtonKind::Primary: OLStylePrimaryButton(button); break;
    case ButtonKind::Outline: OLStyleOutlineButton(button); break;
    case ButtonKind::Secondary: OLStyleSecondaryButton(button); break;
    }
}

} // namespace LoginStyle
