#pragma once
// Screenshots of the anonymous feed: its three pages (newest, hot, the hourly list) under their segmented bar, an
// anonymous share's own page with the alias strip and its check buttons over the comment bar, and the own list.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderAnonymShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);

class AnonymFilterShareViewController;
// Puts the fixture's newest posts on the newest page of PAGES, their pictures drawn (the share container's shots).
void OLFillAnonymScreenshotPages(UIWindow& window, AnonymFilterShareViewController* pages);
