/*
 * Draws a dial of twelve spokes and turns it by one spoke every 80 ms, so a full turn takes 960
 * ms. Each tick() moves the phase, asks for a repaint and books the next tick; drawRect() derives
 * every spoke's alpha from the phase.
 */
#include "UIActivityIndicatorView.h"

#include "UIClock.h"

#include <QPainter>

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRect(0, 0, style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20, style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20)),
      m_style(style), m_color(style == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor())
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

void UIActivityIndicatorView::startAnimating()
{
    // A second start would otherwise run a second chain of ticks and double the speed.
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    tick();
}

void UIActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    UIClock::cancel(m_timer);
    m_timer = 0;
    if (m_hidesWhenStopped)
        setHidden(true);
}

void UIActivityIndicatorView::tick()
{
    if (!m_animating)
        return;
    m_phase = (m_phase + 1) % 12;
    update();
    m_timer = UIClock::schedule(this, 80, [this] { tick(); });
}

void UIActivityIndicatorView::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QPointF c(frame().width() / 2, frame().height() / 2);
    const CGFloat outer = qMin(frame().width(), frame().height()) / 2;
    for (int i = 0; i < 12; ++i) {
        QColor col = m_color;
        // With phase 3, spoke 3 is faintest at 0.25, and the alpha rises clockwise round the dial
        // to 1 at spoke 2.
        col.setAlphaF(0.25 + 0.75 * (((i - m_phase + 12) % 12) / 11.0));
        p->save();
        p->translate(c);
        p->rotate(i * 30);
        p->setPen(QPen(col, outer / 5, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer * 0.9));
        p->restore();
    }
}
