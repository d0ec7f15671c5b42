#pragma once
// The look of the contest lists (the baby-show and hot-mom grids, their cells, tab rows and the children screen's
// banner), drawn from the application's look.
#include "Common/OLStyle.h"

namespace ContestStyle {

// The contest orange of the tab rows and their frame.
inline UIColor contestOrange() { return OLPalette::tabStrip(); }
inline UIColor tabSelectedTitle() { return OLPalette::onAccent(); }
inline UIColor tabBackground() { return OLPalette::background(); }
inline UIFont tabFont() { return OLType::font(OLType::kFootnote); }
inline constexpr CGFloat kTabRowHeight = 36;
inline constexpr CGFloat kTabRowInset = 8;
inline constexpr CGFloat kTabFrameWidth = OLSpacing::kHairline;
inline constexpr CGFloat kTabFrameCorner = 2;
inline constexpr CGFloat kTitleButtonWidth = 56;
inline constexpr CGFloat kTitleButtonHeight = 28;
inline constexpr CGFloat kTitleButtonCaps = 12;
inline UIFont titleButtonFont() { return OLType::font(OLType::kFootnote); }

// A grid cell: the card (a hairline border, moved 10 points right in the left column), the square photo, the row
// of the author and the invite button, and the row of votes and flowers.
inline constexpr CGFloat kGridWidthShare = 0.984375 * 0.5; // of the list's width
inline constexpr CGFloat kCellInfoHeight = 75;             // under the square photo
inline constexpr CGFloat kCardLeftEven = 10;
inline constexpr CGFloat kCardGap = 10; // the card's width is the cell's less this
inline constexpr CGFloat kCardBorder = OLSpacing::kHairline;
inline UIColor cardBorderColor() { return UIColor::colorWithRed(217 / 255.0, 217 / 255.0, 217 / 255.0, 1); }
inline UIColor cardBackground() { return OLPalette::background(); }
inline UIColor photoContainer() { return OLPalette::background(); }
inline UIColor photoFailedContainer() { return UIColor::colorWithRed(225 / 255.0, 225 / 255.0, 225 / 255.0, 1); }
inline constexpr CGFloat kFailedSide = 40;
inline constexpr CGFloat kPortrait = 30;
inline constexpr CGFloat kPortraitBorder = 1;
inline UIColor portraitBorderColor() { return UIColor::colorWithRed(1, 166 / 255.0, 69 / 255.0, 1); }
inline constexpr CGFloat kInfoPadding = 5;
inline constexpr CGFloat kInviteSide = 26;
inline UIFont nameFont() { return OLType::font(OLType::kFootnote); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline constexpr CGFloat kNameHeight = 18;
inline constexpr CGFloat kCountRowHeight = 24;
inline UIFont countFont() { return OLType::font(OLType::kCaption); }
inline UIColor voteTitleColor() { return OLPalette::accentWarm(); }
inline UIColor voteInfoColor() { return OLPalette::textPlaceholder(); }
inline UIColor flowerTitleColor() { return OLPalette::textSecondary(); }
inline constexpr CGFloat kCountButtonMinWidth = 24;
inline constexpr CGFloat kFlowerDetailSide = 22;
inline constexpr CGFloat kVoteCorner = 2;
// The place: a medal for places 1 to 3, a text on a dimmed band from place 4 on.
inline constexpr CGFloat kMedalWidth = 30;
inline constexpr CGFloat kMedalHeight = 36;
inline constexpr CGFloat kRankTextOrigin = 10;
inline constexpr CGFloat kRankBandPadX = 5;
inline constexpr CGFloat kRankBandPadY = 2;
inline UIFont rankFont() { return OLType::bold(OLType::kCaption); }
inline UIColor rankTextColor() { return OLPalette::onAccent(); }
inline UIColor rankBand() { return UIColor::fromRgbF(0, 0, 0, 0.45); }
inline constexpr CGFloat kRankBandCorner = 3;

// The children screen: the activity banner over the two tabs, the underline under the selected one.
inline constexpr CGFloat kActivityRuleHeight = 110;
inline constexpr CGFloat kChildrenTabHeight = 40;
inline constexpr CGFloat kTabLineHeight = 2;
inline constexpr CGFloat kListBottomInset = 50;
inline UIColor childrenTabSelected() { return UIColor::fromRgb(238, 156, 50); }
inline UIColor childrenTabNormal() { return OLPalette::barTitle(); }
inline UIFont childrenTabFont() { return OLType::font(OLType::kBody); }
inline constexpr CGFloat kBannerSlide = 0.3; // seconds
inline constexpr CGFloat kRuleButtonWidth = 64;
inline constexpr CGFloat kRuleButtonHeight = 22;

// The filter panel: two choices on a rounded card, the marker sliding under the chosen one.
inline constexpr CGFloat kFilterWidth = 260;
inline constexpr CGFloat kFilterHeight = 150;
inline constexpr CGFloat kFilterCorner = 3;
inline constexpr CGFloat kFilterChoiceHeight = 34;
inline UIColor filterChosen() { return OLPalette::barTitle(); }
inline UIColor filterOther() { return UIColor::fromRgb(131, 131, 131); }
inline UIColor filterMarker() { return OLPalette::warmBackground(); }
inline UIColor filterDimming() { return OLPalette::dimming(); }
inline UIFont filterFont() { return OLType::font(OLType::kBody); }
inline constexpr CGFloat kFilterSlide = 0.2; // seconds

// The tip of a grid without entries: its picture centred near the top (rising on a short grid), two lines under it.
inline constexpr CGFloat kEmptyTipTop = 60;
inline constexpr CGFloat kEmptyTipPicture = 96;
inline constexpr CGFloat kEmptyTipGap = 12;
inline constexpr CGFloat kEmptyTipLabelHeight = 44;
inline constexpr CGFloat kEmptyTipMargin = 20;
inline constexpr CGFloat kEmptyTipHeight = kEmptyTipTop + kEmptyTipPicture + kEmptyTipGap + kEmptyTipLabelHeight + kEmptyTipMargin;
inline UIFont emptyTipFont() { return OLType::font(OLType::kBody); }
inline UIColor emptyTipText() { return OLPalette::textSecondary(); }

// The hot-mom tab strip.
inline constexpr CGFloat kHotMomTabHeight = 40;

} // namespace ContestStyle
