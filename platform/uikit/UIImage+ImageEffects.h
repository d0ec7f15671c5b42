#pragma once
// UIImage(ImageEffects): a frosted copy of a picture, as a blurred side bar or a header background shows it.
// The picture is shrunk first and blurred small (three box passes, close to a Gaussian), so the work does not grow
// with the radius (bench_uikit measures a full screen beside QGraphicsBlurEffect); the result keeps the picture's
// size in points (to within a shrunk pixel: its scale is the width's) and is smoothed again when drawn larger.
#include "UIColor.h"
#include "UIImage.h"

// RADIUS in points: about the standard deviation of the blur; 0 or less copies the picture. TINT is laid over the
// blurred picture (a clear tint lays nothing). A null picture gives a null picture.
UIImage UIImageApplyBlur(const UIImage& image, CGFloat radius, const UIColor& tint = UIColor::clearColor());
