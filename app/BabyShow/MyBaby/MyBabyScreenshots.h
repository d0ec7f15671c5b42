#pragma once
// The screenshots of the user's own contest entries (baby show in each review state, hot mom), the activity and
// tactics pages and the invitation list over an address book of the demo user's family.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderMyBabyScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
