#pragma once
// UIScrollView: content offset (the bounds origin), content size and inset, wheel and drag scrolling through
// QScroller (kinetic, with paging as snap positions), animated offsets and zooming of one content view.
#include "UIView.h"
#include "UIWeak.h"

class UIScrollView;
class QVariantAnimation;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) {}
    virtual void scrollViewWillBeginDragging(UIScrollView*) {}
    virtual void scrollViewDidEndDragging(UIScrollView*, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView*) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView*) {}
    virtual UIView* viewForZoomingInScrollView(UIScrollView*) { return nullptr; }
    virtual void scrollViewDidZoom(UIScrollView*) {}
};

class UIScrollView : public UIView {
    Q_OBJECT
public:
    explicit UIScrollView(const CGRect& frame = CGRectZero);
    ~UIScrollView() override;

    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(const CGSize& size);
    CGPoint contentOffset() const { return bounds().topLeft(); }
    void setContentOffset(const CGPoint& offset);
    void setContentOffset(const CGPoint& offset, bool animated);
    UIEdgeInsets contentInset() const { return m_inset; }
    void setContentInset(const UIEdgeInsets& inset);
    void scrollRectToVisible(const CGRect& rect, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p);
    bool bounces() const { return m_bounces; }
    void setBounces(bool b) { m_bounces = b; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    // Pulled past its top or bottom even when its content fits (a table's pull-to-refresh on few rows).
    void setAlwaysBounceVertical(bool b);
    bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool s) { m_showsV = s; }
    bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool s) { m_showsH = s; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool s) { m_scrollsToTop = s; }

    CGFloat zoomScale() const { return m_zoom; }
    void setZoomScale(CGFloat scale);
    void setZoomScale(CGFloat scale, bool animated);
    // Keeps VIEW (the zooming view) in the middle of the bounds along each axis on which it is smaller than they are.
    void centerZoomingView(UIView* view) const;
    CGFloat minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(CGFloat s) { m_minZoom = s; }
    CGFloat maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(CGFloat s) { m_maxZoom = s; }

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool isTracking() const { return m_dragging; }

    UIScrollViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UIScrollViewDelegate* d) { m_delegate.set(d); }

    // The largest offset the content allows (never below the smallest).
    CGPoint maximumContentOffset() const;
    CGPoint minimumContentOffset() const;

protected:
    bool event(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void setFrame(const CGRect& frame) override;
    // Called after every change of the offset, before the delegate hears of it (tables place their rows here).
    virtual void contentOffsetChanged() {}
    virtual UIScrollViewDelegate* scrollDelegate() const { return m_delegate.get(); }

private:
    void updateSnapPositions();
    CGPoint clamp(const CGPoint& p) const;
    CGSize m_contentSize;
    UIEdgeInsets m_inset;
    bool m_scrollEnabled = true;
    bool m_paging = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_showsV = true, m_showsH = true, m_scrollsToTop = true;
    bool m_dragging = false, m_decelerating = false;
    CGFloat m_zoom = 1, m_minZoom = 1, m_maxZoom = 1;
    CGSize m_zoomBase;
    UIWeak<UIScrollViewDelegate> m_delegate;
    QVariantAnimation* m_offsetAnim = nullptr;
};
