#pragma once
// Colours and text sizes of the relationship graph: the portraits' name labels and the level axis.
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIGeometry.h"

namespace RelationshipStyle {

// A portrait's name under (or over) it, grey on its label picture.
inline UIColor descText() { return UIColor::fromRgb(130, 130, 130); }
inline constexpr CGFloat kDescFontSize = 11;
// The level axis: its orange progress bar and the white numbers on its nodes.
inline UIColor axisBar() { return UIColor::fromRgb(238, 156, 50); }
inline UIColor axisNumber() { return UIColor::whiteColor(); }
inline constexpr CGFloat kAxisFontSize = 10;

// The ring: confirmed relatives (and the user's own television) against every relation not confirmed.
inline UIColor ringConfirmed() { return UIColor::fromRgb(255, 190, 121); }
inline UIColor ringPending() { return UIColor::fromRgb(209, 223, 232); }
inline constexpr unsigned kCenterRingWidth = 3;
inline constexpr unsigned kRingWidth = 2;
inline constexpr unsigned kLineWidth = 2;
// Over the map: the search bar across the top and, under its right end, the button to the list.
inline constexpr CGFloat kBarMargin = 10;
inline constexpr CGFloat kSearchBarHeight = 44;
inline constexpr CGFloat kListButtonSide = 36;

// The relationship menu: a dimmed window with a white sheet of six entries (icon over title) in two rows.
inline UIColor menuDimming() { return UIColor::fromRgbF(0, 0, 0, 0.5); }
inline UIColor menuSheet() { return UIColor::whiteColor(); }
inline UIColor menuTitle() { return UIColor::fromRgb(80, 80, 80); }
inline UIColor menuTitleDisabled() { return UIColor::fromRgb(153, 153, 153); }
inline UIFont menuTitleFont() { return UIFont::systemFontOfSize(13); }
inline constexpr CGFloat kMenuIconSide = 60;
inline constexpr CGFloat kMenuEntryHeight = 92;
inline constexpr CGFloat kMenuSheetPadding = 16;
// The menu's pop-up form: a rounded box of rows (icon beside title) in the middle of the window.
inline constexpr CGFloat kPopMenuWidth = 220;
inline constexpr CGFloat kPopMenuMargin = 30;
inline constexpr CGFloat kPopMenuRowHeight = 64;
inline constexpr CGFloat kPopMenuPadding = 12;
inline constexpr CGFloat kPopMenuCornerRadius = 8;

} // namespace RelationshipStyle
