#pragma once
// The look of the gift screens (the catalogue grid with its enlarged-gift overlay, the send screen, my gifts with
// its two tabs and detail overlay), drawn from the application's look.
#include "Common/OLStyle.h"

namespace GiftStyle {

inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kBarButtonWidth = 80;
inline constexpr CGFloat kGap = OLSpacing::kSmall;
inline UIColor pageBackground() { return OLPalette::groupedBackground(); }

// A tile of the catalogue grid: the picture over the title.
inline constexpr CGFloat kTileWidth = 96;
inline constexpr CGFloat kTileHeight = 120;
inline constexpr CGFloat kTilePicture = 80;
inline constexpr CGFloat kTileSpacing = 8;
inline constexpr CGFloat kTitleHeight = 22;
inline UIColor tileBackground() { return OLPalette::background(); }
inline UIColor titleColor() { return OLPalette::textPrimary(); }
inline UIFont titleFont() { return OLType::font(OLType::kFootnote); }

// The overlay of one gift, enlarged over a dimming layer, with its close and send buttons.
inline constexpr CGFloat kDetailPicture = 200;
inline constexpr CGFloat kDetailButtonWidth = 120;
inline constexpr CGFloat kDetailButtonHeight = OLSpacing::kControlHeight;
inline constexpr CGFloat kCloseSize = 32;
inline constexpr NSTimeInterval kDetailAnimationSeconds = 0.6;
inline UIColor dimming() { return OLPalette::dimming(); }
inline UIColor cardBackground() { return OLPalette::background(); }
inline constexpr CGFloat kCardCorner = OLSpacing::kCardCorner;

// The send screen: the gift's picture and title over the buttons.
inline constexpr CGFloat kSendPicture = 160;
inline constexpr CGFloat kSendTop = 24;
inline constexpr CGFloat kButtonHeight = OLSpacing::kControlHeight;

// My gifts: the tab bar, a row (picture, title, description, detail button).
inline constexpr CGFloat kTabHeight = 44;
inline constexpr CGFloat kRowHeight = 72;
inline constexpr CGFloat kRowPicture = 56;
inline constexpr CGFloat kLineHeight = 22;
inline constexpr CGFloat kDetailButtonRowWidth = 56;
inline constexpr CGFloat kDetailButtonRowHeight = 28;
inline UIColor tabBackground() { return OLPalette::background(); }
inline UIColor tabTitle() { return OLPalette::textSecondary(); }
inline UIColor tabSelectedTitle() { return OLPalette::accent(); }
inline UIFont tabFont() { return OLType::font(OLType::kBody); }
inline UIColor descriptionColor() { return OLPalette::textSecondary(); }
inline UIFont descriptionFont() { return OLType::font(OLType::kFootnote); }
inline UIFont rowTitleFont() { return OLType::font(OLType::kBody); }
inline UIColor linkColor() { return OLPalette::accent(); }

// The category grid: small tiles under a band per category.
inline constexpr CGFloat kSectionInset = 2;
inline constexpr CGFloat kItemSpacing = 2;
inline constexpr CGFloat kHeaderWidth = 320;
inline constexpr CGFloat kHeaderHeight = 20;
inline constexpr CGFloat kFooterHeight = 60;
inline constexpr CGFloat kGridItem = 50;
inline UIColor sectionHeaderBackground() { return UIColor::purpleColor(); }
inline UIColor sectionFooterBackground() { return UIColor::grayColor(); }

} // namespace GiftStyle
