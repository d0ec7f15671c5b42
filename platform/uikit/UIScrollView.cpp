/*
 * Scrolls content by moving the origin of the view's bounds to the content offset. Drags go
 * through Qt's QScroller: it asks for the range with a ScrollPrepare event and then sends Scroll
 * events, which end in setContentOffset(), while its state changes become the delegate's drag and
 * deceleration calls. The wheel and animated offsets move the same bounds without the scroller.
 * Content size, insets and frame give the range that clamp() applies; setContentOffset() does not
 * clamp, so that a bounce can go past the ends.
 */
#include "UIScrollView.h"

#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QPointer>
#include <cmath>

UIScrollView::UIScrollView(const CGRect& frame) : UIView(frame)
{
    setClipsToBounds(true);
    QScroller::grabGesture(this, QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(this)->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.5);
    // The press reaches the view under the finger at once (a row sees a sideways swipe from its start); the
    // scroller takes over only once the finger has moved along an axis the view scrolls.
    props.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    // Content can be pulled past an end only along an axis that has something to scroll;
    // setAlwaysBounceVertical() changes this for the vertical one.
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootWhenScrollable);
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootWhenScrollable);
    QScroller::scroller(this)->setScrollerProperties(props);
    connect(QScroller::scroller(this), &QScroller::stateChanged, this, [this](QScroller::State s) {
        QPointer<UIScrollView> self(this);
        if (s == QScroller::Dragging && !m_dragging) {
            m_dragging = true;
            if (auto* d = scrollDelegate())
                d->scrollViewWillBeginDragging(this);
        } else if (s == QScroller::Scrolling) {
            if (m_dragging) {
                m_dragging = false;
                m_decelerating = true;
                if (auto* d = scrollDelegate())
                    d->scrollViewDidEndDragging(this, true);
            }
        } else if (s == QScroller::Inactive) {
            // The flags are read and cleared before the delegate hears of it, so its calls find
            // the view at rest. The delegate may delete the view in the first call, hence the test
            // of self before the second.
            const bool wasDragging = m_dragging;
            const bool wasDecelerating = m_decelerating;
            m_dragging = m_decelerating = false;
            if (wasDragging)
                if (auto* d = scrollDelegate())
                    d->scrollViewDidEndDragging(this, false);
            if (self && wasDecelerating)
                if (auto* d = scrollDelegate())
                    d->scrollViewDidEndDecelerating(this);
        }
    });
}

UIScrollView::~UIScrollView() { QScroller::ungrabGesture(this); }

namespace {
// The scroller learns the content's range when a finger goes down; a range changed while it is held or the content
// still moves (a row that takes its height once its picture has loaded) is told to it again, so that a drag goes on
// over the new content at full speed and a release comes to rest at the new end, not the old one.
void tellScrollerOfNewRange(UIScrollView* view)
{
    QScroller* s = QScroller::scroller(view);
    if (s->state() != QScroller::Inactive)
        s->resendPrepareEvent();
}
} // namespace

void UIScrollView::setContentSize(const CGSize& size)
{
    // Compared before the size is overwritten, as only a real change is told to the scroller. The
    // offset is left alone here; code that shrinks the content clamps it afterwards, as
    // setZoomScale() does.
    const bool changed = size != m_contentSize;
    m_contentSize = size;
    updateSnapPositions();
    if (changed)
        tellScrollerOfNewRange(this);
}

void UIScrollView::setContentInset(const UIEdgeInsets& inset)
{
    const bool changed = inset != m_inset;
    m_inset = inset;
    // The inset moves the ends of the range, so the offset is brought back inside; this also stops
    // a running offset animation.
    setContentOffset(clamp(contentOffset()));
    if (changed)
        tellScrollerOfNewRange(this);
}

// Insets extend the range before the content's origin: a top inset of 20 makes the least y offset
// -20.
CGPoint UIScrollView::minimumContentOffset() const { return CGPoint(-m_inset.left, -m_inset.top); }

CGPoint UIScrollView::maximumContentOffset() const
{
    // The maximum never falls below the minimum, so content shorter than the frame has nowhere to
    // scroll and clamp() gets ordered limits. Content 1000 high with a bottom inset of 20 in a
    // 667-point frame gives 353.
    const CGPoint mn = minimumContentOffset();
    return CGPoint(qMax(mn.x(), m_contentSize.width() + m_inset.right - frame().width()),
                   qMax(mn.y(), m_contentSize.height() + m_inset.bottom - frame().height()));
}

CGPoint UIScrollView::clamp(const CGPoint& p) const
{
    const CGPoint mn = minimumContentOffset(), mx = maximumContentOffset();
    return CGPoint(qBound(mn.x(), p.x(), mx.x()), qBound(mn.y(), p.y(), mx.y()));
}

