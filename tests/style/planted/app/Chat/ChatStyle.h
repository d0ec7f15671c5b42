#pragma once
// A style header: its literals are where they belong.
#include "Common/OLStyle.h"
namespace ChatStyle {
inline UIColor bubbleFill() { return UIColor::fromRgb(246, 241, 236); }
inline UIFont bodyFont() { return OLType::font(15); }
}
