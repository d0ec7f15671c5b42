/*
 * Draws an on/off switch and flips it on a mouse release inside its bounds while enabled. Setting
 * the state from code just repaints, while a user's flip also reports a value change.
 */
#include "UISwitch.h"

#include <QMouseEvent>
#include <QPainter>

UISwitch::UISwitch(const CGRect& frame) : UIControl(CGRect(frame.topLeft(), CGSize(51, 31))) {}

void UISwitch::setOn(bool on, bool)
{
    m_on = on;
    update();
}

void UISwitch::mouseReleaseEvent(QMouseEvent* e)
{
    const bool inside = rect().contains(e->position().toPoint());
    if (inside && isEnabled()) {
        // Flipped before the base class handles the release, so handlers it runs already read the
        // new state.
        m_on = !m_on;
        update();
        UIControl::mouseReleaseEvent(e);
        sendActionsForControlEvents(UIControlEventValueChanged);
        return;
    }
    UIControl::mouseReleaseEvent(e);
}

void UISwitch::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QRectF r(0.5, 0.5, frame().width() - 1, frame().height() - 1);
    p->setPen(QPen(UIColor::colorWithWhite(0.9, 1), 1));
    p->setBrush(m_on ? QBrush(m_onTint) : QBrush(Qt::white));
    p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // At 51 by 31 the knob is 28 across, and its left edge moves from 1.5 (off) to 21.5 (on).
    const CGFloat d = r.height() - 2;
    const QRectF knob(m_on ? r.right() - d - 1 : r.left() + 1, r.top() + 1, d, d);
    p->setPen(QPen(UIColor::colorWithWhite(0.8, 1), 0.5));
    p->setBrush(Qt::white);
    p->drawEllipse(knob);
}
