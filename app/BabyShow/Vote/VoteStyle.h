#pragma once
// The look of swipe voting: the card (frame, picture area, bar with portrait, name and the two counts, the
// badges and the three decoration sets), the stack under the bar, the three buttons under it, the exhausted tip
// and the first-use overlay, drawn from the application's look.
#include "Common/OLStyle.h"

namespace VoteStyle {

// The card: its frame's border and corners; the picture area takes 274/321 of its height, the bar 46/321.
inline constexpr CGFloat kCardBorder = OLSpacing::kHairline;
inline constexpr CGFloat kCardCorner = 4;
inline constexpr CGFloat kImageShare = 0.8535826;
inline constexpr CGFloat kBarShare = 0.1433022;
inline UIColor cardBorderColor() { return UIColor::lightGrayColor(); }
inline UIColor cardBackground() { return OLPalette::background(); }
inline UIColor pictureBackground() { return OLPalette::groupedBackground(); }
// The bar: portrait at the left, the name, then the vote and flower counts and the flower-list button at the right.
inline constexpr CGFloat kBarGap = 8;
inline constexpr CGFloat kPortrait = 30;
inline constexpr CGFloat kCountWiden = 5;
inline constexpr CGFloat kCountIcon = 16;
inline constexpr CGFloat kDetailButton = 28;
inline UIFont nameFont() { return OLType::font(OLType::kFootnote); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIFont countFont() { return OLType::font(OLType::kCaption); }
inline UIColor countColor() { return OLPalette::textSecondary(); }
// The vote and pass badges over the picture's top corners.
inline constexpr CGFloat kBadgeWidth = 96;
inline constexpr CGFloat kBadgeHeight = 48;
inline constexpr CGFloat kBadgeInset = 14;
// Decoration sizes (the pictures are drawn for them).
inline constexpr CGSize kDecoFlower{44, 44};
inline constexpr CGSize kDecoText{92, 30};
inline constexpr CGSize kDecoHeart{40, 36};
inline constexpr CGFloat kDecoFlowerTopHeight = 34;
inline constexpr CGSize kDecoBaby{46, 52};
inline constexpr CGSize kDecoBall{40, 40};
inline constexpr CGSize kDecoText2{88, 28};
inline constexpr CGSize kDecoFlower2{40, 40};

// The screen: the stack's container, the bottom decoration under it and the three buttons.
inline constexpr CGFloat kStackTop = 16;
inline constexpr CGFloat kStackSide = 30;
inline constexpr CGFloat kCardAspect = 321.0 / 260.0; // height per width
inline constexpr CGFloat kStackDepthRoom = 20;        // the cards behind show below the top one
inline constexpr CGFloat kButton = 56;
inline constexpr CGFloat kDetailScreenButton = 44;
inline constexpr CGFloat kButtonsBottom = 24;
inline constexpr CGFloat kButtonsBottomSmall = 10;    // a 480-point screen
inline constexpr CGFloat kSmallScreenHeight = 481;
inline constexpr CGFloat kDecorateBottomHeight = 40;
inline UIColor screenBackground() { return OLPalette::warmBackground(); }
inline UIFont barItemFont() { return OLType::font(OLType::kBody); }

// The exhausted tip: its picture over its text.
inline constexpr CGFloat kTipPicture = 96;
inline constexpr CGFloat kTipTextHeight = 48;
inline UIFont tipFont() { return OLType::font(OLType::kBody); }
inline UIColor tipColor() { return OLPalette::textSecondary(); }

// The drag: 10 degrees at two thirds of the screen's width; the cards behind grow over a third of the
// container's width, a badge shows fully after a quarter.
inline constexpr double kTurnPerTwoThirds = 0.17453292519943295;
inline constexpr NSTimeInterval kThrowSeconds = 0.4;
inline constexpr NSTimeInterval kBackSeconds = 0.3;
inline constexpr NSTimeInterval kSidewaysSeconds = 0.3;
inline constexpr NSTimeInterval kToastSeconds = 1.5;

} // namespace VoteStyle
