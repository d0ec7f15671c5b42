#pragma once
// UIView(CornerRadiusWithCorners): a mask of the view's current bounds with only the given corners rounded.
// The mask follows the bounds of the moment: a view that changes size applies it again.
#include "uikit/UIKit.h"

enum UIRectCorner : unsigned {
    UIRectCornerTopLeft = 1 << 0,
    UIRectCornerTopRight = 1 << 1,
    UIRectCornerBottomLeft = 1 << 2,
    UIRectCornerBottomRight = 1 << 3,
    UIRectCornerAllCorners = 0xF,
};

// The rounded rectangle over RECT with CORNERS rounded by RADIUS (the same both ways, at most half the sides).
QPainterPath roundedRectPath(const CGRect& rect, unsigned corners, CGFloat radius);
void applyCornerRadiusMaskForCorners(UIView* view, unsigned corners, CGFloat radius);
