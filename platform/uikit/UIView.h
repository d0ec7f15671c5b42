#pragma once
// UIView: a QWidget with UIKit's geometry (frame in the superview's bounds space, bounds, centre), visibility,
// alpha, tag, ordered subviews, background, layer look (corner radius, border, mask), autoresizing, deferred
// layout, drawRect, gesture recognizers, a transform (scale and translation about the centre) and block
// animations.
//
// Animations interpolate frame, alpha and transform on the layer's clock (UIClock): about 60 steps a second,
// the last one exactly when the duration (after the delay) has passed, so on the fake clock an animation ends,
// and its completion runs, when advance() passes its end. A completion runs from the clock, never inside the
// call that started the animation, so a chain of animations (a slideshow) is stepped, not recursive. Repeat
// runs the animation again and again (autoreverse: there and back) until each of its views is given a new value
// of its own or removeAllAnimations(), or goes; then its completion gets false. Autoreverse alone goes there and
// back once and then shows the values set. Tests that make every animation complete at once
// (setAnimationsCompleteImmediately) get the end state and the completion synchronously; a repeating animation
// never completes, so it only shows its end state there.
#include "UIColor.h"
#include "UIGeometry.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class UIView;
class UIWindow;
class UIViewController;
class UIGestureRecognizer;

// The look of a view's layer: corner radius, border, clipping to the rounded shape, a shape mask.
class CALayer {
public:
    explicit CALayer(UIView* owner) : m_owner(owner) {}
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat r);
    CGFloat borderWidth() const { return m_borderWidth; }
    void setBorderWidth(CGFloat w);
    UIColor borderColor() const { return m_borderColor; }
    void setBorderColor(const UIColor& c);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m);
    // A shape mask in the view's coordinates (an empty path removes it).
    QPainterPath mask() const { return m_mask; }
    void setMask(const QPainterPath& path);

private:
    UIView* m_owner;
    CGFloat m_cornerRadius = 0;
    CGFloat m_borderWidth = 0;
    UIColor m_borderColor = UIColor::blackColor();
    bool m_masksToBounds = false;
    QPainterPath m_mask;
};

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionNone = 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
};

// The painter of the drawRect being run (null outside drawing).
QPainter* UIGraphicsGetCurrentContext();
// Off-screen drawing into a bitmap of SIZE points at SCALE (0 = the screen's).
void UIGraphicsBeginImageContextWithOptions(const CGSize& size, bool opaque, qreal scale);
class UIImage;
UIImage UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();

class UIView : public QWidget {
    Q_OBJECT
public:
    explicit UIView(const CGRect& frame = CGRectZero);
    ~UIView() override;

    CGRect frame() const { return m_frame; }
    virtual void setFrame(const CGRect& frame);
    CGRect bounds() const { return CGRect(m_boundsOrigin, m_frame.size()); }
    void setBounds(const CGRect& bounds);
    CGPoint center() const { return m_frame.center(); }
    void setCenter(const CGPoint& c);

    // Scales, turns and moves what the view shows about its centre; frame, bounds and centre stay untransformed
    // (the view's rectangle on screen, and where it takes touches, is the frame scaled and moved; a turn turns
    // its drawing and its subviews' about that rectangle's centre, see CGRectApplyTransformAboutCenter). Subviews
    // keep their own sizes. The bounds' size is the view's own, apart from the transform: setBounds() changes it
    // about the centre, as a stack of cards that shrink by depth and turn while dragged needs.
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(const CGAffineTransform& t);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    CGFloat alpha() const { return m_alpha; }
    void setAlpha(CGFloat alpha);
    NSInteger tag() const { return m_tag; }
    void setTag(NSInteger tag) { m_tag = tag; }
    UIView* viewWithTag(NSInteger tag);

    UIView* superview() const;
    QList<UIView*> subviews() const { return m_subviews; }
    void addSubview(UIView* view);
    void insertSubviewAtIndex(UIView* view, NSInteger index);
    void insertSubviewBelowSubview(UIView* view, UIView* sibling);
    void insertSubviewAboveSubview(UIView* view, UIView* sibling);
    void bringSubviewToFront(UIView* view);
    void sendSubviewToBack(UIView* view);
    // Takes the view out of its superview; the view is kept (its owner decides when it goes).
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    UIWindow* window() const;

    UIColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const UIColor& c);
    CALayer* layer() { return m_layer.get(); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool c) { m_layer->setMasksToBounds(c); }
    bool isUserInteractionEnabled() const { return m_userInteraction; }
    void setUserInteractionEnabled(bool enabled);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool o) { m_opaque = o; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode m);
    unsigned autoresizingMask() const { return m_autoresizing; }
    void setAutoresizingMask(unsigned mask) { m_autoresizing = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool a) { m_autoresizesSubviews = a; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool e) { m_exclusiveTouch = e; }

    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();
    // Lays out this view and every descendant that asked for it (before drawing offscreen).
    void layoutTreeIfNeeded();
    void setNeedsDisplay() { update(); }
    virtual void drawRect(const CGRect& rect);
    // What of the view (its own widget coordinates) its own painting covers with opaque pixels, hiding whatever
    // lies under it there: its whole rectangle for an opaque square background, empty for none. A view that draws
    // opaque content over a part of itself adds that part.
    virtual QRect opaqueArea() const;
    virtual CGSize sizeThatFits(const CGSize& size) const;
    void sizeToFit();

    CGPoint convertPointToView(const CGPoint& point, const UIView* view) const;
    CGPoint convertPointFromView(const CGPoint& point, const UIView* view) const;
    CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;

    void addGestureRecognizer(UIGestureRecognizer* recognizer);
    void removeGestureRecognizer(UIGestureRecognizer* recognizer);
    QList<UIGestureRecognizer*> gestureRecognizers() const;

    virtual bool isFirstResponder() const;
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool endEditing(bool force);

    // Containers (tables, navigation) show and hide views they manage without touching the view's own hidden flag.
    void setSuppressed(bool suppressed);
    bool isSuppressed() const { return m_suppressed; }

    // The controller whose root view this is (UIKit's next responder of a controller's view).
    UIViewController* owningController() const { return m_controller; }
    void setOwningController(UIViewController* c) { m_controller = c; }

    // What is on screen now: equals frame()/alpha() except while an animation runs.
    CGRect presentationFrame() const { return m_presFrame; }
    CGFloat presentationAlpha() const { return m_presAlpha; }
    CGAffineTransform presentationTransform() const { return m_presTransform; }
    // Stops the view's animations (also repeating ones) and shows its values as set.
    void removeAllAnimations();

    static void animateWithDuration(NSTimeInterval duration, const std::function<void()>& animations);
    static void animateWithDuration(NSTimeInterval duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    static void animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, unsigned options,
                                    const std::function<void()>& animations, std::function<void(bool)> completion);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const std::function<void()>& actions);
    // Tests: every animation applies its end state at once and calls its completion synchronously.
    static void setAnimationsCompleteImmediately(bool immediate);
    static bool animationsCompleteImmediately();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The path of the background and border (rounded by the layer's corner radius).
    QPainterPath backgroundPath() const;
    virtual void didMoveToSuperview() {}

    virtual void didMoveToWindow() {}

private:
    friend class CALayer;
    friend struct UIAnimationRunner;
    void attachTo(UIView* parent, int index);
    void detachFromParent();
    void applyPresentationFrame(const CGRect& f);
    void applyPresentationAlpha(CGFloat a);
    // The opacity and turn shown now, drawn by one graphics effect (none at full opacity and no turn).
    void applyLookEffect();
    void applyPresentationTransform(const CGAffineTransform& t);
    void applyWidgetGeometry();
    void applyWidgetVisibility();
    void updateShapeMask();
    void autoresizeSubviews(const CGSize& oldSize, const CGSize& newSize);
    void reorderWidgets();

    CGRect m_frame;
    CGRect m_presFrame;
    CGPoint m_boundsOrigin;
    bool m_hidden = false;
    bool m_suppressed = false;
    CGFloat m_alpha = 1;
    CGFloat m_presAlpha = 1;
    CGAffineTransform m_transform;
    CGAffineTransform m_presTransform;
    NSInteger m_tag = 0;
    QList<UIView*> m_subviews;
    QPointer<UIView> m_superview;
    UIColor m_backgroundColor = UIColor::clearColor();
    std::unique_ptr<CALayer> m_layer;
    bool m_userInteraction = true;
    bool m_opaque = false;
    bool m_needsLayout = false;
    bool m_layoutQueued = false;
    bool m_exclusiveTouch = false;
    bool m_autoresizesSubviews = true;
    unsigned m_autoresizing = UIViewAutoresizingNone;
    UIViewContentMode m_contentMode = UIViewContentModeScaleToFill;
    UIViewController* m_controller = nullptr;
    quint64 m_animGen = 0;
};

// Finds the first ancestor-or-self of class T (qobject_cast), or null.
template <class T>
T* uikitAncestor(const QObject* o)
{
    for (QObject* p = const_cast<QObject*>(o); p; p = p->parent())
        if (auto* t = qobject_cast<T*>(p))
            return t;
    return nullptr;
}
