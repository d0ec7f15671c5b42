#pragma once
// Screenshots of the web page, the address-book step and the area header. The web page is the one the setting
// OL_SCREENSHOT_WEB_PAGE names (scripts/screenshots points it at devserver's activity page); without it, or when
// the page does not load in time, it is left out.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

int OLRenderWebScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                           const std::function<bool(UIView*, const QString& name)>& save);
// The in-app page in the run over every scene, shown in WINDOW with the page OL_SCREENSHOT_WEB_PAGE names, else with
// a local page of ours (resources/web/sample.html): MADE is a screen a storyboard made; answers false (showing
// nothing) when it is not the in-app page.
bool OLShowWebScene(UIViewController* made, UIWindow& window);
