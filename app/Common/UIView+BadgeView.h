#pragma once
// UIView(BadgeView): one badge per view, the subview with the tag 1000. A nil text or "0" removes it; another
// text shows it (created with the alignment given, 1 top right by default; an existing badge keeps its own).
// Alignments: 0 top left, 1 top right, 2 top centre, 3 centre left, 4 centre right, 5 bottom left,
// 6 bottom right, 7 bottom centre, 8 centre.
#include "uikit/UIKit.h"

inline constexpr NSInteger kBadgeViewTag = 1000;

UIBadgeView* badgeView(const UIView* view);
void setBadgeValue(UIView* view, const QString& text);
void setBadgeValue(UIView* view, const QString& text, int alignment);
void setBadgeValue(UIView* view, const QString& text, int alignment, const CGPoint& offset);
void setBadgeAlignment(UIView* view, int alignment);
