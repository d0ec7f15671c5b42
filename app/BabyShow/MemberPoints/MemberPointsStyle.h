#pragma once
// The look of the member points screens (the history with its invite-code panel and invitation bar, the
// invite-code entry), drawn from the application's look.
#include "Common/OLStyle.h"

namespace MemberPointsStyle {

inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kGap = OLSpacing::kSmall;
inline UIColor pageBackground() { return OLPalette::groupedBackground(); }

// A row of the history: round portrait of an invited relative, the entry's text and its age at the right.
inline constexpr CGFloat kRowHeight = 60;
inline constexpr CGFloat kPortrait = 40;
inline constexpr CGFloat kTimeWidth = 72;
inline constexpr CGFloat kLineHeight = 22;
inline UIColor contentColor() { return OLPalette::textPrimary(); }
inline UIFont contentFont() { return OLType::font(OLType::kBody); }
inline UIColor timeColor() { return OLPalette::textPlaceholder(); }
inline UIFont timeFont() { return OLType::font(OLType::kCaption); }
inline UIColor rowBackground() { return OLPalette::background(); }

// The invite-code panel over the list during the first day, and the invitation bar under it.
inline constexpr CGFloat kPanelHeight = 56;
inline constexpr CGFloat kPanelButtonWidth = 96;
inline constexpr CGFloat kPanelButtonHeight = 32;
inline UIColor panelBackground() { return OLPalette::warmBackground(); }
inline UIColor panelTextColor() { return OLPalette::textSecondary(); }
inline UIFont panelFont() { return OLType::font(OLType::kFootnote); }
inline constexpr CGFloat kBarHeight = 64;
inline constexpr CGFloat kBarButtonHeight = OLSpacing::kControlHeight;
inline UIColor barBackground() { return OLPalette::barBackground(); }
inline UIColor barLine() { return OLPalette::separator(); }

// The empty-history tip: its icon over its text.
inline constexpr CGFloat kTipTop = 80;
inline constexpr CGFloat kTipIcon = 96;
inline constexpr CGFloat kTipTextHeight = 44;
inline UIColor tipTextColor() { return OLPalette::textSecondary(); }
inline UIFont tipFont() { return OLType::font(OLType::kBody); }

// The invite-code entry: its note, four one-character fields over their pictures, the submit button.
inline constexpr CGFloat kCodeTop = 40;
inline constexpr CGFloat kNoteHeight = 44;
inline constexpr CGFloat kCodeField = 52;
inline constexpr CGFloat kCodeGap = 14;
inline constexpr CGFloat kSubmitHeight = OLSpacing::kControlHeight;
inline UIFont codeFont() { return OLType::bold(OLType::kDisplay); }
inline UIColor codeColor() { return OLPalette::accent(); }
inline UIColor noteColor() { return OLPalette::textSecondary(); }
inline UIFont noteFont() { return OLType::font(OLType::kBody); }

} // namespace MemberPointsStyle
