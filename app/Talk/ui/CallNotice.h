#pragma once
// The dark card of a passing notice on the call screens ("麦克风已关闭", "对方换人"...): a line of text, with an
// icon above it when one is named. The caller places the card and takes it away.
#include "uikit/UIKit.h"

namespace CallNotice {

// The call screen's notice: 140 × 90 points, the icon ICON over the text.
UIView* makeWithIcon(const QString& icon, const QString& text);
// A notice of SIZE whose text fills it (random calls).
UIView* makeText(const QString& text, const CGSize& size);

} // namespace CallNotice
