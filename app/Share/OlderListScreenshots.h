#pragma once
// Screenshots of the older share list: empty (its tip), its rows (the family feed fixture's text, picture and video
// posts under the new-comments tip and the banner) and one share's detail layout with its comment bar.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderOlderListScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
