/*
 * Turns left-button mouse events, caught by an event filter on the attached view, into tap, long
 * press, pan and swipe gestures. eventFilter notes the position and time and passes the point to
 * pressed, moved and released, where a subclass judges the gesture and reports it through
 * setStateAndFire, which may ask the delegate, stores the state and calls the targets. The filter
 * returns false throughout, so the view still gets the event. A finished or failed state returns
 * to Possible at the next accepted press, or on disabling.
 */
#include "UIGestureRecognizer.h"

#include "UIClock.h"
#include "UIView.h"

#include <QMouseEvent>

namespace {
constexpr qreal kTapSlop = 10;       // points a finger may wander and still tap
constexpr qreal kSwipeDistance = 30; // points a swipe must travel along its direction
constexpr qint64 kMultiTapMs = 350;
} // namespace

UIGestureRecognizer::UIGestureRecognizer(QObject* target, Action action) { addTarget(target, std::move(action)); }

void UIGestureRecognizer::addTarget(QObject* target, Action action)
{
    // The guarded flag records whether a target was given, since a null QPointer alone cannot tell
    // a destroyed target from one that was never set.
    if (action)
        m_targets.append({target, target != nullptr, std::move(action)});
}

void UIGestureRecognizer::setEnabled(bool e)
{
    m_enabled = e;
    if (!e) {
        // Only a gesture in progress hears of the cancellation; one that never began has nothing
        // to undo.
        if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged)
            setStateAndFire(UIGestureRecognizerStateCancelled);
        m_state = UIGestureRecognizerStatePossible;
        reset();
    }
}

UIGestureRecognizerDelegate* UIGestureRecognizer::delegate() const { return m_delegate.get(); }

void UIGestureRecognizer::setDelegate(UIGestureRecognizerDelegate* d) { m_delegate.set(d); }

void UIGestureRecognizer::attachToView(UIView* view)
{
    // The old view must lose the filter before m_view changes. The new view becomes the parent and
    // so destroys the recognizer with itself.
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view) {
        setParent(view);
        view->installEventFilter(this);
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const
{
    if (!m_view)
        return m_location;
    return m_view->convertPointToView(m_location, view);
}

bool UIGestureRecognizer::setStateAndFire(UIGestureRecognizerState state)
{
    // The delegate is asked once a gesture starts: at Began, or at Ended straight from Possible,
    // as a tap or swipe goes. A pan ending after Began is not asked again.
    if (state == UIGestureRecognizerStateBegan || (state == UIGestureRecognizerStateEnded && m_state == UIGestureRecognizerStatePossible)) {
        if (UIGestureRecognizerDelegate* d = delegate(); d && !d->gestureRecognizerShouldBegin(this)) {
            m_state = UIGestureRecognizerStateFailed;
            return false;
        }
    }
    m_state = state;
    if (state == UIGestureRecognizerStatePossible || state == UIGestureRecognizerStateFailed)
        return true;
    // An action may add targets or destroy the recognizer, so the loop runs over a copy and stops
    // once self is null.
    QPointer<UIGestureRecognizer> self(this);
    const auto targets = m_targets;
    for (const Target& t : targets) {
        if (t.guarded && t.target.isNull())
            continue;
        t.action(this);
        if (!self)
            return false;
    }
    return true;
}

bool UIGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view || !m_enabled)
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    // A pointer passing over without a press is no touch: it must not move where a held press is.
    if (type == QEvent::MouseMove && !(me->buttons() & Qt::LeftButton))
        return false;
    // Event positions are in the widget's pixels; the view's own bounds origin turns them into points.
    m_location = me->position() + m_view->bounds().topLeft();
    m_touchMs = UIClock::nowMs();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        if (UIGestureRecognizerDelegate* d = delegate(); d && !d->gestureRecognizerShouldReceiveTouch(this, m_location))
            return false;
        // Without this return to Possible, a second tap would reach Ended from Ended and skip the
        // delegate's question.
        if (m_state == UIGestureRecognizerStateEnded || m_state == UIGestureRecognizerStateCancelled ||
            m_state == UIGestureRecognizerStateFailed)
            m_state = UIGestureRecognizerStatePossible;
        pressed(m_location);
        event->accept();
        return false;
    case QEvent::MouseMove:
        if (me->buttons() & Qt::LeftButton)
            moved(m_location);
        return false;
    default:
        if (me->button() == Qt::LeftButton)
            released(m_location);
        return false;
    }
}

// --- tap

void UITapGestureRecognizer::pressed(const CGPoint& p)
{
    // The pause runs from the last release to this press; beyond 350 ms the tap count starts over.
    if (touchTimeMs() - m_lastRelease > kMultiTapMs)
        m_count = 0;
    m_start = p;
    m_tooFar = false;
}

