#pragma once
// The contact screens' sizes, colours and fonts (drawn from the application's look).
#include "Common/OLStyle.h"

namespace ContactStyle {
inline constexpr CGFloat kGreetingRowHeight = 70;
inline constexpr CGFloat kPortraitSide = 48;
inline constexpr CGFloat kMargin = 12;
inline constexpr CGFloat kTextLeft = kMargin * 2 + kPortraitSide;
inline constexpr CGFloat kAgreeWidth = 60;
inline constexpr CGFloat kAgreeHeight = 30;
inline constexpr CGFloat kHeadingHeight = 44;
inline UIFont nameFont() { return OLType::bold(16); }
inline UIFont contentFont() { return OLType::font(14); }
inline UIFont headingFont() { return OLType::font(15); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIColor contentColor() { return OLPalette::textPlaceholder(); }
// A greeting not read yet stands out on a light yellow row.
inline UIColor unreadRowColor() { return UIColor::colorWithRed(1.0, 0.96, 0.87, 1); }
inline UIColor readRowColor() { return UIColor::whiteColor(); }
} // namespace ContactStyle
