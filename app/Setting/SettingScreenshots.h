#pragma once
// Screenshots of the settings screens: the television list with nobody bound, the ways of binding and the binding
// form with a scanned account; the settings, Me, profile, account settings, list, about and reminder pages and the
// side menu over the home screen (a demo user stands in for the account while the account manager runs).
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes, and the account
// manager's account is the demo user's while the pages render.
int OLRenderSettingScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                               const std::function<bool(UIView*, const QString& name)>& save);