void UIScrollView::setContentOffset(const CGPoint& offset)
{
    // A directly set offset wins over a running animation. Stopped before its end, that animation
    // does not emit finished(), so the delegate gets no end call for it.
    if (m_offsetAnim) {
        m_offsetAnim->stop();
        m_offsetAnim->deleteLater();
        m_offsetAnim = nullptr;
    }
    const bool changed = offset != contentOffset();
    // The bounds are set and contentOffsetChanged() runs even for an equal offset; only the
    // delegate call needs a real change.
    setBounds(CGRect(offset, frame().size()));
    contentOffsetChanged();
    if (changed)
        if (auto* d = scrollDelegate())
            d->scrollViewDidScroll(this);
}

void UIScrollView::setContentOffset(const CGPoint& offset, bool animated)
{
    if (!animated || UIView::animationsCompleteImmediately() || !UIView::areAnimationsEnabled()) {
        setContentOffset(offset);
        // A caller that asked for an animation still gets its end call when the jump is immediate,
        // so code waiting for it goes on.
        if (animated)
            if (auto* d = scrollDelegate())
                d->scrollViewDidEndScrollingAnimation(this);
        return;
    }
    const CGPoint from = contentOffset();
    setContentOffset(from); // stops a running animation
    m_offsetAnim = new QVariantAnimation(this);
    m_offsetAnim->setDuration(300);
    m_offsetAnim->setStartValue(0.0);
    m_offsetAnim->setEndValue(1.0);
    m_offsetAnim->setEasingCurve(QEasingCurve::OutCubic);
    QVariantAnimation* anim = m_offsetAnim;
    connect(anim, &QVariantAnimation::valueChanged, this, [this, anim, from, offset](const QVariant& v) {
        // A replaced animation lives until its deferred delete; this test keeps it from moving the
        // content.
        if (m_offsetAnim != anim)
            return;
        const qreal t = v.toReal();
        // The bounds are set here directly because setContentOffset() would stop this very
        // animation.
        setBounds(CGRect(from + (offset - from) * t, frame().size()));
        contentOffsetChanged();
        if (auto* d = scrollDelegate())
            d->scrollViewDidScroll(this);
    });
    connect(anim, &QVariantAnimation::finished, this, [this, anim] {
        if (m_offsetAnim == anim) {
            // Cleared before the delegate is told, so that the delegate can start another animated
            // scroll from within the call.
            m_offsetAnim = nullptr;
            if (auto* d = scrollDelegate())
                d->scrollViewDidEndScrollingAnimation(this);
        }
        anim->deleteLater();
    });
    anim->start();
}

void UIScrollView::scrollRectToVisible(const CGRect& rect, bool animated)
{
    CGPoint o = contentOffset();
    const CGSize s = frame().size();
    // The near edges are tested last, so a rect larger than the view ends up showing its top and
    // left. At offset 0 in a 600-point height, a rect from 700 to 800 scrolls to 200.
    if (rect.bottom() > o.y() + s.height())
        o.setY(rect.bottom() - s.height());
    if (rect.top() < o.y())
        o.setY(rect.top());
    if (rect.right() > o.x() + s.width())
        o.setX(rect.right() - s.width());
    if (rect.left() < o.x())
        o.setX(rect.left());
    setContentOffset(clamp(o), animated);
}

void UIScrollView::setPagingEnabled(bool p)
{
    m_paging = p;
    updateSnapPositions();
}

void UIScrollView::setFrame(const CGRect& frame)
{
    UIView::setFrame(frame);
    updateSnapPositions();
}

void UIScrollView::updateSnapPositions()
{
    QScroller* s = QScroller::scroller(this);
    // The snap interval is the frame's size, which is why setFrame() comes through here too; an
    // empty frame gets no snapping, as its pages would have no length.
    if (!m_paging || frame().width() <= 0 || frame().height() <= 0) {
        s->setSnapPositionsX({});
        s->setSnapPositionsY({});
        return;
    }
    s->setSnapPositionsX(0, frame().width());
    s->setSnapPositionsY(0, frame().height());
}

void UIScrollView::setZoomScale(CGFloat scale) { setZoomScale(scale, false); }

void UIScrollView::centerZoomingView(UIView* view) const
{
    if (!view)
        return;
    const CGSize b = bounds().size(), c = contentSize();
    // Content smaller than the view gets half the spare room on each side: 175 in 375 gives dx 100
    // and a centre at 187.5, the middle of the view.
    const CGFloat dx = b.width() > c.width() ? (b.width() - c.width()) * 0.5 : 0;
    const CGFloat dy = b.height() > c.height() ? (b.height() - c.height()) * 0.5 : 0;
    view->setCenter(CGPoint(c.width() * 0.5 + dx, c.height() * 0.5 + dy));
}

