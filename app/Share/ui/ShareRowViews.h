#pragma once
// The views every feed row builds the same way: the round portrait that reacts to a tap, the name and time
// labels, and the rich-text view of a person's text (its height unbounded: the row's layout measured it).
#include "Share/ShareStyle.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"

#include <functional>

namespace ShareRowViews {
// A portrait that runs TAPPED on a tap (while GUARD lives).
UIImageView* portrait(QObject* guard, std::function<void()> tapped);
UILabel* nameLabel();
UILabel* timeLabel();
// A text view whose link taps go to OPEN (while GUARD lives).
DTAttributedLabel* richText(QObject* guard, std::function<void(const QString&)> open);
} // namespace ShareRowViews
