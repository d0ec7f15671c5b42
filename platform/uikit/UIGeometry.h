#pragma once
// Geometry and small value types of the layer. Points are Qt's device-independent pixels, so a frame in
// points is a widget geometry; the screen scale comes from Qt's device pixel ratio.
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>
#include <cmath>

using CGFloat = qreal;
using NSInteger = qint64;
using NSUInteger = quint64;
using CGPoint = QPointF;
using CGSize = QSizeF;
using CGRect = QRectF;
using NSTimeInterval = double;

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint(x, y); }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return CGSize(w, h); }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRect(x, y, w, h); }
inline const CGRect CGRectZero = CGRect(0, 0, 0, 0);
inline const CGPoint CGPointZero = CGPoint(0, 0);
inline const CGSize CGSizeZero = CGSize(0, 0);
inline CGFloat CGRectGetMinX(const CGRect& r) { return r.left(); }
inline CGFloat CGRectGetMinY(const CGRect& r) { return r.top(); }
inline CGFloat CGRectGetMaxX(const CGRect& r) { return r.x() + r.width(); }
inline CGFloat CGRectGetMaxY(const CGRect& r) { return r.y() + r.height(); }
inline CGFloat CGRectGetMidX(const CGRect& r) { return r.x() + r.width() / 2; }
inline CGFloat CGRectGetMidY(const CGRect& r) { return r.y() + r.height() / 2; }
inline CGFloat CGRectGetWidth(const CGRect& r) { return r.width(); }
inline CGFloat CGRectGetHeight(const CGRect& r) { return r.height(); }
// An empty rectangle has no area (zero or negative width or height), as in UIKit.
inline bool CGRectIsEmpty(const CGRect& r) { return !(r.width() > 0 && r.height() > 0); }
inline CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy)
{
    return CGRect(r.x() + dx, r.y() + dy, r.width() - 2 * dx, r.height() - 2 * dy);
}
inline bool CGRectContainsPoint(const CGRect& r, const CGPoint& p)
{
    return p.x() >= r.x() && p.y() >= r.y() && p.x() < CGRectGetMaxX(r) && p.y() < CGRectGetMaxY(r);
}

// A view's transform, limited to what views here use: a scale (a, d), then a turn by `angle` radians (clockwise
// on screen), then a translation (tx, ty), so a point p maps to R(angle)·(a·p.x, d·p.y) + (tx, ty). It acts about
// the view's centre, as a layer's transform does about its anchor point in the middle.
struct CGAffineTransform {
    CGFloat a = 1, d = 1, tx = 0, ty = 0;
    CGFloat angle = 0;
    bool operator==(const CGAffineTransform&) const = default;
};
inline const CGAffineTransform CGAffineTransformIdentity = {};
inline CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 1, tx, ty}; }
inline CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, sy, 0, 0}; }
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) { return {1, 1, 0, 0, angle}; }
// V turned by ANGLE radians (clockwise on screen).
inline CGPoint CGPointRotate(const CGPoint& v, CGFloat angle)
{
    const CGFloat c = std::cos(angle), s = std::sin(angle);
    return CGPoint(c * v.x() - s * v.y(), s * v.x() + c * v.y());
}
// T1 then T2. Exact when T2 scales both ways alike or T1 does not turn (what views here combine): a turn and an
// uneven scale do not commute, and the pair is kept as scale then turn.
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    const CGPoint moved = CGPointRotate(CGPoint(t1.tx * t2.a, t1.ty * t2.d), t2.angle);
    return {t1.a * t2.a, t1.d * t2.d, moved.x() + t2.tx, moved.y() + t2.ty, t1.angle + t2.angle};
}
// Scaling, moving or turning first, then T (UIKit's order: the new step applies in T's own space).
inline CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty)
{
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
inline bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
inline CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t)
{
    return CGPointRotate(CGPoint(t.a * p.x(), t.d * p.y()), t.angle) + CGPoint(t.tx, t.ty);
}
// The rectangle a view with frame R covers on screen under T (about R's centre), without its turn: where the
// view takes touches. A turned view is drawn turned about that rectangle's centre.
inline CGRect CGRectApplyScaleAboutCenter(const CGRect& r, const CGAffineTransform& t)
{
    const CGFloat w = r.width() * std::abs(t.a), h = r.height() * std::abs(t.d);
    const CGPoint c = r.center() + CGPoint(t.tx, t.ty);
    return CGRect(c.x() - w / 2, c.y() - h / 2, w, h);
}
// The smallest upright rectangle holding what a view with frame R shows under T, its turn included.
inline CGRect CGRectApplyTransformAboutCenter(const CGRect& r, const CGAffineTransform& t)
{
    const CGRect s = CGRectApplyScaleAboutCenter(r, t);
    const CGFloat c = std::abs(std::cos(t.angle)), n = std::abs(std::sin(t.angle));
    const CGFloat w = s.width() * c + s.height() * n, h = s.width() * n + s.height() * c;
    return CGRect(s.center().x() - w / 2, s.center().y() - h / 2, w, h);
}
// The transform a fraction F of the way from A to B (each part straight, the turn by its angle).
inline CGAffineTransform CGAffineTransformInterpolate(const CGAffineTransform& a, const CGAffineTransform& b, qreal f)
{
    return {a.a + (b.a - a.a) * f, a.d + (b.d - a.d) * f, a.tx + (b.tx - a.tx) * f, a.ty + (b.ty - a.ty) * f,
            a.angle + (b.angle - a.angle) * f};
}

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat t, CGFloat l, CGFloat b, CGFloat r) { return {t, l, b, r}; }
inline const UIEdgeInsets UIEdgeInsetsZero = {};
inline CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& i)
{
    return CGRect(r.x() + i.left, r.y() + i.top, r.width() - i.left - i.right, r.height() - i.top - i.bottom);
}

struct NSRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const NSRange&) const = default;
};
inline NSRange NSMakeRange(qsizetype loc, qsizetype len) { return {loc, len}; }

// A row address in a table: section and row.
class NSIndexPath {
public:
    NSIndexPath() = default;
    NSIndexPath(NSInteger section, NSInteger row) : m_section(section), m_row(row) {}
    static NSIndexPath indexPathForRow(NSInteger row, NSInteger section) { return NSIndexPath(section, row); }
    NSInteger section() const { return m_section; }
    NSInteger row() const { return m_row; }
    // Collections call the row an item.
    static NSIndexPath indexPathForItem(NSInteger item, NSInteger section) { return NSIndexPath(section, item); }
    NSInteger item() const { return m_row; }
    bool isValid() const { return m_section >= 0 && m_row >= 0; }
    bool operator==(const NSIndexPath&) const = default;
    bool operator<(const NSIndexPath& o) const
    {
        return m_section != o.m_section ? m_section < o.m_section : m_row < o.m_row;
    }

private:
    NSInteger m_section = -1;
    NSInteger m_row = -1;
};
inline size_t qHash(const NSIndexPath& p, size_t seed = 0) { return qHashMulti(seed, p.section(), p.row()); }

// A broken invariant in the layer logs its place and recovers.
#define UIKIT_SOFT_ASSERT(cond) \
    ((cond) ? true : (qWarning("soft assert failed: %s at %s:%d", #cond, __FILE__, __LINE__), false))
