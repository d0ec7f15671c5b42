#pragma once
// Screenshots of the profile, its editors, the picture wall viewer, the password change and the switch screen.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderProfileScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
