#include "UITextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

struct UITextBlock::Layout {
    CGFloat width = -1;
    NSInteger lines = -1;
    QTextLayout layout;
    CGSize used = CGSizeZero;
    // One line laid out whole from its left edge: the same line at any width it fits in (its advance in
    // 64ths of a pixel, the font's unit), so a label sized to its text and drawn at that size lays it out once.
    bool anyWidth = false;
    int advance64 = 0;
};

UITextBlock::UITextBlock(const UITextBlock& o)
    : m_text(o.m_text), m_attributed(o.m_attributed), m_hasAttributed(o.m_hasAttributed), m_font(o.m_font),
      m_textColor(o.m_textColor), m_highlightedColor(o.m_highlightedColor), m_highlighted(o.m_highlighted),
      m_alignment(o.m_alignment), m_lines(o.m_lines), m_lineBreak(o.m_lineBreak)
{
}

UITextBlock& UITextBlock::operator=(const UITextBlock& o)
{
    if (this == &o)
        return *this;
    m_text = o.m_text;
    m_attributed = o.m_attributed;
    m_hasAttributed = o.m_hasAttributed;
    m_font = o.m_font;
    m_textColor = o.m_textColor;
    m_highlightedColor = o.m_highlightedColor;
    m_highlighted = o.m_highlighted;
    m_alignment = o.m_alignment;
    m_lines = o.m_lines;
    m_lineBreak = o.m_lineBreak;
    invalidate();
    return *this;
}

UITextBlock::UITextBlock() = default;

UITextBlock::~UITextBlock() = default;

void UITextBlock::invalidate() { m_layout.reset(); }

void UITextBlock::setText(const QString& text)
{
    if (!m_hasAttributed && text == m_text && text.isNull() == m_text.isNull())
        return;
    m_text = text;
    m_attributed = NSAttributedString();
    m_hasAttributed = false;
    invalidate();
}

NSAttributedString UITextBlock::attributedText() const { return m_hasAttributed ? m_attributed : NSAttributedString(m_text); }

void UITextBlock::setAttributedText(const NSAttributedString& text)
{
    m_attributed = text;
    m_text = text.string();
    m_hasAttributed = true;
    invalidate();
}

void UITextBlock::setFont(const UIFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    invalidate();
}

void UITextBlock::setTextAlignment(NSTextAlignment a)
{
    if (a == m_alignment)
        return;
    m_alignment = a;
    invalidate();
}

void UITextBlock::setLineBreakMode(NSLineBreakMode m)
{
    if (m == m_lineBreak)
        return;
    m_lineBreak = m;
    invalidate();
}

