#pragma once
// Screenshots of the relationship screens around the graph, for the signed-in demo user: the own relation list
// (televisions first) and a relative's list, the no-family tip, both sides of the graph and list switch, the
// family panel's four pages and the panel on a 320 × 480 screen.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderRelationshipScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
