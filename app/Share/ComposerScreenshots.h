#pragma once
// Screenshots of the share composer: text with the emoticon panel and the alias bar, nine pictures, three with the
// add tile, a forward; the alias popup; the new-share button panel folded and open; the album picker.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderComposerScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
