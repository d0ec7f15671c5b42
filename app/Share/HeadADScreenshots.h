#pragma once
// Screenshots of the header above the feed lists: the family feed's banners (our drawings, paged) with the unread
// bar under them, at the screen's width.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. Needs the registry's managers (the
// demo user signed in); the window's root changes.
int OLRenderHeadADScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
