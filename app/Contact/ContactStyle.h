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

// The contact list: rows of the shared contact cell, lettered section headers, the search bar, the entry bar of
// three pictured buttons under it and the network tip over the search bar.
inline constexpr CGFloat kContactRowHeight = 75;
inline constexpr CGFloat kSectionHeaderHeight = 30;
inline constexpr CGFloat kSearchBarHeight = 44;
inline constexpr CGFloat kSearchBarRightInset = 20; // the section index keeps the right edge
inline constexpr CGFloat kCancelWidth = 50;
inline constexpr CGFloat kEntryBarHeight = 100;
inline constexpr CGFloat kEntryButtonHeight = 95;
inline constexpr CGFloat kEntryButtonWidth = 90;
inline constexpr CGFloat kEntryImageSide = 60;
inline constexpr CGFloat kNetTipHeight = 44;
inline UIFont entryTitleFont() { return OLType::font(OLType::kCaption); }
inline UIColor entryTitleColor() { return UIColor::colorWithWhite(0, 0.5); }
inline UIFont searchFont() { return OLType::font(OLType::kBody); }
inline UIColor searchBarBackground() { return OLPalette::groupedBackground(); }
inline UIColor searchFieldBackground() { return OLPalette::background(); }
inline UIColor cancelColor() { return OLPalette::accent(); }
// The tip that the network is lost: dark text on light yellow.
inline UIFont netTipFont() { return OLType::font(OLType::kFootnote); }
inline UIColor netTipBackground() { return UIColor::colorWithRed(1.0, 1.0, 0.8, 1); }
inline UIColor netTipText() { return OLPalette::textPrimary(); }
} // namespace ContactStyle
