#pragma once
// Screenshots of the family feed: the feed empty (its tip) and full (relatives' posts with pictures, praise and
// comments under the banner slot), the comment bar answering a relative's comment, and a family share's own page.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderFamilyShareScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);

// Once the loads of the fixtures' addresses have failed: our drawings in the pictures of PAGE's share rows, the
// default portraits in their portraits.
void OLDressFeedPictures(UIView* page);
