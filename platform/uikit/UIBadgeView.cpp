/*
 * Keeps a badge's frame in step with its text, alignment and offset, and paints it as a red pill,
 * or a plain dot when there is no text. The setters store their value and call updateLayout, which
 * reads the parent's size at that moment, so a later change of that size needs another call.
 */
#include "UIBadgeView.h"

#include "UIFont.h"

#include <QFontMetricsF>
#include <QPainter>

UIBadgeView::UIBadgeView(UIView* parent, int alignment) : m_alignment(alignment)
{
    setUserInteractionEnabled(false);
    if (parent)
        parent->addSubview(this);
}

void UIBadgeView::setText(const QString& t)
{
    m_text = t;
    updateLayout();
}
void UIBadgeView::setAlignment(int a)
{
    m_alignment = a;
    updateLayout();
}
void UIBadgeView::setPositionOffset(const CGPoint& p)
{
    m_offset = p;
    updateLayout();
}

void UIBadgeView::updateLayout()
{
    const QFontMetricsF fm(UIFont::boldSystemFontOfSize(13));
    const CGFloat h = 18;
    // Text gets 10 points of padding but at least the height as width, so one digit sits in an 18
    // by 18 circle; a 30 point text gives 40.
    const CGFloat w = m_text.isEmpty() ? 10 : qMax(h, fm.horizontalAdvance(m_text) + 10);
    const CGFloat bh = m_text.isEmpty() ? 10 : h;
    UIView* p = superview();
    const CGSize ps = p ? p->frame().size() : CGSizeZero;
    const CGFloat xs[3] = {0, ps.width() / 2, ps.width()};
    const CGFloat ys[3] = {0, ps.height() / 2, ps.height()};
    int col = 2, row = 0;
    switch (m_alignment) {
    case 0: col = 0; row = 0; break;
    case 1: col = 2; row = 0; break;
    case 2: col = 1; row = 0; break;
    case 3: col = 0; row = 1; break;
    case 4: col = 2; row = 1; break;
    case 5: col = 0; row = 2; break;
    case 6: col = 2; row = 2; break;
    case 7: col = 1; row = 2; break;
    default: col = 1; row = 1; break;
    }
    CGFloat x = xs[col] - w / 2 + m_offset.x();
    CGFloat y = ys[row] - bh / 2 + m_offset.y();
    // A view clips what lies outside it, so the badge is moved just inside its parent when it would reach past an
    // edge (as far as the parent is large enough): a corner badge shows whole instead of as a clipped sliver.
    if (p) {
        // The offset is already included. In a 100 by 50 parent, an 18 point badge at top right
        // moves from (91, -9) to (82, 0).
        if (ps.width() >= w)
            x = qBound<CGFloat>(0, x, ps.width() - w);
        if (ps.height() >= bh)
            y = qBound<CGFloat>(0, y, ps.height() - bh);
    }
    setFrame(CGRect(x, y, w, bh));
    update();
}

void UIBadgeView::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QRectF r(0, 0, frame().width(), frame().height());
    p->setBrush(UIColor::colorWithRed(1, 0.23, 0.19, 1));
    p->setPen(Qt::NoPen);
    p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (!m_text.isEmpty()) {
        p->setPen(UIColor::whiteColor());
        // Must stay the font measured in updateLayout, or the text no longer fits the width.
        p->setFont(UIFont::boldSystemFontOfSize(13));
        p->drawText(r, Qt::AlignCenter, m_text);
    }
}
