#pragma once
// The conversation list's sizes, colours and fonts (drawn from the application's look).
#include "Common/OLStyle.h"

namespace ConversationStyle {
inline constexpr CGFloat kRowHeight = 75;
inline constexpr CGFloat kPortraitSide = 50;
inline constexpr CGFloat kMargin = 12;
inline constexpr CGFloat kTextLeft = kMargin * 2 + kPortraitSide;
inline constexpr CGFloat kTimeWidth = 70;
inline constexpr CGFloat kBadgeWidth = 34; // room for a two-digit count
inline constexpr CGFloat kBadgeHeight = 24;
inline UIFont nameFont() { return OLType::bold(16); }
inline UIFont summaryFont() { return OLType::font(14); }
inline UIFont timeFont() { return OLType::font(12); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIColor summaryColor() { return OLPalette::textPlaceholder(); }
inline UIColor timeColor() { return OLPalette::textPlaceholder(); }
// The navigation bar's text buttons.
inline UIFont barButtonFont() { return OLType::font(15); }
} // namespace ConversationStyle
