#pragma once
// UITextView(RoundedCorners): YES gives a gray border of 1 point with corners of radius 8; NO takes them away.
#include "uikit/UIKit.h"

void setRoundedCorners(UIView* textView, bool rounded);
