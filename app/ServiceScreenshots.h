#pragma once
// Screenshots with the service's data: signs in against a running service as the demo user that
// OL_SCREENSHOT_DEMO_MOBILE and OL_SCREENSHOT_DEMO_PASSWORD name (scripts/screenshots seeds it into devserver)
// and renders the home and tab screens, the discover page, the address-book step, the area header and the
// activity page from what the managers fetched: the user's name, portrait and area, the relatives, the group, the
// conversations and the recommended people; the share container's anonymous tab over the service's anonymous
// feed; the relationship graph over the service's family graph; the group screens over the group fixture; and the
// feed rows' gallery over the feed row fixture.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// Runs the event loop until COND holds or MS pass; answers COND. The tests' wait (oltest::waitUntil with the Qt
// event loop as its step, tests/support/ol_test_wait.h): the renderers wait on what a scene shows as a test does.
bool OLScreenshotSpinUntil(const std::function<bool()>& cond, int ms);
// Whether the environment names a demo user to sign in as.
bool OLServiceScreenshotsAsked();
// SAVE renders a view to the named PNG; answers how many were written (0 when the sign-in failed, reported on
// standard error). The window's root changes; the user stays signed in.
int OLRenderServiceScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                               const std::function<bool(UIView*, const QString& name)>& save);
