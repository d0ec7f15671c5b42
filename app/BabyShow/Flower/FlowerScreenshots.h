#pragma once
// The flowers history's screenshots: the received and sent lists, both empty tips and the sort sheet.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderFlowerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
