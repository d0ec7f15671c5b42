#pragma once
// Screenshots of the share world's pages with the demo family's data: the share container on each tab with its
// badges, the message box full and empty, the found page, the new-comments list (unread, then all) and the
// anonymous feed's two filter panels.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderShareContainerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
