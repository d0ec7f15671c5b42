#pragma once
// Screenshots of the discover page: the list, the grid with an item masked, and the filter panel open; over a fixed
// list of people, or over the people a discover manager fetched.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

class OLDiscoverManagerDelegate;

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes. PEOPLE (the
// registry's discover manager of a signed-in user, say) is asked for the first page; without it a fixed page of
// 36 people is shown.
int OLRenderDiscoverScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save,
                                OLDiscoverManagerDelegate* people = nullptr);
// The discover page in the run over every scene, shown in WINDOW over the fixed page of people: MADE is a screen a
// storyboard made; answers false (showing nothing) when it is not the discover page.
bool OLShowDiscoverScene(UIViewController* made, UIWindow& window);
