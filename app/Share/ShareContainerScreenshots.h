#pragma once
// Screenshots of the share world's pages with the demo family's data: the share container on each tab with its
// badges, the message box full and empty, the found page, the new-comments list (unread, then all) and the
// anonymous feed's two filter panels. With a service the container's anonymous tab shows the service's own
// anonymous feed for the signed-in demo user (its fixture posts under their aliases, with read counts).
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderShareContainerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);

// The container on its anonymous tab over what the service lists for the signed-in user; 0 when nothing came.
int OLRenderServiceShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
