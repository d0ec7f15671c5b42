#pragma once
// What the process entry does, shared with the screenshot renderer and the first-screen benchmark.
#include "OrvaleFaceAppDelegate.h"

// The look every screen starts from: the CJK system font and the resource folders.
void OLSetUpApplicationLook();
// Registers the storyboards, installs the delegate and its window with the main storyboard's first screen
// (the login storyboard's initial scene), launches and shows the window. The delegate owns the window.
OrvaleFaceAppDelegate* OLStartApplication(const QVariantMap& launchOptions);
// Renders every registered scene and a few shell states offscreen, one PNG each, into FOLDER; returns the count.
int OLRenderScreenshots(const QString& folder);
