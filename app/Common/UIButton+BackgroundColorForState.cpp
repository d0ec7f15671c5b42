/*
 * Fills a small temporary image context with the colour and hands the picture to the button; a
 * null button is ignored.
 */
#include "UIButton+BackgroundColorForState.h"

#include <QPainter>

void setBackgroundColor(UIButton* button, const UIColor& color, unsigned state)
{
    if (!button)
        return;
    UIGraphicsBeginImageContextWithOptions(CGSize(2, 2), false, 0);
    UIGraphicsGetCurrentContext()->fillRect(QRectF(0, 0, 2, 2), color);
    const UIImage image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    button->setBackgroundImage(image, state);
}
