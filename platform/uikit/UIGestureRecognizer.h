#pragma once
// Gesture recognizers read the mouse events that reach their view (directly or passed up from a subview that
// did not take them) and call their action with the recognizer: tap, long press, pan and swipe.
#include "UIGeometry.h"
#include "UIWeak.h"

#include <QObject>
#include <QPointer>
#include <functional>

class UIView;
class UIGestureRecognizer;
class QMouseEvent;

enum UIGestureRecognizerState {
    UIGestureRecognizerStatePossible,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer*) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, const CGPoint&) { return true; }
};

class UIGestureRecognizer : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(UIGestureRecognizer*)>;
    // initWithTarget:action: — TARGET guards the action (no call once it is destroyed).
    UIGestureRecognizer(QObject* target, Action action);
    template <class T, class R>
    UIGestureRecognizer(T* target, void (T::*method)(R*))
        : UIGestureRecognizer(target, [target, method](UIGestureRecognizer* g) { (target->*method)(static_cast<R*>(g)); })
    {
    }
    void addTarget(QObject* target, Action action);

    UIView* view() const { return m_view.data(); }
    UIGestureRecognizerState state() const { return m_state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool c) { m_cancelsTouches = c; }
    UIGestureRecognizerDelegate* delegate() const;
    void setDelegate(UIGestureRecognizerDelegate* d);
    CGPoint locationInView(const UIView* view) const;
    // The layer's time (UIClock::nowMs(), fake in tests) at which the touch being handled arrived: subclasses
    // that judge speed or duration read it in pressed(), moved() and released().
    qint64 touchTimeMs() const { return m_touchMs; }

    void attachToView(UIView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Subclasses turn presses, moves and releases (in the view's coordinates) into states.
    virtual void pressed(const CGPoint&) {}
    virtual void moved(const CGPoint&) {}
    virtual void released(const CGPoint&) {}
    virtual void reset() {}
    // Moves to STATE and calls the actions (for every state but Possible and Failed). Began asks the delegate first.
    bool setStateAndFire(UIGestureRecognizerState state);
    CGPoint m_location;
    qint64 m_touchMs = 0;

private:
    struct Target {
        QPointer<QObject> target;
        bool guarded;
        Action action;
    };
    QList<Target> m_targets;
    QPointer<UIView> m_view;
    UIGestureRecognizerState m_state = UIGestureRecognizerStatePossible;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    UIWeak<UIGestureRecognizerDelegate> m_delegate;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    NSUInteger numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(NSUInteger n) { m_taps = qMax<NSUInteger>(1, n); }

protected:
    void pressed(const CGPoint&) override;
    void moved(const CGPoint&) override;
    void released(const CGPoint&) override;

private:
    NSUInteger m_taps = 1;
    NSUInteger m_count = 0;
    qint64 m_lastRelease = 0;
    CGPoint m_start;
    bool m_tooFar = false;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    NSTimeInterval minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(NSTimeInterval d) { m_duration = d; }

protected:
    void pressed(const CGPoint&) override;
    void moved(const CGPoint&) override;
    void released(const CGPoint&) override;

private:
    NSTimeInterval m_duration = 0.5;
    quint64 m_timer = 0;
    bool m_began = false;
    CGPoint m_start;
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(const CGPoint& t, const UIView* view);
    CGPoint velocityInView(const UIView* view) const;

protected:
    void pressed(const CGPoint&) override;
    void moved(const CGPoint&) override;
    void released(const CGPoint&) override;

private:
    CGPoint m_start;
    CGPoint m_last;
    qint64 m_lastMs = 0;
    CGPoint m_velocity;
    bool m_began = false;
};

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned d) { m_direction = d; }

protected:
    void pressed(const CGPoint&) override;
    void released(const CGPoint&) override;

private:
    unsigned m_direction = UISwipeGestureRecognizerDirectionRight;
    CGPoint m_start;
};
