#pragma once
// The look of the drift-bottle screens (the sea page with its card and voice mode, the text writer, the list of
// the user's bottles), drawn from the application's look.
#include "Common/OLStyle.h"

namespace DriftBottleStyle {

// The sea page: the picture behind it, its three buttons along the bottom, the talk button of the voice mode.
inline constexpr CGFloat kButtonSize = 64;     // the round buttons "捞一个", "扔一个", "我的瓶子" (picture over title)
inline constexpr CGFloat kButtonPicture = 44;
inline constexpr CGFloat kButtonsBottom = 40;   // from the page's bottom to the buttons' bottom
inline constexpr CGFloat kTalkHeight = OLSpacing::kControlHeight;
inline constexpr CGFloat kTipWidth = 160;
inline constexpr CGFloat kTipHeight = 40;
inline UIColor pageBackground() { return UIColor::fromRgb(196, 222, 244); }
inline UIColor buttonTitleColor() { return OLPalette::onAccent(); }
inline UIFont buttonTitleFont() { return OLType::font(OLType::kCaption); }
inline UIColor talkBackground() { return OLPalette::background(); }
inline UIColor talkTitleColor() { return OLPalette::textPrimary(); }
inline UIFont talkFont() { return OLType::font(OLType::kButton); }
// The recording tip: red while entering or cancelled, grey while counting.
inline UIColor tipAlertBackground() { return OLPalette::destructive(); }
inline UIColor tipCountBackground() { return UIColor::fromRgb(110, 110, 110); }
inline UIColor tipTextColor() { return OLPalette::onAccent(); }
inline UIFont tipFont() { return OLType::font(OLType::kBody); }

// The fished bottle's card over the sea page.
inline constexpr CGFloat kCardWidth = 280;
inline constexpr CGFloat kCardPortrait = 60;
inline constexpr CGFloat kCardTextHeight = 120;
inline constexpr CGFloat kCardButtonHeight = 40;
inline UIColor cardBackground() { return OLPalette::background(); }
inline UIColor cardDimming() { return OLPalette::dimming(); }
inline UIFont cardTextFont() { return OLType::font(OLType::kField); }
inline UIColor cardTextColor() { return OLPalette::textPrimary(); }

// The text writer.
inline constexpr CGFloat kTextHeight = 160;
inline UIColor writerBackground() { return OLPalette::groupedBackground(); }
inline UIFont writerFont() { return OLType::font(OLType::kField); }

// A bottle row (and the card's head): portrait, place, text, date.
inline constexpr CGFloat kRowHeight = 72;
inline constexpr CGFloat kRowPortrait = 50;
inline constexpr CGFloat kPortraitCorner = 6;
inline constexpr CGFloat kPortraitBorder = OLSpacing::kHairline;
inline constexpr CGFloat kDateWidth = 84;
inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kGap = OLSpacing::kSmall;
inline UIColor portraitBorderColor() { return OLPalette::separator(); }
inline UIColor cityColor() { return OLCommonStyle::contactName(); }
inline UIFont cityFont() { return OLType::font(OLType::kField); }
inline UIColor contentColor() { return OLPalette::textSecondary(); }
inline UIFont contentFont() { return OLType::font(OLType::kFootnote); }
inline UIColor dateColor() { return OLPalette::textPlaceholder(); }
inline UIFont dateFont() { return OLType::font(OLType::kCaption); }

} // namespace DriftBottleStyle
