#pragma once
// A row of text buttons along the foot of the call screen (accept and reject, return / dial / try again,
// return and invite): rounded fills, paler when pressed and when disabled, laid side by side.
#include "uikit/UIKit.h"

namespace CallButtonRow {

// A white-titled button on FILL, added to ROW.
UIButton* addButton(UIView* row, const QString& title, const UIColor& fill);
// Lays the shown BUTTONS out side by side across a row of width W and height H, 10 points apart and from the
// edges.
void layout(const QList<UIButton*>& buttons, CGFloat w, CGFloat h);

} // namespace CallButtonRow
