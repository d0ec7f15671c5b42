#pragma once
// Sizes, colours and fonts of the settings screens, all taken from the application's style.
#include "Common/OLStyle.h"

namespace SettingStyle {

// The side menu's rows: a 24-point icon (menu_<name>, pressed menu_<name>_h) at the left margin and the title
// after it, in the side bar's light grey; a pressed row's title turns white and one step larger.
constexpr CGFloat kMenuRowHeight = 50;
constexpr CGFloat kMenuRowWidth = 240;
constexpr CGFloat kMenuIconSize = 24;
constexpr CGFloat kMenuIconLeft = OLSpacing::kLarge;
constexpr CGFloat kMenuTitleLeft = kMenuIconLeft + kMenuIconSize + 14;
constexpr CGFloat kMenuTitleWidth = 170;
inline UIColor menuTitle() { return OLPalette::sideMenuTitle(); }
inline UIColor menuTitlePressed() { return OLPalette::sideMenuTitlePressed(); }
inline UIFont menuTitleFont() { return OLType::font(OLType::kBody); }
inline UIFont menuTitlePressedFont() { return OLType::font(OLType::kButton); }

} // namespace SettingStyle
