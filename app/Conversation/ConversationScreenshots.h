#pragma once
// Screenshots of the conversations tab over a fixed list (every summary kind, badges, the greeting count), the
// surprise picker over the application's stickers and the festive group, and each festive surprise half way.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderConversationScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
