#pragma once
// The look of the relationship screens around the graph: the relation list and its cell, the no-family tip, the
// graph and list switch, and the family action panel (drawn from the application's look). The graph's own
// colours and text sizes are in RelationshipStyle.h, which its scene engine includes without the screen layer's
// style module.
#include "Common/OLStyle.h"
// The relation list: rows of 60 points under lettered headers of 30, a grey letter index on a clear ground, the
// header with the add-relatives button.
namespace RelationshipStyle {
inline constexpr CGFloat kListRowHeight = 60;
inline constexpr CGFloat kListSectionHeaderHeight = 30;
inline constexpr CGFloat kListPortraitSide = 44;
inline constexpr CGFloat kListMargin = 12;
inline constexpr CGFloat kListCallButtonSide = 36;
inline constexpr CGFloat kListAddHeaderHeight = 56;
inline UIColor listIndexText() { return UIColor::colorWithRed(0.2, 0.2, 0.2, 1); }
inline UIColor listName() { return OLPalette::textPrimary(); }
inline UIFont listNameFont() { return OLType::font(OLType::kField); }
inline UIColor listAddTitle() { return OLPalette::accent(); }
inline UIFont listAddFont() { return OLType::font(OLType::kBody); }
inline UIColor listAddBackground() { return OLPalette::warmBackground(); }

// The tip over a list without relatives: a picture, two lines and the add (rounded by 4 points) and TV buttons.
inline constexpr CGFloat kTipPictureSide = 120;
inline constexpr CGFloat kTipButtonWidth = 200;
inline constexpr CGFloat kTipButtonHeight = 40;
inline constexpr CGFloat kTipTextHeight = 44;
inline constexpr CGFloat kTipAddCornerRadius = 4;
inline UIColor tipBackground() { return OLPalette::background(); }
inline UIColor tipTitle() { return OLPalette::textPrimary(); }
inline UIFont tipTitleFont() { return OLType::bold(OLType::kButton); }
inline UIColor tipText() { return OLPalette::textSecondary(); }
inline UIFont tipTextFont() { return OLType::font(OLType::kFootnote); }
inline UIColor tipAddBackground() { return OLPalette::barTint(); }
inline UIColor tipAddTitle() { return OLPalette::onAccent(); }
inline UIColor tipBindTitle() { return OLPalette::accent(); }
inline UIFont tipButtonFont() { return OLType::font(OLType::kButton); }

// The graph and list switch: the flip lasts half a second; the switch sits in the bar.
inline constexpr double kSwitchSeconds = 0.5;
inline constexpr CGFloat kSwitchButtonWidth = 60;
inline constexpr CGFloat kBarButtonHeight = 30;
inline UIColor switchTitle() { return OLPalette::barTint(); }
inline UIFont switchFont() { return OLType::font(OLType::kBody); }
inline UIColor graphBackground() { return OLPalette::warmBackground(); }

// The family action panel: four pages over two rows of three function buttons; texts grow on tall screens and
// shrink on short ones (the factors scale the designed heights below).
inline constexpr CGFloat kPanelFunctionHeight = 200;  // the two rows as designed
inline constexpr CGFloat kPanelTipHeight = 40;        // the tip text under the pages
inline constexpr CGFloat kPanelActionWidth = 120;
inline constexpr CGFloat kPanelActionHeight = 36;
inline constexpr CGFloat kPanelIconSide = 48;
inline constexpr CGFloat kPanelLabelHeight = 20;
inline constexpr CGFloat kPanelDotSide = 10;
inline constexpr CGFloat kPanelVisitorWidth = 48;
inline constexpr CGFloat kPanelVisitorHeight = 20;
inline constexpr CGFloat kPanelPageDotsHeight = 20;
inline constexpr CGFloat kPanelTallScreen = 735;   // above: the tall layout
inline constexpr CGFloat kPanelShortScreen = 481;  // below: the short layout (also the page pictures' cut)
inline constexpr CGFloat kPanelTallFactor = 1.29375;
inline constexpr CGFloat kPanelShortFactor = 0.77464789;
inline constexpr CGFloat kPanelPictureCutTop = 0.07, kPanelPictureCutBottom = 0.93;
inline UIColor panelLabel() { return UIColor::fromRgb(78, 65, 56); }
inline UIColor panelLabelPressed() { return UIColor::fromRgb(239, 126, 51); }
inline UIFont panelLabelFont() { return OLType::font(OLType::kFootnote); }
inline UIColor panelTip() { return OLPalette::textSecondary(); }
inline UIFont panelTipFont() { return OLType::font(OLType::kBody); }
inline UIFont panelTipFontTall() { return OLType::font(OLType::kField); }
inline UIFont panelTipFontShort() { return OLType::font(13); }
inline UIFont panelActionFont() { return OLType::font(OLType::kBody); }
inline UIFont panelActionFontShort() { return OLType::font(OLType::kFootnote); }
inline UIColor panelActionTitle() { return OLPalette::onAccent(); }
inline UIColor panelBackground() { return OLPalette::background(); }
inline UIColor panelFunctionBackground() { return OLPalette::warmBackground(); }
inline UIColor panelPageDot() { return OLPalette::separator(); }
inline UIColor panelPageDotCurrent() { return OLPalette::barTint(); }
} // namespace RelationshipStyle
