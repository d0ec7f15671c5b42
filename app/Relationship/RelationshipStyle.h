#pragma once
// Colours and text sizes of the relationship graph: the portraits' name labels and the level axis.
#include "uikit/UIColor.h"
#include "uikit/UIGeometry.h"

namespace RelationshipStyle {

// A portrait's name under (or over) it, grey on its label picture.
inline UIColor descText() { return UIColor::fromRgb(130, 130, 130); }
inline constexpr CGFloat kDescFontSize = 11;
// The level axis: its orange progress bar and the white numbers on its nodes.
inline UIColor axisBar() { return UIColor::fromRgb(238, 156, 50); }
inline UIColor axisNumber() { return UIColor::whiteColor(); }
inline constexpr CGFloat kAxisFontSize = 10;

} // namespace RelationshipStyle
