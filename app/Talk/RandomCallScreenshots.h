#pragma once
// Screenshots of random-call mode (matching, connecting, connected, the video invitation) with a recorded pool
// and engine and one demo person as the peer, so that no request or call leaves the process.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderRandomCallScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
