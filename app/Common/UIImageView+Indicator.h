#pragma once
// UIImageView(Indicator): the failed-picture tile shown when a web picture does not load: a light gray tile of
// the view's size with the failed picture fitted into it, 5 points from the tighter edges.
#include "uikit/UIKit.h"

// Where the failed picture of size PICTURE is drawn on a tile of size VIEW. A view or picture without area, or a
// view too small for the margins, gives an empty rectangle: the tile is then plain gray.
CGRect failedImageRect(const CGSize& view, const CGSize& picture);
UIImage createFailedImage(const CGSize& view, const UIImage& failed);
