#pragma once
// Screenshots of the QR screens: the own code with the portrait in its middle, and the scanner over a camera that
// shows a printed code, once with the help page of the first use and once scanning.
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes, and the
// camera is a scripted one while the scanner is shown.
int OLRenderQRCodeScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
