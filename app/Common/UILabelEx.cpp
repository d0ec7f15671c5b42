/*
 * Labels that shift or inset the text rectangle before the base class draws in it; the vertical
 * alignment is applied in textRectForBounds, which drawing goes through.
 */
#include "UILabelEx.h"

#include "Base/OLLog.h"

void UILabelEx::setVerticalAlignment(NSInteger a)
{
    m_verticalAlignment = a;
    setNeedsDisplay();
}

CGRect UILabelEx::textRectForBounds(const CGRect& bounds, NSInteger lines) const
{
    CGRect r = UILabel::textRectForBounds(bounds, lines);
    switch (m_verticalAlignment) {
    case 0: r.moveTop(bounds.y()); break;
    case 1: break;
    case 2: r.moveTop(bounds.y() + bounds.height() - r.height()); break;
    // Any other value centres: text 40 high in bounds 100 high starts 30 below the top.
    default: r.moveTop(bounds.y() + (bounds.height() - r.height()) / 2); break;
    }
    return r;
}

void UILabelEx::drawTextInRect(const CGRect& rect) { UILabel::drawTextInRect(textRectForBounds(rect, numberOfLines())); }

void UILabelEx::drawRect(const CGRect&)
{
    // The whole bounds are used instead of the passed rectangle, so a partial redraw does not move
    // the text.
    const CGRect b = bounds();
    drawTextInRect(CGRect(0, 0, b.width(), b.height()));
}

void CInsetsLabel::drawTextInRect(const CGRect& rect)
{
    UILabel::drawTextInRect(CGRect(rect.x() + 15, rect.y(), rect.width() - 30, rect.height()));
}

void WaitingLabel::drawRect(const CGRect& rect)
{
    UILabel::drawRect(rect);
    OLLog(OLLogLevelInfo, QStringLiteral("CADisplayLink"));
    // Only the first draw sets the start point, at the middle of the top edge.
    if (!m_started) {
        m_started = true;
        m_startPoint = CGPoint(bounds().width() / 2, 0);
    }
}
