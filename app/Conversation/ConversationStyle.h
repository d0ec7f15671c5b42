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
inline constexpr CGFloat kHeaderButtonWidth = 56; // the navigation bar's buttons
inline constexpr CGFloat kHeaderButtonHeight = 30;
inline constexpr CGFloat kHeaderBadgeRoom = 26; // beside the greeting button's title: a two-digit count
inline constexpr CGFloat kEmptyTop = 80; // the empty list's words, below the bar
inline constexpr CGFloat kEmptyHeight = 60;
inline UIFont emptyFont() { return OLType::font(OLType::kField); }
inline UIColor emptyColor() { return OLPalette::textPlaceholder(); }
inline UIFont nameFont() { return OLType::bold(16); }
inline UIFont summaryFont() { return OLType::font(14); }
inline UIFont timeFont() { return OLType::font(12); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIColor summaryColor() { return OLPalette::textPlaceholder(); }
inline UIColor timeColor() { return OLPalette::textPlaceholder(); }
// The navigation bar's text buttons.
inline UIFont barButtonFont() { return OLType::font(15); }
} // namespace ConversationStyle