const UITextBlock::Layout& UITextBlock::laidOut(CGFloat width, NSInteger lines) const
{
    if (m_layout && m_layout->lines == lines) {
        if (m_layout->width == width)
            return *m_layout;
        if (m_layout->anyWidth && (width <= 0 || m_layout->advance64 <= qRound(width * 64))) {
            m_layout->width = width;
            return *m_layout;
        }
    }
    m_layout = std::make_unique<Layout>();
    Layout& out = *m_layout;
    out.width = width;
    out.lines = lines;
    const QString s = m_hasAttributed ? m_attributed.string() : m_text;
    if (s.isEmpty())
        return out;
    QString shown = s;
    shown.replace('\n', QChar::LineSeparator);
    const bool oneLine = lines == 1;
    // A line cut to the width with an ellipsis is laid out whole first: the text that fits (as most do) is laid out
    // as it is, which is what cutting it would give, without measuring it once more to find that out.
    const bool cut = oneLine && !m_hasAttributed && width > 0 && m_lineBreak != NSLineBreakByClipping &&
                     m_lineBreak != NSLineBreakByWordWrapping && m_lineBreak != NSLineBreakByCharWrapping;
    // Lays TEXT out into INTO for the width and lines.
    const auto layOut = [&](Layout& into, const QString& text) {
        QTextLayout& layout = into.layout;
        layout.setText(text);
        layout.setFont(m_font);
        QTextOption opt;
        opt.setWrapMode(oneLine ? QTextOption::NoWrap
                                : (m_lineBreak == NSLineBreakByCharWrapping ? QTextOption::WrapAnywhere
                                                                            : QTextOption::WrapAtWordBoundaryOrAnywhere));
        opt.setAlignment(m_alignment == NSTextAlignmentCenter ? Qt::AlignHCenter
                                                             : (m_alignment == NSTextAlignmentRight ? Qt::AlignRight : Qt::AlignLeft));
        layout.setTextOption(opt);
        if (m_hasAttributed) {
            QList<QTextLayout::FormatRange> formats;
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
        into.used = CGSize(used, y);
    };
    if (cut)
        shown = shown.section(QChar::LineSeparator, 0, 0);
    layOut(out, shown);
    // The font measures in 64ths of a pixel: the line fits where its advance is within the width in those.
    if (cut && out.layout.lineCount() > 0 && qRound(out.layout.lineAt(0).horizontalAdvance() * 64) > qRound(width * 64)) {
        const Qt::TextElideMode mode = m_lineBreak == NSLineBreakByTruncatingHead
                                           ? Qt::ElideLeft
                                           : (m_lineBreak == NSLineBreakByTruncatingMiddle ? Qt::ElideMiddle : Qt::ElideRight);
        out.layout.clearLayout();
        layOut(out, QFontMetricsF(m_font).elidedText(shown, mode, width));
        return out;
    }
    // Left alignment places the line at the left edge whatever the width (a right-to-left line too); a line cut to
    // its width is laid out for that width only.
    if (oneLine && !m_hasAttributed && m_alignment == NSTextAlignmentLeft && !shown.contains(QChar::LineSeparator) &&
        out.layout.lineCount() == 1 && (cut || width <= 0)) {
        out.anyWidth = true;
        out.advance64 = qRound(out.layout.lineAt(0).horizontalAdvance() * 64);
    }
    return out;
}


CGSize UITextBlock::layoutText(CGFloat width, NSInteger lines, QPainter* painter, const CGRect& rect) const
{
    const Layout& laid = laidOut(width, lines);
    const CGFloat used = laid.used.width();
    if (painter && laid.layout.lineCount() > 0) {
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
        for (int i = 0; i < laid.layout.lineCount(); ++i)
            laid.layout.lineAt(i).draw(painter, rect.topLeft() + QPointF(dx, 0));
        painter->restore();
    }
    return laid.used;
}

CGRect UITextBlock::textRectForBounds(const CGRect& bounds, NSInteger lines) const
{
    const CGSize s = layoutText(bounds.width(), lines, nullptr, {});
    return CGRect(bounds.x(), bounds.y(), qMin(bounds.width(), s.width()), qMin(bounds.height(), s.height()));
}

CGFloat UITextBlock::lineAdvance(CGFloat width, NSInteger lines) const
{
    const Layout& laid = laidOut(width, lines);
    return laid.layout.lineCount() > 0 ? laid.layout.lineAt(0).horizontalAdvance() : 0;
}

CGSize UITextBlock::sizeThatFits(const CGSize& size) const
{
    const CGFloat w = m_lines == 1 ? 0 : size.width();
    const CGSize s = layoutText(w, m_lines, nullptr, {});
    return CGSize(std::ceil(s.width()), std::ceil(s.height()));
}

void UITextBlock::drawInBounds(QPainter* painter, const CGRect& bounds) const
{
    const CGRect t = textRectForBounds(CGRect(0, 0, bounds.width(), bounds.height()), m_lines);
    // The text block sits in the vertical middle of the label, across its full width.
    layoutText(bounds.width(), m_lines, painter, CGRect(bounds.x(), bounds.y() + (bounds.height() - t.height()) / 2, bounds.width(), t.height()));
}
