/*
 * Builds a rounded-rectangle path with a choice of corners and installs it as a view's layer mask.
 */
#include "UIView+CornerRadiusWithCorners.h"

QPainterPath roundedRectPath(const CGRect& rect, unsigned corners, CGFloat radius)
{
    // Half the shorter side is the limit, so that neighbouring arcs cannot overlap: 100 x 40 with
    // radius 30 gives 20, and a negative radius gives 0.
    const CGFloat r = qMax<CGFloat>(0, qMin(radius, qMin(rect.width(), rect.height()) / 2));
    const CGFloat l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    QPainterPath path;
    const CGFloat tl = (corners & UIRectCornerTopLeft) ? r : 0;
    const CGFloat tr = (corners & UIRectCornerTopRight) ? r : 0;
    const CGFloat br = (corners & UIRectCornerBottomRight) ? r : 0;
    const CGFloat bl = (corners & UIRectCornerBottomLeft) ? r : 0;
    path.moveTo(l + tl, t);
    path.lineTo(rt - tr, t);
    // Qt counts angles anticlockwise from three o'clock, so 90 with a sweep of -90 runs clockwise
    // from the top edge to the right one.
    if (tr > 0)
        path.arcTo(QRectF(rt - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rt, b - br);
    if (br > 0)
        path.arcTo(QRectF(rt - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(l + bl, b);
    if (bl > 0)
        path.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(l, t + tl);
    if (tl > 0)
        path.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void applyCornerRadiusMaskForCorners(UIView* view, unsigned corners, CGFloat radius)
{
    if (view)
        view->layer()->setMask(roundedRectPath(view->bounds(), corners, radius));
}
