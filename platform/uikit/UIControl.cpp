/*
 * Turns left-button mouse events into control events and runs the actions registered for them. A
 * press starts tracking, moves while tracking update the highlight and report drags, and the
 * release ends tracking and reports where the button came up. The handlers send through
 * sendActionsForControlEvents, which picks registrations by event bit.
 */
#include "UIControl.h"

#include <QMouseEvent>

UIControl::UIControl(const CGRect& frame) : UIView(frame) {}

void UIControl::addTarget(QObject* target, Action action, unsigned events)
{
    if (action)
        m_targets.append({target, target != nullptr, std::move(action), events});
}

// A null target matches every registration. Only the given bits are cleared, and an entry is
// dropped once none remain: events 192 less 64 leaves 128 and stays.
void UIControl::removeTarget(QObject* target, unsigned events)
{
    for (auto& t : m_targets)
        if (t.target == target || !target)
            t.events &= ~events;
    m_targets.removeIf([](const Target& t) { return t.events == 0; });
}

void UIControl::sendActionsForControlEvents(unsigned events)
{
    QPointer<UIControl> self(this);
    // Loops over a copy, since an action may add or remove targets. One removed meanwhile still
    // runs this time; one added waits for the next send.
    const auto targets = m_targets;
    for (const Target& t : targets) {
        if (!(t.events & events) || (t.guarded && t.target.isNull()))
            continue;
        t.action(this);
        if (!self)
            return; // the action destroyed the control
    }
}

void UIControl::setEnabled(bool e)
{
    m_enabled = e;
    update();
}
void UIControl::setSelected(bool s)
{
    m_selected = s;
    update();
}
void UIControl::setHighlighted(bool h)
{
    m_highlighted = h;
    update();
}

unsigned UIControl::state() const
{
    unsigned s = UIControlStateNormal;
    if (m_highlighted)
        s |= UIControlStateHighlighted;
    if (!m_enabled)
        s |= UIControlStateDisabled;
    if (m_selected)
        s |= UIControlStateSelected;
    return s;
}

void UIControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_enabled) {
        e->ignore();
        return;
    }
    e->accept();
    m_tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_tracking) {
        e->ignore();
        return;
    }
    // Points up to 20 units beyond the edges still count as inside, so a slight slip keeps the
    // highlight.
    const bool inside = rect().adjusted(-20, -20, 20, 20).contains(e->position().toPoint());
    if (inside != m_highlighted) {
        setHighlighted(inside);
        // Crossing the control's edge while held.
        sendActionsForControlEvents(inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit);
    }
    sendActionsForControlEvents(inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside);
}

void UIControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_tracking || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // Tracking and highlight are cleared before the actions run, so they see the control already
    // released.
    m_tracking = false;
    QPointer<UIControl> self(this);
    const bool inside = rect().adjusted(-20, -20, 20, 20).contains(e->position().toPoint());
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}
