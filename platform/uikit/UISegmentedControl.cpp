/*
 * Draws a row of equal-width titled segments inside a rounded border and turns a mouse release
 * into a selection. Changes to the titles, the selected index or the tint request a repaint, and
 * drawRect works the geometry out again from the frame each time. A user's release reports a
 * changed value; setting the index from code does not.
 */
#include "UISegmentedControl.h"

#include "UIApplication.h"
#include "UIFont.h"

#include <QMouseEvent>
#include <QPainter>

UISegmentedControl::UISegmentedControl(const QStringList& items) : UIControl(CGRect(0, 0, 60.0 * qMax<qsizetype>(1, items.size()), 29)), m_items(items) {}

void UISegmentedControl::setSelectedSegmentIndex(NSInteger i)
{
    // An index outside the row clears the selection: with three segments, 3 is stored as -1.
    m_selected = (i >= 0 && i < numberOfSegments()) ? i : -1;
    update();
}

void UISegmentedControl::setTitle(const QString& title, NSInteger segment)
{
    if (segment >= 0 && segment < numberOfSegments())
        m_items[int(segment)] = title;
    update();
}

void UISegmentedControl::insertSegmentWithTitle(const QString& title, NSInteger segment, bool)
{
    m_items.insert(int(qBound(NSInteger(0), segment, numberOfSegments())), title);
    update();
}

void UISegmentedControl::removeAllSegments()
{
    m_items.clear();
    m_selected = -1;
    update();
}

void UISegmentedControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (numberOfSegments() > 0 && isEnabled() && rect().contains(e->position().toPoint())) {
        // Divides x by the segment width: 180 wide with three segments, x = 130 gives 130 / 60, so
        // segment 2. The clamp keeps a quotient that reaches the count in the last segment.
        const NSInteger i = qBound(NSInteger(0), NSInteger(e->position().x() / (frame().width() / numberOfSegments())), numberOfSegments() - 1);
        UIControl::mouseReleaseEvent(e);
        if (i != m_selected) {
            m_selected = i;
            update();
            sendActionsForControlEvents(UIControlEventValueChanged);
        }
        return;
    }
    UIControl::mouseReleaseEvent(e);
}

UIColor UISegmentedControl::tintColor() const { return m_tint.isValid() ? m_tint : UIApplication::tintColor(); }

void UISegmentedControl::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const UIColor tint = tintColor();
    const QRectF r(0.5, 0.5, frame().width() - 1, frame().height() - 1);
    p->setPen(QPen(tint, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(r, 4, 4);
    if (m_items.isEmpty())
        return;
    const CGFloat w = r.width() / m_items.size();
    p->setFont(UIFont::systemFontOfSize(13));
    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF seg(r.x() + i * w, r.y(), w, r.height());
        if (i == m_selected) {
            // Clipping to the outline rounds the outer corners of a filled first or last segment;
            // save and restore keep the clip off later drawing.
            QPainterPath clip;
            clip.addRoundedRect(r, 4, 4);
            p->save();
            p->setClipPath(clip);
            p->fillRect(seg, tint);
            p->restore();
        }
        if (i > 0)
            p->drawLine(seg.topLeft(), seg.bottomLeft());
        p->setPen(i == m_selected ? QColor(Qt::white) : QColor(tint));
        p->drawText(seg, Qt::AlignCenter, m_items[i]);
        p->setPen(QPen(tint, 1));
    }
}
