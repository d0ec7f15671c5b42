/*
 * Text with attributes per range, and a label that measures and draws it. Attributed strings hold
 * a list of runs that may overlap, whose order settles conflicts. Label setters store values and
 * call update(); measuring and drawing both go through layoutText, which copies those values into
 * one text block, created on first use and kept for the label's life.
 */
#include "UILabel.h"

#include "UITextBlock.h"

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
    // Ranges are cut to the text: on 5 characters, location 3 with length 10 becomes 3 to 5. One
    // that ends up empty adds no run.
    const qsizetype start = qBound<qsizetype>(0, range.location, m_string.size());
    const qsizetype end = qBound<qsizetype>(start, range.location + range.length, m_string.size());
    if (end > start)
        m_runs.append({NSMakeRange(start, end - start), attributes});
}

void NSAttributedString::appendAttributedString(const NSAttributedString& other)
{
    // Taken before the text grows, since it shifts the added runs: a run at 0 appended to "abc"
    // starts at 3.
    const qsizetype offset = m_string.size();
    m_string += other.m_string;
    for (Run r : other.m_runs) {
        r.range.location += offset;
        m_runs.append(r);
    }
}

// Merges key by key, so an earlier run's font survives a later run that sets only a colour. A
// run's end is exclusive.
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

// Defined here because unique_ptr needs the complete UITextBlock to delete it.
UILabel::~UILabel() = default;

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
    m_attributedChanged = true;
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
    if (!m_block)
        m_block = std::make_unique<UITextBlock>();
    // The block's setters keep its layout unless the value differs; an attributed text has no cheap comparison,
    // so it goes over once per setAttributedText.
    UITextBlock& block = *m_block;
    if (!m_hasAttributed)
        block.setText(m_text);
    else if (m_attributedChanged || !block.hasAttributedText())
        block.setAttributedText(m_attributed);
    // Clearing this after a plain text pass is harmless: only setAttributedText brings attributed
    // text back, and it sets the flag again.
    m_attributedChanged = false;
    block.setFont(m_font);
    block.setTextColor(m_textColor);
    block.setHighlightedTextColor(m_highlightedColor);
    block.setHighlighted(m_highlighted);
    block.setTextAlignment(m_alignment);
    block.setNumberOfLines(m_lines);
    block.setLineBreakMode(m_lineBreak);
    return block.layoutText(width, lines, painter, rect);
}

CGRect UILabel::textRectForBounds(const CGRect& bounds, NSInteger lines) const
{
    // A null painter marks a call made only to measure.
    const CGSize s = layoutText(bounds.width(), lines, nullptr, {});
    return CGRect(bounds.x(), bounds.y(), qMin(bounds.width(), s.width()), qMin(bounds.height(), s.height()));
}

void UILabel::drawTextInRect(const CGRect& rect)
{
    layoutText(rect.width(), m_lines, UIGraphicsGetCurrentContext(), rect);
}

CGSize UILabel::sizeThatFits(const CGSize& size) const
{
    // A single line ignores the offered width; other line counts are laid out within it.
    const CGFloat w = m_lines == 1 ? 0 : size.width();
    const CGSize s = layoutText(w, m_lines, nullptr, {});
    // Rounded up, as 40.2 cut to 40 would be too narrow for the text.
    return CGSize(std::ceil(s.width()), std::ceil(s.height()));
}

void UILabel::drawRect(const CGRect&)
{
    const CGRect b(0, 0, frame().width(), frame().height());
    // Only the height of this rectangle is used, even from an override: 20 points of text in a 50
    // point label start at y 15.
    const CGRect t = textRectForBounds(b, m_lines);
    // The text block sits in the vertical middle of the label, across its full width.
    drawTextInRect(CGRect(0, (b.height() - t.height()) / 2, b.width(), t.height()));
}
