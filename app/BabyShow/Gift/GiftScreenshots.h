#pragma once
// The gift screens' screenshots: the catalogue, its overlay, the send screen, my gifts (received, sent, the detail
// overlay), over devserver's catalogue and the rewards fixture's gifts.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderGiftScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
