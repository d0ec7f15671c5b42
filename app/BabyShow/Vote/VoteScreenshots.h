#pragma once
// Swipe voting's screenshots: the stack at rest and mid-drag with its badge, the exhausted tip, the first-use
// overlay and the card's three decoration sets.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderVoteScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
