#pragma once
// The look of the user's own contest entries (the grid with its upload tile and entry cells), the activity and
// tactics pages and the invitation list, drawn from the application's look.
#include "Common/OLStyle.h"

namespace MyBabyStyle {

// The contest's orange (the tabs, the canvass button's border and the vote button).
inline UIColor contestOrange() { return OLPalette::tabStrip(); }
inline UIColor canvassBorder() { return UIColor::colorWithRed(238 / 255.0, 156 / 255.0, 50 / 255.0, 1); }

// The grid: two columns of the screen's width x 0.984375 / 2, each a square photo and 75 points of text under it.
inline constexpr CGFloat kItemWidthShare = 0.984375 * 0.5;
inline constexpr CGFloat kItemTextHeight = 75;
inline constexpr CGFloat kGridSpacing = 2;
inline UIColor gridBackground() { return OLPalette::groupedBackground(); }
inline UIColor cellBackground() { return OLPalette::background(); }

// An entry cell: the state line with the delete button, then the row of vote, flowers, flowers detail and canvass.
inline constexpr CGFloat kCellPadding = 6;
inline constexpr CGFloat kLineHeight = 24;
inline constexpr CGFloat kButtonHeight = 26;
inline constexpr CGFloat kVoteCorner = 2;
inline constexpr CGFloat kShareCorner = 3;
inline constexpr CGFloat kShareBorder = 1;
inline constexpr CGFloat kShareWidth = 38;
inline constexpr CGFloat kDeleteSide = 22;
inline constexpr CGFloat kFlowerDetailSide = 22;
inline constexpr CGFloat kButtonGap = 4;
inline UIFont rankingFont() { return OLType::font(OLType::kFootnote); }
inline UIColor rankingColor() { return OLPalette::textSecondary(); }
inline UIColor approvedRankingColor() { return contestOrange(); }
inline UIFont buttonFont() { return OLType::font(OLType::kCaption); }
inline UIColor voteTitle() { return OLPalette::onAccent(); }
inline UIColor voteBackground() { return contestOrange(); }
inline UIColor voteDisabledBackground() { return OLPalette::accentDisabled(); }
inline UIColor shareTitle() { return canvassBorder(); }
inline UIColor flowerTitle() { return OLPalette::textSecondary(); }
inline UIColor failedBackground() { return OLPalette::groupedBackground(); }

// The upload tile: the picture over its caption in the middle of the item.
inline constexpr CGFloat kUploadIcon = 64;
inline UIFont uploadFont() { return OLType::font(OLType::kFootnote); }
inline UIColor uploadColor() { return OLPalette::textPlaceholder(); }
inline UIColor uploadBackground() { return OLPalette::background(); }
inline UIColor uploadBorder() { return OLPalette::separator(); }

// The toast after a finished upload.
inline constexpr double kPublishedToastSeconds = 1.5;

// The activity page: side margins, the gift box's corners, the rules text.
inline constexpr CGFloat kActivityMargin = 10;
inline constexpr CGFloat kActivityCorner = 5;
inline constexpr CGFloat kActivityRulesExtra = 50;
inline constexpr CGFloat kActivityBoxHeight = 150;
inline constexpr CGFloat kActivityButtonRowHeight = 64;
inline constexpr CGFloat kTicketWidth = 120;
inline constexpr CGFloat kTicketHeight = 70;
inline constexpr CGFloat kGetButtonWidth = 110;
inline UIFont rulesFont() { return OLType::font(OLType::kFootnote); }
inline UIColor rulesColor() { return OLPalette::textSecondary(); }
inline UIFont boxTitleFont() { return OLType::bold(OLType::kBody); }
inline UIColor boxBackground() { return OLPalette::warmBackground(); }
inline UIColor ticketBackground() { return OLPalette::accentWarm(); }
inline UIColor pageBackground() { return OLPalette::groupedBackground(); }
inline UIFont pageButtonFont() { return OLType::font(OLType::kButton); }
inline UIColor pageButtonTitle() { return OLPalette::onAccent(); }
inline UIColor pageButtonBackground() { return contestOrange(); }
inline UIColor pageButtonDisabled() { return OLPalette::accentDisabled(); }

// The tactics page: each label as wide as the page less 20 points; row 0 adds 5 + 18, rows 1 to 3 (with their
// picture) 150 + 18, rows 4 to 7 35 + 18.
inline constexpr CGFloat kTacticSideLess = 20;
inline constexpr CGFloat kTacticBottom = 18;
inline constexpr CGFloat kTacticTitleExtra = 5;
inline constexpr CGFloat kTacticPictureExtra = 150;
inline constexpr CGFloat kTacticHeadingExtra = 35;
inline constexpr CGFloat kTacticPictureHeight = 120;
inline constexpr CGFloat kTacticHeadingHeight = 24;
inline UIFont tacticTitleFont() { return OLType::bold(OLType::kBody); }
inline UIFont tacticHeadingFont() { return OLType::bold(OLType::kFootnote); }
inline UIFont tacticFont() { return OLType::font(OLType::kFootnote); }
inline UIColor tacticColor() { return OLPalette::textSecondary(); }
inline UIColor tacticHeadingColor() { return contestOrange(); }

// The invitation list: the introduction row (80), the WeChat row and the contacts (55), the contacts' header.
inline constexpr CGFloat kIntroRowHeight = 80;
inline constexpr CGFloat kInviteRowHeight = 55;
inline constexpr CGFloat kInviteSectionGap = 5;
inline constexpr CGFloat kInvitePortrait = 40;
inline constexpr CGFloat kInviteButtonWidth = 60;
inline constexpr CGFloat kInviteButtonHeight = 28;
inline constexpr CGFloat kHeaderIconX = 8;
inline constexpr CGFloat kHeaderIconY = 15;
inline constexpr CGFloat kHeaderIcon = 26;
inline constexpr CGFloat kHeaderTextLeft = 40;
inline constexpr CGFloat kHeaderTextTop = 20;
inline UIColor headerText() { return UIColor::colorWithRed(51 / 255.0, 51 / 255.0, 51 / 255.0, 1); }
inline UIFont headerFont() { return OLType::font(14); }
inline UIColor headerLine() { return UIColor::colorWithRed(236 / 255.0, 234 / 255.0, 231 / 255.0, 1); }
inline UIColor inviteName() { return OLCommonStyle::contactName(); }
inline UIFont inviteNameFont() { return OLType::font(OLType::kBody); }
inline UIFont introFont() { return OLType::font(OLType::kFootnote); }
inline UIColor introColor() { return OLPalette::textSecondary(); }
inline UIColor portraitBorder() { return OLPalette::separator(); }

} // namespace MyBabyStyle
