#pragma once
// Screenshots of the relationship screens. Over the family graph the service's fixture seeded for a user of its own
// (eight relatives and a television, their own relatives with their drawn portraits, a chain nine steps deep; that
// user stands for the signed-in one), read from the service: the opening halfway, the opening behind the loading
// mask, the own ring with the family group's badge, another user's ring, a walk halfway, the axis at level 7, and
// the menu with calls enabled and disabled and in its pop-up form (the directors run on the stepped layer clock).
// For the signed-in demo user: the own relation list (televisions first) and a relative's list, the no-family tip,
// both sides of the graph and list switch, the family panel's four pages and the panel on a 320 × 480 screen.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The graph's shots, signed in against the service: the family graph that OL_SCREENSHOT_FAMILY_GRAPH_USER (the
// graph's user) and OL_SCREENSHOT_FAMILY_GRAPH (the seeding's answer) name (scripts/screenshots seeds it).
int OLRenderServiceRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
