/*
 * Turns an image view's drawing by setting its rotation from the time elapsed on the clock. add()
 * replaces the view's animation of the same key, and the constructor fixes the start and end and
 * schedules the first step(). Each step schedules the next until the end time.
 */
#include "UIRotationAnimation.h"

#include "UIImageView.h"

#include <QtMath>

UIRotationAnimation::UIRotationAnimation(UIImageView* view, const QString& key, NSTimeInterval turnSeconds, double repeat)
    : QObject(view), m_view(view), m_key(key), m_startMs(UIClock::nowMs()), m_turn(turnSeconds > 0 ? turnSeconds : 1)
{
    // Without a positive repeat one turn runs; the cap below keeps a huge product within qint64.
    const double total = m_turn * 1000 * (repeat > 0 ? repeat : 1);
    m_endMs = m_startMs + qint64(qMin(total, 9.0e15));
    UIClock::schedule(this, kStepMs, [this] { step(); });
}

UIRotationAnimation* UIRotationAnimation::add(UIImageView* view, const QString& key, NSTimeInterval turnSeconds, double repeat)
{
    if (!view)
        return nullptr;
    if (UIRotationAnimation* old = find(view, key)) {
        // Scheduled steps hold a raw pointer to the animation, so they are cancelled before the
        // delete.
        UIClock::cancelAll(old);
        delete old;
    }
    return new UIRotationAnimation(view, key, turnSeconds, repeat);
}

void UIRotationAnimation::removeAll(UIImageView* view)
{
    if (!view)
        return;
    for (UIRotationAnimation* a : view->findChildren<UIRotationAnimation*>(Qt::FindDirectChildrenOnly)) {
        UIClock::cancelAll(a);
        delete a;
    }
    view->setRotation(0);
}

UIRotationAnimation* UIRotationAnimation::find(const UIImageView* view, const QString& key)
{
    if (!view)
        return nullptr;
    for (UIRotationAnimation* a : view->findChildren<UIRotationAnimation*>(Qt::FindDirectChildrenOnly))
        if (a->key() == key)
            return a;
    return nullptr;
}

void UIRotationAnimation::step()
{
    if (!m_view)
        return;
    const qint64 now = qMin(UIClock::nowMs(), m_endMs);
    const double turns = double(now - m_startMs) / (m_turn * 1000);
    // Only the fraction of a turn counts: 2.25 turns give a quarter of 2π, whole turns give 0.
    m_angle = (turns - std::floor(turns)) * 2 * M_PI;
    m_view->setRotation(m_angle);
    if (now < m_endMs)
        UIClock::schedule(this, kStepMs, [this] { step(); });
}
