/*
 * Works out stretch caps from a picture's size, the far caps being what the near cap and one
 * stretching point leave over.
 */
#include "UIImage+Stretch.h"

#include <cmath>

namespace {
NSInteger middleCap(CGFloat side)
{
    const CGFloat half = side / 2;
    const NSInteger cap = NSInteger(std::floor(half));
    // A half without fraction marks an even side: 20 gives 10, then 9; a side of 0 stays at 0.
    return CGFloat(cap) == half ? qMax<NSInteger>(0, cap - 1) : cap;
}
} // namespace

UIImage stretchableImageByCenter(const UIImage& image)
{
    const CGSize s = image.size();
    return image.stretchableImageWithLeftCapWidth(middleCap(s.width()), middleCap(s.height()));
}

UIImage stretchableImageByWidthCenter(const UIImage& image)
{
    return image.stretchableImageWithLeftCapWidth(middleCap(image.size().width()), 0);
}

NSInteger rightCapWidth(const UIImage& image) { return NSInteger(image.size().width()) - 1 - image.leftCapWidth(); }

NSInteger bottomCapHeight(const UIImage& image) { return NSInteger(image.size().height()) - 1 - image.topCapHeight(); }
