#pragma once
// The contest lists' screenshots: the four baby-show grids (the ranking with medals and "第4名") under the banner,
// the hot-mom tab's pages, the children screen with its banner shown and slid up, and the filter panel.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderContestScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
