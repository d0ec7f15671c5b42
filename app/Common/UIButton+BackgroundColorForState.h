#pragma once
// UIButton(BackgroundColorForState): a plain colour as the button's background for a state (a 2 by 2 point
// picture of the colour, stretched over the button).
#include "uikit/UIKit.h"

void setBackgroundColor(UIButton* button, const UIColor& color, unsigned state);
