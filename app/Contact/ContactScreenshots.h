#pragma once
// Screenshots of the contact list: its sections with the index and the entry bar, the network tip over the search
// bar, and a search in progress. The people are the signed-in user's relatives when a service gave a list long
// enough to fill the index (the demo user's forty fixture relatives), else a fixed family.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderContactScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The screens that add people and name relations: the number search, the address book's sections, the relation
// list, the role list, the typed relation, the relation-confirm pop-up over an account page and the remark page.
int OLRenderContactAddScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
