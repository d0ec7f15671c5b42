#pragma once
// One page of the picture explorer: a zoomable view (1 to 2) that loads one picture by address with the large
// white indicator while it loads; a picture that does not come leaves the page grey with the failure picture in
// its middle. Taps and long presses go to the page's delegate with the page's place.
#include "PictureExplorer/PictureExplorerDelegate.h"
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

#include <QUrl>

class PictureDetailView : public UIScrollView, public UIScrollViewDelegate {
    Q_OBJECT
public:
    PictureDetailView(const QString& url, const UIImage& placeholder, const CGRect& frame);

    void resumeToDefaultPosAndSize() { setZoomScale(1.0, false); }
    // Moves the page to FRAME (the explorer's size changed), back at zoom 1.
    void setPageFrame(const CGRect& frame);
    // The loaded picture, or null.
    UIImage getCurrentImage() const { return imgView->image(); }
    const QUrl& url() const { return m_url; }
    bool failed() const { return !imgViewFailed->isHidden(); }

    unsigned pageIndex = 0, pageTotal = 0, picIndex = 0, picTotal = 0;
    void setPicDelegate(PictureExplorerDelegate* d) { m_picDelegate.set(d); }

    UIView* viewForZoomingInScrollView(UIScrollView*) override { return imgView; }
    void scrollViewDidZoom(UIScrollView*) override;

    UIImageView* imgView = nullptr;
    UIImageView* imgViewFailed = nullptr;

private:
    QUrl m_url;
    UIImage m_placeholder;
    UIWeak<PictureExplorerDelegate> m_picDelegate;
};
