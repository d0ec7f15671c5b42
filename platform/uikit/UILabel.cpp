#include "UILabel.h"

#include <QPainter>
#include <QTextLayout>

NSAttributedString::NSAttributedString(const QString& s, const QVariantMap& attributes) : m_string(s)
{
    if (!attributes.isEmpty() && !s.isEmpty())
        m_runs.append({NSMakeRange(0, s.size()), attributes});
}

void NSAttributedString::addAttribute(const QString& name, const QVariant& value, const NSRange& range)
{
    addAttributes({{name, value}}, range);
}

void NSAttributedString::addAttributes(const QVariantMap& attributes, const NSRange& range)
{
    const qsizetype start = qBound<qsizetype>(0, range.location, m_string.size());
    const qsizetype end = qBound<qsizetype>(start, range.location + range.length, m_string.size());
    if (end > start)
        m_runs.append({NSMakeRange(start, end - start), attributes});
}

void NSAttributedString::appendAttributedString(const NSAttributedString& other)
{
    const qsizetype offset = m_string.size();
    m_string += other.m_string;
    for (Run r : other.m_runs) {
        r.range.location += offset;
        m_runs.append(r);
    }
}

QVariantMap NSAttributedString::attributesAtIndex(qsizetype index) const
{
    QVariantMap out;
    for (const Run& r : m_runs)
        if (index >= r.range.location && index < r.range.location + r.range.length)
            for (auto it = r.attributes.begin(); it != r.attributes.end(); ++it)
                out.insert(it.key(), it.value());
    return out;
}

UILabel::UILabel(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

void UILabel::setText(const QString& text)
{
    m_text = text;
    m_hasAttributed = false;
    update();
}

NSAttributedString UILabel::attributedText() const
{
    return m_hasAttributed ? m_attributed : NSAttributedString(m_text);
}

void UILabel::setAttributedText(const NSAttributedString& text)
{
    m_attributed = text;
    m_text = text.string();
    m_hasAttributed = true;
    update();
}

void UILabel::setFont(const UIFont& font)
{
    m_font = font;
    update();
}

void UILabel::setTextColor(const UIColor& c)
{
    m_textColor = c;
    update();
}

CGSize UILabel::layoutText(CGFloat width, NSInteger lines, QPainter* painter, const CGRect& rect) const
{
    const QString s = m_hasAttributed ? m_attributed.string() : m_text;
    if (s.isEmpty())
        return CGSizeZero;
    QString shown = s;
    shown.replace('\n', QChar::LineSeparator);
    const bool oneLine = lines == 1;
    if (oneLine && !m_hasAttributed && width > 0 && m_lineBreak != NSLineBreakByClipping &&
        m_lineBreak != NSLineBreakByWordWrapping && m_lineBreak != NSLineBreakByCharWrapping) {
        const Qt::TextElideMode mode = m_lineBreak == NSLineBreakByTruncatingHead
                                           ? Qt::ElideLeft
                                           : (m_lineBreak == NSLineBreakByTruncatingMiddle ? Qt::ElideMiddle : Qt::ElideRight);
        shown = QFontMetricsF(m_font).elidedText(shown.section(QChar::LineSeparator, 0, 0), mode, width);
    }
    QTextLayout layout(shown, m_font);
    QTextOption opt;
    opt.setWrapMode(oneLine ? QTextOption::NoWrap
                            : (m_lineBreak == NSLineBreakByCharWrapping ? QTextOption::WrapAnywhere
                                                                        : QTextOption::WrapAtWordBoundaryOrAnywhere));
    opt.setAlignment(m_alignment == NSTextAlignmentCenter ? Qt::AlignHCenter
                                                         : (m_alignment == NSTextAlignmentRight ? Qt::AlignRight : Qt::AlignLeft));
    layout.setTextOption(opt);
    QList<QTextLayout::FormatRange> formats;
    if (m_hasAttributed) {
        for (const auto& run : m_attributed.runs()) {
            QTextLayout::FormatRange fr;
            fr.start = int(run.range.location);
            fr.length = int(run.range.length);
            const QVariantMap& a = run.attributes;
            if (a.contains(NSFontAttributeName))
                fr.format.setFont(a.value(NSFontAttributeName).value<QFont>());
            if (a.contains(NSForegroundColorAttributeName))
                fr.format.setForeground(a.value(NSForegroundColorAttributeName).value<QColor>());
            if (a.contains(NSBackgroundColorAttributeName))
                fr.format.setBackground(a.value(NSBackgroundColorAttributeName).value<QColor>());
            if (a.value(NSUnderlineStyleAttributeName).toInt() != 0)
                fr.format.setFontUnderline(true);
            formats.append(fr);
        }
        layout.setFormats(formats);
    }
    const CGFloat lineWidth = (width > 0 && !oneLine) ? width : 1e6;
    layout.beginLayout();
    CGFloat y = 0, used = 0;
    int count = 0;
    for (;;) {
        if (lines > 0 && count >= lines)
            break;
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(oneLine ? (width > 0 ? width : 1e6) : lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        used = qMax(used, line.naturalTextWidth());
        ++count;
    }
    layout.endLayout();
    if (painter) {
        painter->save();
        painter->setPen(m_highlighted && m_highlightedColor.isValid() ? m_highlightedColor : m_textColor);
        painter->setFont(m_font);
        // Single-line alignment is done by the layout only when the line has the label's width.
        CGFloat dx = 0;
        if (width <= 0) {
            if (m_alignment == NSTextAlignmentCenter)
                dx = (rect.width() - used) / 2;
            else if (m_alignment == NSTextAlignmentRight)
                dx = rect.width() - used;
        }
        for (int i = 0; i < layout.lineCount(); ++i)
            layout.lineAt(i).draw(painter, rect.topLeft() + QPointF(dx, 0));
        painter->restore();
    }
    return CGSize(used, y);
}

CGRect UILabel::textRectForBounds(const CGRect& bounds, NSInteger lines) const
{
    const CGSize s = layoutText(bounds.width(), lines, nullptr, {});
    return CGRect(bounds.x(), bounds.y(), qMin(bounds.width(), s.width()), qMin(bounds.height(), s.height()));
}

void UILabel::drawTextInRect(const CGRect& rect)
{
    layoutText(rect.width(), m_lines, UIGraphicsGetCurrentContext(), rect);
}

CGSize UILabel::sizeThatFits(const CGSize& size) const
{
    const CGFloat w = m_lines == 1 ? 0 : size.width();
    const CGSize s = layoutText(w, m_lines, nullptr, {});
    return CGSize(std::ceil(s.width()), std::ceil(s.height()));
}

void UILabel::drawRect(const CGRect&)
{
    const CGRect b(0, 0, frame().width(), frame().height());
    const CGRect t = textRectForBounds(b, m_lines);
    // The text block sits in the vertical middle of the label, across its full width.
    drawTextInRect(CGRect(0, (b.height() - t.height()) / 2, b.width(), t.height()));
}
