#pragma once
// The look of the picture explorer: black pages, a grey page with the failure picture for a picture that did not
// load, and the bars over the pictures (the top bar with back and share, the share's text, the bottom bar with
// praise, comment and detail).
#include "Common/OLStyle.h"

namespace PictureExplorerStyle {

inline UIColor pageBackground() { return UIColor::blackColor(); }
inline UIColor failedPageBackground() { return UIColor::colorWithRed(0.88235, 0.88235, 0.88235, 1); }
// The failure picture: a centred square of half the page's width.
inline CGRect failedImageFrame(const CGSize& page)
{
    const CGFloat side = page.width() * 0.5;
    return CGRectMake((page.width() - side) * 0.5, (page.height() - side) * 0.5, side, side);
}
inline constexpr CGFloat kMaximumZoom = 2.0;

inline constexpr CGFloat kTopBarHeight = 64;
inline constexpr CGFloat kBottomBarHeight = 44;
inline constexpr CGFloat kDescriptionHeight = 60;
inline constexpr CGFloat kDescriptionAlpha = 0.8;
inline constexpr double kBarsAnimation = 0.3;
inline UIColor barBackground() { return UIColor::fromRgbF(0, 0, 0, 0.6); }
inline UIColor descriptionBackground() { return UIColor::blackColor(); }
inline UIColor descriptionText() { return UIColor::whiteColor(); }
inline UIFont descriptionFont() { return OLType::font(OLType::kFootnote); }
inline UIColor buttonTitle() { return UIColor::whiteColor(); }
inline UIFont buttonFont() { return OLType::font(OLType::kFootnote); }
inline CGRect backButtonFrame() { return CGRectMake(0, 20, 44, 44); }
inline CGRect shareButtonFrame(CGFloat width) { return CGRectMake(width - 44, 20, 44, 44); }
// The bottom bar's buttons: praise and comment from the left, detail at the right.
inline CGRect praiseButtonFrame() { return CGRectMake(OLSpacing::kMargin, 0, 80, kBottomBarHeight); }
inline CGRect commentButtonFrame() { return CGRectMake(OLSpacing::kMargin + 90, 0, 80, kBottomBarHeight); }
inline CGRect detailButtonFrame(CGFloat width) { return CGRectMake(width - 60 - OLSpacing::kMargin, 0, 60, kBottomBarHeight); }
inline CGRect descriptionLabelFrame(CGFloat width)
{
    return CGRectMake(OLSpacing::kMargin, 5, width - 2 * OLSpacing::kMargin, kDescriptionHeight - 10);
}
// The mask over the pictures while older shares load after the user hit the end.
inline UIColor loadingMask() { return OLPalette::dimming(); }

} // namespace PictureExplorerStyle
