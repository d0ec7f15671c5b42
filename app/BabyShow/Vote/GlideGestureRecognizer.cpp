/*
 * Sorts a touch sequence into glide, tap or cancelled from its recorded points and times. The
 * recogniser converts each touch to the reference view and feeds it to GlideGesture, whose press,
 * move and release calls must come in that order. Moves build up the point list, and the release
 * judges it and empties it. The resulting state then goes to the target unless the recogniser has
 * already failed.
 */
#include "GlideGestureRecognizer.h"

#include <cmath>

UIGestureRecognizerState GlideGesture::touchesBegan(const CGPoint& at, qint64 ms)
{
    m_beginPoint = at;
    m_beginMs = ms;
    m_state = UIGestureRecognizerStatePossible;
    return m_state;
}

UIGestureRecognizerState GlideGesture::touchesMoved(const CGPoint& at, qint64 ms)
{
    // Once begun, every move counts as a change, even one back inside the start distance; the
    // direction stays as first decided.
    if (m_state != UIGestureRecognizerStatePossible) {
        m_state = UIGestureRecognizerStateChanged;
        m_pointList.append({at, ms});
        return m_state;
    }
    const CGFloat dx = at.x() - m_beginPoint.x();
    // Exactly 5 points still does not start a drag, and vertical movement alone never does.
    if (std::abs(dx) <= kStartDistance)
        return m_state;
    m_moveDir = dx > 0 ? 1 : 0;
    m_state = UIGestureRecognizerStateBegan;
    // The glide's first point is where it started, not where the finger came down.
    m_pointList = {{at, ms}};
    return m_state;
}

UIGestureRecognizerState GlideGesture::touchesEnded(const CGPoint& at, qint64 ms)
{
    // The release joins the list before the judgement, so it counts as a point of the window and
    // ends the line.
    m_pointList.append({at, ms});
    if (at.x() != m_beginPoint.x() && at.y() != m_beginPoint.y() && isMoveAlongLine()) {
        m_tapped = false;
        m_state = UIGestureRecognizerStateEnded;
    } else if (std::abs(at.x() - m_beginPoint.x()) <= kStartDistance && std::abs(at.y() - m_beginPoint.y()) <= kStartDistance
               && ms - m_beginMs < kTapMs) {
        m_tapped = true;
        m_state = UIGestureRecognizerStateEnded;
    } else {
        m_state = UIGestureRecognizerStateCancelled;
    }
    m_pointList.clear();
    return m_state;
}

UIGestureRecognizerState GlideGesture::touchesCancelled()
{
    m_state = UIGestureRecognizerStateFailed;
    return m_state;
}

// With points at 0, 40, 80, 120 and a release at 160 ms, the window starts at 80 and holds three,
// just enough. The line still runs from the drag's first point, so an early bend can fail it.
bool GlideGesture::isMoveAlongLine()
{
    const qsizetype n = m_pointList.size();
    if (n < 2)
        return false;
    // The run of points recorded at most kWindowMs before the release, the release included.
    const qint64 last = m_pointList.last().dateMs;
    qsizetype first = n - 1;
    while (first > 0 && last - m_pointList[first - 1].dateMs <= kWindowMs)
        --first;
    if (n - first < 3)
        return false; // a finger that rests before it lifts is no glide
    const CGPoint a = m_pointList.first().point, b = m_pointList.last().point;
    for (qsizetype i = first; i < n; ++i)
        if (pointToSegDistance(m_pointList[i].point, a, b) > kLineTolerance)
            return false;
    m_lineBegin = a;
    m_lineEnd = b;
    return true;
}

float GlideGesture::pointToSegDistance(const CGPoint& p, const CGPoint& a, const CGPoint& b)
{
    const float px = float(p.x()), py = float(p.y()), ax = float(a.x()), ay = float(a.y());
    const float bx = float(b.x()), by = float(b.y());
    const float t = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
    // Also catches a segment of no length, where t is 0, so the division below never meets a zero
    // length.
    if (t <= 0)
        return std::hypot(px - ax, py - ay);
    const float length2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    if (t >= length2)
        return std::hypot(px - bx, py - by);
    const double r = double(t) / double(length2);
    const double fx = ax + (bx - ax) * r, fy = ay + (by - ay) * r;
    return std::sqrt(float((px - fx) * (px - fx) + (py - fy) * (py - fy)));
}

// ---- the recogniser

CGPoint GlideGestureRecognizer::inRefView(const CGPoint& p) const
{
    return view() && m_refView ? view()->convertPointToView(p, m_refView) : p;
}

void GlideGestureRecognizer::pressed(const CGPoint& p) { m_glide.touchesBegan(inRefView(p), touchTimeMs()); }

void GlideGestureRecognizer::moved(const CGPoint& p)
{
    if (state() == UIGestureRecognizerStateFailed)
        return; // the delegate refused the start
    const UIGestureRecognizerState now = m_glide.touchesMoved(inRefView(p), touchTimeMs());
    if (now != UIGestureRecognizerStatePossible)
        setStateAndFire(now);
}

void GlideGestureRecognizer::released(const CGPoint& p)
{
    const bool refused = state() == UIGestureRecognizerStateFailed;
    // Runs even after a refusal, so the point list is emptied; only the report is held back.
    const UIGestureRecognizerState now = m_glide.touchesEnded(inRefView(p), touchTimeMs());
    if (!refused)
        setStateAndFire(now);
}
