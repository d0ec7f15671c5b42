#pragma once
// Screenshots of the call screen (calling, incoming, connected, try-again, the busy alert) and of the dial pad
// (empty, a number typed), with the engine operations replaced so that no call is placed. Where a camera and a
// renderer would draw, the scenes show drawn pictures in their place (resources/images/TalkVideo*.svg), and the
// dial pad lists the people of a few call records of the demo family.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderTalkScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);

// Shows the storyboards' call scenes as their openers hand them: the call screen placing a video call to the demo
// user's father, the dial pad over its call records. False for any other screen MADE.
bool OLShowTalkScene(UIViewController* made, UIWindow& window);
