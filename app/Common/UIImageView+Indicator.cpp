#include "UIImageView+Indicator.h"

#include <QPainter>

CGRect failedImageRect(const CGSize& view, const CGSize& picture)
{
    const CGFloat w = view.width(), h = view.height();
    const CGFloat pw = picture.width(), ph = picture.height();
    if (!(w > 0 && h > 0 && pw > 0 && ph > 0))
        return CGRectZero;
    CGFloat dw, dh;
    if (w > h) {
        dh = h - 10;
        dw = dh * pw / ph;
    } else {
        dw = w - 10;
        dh = dw * ph / pw;
    }
    if (!(dw > 0 && dh > 0))
        return CGRectZero;
    return CGRect((w - dw) / 2, (h - dh) / 2, dw, dh);
}

UIImage createFailedImage(const CGSize& view, const UIImage& failed)
{
    if (!(view.width() > 0 && view.height() > 0))
        return {};
    UIGraphicsBeginImageContextWithOptions(view, true, 0);
    QPainter* p = UIGraphicsGetCurrentContext();
    p->fillRect(QRectF(QPointF(0, 0), view), UIColor::lightGrayColor());
    const CGRect r = failedImageRect(view, failed.size());
    if (!r.isEmpty())
        failed.drawInRect(p, r);
    UIImage out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
}
