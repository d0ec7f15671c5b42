/*
 * Lays out an attributed string in a QTextDocument to draw it, measure it and find the link under
 * a point. New text only marks the document stale; layoutAt refills it and sets its width when one
 * of those jobs needs it. Measuring may leave the shared document at another width, so drawing and
 * link lookup go through document(), which restores the label's own.
 */
#include "DTAttributedLabel.h"

#include "NSTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>

DTAttributedLabel::DTAttributedLabel(const CGRect& frame) : UIView(frame), m_doc(std::make_unique<QTextDocument>()) {}

DTAttributedLabel::~DTAttributedLabel() = default;

void DTAttributedLabel::setAttributedString(const NSAttributedString& text)
{
    // A copy of the text shown (a row's kept text given again on a reload) keeps the laid-out text.
    if (text.string().isSharedWith(m_text.string()) && text.runs().isSharedWith(m_text.runs()))
        return;
    m_text = text;
    m_dirty = true;
    update();
}

void DTAttributedLabel::setEdgeInsets(const UIEdgeInsets& insets)
{
    // Needs no dirty flag: insets affect only the wrap width, which layoutAt compares on each
    // call.
    m_insets = insets;
    update();
}

const QTextDocument& DTAttributedLabel::document() const
{
    layoutAt(bounds().width() - m_insets.left - m_insets.right);
    return *m_doc;
}

void DTAttributedLabel::layoutAt(CGFloat width) const
{
    if (m_dirty) {
        NSTextDocumentFill(*m_doc, m_text, UIFont::systemFontOfSize(15), UIColor::blackColor());
        m_dirty = false;
    }
    // QTextDocument takes a negative width as no wrapping, so insets wider than the label must not
    // get through.
    const qreal w = qMax<qreal>(1, width);
    if (m_doc->textWidth() != w)
        m_doc->setTextWidth(w);
}

CGSize DTAttributedLabel::suggestedFrameSizeToFitEntireStringConstraintedToWidth(CGFloat width) const
{
    if (m_text.isEmpty())
        return CGSize(0, 0);
    layoutAt(width - m_insets.left - m_insets.right);
    // The ideal width is what the wrapped lines use and can be less than offered. Rounding up,
    // 100.2 plus insets of 8 and 8 gives 117, keeps the last word from wrapping.
    const QSizeF s(m_doc->idealWidth(), m_doc->documentLayout()->documentSize().height());
    return CGSize(std::ceil(s.width() + m_insets.left + m_insets.right), std::ceil(s.height() + m_insets.top + m_insets.bottom));
}

QString DTAttributedLabel::linkAtPoint(const CGPoint& point) const
{
    const QTextDocument& doc = document();
    // Shifted by the insets as in drawRect, so links are found where they are drawn.
    return doc.documentLayout()->anchorAt(point - QPointF(m_insets.left, m_insets.top));
}

void DTAttributedLabel::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    if (!p)
        return;
    const QTextDocument& doc = document();
    p->save();
    p->translate(m_insets.left, m_insets.top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // The clip is in document coordinates, after the translation, hence its origin at zero.
    if (m_constrained)
        ctx.clip = QRectF(0, 0, bounds().width() - m_insets.left - m_insets.right,
                          bounds().height() - m_insets.top - m_insets.bottom);
    doc.documentLayout()->draw(p, ctx);
    p->restore();
}

void DTAttributedLabel::mouseReleaseEvent(QMouseEvent* e)
{
    const QString href = linkAtPoint(e->position());
    // Without a link or a handler the release goes on to UIView; a followed link consumes it.
    if (href.isEmpty() || !m_onLink) {
        UIView::mouseReleaseEvent(e);
        return;
    }
    m_onLink(href);
}
