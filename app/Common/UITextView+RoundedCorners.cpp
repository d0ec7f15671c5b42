/*
 * Sets border width, corner radius and colour together on each call, so switching off overwrites
 * everything switching on set.
 */
#include "UITextView+RoundedCorners.h"

void setRoundedCorners(UIView* textView, bool rounded)
{
    if (!textView)
        return;
    CALayer* layer = textView->layer();
    layer->setBorderWidth(rounded ? 1 : 0);
    layer->setCornerRadius(rounded ? 8 : 0);
    layer->setBorderColor(rounded ? UIColor::grayColor() : UIColor::blackColor());
}
