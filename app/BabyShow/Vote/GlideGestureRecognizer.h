#pragma once
// The throw of a vote card: tells a quick, straight horizontal throw (a glide) from a tap and from a slow,
// hesitant or bent drag. GlideGesture is the classification alone, fed (point, time) and answering the state the
// sequence is in; GlideGestureRecognizer is the recogniser the swipe-voting screen puts on each card, which feeds
// it the touches of its view, in the reference view's coordinates, at the layer's times (UIClock), and reports
// began (with moveDir), changed, ended (tapped, or a glide with its line) and cancelled to its target.
#include "uikit/UIKit.h"

#include <QList>
#include <QPointer>

// One recorded finger position, in the reference view's coordinates, and when it was recorded (ms, UIClock).
struct PointInfo {
    CGPoint point;
    qint64 dateMs = 0;
};

class GlideGesture {
public:
    // A glide starts after a horizontal movement of more than this many points; a tap stays within it.
    static constexpr CGFloat kStartDistance = 5.0;
    // A tap lasts less than this many milliseconds.
    static constexpr qint64 kTapMs = 1000;
    // The points recorded at most this long before the release form the window a glide is judged on.
    static constexpr qint64 kWindowMs = 100;
    // A point of the window lies at most this far from the glide's line.
    static constexpr float kLineTolerance = 20.0f;

    // Each answers the state after the touch. Began and Changed come from moves; Ended (a glide or a tap) or
    // Cancelled from the release; Failed from a cancellation by the system.
    UIGestureRecognizerState touchesBegan(const CGPoint& at, qint64 ms);
    UIGestureRecognizerState touchesMoved(const CGPoint& at, qint64 ms);
    UIGestureRecognizerState touchesEnded(const CGPoint& at, qint64 ms);
    UIGestureRecognizerState touchesCancelled();

    UIGestureRecognizerState state() const { return m_state; }
    // The last sequence ended as a tap (else as a glide; a cancelled one keeps the former value).
    bool tapped() const { return m_tapped; }
    // The drag's direction, decided when it began: 1 to the right, 0 to the left.
    int moveDir() const { return m_moveDir; }
    // The last glide's line: where the glide began to where the finger left.
    CGPoint ptLineBegin() const { return m_lineBegin; }
    CGPoint ptLineEnd() const { return m_lineEnd; }

    // The distance from P to the segment A–B (|P − A| for a segment of no length).
    static float pointToSegDistance(const CGPoint& p, const CGPoint& a, const CGPoint& b);

private:
    bool isMoveAlongLine();

    QList<PointInfo> m_pointList;
    CGPoint m_beginPoint;
    qint64 m_beginMs = 0;
    UIGestureRecognizerState m_state = UIGestureRecognizerStatePossible;
    bool m_tapped = false;
    int m_moveDir = 0;
    CGPoint m_lineBegin;
    CGPoint m_lineEnd;
};

class GlideGestureRecognizer : public UIGestureRecognizer {
    Q_OBJECT
public:
    template <class T>
    GlideGestureRecognizer(T* target, void (T::*method)(GlideGestureRecognizer*), UIView* refView)
        : UIGestureRecognizer(target, method), m_refView(refView)
    {
    }

    const GlideGesture& glide() const { return m_glide; }
    bool tapped() const { return m_glide.tapped(); }
    int moveDir() const { return m_glide.moveDir(); }
    CGPoint ptLineBegin() const { return m_glide.ptLineBegin(); }
    CGPoint ptLineEnd() const { return m_glide.ptLineEnd(); }

protected:
    void pressed(const CGPoint& p) override;
    void moved(const CGPoint& p) override;
    void released(const CGPoint& p) override;

private:
    CGPoint inRefView(const CGPoint& p) const;

    GlideGesture m_glide;
    QPointer<UIView> m_refView;
};
