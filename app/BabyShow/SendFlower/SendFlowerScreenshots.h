#pragma once
// The contest flowers' screenshots: the send-flowers panel over a contest screen, an entry's received flowers
// with their total and the user's sent hot-mom flowers.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderSendFlowerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
