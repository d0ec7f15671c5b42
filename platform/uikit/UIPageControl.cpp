/*
 * Draws a centred row of dots and turns taps into page steps. Setters clamp and repaint silently;
 * only a tap that changes the page sends the value-changed event.
 */
#include "UIPageControl.h"

#include <QMouseEvent>
#include <QPainter>

void UIPageControl::setNumberOfPages(NSInteger n)
{
    m_pages = qMax<NSInteger>(0, n);
    // Fewer pages pull the current one back: page 4 of 5 becomes 2 when the count drops to 3, and
    // 0 when there are none.
    m_current = qBound<NSInteger>(0, m_current, qMax<NSInteger>(0, m_pages - 1));
    update();
}

void UIPageControl::setCurrentPage(NSInteger p)
{
    m_current = qBound<NSInteger>(0, p, qMax<NSInteger>(0, m_pages - 1));
    update();
}

void UIPageControl::mouseReleaseEvent(QMouseEvent* e)
{
    UIControl::mouseReleaseEvent(e);
    if (m_pages < 2)
        return;
    // A tap on one side moves one page that way.
    const NSInteger next = e->position().x() < frame().width() / 2 ? m_current - 1 : m_current + 1;
    // No wrapping: a tap past either end does nothing.
    if (next >= 0 && next < m_pages) {
        m_current = next;
        update();
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
}

void UIPageControl::drawRect(const CGRect&)
{
    if (m_pages == 0 || (m_pages == 1 && m_hidesForSingle))
        return;
    QPainter* p = UIGraphicsGetCurrentContext();
    const CGFloat d = 7, gap = 9;
    // Five dots take 5 * 7 + 4 * 9 = 71 points.
    const CGFloat total = m_pages * d + (m_pages - 1) * gap;
    CGFloat x = (frame().width() - total) / 2;
    const CGFloat y = (frame().height() - d) / 2;
    p->setPen(Qt::NoPen);
    for (NSInteger i = 0; i < m_pages; ++i, x += d + gap) {
        p->setBrush(i == m_current ? m_currentDot : m_dot);
        p->drawEllipse(QRectF(x, y, d, d));
    }
}
