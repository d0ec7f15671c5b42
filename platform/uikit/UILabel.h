#pragma once
// UILabel and NSAttributedString: text drawn with a font, colour, alignment and line count; attributed text
// carries fonts, colours, underline and links per range.
#include "UIFont.h"
#include "UIView.h"

#include <QVariantMap>

#include <memory>

inline const QString NSFontAttributeName = QStringLiteral("NSFont");
inline const QString NSForegroundColorAttributeName = QStringLiteral("NSColor");
inline const QString NSBackgroundColorAttributeName = QStringLiteral("NSBackgroundColor");
inline const QString NSUnderlineStyleAttributeName = QStringLiteral("NSUnderline");
inline const QString NSLinkAttributeName = QStringLiteral("NSLink");

class NSAttributedString {
public:
    struct Run {
        NSRange range;
        QVariantMap attributes;
    };
    NSAttributedString() = default;
    explicit NSAttributedString(const QString& s, const QVariantMap& attributes = {});
    const QString& string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    const QList<Run>& runs() const { return m_runs; }
    void addAttribute(const QString& name, const QVariant& value, const NSRange& range);
    void addAttributes(const QVariantMap& attributes, const NSRange& range);
    void appendAttributedString(const NSAttributedString& other);
    // The attributes in force at INDEX (later runs win).
    QVariantMap attributesAtIndex(qsizetype index) const;
    bool isEmpty() const { return m_string.isEmpty(); }

private:
    QString m_string;
    QList<Run> m_runs;
};
using NSMutableAttributedString = NSAttributedString;

enum NSTextAlignment { NSTextAlignmentLeft = 0, NSTextAlignmentCenter = 1, NSTextAlignmentRight = 2 };
enum NSLineBreakMode {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping,
    NSLineBreakByClipping,
    NSLineBreakByTruncatingHead,
    NSLineBreakByTruncatingTail,
    NSLineBreakByTruncatingMiddle,
};

class UITextBlock;

class UILabel : public UIView {
    Q_OBJECT
public:
    explicit UILabel(const CGRect& frame = CGRectZero);
    ~UILabel() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    NSAttributedString attributedText() const;
    void setAttributedText(const NSAttributedString& text);
    UIFont font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c);
    UIColor highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const UIColor& c) { m_highlightedColor = c; update(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; update(); }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; update(); }
    NSInteger numberOfLines() const { return m_lines; }
    void setNumberOfLines(NSInteger n) { m_lines = n; update(); }
    NSLineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(NSLineBreakMode m) { m_lineBreak = m; update(); }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a) { m_adjusts = a; }

    // The rectangle the text takes within BOUNDS for at most LINES lines (0: any number), at the top left.
    virtual CGRect textRectForBounds(const CGRect& bounds, NSInteger lines) const;
    // Draws the text laid out in RECT.
    virtual void drawTextInRect(const CGRect& rect);
    CGSize sizeThatFits(const CGSize& size) const override;
    void drawRect(const CGRect& rect) override;

private:
    // Lays the text out at WIDTH for at most LINES lines; returns the used height and width. The layout is kept
    // in m_block until the text or a value that shapes it changes, so a label drawn again (a list's row at every
    // step of a scroll) only draws its glyphs.
    CGSize layoutText(CGFloat width, NSInteger lines, QPainter* painter, const CGRect& rect) const;
    mutable std::unique_ptr<UITextBlock> m_block;
    mutable bool m_attributedChanged = false; // the attributed text is not yet in m_block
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
    bool m_adjusts = false;
};
