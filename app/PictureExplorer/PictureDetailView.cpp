/*
 * Builds one explorer page: a zooming scroll view with the picture on top of a hidden failure
 * picture. Loading starts in the constructor and ends in a callback that acts only on failure.
 * Gestures on the picture go to a weakly held delegate, together with the page and picture numbers
 * the owner has set.
 */
#include "PictureExplorer/PictureDetailView.h"

#include "Common/UIImageView+Indicator.h"
#include "PictureExplorer/PictureExplorerStyle.h"

#include <QPointer>

PictureDetailView::PictureDetailView(const QString& url, const UIImage& placeholder, const CGRect& frame)
    : UIScrollView(frame), m_url(url), m_placeholder(placeholder)
{
    setBackgroundColor(PictureExplorerStyle::pageBackground());
    setDelegate(this);
    setMinimumZoomScale(1.0);
    setMaximumZoomScale(PictureExplorerStyle::kMaximumZoom);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);

    imgViewFailed = new UIImageView(PictureExplorerStyle::failedImageFrame(frame.size()));
    imgViewFailed->setImage(UIImage::imageNamed(QStringLiteral("failedImage")));
    imgViewFailed->setContentMode(UIViewContentModeScaleAspectFit);
    imgViewFailed->setUserInteractionEnabled(false);
    imgViewFailed->setHidden(true);
    addSubview(imgViewFailed);

    imgView = new UIImageView(bounds());
    imgView->setContentMode(UIViewContentModeScaleAspectFit);
    imgView->setUserInteractionEnabled(true);
    // A long press passes through several states; acting on Began alone reports it once, while the
    // finger is still down.
    auto* hold = new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* g) {
        if (g->state() != UIGestureRecognizerStateBegan)
            return;
        if (PictureExplorerDelegate* d = m_picDelegate.get())
            d->onLongPressWithPageIndex(pageIndex, pageTotal, picIndex, picTotal, imgView->image());
    });
    imgView->addGestureRecognizer(new UITapGestureRecognizer(this, [this, hold](UIGestureRecognizer*) {
        // The finger lifted after a long press ends the press, not a tap.
        if (hold->state() != UIGestureRecognizerStatePossible)
            return;
        if (PictureExplorerDelegate* d = m_picDelegate.get())
            d->onTapPictureWithPageIndex(pageIndex, pageTotal, picIndex, picTotal);
    }));
    imgView->addGestureRecognizer(hold);
    addSubview(imgView);

    // The pager may delete this page before the load ends. The QPointer is then null, and the
    // callback returns without touching a dead view.
    QPointer<PictureDetailView> self(this);
    setImageForShowWithURL(imgView, m_url, [self](const UIImage& image, const QString&, UIImageCacheType) {
        if (!self || !image.isNull())
            return;
        self->imgViewFailed->setHidden(false);
        self->setBackgroundColor(PictureExplorerStyle::failedPageBackground());
    }, UIActivityIndicatorViewStyleWhiteLarge);
}

void PictureDetailView::setPageFrame(const CGRect& frame)
{
    // Zoom goes back to 1 first, so that the new frame and content size are set on an unscaled
    // picture.
    resumeToDefaultPosAndSize();
    setFrame(frame);
    imgView->setFrame(bounds());
    setContentSize(frame.size());
    imgViewFailed->setFrame(PictureExplorerStyle::failedImageFrame(frame.size()));
}

// Runs at each zoom step, to keep a picture smaller than the page in its middle.
void PictureDetailView::scrollViewDidZoom(UIScrollView*) { centerZoomingView(imgView); }
