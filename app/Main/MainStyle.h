#pragma once
// Sizes, colours and fonts of the home and tab screens, all taken from the application's style.
#include "Common/OLStyle.h"

namespace MainStyle {

// Home screen: the strip under the navigation bar with the portrait and the two page buttons.
constexpr CGFloat kStripHeight = 48;
constexpr CGFloat kPortraitSize = 34;
constexpr CGFloat kSettingAreaWidth = 64;
constexpr CGFloat kPageButtonWidth = 90;
constexpr CGFloat kTipSize = 10;
constexpr CGFloat kPortraitBorder = OLSpacing::kHairline;
// The transparent hot area at the top right of the key window that opens the relationship list.
constexpr CGFloat kHotAreaWidth = 55;
constexpr CGFloat kHotAreaHeight = 64;
inline UIColor portraitBorder() { return OLPalette::portraitBorder(); }
inline UIColor pageCurrent() { return UIColor::fromRgb(0, 0, 0); }
inline UIColor pageOther() { return OLPalette::formGrey(); }
inline UIFont pageCurrentFont() { return OLType::bold(OLType::kHeadline); }
inline UIFont pageOtherFont() { return OLType::font(OLType::kHeadline); }

// Floating bars of the tab screen.
constexpr CGFloat kBarTop = 64;
constexpr CGFloat kProfileBarTop = 64.01;
constexpr CGFloat kProfileBarHeight = 37;
constexpr CGFloat kNetBarHeight = 35;
constexpr CGFloat kBarTitleSize = OLType::kFootnote;
inline UIColor barBackground() { return UIColor::colorWithRed(253 / 255.0, 231 / 255.0, 173 / 255.0, 0.8); }
inline UIColor barBorder() { return UIColor::colorWithWhite(0.8, 1); }
inline UIColor barTitle() { return OLPalette::textSecondary(); }

} // namespace MainStyle
