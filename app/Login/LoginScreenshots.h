#pragma once
// Screenshots of the entry and login screens in the states a user meets them: the entry view and the welcome
// pages as the window's root, a refused password on the login screen, and the login pop-up over the home screen.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderLoginScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                             const std::function<bool(UIView*, const QString& name)>& save);

// The picture-code scene as the login screen opens it: pushed with the picture of a code the service drew for it
// (false when MADE is another screen or no service answers, and the scene is drawn as any other).
bool OLShowLoginScene(UIViewController* made, UIWindow& window);
