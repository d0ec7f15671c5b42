#pragma once
// The alias controls of a bar (the anonymous feed's comment strip, the composer's bar over the keyboard): with an
// alias, the check titled with it (its colour following its selection) and the edit button beside it in an area
// 130 wide; without one, the button "设置代号" alone in an area 90 wide. The area's right edge is the bar's.
#include "uikit/UIKit.h"

void OLLayoutAliasControls(UIView* area, UIButton* useAlias, UIButton* edit, const QString& alias, CGFloat barWidth,
                           CGFloat height);
