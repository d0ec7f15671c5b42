#pragma once
// The look of the flowers history (the received and sent lists, one row per friend, the section header with the
// day's sum and the empty-list tip), drawn from the application's look.
#include "Common/OLStyle.h"

namespace FlowerStyle {

// A row: round portrait, name with gender icon and age, the count text, the time at the right and the
// send-back button under it.
inline constexpr CGFloat kRowHeight = 68;
inline constexpr CGFloat kPortrait = 48;
inline constexpr CGFloat kPortraitBorder = OLSpacing::kHairline;
inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kGap = OLSpacing::kSmall;
inline constexpr CGFloat kGenderIcon = 14;
inline constexpr CGFloat kAgeWidth = 28;
inline constexpr CGFloat kTimeWidth = 72;
inline constexpr CGFloat kLineHeight = 22;
inline constexpr CGFloat kSendButtonWidth = 64;
inline constexpr CGFloat kSendButtonHeight = 26;
inline constexpr CGFloat kSendButtonCorner = 4;
inline UIColor portraitBorderColor() { return OLPalette::separator(); }
inline UIColor nameColor() { return OLCommonStyle::contactName(); }
inline UIFont nameFont() { return OLType::font(OLType::kBody); }
inline UIColor ageColor() { return OLPalette::textPlaceholder(); }
inline UIFont ageFont() { return OLType::font(OLType::kCaption); }
inline UIColor countColor() { return OLPalette::textSecondary(); }
inline UIFont countFont() { return OLType::font(OLType::kFootnote); }
inline UIColor timeColor() { return OLPalette::textPlaceholder(); }
inline UIFont timeFont() { return OLType::font(OLType::kCaption); }
inline UIColor sendTitleColor() { return OLPalette::onAccent(); }
inline UIColor sendBackground() { return OLPalette::accent(); }
inline UIColor sendDisabledBackground() { return OLPalette::accentDisabled(); }
inline UIFont sendFont() { return OLType::font(OLType::kCaption); }

// The section header over the rows: "收到%d朵鲜花" / "送出%d朵鲜花" on the stretched band.
inline constexpr CGFloat kHeaderHeight = 32;
inline constexpr CGFloat kHeaderBandHeight = 24;
inline constexpr CGFloat kHeaderTextLeft = 12;
inline constexpr CGFloat kHeaderTextCentre = 16;
inline UIColor headerTextColor() { return UIColor::colorWithRed(10 / 255.0, 10 / 255.0, 10 / 255.0, 1); }
inline UIFont headerFont() { return OLType::font(16); }

// The sort button on the bar and the list switch as the bar's title.
inline constexpr CGFloat kSegmentWidth = 160;
inline constexpr CGFloat kSegmentHeight = 30;
inline constexpr CGFloat kSortButtonWidth = 50;
inline UIFont sortFont() { return OLType::font(OLType::kBody); }
inline UIColor sortTitleColor() { return OLPalette::accent(); }

// The empty-list tip: its label over its button.
inline constexpr CGFloat kTipTop = 80;
inline constexpr CGFloat kTipTextHeight = 48;
inline constexpr CGFloat kTipButtonWidth = 140;
inline constexpr CGFloat kTipButtonHeight = OLSpacing::kControlHeight;
inline UIColor tipTextColor() { return OLPalette::textSecondary(); }
inline UIFont tipFont() { return OLType::font(OLType::kBody); }
inline UIColor tipBackground() { return OLPalette::background(); }

} // namespace FlowerStyle
