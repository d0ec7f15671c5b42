#pragma once
// UIColor(colorFromString): a colour from the text "red,green,blue,alpha", each a number on the scale 0 to 1.
#include "uikit/UIKit.h"

#include <optional>

// Exactly four comma-separated parts, each read as a number the way the platform reads text (leading spaces
// skipped, reading stops at the first character that does not fit, no number gives 0); any other number of
// parts gives no colour.
std::optional<UIColor> colorFromString(const QString& text);
