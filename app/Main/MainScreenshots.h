#pragma once
// Screenshots of the home and tab screens: the home screen on its share and family pages, the 3G warning before a
// call, and the tab screen with its profile bar and with its connection bar.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderMainScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                            const std::function<bool(UIView*, const QString& name)>& save);