void UIScrollView::setZoomScale(CGFloat scale, bool)
{
    // A maximum set below the minimum counts as the minimum, which keeps the limits of qBound in
    // order.
    scale = qBound(m_minZoom, scale, qMax(m_minZoom, m_maxZoom));
    UIScrollViewDelegate* d = scrollDelegate();
    UIView* zoomView = d ? d->viewForZoomingInScrollView(this) : nullptr;
    if (!zoomView) {
        m_zoom = scale;
        return;
    }
    // The size at scale 1 is taken while none is stored: a view 200 wide at zoom 2 has a base of
    // 100. Later scales multiply this base, so rounding does not build up from zoom to zoom.
    if (m_zoomBase.isEmpty())
        m_zoomBase = zoomView->frame().size() / m_zoom;
    m_zoom = scale;
    const CGSize s = m_zoomBase * scale;
    zoomView->setFrame(CGRect(zoomView->frame().topLeft(), s));
    // The size goes first because clamp() reads it: after zooming out, the old offset may lie past
    // the new end.
    setContentSize(s);
    setContentOffset(clamp(contentOffset()));
    if (d)
        d->scrollViewDidZoom(this);
}

void UIScrollView::setAlwaysBounceVertical(bool b)
{
    m_alwaysBounceVertical = b;
    QScrollerProperties props = QScroller::scroller(this)->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          b ? QScrollerProperties::OvershootAlwaysOn : QScrollerProperties::OvershootWhenScrollable);
    QScroller::scroller(this)->setScrollerProperties(props);
}

bool UIScrollView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ScrollPrepare: {
        auto* se = static_cast<QScrollPrepareEvent*>(e);
        // Refusing the prepare event keeps the scroller from starting, so a drag moves nothing
        // while scrolling is off.
        if (!m_scrollEnabled) {
            se->ignore();
            return true;
        }
        const CGPoint mn = minimumContentOffset(), mx = maximumContentOffset();
        se->setViewportSize(frame().size());
        se->setContentPosRange(QRectF(mn, mx));
        se->setContentPos(contentOffset());
        se->accept();
        return true;
    }
    case QEvent::Scroll: {
        auto* se = static_cast<QScrollEvent*>(e);
        CGPoint p = se->contentPos();
        // The content position stays within the range given above; the pull past an end comes
        // separately and is dropped when the view does not bounce.
        if (m_bounces)
            p += se->overshootDistance();
        setContentOffset(p);
        return true;
    }
    default: return UIView::event(e);
    }
}

void UIScrollView::wheelEvent(QWheelEvent* e)
{
    if (!m_scrollEnabled) {
        e->ignore();
        return;
    }
    if ((e->modifiers() & Qt::ControlModifier) && m_maxZoom > m_minZoom) {
        setZoomScale(m_zoom * (e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
        e->accept();
        return;
    }
    QPointF delta = e->pixelDelta();
    // Wheels without pixel deltas report 120 per notch, which becomes 40 points.
    if (delta.isNull())
        delta = QPointF(e->angleDelta()) / 120.0 * 40.0;
    // A sideways swipe of a touch pad over a paging view turns one page, as a finger's drag and release does: the
    // delegate hears the drag begin and end (past an edge the content is first pulled beyond it while it bounces),
    // then the animation to the page and its end.
    if (m_paging && frame().width() > 0 && delta.x() != 0 && qAbs(delta.x()) >= qAbs(delta.y())) {
        e->accept();
        const bool forward = delta.x() < 0;
        const CGFloat w = frame().width();
        const CGPoint mn = minimumContentOffset(), mx = maximumContentOffset();
        const CGFloat from = contentOffset().x();
        // Counts from the nearest page: with w 375 and from 300 (0.8 pages), forward gives
        // floor(1.3) + 1 = 2 and back gives ceil(0.3) - 1 = 0. The next line keeps the target
        // within the range.
        const CGFloat page = forward ? std::floor(from / w + 0.5) + 1 : std::ceil(from / w - 0.5) - 1;
        const CGFloat target = qBound(mn.x(), page * w, mx.x());
        QPointer<UIScrollView> self(this);
        m_dragging = true;
        if (auto* d = scrollDelegate())
            d->scrollViewWillBeginDragging(this);
        // With no page left to turn to, the content is pulled a quarter of the width past the
        // edge, and the animation below brings it back.
        if (self && m_bounces && target == from)
            setContentOffset(CGPoint(from + (forward ? w : -w) / 4, contentOffset().y()));
        if (!self)
            return;
        m_dragging = false;
        if (auto* d = scrollDelegate())
            d->scrollViewDidEndDragging(this, true);
        // The view may have been deleted by the delegate call just made, so self is tested again.
        if (self)
            setContentOffset(CGPoint(target, contentOffset().y()), true);
        return;
    }
    const CGPoint target = clamp(contentOffset() - delta);
    // At an end the event is ignored, so Qt passes it on to the parent, and an outer scroll view
    // can take over.
    if (target == contentOffset()) {
        e->ignore();
        return;
    }
    setContentOffset(target);
    e->accept();
}
