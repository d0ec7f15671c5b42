#pragma once
// Screenshots of the profile (the own page and its wall in edit mode, a relative's and a stranger's page), its
// editors, the picture wall viewer, the password change and the switch screen. The own and the relative's pages
// need the demo user signed in (OLSignInScreenshotUser); without it they are left out.
#include "Manager/Model/OLPicWall.h"
#include "uikit/UIKit.h"

#include <functional>

int OLRenderProfileScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The demo user's picture wall: six small scenes painted into FOLDER, which must outlive their use.
OLPicWallList OLScreenshotPictureWall(const QString& folder);
