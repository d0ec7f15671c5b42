#pragma once
// Screenshots of the discover page over a fixed list of people: the list, the grid with an item masked, and the
// filter panel open.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderDiscoverScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
