#pragma once
// UIImage(Stretch): pictures stretched around their middle. The left cap is floor(width / 2), one less for an
// even width (20 gives 9, 21 gives 10), and likewise the top cap; the column and row right after the caps
// stretch and the rest is the right and bottom cap.
#include "uikit/UIKit.h"

UIImage stretchableImageByCenter(const UIImage& image);
// The same left cap, top cap 0: stretches only across.
UIImage stretchableImageByWidthCenter(const UIImage& image);
NSInteger rightCapWidth(const UIImage& image);
NSInteger bottomCapHeight(const UIImage& image);
