#pragma once
// What a label shows apart from its view: the text (plain or attributed), font, colours, alignment, line count
// and line break, laid out at a width and drawn as UILabel does (UILabel lays its text out through one). The
// layout made for one width and line count is kept until a value that shapes it changes, so drawing the same text
// again only draws its glyphs: cells that draw their texts themselves hold one per text.
#include "UILabel.h"

#include <memory>

class UITextBlock {
public:
    UITextBlock();
    UITextBlock(const UITextBlock& o);
    UITextBlock& operator=(const UITextBlock& o);
    ~UITextBlock();

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool hasAttributedText() const { return m_hasAttributed; }
    NSAttributedString attributedText() const;
    void setAttributedText(const NSAttributedString& text);
    UIFont font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c) { m_textColor = c; }
    UIColor highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const UIColor& c) { m_highlightedColor = c; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a);
    NSInteger numberOfLines() const { return m_lines; }
    void setNumberOfLines(NSInteger n) { m_lines = n; }
    NSLineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(NSLineBreakMode m);

    // Lays the text out at WIDTH (0: unbounded) for at most LINES lines (0: any number); returns the used width
    // and height. With PAINTER, draws it in RECT (a single line aligned within RECT's width when WIDTH is 0).
    CGSize layoutText(CGFloat width, NSInteger lines, QPainter* painter, const CGRect& rect) const;
    // The rectangle the text takes within BOUNDS for at most LINES lines, at the top left.
    CGRect textRectForBounds(const CGRect& bounds, NSInteger lines) const;
    // The advance of the first line as drawn at WIDTH (0: unbounded), its cut included, for at most LINES lines;
    // a label given that width draws the same layout without laying the text out again.
    CGFloat lineAdvance(CGFloat width, NSInteger lines) const;
    // The text of one or more lines within SIZE as a label sizes to fit it (whole points).
    CGSize sizeThatFits(const CGSize& size) const;
    // Draws as a label of BOUNDS does: the text block in the vertical middle, across the full width.
    void drawInBounds(QPainter* painter, const CGRect& bounds) const;

private:
    struct Layout;
    // The layout for WIDTH and LINES, made again only when they or the text's shaping changed.
    const Layout& laidOut(CGFloat width, NSInteger lines) const;
    void invalidate();

    QString m_text;
    NSAttributedString m_attributed;
    bool m_hasAttributed = false;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
    UIColor m_highlightedColor;
    bool m_highlighted = false;
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    NSInteger m_lines = 1;
    NSLineBreakMode m_lineBreak = NSLineBreakByTruncatingTail;
    mutable std::unique_ptr<Layout> m_layout;
};
