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
// The side bar's header (the portrait over its blurred copy, darkened) and the part of the home screen the open side
// bar leaves visible.
constexpr CGFloat kSideBarHeaderHeight = 206;
constexpr CGFloat kSideBarMenuInset = 80;
inline UIColor sideBarHeaderMask() { return UIColor::colorWithWhite(0, 0.6); }

// The settings page's header and portrait, the Me page's rows, and the sign-out button's pressed title.
constexpr CGFloat kSettingsHeaderHeight = 80;
constexpr CGFloat kSettingsPortraitSide = 60;
constexpr CGFloat kMeRowHeight = 60;
inline UIColor logoutPressedTitle() { return UIColor::colorWithRed(151 / 255.0, 151 / 255.0, 151 / 255.0, 1); }

// The profile page: its picture wall (columns and item side), its rows and the name in its header.
constexpr int kProfileWallColumns = 4;
constexpr CGFloat kProfileWallItem = 70;
constexpr CGFloat kProfileRowHeight = 60;
inline UIFont profileNameFont() { return OLType::bold(17); }

// The profile editor's values: one filled in, and the "无" of one left empty.
inline UIColor valueFilled() { return UIColor::colorWithRed(0.2, 0.2, 0.2, 1); }
inline UIColor valueEmpty() { return UIColor::colorWithRed(151 / 255.0, 149 / 255.0, 149 / 255.0, 1); }
// The frame of the field editors' text areas.
inline UIColor editorBorder() { return UIColor::fromRgb(236, 234, 231); }
// The television binding list's empty header.
constexpr CGFloat kBindEmptyHeader = 222;
// The about page: the "NEW" mark and the quality certificate link.
inline UIFont newMarkFont() { return OLType::font(10); }
inline UIColor certificateLink() { return UIColor::colorWithRed(0, 0.2, 0.6, 1); }

// The privacy notice: a panel with an orange frame over a dimmed screen.
inline constexpr CGFloat kPrivacyPanelWidth = 280;
inline constexpr CGFloat kPrivacyPanelCorner = 8;
inline constexpr CGFloat kPrivacyPadding = 16;
inline constexpr CGFloat kPrivacyTitleHeight = 24;
inline constexpr CGFloat kPrivacyButtonHeight = 40;
inline UIColor privacyDim() { return UIColor::colorWithWhite(0, 0.45); }
inline UIColor privacyPanelBorder() { return OLPalette::barTint(); }
inline UIFont privacyTitleFont() { return OLType::bold(OLType::kHeadline); }
inline UIFont privacyTextFont() { return OLType::font(OLType::kFootnote); }
inline UIColor privacyText() { return OLPalette::textSecondary(); }

} // namespace SettingStyle
