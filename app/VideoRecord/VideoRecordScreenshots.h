#pragma once
// Screenshots of the video message recorder (preview, recording, review), the player (downloading, paused) and
// the segmented progress bar, with the capture stand-in recording the test movie.
#include "uikit/UIKit.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderVideoRecordScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The recorder in the run over every scene, shown in WINDOW as the chat pushes it, over the capture stand-in: MADE is
// a screen a storyboard made; answers false (showing nothing) when it is not the recorder.
bool OLShowVideoRecordScene(UIViewController* made, UIWindow& window);
