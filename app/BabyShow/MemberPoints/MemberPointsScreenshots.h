#pragma once
// The member points screens' screenshots: the history (full, empty, with the invite-code panel) and the invite-code
// entry (empty and filled).
#include "uikit/UIKit.h"

#include <functional>

int OLRenderMemberPointsScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
