#pragma once
// Screenshots of the contest pages and of one user's shares by day, over devserver's contest fixture
// (devserver/fixtures/contests.json): the baby-show entrant's album and an entry's page with the vote overlay, the
// same for the hot-mom entrant (the own album with its photo button), and a relative's and the own share list (the
// publish menu open).
#include "uikit/UIKit.h"

#include <functional>

class OrvaleFaceAppDelegate;

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes; DELEGATE shows
// the waiting overlay.
int OLRenderAlbumScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                             const std::function<bool(UIView*, const QString& name)>& save);
