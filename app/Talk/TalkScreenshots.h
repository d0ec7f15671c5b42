#pragma once
// Screenshots of the call screen (calling, incoming, connected, try-again, the busy alert) and of the dial pad
// (empty, a number typed), with the engine operations replaced so that no call is placed.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderTalkScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
