#pragma once
// UIImageView(Indicator): web pictures with a spinning indicator in the middle of the view while they load and,
// when the load ends without a picture, a light gray tile with the failed picture fitted into it, 5 points from
// the tighter edges. The forms without options ask again for addresses that failed before (UIWebImageRetryFailed).
// Pictures are cached in memory and in "WebImages" of the logged-in user's folder (memory only without a user).
#include "uikit/UIKit.h"

// Where the failed picture of size PICTURE is drawn on a tile of size VIEW. A view or picture without area, or a
// view too small for the margins, gives an empty rectangle: the tile is then plain gray.
CGRect failedImageRect(const CGSize& view, const CGSize& picture);
UIImage createFailedImage(const CGSize& view, const UIImage& failed);
// createFailedImage: the tile for VIEW's bounds.
UIImage createFailedImage(const UIImageView* view, const UIImage& failed);

// The shared failed picture (resource "failedImage"), loaded on first use and kept.
UIImage sharedFailedImage();
// Points the web image cache's disk folder at the logged-in user's folder (once; later calls do nothing).
void OLInstallWebImageCache();

void setImageWithURL(UIImageView* view, const QUrl& url, UIActivityIndicatorViewStyle style);
void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, UIActivityIndicatorViewStyle style);
void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIActivityIndicatorViewStyle style);
void setImageWithURL(UIImageView* view, const QUrl& url, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style);
void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, UIWebImageCompleted completed,
                     UIActivityIndicatorViewStyle style);
void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIWebImageCompleted completed, UIActivityIndicatorViewStyle style);
void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIWebImageProgress progress, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style);
// The full form: when no picture comes the view shows the tile of FAILED_IMAGE (plain gray when it is null).
void setImageWithURL(UIImageView* view, const QUrl& url, const UIImage& placeholder, unsigned options,
                     UIWebImageProgress progress, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style,
                     const UIImage& failedImage);
// No placeholder and no failed tile: a failed load only removes the indicator.
void setImageForShowWithURL(UIImageView* view, const QUrl& url, UIWebImageCompleted completed, UIActivityIndicatorViewStyle style);

// The indicator attached to the view (held by it; a subview once the queued step has added it).
UIActivityIndicatorView* activityIndicator(const UIImageView* view);
void setActivityIndicator(UIImageView* view, UIActivityIndicatorView* indicator);
void addActivityIndicatorWithStyle(UIImageView* view, UIActivityIndicatorViewStyle style);
void updateActivityIndicatorFrame(UIImageView* view);
void removeActivityIndicator(UIImageView* view);
