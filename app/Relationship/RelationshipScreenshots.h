#pragma once
// Screenshots of the relationship screen over a fixed family graph (the one devserver's family-graph fixture
// seeds: eight relatives and a television, their own relatives, a chain nine steps deep): the opening halfway, the
// own ring with the family group's badge, another user's ring, a walk halfway, the axis at level 7, and the menu
// with calls enabled and disabled. The directors run on the stepped layer clock.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