void UITapGestureRecognizer::moved(const CGPoint& p)
{
    // The distance adds both axes: 6 across and 5 down make 11, over the slop. The flag stays set
    // even if the finger comes back.
    if ((p - m_start).manhattanLength() > kTapSlop)
        m_tooFar = true;
}

void UITapGestureRecognizer::released(const CGPoint& p)
{
    // Judged where the finger comes up as well: a scroll view that takes a drag takes its moves, and a finger
    // lifted away from where it went down taps nothing.
    if (m_tooFar || (p - m_start).manhattanLength() > kTapSlop) {
        m_count = 0;
        return;
    }
    m_lastRelease = touchTimeMs();
    if (++m_count >= m_taps) {
        m_count = 0;
        setStateAndFire(UIGestureRecognizerStateEnded);
    }
}

// --- long press

void UILongPressGestureRecognizer::pressed(const CGPoint& p)
{
    m_start = p;
    m_began = false;
    UIClock::cancel(m_timer);
    // The duration is in seconds, so 0.5 schedules 500 ms. If the delegate refuses, m_began stays
    // false and later moves and the release fire nothing.
    m_timer = UIClock::schedule(this, qRound64(m_duration * 1000), [this] {
        m_timer = 0;
        m_began = setStateAndFire(UIGestureRecognizerStateBegan);
    });
}

void UILongPressGestureRecognizer::moved(const CGPoint& p)
{
    // Before the press begins, wandering past the slop drops the timer; afterwards a move of any
    // length reports Changed.
    if (m_began) {
        setStateAndFire(UIGestureRecognizerStateChanged);
    } else if ((p - m_start).manhattanLength() > kTapSlop) {
        UIClock::cancel(m_timer);
        m_timer = 0;
    }
}

void UILongPressGestureRecognizer::released(const CGPoint&)
{
    UIClock::cancel(m_timer);
    m_timer = 0;
    if (m_began)
        setStateAndFire(UIGestureRecognizerStateEnded);
    m_began = false;
}

// --- pan

void UIPanGestureRecognizer::pressed(const CGPoint& p)
{
    m_start = m_last = p;
    m_lastMs = touchTimeMs();
    m_velocity = CGPointZero;
    m_began = false;
}

void UIPanGestureRecognizer::moved(const CGPoint& p)
{
    const qint64 now = touchTimeMs();
    // Speed of the latest step in points per second: 8 points in 16 ms give 500. Two moves in the
    // same millisecond keep the former speed, avoiding a division by zero.
    if (now > m_lastMs)
        m_velocity = (p - m_last) * (1000.0 / double(now - m_lastMs));
    m_last = p;
    m_lastMs = now;
    if (!m_began) {
        if ((p - m_start).manhattanLength() < kTapSlop)
            return;
        // m_start stays at the press, so the first translation already includes the slop. After a
        // refusal, the next move past the slop asks again.
        m_began = setStateAndFire(UIGestureRecognizerStateBegan);
    } else {
        setStateAndFire(UIGestureRecognizerStateChanged);
    }
}

void UIPanGestureRecognizer::released(const CGPoint&)
{
    if (m_began)
        setStateAndFire(UIGestureRecognizerStateEnded);
    m_began = false;
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView*) const { return m_last - m_start; }

// Shifts the start so that the translation reads T: with m_last at x 50 and T zero, later moves
// count from 50.
void UIPanGestureRecognizer::setTranslation(const CGPoint& t, const UIView*) { m_start = m_last - t; }

CGPoint UIPanGestureRecognizer::velocityInView(const UIView*) const { return m_velocity; }

// --- swipe

void UISwipeGestureRecognizer::pressed(const CGPoint& p) { m_start = p; }

void UISwipeGestureRecognizer::released(const CGPoint& p)
{
    // The longer axis decides, a tie counting as horizontal: (-40, 10) is Left, while (20, 25) is
    // too short and leaves dir 0.
    const CGPoint d = p - m_start;
    unsigned dir = 0;
    if (qAbs(d.x()) >= qAbs(d.y()) && qAbs(d.x()) >= kSwipeDistance)
        dir = d.x() > 0 ? UISwipeGestureRecognizerDirectionRight : UISwipeGestureRecognizerDirectionLeft;
    else if (qAbs(d.y()) > qAbs(d.x()) && qAbs(d.y()) >= kSwipeDistance)
        dir = d.y() > 0 ? UISwipeGestureRecognizerDirectionDown : UISwipeGestureRecognizerDirectionUp;
    // m_direction is a bit mask, so one recognizer can accept several directions.
    if (dir & m_direction)
        setStateAndFire(UIGestureRecognizerStateEnded);
}
