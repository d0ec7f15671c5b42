#pragma once
// Sizes and colours of the QR screens (the own code page and the scanners), drawn from the application's look.
#include "Common/OLStyle.h"

namespace QRCodeStyle {

// The own code page: the card's round portrait.
inline constexpr CGFloat kPortraitCorner = 24;
// The scanner: the camera's black around the scan window and the window's frame.
inline UIColor scannerBackground() { return UIColor(Qt::black); }
inline UIColor scanWindowBorder() { return OLPalette::accentWarm(); }
inline UIFont scannerTitleFont() { return OLType::font(OLType::kBody); }

} // namespace QRCodeStyle
