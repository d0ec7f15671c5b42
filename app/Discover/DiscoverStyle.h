#pragma once
// Sizes, colours, fonts and times of the discover screen (its list and picture rows, the filter panel, the network
// tip), drawn from the application's look.
#include "Common/OLStyle.h"

namespace DiscoverStyle {

inline constexpr CGFloat kRowHeight = 68;
inline constexpr CGFloat kNetTipHeight = 44;
inline constexpr NSTimeInterval kPanelAnimation = 0.4;
inline constexpr CGFloat kDimAlpha = 0.6;
inline constexpr NSTimeInterval kMaskAnimation = 0.6;
inline constexpr CGFloat kPanelHeight = 200;
inline constexpr CGFloat kFilterBarHeight = 40;
inline constexpr CGFloat kPullDistance = 60;

// A list row: the name and the gender line under it.
inline UIFont listNameFont() { return OLType::font(16); }
inline UIFont listGenderFont() { return OLType::font(13); }
inline UIColor listGender() { return UIColor::colorWithWhite(0.5, 1); }
inline UIColor listName() { return UIColor::colorWithRed(43 / 255.0, 49 / 255.0, 54 / 255.0, 1); }
inline constexpr CGFloat kListMargin = 12;
inline constexpr CGFloat kListPortraitSide = 48;
inline constexpr CGFloat kListTextLeft = kListMargin * 2 + kListPortraitSide;
inline constexpr CGFloat kListNameTop = 12;
inline constexpr CGFloat kListLineHeight = 20;
inline constexpr CGFloat kListAgeWidth = 60;
inline constexpr CGFloat kGenderIconSide = 14;
inline constexpr CGFloat kNameFitWidth = 320, kNameFitHeight = 2000; // the room a name's size is measured in
inline constexpr CGFloat kTileBandHeight = 20;
// A picture tile: the name on a dark band, and the mask of a chosen tile.
inline UIFont tileNameFont() { return OLType::font(12); }
inline UIColor tileNameBand() { return UIColor::colorWithWhite(0, 0.4); }
inline UIColor tileMask() { return UIColor::colorWithWhite(0, 0.45); }
// The filter bar and its panel: the choices, their captions, and a chosen choice's title.
inline UIFont choiceFont() { return OLType::font(14); }
inline UIFont filterBarFont() { return OLType::font(15); }
inline UIColor filterBarBackground() { return UIColor::colorWithWhite(0.97, 1); }
inline UIFont captionFont() { return OLType::font(14); }
inline UIColor caption() { return UIColor::colorWithWhite(0.4, 1); }
inline UIColor choiceChosen() { return UIColor::colorWithRed(1, 0, 0, 1); }
// The network tip over the list.
inline UIColor netTipBackground() { return UIColor::colorWithRed(1, 1, 0.8, 1); }
inline UIFont netTipFont() { return OLType::font(14); }

} // namespace DiscoverStyle
