#pragma once
// The look of the web page screen, drawn from the application's look.
#include "Common/OLStyle.h"

namespace WebStyle {

// Behind the page while it loads.
inline UIColor pageBackground() { return UIColor::whiteColor(); }

} // namespace WebStyle
