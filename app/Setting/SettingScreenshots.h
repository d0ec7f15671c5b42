#pragma once
// Screenshots of the settings screens built so far: the television list with nobody bound, the ways of binding and
// the binding form with a scanned account.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderSettingScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
