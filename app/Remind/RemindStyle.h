#pragma once
// The look of the reminder screens (the list, the detail and its setting screens), drawn from the application's look.
#include "Common/OLStyle.h"

namespace RemindStyle {

inline constexpr CGFloat kEmptyHeight = 214; // the empty-list view above an empty list
inline constexpr CGFloat kRowHeight = OLSpacing::kControlHeight;
inline constexpr CGFloat kListRowHeight = 56;
inline constexpr CGFloat kSectionGap = OLSpacing::kSmall;
inline constexpr CGFloat kMargin = OLSpacing::kMargin;
inline constexpr CGFloat kLabelWidth = 80;    // the field names of the detail
inline constexpr CGFloat kRemarkHeight = 96;  // the remark's text view
inline constexpr CGFloat kCheckSize = 20;
inline constexpr CGFloat kFieldHeight = 36;

inline UIColor pageBackground() { return OLPalette::groupedBackground(); }
inline UIColor rowBackground() { return OLPalette::background(); }
inline UIFont nameFont() { return OLType::font(OLType::kField); }
inline UIFont rowFont() { return OLType::font(OLType::kBody); }
inline UIFont noteFont() { return OLType::font(OLType::kFootnote); }
inline UIColor nameColor() { return OLPalette::textPrimary(); }
inline UIColor valueColor() { return OLPalette::textSecondary(); }
inline UIColor noteColor() { return OLPalette::textPlaceholder(); }
inline UIColor checkColor() { return OLPalette::accent(); }

} // namespace RemindStyle
