#pragma once
// The look of the contest flowers: the send-flowers panel over the whole window (points line, the count between
// its minus and plus buttons, cancel and send) and the two flower lists (the entry's received flowers under their
// total, the user's sent hot-mom flowers), one row per record, drawn from the application's look.
#include "Common/OLStyle.h"

namespace SendFlowerStyle {

// The panel: a framed box centred on the dimmed window.
inline constexpr CGFloat kPanelWidth = 280;
inline constexpr CGFloat kPanelHeight = 196;
inline constexpr CGFloat kPanelCorner = 2;
inline constexpr CGFloat kPanelBorder = OLSpacing::kHairline;
inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kGap = OLSpacing::kSmall;
inline constexpr CGFloat kLineHeight = 24;
inline constexpr CGFloat kStepButton = 36;
inline constexpr CGFloat kCountWidth = 80;
inline constexpr CGFloat kButtonHeight = 38;
inline constexpr CGFloat kButtonCorner = OLSpacing::kCorner;
inline UIColor panelBorder() { return UIColor::colorWithRed(255 / 255.0, 142 / 255.0, 21 / 255.0, 1); }
inline UIColor panelBackground() { return OLPalette::background(); }
inline UIColor dimming() { return OLPalette::dimming(); }
inline UIColor titleColor() { return OLPalette::textPrimary(); }
inline UIFont titleFont() { return OLType::font(OLType::kHeadline); }
inline UIColor creditColor() { return OLPalette::textSecondary(); }
inline UIFont creditFont() { return OLType::font(OLType::kFootnote); }
inline UIFont countFont() { return OLType::font(OLType::kField); }
inline UIColor stepTitle() { return OLPalette::accent(); }
inline UIFont stepFont() { return OLType::bold(OLType::kTitle); }
inline UIColor stepBorder() { return OLPalette::separator(); }
inline UIColor sendTitle() { return OLPalette::onAccent(); }
inline UIColor sendBackground() { return OLPalette::accentWarm(); }
inline UIColor cancelTitle() { return OLPalette::textSecondary(); }
inline UIColor cancelBackground() { return OLPalette::groupedBackground(); }
inline UIFont buttonFont() { return OLType::font(OLType::kButton); }
inline constexpr NSTimeInterval kSentToastSeconds = 1.5;

// A row of the lists: round portrait, name with the chat button after it, the time under the name, the count at
// the right.
inline constexpr CGFloat kRowHeight = 66;
inline constexpr CGFloat kPortrait = 46;
inline constexpr CGFloat kPortraitBorder = OLSpacing::kHairline;
inline constexpr CGFloat kChatGap = 10;
inline constexpr CGFloat kChatWidth = 44;
inline constexpr CGFloat kChatHeight = 22;
inline constexpr CGFloat kIcon = 18;
inline constexpr CGFloat kRowCountWidth = 56;
inline UIColor portraitBorder() { return UIColor::colorWithWhite(0.85, 1); }
inline UIColor nameColor() { return OLCommonStyle::contactName(); }
inline UIFont nameFont() { return OLType::font(OLType::kBody); }
inline UIColor timeColor() { return OLPalette::textPlaceholder(); }
inline UIFont timeFont() { return OLType::font(OLType::kCaption); }
inline UIColor countColor() { return OLPalette::accentWarm(); }
inline UIFont countTextFont() { return OLType::bold(OLType::kField); }
inline UIColor chatTitle() { return OLPalette::accent(); }
inline UIColor chatBorder() { return OLPalette::accent(); }
inline UIFont chatFont() { return OLType::font(OLType::kCaption); }

// The received list's title over the rows.
inline constexpr CGFloat kTitleHeight = 44;
inline UIColor listTitleColor() { return OLPalette::textPrimary(); }
inline UIFont listTitleFont() { return OLType::font(OLType::kHeadline); }
inline UIColor listTitleBackground() { return OLPalette::warmBackground(); }

} // namespace SendFlowerStyle
