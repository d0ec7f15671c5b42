#pragma once
// Where a local notification delivered while the application is not active is also shown (the desktop's own
// notifications). Unset: only the application delegate hears of it. Main thread.
#include "UIApplication.h"

#include <functional>

using UIDesktopNotifier = std::function<void(const UILocalNotificationPtr&)>;
void UIApplicationSetDesktopNotifier(UIDesktopNotifier notifier);
