#pragma once
// Our drawings as the service's pictures, for the screenshots: a drawing rendered to PNG and put in the web picture
// cache under a web address, so that a screen that loads that address shows it (the address is never asked).
#include "uikit/UIKit.h"

// The address of DRAWING (a picture of resources/images) rendered at SIZE; an address that fails to load when the
// cache has no folder.
QString OLServedScreenshotPicture(const QString& drawing, const CGSize& size);
