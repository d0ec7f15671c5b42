#pragma once
// UIView(Sizes) and the collection extensions the screens lay out and look up with: frame edges, centre and size,
// screen positions, searches through the view tree, the owning controller, tagged labels, snapshots, expanded
// rectangles;
// NSArray(ShuffledArray), NSArray(blockFilter) and NSValue(CLLocationCoordinate2D).
#include "uikit/UIKit.h"

#include <QList>
#include <QRandomGenerator>
#include <functional>

CGFloat left(const UIView* v);
void setLeft(UIView* v, CGFloat x);
CGFloat top(const UIView* v);
void setTop(UIView* v, CGFloat y);
CGFloat right(const UIView* v);
void setRight(UIView* v, CGFloat right);
CGFloat bottom(const UIView* v);
void setBottom(UIView* v, CGFloat bottom);
CGFloat centerX(const UIView* v);
void setCenterX(UIView* v, CGFloat x);
CGFloat centerY(const UIView* v);
void setCenterY(UIView* v, CGFloat y);
CGFloat width(const UIView* v);
void setWidth(UIView* v, CGFloat w);
CGFloat height(const UIView* v);
void setHeight(UIView* v, CGFloat h);
CGPoint origin(const UIView* v);
void setOrigin(UIView* v, const CGPoint& p);
CGSize size(const UIView* v);
void setSize(UIView* v, const CGSize& s);
CGFloat ttScreenX(const UIView* v);
CGFloat ttScreenY(const UIView* v);
CGFloat screenViewX(const UIView* v);
CGFloat screenViewY(const UIView* v);
CGRect screenFrame(const UIView* v);
CGPoint offsetFromView(const UIView* v, const UIView* other);
CGRect convertFrameToWindow(const UIView* v, const UIView* ancestor);
UIView* descendantOrSelfWithClass(UIView* v, const QMetaObject& cls);
UIView* ancestorOrSelfWithClass(UIView* v, const QMetaObject& cls);
UIViewController* viewController(const UIView* v);
// A new label in FONT and COLOR, found by TAG, added to PARENT (rows that their screen fills by tag).
UILabel* addTaggedLabel(UIView* parent, NSInteger tag, const UIFont& font, const UIColor& color);
UIImage imageFromView(UIView* v);
void removeAllSubviews(UIView* v);
CGRect expandedFrameWithOffset(const CGRect& r, CGFloat offset);
CGRect expandedFrameWithVerticalOffset(const CGRect& r, CGFloat offset);
CGRect expandedFrameWithHorizontalOffset(const CGRect& r, CGFloat offset);

// A new list with the same elements in a uniformly random order (Fisher-Yates).
template <class T>
QList<T> shuffledArray(const QList<T>& list, QRandomGenerator* rng = QRandomGenerator::global())
{
    QList<T> out = list;
    for (qsizetype i = out.size() - 1; i > 0; --i)
        out.swapItemsAt(i, qsizetype(rng->bounded(quint64(i + 1))));
    return out;
}

// The elements, in order, for which TEST answers true; a test that sets *stop ends the walk after that element.
template <class T>
QList<T> filteredArrayOfObjectsPassingTest(const QList<T>& list, const std::function<bool(const T&, qsizetype, bool*)>& test)
{
    QList<T> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        bool stop = false;
        if (test(list[i], i, &stop))
            out.append(list[i]);
        if (stop)
            break;
    }
    return out;
}

struct CLLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
};
Q_DECLARE_METATYPE(CLLocationCoordinate2D)
QVariant valueWithCLLocationCoordinate2D(const CLLocationCoordinate2D& c);
CLLocationCoordinate2D CLLocationCoordinate2DValue(const QVariant& v);
