/*
 * Reads and moves view frames, adds up positions along the superview chain, searches the view tree
 * and handles snapshots, rectangles and coordinates. The edge setters go through one helper that
 * rewrites the whole frame from its current values, while the centre setters use the view's
 * centre. Apart from the walks that begin at the view and test it first, the functions dereference
 * their view unchecked, so callers pass a real one.
 */
#include "UIView+Sizes.h"

namespace {
void setFrame(UIView* v, CGFloat x, CGFloat y, CGFloat w, CGFloat h) { v->setFrame(CGRect(x, y, w, h)); }
} // namespace

CGFloat left(const UIView* v) { return v->frame().x(); }
void setLeft(UIView* v, CGFloat x) { setFrame(v, x, top(v), width(v), height(v)); }
CGFloat top(const UIView* v) { return v->frame().y(); }
void setTop(UIView* v, CGFloat y) { setFrame(v, left(v), y, width(v), height(v)); }
CGFloat right(const UIView* v) { return left(v) + width(v); }
// Moves the view and keeps its width: right edge 100 on a view 30 wide puts the left edge at 70.
void setRight(UIView* v, CGFloat r) { setLeft(v, r - width(v)); }
CGFloat bottom(const UIView* v) { return top(v) + height(v); }
void setBottom(UIView* v, CGFloat b) { setTop(v, b - height(v)); }
CGFloat centerX(const UIView* v) { return v->center().x(); }
void setCenterX(UIView* v, CGFloat x) { v->setCenter(CGPoint(x, centerY(v))); }
CGFloat centerY(const UIView* v) { return v->center().y(); }
void setCenterY(UIView* v, CGFloat y) { v->setCenter(CGPoint(centerX(v), y)); }
CGFloat width(const UIView* v) { return v->frame().width(); }
void setWidth(UIView* v, CGFloat w) { setFrame(v, left(v), top(v), w, height(v)); }
CGFloat height(const UIView* v) { return v->frame().height(); }
void setHeight(UIView* v, CGFloat h) { setFrame(v, left(v), top(v), width(v), h); }
CGPoint origin(const UIView* v) { return v->frame().topLeft(); }
void setOrigin(UIView* v, const CGPoint& p) { setFrame(v, p.x(), p.y(), width(v), height(v)); }
CGSize size(const UIView* v) { return v->frame().size(); }
void setSize(UIView* v, const CGSize& s) { setFrame(v, left(v), top(v), s.width(), s.height()); }

// Sums the left edges from the view up to its root, ignoring scrolling; null gives 0.
CGFloat ttScreenX(const UIView* v)
{
    CGFloat x = 0;
    for (const UIView* p = v; p; p = p->superview())
        x += left(p);
    return x;
}

CGFloat ttScreenY(const UIView* v)
{
    CGFloat y = 0;
    for (const UIView* p = v; p; p = p->superview())
        y += top(p);
    return y;
}

CGFloat screenViewX(const UIView* v)
{
    CGFloat x = 0;
    for (const UIView* p = v; p; p = p->superview()) {
        x += left(p);
        // Scrolled content is shifted by the offset: a view at 30 inside a scroll view at 10 that
        // is scrolled by 25 lands at 30 + 10 - 25 = 15.
        if (auto* sv = qobject_cast<const UIScrollView*>(p))
            x -= sv->contentOffset().x();
    }
    return x;
}

CGFloat screenViewY(const UIView* v)
{
    CGFloat y = 0;
    for (const UIView* p = v; p; p = p->superview()) {
        y += top(p);
        if (auto* sv = qobject_cast<const UIScrollView*>(p))
            y -= sv->contentOffset().y();
    }
    return y;
}

CGRect screenFrame(const UIView* v) { return CGRect(screenViewX(v), screenViewY(v), width(v), height(v)); }

// Adds origins up to, but not including, OTHER. When OTHER is not above the view, the walk ends at
// the root and the sum is relative to the root's superview space; scroll offsets are not
// subtracted.
CGPoint offsetFromView(const UIView* v, const UIView* other)
{
    CGPoint p;
    for (const UIView* c = v; c && c != other; c = c->superview())
        p += c->frame().topLeft();
    return p;
}

CGRect convertFrameToWindow(const UIView* v, const UIView* ancestor)
{
    CGRect r = v->frame();
    // A frame is already in its superview's coordinates, so conversion starts there and climbs one
    // level a turn until the rectangle is in ANCESTOR's space. A root has no superview to convert
    // into and leaves it unchanged.
    for (const UIView* c = v->superview(); c && c != ancestor; c = c->superview())
        r = c->superview() ? c->convertRectToView(r, c->superview()) : r;
    return r;
}

// Depth first, the view before its subviews and each branch finished before the next; subclasses
// of CLS match as well.
UIView* descendantOrSelfWithClass(UIView* v, const QMetaObject& cls)
{
    if (v->metaObject()->inherits(&cls))
        return v;
    for (UIView* s : v->subviews())
        if (UIView* found = descendantOrSelfWithClass(s, cls))
            return found;
    return nullptr;
}

UIView* ancestorOrSelfWithClass(UIView* v, const QMetaObject& cls)
{
    for (UIView* c = v; c; c = c->superview())
        if (c->metaObject()->inherits(&cls))
            return c;
    return nullptr;
}

UIViewController* viewController(const UIView* v)
{
    // Starts at the superview, so a controller owning the view itself is not the answer.
    for (const UIView* c = v->superview(); c; c = c->superview())
        if (UIViewController* vc = c->owningController())
            return vc;
    return nullptr;
}

UILabel* addTaggedLabel(UIView* parent, NSInteger tag, const UIFont& font, const UIColor& color)
{
    auto* l = new UILabel;
    l->setTag(tag);
    l->setFont(font);
    l->setTextColor(color);
    parent->addSubview(l);
    return l;
}

UIImage imageFromView(UIView* v)
{
    // Pending layout is settled first so that the picture shows final positions; the pixel ratio
    // goes along so that the image keeps its size in points.
    v->layoutTreeIfNeeded();
    return UIImage(v->grab(), v->devicePixelRatioF());
}

void removeAllSubviews(UIView* v)
{
    // The list is read afresh each turn because removal changes it; taking the view out before the
    // deferred delete is what lets the loop end.
    while (!v->subviews().isEmpty()) {
        UIView* last = v->subviews().last();
        last->removeFromSuperview();
        last->deleteLater();
    }
}

CGRect expandedFrameWithOffset(const CGRect& r, CGFloat offset)
{
    // An empty rectangle stays zero instead of growing into a visible one. Otherwise a negative
    // inset widens both sides: 20 x 20 at (10, 10) with offset 5 becomes 30 x 30 at (5, 5).
    return CGRectIsEmpty(r) ? CGRectZero : CGRectInset(r, -offset, -offset);
}

CGRect expandedFrameWithVerticalOffset(const CGRect& r, CGFloat offset)
{
    return CGRectIsEmpty(r) ? CGRectZero : CGRectInset(r, 0, -offset);
}

CGRect expandedFrameWithHorizontalOffset(const CGRect& r, CGFloat offset)
{
    return CGRectIsEmpty(r) ? CGRectZero : CGRectInset(r, -offset, 0);
}

QVariant valueWithCLLocationCoordinate2D(const CLLocationCoordinate2D& c) { return QVariant::fromValue(c); }

// A variant that holds no coordinate yields the default, latitude 0 and longitude 0.
CLLocationCoordinate2D CLLocationCoordinate2DValue(const QVariant& v) { return v.value<CLLocationCoordinate2D>(); }
