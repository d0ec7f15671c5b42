#pragma once
// Screenshots of the picture explorer over an anonymous channel of picture shares (our drawings): with its bars
// shown, with them hidden after a tap, and on a picture that failed to load.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. Needs the registry's managers (the
// demo user signed in); the window's root changes.
int OLRenderPictureExplorerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
